/*
 * Holds the antivirus handler's code beyond its row: the installed edition's id and the steps
 * after an install. AfterInstall first runs the update program when the options ask for a web
 * update, then the first scan when av::RunsFirstScan allows it.
 */
#include "setup/products/product_av.h"

#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/products/antivirus_rules.h"
#include "setup/products/product_rows.h"

namespace olvex::setup {

namespace av = antivirus;

uint32_t GetAntivirusProductId() {
    return ReadMachineNumber(av::kProductKey, u"ProductId");
}

ProductAV::ProductAV() : ProductHandler(AntivirusRow()) {}

void ProductAV::AfterInstall() {
    const SetupOptions& options = SetupOptions::Instance();
    const int32_t display_level = SetupLogger::Instance().display_level();
    std::u16string command;
    if (options.update_from_web &&
        ProgramCommand(ProductFolder::kFiles, av::kUpdateProgram,
                       av::UpdateArguments(display_level), command) == 0) {
        LogProductMessage(msg::kStartingFirstUpdate, command);
        RunProcess(command, true);
    }
    // Checked after the update so definitions it just fetched count toward the scan decision.
    const bool definitions = FolderHolds(FilesFolder(), av::kDefinitionsFile);
    if (av::RunsFirstScan(Products().Suite().suite_active(), options.scan, display_level,
                          definitions) &&
        ProgramCommand(ProductFolder::kFiles, av::kScanProgram, av::kScanArguments, command) == 0) {
        RunProcess(command, true);
    }
}

}  // namespace olvex::setup
