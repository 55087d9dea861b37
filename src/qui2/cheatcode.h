#pragma once
// Hidden key sequences: typed anywhere in the window, a registered
// sequence calls its procedure at once. The event pump feeds every mapped
// key press (modifiers and key repeats included) into the last-32 history;
// matching ignores focus, modal windows and text boxes.

#include <cstdint>
#include <vector>

#include "qui2/io.h"

namespace qui2 {

struct Context;

inline constexpr size_t cheat_code_history = 32;

// `Cheat_Code` and `Cheat_Code_Sequence` are declared with `Io`, which holds
// the one instance.

// Appends the sequence; false (nothing registered) for an empty sequence,
// which would match every key press, or one longer than the history, which
// could never match.
bool register_cheat_code(Context& ctx, const std::vector<Key>& keys, void (*fn)());

// Records the key press and calls, in registration order, every sequence the
// history now ends with.
void cheat_code_key_pressed(Cheat_Code& cheat_code, Key key);

} // namespace qui2
