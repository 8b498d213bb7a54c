// Message boxes of the client programs go through a replaceable presenter:
// the system's MessageBox normally, one whose boxes close by themselves for
// runs that nobody may be there to answer, and whatever a test installs.
#pragma once

#include <windows.h>

#include <string>

namespace olvex {

class MessageBoxPresenter {
  public:
    virtual ~MessageBoxPresenter() = default;
    // Shows the box and answers the button pressed (IDOK, IDYES, ...).
    virtual int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
                     UINT style) const = 0;
};

// How long a box of a run that nobody may be there to answer (a scheduled
// scan, a silent update) waits for an answer: then it closes by itself, as
// if its default button had been pressed, and the run goes on to its end.
inline constexpr DWORD kUnansweredBoxLimitMs = 30000;

// MessageBoxW.
const MessageBoxPresenter& SystemMessageBoxes();
// MessageBoxW whose box closes by itself with its default button once
// kUnansweredBoxLimitMs have passed without an answer.
const MessageBoxPresenter& SelfClosingMessageBoxes();
// The same with a limit of the caller's (tests); the button that closed it.
int ShowSelfClosingMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                              UINT style, DWORD limit_ms);
// The presenter attended programs use: the system's unless a test replaced it.
const MessageBoxPresenter& CurrentMessageBoxes();
// The presenter unattended runs use: self-closing boxes unless a test
// replaced the presenter.
const MessageBoxPresenter& CurrentUnattendedMessageBoxes();

// The answer of a box's default button: the first button of the style's
// button set unless MB_DEFBUTTON2/3 names another.
int DefaultButtonAnswer(UINT style);

class ScopedMessageBoxes {
  public:
    explicit ScopedMessageBoxes(const MessageBoxPresenter& presenter);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

  private:
    const MessageBoxPresenter* previous_;
};

}  // namespace olvex
