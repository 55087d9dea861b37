/*
 * Implements the two filters behind searchable lists. `search_match` folds both strings to ASCII
 * lower case, cuts the search into words and claims non-overlapping byte ranges for them in the
 * entry. `fuzzy_match` walks query and label side by side through two `Code_Point_Reader`s and
 * scores the runs it finds. Both report byte offsets into the caller's original string, and a
 * failed match comes back as a default result: unmatched and without ranges.
 */
#include "qui2/search.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <string>

#include "base/utf8.h"
#include "qui2/common.h"

namespace qui2 {

namespace {

// Changes ASCII letters only and keeps the byte count, so an offset in the folded copy is also
// valid in the original text.
char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// ASCII is answered without touching the locale, which is created once on first use. If it can't
// be created, other characters compare as they are.
int32_t lower_case(int32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
    if (cp < 0x80) return cp;
    // glibc's C.UTF-8 locale carries Unicode's simple case mappings.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8 ? int32_t(towlower_l(wint_t(cp), utf8)) : cp;
}

// Reads a string one code point at a time; the end reads as 0.
struct Code_Point_Reader {
    std::string_view text;
    size_t next = 0; // byte offset of the character after `cp`
    int32_t cp = 0;
    int32_t read() {
        if (next >= text.size()) return cp = 0;
        size_t width = 0;
        cp = base::utf8_decode(text, next, &width);
        if (cp == base::UTF8_INVALID || width == 0) {
            cp = base::REPLACEMENT_CHARACTER;
            width = 1;
        }
        next += width;
        return cp;
    }
    void skip_space() {
        while (cp != 0 && is_wrap_space(cp)) read();
    }
    // Counts the characters after `cp`, which itself is not included. A zero width still advances
    // one byte, so the loop ends.
    int64_t remaining() const {
        int64_t n = 0;
        for (size_t i = next; i < text.size(); n++) {
            size_t width = 0;
            base::utf8_decode(text, i, &width);
            i += width == 0 ? 1 : width;
        }
        return n;
    }
};

} // namespace

Search_Match_Result search_match(std::string_view text, std::string_view search) {
    std::string entry(text);
    for (char& c : entry) c = fold(c);
    std::string query(search);
    for (char& c : query) {
        c = fold(c);
        const uint8_t u = uint8_t(c);
        // Bytes of multi-byte UTF-8 characters are all above 127 and survive whole; other
        // punctuation becomes a separator, so "foo-bar" searches for "foo" and "bar".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || u >= 127;
        if (!kept) c = ' ';
    }
    std::vector<std::string_view> words;
    // `<=` lets an empty query or a trailing space yield an empty word. Sorting puts those last,
    // where the loop below stops, so an empty search matches with no ranges.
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
            // An occurrence touching a claimed range is skipped and the search goes on at that
            // range's end. For "foo foobar" in "foobar", "foobar" claims [0, 6); "foo" is found at
            // 0, resumes at 6 and finds nothing more, yet the entry still matches.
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
    // Ranges were added in order of word length, not position. They are disjoint, so the start
    // alone orders them.
    std::sort(result.ranges.begin(), result.ranges.end(),
              [](const auto& a, const auto& b) { return a[0] < b[0]; });
    result.matched = true;
    return result;
}

// Greedy and without backtracking: the label advances every round, the query only on a match.
// Query "ab" in "xabcd" scores -10 for x, 0 for a, +10 for b and -1 for d, in all -1, with the
// range [1, 3).
Fuzzy_Match_Result fuzzy_match(std::string_view query, std::string_view label) {
    Fuzzy_Match_Result result;
    Code_Point_Reader c{label};
    Code_Point_Reader q{query};
    c.read();
    q.read();
    int64_t run = 0;
    int64_t start = 0;
    if (c.cp != 0 && q.cp != 0) {
        for (;;) {
            c.skip_space();
            q.skip_space();
            // Trailing white space of the query is no character to find, and
            // a label that ran out has nothing left to compare.
            if (q.cp == 0 || c.cp == 0) break;
            if (lower_case(c.cp) == lower_case(q.cp)) {
                result.score += 10 * run;
                if (c.cp != q.cp) result.score -= 1;
                run++;
                q.read();
                // The first character of a run opens a range and later ones extend it, so `back()`
                // is the current run's range.
                if (run == 1) result.ranges.push_back({start, start});
                result.ranges.back()[1] = int64_t(c.next);
            } else {
                result.score -= 10;
                start = int64_t(c.next);
                run = 0;
            }
            c.read();
            if (q.cp == 0 || c.cp == 0) break;
        }
    }
    q.skip_space();
    // Query characters are left over, so the label ran out first.
    if (q.cp != 0) return {};
    // `c` already holds the character after the last compared one: the
    // unread rest starts after it.
    result.score -= c.remaining();
    result.matched = true;
    return result;
}

} // namespace qui2
