// Which folder the client programs take for the product's install folder.
// The product key's "InstallPath" names it, but what they do there reaches
// far: its "olvex.dll" is copied into the shared engine folder and
// registered, programs and scheduled scans are started from it, the
// quarantine, the scripted remover and the swap stub live in it. A registry
// value is anyone's with the rights to the key, and a file's name or
// presence proves nothing (a user's folder may hold any engine build, or a
// text file named like a program). So the value counts only when it names
// the folder the product's own package recorded (the Windows Installer's
// record of the main program's file, as setup reads it) or the folder of the
// running program's own file, and only in a full path (olvex/core/full_path.h)
// of an existing folder, taken in its long form, that is none of the
// system's own folders (nor above one). Otherwise, and when there is no
// value, the programs run from the folder of their own file, never from the
// folder they were started in.
//
// Portable: the Windows side asks the machine (client_environment.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/multibyte_text.h"
#include "win/verdict.h"

namespace olvex {

// A folder no install may be, nor hold: its plain long path and what it is
// ("the Windows folder").
struct ReservedFolder {
    std::string path;
    std::string what;
};

// What the rule asks of the machine.
struct InstallFolderMachine {
    // The long plain form of an existing folder; nullopt when the plain
    // path names no folder.
    std::function<std::optional<std::string>(const std::string& plain)> long_folder;
    // The folders the system keeps for itself. Each is a lookup on the
    // machine, so they are asked for only when a value needs them.
    std::function<std::vector<ReservedFolder>()> reserved;
    // The running program's own folder, plain and long, when known: a value
    // that names it is taken without the reserved folders, since a refusal
    // would have the program run from that same folder.
    std::string own_folder;
    // The folder of the product's main program as the product's package
    // recorded it, plain and long; nullopt when the package records none (the
    // product was not installed through it). A lookup on the machine, asked
    // only for a value that names another folder than the program's own.
    std::function<std::optional<std::string>()> package_folder;
    // For the suite's folder (no package records it): the one file it holds
    // besides passing the path rules. Whether the folder holds a file of
    // that name is asked of holds_file. Unused for the install folder.
    std::string marker_file_name;
    std::function<bool(const std::string& folder, std::string_view name)> holds_file;
};

// The folder "InstallPath" names, plain and long, without a trailing
// backslash, or why it may not be the install folder.
win::Verdict<std::string> ConfineInstallFolder(std::string_view value,
                                               const InstallFolderMachine& machine,
                                               const MultiByteText& mb);

}  // namespace olvex
