/*
 * Builds the destination check's context from the running machine and runs the check with the
 * shared setup logger. Every reference folder and every installed product folder is first put
 * through CheckedForm, so it is compared in the same expanded, normalised, long-name form the
 * check gives the destination. Drive types, full paths, long forms and the ANSI round trip are
 * bound to the system helpers.
 */
#include "setup/core/destination_check.h"

#include <windows.h>

#include "setup/core/read_back_path.h"
#include "setup/core/setup_logger.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"

namespace olvex::setup {
namespace {

// A folder of the machine in the form the destination is checked in: macros
// expanded, normalised, short names long. As it is when that fails.
std::u16string CheckedForm(std::u16string folder) {
    // If expansion fails, the text as given is normalised instead. If normalising fails, the
    // folder comes back exactly as passed, macros and all. If only the long form fails, the
    // normalised text is used.
    const auto expanded = util::ExpandSystemMacros(folder);
    const ReadBackPath normalized = NormalizeReadBackPath(expanded.value_or(folder));
    if (!normalized) {
        return folder;
    }
    return util::LongPathForm(*normalized).value_or(*normalized);
}

}  // namespace

DestinationContext SystemDestinationContext(std::vector<std::u16string> installed_folders) {
    DestinationContext context;
    context.windows_folder = CheckedForm(util::GetWinDir());
    context.program_files_folder = CheckedForm(util::GetProgramFilesDir());
    context.common_documents_folder = CheckedForm(util::GetDocumentsDir(true));
    context.user_documents_folder = CheckedForm(util::GetDocumentsDir(false));
    // GetDriveTypeW takes a root path, so the letter becomes "X:\". The result is cast so it can
    // be compared with kDriveFixed (3).
    context.drive_type = [](char16_t letter) {
        const std::u16string root = std::u16string(1, letter) + u":\\";
        return static_cast<uint32_t>(GetDriveTypeW(W(root)));
    };
    context.lookups = util::SystemPathLookups();
    context.full_path = [](std::u16string_view path) { return util::AbsolutePathForm(path); };
    context.long_form = [](std::u16string_view path) { return util::LongPathForm(path); };
    context.ansi_round_trip = [](std::u16string_view text) {
        return util::SurvivesAnsiRoundTrip(text);
    };
    // Installed folders are rewritten in place so that the other-product check compares like
    // forms.
    for (std::u16string& folder : installed_folders) {
        folder = CheckedForm(std::move(folder));
    }
    context.installed_folders = std::move(installed_folders);
    return context;
}

DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> path,
                                         bool check_other_products,
                                         std::vector<std::u16string> installed_folders) {
    // This overload also reports a refusal with message 25025 through the logger.
    return ValidateDestinationPath(path, check_other_products,
                                   SystemDestinationContext(std::move(installed_folders)),
                                   SetupLogger::Instance());
}

}  // namespace olvex::setup
