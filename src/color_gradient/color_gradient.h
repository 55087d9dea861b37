#pragma once
// Colour gradients: a list of keys (position, RGBA colour) and the colour
// space in which neighbouring keys are blended.
//
// Text form (gradient presets in config.ini, the whole content of a .mrvcg
// file): standard base64 of a little-endian record
//     u8 color_space, u8 0, u16 key count,
//     then per key five binary16 halves: position, red, green, blue, alpha
// i.e. 4 + 10 * count bytes, keys in stored order. Writing and reading back
// rounds every number to half precision (11 significant bits).
//
// [SECTION] Records
// [SECTION] Text form
// [SECTION] Sampling
// [SECTION] Gradient files

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace color_gradient {

// [SECTION] Records

// How colours are blended between two keys. Stored as one byte in the text
// form; a value above Constant is kept as it is (sampling between keys then
// gives transparent black).
enum class Color_Space : uint8_t {
    sRGB = 0,     // straight blend of the stored components
    RGB = 1,      // blend in linear light (components ^ 2.2, blended, ^ 1/2.2)
    HSV = 2,      // hue the shorter way around the colour circle
    Constant = 3, // no blend: the key at or below the position
};

using Color = std::array<double, 4>; // red, green, blue, alpha

// Invariant: both arrays have one entry per key. Keys need not be sorted and
// positions may repeat. Every procedure below also copes with arrays of
// unequal length by using only the keys both arrays hold.
struct Color_Gradient {
    Color_Space color_space = Color_Space::sRGB;
    std::vector<double> key_positions;
    std::vector<Color> key_colors;
};

// [SECTION] Text form

// The encoder's fixed record holds this many keys.
inline constexpr size_t MAX_TEXT_KEYS = 1024;

// The text form of `gradient`. Only the keys both arrays hold are written,
// and at most the first MAX_TEXT_KEYS of them (a warning is logged when keys
// are left out), so the announced count always matches the record.
std::string to_string(const Color_Gradient& gradient);

// Replaces the colour space and keys of `gradient` with those of `text`
// (arrays emptied keeping their storage, then refilled; a default gradient is
// a valid target). The text must be valid base64 whose record holds at least
// 4 + 10 * count bytes for the count it announces; otherwise false is
// returned and `gradient` is left exactly as it was. Any colour space byte is
// stored.
bool from_string(Color_Gradient& gradient, std::string_view text);

// [SECTION] Sampling

// The colour at position x. Never fails: no keys gives the grey ramp
// (x, x, x, 1); positions at or beyond the end keys give the end keys'
// colours; between keys the colour space blends.
Color get_color(const Color_Gradient& gradient, double x);

// Hue, saturation and value of (red, green, blue); hue in [0, 1), a grey has
// hue and saturation 0.
std::array<double, 3> to_hsv(const std::array<double, 3>& rgb);

// [SECTION] Gradient files

// The gradient-file extension, without the dot.
inline constexpr const char* FILE_EXTENSION = "mrvcg";

// Writes the text form as the whole content of the file, atomically (a failed
// write leaves the previous file). False when the file could not be written.
bool save_color_gradient_file(std::string_view path, const Color_Gradient& gradient);

// Reads a gradient file into `gradient`; white space around the text is
// ignored. False, with `gradient` unchanged and an error logged, when the file
// cannot be read or does not hold a gradient.
bool load_color_gradient_file(std::string_view path, Color_Gradient& gradient);

} // namespace color_gradient
