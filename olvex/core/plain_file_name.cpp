#include "olvex/core/plain_file_name.h"

#include <array>
#include <string>

namespace olvex {
namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The digits Windows accepts after COM and LPT, the superscripts as the
// Windows-1252 bytes they have in the ANSI code page.
bool IsDevicePortDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

bool IsDeviceName(std::string_view name) {
    // Windows matches devices on the part before the first dot, with trailing
    // blanks ignored: "nul.txt" and "con .log" are devices.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = AsciiUpper(c);
    static constexpr std::array<std::string_view, 7> kFixed = {"CON",    "PRN",     "AUX",   "NUL",
                                                               "CONIN$", "CONOUT$", "CLOCK$"};
    for (const auto device : kFixed) {
        if (stem == device)
            return true;
    }
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")))
        return IsDevicePortDigit(static_cast<unsigned char>(stem[3]));
    return false;
}

std::optional<std::string_view> CharacterFault(unsigned char c) {
    if (c < 0x20 || c == 0x7F)
        return "holds a control character";
    switch (c) {
        case '\\':
        case '/':
            return "holds a folder part";
        case ':':
            return "names a drive or a stream";
        case '<':
        case '>':
        case '"':
        case '|':
        case '?':
        case '*':
            return "holds a character no file name has";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string_view> PlainFileNameFault(std::string_view name) {
    if (name.empty())
        return "is empty";
    if (name.size() > kMaxPlainFileNameChars)
        return "is too long";
    for (const char c : name) {
        if (const auto fault = CharacterFault(static_cast<unsigned char>(c)))
            return fault;
    }
    if (name.back() == '.' || name.back() == ' ')
        return "ends with a dot or a blank";
    if (IsDeviceName(name))
        return "names a device";
    return std::nullopt;
}

std::optional<std::string_view> PlainFileNameFault(std::string_view name, const MultiByteText& mb) {
    if (!mb.HasLeadBytes())
        return PlainFileNameFault(name);
    if (!mb.EndsOnCharBoundary(name))
        return "ends inside a character";
    // No device name and no reserved character is a double-byte character:
    // each is checked as a plain letter would be.
    std::string masked(name);
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = mb.CharLength(name, i);
        if (length > 1)
            masked.replace(i, length, length, 'x');
        i += length;
    }
    return PlainFileNameFault(masked);
}

}  // namespace olvex
