#pragma once
// Numbers as text for people and files: the shortest decimal that reads back
// as exactly the same double, so a value shown or written and read again is
// never rounded.

#include <charconv>
#include <string>
#include <system_error>

namespace base {

inline std::string shortest_double_text(double value) {
    char buffer[64]; // more than any double needs
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// The same for a 32-bit value: the shortest text that reads back as that float.
inline std::string shortest_float_text(float value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

} // namespace base
