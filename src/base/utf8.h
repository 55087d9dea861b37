#pragma once
// UTF-8 decoding and encoding, and the Unicode white-space set.
//
// Decoding is strict: overlong forms, surrogates, code points beyond
// U+10FFFF and cut-short sequences are invalid. Callers choose what an
// invalid byte becomes (kept as it is, U+FFFD, an error).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr int32_t UTF8_INVALID = -1;
inline constexpr int32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point that begins at s[i] (i < s.size()); *width receives the
// bytes it takes. An invalid sequence gives UTF8_INVALID with width 1.
int32_t utf8_decode(std::string_view s, size_t i, size_t* width);

// Writes the UTF-8 form of cp (0..0x10FFFF) into buf and returns its length
// (1 to 4). Never allocates.
size_t utf8_encode(int32_t cp, char buf[4]);

// Appends the UTF-8 form of cp to out.
void utf8_append(std::string& out, int32_t cp);

// Unicode's White_Space property: the ASCII controls 9-13, space, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_white_space(int32_t cp);

} // namespace base
