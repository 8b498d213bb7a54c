// How Windows reads the characters and names of a path, written once for
// every path rule of the product: the engine and the client programs take
// it in the ANSI code page, aware of its double-byte characters
// (olvex/core/full_path.h, olvex/core/plain_file_name.h), setup in UTF-16
// (setup/core/read_back_path.h, and on it the destination check). The two
// forms of a full path differ only where FullPathForm says so.
//
// Header-only and portable (no Windows header).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "win/verdict.h"

namespace olvex::win {

enum class PathFault {
    kEmpty,
    kControl,              // a control character anywhere (a zero would end the path)
    kNetworkOrDevice,      // "\\server", "\\?\", "\\.\"
    kNotFull,              // relative, rooted ("\name"), drive-relative ("C:name")
    kLeavesDrive,          // a ".." above the drive's root
    kRootOnly,             // a drive's root and nothing below it
    kEmptyPart,            // "C:\a\\b" where separators are taken strictly
    kFolderPart,           // a "\" or "/" inside a name
    kDriveOrStream,        // a ":" past the drive
    kReservedCharacter,    // < > " | ? *
    kTrailingDotOrBlank,   // Windows drops them: "x." names "x"
    kDevice,               // CON, NUL, COM1, "nul.txt", ...
    kEndsInsideCharacter,  // a lead byte without its trail
    kTooLong,
};

// The fault in words, as a log line continues "<path> is refused: it ...".
constexpr std::string_view PathFaultText(PathFault fault) {
    switch (fault) {
        case PathFault::kEmpty:
            return "is empty";
        case PathFault::kControl:
            return "holds a control character";
        case PathFault::kNetworkOrDevice:
            return "is a network or device path (\\\\server, \\\\?\\, \\\\.\\)";
        case PathFault::kNotFull:
            return "is not a full path (X:\\...)";
        case PathFault::kLeavesDrive:
            return "leaves its drive";
        case PathFault::kRootOnly:
            return "names only a drive's root";
        case PathFault::kEmptyPart:
            return "has an empty part";
        case PathFault::kFolderPart:
            return "holds a folder part";
        case PathFault::kDriveOrStream:
            return "names a drive or a stream";
        case PathFault::kReservedCharacter:
            return "holds a character no file name has";
        case PathFault::kTrailingDotOrBlank:
            return "ends with a dot or a blank";
        case PathFault::kDevice:
            return "names a device";
        case PathFault::kEndsInsideCharacter:
            return "ends inside a character";
        case PathFault::kTooLong:
            return "is too long";
    }
    return "is refused";
}

// Longest name (one part of a path), in code units.
inline constexpr std::size_t kMaxNameUnits = 255;

namespace path_rule_detail {

template <class Char>
constexpr unsigned Unit(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c);
}

template <class Char>
constexpr Char AsciiUpper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <class Char>
constexpr bool IsAsciiLetter(Char c) {
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <class Char>
bool EqualsAscii(std::basic_string_view<Char> text, std::string_view ascii) {
    if (text.size() != ascii.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != static_cast<Char>(ascii[i]))
            return false;
    }
    return true;
}

}  // namespace path_rule_detail

// Where each character of a text ends. UTF-16 needs no more: each code unit
// is taken as a character (a surrogate is a letter like any other). The
// engine passes its MultiByteText, which knows the code page's lead bytes.
struct EveryUnitACharacter {
    template <class Text>
    std::size_t CharLength(const Text&, std::size_t) const {
        return 1;
    }
    template <class Text>
    bool EndsOnCharBoundary(const Text&) const {
        return true;
    }
    bool HasLeadBytes() const { return false; }
};

// No name holds a control character, in any code unit; DEL (0x7F) counts
// as one, though Windows would take it as a letter.
template <class Char>
constexpr bool IsControlCharacter(Char c) {
    const unsigned u = path_rule_detail::Unit(c);
    return u < 0x20 || u == 0x7F;
}

// What a character is doing in a name, when no name may hold it; for a
// character of one code unit (a double-byte character is a letter).
template <class Char>
constexpr std::optional<PathFault> NameCharacterFault(Char c) {
    if (IsControlCharacter(c))
        return PathFault::kControl;
    switch (path_rule_detail::Unit(c)) {
        case '\\':
        case '/':
            return PathFault::kFolderPart;
        case ':':
            return PathFault::kDriveOrStream;
        case '<':
        case '>':
        case '"':
        case '|':
        case '?':
        case '*':
            return PathFault::kReservedCharacter;
        default:
            return std::nullopt;
    }
}

// The digits Windows takes after COM and LPT: 0 to 9, and the superscripts
// one, two and three, which have the same numbers in UTF-16 and as the
// Windows-1252 bytes of the ANSI code page.
template <class Char>
constexpr bool IsDevicePortDigit(Char c) {
    const unsigned u = path_rule_detail::Unit(c);
    return (u >= '0' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// Whether Windows opens the name as a device: CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, CONIN$, CONOUT$, CLOCK$, in any case, with or without an
// extension and blanks before it ("nul.txt", "con .log"). For a name whose
// characters are each one code unit.
template <class Char>
bool IsDeviceName(std::basic_string_view<Char> name) {
    using path_rule_detail::EqualsAscii;
    std::basic_string_view<Char> stem = name.substr(0, name.find(Char('.')));
    while (!stem.empty() && stem.back() == Char(' '))
        stem.remove_suffix(1);
    for (const std::string_view device :
         {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (EqualsAscii(stem, device))
            return true;
    }
    return stem.size() == 4 &&
           (EqualsAscii(stem.substr(0, 3), "COM") || EqualsAscii(stem.substr(0, 3), "LPT")) &&
           IsDevicePortDigit(stem[3]);
}

// Why the name is no plain file name (one that stays in the folder it is
// joined to), or nullopt when it is one: 1 to max_units code units, no
// control character, folder part, drive or stream, none of < > " | ? *, no
// trailing dot or blank (Windows drops them, so "x." would name "x" and
// "..", "." and "..." folders), no device name, and not ending inside a
// double-byte character.
// max_units 0: no bound on the name's length.
template <class Char, class Characters = EveryUnitACharacter>
std::optional<PathFault> NameFault(std::basic_string_view<Char> name,
                                   const Characters& characters = {},
                                   std::size_t max_units = kMaxNameUnits) {
    if (!characters.EndsOnCharBoundary(name))
        return PathFault::kEndsInsideCharacter;
    if (name.empty())
        return PathFault::kEmpty;
    if (max_units != 0 && name.size() > max_units)
        return PathFault::kTooLong;
    bool whole_units = true;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = characters.CharLength(name, i);
        if (length == 1) {
            if (const auto fault = NameCharacterFault(name[i]))
                return fault;
        } else {
            whole_units = false;
            for (std::size_t j = i; j < i + length; ++j) {
                if (IsControlCharacter(name[j]))
                    return PathFault::kControl;
            }
        }
        i += length;
    }
    // No device name holds a double-byte character, and a trail byte is no
    // dot: each such character is looked at as a letter would be.
    std::basic_string<Char> masked;
    std::basic_string_view<Char> plain = name;
    if (!whole_units) {
        masked.assign(name);
        for (std::size_t i = 0; i < name.size();) {
            const std::size_t length = characters.CharLength(name, i);
            if (length > 1)
                masked.replace(i, length, length, Char('x'));
            i += length;
        }
        plain = masked;
    }
    if (plain.back() == Char('.') || plain.back() == Char(' '))
        return PathFault::kTrailingDotOrBlank;
    if (IsDeviceName(plain))
        return PathFault::kDevice;
    return std::nullopt;
}

// The two readings of a full path. Each side's choice is written here and
// nowhere else.
struct FullPathForm {
    // "/" separates as "\" does, and empty parts ("C:\a\\b", trailing
    // backslashes) are passed over, as the file functions take them.
    // Otherwise a "/" is a character no name has, and an empty part is
    // refused but for one trailing backslash (a folder as the registry
    // keeps it).
    bool lenient_separators = false;
    // A ".." above the drive stops at its root, as Windows takes it;
    // otherwise the path is refused.
    bool climbs_stop_at_root = false;
    // The drive letter upper case in the plain form; otherwise as written.
    bool upper_case_drive = false;
    // The longest plain form, and the longest name in it as written, in code
    // units; 0 for no limit.
    std::size_t max_units = 0;
    std::size_t max_name_units = 0;
};

// The engine and the client programs: no path of theirs is written with a
// ".." above the drive, and the ANSI file functions take MAX_PATH less its
// zero.
inline constexpr FullPathForm kAnsiFullPathForm{.lenient_separators = true,
                                                .climbs_stop_at_root = false,
                                                .upper_case_drive = true,
                                                .max_units = 259,
                                                .max_name_units = kMaxNameUnits};
// Setup: what it reads back is taken as Windows names it; its lengths are
// its callers' to judge (the destination leaves room for the products
// below the folder Windows makes of it, whatever a ".." took away).
inline constexpr FullPathForm kSetupFullPathForm{.lenient_separators = false,
                                                 .climbs_stop_at_root = true,
                                                 .upper_case_drive = false,
                                                 .max_units = 0,
                                                 .max_name_units = 0};

// A full path refused, and the name at fault when a name is (a view into
// the path given).
template <class Char>
struct PathRefusal {
    PathFault fault;
    std::basic_string_view<Char> name;
    bool operator==(const PathRefusal&) const = default;
};

// A full path on a drive of this machine in its plain form: "X:\name\...",
// single backslashes, no trailing backslash, "." steps dropped and ".."
// steps taken, every name a plain file name (NameFault). Refused, in this
// order: an empty path; a control character anywhere; network and device
// forms ("\\server", "\\?\", "\\.\"); anything but "X:\..." (relative,
// rooted, drive-relative "C:name"); then name by name as written (a name
// that a ".." takes away again must be plain too); a ".." above the drive
// (as the form says); a drive's root alone; a plain form over the form's
// length. A separator is never looked for inside a double-byte character.
template <class Char, class Characters = EveryUnitACharacter>
Verdict<std::basic_string<Char>, PathRefusal<Char>> ReadFullPath(
    std::basic_string_view<Char> path, const FullPathForm& form,
    const Characters& characters = {}) {
    using Refused = PathRefusal<Char>;
    if (path.empty())
        return Refuse(Refused{PathFault::kEmpty, {}});
    for (const Char c : path) {
        if (IsControlCharacter(c))
            return Refuse(Refused{PathFault::kControl, {}});
    }
    const auto is_separator = [&](Char c) {
        return c == Char('\\') || (form.lenient_separators && c == Char('/'));
    };
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
        return Refuse(Refused{PathFault::kNetworkOrDevice, {}});
    if (path.size() < 3 || !path_rule_detail::IsAsciiLetter(path[0]) || path[1] != Char(':') ||
        !is_separator(path[2]))
        return Refuse(Refused{PathFault::kNotFull, {}});
    std::vector<std::basic_string_view<Char>> names;
    std::size_t start = 3;
    for (;;) {
        std::size_t end = start;
        // A lead byte is never a separator: one found here starts a
        // character.
        while (end < path.size() && !is_separator(path[end]))
            end += characters.CharLength(path, end);
        const std::basic_string_view<Char> name = path.substr(start, end - start);
        const bool last = end >= path.size();
        if (name.size() == 2 && name[0] == Char('.') && name[1] == Char('.')) {
            if (!names.empty())
                names.pop_back();
            else if (!form.climbs_stop_at_root)
                return Refuse(Refused{PathFault::kLeavesDrive, {}});
        } else if (name.empty()) {
            // The one trailing backslash of a folder, or where the form
            // passes empty parts over.
            const bool trailing = last && start > 3;
            if (!form.lenient_separators && !trailing && !(last && start == 3))
                return Refuse(Refused{PathFault::kEmptyPart, {}});
        } else if (!(name.size() == 1 && name[0] == Char('.'))) {
            if (const auto fault = NameFault(name, characters, form.max_name_units))
                return Refuse(Refused{*fault, name});
            names.push_back(name);
        }
        if (last)
            break;
        start = end + 1;
    }
    if (names.empty())
        return Refuse(Refused{PathFault::kRootOnly, {}});
    std::basic_string<Char> plain;
    plain += form.upper_case_drive ? path_rule_detail::AsciiUpper(path[0]) : path[0];
    plain += Char(':');
    for (const auto name : names) {
        plain += Char('\\');
        plain += name;
    }
    if (form.max_units != 0 && plain.size() > form.max_units)
        return Refuse(Refused{PathFault::kTooLong, {}});
    return plain;
}

}  // namespace olvex::win
