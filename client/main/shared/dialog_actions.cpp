/*
 * Gives the pages and dialogs three shared actions that hand a path or web address to the shell
 * opener, or write a text report through the save-file chooser. SaveReport runs the chooser, then
 * creates, writes and closes the file. Any create or close error is shown in the file-error box.
 * The report callback runs only after the file was created.
 */
#include "client/main/shared/dialog_actions.h"

#include <optional>

#include "client/common/ansi_text.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/system_seams.h"
#include "client/common/ui/text_file.h"
#include "client/common/url_lookup.h"
#include "client/common/version_report.h"
#include "client/main/shared/page_look_ids.h"

namespace olvex {

void OpenHelpFile(HWND dialog, const std::string& install_folder) {
    ui::CurrentShellOpener().Open(dialog,
                                  FromAnsi(install_folder) + ui::LoadText(IDS_HELP_FILE_NAME));
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void OpenTableAddress(HWND owner, std::string_view key, UINT default_address_id) {
    // Looks the key up in the URL table, passing the string-table address in ANSI as the default.
    const std::string chosen = GetWebAddress(key, ToAnsi(ui::LoadText(default_address_id)));
    ui::CurrentShellOpener().Open(owner, FromAnsi(chosen));
}

bool SaveReport(HWND dialog, const std::string& install_folder, const ReportRequest& request,
                const std::function<std::string()>& report) {
    ui::SaveFileRequest save;
    save.default_extension = request.extension;
    save.file_name = request.file_name;
    save.filter = request.filter;
    // Owned by the dialog, so that it cannot be asked twice meanwhile.
    const auto chosen = ui::CurrentSaveFileChooser().Choose(dialog, save);
    if (chosen) {
        // A chosen name such as "report.txt.txt" is reduced to a single extension before the file
        // is made.
        const std::string path =
            FixDoubledExtension(ToAnsi(*chosen), ToAnsi(save.default_extension));
        ui::TextFileWriter file;
        if (const ui::TextFileError error = file.Create(path)) {
            ui::ShowFileErrorBox(error, dialog);
        } else {
            file.Write(report());
            if (const ui::TextFileError error = file.Close())
                ui::ShowFileErrorBox(error, dialog);
        }
    }
    // Runs on every path, cancel included, so the install folder is current again whatever the
    // dialog left behind.
    SetCurrentDirectoryA(install_folder.c_str());
    return chosen.has_value();
}

}  // namespace olvex
