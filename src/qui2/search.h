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

// Fuzzy matching for pick lists: the query's characters must occur in the
// label in order (white space skipped on both sides, Unicode simple
// lower-case compared). Ranking: a run of n consecutive characters scores
// 0 + 10 + ... + 10 (n - 1); each label character skipped before or between
// matches costs 10, each case difference 1, and of the label characters
// after the last matched one all but the first cost 1 each. Invalid UTF-8
// reads as U+FFFD, one byte at a time. The ranges are the label's byte
// ranges [start, end) of the runs, in label order; a range starts just after
// the last mismatched character, so white space skipped before a run
// belongs to it.
struct Fuzzy_Match_Result {
    bool matched = false;
    int64_t score = 0;
    std::vector<std::array<int64_t, 2>> ranges;
};
Fuzzy_Match_Result fuzzy_match(std::string_view query, std::string_view label);

} // namespace qui2
