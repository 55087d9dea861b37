// The bridge entry points and the scripted backend.

#include <algorithm>
#include <cstring>

#include "midi/midi.h"

namespace midi {

// Owns the backend from creation until `midi_in_destroy`. At most one message is held back here,
// so reading order stays that of the backend's queue.
struct Midi_In {
    Midi_Backend backend;
    std::vector<std::string> port_names; // fixed at creation; index = port number
    // A message taken from the backend by `midi_in_has_pending_message` and
    // not yet handed out; `midi_in_get_message` returns it first.
    std::vector<uint8_t> pending;
    // Says whether `pending` holds a message; `pending` itself keeps its storage between uses.
    bool has_pending = false;
    std::vector<uint8_t> scratch;
};

namespace {

bool port_in_list(const Midi_In* midi, int32_t port) {
    // The sign is tested before the conversion, which would turn -1 into a huge number.
    return port >= 0 && size_t(port) < midi->port_names.size();
}

// Takes the next message from the backend into `out`; false when none is
// queued or the backend reports an error.
bool fetch(Midi_In* midi, std::vector<uint8_t>& out) {
    // A backend may leave `out` untouched when nothing is queued, as the scripted one does.
    // Without this, old bytes would pass for a new message.
    out.clear();
    if (!midi->backend.vtable->get_message(midi->backend.data, &out)) return false;
    return !out.empty();
}

} // namespace

// [SECTION] Bridge entry points

Midi_In* midi_in_create_with_backend(Midi_Backend backend) {
    // Without a table there is nothing to call, not even `destroy`.
    if (!backend.vtable) return nullptr;
    auto* midi = new Midi_In{};
    midi->backend = backend;
    uint32_t count = 0;
    bool ok = backend.vtable->port_count(backend.data, &count);
    // Stops at the first name that fails, so a handle never has a partial list whose indices
    // disagree with the port numbers.
    for (uint32_t port = 0; ok && port < count; port++) {
        std::string name;
        ok = backend.vtable->port_name(backend.data, port, &name);
        if (ok) midi->port_names.push_back(std::move(name));
    }
    if (!ok) {
        // The backend belongs to this function even when it fails, so the caller must not destroy
        // it again.
        backend.vtable->destroy(backend.data);
        delete midi;
        return nullptr;
    }
    return midi;
}

Midi_In* midi_in_create() {
    Midi_Backend backend;
    if (!rtmidi_backend_create(&backend)) return nullptr;
    return midi_in_create_with_backend(backend);
}

void midi_in_destroy(Midi_In* midi) {
    if (!midi) return;
    // The port is closed while the backend still exists. The result is ignored, so a failed close
    // does not prevent the release.
    midi->backend.vtable->close_port(midi->backend.data);
    midi->backend.vtable->destroy(midi->backend.data);
    delete midi;
}

int32_t midi_in_port_count(Midi_In* midi) {
    if (!midi) return -1;
    return int32_t(std::min<size_t>(midi->port_names.size(), INT32_MAX));
}

const char* midi_in_port_name(Midi_In* midi, int32_t port) {
    if (!midi || !port_in_list(midi, port)) return "";
    return midi->port_names[size_t(port)].c_str();
}

bool midi_in_open_port(Midi_In* midi, int32_t port) {
    if (!midi || !port_in_list(midi, port)) return false;
    return midi->backend.vtable->open_port(midi->backend.data, uint32_t(port), INPUT_PORT_NAME);
}

void midi_in_close_port(Midi_In* midi) {
    if (!midi) return;
    // Leaves `pending` alone: a message already peeked at is still handed out after the port is
    // closed.
    midi->backend.vtable->close_port(midi->backend.data);
}

bool midi_in_get_message(Midi_In* midi, const Midi_Destination* destination) {
    if (!midi) return false;
    // A peeked message is older than anything still in the backend, so it goes first and the
    // backend is not asked.
    std::vector<uint8_t>& message = midi->has_pending ? midi->pending : midi->scratch;
    if (!midi->has_pending && !fetch(midi, message)) return false;
    midi->has_pending = false;
    if (destination && destination->data && destination->capacity > 0) {
        // With a capacity of 6, a 3-byte message fills bytes 0 to 2 and leaves the rest alone, and
        // a 10-byte one loses its last four. The caller is not told the length.
        size_t n = std::min(message.size(), size_t(destination->capacity));
        std::memcpy(destination->data, message.data(), n);
    }
    message.clear();
    return true;
}

bool midi_in_has_pending_message(Midi_In* midi) {
    if (!midi) return false;
    // Asks the backend only when nothing is held. Fetching again would overwrite the held message,
    // so repeated calls are harmless.
    if (!midi->has_pending) midi->has_pending = fetch(midi, midi->pending);
    return midi->has_pending;
}

// [SECTION] Scripted backend

namespace {

Scripted_Midi& script_of(void* data) { return *static_cast<Scripted_Midi*>(data); }

// The entries are matched by position, so their order must be that of the fields in
// `Midi_Backend_Vtable`. The lambdas capture nothing, which lets them convert to plain function
// pointers.
const Midi_Backend_Vtable scripted_vtable = {
    /*port_count*/ [](void* data, uint32_t* count) {
        Scripted_Midi& s = script_of(data);
        if (s.fail_port_count) return false;
        *count = uint32_t(s.port_names.size());
        return true;
    },
    /*port_name*/ [](void* data, uint32_t port, std::string* name) {
        Scripted_Midi& s = script_of(data);
        if (s.fail_port_name || port >= s.port_names.size()) return false;
        *name = s.port_names[port];
        return true;
    },
    /*open_port*/ [](void* data, uint32_t port, const char* port_name) {
        Scripted_Midi& s = script_of(data);
        if (s.fail_open_port || port >= s.port_names.size()) return false;
        s.open_port = int32_t(port);
        s.opened_port_name = port_name;
        s.delivers_every_type = true;
        return true;
    },
    /*close_port*/ [](void* data) {
        // The queue is kept, so messages sent before the close can still be read.
        script_of(data).open_port = -1;
        return true;
    },
    /*get_message*/ [](void* data, std::vector<uint8_t>* message) {
        Scripted_Midi& s = script_of(data);
        // Counted before the failure flag is tested, so failed calls count too.
        s.get_message_calls++;
        if (s.fail_get_message) return false;
        // An empty queue is not an error: the result is true with the message untouched, which
        // `fetch` reads as none queued.
        if (!s.queue.empty()) {
            *message = std::move(s.queue.front());
            s.queue.pop_front();
        }
        return true;
    },
    /*destroy*/ [](void* data) { script_of(data).destroyed = true; },
};

} // namespace

Midi_Backend scripted_midi_backend(Scripted_Midi& script) { return {&scripted_vtable, &script}; }

bool scripted_midi_send(Scripted_Midi& script, std::vector<uint8_t> message) {
    // With the default limit of 1,500 unread messages, the next one is dropped and the queued ones
    // stay.
    if (script.open_port < 0 || script.queue.size() >= script.queue_limit) return false;
    script.queue.push_back(std::move(message));
    return true;
}

} // namespace midi
