/*
 * Checks the MIDI input handle, mostly against a scripted backend that stands in for the device
 * library. A test holds the script and the handle together: it queues messages or switches on
 * failures in the script, then looks at what the handle returns. Ports are listed once at
 * creation, one must be opened before messages arrive, and each successful read takes one message
 * from the queue. Failures come back as null, false, -1 or an empty name, not as exceptions. The
 * last test uses the machine's real MIDI client.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sys/stat.h>

#include "midi/midi.h"
#include "support/log_capture.h"

namespace {

using namespace midi;

using Bytes = std::vector<uint8_t>;

// Keeps a script and the handle made from it alive together. The backend works on this very
// script, so changes a test makes to it later take effect at once.
struct Scripted_Handle {
    // Has to outlive the handle: destroying the handle closes the port and marks the script as
    // destroyed. The destructor body runs before the members go, which ensures this.
    Scripted_Midi script;
    Midi_In* midi = nullptr;
    explicit Scripted_Handle(std::vector<std::string> ports) {
        script.port_names = std::move(ports);
        midi = midi_in_create_with_backend(scripted_midi_backend(script));
    }
    // Also fine after a failed creation or a test that destroyed the handle itself, because
    // destroying null does nothing.
    ~Scripted_Handle() { midi_in_destroy(midi); }
};

// Callers may carry on with the null handle of a failed creation, so each call has a harmless
// answer for it. The count is -1 rather than 0, which tells "no client" from "no devices". The
// buffer must come back unchanged.
TEST(MidiIn, EveryEntryPointAcceptsANullHandle) {
    uint8_t buffer[6] = {1, 2, 3, 4, 5, 6};
    Midi_Destination destination{buffer, 6};
    EXPECT_EQ(midi_in_port_count(nullptr), -1);
    for (int32_t port : {-1, 0, 1}) {
        EXPECT_STREQ(midi_in_port_name(nullptr, port), "");
        EXPECT_FALSE(midi_in_open_port(nullptr, port));
    }
    EXPECT_FALSE(midi_in_get_message(nullptr, &destination));
    EXPECT_FALSE(midi_in_get_message(nullptr, nullptr));
    EXPECT_FALSE(midi_in_has_pending_message(nullptr));
    midi_in_close_port(nullptr);
    midi_in_destroy(nullptr);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    // An empty backend has nothing to call, so creation refuses it.
    EXPECT_EQ(midi_in_create_with_backend({}), nullptr);
}

// Port numbers refer to the list taken at creation. A device added afterwards changes neither the
// count nor the names, and its number is rejected before the backend is asked.
TEST(MidiIn, PortsAreCachedAtCreationAndCheckedByNumber) {
    Scripted_Handle h({"Keys:0", "Knobs:1"});
    ASSERT_NE(h.midi, nullptr);
    h.script.port_names.push_back("Plugged in later");
    EXPECT_EQ(midi_in_port_count(h.midi), 2);
    EXPECT_STREQ(midi_in_port_name(h.midi, 0), "Keys:0");
    EXPECT_STREQ(midi_in_port_name(h.midi, 1), "Knobs:1");
    EXPECT_STREQ(midi_in_port_name(h.midi, 2), "");
    EXPECT_STREQ(midi_in_port_name(h.midi, -1), "");

    EXPECT_FALSE(midi_in_open_port(h.midi, 2)); // known to the backend, not to the cached list
    EXPECT_FALSE(midi_in_open_port(h.midi, -1));
    // -1 means that no port is open; the refused calls must not have reached the backend.
    EXPECT_EQ(h.script.open_port, -1);
    ASSERT_TRUE(midi_in_open_port(h.midi, 1));
    EXPECT_EQ(h.script.open_port, 1);
    EXPECT_EQ(h.script.opened_port_name, "RtMidi Input");
    // RtMidi leaves out SysEx, timing and active sensing messages by default, so opening has to
    // ask for them. Without that, the SysEx and clock cases further down could not occur with real
    // devices.
    EXPECT_TRUE(h.script.delivers_every_type);
    midi_in_close_port(h.midi);
    EXPECT_EQ(h.script.open_port, -1);
    midi_in_close_port(h.midi); // nothing open: no effect
    EXPECT_EQ(h.script.open_port, -1);
}

// Having no devices is not an error: the handle is valid and its count is 0. Even port 0 is then
// out of range.
TEST(MidiIn, NoDevicesGiveAnEmptyPortList) {
    Scripted_Handle h({});
    ASSERT_NE(h.midi, nullptr);
    EXPECT_EQ(midi_in_port_count(h.midi), 0);
    EXPECT_FALSE(midi_in_open_port(h.midi, 0));
    EXPECT_FALSE(midi_in_get_message(h.midi, nullptr));
}

TEST(MidiIn, LibraryErrorsGiveTheFailureValue) {
    // One of the two failures is active in each pass, since creation asks for the count first and
    // then for the names. Either must give null and still release the backend.
    for (bool fail_count : {true, false}) {
        Scripted_Midi script;
        script.port_names = {"a", "b"};
        script.fail_port_count = fail_count;
        script.fail_port_name = !fail_count;
        EXPECT_EQ(midi_in_create_with_backend(scripted_midi_backend(script)), nullptr);
        EXPECT_TRUE(script.destroyed) << "a failed creation releases the backend";
    }

    Scripted_Handle h({"a"});
    h.script.fail_open_port = true;
    EXPECT_FALSE(midi_in_open_port(h.midi, 0));
    h.script.fail_open_port = false;
    ASSERT_TRUE(midi_in_open_port(h.midi, 0));
    ASSERT_TRUE(scripted_midi_send(h.script, {0x90, 60, 100}));
    // A failing read must not lose what is queued. The pending check goes through the same failing
    // call and therefore answers false as well; once the failure ends, the note can still be read.
    h.script.fail_get_message = true;
    EXPECT_FALSE(midi_in_get_message(h.midi, nullptr));
    EXPECT_FALSE(midi_in_has_pending_message(h.midi));
    h.script.fail_get_message = false;
    EXPECT_TRUE(midi_in_get_message(h.midi, nullptr));
}

// Copies the smaller of message length and capacity. A 10-byte SysEx into 6 bytes keeps the first
// six, and the other four are gone, not left for the next call. Zero or negative capacity copies
// nothing, but the call still returns true and uses up the message.
TEST(MidiIn, MessagesAreCopiedUpToTheDestinationCapacity) {
    Scripted_Handle h({"in"});
    ASSERT_TRUE(midi_in_open_port(h.midi, 0));
    Bytes sysex = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    struct Case {
        const char* name;
        Bytes message;
        int32_t capacity;
        Bytes want; // the 6-byte buffer afterwards, filled with 0xEE before
    };
    const Case cases[] = {
        {"note on into 6 bytes", {0x90, 60, 100}, 6, {0x90, 60, 100, 0xEE, 0xEE, 0xEE}},
        {"sysex truncated to 6 bytes", sysex, 6, {0xF0, 1, 2, 3, 4, 5}},
        {"capacity 2", {0xB3, 7, 127}, 2, {0xB3, 7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"capacity 0", {0xB3, 7, 127}, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"negative capacity", {0xB3, 7, 127}, -5, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"one-byte clock", {0xF8}, 6, {0xF8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scripted_midi_send(h.script, c.message));
        std::array<uint8_t, 6> buffer;
        // 0xEE occurs in none of the messages, so a byte written past the copied part would show.
        buffer.fill(0xEE);
        Midi_Destination destination{buffer.data(), c.capacity};
        EXPECT_TRUE(midi_in_get_message(h.midi, &destination));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), c.want);
        EXPECT_FALSE(midi_in_get_message(h.midi, &destination)) << "one message, taken once";
    }

    // A destination without data behaves like no destination.
    ASSERT_TRUE(scripted_midi_send(h.script, {0x80, 60, 0}));
    Midi_Destination no_data{nullptr, 6};
    EXPECT_TRUE(midi_in_get_message(h.midi, &no_data));
}

// Passing null discards a message without reading it, which lets a caller empty the queue by
// calling until false.
TEST(MidiIn, NullDestinationRemovesOneMessagePerCall) {
    Scripted_Handle h({"in"});
    ASSERT_TRUE(midi_in_open_port(h.midi, 0));
    for (uint8_t n = 0; n < 3; n++) ASSERT_TRUE(scripted_midi_send(h.script, {0x90, n, 1}));
    for (int i = 0; i < 3; i++) EXPECT_TRUE(midi_in_get_message(h.midi, nullptr)) << i;
    EXPECT_FALSE(midi_in_get_message(h.midi, nullptr));
    uint8_t buffer[3] = {7, 7, 7};
    Midi_Destination destination{buffer, 3};
    EXPECT_FALSE(midi_in_get_message(h.midi, &destination));
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{7, 7, 7})) << "untouched when nothing is queued";
}

// Asking whether something is pending may be repeated freely: three checks in a row still leave
// the note on first and the note off second. A message taken out to answer the question has to be
// kept for the next read.
TEST(MidiIn, PendingCheckKeepsTheMessageAndItsOrder) {
    Scripted_Handle h({"in"});
    EXPECT_FALSE(midi_in_has_pending_message(h.midi));
    ASSERT_TRUE(midi_in_open_port(h.midi, 0));
    ASSERT_TRUE(scripted_midi_send(h.script, {0x90, 60, 100}));
    ASSERT_TRUE(scripted_midi_send(h.script, {0x80, 60, 0}));
    for (int i = 0; i < 3; i++) EXPECT_TRUE(midi_in_has_pending_message(h.midi));

    uint8_t buffer[6] = {};
    Midi_Destination destination{buffer, 6};
    ASSERT_TRUE(midi_in_get_message(h.midi, &destination));
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x90, 60, 100}));
    EXPECT_TRUE(midi_in_has_pending_message(h.midi));
    ASSERT_TRUE(midi_in_get_message(h.midi, &destination));
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x80, 60, 0}));
    EXPECT_FALSE(midi_in_has_pending_message(h.midi));
    EXPECT_FALSE(midi_in_get_message(h.midi, &destination));
}

TEST(MidiIn, ScriptedBackendQueuesLikeTheLibrary) {
    Scripted_Handle h({"in"});
    EXPECT_FALSE(scripted_midi_send(h.script, {0x90, 1, 1})) << "no port open";
    ASSERT_TRUE(midi_in_open_port(h.midi, 0));
    h.script.queue_limit = 2;
    EXPECT_TRUE(scripted_midi_send(h.script, {0x90, 1, 1}));
    EXPECT_TRUE(scripted_midi_send(h.script, {0x90, 2, 1}));
    EXPECT_FALSE(scripted_midi_send(h.script, {0x90, 3, 1}));
    midi_in_destroy(h.midi);
    // Cleared so that the destructor of the helper does not destroy the same handle again.
    h.midi = nullptr;
    EXPECT_TRUE(h.script.destroyed);
    EXPECT_EQ(h.script.open_port, -1) << "destroy closes the port first";
}

TEST(MidiIn, RealClientWithoutSequencerIsNullAndNothingEscapes) {
    struct stat st;
    // Without this device node ALSA cannot open a sequencer client, so it decides which result to
    // expect on this machine.
    bool has_sequencer = stat("/dev/snd/seq", &st) == 0;
    // Must exist before the client is created, or the message about the failure would be missed.
    test_support::Log_Capture log;
    Midi_In* midi = nullptr;
    EXPECT_NO_THROW(midi = midi_in_create());
    if (!has_sequencer) {
        EXPECT_EQ(midi, nullptr);
        EXPECT_TRUE(log.contains("MIDI: creating the input client failed: "
                                 "MidiInAlsa::initialize: error creating ALSA sequencer client object."))
            << ::testing::PrintToString(log.messages());
        EXPECT_EQ(midi_in_port_count(midi), -1);
    } else {
        ASSERT_NE(midi, nullptr);
        EXPECT_GE(midi_in_port_count(midi), 0);
        // The count itself is the first number past the end, so this is refused however many
        // devices are attached.
        EXPECT_FALSE(midi_in_open_port(midi, midi_in_port_count(midi)));
        EXPECT_FALSE(midi_in_has_pending_message(midi));
    }
    midi_in_destroy(midi);
}

} // namespace
