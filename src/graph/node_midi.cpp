// The MIDI node: follows held notes (full value, decaying after release) or
// controller values of the MIDI input, with one setting for all components
// or one per component, and learns the note or controller from the instrument.

#include <algorithm>

#include "graph/modulators.h"
#include "graph/node_midi.h"

namespace graph {

// Turns MIDI input into a Vec3 signal in two stages: the update steps one stored value per
// component, and the output shapes those values without changing them, ignoring its time argument.
// Init has to run before the first update, because the learn index defaults to 0, which would mean
// that component 0 is waiting. Triple width reads the per-component arrays; otherwise the solo
// fields apply.
void node_midi_init(Node* node) {
    Node_Midi* m = node_cast<Node_Midi>(node);
    m->pending_midi_learn_idx = -1;
}

void node_midi_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    const Node_Midi* m = node_cast<Node_Midi>(node);
    if (!out) return;
    bool cc = m->control_type == Midi_Control_Type::Control_Change;
    out->insert(out->end(), {"#no_midi_warning", "#modulator_output", "node_width", "#midi_learn_buttons", "control_type"});
    if (m->node_width == Midi_Control_Width::Triple_Channel) {
        out->insert(out->end(), {"#modulator_base base", "amount", "decay_rate", cc ? "control_id" : "note", "channel"});
    } else {
        out->insert(out->end(), {"#modulator_base base_solo", "amount_solo", "decay_rate_solo",
                                 cc ? "control_id_solo" : "note_solo", "channel_solo"});
    }
    out->insert(out->end(), {"attenuation", "#last_message"});
}

void node_midi_update(Node* node) {
    Node_Midi* m = node_cast<Node_Midi>(node);
    const midi::Midi_Input_State& input = midi_input_for_nodes();
    bool triple = m->node_width == Midi_Control_Width::Triple_Channel;

    if (m->pending_midi_learn_idx >= 0) {
        Midi_Learn learn = midi_learn(input);
        // Until the learn ends, the index stays set and the next update asks again.
        if (learn.ends) {
            i64 idx = m->pending_midi_learn_idx;
            // A component index above 2 names nothing: the learn ends unassigned.
            if (learn.assigns && (!triple || idx <= 2)) {
                // The event type is shared, so learning a controller for one component switches
                // all three to controllers.
                m->control_type = learn.type;
                bool cc = learn.type == Midi_Control_Type::Control_Change;
                Integer number{f64(learn.number)};
                if (triple) {
                    (cc ? m->control_id : m->note)[size_t(idx)] = number;
                } else {
                    (cc ? m->control_id_solo : m->note_solo) = number;
                }
            }
            // Cleared even when nothing was assigned, or the node would go on learning.
            m->pending_midi_learn_idx = -1;
        }
    }

    // Read again after the learn, which may have changed the type, so this same update already
    // follows the new note or controller.
    bool cc = m->control_type == Midi_Control_Type::Control_Change;
    for (size_t i = 0; i < 3; i++) {
        if (triple) {
            // The previous value is passed back in so that a decay can continue from where it
            // stood.
            m->current_value[i] = midi_component_value(input, m->control_type, m->channel[i].value,
                                                       (cc ? m->control_id[i] : m->note[i]).value, m->decay_rate[i],
                                                       m->current_value[i]);
        } else {
            // All three values are stepped with the same solo settings, though the solo output
            // reads only the first.
            m->current_value[i] = midi_component_value(input, m->control_type, m->channel_solo.value,
                                                       (cc ? m->control_id_solo : m->note_solo).value,
                                                       m->decay_rate_solo, m->current_value[i]);
        }
    }
}

Vec3 node_midi_modulator_output(Node* node, f64) {
    const Node_Midi* m = node_cast<Node_Midi>(node);
    Vec3 out;
    if (m->node_width == Midi_Control_Width::Triple_Channel) {
        for (size_t i = 0; i < 3; i++)
            out[i] = shaped_component(m->base[i], m->attenuation, m->amount[i], std::clamp(m->current_value[i], -1.0, 1.0));
    } else {
        // Clamping comes before shaping, so a stored 1.4 would count as 1.0. One result fills all
        // three components.
        f64 v = shaped_component(m->base_solo, m->attenuation, m->amount_solo, std::clamp(m->current_value[0], -1.0, 1.0));
        out = {v, v, v};
    }
    return out;
}

} // namespace graph
