/*
 * Text, time, geometry and colour helpers that compute from their arguments; the time ruler alone
 * draws, through the context it is given. The text functions walk UTF-8 by code point with one
 * shared stepping helper, so cuts fall between characters, and they take pixel widths from the
 * font passed in. Wrapping and title case use the same test for what separates words. Relative
 * times are worded by the duration function, with the direction added afterwards. The one thing
 * kept between calls is a locale handle, created on the first non-ASCII upper-casing.
 */
#include "qui2/common.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

#include "base/context.h"
#include "base/utf8.h"
#include "qui2/control_draw.h"
#include "qui2/renderer/draw.h"

namespace qui2 {

namespace {

struct Duration_Unit {
    const char* name;
    int64_t seconds;
};
// Largest unit first: the duration loop takes whole units off the remainder in this order, so
// another order would give wrong splits.
constexpr Duration_Unit duration_units[] = {{"day", 86400}, {"hour", 3600}, {"minute", 60}, {"second", 1}};

int32_t width_of(Font& font, std::string_view text) { return get_text_width(text, font); }

// The next code point at byte i (U+FFFD for an invalid byte) and its width.
int32_t next_code_point(std::string_view text, size_t i, size_t* width) {
    const int32_t cp = base::utf8_decode(text, i, width);
    // A width of at least one byte keeps every loop that advances by it from standing still.
    if (*width == 0) *width = 1;
    return cp;
}

// ASCII is settled without the locale. If the locale can't be created the handle stays null and
// other letters come back unchanged.
int32_t upper_case(int32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
    if (cp < 0x80) return cp;
    // glibc's C.UTF-8 locale carries Unicode's simple case mappings.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8 ? int32_t(towupper_l(wint_t(cp), utf8)) : cp;
}

} // namespace

// Unicode's White_Space plus the zero-width space, the two direction marks
// and the byte-order mark, which also separate words here.
bool is_wrap_space(int32_t cp) {
    return base::is_unicode_white_space(cp) || cp == 0x200B || cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}

void replace_string(std::string& target, std::string_view source) { target.assign(source); }

std::string truncate_with_ellipsis(Font& font, std::string_view text, int32_t max_width) {
    if (max_width >= width_of(font, text)) return std::string(text);
    const int32_t ellipsis = width_of(font, "...");
    size_t cut = 0;
    // Tries ever longer prefixes and stops at the first that no longer fits beside the dots. The
    // empty prefix is tried first, so cut stays 0 when even the dots are too wide.
    for (size_t b = 0; b <= text.size();) {
        if (width_of(font, text.substr(0, b)) + ellipsis > max_width) break;
        cut = b;
        if (b == text.size()) break;
        size_t w = 0;
        next_code_point(text, b, &w);
        b += w;
    }
    return std::string(text.substr(0, cut)) + "...";
}

// Measures a word together with the white space that closes it, then adds it to the line or starts
// a new one. With 10-pixel characters and a limit of 50, "aa bb cc" has segments of 30 and 30,
// which overflow, so "aa " is closed; the last word brings the next line to exactly 50, giving "bb
// cc". The views point into text, which must outlive them.
std::vector<std::string_view> format_to_lines(Font& font, std::string_view text, int32_t max_width) {
    std::vector<std::string_view> lines;
    lines.reserve(16);
    if (text.empty()) return lines;
    size_t line_start = 0, word_start = 0;
    float line_width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t w = 0;
        const int32_t cp = next_code_point(text, i, &w);
        if (is_wrap_space(cp)) {
            const size_t end = i + w;
            const float segment = float(width_of(font, text.substr(word_start, end - word_start)));
            if (int32_t(line_width + segment) > max_width) {
                lines.push_back(text.substr(line_start, word_start - line_start));
                line_start = word_start;
                line_width = segment;
            } else {
                line_width += segment;
            }
            // A newline closes the line even when there is room. If its word has just wrapped,
            // this pass adds two lines.
            if (cp == '\n') {
                lines.push_back(text.substr(line_start, end - line_start));
                line_start = end;
                line_width = 0;
            }
            word_start = end;
        }
        i += w;
    }
    // The last word has no closing white space, so it is placed here. After a final newline it is
    // empty and adds an empty last line.
    const float tail = float(width_of(font, text.substr(word_start)));
    if (int32_t(line_width + tail) > max_width) {
        lines.push_back(text.substr(line_start, word_start - line_start));
        lines.push_back(text.substr(word_start));
    } else {
        lines.push_back(text.substr(line_start));
    }
    return lines;
}

std::string title_case(std::string_view text) {
    std::string out;
    bool word_start = true;
    for (size_t i = 0; i < text.size();) {
        size_t w = 0;
        int32_t cp = next_code_point(text, i, &w);
        i += w;
        if (cp == '-' || cp == '_') cp = ' ';
        else if (word_start) cp = upper_case(cp);
        base::utf8_append(out, cp);
        // Tests the code point after replacement, so a hyphen or underscore also starts a word:
        // "foo-bar_baz" becomes "Foo Bar Baz".
        word_start = is_wrap_space(cp);
    }
    return out;
}

std::string time_remaining_to_string(int64_t seconds, int64_t max_units) {
    if (seconds == 0) return "0 seconds";
    // The magnitude of the most negative value does not fit: it is clamped.
    int64_t a = seconds == INT64_MIN ? INT64_MAX : (seconds < 0 ? -seconds : seconds);
    std::string out;
    int64_t written = 0;
    for (const Duration_Unit& u : duration_units) {
        if (written >= max_units) break;
        const int64_t n = a / u.seconds;
        // Units with a zero count are skipped without using up max_units: 86405 seconds with two
        // units gives "1 day 5 seconds". What is left after the last unit is dropped, not rounded.
        if (n == 0) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(n) + " " + u.name + (n == 1 ? "" : "s");
        written++;
        a -= n * u.seconds;
    }
    return out;
}

std::string time_distance_to_string(int64_t time, int64_t now) {
    // Division truncates toward zero, so less than a second either way is "just now". A positive
    // result lies in the past.
    const int64_t d = (now - time) / 1'000'000'000;
    if (d == 0) return "just now";
    return time_remaining_to_string(d, 1) + (d > 0 ? " ago" : " from now");
}

Rect align_rect(Rect rect, Rect container, Anchor anchor, std::array<int32_t, 2> offset) {
    const int32_t cx = container.x, cy = container.y, cw = container.w, ch = container.h, w = rect.w, h = rect.h;
    // A rectangle larger than its container gets a negative margin here and sticks out on both
    // sides.
    const int32_t mid_x = cx + (cw - w) / 2, mid_y = cy + (ch - h) / 2;
    switch (anchor) {
    case Anchor::Center: rect.x = mid_x, rect.y = mid_y; break;
    case Anchor::Top: rect.x = mid_x, rect.y = cy; break;
    case Anchor::Left: rect.x = cx, rect.y = mid_y; break;
    case Anchor::Bottom: rect.x = mid_x, rect.y = cy + ch - h; break;
    case Anchor::Right: rect.x = cx + cw - w, rect.y = mid_y; break;
    case Anchor::Top_Left: rect.x = cx, rect.y = cy; break;
    case Anchor::Top_Right: rect.x = cx + cw - w, rect.y = cy; break;
    case Anchor::Bottom_Left: rect.x = cx, rect.y = cy + ch - h; break;
    case Anchor::Bottom_Right: rect.x = cx + cw - w, rect.y = cy + ch - h; break;
    }
    rect.x += offset[0];
    rect.y += offset[1];
    return rect;
}

std::array<double, 3> rgb_to_hsv(std::array<double, 3> c) {
    const double r = c[0], g = c[1], b = c[2];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Greys have no hue, and leaving here avoids dividing by a zero spread.
    if (mx == mn) return {0, 0, mx};
    const double d = mx - mn;
    // Hue in sixths of a turn, measured from the largest channel. Red 1, green 0, blue 0.5 gives
    // -0.5, or -1/12 of a turn, which the floor below wraps to 11/12.
    double h = r == mx ? (g - b) / d : g == mx ? 2 + (b - r) / d : 4 + (r - g) / d;
    h /= 6;
    h -= std::floor(h);
    return {h, d / mx, mx};
}

std::array<double, 3> hsv_to_rgb(std::array<double, 3> hsv) {
    const double h = hsv[0], s = hsv[1], v = hsv[2];
    const double K[3] = {1, 2.0 / 3, 1.0 / 3};
    std::array<double, 3> out{};
    for (int k = 0; k < 3; k++) {
        const double x = h + K[k];
        // A triangle wave from 0 to 3 over the hue, shifted by a third of a turn per channel;
        // clamping p - 1 gives the flat tops and bottoms. At hue 1/3, p is 1, 3, 1, so only green
        // is full. The floor lets hues outside 0..1 wrap, while a value above 1 passes through as
        // extra brightness.
        const double p = std::fabs((x - std::floor(x)) * 6 - 3);
        const double c = std::clamp(p - 1, 0.0, 1.0);
        out[size_t(k)] = v * ((1 - s) + s * c);
    }
    return out;
}

// Marks the middle, then recurses into both halves with half the step. A width of 400 with step 1
// draws 1 + 2 + 4 = 7 ticks, as the next halves are only 50 wide. The ends of the first interval
// get no tick.
void time_ruler_subdivide(Context& ctx, double x, double width, Rect ruler, int32_t tick_height, int32_t tick_width,
                          Color tick_color, double value, double step) {
    // Written so that a NaN or infinite width or step ends the halving too.
    if (!(width > 80) || !(step >= 0.005) || !std::isfinite(width) || !std::isfinite(step)) return;
    const double half = width / 2;
    const double m = x + half;
    const int32_t tick_x = int32_t(std::trunc(m));
    draw_rect(ctx, {tick_x, ruler.y + ruler.h - tick_height - tick_width, tick_width, tick_height}, tick_color);
    const std::string_view label = base::tprintf("%.2f", value + step);
    draw_control_text(ctx, {tick_x - 20 * tick_width, ruler.y, 40 * tick_width, ruler.h / 2}, label,
                      ctx.style.color(Color_Id::Text_Dim), Font_Id::Font_Small,
                      Widget_Opt::Text_Align_Center | Widget_Opt::No_Ellipses);
    time_ruler_subdivide(ctx, x, half, ruler, tick_height, tick_width, tick_color, value, step / 2);
    // The right half starts at the middle, so its value is the one just labelled.
    time_ruler_subdivide(ctx, m, half, ruler, tick_height, tick_width, tick_color, value + step, step / 2);
}

} // namespace qui2
