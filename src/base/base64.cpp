/*
 * Turns bytes into base64 text and back, three bytes to four characters, by packing each group
 * into the low 24 bits of an integer. Both directions share one alphabet: the encoder indexes it
 * directly, and the decoder uses an inverse table built from it at compile time, so the two cannot
 * drift apart.
 */
#include "base/base64.h"

#include <array>

namespace base {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
    std::array<int8_t, 256> t{};
    // -1 marks a byte outside the alphabet. '=' is one of them, so misplaced padding fails the
    // same lookup as a stray character.
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; i++) t[uint8_t(ALPHABET[i])] = int8_t(i);
    return t;
}
constexpr std::array<int8_t, 256> DECODE = make_decode_table();

} // namespace

std::string base64_encode(std::span<const uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    size_t rest = data.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(data[i]) << 16;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>& out) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding++;
        if (text.size() >= 2 && text[text.size() - 2] == '=') padding++;
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Only the last group may be short; its padded positions shift zero bits into v without a
        // lookup.
        size_t pad = last ? padding : 0;
        uint32_t v = 0;
        for (size_t j = 0; j < 4; j++) {
            int8_t d = 0;
            if (j < 4 - pad) {
                d = DECODE[uint8_t(text[i + j])];
                if (d < 0) return false;
            }
            v = (v << 6) | uint32_t(d);
        }
        bytes.push_back(uint8_t(v >> 16));
        if (pad == 2) {
            // The bits below the one real byte must be zero: "QQ==" gives v = 0x410000 and passes,
            // "QR==" gives 0x411000 and is refused, so each byte sequence has a single accepted
            // text.
            if ((v & 0xffff) != 0) return false;
        } else {
            bytes.push_back(uint8_t(v >> 8));
            if (pad == 1) {
                if ((v & 0xff) != 0) return false;
            } else {
                bytes.push_back(uint8_t(v));
            }
        }
    }
    out = std::move(bytes);
    return true;
}

} // namespace base
