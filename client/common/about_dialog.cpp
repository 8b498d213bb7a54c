/*
 * Shows the About box and writes its version report. OnInitDialog asks the engine object given at
 * construction for a time stamp of the install folder's core subfolder and puts that date after
 * three captions. It also shows the engine version, taken from a newly made engine object, and the
 * program version, read from the executable's own version resource. The export button asks for a
 * file name and builds a report from the same version sources and the three date lines already on
 * screen. It writes the report as a text file and shows any file error in a box.
 */
#include "client/common/about_dialog.h"

#include <vector>

#include "client/common/about_dialog_ids.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/engine_session.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/system_seams.h"
#include "client/common/ui/text_file.h"
#include "client/common/version_report.h"
#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"

namespace olvex {
namespace {

// Gives the process its current folder back, whatever happened meanwhile:
// the save dialog may change it.
class CurrentFolderKept {
  public:
    // The call with no buffer gives the length including the terminating null; the second call
    // gives it without, so the resize drops the null. If the second call fails it gives 0, folder_
    // ends up empty and nothing is restored.
    CurrentFolderKept() {
        const DWORD length = GetCurrentDirectoryW(0, nullptr);
        if (length == 0)
            return;
        folder_.resize(length);
        folder_.resize(GetCurrentDirectoryW(length, folder_.data()));
    }
    ~CurrentFolderKept() {
        if (!folder_.empty())
            SetCurrentDirectoryW(folder_.c_str());
    }
    CurrentFolderKept(const CurrentFolderKept&) = delete;
    CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

  private:
    std::wstring folder_;
};

// GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so a length
// equal to the size retries with twice the room, e.g. 260 then 520; failure gives an empty path.
std::wstring OwnModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

CAboutDlg::CAboutDlg(std::string install_folder, IVersionInfo* version_info, HINSTANCE instance)
    : ui::Dialog(IDD_ABOUT, instance),
      install_folder_(std::move(install_folder)),
      version_info_(version_info) {
    OnClicked(IDC_ABOUT_EXPORT, [this] { OnExportVersionInfo(); });
}

// Any failed step gives an empty string, including an executable whose version resource lacks the
// string block named in the query.
std::wstring CAboutDlg::GetProgramVersion() {
    const std::wstring path = OwnModulePath();
    if (path.empty())
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return {};
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value,
                        &length) ||
        value == nullptr || length == 0)
        return {};
    // The copy runs to the terminating null; length is only checked to be nonzero.
    const std::wstring version(static_cast<const wchar_t*>(value));
    return FromAnsi(ProgramVersionText(ToAnsi(version)));
}

// Uses its own engine object, not version_info_; copying by SysStringLen keeps the whole BSTR.
std::wstring CAboutDlg::GetEngineVersion() {
    com::ComPtr<IVersionInfo> info;
    if (!MakeEngineObject(__uuidof(VersionInfo), info))
        return {};
    com::UniqueBstr version;
    if (FAILED(info->GetControlVersionAsString(version.Put())) || version.Get() == nullptr)
        return {};
    return std::wstring(version.Get(), SysStringLen(version.Get()));
}

bool CAboutDlg::OnInitDialog() {
    // Without an engine object the dialog still opens with its items as the resource made them.
    if (version_info_ == nullptr)
        return true;
    // The install folder must end in a separator: "C:\\X\\" becomes "C:\\X\\core\\".
    const com::UniqueBstr folder = com::BstrFromAnsi(install_folder_ + "core\\");
    FILETIME stamp{};
    if (!EngineAnswersTrue(version_info_, &IVersionInfo::GetDATTimeStamp, folder.Get(), &stamp))
        return false;
    SYSTEMTIME time{};
    // A stamp that cannot be converted shows "-" instead of a date.
    const std::wstring date =
        FileTimeToSystemTime(&stamp, &time) ? FromAnsi(FormatDateTime(time)) : L"-";
    const HINSTANCE resources = instance();
    SetItemText(IDC_ABOUT_QZINFO_VERSION,
                ui::LoadText(IDS_QZINFO_VERSION_CAPTION, resources) + date);
    SetItemText(IDC_ABOUT_QZLOC_VERSION, ui::LoadText(IDS_QZLOC_VERSION_CAPTION, resources) + date);
    SetItemText(IDC_ABOUT_QZFILE_VERSION,
                ui::LoadText(IDS_QZFILE_VERSION_CAPTION, resources) + date);
    SetItemText(IDC_ABOUT_ENGINE_VERSION,
                ui::LoadText(IDS_ENGINE_VERSION_CAPTION, resources) + GetEngineVersion());
    SetItemText(IDC_ABOUT_PROGRAM_VERSION,
                ui::LoadText(IDS_PROGRAM_VERSION_CAPTION, resources) + GetProgramVersion());
    return true;
}

void CAboutDlg::OnExportVersionInfo() {
    const HINSTANCE resources = instance();
    // Declared before the save dialog so the folder comes back on every return, cancel included.
    const CurrentFolderKept folder;
    ui::SaveFileRequest request;
    request.default_extension = ui::LoadText(IDS_REPORT_EXTENSION, resources);
    request.file_name = ui::LoadText(IDS_REPORT_FILE_NAME, resources);
    request.filter = ui::LoadText(IDS_REPORT_FILTER, resources);
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // Owned by the box, so that it cannot be closed or asked twice meanwhile.
    const auto chosen = ui::CurrentSaveFileChooser().Choose(handle(), request);
    // Cancel writes nothing.
    if (!chosen)
        return;
    const std::string path =
        FixDoubledExtension(ToAnsi(*chosen), ToAnsi(request.default_extension));

    const auto text = [&](UINT id) { return ToAnsi(ui::LoadText(id, resources)); };
    VersionReport report;
    report.title = text(IDS_REPORT_TITLE);
    report.generated = text(IDS_REPORT_GENERATED) + FormatCurrentDateTime();
    // Program and engine versions are read again, not copied from the dialog items.
    report.program = text(IDS_PROGRAM_VERSION_CAPTION) + ToAnsi(GetProgramVersion());
    report.engine = text(IDS_ENGINE_VERSION_CAPTION) + ToAnsi(GetEngineVersion());
    // These lines come from the dialog items and already carry their captions and the date set by
    // OnInitDialog.
    report.qzfile = ToAnsi(ItemText(IDC_ABOUT_QZFILE_VERSION));
    report.qzinfo = ToAnsi(ItemText(IDC_ABOUT_QZINFO_VERSION));
    report.qzloc = ToAnsi(ItemText(IDC_ABOUT_QZLOC_VERSION));
    report.end = text(IDS_REPORT_END);

    ui::TextFileWriter file;
    // A true result from Create means it failed; its error is shown and nothing is written.
    // Otherwise an error returned by Close is shown.
    if (file.Create(path))
        ui::ShowFileErrorBox(file.error(), handle());
    else {
        file.Write(FormatVersionReport(report));
        if (const ui::TextFileError error = file.Close())
            ui::ShowFileErrorBox(error, handle());
    }
}

}  // namespace olvex
