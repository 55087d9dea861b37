/*
 * Binds typed key sequences to display effects. Registration hands each sequence to the toolkit
 * together with a parameterless procedure. Three of the procedures flip a flag in the one shared
 * record, while the recolouring rewrites the style of the context remembered at registration.
 */
#include "app/core/hidden_effects.h"

#include <algorithm>
#include <string_view>

#include "base/context.h"
#include "qui2/cheatcode.h"
#include "qui2/qui.h"

namespace app {

namespace {

using qui2::Key;

qui2::Context* qui_context = nullptr;

// Letters a to z map to consecutive keys.
std::vector<Key> letters(std::string_view word) {
    // Only lowercase a to z may be passed: the offset from 'a' is added to Key::A, so 'c' gives
    // Key::A + 2.
    std::vector<Key> keys;
    for (char c : word) keys.push_back(Key(uint16_t(Key::A) + uint16_t(c - 'a')));
    return keys;
}

void toggle_shake() { hidden_effects().shake_effect = !hidden_effects().shake_effect; }
void recolor() {
    if (qui_context) recolor_style(qui_context->style);
}
void toggle_input_feedback() { hidden_effects().input_feedback = !hidden_effects().input_feedback; }
void toggle_software_cursor() { hidden_effects().software_cursor = !hidden_effects().software_cursor; }

} // namespace

Hidden_Effects& hidden_effects() {
    static Hidden_Effects effects;
    return effects;
}

void recolor_style(qui2::Style& style) {
    for (qui2::Color& c : style.colors) {
        // The maximum is taken before the colour is overwritten: (90, 200, 30) becomes (0, 200,
        // 66).
        const uint8_t m = std::max({c.r, c.g, c.b});
        c = {0, m, uint8_t(m / 3), c.a};
    }
}

const std::vector<std::vector<Key>>& hidden_key_sequences() {
    static const std::vector<std::vector<Key>> sequences = {
        letters("shakeshake"),
        letters("greenscreen"),
        {Key::F8, Key::F7, Key::F8, Key::F7, Key::F8},
        letters("softcursors"),
    };
    return sequences;
}

void register_hidden_key_sequences(qui2::Context& ctx) {
    qui_context = &ctx;
    // Paired with the sequences by index, so both lists must keep the same order and length.
    void (*const procedures[])() = {toggle_shake, recolor, toggle_input_feedback, toggle_software_cursor};
    const auto& sequences = hidden_key_sequences();
    for (size_t i = 0; i < sequences.size(); i++) {
        const bool registered = qui2::register_cheat_code(ctx, sequences[i], procedures[i]);
        MV_ASSERT(registered, "hidden key sequence %d cannot be registered", int(i));
    }
}

} // namespace app
