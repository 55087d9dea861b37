#pragma once
// MIDI input: a flat bridge over the MIDI library and the per-channel tables
// that MIDI nodes read.
//
// The rest of the program holds an opaque `Midi_In` handle. Every entry point
// takes the handle first, accepts null, and lets no library exception
// escape: a library error gives the entry point's failure value (null, false,
// -1, the empty string, or nothing).
//
// Under the bridge sits a small backend (a procedure table): the library
// backend that `midi_in_create` uses, or a scripted one for tests that feeds
// messages without any device.
//
// [SECTION] Bridge entry points
// [SECTION] Backends
// [SECTION] Input state and poll

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace midi {

// [SECTION] Bridge entry points

struct Midi_In;

// The client name the library groups our ports under, the name of the port
// we open, and how many unread messages the library keeps (it drops further
// messages until the queue is read).
inline constexpr const char* CLIENT_NAME = "RtMidi Input Client";
inline constexpr const char* INPUT_PORT_NAME = "RtMidi Input";
inline constexpr uint32_t QUEUE_SIZE_LIMIT = 1500;

// The caller's destination for one message. A message longer than
// `capacity` is truncated; bytes beyond the message stay as they were.
struct Midi_Destination {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
};

// The library's client with the port names cached; null when the library
// cannot be used (for example no sequencer device). No input devices: a
// handle with zero ports.
Midi_In* midi_in_create();
// Closes the open port and frees everything. Null: nothing.
void midi_in_destroy(Midi_In* midi);
// The number of ports found at creation; -1 for a null handle.
int32_t midi_in_port_count(Midi_In* midi);
// The cached name of a port, valid until the handle is destroyed; the empty
// string for a null handle or a port outside the cached list.
const char* midi_in_port_name(Midi_In* midi, int32_t port);
// Opens a port of the cached list as INPUT_PORT_NAME and asks for every
// message type (SysEx, timing and active sensing included). False for a null
// handle, a port outside the list or a library error.
bool midi_in_open_port(Midi_In* midi, int32_t port);
// Closes the open port; no effect when none is open or the handle is null.
void midi_in_close_port(Midi_In* midi);
// Takes the oldest queued message. False (destination untouched) when none is
// queued or the handle is null. Otherwise copies min(length, capacity) bytes
// into the destination when it is not null, drops the timestamp and returns
// true; a null destination just removes the message.
bool midi_in_get_message(Midi_In* midi, const Midi_Destination* destination);
// True when a message is queued, without taking it: the next
// `midi_in_get_message` returns that very message. For the idle wait, which
// must wake on MIDI input without losing the message. False for null.
bool midi_in_has_pending_message(Midi_In* midi);

// [SECTION] Backends

// What the bridge needs of a MIDI library. Every procedure returns false on a
// library error and must not throw.
struct Midi_Backend_Vtable {
    bool (*port_count)(void* data, uint32_t* count);
    bool (*port_name)(void* data, uint32_t port, std::string* name);
    // Opens the port under `port_name` and delivers every message type.
    bool (*open_port)(void* data, uint32_t port, const char* port_name);
    bool (*close_port)(void* data);
    // The oldest queued message into `message`; an empty message: none queued.
    bool (*get_message)(void* data, std::vector<uint8_t>* message);
    // Releases the backend; called once by `midi_in_destroy` (and by a
    // creation that fails).
    void (*destroy)(void* data);
};

struct Midi_Backend {
    const Midi_Backend_Vtable* vtable = nullptr;
    void* data = nullptr;
};

// A handle over any backend, which it then owns: asks the port count and
// every port's name (port 0 upward) and caches them. On a backend error the
// backend is destroyed and the result is null.
Midi_In* midi_in_create_with_backend(Midi_Backend backend);

// The library backend: the library's input client with the API left to the
// library, CLIENT_NAME and QUEUE_SIZE_LIMIT. False (and an error logged with
// the library's message) when the library cannot be used.
bool rtmidi_backend_create(Midi_Backend* out);

// A scripted backend for tests and tools: ports and messages come from this
// record, which must outlive the handle. Messages are sent with
// `scripted_midi_send`; like the library it queues them only while a port is
// open and drops them beyond `queue_limit`. The fail_* flags make the
// matching procedure report a library error.
struct Scripted_Midi {
    std::vector<std::string> port_names;
    std::deque<std::vector<uint8_t>> queue;
    size_t queue_limit = QUEUE_SIZE_LIMIT;
    int32_t open_port = -1;         // the port opened, -1 when none
    std::string opened_port_name;   // the name the bridge opened it under
    bool delivers_every_type = false; // set by open: nothing is filtered
    int32_t get_message_calls = 0;
    bool destroyed = false;
    bool fail_port_count = false;
    bool fail_port_name = false;
    bool fail_open_port = false;
    bool fail_get_message = false;
};

Midi_Backend scripted_midi_backend(Scripted_Midi& script);
// Queues one incoming message; false when it was dropped (no open port, or
// the queue is full).
bool scripted_midi_send(Scripted_Midi& script, std::vector<uint8_t> message);

// [SECTION] Input state and poll

inline constexpr int32_t MIDI_CHANNELS = 16;
inline constexpr int32_t MIDI_NUMBERS = 128; // notes and controllers
inline constexpr int32_t MIDI_RECENT_MESSAGES = 5;
// Bytes read of each message: status, data 1, data 2, and room to spare.
inline constexpr int32_t MIDI_POLL_BUFFER = 6;

// What the poll leaves for MIDI nodes and the parameter editor. One record
// for the program, made at start-up by `midi_input_init`.
struct Midi_Input_State {
    Midi_In* input = nullptr;
    int32_t port_count = 0;
    std::vector<std::string> port_names;
    // Indexed [channel][note or controller number].
    uint8_t note_velocity[MIDI_CHANNELS][MIDI_NUMBERS] = {};
    uint8_t note_off[MIDI_CHANNELS][MIDI_NUMBERS] = {}; // 1: released, cleared next poll
    uint8_t controller_value[MIDI_CHANNELS][MIDI_NUMBERS] = {};
    bool activity = false; // a message arrived in this frame's poll
    // The last distinct messages (status, data 1, data 2); `recent_index` is
    // the newest, older ones follow at increasing indices (wrapping).
    uint8_t recent_messages[MIDI_RECENT_MESSAGES][3] = {};
    int32_t recent_index = 0;
};

// Logs "Initializing midi.", creates the client (null when MIDI cannot be
// used: the program runs on without it), logs "Found %d ports available!" and
// "Port %d : %s" for each port, and keeps the names. Opens no port.
void midi_input_init(Midi_Input_State& state);
// Same, over a given backend.
void midi_input_init_with_backend(Midi_Input_State& state, Midi_Backend backend);
// Destroys the client and forgets the ports.
void midi_input_fini(Midi_Input_State& state);

// One frame's poll. First the notes released in the previous poll drop their
// velocity to 0 (so a note pressed and released within one frame is seen for
// one frame) and the activity flag is cleared; then every queued message is
// read: a message differing from the newest recent one is recorded, note on
// (0x9n) sets the note's velocity, note off (0x8n) marks the note released,
// control change (0xBn) sets the controller value, and any message sets the
// activity flag. Data bytes above 127 are not valid MIDI and change no table.
void midi_input_poll(Midi_Input_State& state);

} // namespace midi
