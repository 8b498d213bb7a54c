// The one link rule for a file or folder the product writes or takes in its
// own folders (the data folder's files, "core" and its staged files,
// "Quarantine", the update folders): whoever can put a name there must not
// decide where the product's writes land, nor hand it a file of someone
// else's to take. Refused are a symbolic link or a junction (a reparse
// point), a name that leads to another file than itself (how Wine shows a
// Unix symbolic link to a file: with none of a link's attributes), and a
// second name of a file that has another (a hard link, whose other name
// would be written through or taken away).
#pragma once

#include <string>

#include "win/verdict.h"

namespace olvex {

// The path, when nothing is there yet (the product makes it) or what is
// there is a plain file or folder of its own; else why it is refused, as a
// log line continues "<path> is refused: it ...". Where the system cannot
// tell a second name from a first one (Windows 9x, some file systems), a
// file counts as its own.
win::Verdict<std::string> UnlinkedPath(const std::string& path);

// The reason given when the name could not be looked at (another program
// held it for a moment, say): unlike a link, that can pass, so a writer that
// retries may try again.
inline constexpr const char* kNotLookedAtReason = "cannot be looked at";

// The refusal as a program's problem line says it:
// "<path>" is refused: it <reason>.
std::string LinkRefusalText(const std::string& path, const std::string& reason);

}  // namespace olvex
