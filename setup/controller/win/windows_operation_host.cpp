/*
 * Implements the operation host with Windows calls, so an operation can use COM, the framework,
 * the RichEdit library, dialogs, message boxes, the progress window and system folders without
 * touching the platform itself. Most methods cast the opaque owner pointer to an HWND and forward
 * to a framework, dialog or utility function. The RichEdit module is the only state the host owns:
 * LoadRichEdit keeps it loaded until FreeRichEdit. RemoveCleanupCopies deletes the files a cleanup
 * run leaves beside itself, and RestartWork lists, as text lines, what the system will still do at
 * its next start.
 */
#include "setup/controller/win/windows_operation_host.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <array>

#include "setup/controller/win/framework.h"
#include "setup/controller/win/progress_window.h"
#include "setup/controller/win/setup_dialogs.h"
#include "setup/core/destination_check.h"
#include "setup/core/path_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/installer_codes.h"
#include "setup/products/read_back_rules.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The renames and deletions the system carries out at its next start, one
// item a source and target pair.
void AddPendingRenames(std::vector<std::u16string>& work) {
    const std::u16string data = util::PendingFileRenames();
    for (const PendingRename& rename : PendingRenamePairs(data)) {
        // Pairs with an empty source are left out of the list.
        if (!rename.source.empty()) {
            work.push_back(u"rename " + std::u16string(rename.source) + u" > " +
                           std::u16string(rename.target));
        }
    }
}

// Adds one line of the form "run once HKLM name=data" for each value under RunOnce; a key that is
// missing or cannot be opened adds nothing.
void AddRunOnceValues(HKEY root, std::u16string_view root_name, std::vector<std::u16string>& work) {
    win::UniqueKey key;
    if (RegOpenKeyExW(root, kRunOnceKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD index = 0;; ++index) {
        // The buffers and their sizes are set up fresh on each pass because RegEnumValueW
        // overwrites the sizes it is given.
        std::array<wchar_t, 16384> name{};
        std::array<wchar_t, 2048> data{};
        DWORD name_chars = static_cast<DWORD>(name.size());
        // One character less than the buffer is offered, so the zero-filled last character always
        // ends the string, even when the stored data is not terminated.
        DWORD data_bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t)) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG error = RegEnumValueW(key.get(), index, name.data(), &name_chars, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &data_bytes);
        if (error == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // Any other error skips only this index. ERROR_MORE_DATA still lists the value's name, but
        // with empty data.
        if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) {
            continue;
        }
        // Only REG_SZ and REG_EXPAND_SZ data is shown; values of any other type appear with
        // nothing after "=".
        work.push_back(u"run once " + std::u16string(root_name) + u" " + U(name.data()) + u"=" +
                       (error == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)
                            ? U(data.data())
                            : std::u16string()));
    }
}

// Windows 9x renames and deletes at its start what WININIT.INI lists.
void AddWininitLines(std::vector<std::u16string>& work) {
    const auto path = util::AppendPath(util::GetWinDir(), u"WININIT.INI");
    // Without a Windows folder path, or without the file, nothing is added.
    if (!path) {
        return;
    }
    win::UniqueHandle file(CreateFileW(W(*path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    // At most the first 64 KiB is read; if the read fails, read stays 0 and nothing is added.
    std::string text(64 * 1024, '\0');
    DWORD read = 0;
    ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    file.reset();
    text.resize(read);
    for (size_t start = 0; start < text.size();) {
        // On the last line find returns npos, which min turns into the text's end; start then goes
        // past the end and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Empty lines and section headers such as "[rename]" are skipped; each remaining byte is
        // widened as is into one UTF-16 unit.
        if (!line.empty() && line.front() != '[') {
            work.push_back(u"wininit " + std::u16string(line.begin(), line.end()));
        }
        start = end + 1;
    }
}

}  // namespace

int32_t WindowsOperationHost::InitializeCom() {
    // Returns CoInitialize's HRESULT unchanged.
    return static_cast<int32_t>(CoInitialize(nullptr));
}

void WindowsOperationHost::UninitializeCom() {
    CoUninitialize();
}

uint32_t WindowsOperationHost::InitializeFramework() {
    return Framework::Instance().Initialize();
}

void WindowsOperationHost::UnloadFramework() {
    Framework::Instance().Unload();
}

uint32_t WindowsOperationHost::LoadRichEdit() {
    win::UniqueModule library(LoadLibraryW(L"RICHED20.DLL"));
    if (!library) {
        const DWORD error = GetLastError();
        // A failure never returns 0: if GetLastError gives nothing, ERROR_MOD_NOT_FOUND stands in
        // for it.
        return error != 0 ? error : ERROR_MOD_NOT_FOUND;
    }
    rich_edit_ = std::move(library);
    return 0;
}

void WindowsOperationHost::FreeRichEdit() {
    rich_edit_.reset();
}

uint32_t WindowsOperationHost::ShowAgreement(void* owner) {
    return setup::ShowAgreement(static_cast<HWND>(owner));
}

uint32_t WindowsOperationHost::ShowProductSelection(void* owner) {
    return setup::ShowProductSelection(static_cast<HWND>(owner));
}

int32_t WindowsOperationHost::ShowDestinationDialog(void* owner, DestinationChoice& choice) {
    return static_cast<int32_t>(setup::ShowDestinationDialog(static_cast<HWND>(owner), choice));
}

void WindowsOperationHost::ShowComponentDownload(void* owner) {
    setup::ShowComponentDownload(static_cast<HWND>(owner));
}

void WindowsOperationHost::ShowWinsockDownload(void* owner, std::u16string_view product_name) {
    setup::ShowWinsockDownload(static_cast<HWND>(owner), product_name);
}

int32_t WindowsOperationHost::MessageBoxById(void* owner, uint32_t text_id, uint32_t caption_id,
                                             int32_t type) {
    return Framework::Instance().MessageBoxById(nullptr, static_cast<HWND>(owner), text_id,
                                                caption_id, type);
}

int32_t WindowsOperationHost::ShowMessageBox(void* owner, std::u16string_view text,
                                             std::u16string_view caption, int32_t type) {
    return Framework::Instance().ShowMessageBox(static_cast<HWND>(owner), text, caption, type);
}

void WindowsOperationHost::MakeTopmost(void* window) {
    // A null window is ignored; the window keeps its position and size and is only raised above
    // non-topmost windows.
    if (window) {
        SetWindowPos(static_cast<HWND>(window), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void WindowsOperationHost::StartProgress(void* owner, int32_t steps) {
    ProgressWindow::Instance().Start(static_cast<HWND>(owner), steps);
}

void WindowsOperationHost::StopProgress() {
    ProgressWindow::Instance().Stop();
}

std::u16string WindowsOperationHost::ProgramFilesFolder() {
    return util::GetProgramFilesDir();
}

DestinationCheck WindowsOperationHost::ValidateDestination(
    std::u16string_view path, bool check_others, std::vector<std::u16string> installed_folders) {
    return ValidateDestinationPath(path, check_others, std::move(installed_folders));
}

std::u16string WindowsOperationHost::StartProgramsFolder(bool common) {
    return util::GetStartProgramsDir(common);
}

std::u16string WindowsOperationHost::ModuleFileName() {
    return util::GetCurrentAppModuleName();
}

// Deletes the running executable, unicows.dll beside it on Windows 9x, and every xjcu_*.exe file
// in its folder, each now or at the next restart.
void WindowsOperationHost::RemoveCleanupCopies() {
    const std::u16string own = util::GetCurrentAppPath();
    const std::u16string folder = util::GetCurrentAppDir();
    if (own.empty() || folder.empty()) {
        return;
    }
    util::DeleteFileNowOrAtReboot(own);
    std::u16string base = folder;
    // Ensures a trailing backslash, so that file names can be appended directly.
    if (base.back() != u'\\') {
        base += u'\\';
    }
    if (util::IsWin9x()) {
        util::DeleteFileNowOrAtReboot(base + u"unicows.dll");
    }
    WIN32_FIND_DATAW found{};
    const std::u16string pattern = base + u"xjcu_*.exe";
    if (const win::UniqueFind search(FindFirstFileW(W(pattern), &found)); search) {
        do {
            // Directories that match the pattern are not touched.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                util::DeleteFileNowOrAtReboot(base + U(found.cFileName));
            }
        } while (FindNextFileW(search.get(), &found));
    }
    // The folder setup made for the copy in the Windows folder's "Temp"
    // goes after it, once it is empty.
    const std::u16string root = util::AppendPath(util::GetWinDir(), u"Temp").value_or(u"");
    // Only on NT, and only when the cleanup command shows that this copy is setup's own copy under
    // the Windows folder's "Temp", is the folder scheduled for removal at restart.
    if (!root.empty() && IsOwnCleanupCommand(CleanupCommand(own), root) && util::IsWinNT()) {
        util::RenameAtReboot(folder, std::nullopt);
    }
}

std::vector<std::u16string> WindowsOperationHost::RestartWork() {
    // Lines come in this order: pending renames, HKLM RunOnce, HKCU RunOnce, then WININIT.INI.
    std::vector<std::u16string> work;
    AddPendingRenames(work);
    AddRunOnceValues(HKEY_LOCAL_MACHINE, u"HKLM", work);
    AddRunOnceValues(HKEY_CURRENT_USER, u"HKCU", work);
    AddWininitLines(work);
    return work;
}

}  // namespace olvex::setup
