// The Windows services the product handlers share: their messages and
// registry values, the registry and folder write tests, the competitor
// tests, the folder of setup's own for what runs with the machine's rights,
// the clean-up copy, and deleting what a product put into its folder and
// its program group without ever leaving them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/products/product_row.h"
#include "setup/products/read_back_rules.h"

namespace olvex::setup {

// A new folder of setup's own in the Windows folder's "Temp" ("Tromb_NNN")
// that only administrators and the system may write: what setup leaves
// there for a program that runs with the machine's rights (the clean-up
// copy, the firewall installer's configuration) cannot be swapped by a
// program of the user, as it could in the user's TEMP. nullopt when none
// could be made.
struct SetupFolder {
    std::u16string path;
    uint32_t number = 0;
};
std::optional<SetupFolder> MakeSetupFolder();

// The setup messages of the handlers, at a log and a display kind (0
// nothing, 1 error, 2 warning, 3 information), with one argument.
void ReportProductMessage(uint32_t id, std::optional<std::u16string_view> argument = std::nullopt,
                          int log_kind = 3, int display_kind = 3, uint32_t code = 0);
// Information in the log only.
void LogProductMessage(uint32_t id, std::optional<std::u16string_view> argument = std::nullopt);
// A setup string formatted with one argument.
std::u16string FormattedText(uint32_t id, std::u16string_view argument);
// The running operation's mode; install when none runs.
int32_t RunningMode();
bool IsInstallMode();
// Names of failed copies as one text, apart by ", ".
std::u16string JoinNames(const std::vector<std::u16string>& names);

// HKLM values the handlers read and write: a text (empty when missing), a
// number (0 when missing); writes tell whether they succeeded.
std::u16string ReadMachineText(std::u16string_view key, std::u16string_view value,
                               DWORD max_bytes = 4096);
uint32_t ReadMachineNumber(std::u16string_view key, std::u16string_view value);
bool WriteMachineText(std::u16string_view key, std::u16string_view value, std::u16string_view text);
bool WriteMachineNumber(std::u16string_view key, std::u16string_view value, uint32_t number);

// A string of a DLL loaded as data only (none of its code runs); empty
// when the DLL or the string is missing.
std::u16string LoadDataDllString(std::u16string_view path, uint32_t id, size_t max_chars);
// Whether the folder holds the file.
bool FolderHolds(std::u16string_view folder, std::u16string_view file);
// Deletes a folder with its contents. A folder that is a link (a reparse
// point) loses only the link: what it points to is not ours.
void DeleteFolderWithContents(const std::u16string& folder);

// Steps that go on after a failure: the first failure is reported as an
// error with its message and msg::kInstallNotFinished, later ones are logged.
class StepFailures {
  public:
    explicit StepFailures(std::u16string name) : name_(std::move(name)) {}
    void Note(uint32_t code, uint32_t message,
              std::optional<std::u16string_view> argument = std::nullopt);
    uint32_t result() const { return result_; }

  private:
    std::u16string name_;
    uint32_t result_ = 0;
};

// Write tests: a key under root (the test value written and deleted; a key
// the test made is deleted with delete_created, else the first one is kept
// in created), and a file made and deleted in a folder. The first failure
// lands in first_failure; each one is logged.
void TestRegistryWrite(HKEY root, std::u16string_view key, bool delete_created,
                       std::u16string* created, std::u16string& first_failure);
void TestFolderWrite(std::u16string_view folder, std::u16string& failure);
// The groups in order; a group with a condition only where it holds.
void TestRegistryGroups(const std::vector<RegistryTestGroup>& groups,
                        std::u16string& first_failure);

// Whether a competitor's uninstall entry names the competitor the test
// confirms.
bool CompetitorConfirmed(CompetitorTest test);
// The command that removes a competitor, as setup runs it: its program
// (found as CreateProcess would find it, a bare name in the system folder
// only) quoted, then its arguments. nullopt when that program is no file or
// lies where any user may write.
std::optional<std::u16string> CompetitorUninstallCommand(std::u16string_view command);

// The firewall engine is installed as the unified suite's.
bool IsEngineUnified();
// The engine is installed on its own (not by the suite): its folder holds
// "alert.tsa" and not the suite edition's companion library.
bool IsStandaloneTessalyInstalled();
// The folder the anti-spam registration names holds the update program but
// not the suite edition's companion library.
bool IsStandaloneAntiSpamInstalled();

// Folders read back from registry values: made whole and checked as a
// destination is. Empty when refused, the refusal logged once (msg::kReadBackFolderRefused):
// nothing is run, loaded or deleted there.
class ReadBackFolders {
  public:
    std::u16string Checked(std::u16string value);

  private:
    std::vector<std::u16string> refused_;
};

// Deletes what a product put into a folder (relative: the folder's path
// below the product's), never walking a link: each entry goes as
// FateOfEntry says, a folder on the way to the product's entries when
// nothing else is left in it.
void RemoveOwnedEntries(const std::u16string& folder, const std::u16string& relative,
                        const OwnedEntries& owned, const std::vector<std::u16string>& kept);
// Whether the folder or a folder on its way is a link: what lies behind it
// is not where setup put the product.
bool ReachedThroughLink(const std::u16string& folder);
// A folder a clean-up found recorded: whole and checked, an existing folder
// reached through no link; nullopt (and why, logged) otherwise.
std::optional<std::u16string> RecordedFolderToClean(std::u16string_view recorded);

// Removes a product's shortcuts from a group folder below the Programs
// folder (the names given; none: an earlier edition's, every shortcut
// file), then the folder and its parents below the Programs folder while
// they are empty. A group that leads out of the Programs folder is left
// alone.
void RemoveGroupShortcuts(const std::u16string& programs, std::u16string_view group,
                          const std::optional<std::vector<std::u16string>>& names);

// Arranges the clean-up run at the next start: a copy of setup in a folder
// of its own that only administrators may write, named by the RunOnce
// value "Tromb_cleanup". A value setup did not write is replaced; one
// naming a copy that is still there is kept.
void ArrangeCleanupRun();

// The framework and its resource DLL from the suite's setup folder into
// the files folder, as "frayle.dll" and "xjvres.dll".
void CopyFrameworkFiles(const std::u16string& files, std::vector<std::u16string>& failures);
// "unicows.dll" from setup's folder (Windows 9x only); a copy that fails
// counts only when the folder has none.
void CopyUnicode9xLayer(const std::u16string& folder, std::vector<std::u16string>* failures);

}  // namespace olvex::setup
