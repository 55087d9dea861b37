// The MIDI input state: start-up, shutdown and the per-frame poll.

#include <algorithm>

#include "base/context.h"
#include "midi/midi.h"

namespace midi {

namespace {

// Refills port_count and port_names from the open client, so state.input must be set first. Every
// index below port_count then has a name at the same index in port_names.
void list_ports(Midi_Input_State& state) {
    // A negative count becomes 0, so the loop does not run and port_names stays empty.
    state.port_count = std::max(midi_in_port_count(state.input), 0);
    LOG_INFO("Found %d ports available!", state.port_count);
    state.port_names.clear();
    for (int32_t port = 0; port < state.port_count; port++) {
        const char* name = midi_in_port_name(state.input, port);
        LOG_INFO("Port %d : %s", port, name);
        state.port_names.push_back(name);
    }
}

} // namespace

void midi_input_init(Midi_Input_State& state) {
    LOG_INFO("Initializing midi.");
    state.input = midi_in_create();
    list_ports(state);
}

void midi_input_init_with_backend(Midi_Input_State& state, Midi_Backend backend) {
    LOG_INFO("Initializing midi.");
    state.input = midi_in_create_with_backend(backend);
    list_ports(state);
}

void midi_input_fini(Midi_Input_State& state) {
    midi_in_destroy(state.input);
    state.input = nullptr;
    state.port_count = 0;
    state.port_names.clear();
}

void midi_input_poll(Midi_Input_State& state) {
    state.activity = false;
    // Note-offs take effect one poll late. The message loop only raises the flag, so a note
    // pressed and released within one poll keeps its velocity until the next call.
    for (int32_t channel = 0; channel < MIDI_CHANNELS; channel++) {
        for (int32_t number = 0; number < MIDI_NUMBERS; number++) {
            if (state.note_off[channel][number]) {
                state.note_velocity[channel][number] = 0;
                state.note_off[channel][number] = 0;
            }
        }
    }

    // Every message fills a cleared buffer, so a short message (a one-byte
    // clock tick) never carries the data bytes of the one before it.
    uint8_t buffer[MIDI_POLL_BUFFER] = {};
    Midi_Destination destination{buffer, MIDI_POLL_BUFFER};
    while (midi_in_get_message(state.input, &destination)) {
        // The status byte holds the message kind in its high half and the channel in its low half:
        // 0x93 is a note-on for channel index 3.
        uint8_t status = buffer[0], data1 = buffer[1], data2 = buffer[2];
        const uint8_t* newest = state.recent_messages[state.recent_index];
        // An exact repeat of the newest message is not stored again, so a held controller value
        // does not flood the list.
        if (newest[0] != status || newest[1] != data1 || newest[2] != data2) {
            // The newest entry sits at recent_index, which steps backwards; from 0 it wraps to
            // MIDI_RECENT_MESSAGES - 1.
            state.recent_index = (state.recent_index + MIDI_RECENT_MESSAGES - 1) % MIDI_RECENT_MESSAGES;
            uint8_t* slot = state.recent_messages[state.recent_index];
            slot[0] = status;
            slot[1] = data1;
            slot[2] = data2;
        }
        int32_t channel = status & 0x0F;
        // data1 becomes an array index, so the range is checked before the switch.
        if (data1 < MIDI_NUMBERS) {
            switch (status & 0xF0) {
            case 0x90:
                // Velocity 0, MIDI's other way of releasing a note, clears the note at once.
                if (data2 < 0x80) state.note_velocity[channel][data1] = data2;
                break;
            case 0x80: state.note_off[channel][data1] = 1; break;
            case 0xB0:
                if (data2 < 0x80) state.controller_value[channel][data1] = data2;
                break;
            default: break;
            }
        }
        // Set for message kinds the switch ignores as well.
        state.activity = true;
        std::fill(std::begin(buffer), std::end(buffer), uint8_t(0));
    }
}

} // namespace midi
