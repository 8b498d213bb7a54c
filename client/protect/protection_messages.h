// The protection program's message boxes: texts from its string table, the
// caption "Kelvan Gorsewatch Active Protection" (string 159), no owner unless
// one is given. They go through the library's replaceable presenter.
#pragma once

#include <windows.h>

#include <string>

namespace olvex::protect {

int ShowProtectionMessage(UINT text_id, UINT style = MB_OK, HWND owner = nullptr);
int ShowProtectionMessageText(const std::wstring& text, UINT style = MB_OK, HWND owner = nullptr);
// A box that closes by itself as if OK had been pressed after
// kUnansweredBoxLimitMs (message_boxes.h): what the background scan has to
// say may come while nobody is at the screen.
void ShowUnattendedProtectionMessage(const std::wstring& text);

// The system's text for an error code (the number when it has none) as a
// reason inside a sentence of ours: without its line end and full stop.
std::wstring SystemErrorReason(DWORD error);

// Why the shared engine folder could not be made: the system's reason, or
// that there is no common program-files folder when error is 0.
std::wstring SharedFolderFailureText(DWORD error);
void ShowSharedFolderFailure(DWORD error);

// The engine's registration names a stranger's DLL: which one, and the
// remedy.
std::wstring ForeignEngineText(const std::string& dll);

}  // namespace olvex::protect
