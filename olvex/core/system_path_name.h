// The engine's name for a place the system hands over in UTF-16: a folder's
// entry, a special folder (temporary, cookies, profile, shell folders) or a
// process's image. The engine names files in the ANSI code page, and a name
// with a letter outside it would come back with a '?' in its place: a path
// that opens nothing, or worse, a search pattern matching its neighbours.
//
// The rule: the exact code-page form when every character has one (no extra
// call for such a name), else the short (8.3) form the volume keeps for it,
// which is plain ASCII; a place with neither is refused, with its real name
// as far as the code page can hold it, for the one line that says it was
// skipped. Windows show the real name (RealPathName); the engine is handed
// the name this rule gives, which opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/verdict.h"

namespace olvex {

// Why a place has no name the engine can use.
struct UnnamedPlace {
    // The place's real name in the code page, a '?' for each letter it
    // lacks: for a log line only, never to be opened.
    std::string shown;
};

using SystemName = win::Verdict<std::string, UnnamedPlace>;

// A whole path (as the system gave it, full or not).
SystemName EngineSystemPath(std::wstring_view path);

// An entry of a listing, from its name and the short name the listing gave
// beside it (empty where the volume keeps none or the name is short already).
SystemName EngineEntryName(std::wstring_view name, std::wstring_view short_name);

// The system's temporary folder as the engine names it, with its trailing
// backslash; nullopt when the system gives none or it has no name the engine
// can open (a user named outside the code page on a volume without short
// names).
std::optional<std::string> SystemTemporaryFolder();

// The text of a log line for a place: the code page's best form, a '?' for
// each letter it lacks.
std::string LogFormOf(std::wstring_view text);

// A code-page text (an engine path) in UTF-16, as the system reads it.
std::wstring CodePageToWide(std::string_view text);

// The system's long form of an existing path (GetLongPathNameW: every short
// name spelled out); nullopt when the place is not there.
std::optional<std::wstring> SystemLongPathName(const std::wstring& path);

// The real (long, UTF-16) name of a path the engine holds, for windows and
// for opening it through the wide calls: every short name spelled out where
// the place exists (for a place gone, as far as its folders exist); the
// path as it converts where nothing of it does.
std::wstring RealPathName(std::string_view engine_path);

}  // namespace olvex
