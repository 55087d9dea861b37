#pragma once
// Reader of FGA vector-field files: a text of numbers, the grid size
// (three cell counts), the minimum and maximum bounds, then one three-number
// vector per grid cell, x fastest. Anything that is not a digit, '+', '-'
// or '.' separates numbers (commas, blanks, line breaks, also 'e': 1e3 is
// the two numbers 1 and 3).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fga {

struct Fga_File {
    std::vector<std::array<float, 3>> vectors; // in file order; empty after a failed parse
    std::array<int32_t, 3> num{};
    std::array<float, 3> min_bounds{};
    std::array<float, 3> max_bounds{};
};

struct Number_Token {
    std::string_view token; // the first run of number characters; empty when none
    std::string_view rest;  // the text after the token
};

// Skips to the first number character and takes the longest run of them.
Number_Token split_number_token(std::string_view text);
// Optional sign, digits, optionally '.' and fraction digits; stops at the
// first character that does not fit. A token without digits is 0.
double number_value(std::string_view token);

// Parses a whole file. Valid when every grid size is at least 1 and fits a
// 32-bit integer, their product equals the number of complete vectors (a
// partial trailing vector is dropped), and every bound and vector component
// is a finite 32-bit float (a number of more digits than a float holds reads
// as infinity). Anything else, and running out of memory, gives an all-zero
// result. Memory: the vectors, reserved once from the grid size. Pure: no
// logging, no file access.
Fga_File parse(std::string_view data);

// Files larger than this are refused without being read.
inline constexpr uint64_t MAX_FILE_BYTES = uint64_t(1) << 30;

// Reads and parses the regular file at `path` (links followed), a piece at
// a time: the text is never held whole. A missing, unreadable, non-regular
// or oversized file counts as a failed parse.
Fga_File load(const std::string& path);

} // namespace fga
