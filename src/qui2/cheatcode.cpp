/*
 * Keeps a sliding window of recent key presses and runs the callback of each registered sequence
 * that the window ends with.
 */
#include "qui2/cheatcode.h"

#include <algorithm>

#include "qui2/qui.h"

namespace qui2 {

bool register_cheat_code(Context& ctx, const std::vector<Key>& keys, void (*fn)()) {
    // A sequence longer than the window could never match.
    if (keys.empty() || keys.size() > cheat_code_history || !fn) return false;
    ctx.io.cheat_code.sequences.push_back({keys, fn});
    return true;
}

void cheat_code_key_pressed(Cheat_Code& cheat_code, Key key) {
    std::vector<Key>& buffer = cheat_code.key_buffer;
    // Filled up front so that dropping one key per press keeps the length constant.
    if (buffer.empty()) buffer.assign(cheat_code_history, Key::Invalid);
    buffer.erase(buffer.begin());
    buffer.push_back(key);
    for (const Cheat_Code_Sequence& s : cheat_code.sequences) {
        if (s.keys.size() > buffer.size()) continue;
        // Compares only the tail, so a three-key sequence is checked against the last three
        // presses.
        if (std::equal(s.keys.begin(), s.keys.end(), buffer.end() - std::ptrdiff_t(s.keys.size()))) s.fn();
    }
}

} // namespace qui2
