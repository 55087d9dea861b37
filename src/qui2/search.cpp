#include "qui2/search.h"

#include <algorithm>
#include <string>

namespace qui2 {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

Search_Match_Result search_match(std::string_view text, std::string_view search) {
    std::string entry(text);
    for (char& c : entry) c = fold(c);
    std::string query(search);
    for (char& c : query) {
        c = fold(c);
        const uint8_t u = uint8_t(c);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || u >= 127;
        if (!kept) c = ' ';
    }
    std::vector<std::string_view> words;
    for (size_t i = 0; i <= query.size();) {
        size_t j = query.find(' ', i);
        if (j == std::string::npos) j = query.size();
        words.push_back(std::string_view(query).substr(i, j - i));
        i = j + 1;
    }
    // Longer words claim their places first; equal lengths keep their order.
    std::stable_sort(words.begin(), words.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    Search_Match_Result result;
    for (std::string_view word : words) {
        if (word.empty()) break;
        size_t at = entry.find(word);
        if (at == std::string::npos) return {};
        const int64_t n = int64_t(word.size());
        while (at != std::string::npos) {
            const int64_t s = int64_t(at);
            int64_t resume = -1;
            for (const auto& r : result.ranges)
                if (s < r[1] && s + n > r[0]) {
                    resume = r[1];
                    break;
                }
            if (resume >= 0) {
                at = entry.find(word, size_t(resume));
            } else {
                result.ranges.push_back({s, s + n});
                at = entry.find(word, size_t(s + n));
            }
        }
    }
    std::sort(result.ranges.begin(), result.ranges.end(),
              [](const auto& a, const auto& b) { return a[0] < b[0]; });
    result.matched = true;
    return result;
}

} // namespace qui2
