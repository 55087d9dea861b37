/*
 * Checks the per-frame MIDI state that is filled from an input handle, with a scripted backend
 * supplying the messages. Initialising creates the handle and lists the ports but opens none, so
 * the fixture opens port 0 itself. Each poll then empties the queue into tables by channel and
 * number and into a short ring of recent messages. Some results last for one poll only, such as
 * the activity and note-off flags, while held velocities stay.
 */
#include <gtest/gtest.h>

#include "midi/midi.h"
#include "support/log_capture.h"

namespace {

using namespace midi;

// The script is declared before the state that uses it, and TearDown releases the handle while
// both still exist.
struct MidiPoll : ::testing::Test {
    Scripted_Midi script;
    Midi_Input_State state;
    void SetUp() override {
        script.port_names = {"Keys", "Pads"};
        midi_input_init_with_backend(state, scripted_midi_backend(script));
        ASSERT_TRUE(midi_in_open_port(state.input, 0));
    }
    void TearDown() override { midi_input_fini(state); }
    // The assertion only leaves this helper: after a refused message the test is marked as failed
    // but keeps running.
    void send(std::vector<uint8_t> m) { ASSERT_TRUE(scripted_midi_send(script, std::move(m))); }
    // Age 0 is the newest message. The ring is filled downwards, so older entries lie at higher
    // indexes and wrap around: with the index at 3, age 1 is slot 4 and age 2 is slot 0.
    std::vector<uint8_t> recent(int age) const {
        const uint8_t* m = state.recent_messages[(state.recent_index + age) % MIDI_RECENT_MESSAGES];
        return {m[0], m[1], m[2]};
    }
};

TEST(MidiInput, InitListsAndLogsThePorts) {
    Scripted_Midi script;
    script.port_names = {"Keys", "Pads"};
    Midi_Input_State state;
    test_support::Log_Capture log;
    midi_input_init_with_backend(state, scripted_midi_backend(script));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Initializing midi.", "Found 2 ports available!",
                                                        "Port 0 : Keys", "Port 1 : Pads"}));
    EXPECT_EQ(state.port_count, 2);
    EXPECT_EQ(state.port_names, script.port_names);
    EXPECT_EQ(script.open_port, -1) << "no port is opened at start-up";
    midi_input_fini(state);
    EXPECT_TRUE(script.destroyed);
    EXPECT_EQ(state.input, nullptr);
    EXPECT_EQ(state.port_count, 0);
    // Polling after shutdown is allowed, so a frame loop needs no check of its own.
    midi_input_poll(state); // without a client: nothing happens
    EXPECT_FALSE(state.activity);
}

// A failed creation leaves a null input and zero ports. Start-up, polling and shutdown all have to
// go through in that state.
TEST(MidiInput, FailedClientRunsOnWithoutPorts) {
    Scripted_Midi script;
    script.fail_port_count = true;
    Midi_Input_State state;
    test_support::Log_Capture log;
    midi_input_init_with_backend(state, scripted_midi_backend(script));
    EXPECT_EQ(state.input, nullptr);
    EXPECT_EQ(state.port_count, 0);
    EXPECT_TRUE(log.contains("Found 0 ports available!"));
    midi_input_poll(state);
    midi_input_fini(state);
}

// The upper half of the status byte is the kind and the lower half the channel: 0x9F is note on
// for channel 15, 0xB3 a controller on channel 3. One poll takes all four messages.
TEST_F(MidiPoll, NotesAndControllersFillTheChannelTables) {
    send({0x90, 60, 100}); // channel 0 note on
    send({0x9F, 127, 1});  // channel 15, highest note
    send({0xB3, 7, 99});   // channel 3 controller 7
    send({0xC0, 5});       // program change: no table
    midi_input_poll(state);
    EXPECT_TRUE(state.activity);
    EXPECT_EQ(state.note_velocity[0][60], 100);
    EXPECT_EQ(state.note_velocity[15][127], 1);
    EXPECT_EQ(state.controller_value[3][7], 99);
    EXPECT_EQ(state.controller_value[0][5], 0);
    EXPECT_TRUE(script.queue.empty());

    midi_input_poll(state);
    EXPECT_FALSE(state.activity) << "no message this frame";
    EXPECT_EQ(state.note_velocity[0][60], 100) << "held notes keep their velocity";
}

// A note pressed and released between two polls would otherwise go unnoticed. The first poll
// therefore keeps velocity 80 and sets the note-off flag beside it; the next one clears both.
TEST_F(MidiPoll, ReleasedNoteIsSeenForOneFrame) {
    send({0x92, 64, 80});
    send({0x82, 64, 0}); // released in the same frame
    midi_input_poll(state);
    EXPECT_EQ(state.note_velocity[2][64], 80);
    EXPECT_EQ(state.note_off[2][64], 1);
    midi_input_poll(state);
    EXPECT_EQ(state.note_velocity[2][64], 0);
    EXPECT_EQ(state.note_off[2][64], 0);
}

TEST_F(MidiPoll, RecentMessagesKeepTheLastFiveDistinct) {
    send({0x90, 1, 1});
    send({0x90, 1, 1}); // repeated: stored once
    send({0x90, 2, 1});
    midi_input_poll(state);
    EXPECT_EQ(state.recent_index, 3); // 0 -> 4 -> 3
    EXPECT_EQ(recent(0), (std::vector<uint8_t>{0x90, 2, 1}));
    EXPECT_EQ(recent(1), (std::vector<uint8_t>{0x90, 1, 1}));
    // The first message went to slot 4, so slot 0, where the index started, is still empty.
    EXPECT_EQ(recent(2), (std::vector<uint8_t>{0, 0, 0}));

    // Five different messages overwrite all five slots and bring the index from 3 round to 3
    // again. The newest, 7, is at age 0 and the oldest, 3, at age 4.
    for (uint8_t n = 3; n <= 7; n++) send({0xB0, n, 9});
    midi_input_poll(state);
    for (int age = 0; age < 5; age++) EXPECT_EQ(recent(age), (std::vector<uint8_t>{0xB0, uint8_t(7 - age), 9}));
}

TEST_F(MidiPoll, ShortAndInvalidMessagesStayInBounds) {
    send({0x90, 10, 20});
    send({0xF8}); // clock: must not inherit the note's data bytes
    midi_input_poll(state);
    // The missing data bytes read as zero. Leftovers from the note would have given 0xF8, 10, 20.
    EXPECT_EQ(recent(0), (std::vector<uint8_t>{0xF8, 0, 0}));

    send({0x90, 0xFF, 5});  // data bytes above 127 are not MIDI: ignored
    send({0xB0, 200, 5});
    send({0x80, 128, 0});
    send({0x91, 3, 0xF0});
    midi_input_poll(state);
    // Ignored messages still count as activity, since something did arrive.
    EXPECT_TRUE(state.activity);
    EXPECT_EQ(state.note_velocity[1][3], 0);
    // The whole table is checked, not one cell, because note 128 lies just past the highest note
    // and could have marked an entry of another channel.
    for (int c = 0; c < MIDI_CHANNELS; c++)
        for (int n = 0; n < MIDI_NUMBERS; n++) EXPECT_EQ(state.note_off[c][n], 0);

    // A long SysEx is read through the 6-byte buffer and leaves the tables.
    send({0xF0, 0x90, 1, 2, 3, 4, 5, 6, 0xF7});
    midi_input_poll(state);
    // Three bytes of the SysEx are kept. The 0x90 inside it is data and must not be taken for the
    // start of a note.
    EXPECT_EQ(recent(0), (std::vector<uint8_t>{0xF0, 0x90, 1}));
}

// A loop that sleeps until input arrives asks for pending messages before it polls. The note found
// by that check must still reach the poll.
TEST_F(MidiPoll, IdleWaitPendingCheckLosesNothing) {
    send({0x90, 42, 7});
    EXPECT_TRUE(midi_in_has_pending_message(state.input));
    midi_input_poll(state);
    EXPECT_EQ(state.note_velocity[0][42], 7);
}

} // namespace
