#pragma once
// Standard base64 (RFC 4648, alphabet A-Z a-z 0-9 + /, '=' padding).
// Decoding is strict: the length must be a multiple of 4, only alphabet
// characters may appear before the padding, at most two '=' may end the
// text, and the unused bits of the last group must be zero. Anything else
// is refused, so a damaged text is never half-decoded.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

std::string base64_encode(std::span<const uint8_t> data);
// Replaces `out` only on success.
bool base64_decode(std::string_view text, std::vector<uint8_t>& out);

} // namespace base
