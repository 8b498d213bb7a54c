/*
 * Binds the dialog framework's exports at run time and routes setup's message boxes, dialogs,
 * folder picker and strings through them. Load binds every entry by ordinal. Initialize loads the
 * library if it is not already loaded, starts the framework and checks that two strings resolve
 * through it. Only then does it install the framework as setup's string loader and box presenter.
 * Unload removes both hooks before shutting the framework down. Every wrapper checks initialized_
 * first and returns -1, null or an empty string otherwise, so it can be called before Initialize
 * or after Unload.
 */
#include "setup/controller/win/framework.h"

#include <array>

#include "setup/core/setup_logger.h"
#include "setup/core/setup_process.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"

namespace olvex::setup {
namespace {

// A second string id that must load through the framework before Initialize accepts it.
constexpr UINT kOkText = 20160;

// Looks the export up by ordinal (MAKEINTRESOURCEA carries the number in the name pointer) and
// stores it, or null when it is missing. The result tells whether the entry was found.
template <class Fn>
bool Bind(HMODULE library, int ordinal, Fn& entry) {
    entry = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))));
    return entry != nullptr;
}

// Logs a bad-argument message naming the function; used when a caller passes a buffer size of zero
// or less.
void ReportBadBuffer(const char16_t* function) {
    const std::array<MessageEntry, 1> entries{MessageEntry{msg::kBadArgument, function, 0}};
    ReportMessage(SetupLogger::Instance(), 3, 3, 0, entries);
}

}  // namespace

Framework& Framework::Instance() {
    static Framework framework;
    return framework;
}

// Nulls every bound entry, so that no pointer into a released library survives; it runs each time
// library_ is reset.
void Framework::ClearBindings() {
    initialize_ = nullptr;
    shutdown_ = nullptr;
    message_box_ = nullptr;
    message_box_by_id_ = nullptr;
    dialog_box_ = nullptr;
    create_dialog_ = nullptr;
    browse_ = nullptr;
    load_string_ = nullptr;
}

uint32_t Framework::Load() {
    // The system's error box for a missing file is suppressed only around the load and then
    // restored. The load's error code is captured at once, for the log below.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    library_.reset(LoadLibraryW(L"ulmfrm.dll"));
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    const HMODULE library = library_.get();
    // Each Bind is written before `&& bound`, so every lookup runs even after an earlier failure,
    // and all entries are in a known state before a refusal clears them.
    bool bound = library != nullptr;
    // Every entry is bound, so a framework lacking one is refused whole.
    bound = Bind(library, FRAMEWORK_ORDINAL_INITIALIZE_EX, initialize_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_SHUTDOWN, shutdown_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_MESSAGE_BOX, message_box_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_MESSAGE_BOX_BY_ID, message_box_by_id_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_DIALOG_BOX, dialog_box_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_CREATE_DIALOG, create_dialog_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_BROWSE_FOR_FOLDER, browse_) && bound;
    bound = Bind(library, FRAMEWORK_ORDINAL_LOAD_STRING, load_string_) && bound;
    if (!bound) {
        // The logged code is the last error after a failed lookup when the library loaded,
        // otherwise the load's own error.
        SetupLogger::Instance().InfoValue(msg::kFrameworkNotLoaded,
                                          library ? GetLastError() : error);
        ClearBindings();
        library_.reset();
        return kResultNoFramework;
    }
    return 0;
}

uint32_t Framework::Initialize() {
    // A library already bound by an earlier successful Load is reused; only an unloaded one is
    // loaded here.
    if (!library_.get()) {
        const uint32_t loaded = Load();
        if (loaded != 0) {
            return loaded;
        }
    }
    // Whether the start worked is judged by the string probe below, not by this call.
    initialize_(L"xjvprod.dll", L"ulmres.dll");
    // Both ids must give at least one character into the same 256-character scratch buffer, and
    // `&&` skips the second lookup when the first fails.
    std::array<WCHAR, 256> buffer{};
    const bool strings =
        load_string_(nullptr, product_string::kWindowTitle, buffer.data(), 256) > 0 &&
        load_string_(nullptr, kOkText, buffer.data(), 256) > 0;
    if (!strings) {
        // The framework started: it is shut down before its library goes.
        shutdown_();
        ClearBindings();
        library_.reset();
        return kResultFrameworkStrings;
    }
    // Set before the hooks are installed, because LoadText and ShowMessageBox check it and the
    // hooks may be used at once.
    initialized_ = true;
    // From here the setup's strings and boxes go through the framework.
    util::SetFrameworkStringLoader([this](uint32_t id, size_t chars) {
        return LoadText(nullptr, id, static_cast<int>(chars));
    });
    // Both hooks capture this. Unload removes them before it shuts the framework down.
    ProcessLoggerHost().SetBoxPresenter(
        [this](HWND owner, const std::u16string& text, const std::u16string& caption) {
            return ShowMessageBox(owner, text, caption, FRAMEWORK_MB_OK);
        });
    return 0;
}

void Framework::Unload() {
    // Shutdown runs only for a framework that Initialize fully started. One that is only loaded
    // just loses its bindings and its library, and calling Unload on nothing loaded is harmless.
    if (initialized_) {
        initialized_ = false;
        util::SetFrameworkStringLoader(nullptr);
        ProcessLoggerHost().SetBoxPresenter(nullptr);
        shutdown_();
    }
    ClearBindings();
    library_.reset();
}

int Framework::ShowMessageBox(HWND parent, std::u16string_view text, std::u16string_view caption,
                              int type) {
    if (!initialized_) {
        return -1;
    }
    // Owned copies give the wide-string API null-terminated text, which a string_view does not
    // promise.
    const std::u16string text_z(text);
    const std::u16string caption_z(caption);
    return message_box_(parent, W(text_z), W(caption_z), type, 0);
}

int Framework::MessageBoxById(HMODULE module, HWND parent, UINT text_id, UINT caption_id,
                              int type) {
    return initialized_ ? message_box_by_id_(module, parent, text_id, caption_id, type, 0) : -1;
}

INT_PTR Framework::RunModal(HMODULE module, UINT template_id, HWND parent, DLGPROC procedure,
                            LPARAM user_data, UINT flags) {
    return initialized_ ? dialog_box_(module, template_id, parent, procedure, user_data, flags)
                        : -1;
}

HWND Framework::CreateModeless(HMODULE module, UINT template_id, HWND parent, DLGPROC procedure,
                               LPARAM user_data, UINT flags) {
    return initialized_ ? create_dialog_(module, template_id, parent, procedure, user_data, flags)
                        : nullptr;
}

int Framework::ShowFolderPicker(HWND parent, std::u16string& folder, int chars,
                                std::u16string_view caption) {
    // The size is checked before initialisation, so a bad size is logged even when no framework is
    // loaded.
    if (chars <= 0) {
        ReportBadBuffer(u"Framework::ShowFolderPicker");
        return -1;
    }
    std::u16string buffer(static_cast<size_t>(chars), u'\0');
    if (!initialized_) {
        return -1;
    }
    const std::u16string caption_z(caption);
    // The framework writes into buffer, which is then cut at its first null. folder is replaced
    // only on result 0, so after a cancel the caller's text is unchanged.
    const int result = browse_(parent, W(buffer), chars, W(caption_z));
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    if (result == 0) {
        folder = buffer;
    }
    return result;
}

std::u16string Framework::LoadText(HMODULE module, UINT id, int chars) {
    if (chars <= 0) {
        ReportBadBuffer(u"Framework::LoadString");
        return {};
    }
    if (!initialized_) {
        return {};
    }
    std::u16string buffer(static_cast<size_t>(chars), u'\0');
    const int length = load_string_(module, id, W(buffer), chars);
    // A non-positive length (string missing) gives an empty result. For example, length 12 keeps
    // the 12 characters written and drops the padding nulls.
    buffer.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return buffer;
}

}  // namespace olvex::setup
