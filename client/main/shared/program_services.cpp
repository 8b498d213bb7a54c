/*
 * Works on the engine objects for the pages and dialogs: it checks that they all exist, reads a
 * pest's facts and words the scanner's failure.
 */
#include "client/main/shared/program_services.h"

#include "client/common/ui/drawing.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/program_ids.h"

namespace olvex {

bool ProgramEngine::RequireEngineObjects() const {
    // All seven objects must exist; if any one is missing, message 127 shows with the warning
    // sound and the result is false.
    if (objects_.pest_database && objects_.exterminator && objects_.quarantine &&
        objects_.excluder && objects_.location && objects_.scanner && objects_.version_info)
        return true;
    messages_.ShowMessage(IDS_ENGINE_NOT_INSTALLED, kSoundWarning);
    return false;
}

PestFacts ProgramEngine::LookUpPest(std::int32_t pest_id) const {
    return ReadPestFacts(objects_.pest_database.Get(), pest_id, AnsiResourceText(IDS_UNKNOWN));
}

std::wstring ProgramEngine::ScannerErrorText() const {
    if (!objects_.scanner)
        return ui::LoadText(IDS_ENGINE_NOT_INSTALLED);
    return EngineFailureText(ui::LoadText(IDS_SCANNER_INIT_FAILED), objects_.scanner.Get());
}

}  // namespace olvex
