// Files of the product that are text (the language file, the scripted
// remover's index) hold no byte that text does not: a program's bytes or
// UTF-16 staged in their place are told by their NULs and control bytes.
// Each such file has a size no file of its kind reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace olvex {

// Why text holds a byte that no line of text does (NUL and the other
// control bytes but tab, line feed and carriage return), or nullopt. Bytes
// from 0x80 up are a code page's own characters and pass.
inline std::optional<std::string> NonTextByteFault(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\n' || byte == '\r')
            continue;
        return "byte " + std::to_string(i) + " is 0x" + kHex[byte >> 4] + kHex[byte & 0xF] +
               ", which no text holds";
    }
    return std::nullopt;
}

// Why a text file of at most limit bytes (whole MiB) was refused for its
// size.
inline std::string LargerThanText(std::uint64_t limit) {
    return "it is larger than " + std::to_string(limit >> 20) + " MiB";
}

}  // namespace olvex
