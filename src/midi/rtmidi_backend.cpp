// The library backend. RtMidi reports errors by throwing RtMidiError (and,
// when the machine has no usable MIDI system, already while the client is
// constructed); every call is caught here so nothing crosses the bridge.

#include <exception>

#include <rtmidi/RtMidi.h>

#include "base/context.h"
#include "midi/midi.h"

namespace midi {

namespace {

RtMidiIn* input_of(void* data) { return static_cast<RtMidiIn*>(data); }

// Runs `call`; logs and returns false when the library throws.
template <typename Call>
bool guarded(const char* what, Call&& call) {
    try {
        call();
        return true;
    } catch (const RtMidiError& e) {
        LOG_ERROR("MIDI: %s failed: %s", what, e.getMessage().c_str());
    } catch (const std::exception& e) {
        LOG_ERROR("MIDI: %s failed: %s", what, e.what());
    } catch (...) {
        LOG_ERROR("MIDI: %s failed", what);
    }
    return false;
}

const Midi_Backend_Vtable rtmidi_vtable = {
    /*port_count*/ [](void* data, uint32_t* count) {
        return guarded("listing ports", [&] { *count = input_of(data)->getPortCount(); });
    },
    /*port_name*/ [](void* data, uint32_t port, std::string* name) {
        return guarded("reading a port name", [&] { *name = input_of(data)->getPortName(port); });
    },
    /*open_port*/ [](void* data, uint32_t port, const char* port_name) {
        return guarded("opening a port", [&] {
            RtMidiIn* in = input_of(data);
            in->openPort(port, port_name);
            in->ignoreTypes(false, false, false);
        });
    },
    /*close_port*/ [](void* data) { return guarded("closing the port", [&] { input_of(data)->closePort(); }); },
    /*get_message*/ [](void* data, std::vector<uint8_t>* message) {
        return guarded("reading a message", [&] { input_of(data)->getMessage(message); });
    },
    /*destroy*/ [](void* data) { guarded("closing the client", [&] { delete input_of(data); }); },
};

} // namespace

bool rtmidi_backend_create(Midi_Backend* out) {
    RtMidiIn* in = nullptr;
    bool ok = guarded("creating the input client",
                      [&] { in = new RtMidiIn(RtMidi::UNSPECIFIED, CLIENT_NAME, QUEUE_SIZE_LIMIT); });
    if (!ok) return false;
    *out = {&rtmidi_vtable, in};
    return true;
}

} // namespace midi
