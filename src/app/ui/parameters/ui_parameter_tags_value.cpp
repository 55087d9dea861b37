// The tag widgets of the value nodes: MIDI learn and the last messages, the
// colour selector's preview and the oscillator's custom waveform.
//
// [SECTION] MIDI
// [SECTION] Value nodes
// [SECTION] Dispatch

#include <algorithm>
#include <string>

#include "app/core/app_state.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "base/context.h"
#include "color_gradient/color_gradient.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color_selector.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "midi/midi.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/value_curve/value_curve.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;

namespace {

// [SECTION] MIDI

void ui_midi_learn_buttons(qui2::Context& ctx, graph::Node_Midi* midi) {
    // Arms or cancels learning by writing pending_midi_learn_idx, where -1 means that nothing is
    // being learned. One field serves all the buttons, so at most one slot waits: with 0 pending,
    // a click on the third button stores 2 and the first goes back to idle.
    ui_parameters_tag_row(ctx, "MIDI Learn");
    const auto learn_button = [&](int64_t index, std::string_view idle_label) {
        qui2::layout_row(ctx, {Unit(118)}, {}, false);
        // With several channels only the button of the pending slot waits. A single-channel node
        // has one button, which waits for any index from 0 up.
        const bool waiting = midi->node_width != graph::Midi_Control_Width::Single_Channel
                                 ? midi->pending_midi_learn_idx == index
                                 : midi->pending_midi_learn_idx >= 0;
        // The index in the label keeps the waiting text distinct for each slot.
        const std::string label = waiting ? base::format("Waiting For MIDI...##%lld", (long long)index)
                                          : std::string(idle_label);
        const Control_Result r = qui2::button(ctx, label, {}, TAG_BUTTON_OPTS);
        if (waiting) draw_tag_pulse(ctx, ctx.last_rect);
        // A click on a waiting button cancels. The label was chosen before the click, so the
        // change shows on the next draw.
        if (qui2::has(r, Control_Result::Submit)) midi->pending_midi_learn_idx = waiting ? -1 : index;
    };
    if (midi->node_width != graph::Midi_Control_Width::Single_Channel) {
        // Labels count from 1 and slots from 0, so "MIDI Learn 3" arms slot 2.
        for (int64_t i = 1; i <= 3; i++) learn_button(i - 1, base::format("MIDI Learn %lld", (long long)i));
    } else {
        learn_button(1, "MIDI Learn");
    }
}

void ui_midi_last_message(qui2::Context& ctx) {
    ui_parameters_tag_row(ctx, "Last midi message");
    const midi::Midi_Input_State* state = app_state().midi;
    // Stands in for the message table when there is no MIDI state, so the row is still drawn,
    // through the same formatter.
    static const uint8_t empty[5][3] = {};
    const std::string text = state ? midi_last_messages_text(state->recent_messages, state->recent_index)
                                   : midi_last_messages_text(empty, 0);
    qui2::text_wrapped(ctx, text, qui2::Font_Id(0));
}

void ui_no_midi_warning(qui2::Context& ctx) {
    ui_parameters_tag_row(ctx, "");
    qui2::layout_row(ctx, {Unit(250), Unit(110)}, {}, false);
    qui2::label(ctx, " MIDI needs to be enabled in preferences", "attention_color");
    if (qui2::has(qui2::button_outline(ctx, "Open Preferences", {}, TAG_BUTTON_OPTS), Control_Result::Submit))
        qui2::perform_shortcut(ctx, "open-preferences");
}

// [SECTION] Value nodes

void ui_color_preview(qui2::Context& ctx, graph::Node& node, graph::Node_Color_Selector* selector) {
    // Works out the colour from the linked gradient node itself. Only the first link of the first
    // input counts, and it must come from a gradient node; anything else leaves the preview
    // transparent.
    ui_parameters_tag_row(ctx, "Output Color");
    color_gradient::Color c{0, 0, 0, 0}; // transparent without a gradient
    if (!node.inputs.empty() && node.inputs[0] && !node.inputs[0]->links.empty()) {
        const graph::Output_Pin* source = node.inputs[0]->links[0];
        // The position is a percentage and the gradient is sampled from 0 to 1, so 25 reads it at
        // 0.25.
        if (source && source->parent)
            if (auto* gradient = graph::node_try_cast<graph::Node_Color_Gradient>(source->parent))
                c = color_gradient::get_color(gradient->color_gradient, selector->position / 100.0);
    }
    qui2::Rect r = qui2::layout_next(ctx);
    // Makes the swatch a square as high as the row, whatever the cell's width.
    r.w = r.h;
    // Clamping comes before the conversion because a double outside the byte's range has no
    // defined result. The fraction is cut off, so 0.5 gives 127.
    const auto byte = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0); };
    const float radius = float(ctx.style.size(qui2::Size_Id::Corner_Radius));
    // The corner is passed as a share of half the height: a radius of 4 on a height of 20 gives
    // 0.4. The floor of 1 avoids dividing by zero in a collapsed row.
    qui2::draw_rect_rounded(ctx, r, qui2::Color{byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])},
                            2 * radius / float(std::max(1, r.h)), 0xF);
}

void ui_custom_waveform(qui2::Context& ctx, graph::Node_Oscillator* oscillator) {
    ui_parameters_tag_row(ctx, "Custom Waveform");
    // The curve widget gets pointers to the node's own positions and values, so edits go straight
    // into the oscillator with no copy to write back.
    qui2::value_curve(ctx, "#custom_waveform", &oscillator->custom_waveform_positions,
                      &oscillator->custom_waveform_values, qui2::Curve_Interpolation(1));
}

} // namespace

// [SECTION] Dispatch

void ui_value_node_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    using K = graph::Node_Kind;
    // Works like the simulation nodes' dispatch: the kind guards the casts, and an unknown tag or
    // kind draws nothing.
    switch (K(node.variant.tag)) {
    case K::Midi:
        if (tag == "#no_midi_warning") ui_no_midi_warning(ctx);
        else if (tag == "#midi_learn_buttons") ui_midi_learn_buttons(ctx, graph::node_cast<graph::Node_Midi>(&node));
        else if (tag == "#last_message") ui_midi_last_message(ctx);
        break;
    case K::Color_Selector:
        if (tag == "#color_preview") ui_color_preview(ctx, node, graph::node_cast<graph::Node_Color_Selector>(&node));
        break;
    case K::Oscillator:
        if (tag == "#custom_waveform") ui_custom_waveform(ctx, graph::node_cast<graph::Node_Oscillator>(&node));
        break;
    default: break;
    }
}

} // namespace app
