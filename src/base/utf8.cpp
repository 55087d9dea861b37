/*
 * Converts between code points and UTF-8 bytes without keeping any state. The decoder picks the
 * sequence length from the lead byte, gathers six bits from each following byte, then range-checks
 * the result. The encoder chooses one to four bytes by the size of the value, and appending goes
 * through it with a small stack buffer.
 */
#include "base/utf8.h"

namespace base {

int32_t utf8_decode(std::string_view s, size_t i, size_t* width) {
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t b0 = byte(i);
    *width = 1;
    if (b0 < 0x80) return b0;
    size_t more;
    int32_t cp;
    int32_t minimum;
    if ((b0 & 0xE0) == 0xC0) more = 1, cp = b0 & 0x1F, minimum = 0x80;
    else if ((b0 & 0xF0) == 0xE0) more = 2, cp = b0 & 0x0F, minimum = 0x800;
    else if ((b0 & 0xF8) == 0xF0) more = 3, cp = b0 & 0x07, minimum = 0x10000;
    else return UTF8_INVALID;
    // As i is below s.size(), the subtraction cannot wrap. A three-byte lead with two bytes left
    // gives 2 <= 2 and is refused before any read past the end.
    if (s.size() - i <= more) return UTF8_INVALID; // cut short
    for (size_t k = 1; k <= more; k++) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return UTF8_INVALID;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return UTF8_INVALID;
    *width = more + 1;
    return cp;
}

size_t utf8_encode(int32_t cp, char buf[4]) {
    const uint32_t c = uint32_t(cp);
    if (c < 0x80) {
        buf[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        buf[0] = char(0xC0 | (c >> 6));
        buf[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        buf[0] = char(0xE0 | (c >> 12));
        buf[1] = char(0x80 | ((c >> 6) & 0x3F));
        buf[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    buf[0] = char(0xF0 | (c >> 18));
    buf[1] = char(0x80 | ((c >> 12) & 0x3F));
    buf[2] = char(0x80 | ((c >> 6) & 0x3F));
    buf[3] = char(0x80 | (c & 0x3F));
    return 4;
}

void utf8_append(std::string& out, int32_t cp) {
    char buf[4];
    out.append(buf, utf8_encode(cp, buf));
}

bool is_unicode_white_space(int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

} // namespace base
