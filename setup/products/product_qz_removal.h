// What this product leaves on a machine outside its package, taken away
// before the package is removed: its running programs, the start-up value
// of its background protection, its scheduled scans and its engine
// registration with the engine's shared copy. An upgrade or repair closes
// the same programs before the package runs, so that it can replace them
// and the engine, and starts again those the user had running.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/program_names.h"
#include "setup/products/product_rows.h"

namespace olvex::setup::qz {

// The product's windowed programs: the update utility is asked to close
// first, and ends before the others are asked (it would start them again);
// then the main program, the background protection, the command-line
// scanner and the updater are asked together and close side by side.
struct ProductProgram {
    std::u16string_view title;    // its main window's title
    std::u16string_view process;  // its file, as the process list names it
};
inline constexpr ProductProgram kProductPrograms[] = {
    {names::kUpdateUtilityTitle.u16(), kUpdateUtilityProgramText.u16()},
    {names::kMainTitle.u16(), kMainProgramText.u16()},
    {names::kProtectionTitle.u16(), kProtectionProgramText.u16()},
    {names::kScannerTitle.u16(), kScannerProgramText.u16()},
    {names::kUpdaterTitle.u16(), kUpdaterProgramText.u16()},
};

// The key every program of this product registers under "olvex".
inline constexpr char kEngineVersionKeyName[] = "KelvanGorsewatch";

// Whether a work item the scheduler lists (with or without ".job") is one
// of this product's scans, and its name as Delete takes it.
bool IsProductScanJob(std::u16string_view listed_name);
std::u16string JobNameForDelete(std::u16string_view listed_name);

// Closes the product's programs: each running one is asked (WM_CLOSE to
// its windows, again every 2 seconds while it runs) and the wait ends as
// soon as none runs. One still running after 10 seconds (a window that
// does not answer, a close that hangs) is ended, and logged so. 9023 (each
// one still running reported with msg::kStillRunning) when any is left.
uint32_t CloseProductPrograms();

// The programs an upgrade or repair starts again when they ran before it:
// the background protection, then the main program. The update utility
// starts them again in the same order after an update.
inline constexpr std::u16string_view kRestartedPrograms[] = {names::kProtectionProgramFile.u16(),
                                                             names::kMainProgramFile.u16()};
// Those of them that run now.
std::vector<std::u16string> RunningRestartedPrograms();
// Starts each program from the product's folder, in that folder, without
// waiting; one that runs already is left as it is.
void StartPrograms(std::u16string_view program_folder, const std::vector<std::u16string>& files);

// The RunOnce value that registers an engine the restart puts in place.
inline constexpr char16_t kEngineRegistrationValue[] = u"KelvanQZEngine";
// When the restart replaces the product's engine (the package staged it, as
// the engine was in use), has Windows register it at the start after that
// restart (the RunOnce value above, regsvr32 of the engine); true then.
bool RegisterEngineAfterRestart(std::u16string_view program_folder);

// Makes the product's engine the registered one, as the product's programs
// do when they start: the newer of the folder's copy and the shared copy
// is registered (HKCR\olvex "CurrentVersion" names its version) and the
// product's version key is made. A registration that names any other DLL
// (a user's folder, say) is the product's to mend, never to load: the
// engine's classes, ProgIDs and version key in the account's own classes
// (HKCU\Software\Classes, which Windows shows over the machine's) go, and
// so does the version the machine's version key claims for the foreign
// DLL, which would keep the product's engine from registering itself.
// 0 when the registration names one of the product's own copies
// afterwards, so that the programs can load their engine; otherwise 9040
// with the reason in reason.
uint32_t RegisterProductEngine(std::u16string_view program_folder, std::u16string& reason);

// Those of them still in the folder after a removal, and not deleted at the
// next restart either.
std::vector<std::u16string> ProgramsLeftIn(std::u16string_view program_folder);

// Deletes the Run value, the engine's registration after a restart that
// did not come yet, and the product's scheduled-scan jobs.
void RemoveStartUpEntries();

// Takes this product off the engine's registration: its version key goes;
// when no other product keeps the engine, the engine is unregistered and
// the shared copy in "<common files>\Scanner" deleted, so the package's own
// unregistration finds nothing left to refuse. When another product still
// uses the engine and it was registered from this product's folder, the
// shared copy is registered in its place. program_folder is the product's
// installed files folder.
void RemoveEngineRegistration(std::u16string_view program_folder);

}  // namespace olvex::setup::qz
