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

} // namespace base
