// What setup takes from values it reads back before it runs, loads or
// deletes anything: which engine DLL it may load to unregister it, which
// clean-up command it may keep, the Installer removal it builds itself,
// which program a competitor's uninstall command may start, the folder
// text it hands the package, and which entries of a product's folder are
// the product's own. Plain text rules; the handlers supply the machine's
// facts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olvex::setup {

// Whether the engine DLL the registry names is one of the engine's own
// copies (the product folder's and the shared one): each normalised, then
// given its long names by long_form, compared without regard to case.
bool IsOwnEngineCopy(
    std::u16string_view registered, std::span<const std::u16string> own_copies,
    const std::function<std::optional<std::u16string>(std::u16string_view)>& long_form);

// The clean-up copy waits for the restart in a folder setup makes in the
// Windows folder's "Temp", open to administrators only, "Tromb_NNN"; the
// copy in it is "xjcu_NNN.exe" (cleanup mode by its name).
inline constexpr char16_t kCleanupFolderFormat[] = u"Tromb_%03d";
inline constexpr char16_t kCleanupCopyFormat[] = u"xjcu_%03d.exe";
// The RunOnce command for a copy.
std::u16string CleanupCommand(std::u16string_view copy);
// The program of a RunOnce command: the text up to its first '/', without
// the blanks and quotes around it.
std::u16string CommandProgramText(std::u16string_view command);
// Whether a "Tromb_cleanup" value is one setup wrote: its program is a copy
// named as above in a folder named as above directly in cleanup_root (the
// Windows folder's "Temp", normalised), followed by "/cleanup" alone.
bool IsOwnCleanupCommand(std::u16string_view command, std::u16string_view cleanup_root);

// The removal of a Windows Installer product, built from its code in
// setup's own tables: "\"<system>\msiexec.exe\" /x {code} /qr" and the
// properties. nullopt for a code that is no braced GUID or a system folder
// that is no full path.
std::optional<std::u16string> InstallerRemovalCommand(std::u16string_view system_folder,
                                                      std::u16string_view product_code,
                                                      std::u16string_view properties = {});

// A command split into the program it starts and the rest.
struct ProgramCommand {
    std::u16string program;
    std::u16string arguments;
};
// The program a command line starts, found as CreateProcess finds it: the
// quoted text, or else the shortest run of words up to a blank that names
// a file (also with ".exe" added). A bare name ("msiexec", "reg.exe") is
// the system folder's program, never one of the current folder or the
// search path. is_file is asked only about full drive paths
// (NormalizeReadBackPath's forms): never about a network or device path.
// nullopt when no program is found.
std::optional<ProgramCommand> SplitProgramCommand(
    std::u16string_view command, std::u16string_view system_folder,
    const std::function<bool(std::u16string_view)>& is_file);

// Whether a competitor's uninstaller may run with the machine's rights: a
// full, normalised path of a file, not inside any of the folders every
// user may write to (the profiles, the temporary folders). The accepted
// path, normalised, or nullopt.
std::optional<std::u16string> AcceptedUninstallProgram(
    std::u16string_view program, std::span<const std::u16string> user_writable_folders,
    const std::function<bool(std::u16string_view)>& is_file);

// The package's /v text for an install into destination. nullopt when the
// folder text could end the quoted INSTALLDIR early or reach msiexec as
// more than one property: a '"', a control character, or a trailing
// backslash (which would escape the closing quote).
std::optional<std::u16string> PackageInstallSwitches(std::u16string_view destination);

// What a product puts into its folder, by paths relative to it: files it
// deletes one by one, folders that are wholly its own.
struct OwnedEntries {
    std::vector<std::u16string> files;
    std::vector<std::u16string> folders;
};

enum class EntryFate {
    kKeep,        // not the product's, or kept for the user
    kDeleteFile,  // one of its files
    kDeleteTree,  // one of its folders, with what is inside
    kRemoveLink,  // a link where its folder belongs: the link goes, not its target
    kDescend,     // a folder with some of its entries inside
};

// The fate of one entry found in the product's folder (relative path, a
// folder or not, a link or not). kept are paths the user keeps (a folder
// kept whole, or a file).
EntryFate FateOfEntry(std::u16string_view relative, bool is_folder, bool is_link,
                      const OwnedEntries& owned, std::span<const std::u16string> kept);

}  // namespace olvex::setup
