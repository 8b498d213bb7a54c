// The check of a destination folder for the suite against the places setup
// must never install into. It is the read-back rule (read_back_path.h: a
// full drive path as Windows names it, every name a plain one) and, beyond
// it, written here and nowhere else:
// - the text is quoted whole or not at all, and at most 1039 characters;
// - no ';' (it separates the folders of a path list) and no '%' (a folder
//   macro: setup takes the folder as it is written, never expanded);
// - no long-path form "\\?\X:\..." either, though it names a local folder:
//   the products' installers and the later checks read it otherwise;
// - a local fixed drive;
// - not a drive's root, the Windows folder or one in it, the Program Files
//   folder itself, the profiles or the user's documents or one in them,
//   another installed product's folder (when asked);
// - Windows makes the same full path of it, and the ANSI code page holds
//   it exactly (the programs read their folder as ANSI text);
// - room below it for the products' folders and files within 260
//   characters.
// Each place is judged where Windows puts the folder, with its short names
// in their long form, not by its text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/core/path_text.h"
#include "win/verdict.h"

namespace olvex::setup {

class SetupLogger;

// The codes of the checks' refusals, as message 25025 shows them; a text
// with more than one fault has the code of the first found: the text's
// characters, a root, the places, the form, the names.
enum DestinationCode : uint32_t {
    kDestinationAccepted = 0,
    kDestinationHasMacro = 1,  // holds a '%'
    // Network, device ("\\?\", "CON"), relative or drive-relative ("C:x"),
    // or not a fixed drive.
    kDestinationNotLocalFixed = 2,
    // Quotes, * / ; < > | ? or control characters, ':' or "\\" out of
    // place, a folder name ending in a dot or blank, a character the ANSI
    // code page cannot hold, or a path Windows reads otherwise than setup.
    kDestinationSyntax = 3,
    kDestinationEmpty = 4,
    kDestinationTooLong = 5,        // 1040 characters, or no room for product and file
    kDestinationBareRoot = 6,       // "\", "C:" or "C:\"
    kDestinationInWindows = 7,      // the Windows folder or one in it
    kDestinationProgramFiles = 8,   // the Program Files folder itself
    kDestinationInDocuments = 9,    // the profiles or the user's documents
    kDestinationOtherProduct = 10,  // another installed product's folder
};

// A destination longer than this is refused at once.
inline constexpr size_t kMaxDestinationText = 1040;
// Room kept behind the destination in a 260-character path for a product's
// folder, its sub-folders and a file name.
inline constexpr size_t kDestinationReserve = 64;

// What the check needs to know of the machine.
struct DestinationContext {
    std::u16string windows_folder;
    std::u16string program_files_folder;
    std::u16string common_documents_folder;
    std::u16string user_documents_folder;
    // The drive's type as the system reports it (3: a local fixed drive).
    std::function<uint32_t(char16_t drive_letter)> drive_type;
    util::PathLookups lookups;
    // The full path Windows makes of a drive path; it must agree with the
    // check's own normalising. Unset: the check's rules alone.
    std::function<std::optional<std::u16string>(std::u16string_view)> full_path;
    // The path with the short (8.3) names of its existing folders in their
    // long form. Unset: as written.
    std::function<std::optional<std::u16string>(std::u16string_view)> long_form;
    // Whether the text comes back unchanged from the ANSI code page. The
    // product's programs read their folder as ANSI text, and the firewall's
    // trust list keeps ANSI paths: a name that changes on the way (full-width
    // dots best fitted to "..") is another folder. Unset: every text.
    std::function<bool(std::u16string_view)> ansi_round_trip;
    // Installed folders of the suite's other products.
    std::vector<std::u16string> installed_folders;
    size_t reserve = kDestinationReserve;
};

inline constexpr uint32_t kDriveFixed = 3;

// The accepted folder as setup records it (a full path without quotes, "."
// or ".." parts, with the long names of its existing folders), or the code
// of the refusal.
using DestinationCheck = win::Verdict<std::u16string, DestinationCode>;

inline DestinationCode CodeOf(const DestinationCheck& check) {
    return check ? kDestinationAccepted : check.reason();
}

// The folder is checked as Windows will name it, made full and normalised:
// "C:\Suite\..\WINDOWS" is the Windows folder. A null path is empty.
DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> path,
                                         bool check_other_products,
                                         const DestinationContext& context);

// The same, reporting a refusal with message 25025 and the path as given
// (log and display level 3, the code as value).
DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> path,
                                         bool check_other_products,
                                         const DestinationContext& context, SetupLogger& logger);

}  // namespace olvex::setup
