/*
 * Turns gradients into base64 text and back, and works out the colour at a position. Saving
 * encodes the gradient and hands the text to an atomic write; loading reads the file, trims it and
 * decodes it through the same text form. Sampling sorts key indices on each call, finds the two
 * keys around the position and blends them in the chosen colour space. The stored keys therefore
 * keep their own order.
 */
#include "color_gradient/color_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/base64.h"
#include "base/context.h"
#include "base/half.h"
#include "platform/platform.h"

namespace color_gradient {

namespace {

constexpr size_t HEADER_BYTES = 4;
constexpr size_t KEY_BYTES = 10; // five halves

size_t key_count(const Color_Gradient& g) {
    return std::min(g.key_positions.size(), g.key_colors.size());
}

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v & 0xff);
    p[1] = uint8_t(v >> 8);
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Subtracting the floor keeps negative input in range too: -0.25 gives 0.75.
double fract(double y) { return y - std::floor(y); }

// Positions are ordered ascending with NaN after every number, so the
// comparison stays a strict weak order whatever a decoded text holds.
bool position_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Blends in hue, saturation and value, then converts back to red, green and blue. Alpha takes no
// part in the conversion and is mixed straight with t.
Color blend_hsv(const Color& c0, const Color& c1, double t) {
    std::array<double, 3> hsv0 = to_hsv({c0[0], c0[1], c0[2]});
    std::array<double, 3> hsv1 = to_hsv({c1[0], c1[1], c1[2]});
    double h0 = hsv0[0], h1 = hsv1[0];
    double s = hsv0[1] * (1 - t) + hsv1[1] * t;
    double v = hsv0[2] * (1 - t) + hsv1[2] * t;

    // Hue along the shorter way around the circle: order the two hues, and
    // when they lie more than half a turn apart go through the 0/1 seam.
    double d = h1 - h0;
    double w = t;
    if (h1 < h0) {
        std::swap(h0, h1);
        d = -d;
        // After the swap the weight must count from the other key, or the blend would run
        // backwards.
        w = 1 - t;
    }
    // Hues 0.9 and 0.1 at t = 0.25 swap to 0.1 and 0.9 with w = 0.75. As d is 0.8, h = 1.1 + 0.75
    // * (0.9 - 1.1) = 0.95, a quarter of the way from 0.9 up to 1.1. The result may pass 1; fract
    // below wraps it.
    double h = d <= 0.5 ? h0 + w * d : (h0 + 1) + w * (h1 - (h0 + 1));

    static constexpr double offsets[3] = {1.0, 2.0 / 3.0, 1.0 / 3.0};
    Color out{};
    for (int i = 0; i < 3; i++) {
        // Each channel is the same clamped triangle wave, shifted by a third of a turn. Hue 0
        // gives 1, 0, 0, which is pure red.
        double p = std::clamp(std::fabs(fract(h + offsets[i]) * 6 - 3) - 1, 0.0, 1.0);
        out[i] = v * ((1 - s) + s * p);
    }
    out[3] = c0[3] * (1 - t) + c1[3] * t;
    return out;
}

} // namespace

// [SECTION] Text form

std::string to_string(const Color_Gradient& gradient) {
    size_t count = key_count(gradient);
    if (count > MAX_TEXT_KEYS) {
        LOG_WARN("Color gradient has %zu keys; only the first %zu are kept in its text form", count,
                 MAX_TEXT_KEYS);
        // The record buffer is sized for this many keys, so the cap must come before the loop that
        // fills it.
        count = MAX_TEXT_KEYS;
    }
    uint8_t record[HEADER_BYTES + MAX_TEXT_KEYS * KEY_BYTES] = {};
    record[0] = uint8_t(gradient.color_space);
    put_u16(record + 2, uint16_t(count));
    for (size_t i = 0; i < count; i++) {
        uint8_t* key = record + HEADER_BYTES + i * KEY_BYTES;
        put_u16(key, base::f64_to_f16(gradient.key_positions[i]));
        for (size_t c = 0; c < 4; c++) put_u16(key + 2 + 2 * c, base::f64_to_f16(gradient.key_colors[i][c]));
    }
    // Only the filled part is encoded: two keys make 4 + 2 * 10 = 24 bytes.
    return base::base64_encode({record, HEADER_BYTES + count * KEY_BYTES});
}

bool from_string(Color_Gradient& gradient, std::string_view text) {
    // Decode and check completely before touching the gradient, so a damaged
    // preset or file never leaves a half-read gradient behind.
    std::vector<uint8_t> bytes;
    if (!base::base64_decode(text, bytes)) return false;
    if (bytes.size() < HEADER_BYTES) return false;
    size_t count = get_u16(bytes.data() + 2);
    // The header check above keeps this subtraction from wrapping. Extra bytes after the last key
    // are accepted and ignored.
    if (bytes.size() - HEADER_BYTES < count * KEY_BYTES) return false;

    gradient.color_space = Color_Space(bytes[0]);
    gradient.key_positions.clear();
    gradient.key_colors.clear();
    gradient.key_positions.reserve(count);
    gradient.key_colors.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* key = bytes.data() + HEADER_BYTES + i * KEY_BYTES;
        gradient.key_positions.push_back(base::f16_to_f64(get_u16(key)));
        Color c;
        for (size_t k = 0; k < 4; k++) c[k] = base::f16_to_f64(get_u16(key + 2 + 2 * k));
        gradient.key_colors.push_back(c);
    }
    return true;
}

// [SECTION] Sampling

std::array<double, 3> to_hsv(const std::array<double, 3>& rgb) {
    double r = rgb[0], g = rgb[1], b = rgb[2];
    double max = std::max({r, g, b});
    double min = std::min({r, g, b});
    double hue = 0, saturation = 0;
    if (max > min) {
        double delta = max - min;
        saturation = delta / max;
        // The largest channel selects a third of the colour circle, counted in sixths of a turn.
        // The floor step brings negative hues back into range: (1, 0, 0.5) gives -0.5 / 6, about
        // -0.083, which becomes about 0.917.
        if (r == max) hue = (g - b) / delta;
        else if (g == max) hue = (b - r) / delta + 2;
        else hue = (r - g) / delta + 4;
        hue /= 6;
        hue -= std::floor(hue);
    }
    return {hue, saturation, max};
}

Color get_color(const Color_Gradient& gradient, double x) {
    size_t n = key_count(gradient);
    if (n == 0) return {x, x, x, 1};

    // Sorted key indices; the buffer is kept per thread so that filling a
    // colour table (one call per entry) does not allocate every time.
    thread_local std::vector<uint32_t> order;
    // The buffer may still hold indices from a gradient of another size, so it is resized and
    // refilled on each call.
    order.resize(n);
    for (size_t i = 0; i < n; i++) order[i] = uint32_t(i);
    const std::vector<double>& pos = gradient.key_positions;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return position_less(pos[a], pos[b]); });

    if (x <= pos[order[0]]) return gradient.key_colors[order[0]];
    if (x >= pos[order[n - 1]]) return gradient.key_colors[order[n - 1]];

    // The negated test also steps over NaN positions. With keys at 0, 0.5 and 1 and x = 0.5, the
    // search stops at 1, so the lower key is the one at 0.5 and t is 0.
    size_t upper = 1;
    while (upper < n && !(pos[order[upper]] > x)) upper++;
    // No key above x (x is NaN, or only NaN positions lie above): the last key.
    if (upper == n) return gradient.key_colors[order[n - 1]];

    double p0 = pos[order[upper - 1]], p1 = pos[order[upper]];
    const Color& c0 = gradient.key_colors[order[upper - 1]];
    const Color& c1 = gradient.key_colors[order[upper]];
    // Here p0 <= x < p1, so the divisor is never zero, even when positions repeat.
    double t = (x - p0) / (p1 - p0);

    switch (gradient.color_space) {
    case Color_Space::sRGB: {
        Color out;
        for (int i = 0; i < 4; i++) out[i] = c0[i] * (1 - t) + c1[i] * t;
        return out;
    }
    case Color_Space::RGB: {
        constexpr double gamma = 2.2, inverse_gamma = 0.45454545454545453;
        Color out;
        // Alpha goes through the same power curve as the colours. Halfway between 0 and 1 a
        // component becomes 0.5 ^ (1 / 2.2), about 0.73.
        for (int i = 0; i < 4; i++)
            out[i] = std::pow(std::pow(c0[i], gamma) * (1 - t) + std::pow(c1[i], gamma) * t, inverse_gamma);
        return out;
    }
    case Color_Space::HSV: return blend_hsv(c0, c1, t);
    case Color_Space::Constant: return c0;
    }
    // Reached when the colour space byte, which from_string stores unchecked, matches no case.
    return {0, 0, 0, 0};
}

// [SECTION] Gradient files

bool save_color_gradient_file(std::string_view path, const Color_Gradient& gradient) {
    std::string text = to_string(gradient);
    if (!platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
        // A string_view need not end in a null byte, so the path is printed with an explicit
        // length.
        LOG_ERROR("Could not write color gradient file '%.*s'", int(path.size()), path.data());
        return false;
    }
    return true;
}

bool load_color_gradient_file(std::string_view path, Color_Gradient& gradient) {
    std::string content, why;
    if (!platform::read_entire_file(path, content, &why)) {
        LOG_ERROR("Could not read color gradient file '%.*s': %s", int(path.size()), path.data(), why.c_str());
        return false;
    }
    std::string_view text = content;
    constexpr std::string_view space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    // substr throws when its start lies past the end, so text that is all white space is handled
    // apart.
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    // For an empty view the search returns npos, and adding 1 wraps to 0, which leaves the view
    // empty.
    text = text.substr(0, text.find_last_not_of(space) + 1);
    if (!from_string(gradient, text)) {
        LOG_ERROR("'%.*s' is not a color gradient file", int(path.size()), path.data());
        return false;
    }
    return true;
}

} // namespace color_gradient
