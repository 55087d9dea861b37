#pragma once
// Filtering searchable lists: an entry matches when every word of the
// search text occurs in it (ASCII case and the search's punctuation
// ignored, any order); the covered byte ranges come back sorted for
// highlighting.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qui2 {

struct Search_Match_Result {
    bool matched = false;
    std::vector<std::array<int64_t, 2>> ranges; // [start, end), no overlaps, by start
};

Search_Match_Result search_match(std::string_view text, std::string_view search);

} // namespace qui2
