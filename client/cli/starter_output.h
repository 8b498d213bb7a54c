// Text for the person who started the command-line scanner from a prompt or
// a script. The scanner is a windowless program with no console of its own:
// what it has to say goes to the output its starter gave it (a file or a
// pipe), else to the console of the program that started it (a command
// prompt). Where there is neither (Explorer, a shortcut, a scheduled job)
// nothing is written and the caller shows a box instead, which closes by
// itself when nobody is there to answer it.
#pragma once

#include <string>

namespace olvex {

enum class StarterStream { kOutput, kError };

// Writes the text, its line breaks as CR LF and ending with one, to the
// starter's stream (the other one when only that was given); false when the
// starter gave neither and has no console, or the write failed.
bool WriteToStarter(const std::wstring& text, StarterStream stream);

}  // namespace olvex
