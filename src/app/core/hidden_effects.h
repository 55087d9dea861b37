#pragma once
// The hidden display effects and the key sequences that toggle them. The
// flags are process-wide and last until toggled again; the main window
// reads them (shake, software cursor, input feedback), the recolouring acts
// on the toolkit's style at once and lasts for the rest of the process.

#include <vector>

#include "qui2/io.h"
#include "qui2/style.h"

namespace qui2 {
struct Context;
}

namespace app {

struct Hidden_Effects {
    bool shake_effect = false;
    bool software_cursor = false;
    bool input_feedback = false;
};

Hidden_Effects& hidden_effects();

// Every colour becomes (0, m, m / 3) with m its largest channel; alpha stays.
void recolor_style(qui2::Style& style);

// The four sequences, in registration order: 10 keys (shake), 11 keys
// (recolour), 5 keys (input feedback), 11 keys (software cursor).
const std::vector<std::vector<qui2::Key>>& hidden_key_sequences();

// Registers the four sequences on the toolkit context; their procedures
// reach the context through `qui_context` (set here).
void register_hidden_key_sequences(qui2::Context& ctx);

} // namespace app
