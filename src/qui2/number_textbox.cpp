#include "qui2/number_textbox.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "qui2/text_edit.h"

namespace qui2 {

namespace {

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

} // namespace

void increment_number_at_caret(Text_Edit_State& state, double step) {
    const std::string& text = state.text;
    const int64_t len = int64_t(text.size());
    for (int64_t& end : state.selection) end = std::clamp<int64_t>(end, 0, len);
    int64_t lo = std::min(state.selection[0], state.selection[1]);
    int64_t hi = std::max(state.selection[0], state.selection[1]);
    if (lo == hi) {
        if (state.selection[0] == int64_t(state.text.size())) text_edit_insert(state, state.selection[0], "0");
        state.selection[0] += 1;
        // The range is the one character right of the old caret.
        lo = std::min(state.selection[0], state.selection[1]);
        hi = std::max(state.selection[0], state.selection[1]);
    }
    // Back to the start of the number; a point passed on the way means the
    // stepped digit lies that many places after it.
    while (lo > 0 && is_number_char(text[size_t(lo - 1)])) {
        if (text[size_t(lo)] == '.' && hi - lo >= 2)
            for (int64_t k = 0; k < hi - lo - 1; k++) step /= 10;
        lo -= 1;
    }
    if (hi > lo && text[size_t(hi - 1)] == '.') hi -= 1; // a trailing point is not part of the number
    const std::string n = text.substr(size_t(lo), size_t(hi - lo));
    const size_t point = n.rfind('.');
    const int decimals = point == std::string::npos ? 0 : int(n.size() - point - 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), parsed);
    if (n.empty() || error != std::errc() || end != n.data() + n.size()) return;
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    char printed[400];
    std::snprintf(printed, sizeof printed, format, parsed + step);
    const std::string stepped = printed;
    text_edit_remove(state, lo, hi);
    text_edit_insert(state, lo, stepped);
    int64_t& larger = state.selection[0] >= state.selection[1] ? state.selection[0] : state.selection[1];
    larger += int64_t(stepped.size()) - int64_t(n.size());
}

} // namespace qui2
