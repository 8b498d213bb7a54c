/*
 * Drives setup's own dialogs through the framework: license agreement, destination folder, product
 * selection, competing product question and component download notices. It also checks the rich
 * edit and Winsock versions that those notices cover. Each public function runs a modal template
 * with a procedure from the anonymous namespace and turns its result into 0 or a setup result
 * code. The procedures get their data from lparam, from DestinationChoice::Current or from
 * g_selection, which is set only while the selection dialog runs. Below display level 2, the
 * agreement and the selection are skipped and count as accepted.
 */
#include "setup/controller/win/setup_dialogs.h"

#include <richedit.h>

#include <array>
#include <vector>

#include "setup/controller/destination_choice.h"
#include "setup/controller/product_selection.h"
#include "setup/controller/setup_operation.h"
#include "setup/controller/win/framework.h"
#include "setup/core/setup_file.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

constexpr int kWinsockVersionRefused = 10092;  // WSAVERNOTSUPPORTED
// Framework flags sent to a single control; kWrapBold is the two combined, 8 | 16 = 24.
constexpr LPARAM kBold = 8;
constexpr LPARAM kWrap = 16;
constexpr LPARAM kWrapBold = 24;
// 4u << 20 is 4,194,304 bytes; a larger license file is not shown at all.
constexpr size_t kMaxAgreementBytes = 4u << 20;

// Download pages of the operating system's maker for what setup needs.
constexpr char16_t kRichEditPageNt[] =
    u"https://support.microsoft.com/help/249973/richedit-component-update";
// Used only when the resource DLL gives no page of its own.
constexpr char16_t kRichEditPage9x[] =
    u"https://support.microsoft.com/help/249973/richedit-component-update-windows-98";
constexpr char16_t kWinsockPage95[] =
    u"https://support.microsoft.com/help/182108/winsock-2-update-for-windows-95";

std::u16string Text(uint32_t id, size_t chars) {
    return util::LoadResourceString(nullptr, id, chars);
}

void SetFlags(HWND dialog, int id, LPARAM flags) {
    SendDlgItemMessageW(dialog, id, FRAMEWORK_MSG_SET_FLAGS, 0, flags);
}

void SetItemText(HWND dialog, int id, const std::u16string& text) {
    SetDlgItemTextW(dialog, id, W(text));
}

// A missing control or empty text gives an empty string. The buffer has room for the terminator
// and is then cut to what was copied: a length of 7 allocates 8 characters and keeps 7.
std::u16string ItemText(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    const int length = item ? GetWindowTextLengthW(item) : 0;
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int copied = item ? GetWindowTextW(item, W(text), length + 1) : 0;
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

SuiteProduct& Suite() {
    return Products().Suite();
}

// --- Agreement ---

std::u16string AgreementHeading() {
    // The name and title come from the active suite, else from the primary product, else from
    // setup's own resources. Without a name only the title is shown, so the heading is either
    // "Name Title" or just "Title".
    SuiteProduct& suite = Suite();
    Product* source = suite.suite_active() ? &suite : suite.primary_product();
    std::u16string name;
    std::u16string text;
    if (source) {
        name = source->LoadProductString(product_string::kProductName);
        text = source->LoadProductString(product_string::kLicenseTitle);
    } else {
        name = Text(product_string::kProductName, 256);
        text = Text(product_string::kLicenseTitle, 256);
    }
    return name.empty() ? text : name + u" " + text;
}

// Reads license.txt, found through setup's file lookup, into the rich edit as UTF-16 (code page
// 1200). Any failure leaves the control empty without a message. The four spare zero bytes let two
// zeros be written after what was actually read, ending the wide text even on a short read.
void LoadAgreementText(HWND dialog) {
    const auto path = util::GetSetupFilePath(std::u16string_view(u"license.txt"), std::nullopt);
    if (!path) {
        return;
    }
    SetupFile file;
    uint64_t size = 0;
    if (!file.Open(*path, SetupFile::kRead) || !file.GetSize(size) || size > kMaxAgreementBytes) {
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(size) + 4, '\0');
    DWORD read = 0;
    if (!file.ReadAt(0, bytes.data(), static_cast<DWORD>(size), read)) {
        return;
    }
    bytes[read] = bytes[read + 1] = '\0';
    // ST_DEFAULT replaces the whole text of the control.
    SETTEXTEX settings{ST_DEFAULT, 1200};
    SendDlgItemMessageW(dialog, kAgreementText, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&settings),
                        reinterpret_cast<LPARAM>(bytes.data()));
}

// Ends with 1 only for the accept button; cancel or closing gives 0. Focus on the text puts the
// caret at the start with nothing selected.
INT_PTR CALLBACK AgreementProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            LoadAgreementText(dialog);
            SetItemText(dialog, kAgreementHeading, AgreementHeading());
            SetFlags(dialog, kAgreementHeading, kBold);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case kAgreementAccept:
                    EndDialog(dialog, 1);
                    return TRUE;
                case kAgreementText:
                    if (HIWORD(wparam) == EN_SETFOCUS) {
                        SendMessageW(reinterpret_cast<HWND>(lparam), EM_SETSEL, 0, 0);
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// --- Destination ---

INT_PTR CALLBACK DestinationProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    // Fetched on every message. With no current choice the dialog still opens with an empty edit:
    // OK then does nothing, while Cancel still ends it.
    DestinationChoice* choice = DestinationChoice::Current();
    switch (message) {
        case WM_INITDIALOG:
            SetFlags(dialog, kNoticeText, kWrap);
            SetFlags(dialog, kDestinationNote, kWrap);
            if (!choice) {
                return TRUE;
            }
            SetItemText(dialog, kDestinationEdit, choice->destination());
            // With a fixed name, the note uses it for both arguments of the message. The edit
            // becomes read-only and Browse is disabled.
            if (!choice->fixed_name().empty()) {
                SetItemText(dialog, kDestinationNote,
                            SubstituteArguments(Text(msg::kAlreadyInstalled, 320),
                                                {choice->fixed_name(), choice->fixed_name()}));
                SendDlgItemMessageW(dialog, kDestinationEdit, EM_SETREADONLY, TRUE, 0);
                EnableWindow(GetDlgItem(dialog, kDestinationBrowse), FALSE);
                // The folder cannot be changed: no word of typing or Browse.
                SetItemText(dialog, kNoticeText, Text(msg::kFixedDestination, 256));
            }
            // Outside suite mode the OK button carries the install button text.
            if (!choice->suite_active()) {
                SetItemText(dialog, IDOK, Text(msg::kInstallButton, 96));
            }
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    // A refused folder shows its error box and the dialog
                    // stays for another.
                    if (choice &&
                        choice->AcceptFromDialog(ItemText(dialog, kDestinationEdit)) == 0) {
                        EndDialog(dialog, 1);
                    }
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case kDestinationBrowse: {
                    std::u16string folder;
                    // The picker gets MAX_PATH characters, and the edit changes only when a folder
                    // was chosen (result 0).
                    if (Framework::Instance().ShowFolderPicker(
                            dialog, folder, MAX_PATH, Text(msg::kChooseFolderPrompt, 256)) == 0) {
                        SetItemText(dialog, kDestinationEdit, folder);
                    }
                    return TRUE;
                }
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// --- Product selection ---

class DialogSelectionView : public SelectionView {
  public:
    // An adapter that lets ProductSelection drive the dialog by control id. A new one is built for
    // each message and holds only the dialog handle.
    explicit DialogSelectionView(HWND dialog) : dialog_(dialog) {}
    void SetText(int32_t id, std::u16string_view text) override {
        SetItemText(dialog_, id, std::u16string(text));
    }
    void Show(int32_t id, bool visible) override {
        ShowWindow(Item(id), visible ? SW_SHOW : SW_HIDE);
    }
    void Enable(int32_t id, bool enabled) override { EnableWindow(Item(id), enabled); }
    void SetCheck(int32_t id, bool checked) override {
        CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
    }
    bool IsEnabled(int32_t id) override { return IsWindowEnabled(Item(id)) != FALSE; }
    bool IsChecked(int32_t id) override { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
    int32_t Top(int32_t id) override { return Rect(id).top; }
    int32_t Bottom(int32_t id) override { return Rect(id).bottom; }
    // Keeps the size and z-order; for example, a control at top 120 moved by 30 goes to 90.
    void MoveUp(int32_t id, int32_t distance) override {
        const RECT rect = Rect(id);
        SetWindowPos(Item(id), nullptr, rect.left, rect.top - distance, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Keeps the position and cuts the outer height; for example, a dialog 400 pixels tall
    // shortened by 60 becomes 340.
    void Shorten(int32_t distance) override {
        RECT rect{};
        GetWindowRect(dialog_, &rect);
        SetWindowPos(dialog_, nullptr, 0, 0, rect.right - rect.left,
                     rect.bottom - rect.top - distance, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

  private:
    HWND Item(int32_t id) const { return GetDlgItem(dialog_, id); }
    // The control's screen rectangle, mapped as two points into the dialog's client coordinates,
    // which is the space SetWindowPos uses for child controls.
    RECT Rect(int32_t id) const {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    HWND dialog_;
};

// Points at the stack object of ShowProductSelection only while its modal run lasts.
// SelectionProcedure ignores every message while it is null.
ProductSelection* g_selection = nullptr;

INT_PTR CALLBACK SelectionProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (!g_selection) {
        return FALSE;
    }
    DialogSelectionView view(dialog);
    switch (message) {
        case WM_INITDIALOG:
            SetFlags(dialog, kSelectionHeading, kWrap);
            g_selection->Initialize(view);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            // A click anywhere in the range of product boxes re-evaluates the whole selection, not
            // only that box.
            if (id >= kFirstProductBox && id <= kLastProductBox) {
                g_selection->Update(view);
                return TRUE;
            }
            if (id == IDOK) {
                // Accept runs before EndDialog, so the choice is taken while the controls still
                // exist.
                g_selection->Accept(view);
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// --- Competitor and notices ---

struct CompetitorNames {
    // Passed by address as the dialog's lparam; it lives on AskRemoveCompetingProduct's stack for
    // the whole modal run.
    std::u16string competitor;
    std::u16string product;
};

INT_PTR CALLBACK CompetitorProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* names = reinterpret_cast<const CompetitorNames*>(lparam);
            SetItemText(dialog, kCompetitorName, names->competitor);
            SetFlags(dialog, kCompetitorName, kWrapBold);
            std::u16string question =
                SubstituteArguments(Text(msg::kRemoveCompetitorQuestion, 256), {names->product});
            // The question is cut to 255 characters after substitution, so a long product name
            // shortens the end of the sentence.
            if (question.size() > 255) {
                question.resize(255);
            }
            SetItemText(dialog, 1091, question);
            for (const int id : {1087, 1088, 1089, 1091}) {
                SetFlags(dialog, id, kWrap);
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
                // OK gives 1 and cancel gives 0.
                EndDialog(dialog, LOWORD(wparam) == IDOK ? 1 : 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK NoticeProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            // lparam carries the product name for the Winsock notice and 0 for the component
            // notice, which is how one procedure serves both templates.
            const auto* product = reinterpret_cast<const std::u16string*>(lparam);
            // The resource DLL names the pages (strings of the templates'
            // ids); Windows 9x has a page of its own for the component.
            std::u16string page;
            // On Windows 9x the component notice skips the resource lookup and always falls back
            // to the 9x page.
            if (product || !util::IsWin9x()) {
                page = Text(product ? kWinsockTemplate : kComponentTemplate, 512);
            }
            if (page.empty()) {
                page = product ? kWinsockPage95
                               : (util::IsWin9x() ? kRichEditPage9x : kRichEditPageNt);
            }
            SendDlgItemMessageW(dialog, kNoticeLink, FRAMEWORK_MSG_SET_LINK_TARGET, 0,
                                reinterpret_cast<LPARAM>(page.c_str()));
            if (product) {
                std::u16string text =
                    SubstituteArguments(Text(msg::kWinsockNeeded, 512), {*product});
                SetItemText(dialog, kNoticeText, text);
            }
            SetFlags(dialog, kNoticeText, kWrap);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

uint32_t ShowAgreement(HWND parent) {
    // Below level 2 the agreement counts as accepted without being shown. A framework that is not
    // initialised returns -1, which counts as a refusal.
    if (SetupLogger::Instance().display_level() < 2) {
        return 0;
    }
    return Framework::Instance().RunModal(nullptr, kAgreementTemplate, parent, &AgreementProcedure,
                                          0) > 0
               ? 0
               : kResultAgreementRefused;
}

// The raw framework result: the procedure ends with 1 for an accepted folder and 0 for cancel.
INT_PTR ShowDestinationDialog(HWND parent, DestinationChoice&) {
    return Framework::Instance().RunModal(nullptr, kDestinationTemplate, parent,
                                          &DestinationProcedure, 0);
}

// Uninstall passes the removal heading and button text; install passes empty strings.
uint32_t ShowProductSelection(HWND parent) {
    if (SetupLogger::Instance().display_level() < 2) {
        return 0;
    }
    const SetupOperation* operation = GetCurrentOperation();
    if (!operation) {
        return kResultCancelled;
    }
    const bool uninstall = operation->mode() == kModeUninstall;
    ProductSelection selection(operation->products(), uninstall,
                               uninstall ? Text(msg::kSelectForRemoval, 256) : u"",
                               uninstall ? Text(msg::kUninstallButton, 96) : u"");
    // Cleared right after RunModal, before selection leaves scope, so the procedure never sees a
    // dangling pointer.
    g_selection = &selection;
    const INT_PTR result =
        Framework::Instance().RunModal(nullptr, kSelectionTemplate, parent, &SelectionProcedure, 0);
    g_selection = nullptr;
    return result > 0 ? 0 : kResultCancelled;
}

// 0 when the user agrees. Cancel, closing the dialog or no framework all give
// kResultCompetitorKept.
uint32_t AskRemoveCompetingProduct(HWND parent, std::u16string_view competitor,
                                   std::u16string_view product) {
    CompetitorNames names{std::u16string(competitor), std::u16string(product)};
    return Framework::Instance().RunModal(nullptr, kCompetitorTemplate, parent,
                                          &CompetitorProcedure,
                                          reinterpret_cast<LPARAM>(&names)) > 0
               ? 0
               : kResultCompetitorKept;
}

// missing is cleared first, so it names the DLL only on failure.
uint32_t CheckRichEditVersion(uint32_t major, uint32_t minor, std::u16string& missing) {
    missing.clear();
    if (util::CheckFileVersion(u"RICHED20.DLL", major, minor) == 0) {
        return 0;
    }
    missing = u"RICHED20.DLL";
    return kResultComponentMissing;
}

namespace {

// Only a refused version counts: any other start-up error (no network
// yet, too many tasks) passes.
uint32_t ReportWinsockAnswer(int error, std::u16string& missing) {
    if (error != kWinsockVersionRefused) {
        return 0;
    }
    // The version is shown as major.minor with the minor padded to two digits: file_version_ms
    // 0x00020001 gives "WS2_32.DLL 2.01", and no version info gives "0.00".
    const auto version = util::ReadFileVersionInfo(u"WS2_32.DLL");
    const uint32_t ms = version ? version->file_version_ms : 0;
    const std::u16string text =
        u"WS2_32.DLL " + FromAscii(std::to_string(ms >> 16)) + u"." +
        FromAscii((((ms & 0xFFFF) < 10) ? "0" : "") + std::to_string(ms & 0xFFFF));
    const std::array<MessageEntry, 1> entries{MessageEntry{msg::kComponentTooOld, text, 0}};
    ReportMessage(SetupLogger::Instance(), 3, 3, kResultNoWinsock, entries);
    missing = u"WS2_32.DLL";
    return kResultNoWinsock;
}

}  // namespace

uint32_t CheckWinsockVersion(uint32_t major, uint32_t minor, std::u16string& missing) {
    missing.clear();
    // The request word has the major in the low byte and the minor in the high byte: 2.2 gives
    // 0x0202, and 2.0 gives 0x0002.
    const auto requested = static_cast<WORD>((minor << 8) | (major & 0xFF));
    // The seam replaces the real start-up, so a test can feed any error code through the same
    // report.
    if (Seams().winsock_startup) {
        return ReportWinsockAnswer(Seams().winsock_startup(requested), missing);
    }
    using StartupFn = int(WINAPI*)(WORD, void*);
    using CleanupFn = int(WINAPI*)();
    const win::UniqueModule library(LoadLibraryW(L"WS2_32.DLL"));
    // Starts as refused, so a missing DLL or missing entries are reported as a refused version.
    bool refused = true;
    if (library) {
        const auto startup = reinterpret_cast<StartupFn>(
            reinterpret_cast<void*>(GetProcAddress(library.get(), "WSAStartup")));
        const auto cleanup = reinterpret_cast<CleanupFn>(
            reinterpret_cast<void*>(GetProcAddress(library.get(), "WSACleanup")));
        if (startup && cleanup) {
            // Room for the system's record of any size.
            std::vector<unsigned char> data(1024);
            const int error = startup(requested, data.data());
            // A successful start is paired with cleanup, so the check leaves Winsock's start count
            // as it was.
            if (error == 0) {
                cleanup();
            }
            refused = error == kWinsockVersionRefused;
        }
    }
    return ReportWinsockAnswer(refused ? kWinsockVersionRefused : 0, missing);
}

void ShowComponentDownload(HWND parent) {
    Framework::Instance().RunModal(nullptr, kComponentTemplate, parent, &NoticeProcedure, 0);
}

// name lives until RunModal returns, so the address passed as lparam is still valid at
// WM_INITDIALOG.
void ShowWinsockDownload(HWND parent, std::u16string_view product) {
    const std::u16string name(product);
    Framework::Instance().RunModal(nullptr, kWinsockTemplate, parent, &NoticeProcedure,
                                   reinterpret_cast<LPARAM>(&name));
}

}  // namespace olvex::setup
