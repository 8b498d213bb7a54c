#include "dlgframe/frame_palette.h"

namespace olvex::dlgframe {
namespace {

// Each entry in PaletteEntry's order, one to a line with its name.
constexpr Palette kTrueColour = {{
    {139, 194, 226},  // tab normal, top
    {18, 133, 194},   // tab normal, bottom
    {139, 194, 226},  // tab hover, top
    {255, 255, 255},  // tab hover, bottom
    {139, 194, 226},  // tab current, top
    {139, 194, 226},  // tab current, bottom
    {0, 0, 0},        // text
    {50, 100, 200},   // active text
    {162, 203, 230},  // face normal, top
    {107, 149, 185},  // face normal, bottom
    {226, 239, 248},  // face hover, top
    {107, 149, 185},  // face hover, bottom
    {226, 239, 248},  // face pressed, top
    {209, 230, 243},  // face pressed, bottom
    {139, 194, 226},  // surface, start
    {255, 255, 255},  // surface, end
    {127, 127, 127},  // disabled text
}};

constexpr Palette kEightBit = {{
    {172, 168, 153},  // tab normal, top
    {172, 168, 153},  // tab normal, bottom
    {255, 255, 0},    // tab hover, top
    {255, 255, 0},    // tab hover, bottom
    {0, 128, 128},    // tab current, top
    {0, 128, 128},    // tab current, bottom
    {0, 0, 0},        // text
    {255, 255, 255},  // active text
    {236, 233, 216},  // face normal, top
    {236, 233, 216},  // face normal, bottom
    {255, 255, 0},    // face hover, top
    {255, 255, 0},    // face hover, bottom
    {0, 128, 128},    // face pressed, top
    {0, 128, 128},    // face pressed, bottom
    {172, 168, 153},  // surface, start
    {172, 168, 153},  // surface, end
    {127, 127, 127},  // disabled text
}};

std::uint8_t Channel(int first, int last, int row, int length) {
    return static_cast<std::uint8_t>(first + (last - first) * row / length);
}

}  // namespace

const Palette& PaletteScheme(bool eight_bit_screen) {
    return eight_bit_screen ? kEightBit : kTrueColour;
}

Rgb GradientColour(Rgb first, Rgb last, int row, int length) {
    if (length <= 0)
        return first;
    return {Channel(first.red, last.red, row, length),
            Channel(first.green, last.green, row, length),
            Channel(first.blue, last.blue, row, length)};
}

}  // namespace olvex::dlgframe
