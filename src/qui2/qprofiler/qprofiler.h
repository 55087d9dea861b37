#pragma once
// The CPU/GPU profiler. Code on any thread records events (zone begins and
// ends, frame markers) into a double-buffered event array without locking:
// one atomic add per event. Once per frame the main loop's `end_frame`
// swaps the two halves and folds the finished half into a tree of zones per
// thread, kept in a ring of the last 128 frames (127 complete ones plus the
// frame being filled). GPU zones carry GL timestamp queries; separately,
// delayed GPU queries time named stretches of GPU work ("Simulator: Step")
// whose answers arrive frames later and keep a rolling average of the last
// 32 samples per name.
//
// Threads: `record_event`, the CPU zone procedures and the flag procedures
// may be called from any thread. Everything else (GPU zones, timestamps,
// delayed queries, `end_frame`, the ring and the trees) belongs to the main
// thread, with the GL context current.
//
// [SECTION] Clock
// [SECTION] Events
// [SECTION] GL timestamps
// [SECTION] Frames and trees
// [SECTION] Delayed GPU queries
// [SECTION] Global state
// [SECTION] Procedures

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/context.h"

namespace qprofiler {

// [SECTION] Clock

// Nanoseconds of the high-resolution counter.
using Tick = int64_t;
using Duration = int64_t; // nanoseconds

// Counter ticks to nanoseconds without overflow: whole seconds and the
// remainder are scaled apart.
Tick ticks_to_ns(int64_t ticks, int64_t frequency);
// Now, in nanoseconds of the monotonic counter.
Tick now();

// [SECTION] Events

enum class Event_Kind : uint64_t {
    Unknown = 0,
    Frame_Marker = 1,
    Begin_Block = 2,
    End_Block = 3,
    Begin_OpenGL_Block = 4,
    End_OpenGL_Block = 5,
};

struct Event;
struct OpenGL_Timestamp;

enum class Event_Value_Tag : uint32_t { None = 0, Event = 1, OpenGL_Timestamp = 2, Duration = 3 };

struct Event_Value {
    Event_Value_Tag tag = Event_Value_Tag::None;
    union {
        Event* event = nullptr;
        OpenGL_Timestamp* timestamp;
        Duration duration;
    };
};

inline constexpr size_t MAX_NAME_BYTES = 256;

struct Event {
    Event_Kind kind = Event_Kind::Unknown;
    Duration duration = 0;
    Tick clock = 0; // when the event was recorded
    base::Source_Location location;
    uint64_t id = 0; // the raw slot counter value that placed it, half bit included
    uint32_t thread_id = 0; // operating-system thread id
    uint32_t core_index = 0; // always 0
    std::string_view name; // points into name_buf (re-pointed by every copy)
    char name_buf[MAX_NAME_BYTES] = {};
    Event_Value value;
};

// Each half of the event array holds this many events per frame; the slot
// counter keeps the half in its top bit and the next slot in the low 31.
inline constexpr uint32_t EVENTS_PER_HALF = 16384;
inline constexpr uint32_t SLOT_HALF_BIT = 0x8000'0000u;

// [SECTION] GL timestamps

enum OpenGL_Timestamp_Flag : uint32_t { Timestamp_Ready = 1u << 0, Timestamp_Expired = 1u << 1 };

inline constexpr int64_t TIMESTAMP_EXPIRE_FRAMES = 120;

struct OpenGL_Timestamp {
    int64_t frame_index = 0; // profiler frame counter when issued
    Tick cpu = 0; // counter time when issued
    Tick gpu = 0; // not filled by the profiler
    uint32_t query = 0; // GL query name, made on first use and kept for reuse
    uint32_t flags = 0; // OpenGL_Timestamp_Flag bits
    int64_t expire_frames = 0;
};

// [SECTION] Frames and trees

enum Profiler_Flag : uint8_t {
    Flag_Gl_Debug_Groups = 1u << 0,
    Flag_Event_Recording = 1u << 1,
    Flag_Paused = 1u << 2,
    // Delayed GPU queries are issued. A run that shows no timings leaves it
    // off: under a CPU driver each timestamp query puts work in the
    // rasteriser's queue, so the next barrier wakes every raster thread.
    Flag_Gpu_Queries = 1u << 3,
};

inline constexpr uint32_t FRAME_RING_SIZE = 128;

struct Thread_Root;

enum Profile_Node_Kind : uint64_t { Node_Cpu = 0, Node_Gpu = 1 };

struct Profile_Node {
    uint64_t kind = Node_Cpu;
    uint64_t id = 0;
    uint64_t hash = 0; // of the begin event's location and name
    Event event; // copy of the begin event
    Profile_Node* parent = nullptr;
    Profile_Node* next_sibling = nullptr;
    Profile_Node* first_child = nullptr;
    Profile_Node* last_child = nullptr;
    Profile_Node* next_free = nullptr;
    Thread_Root* owner = nullptr;
    Tick start = 0;
    Tick end = 0;
    Duration duration = 0;
    OpenGL_Timestamp* gpu_begin_timestamp = nullptr;
    OpenGL_Timestamp* gpu_end_timestamp = nullptr;
    int64_t gpu_begin = 0, gpu_end = 0, gpu_duration = 0; // ns, once the GPU answered
};

struct Profile_Thread {
    Profile_Thread* next = nullptr;
    uint32_t thread_id = 0;
    uint32_t index = 0; // order in which threads were first seen
};

// One per thread per frame: the thread's tree in that frame.
struct Thread_Root {
    Thread_Root* next = nullptr;
    Profile_Thread* thread = nullptr;
    Profile_Node root; // starts at the frame's start
    Profile_Node* current = nullptr; // the open zone; null once the root was closed
};

struct Profiler_Frame {
    uint64_t number = 0;
    Tick start = 0;
    Tick end = 0;
    Duration duration = 0;
    uint32_t node_count = 0;  // nodes made in this frame
    uint32_t block_count = 0; // begin events seen in this frame
    Thread_Root* roots = nullptr;
    Thread_Root* free_roots = nullptr; // kept for reuse
};

// [SECTION] Delayed GPU queries

struct Delayed_Gpu_Query {
    std::string name;
    OpenGL_Timestamp* begin = nullptr; // null when nothing was issued
    OpenGL_Timestamp* end = nullptr;
};

inline constexpr uint32_t GPU_QUERY_HISTORY = 32;
// At most this many queries of one name wait for their answers; past it a
// begin issues nothing, so the timestamp pool stays bounded while the GPU
// lags or answers never get collected.
inline constexpr size_t MAX_PENDING_GPU_QUERIES = 64;

struct Gpu_Query_History {
    std::vector<Delayed_Gpu_Query> pending; // oldest first
    Duration durations[GPU_QUERY_HISTORY] = {};
    uint32_t next_write = 0;
    uint32_t sample_count = 0; // at most GPU_QUERY_HISTORY
    int64_t skipped = 0; // begins that issued nothing because `pending` was full
};

struct Name_Hash {
    size_t operator()(std::string_view s) const;
    using is_transparent = void;
};

// [SECTION] Global state

struct Profiler_State {
    bool initialised = false;
    std::atomic<uint8_t> flags{0};
    std::atomic<uint32_t> slot_counter{0};
    uint32_t current_half = 0;
    // Events that found their half full; they are lost, and counted here.
    std::atomic<uint64_t> dropped_events{0};

    base::Arena pool; // nodes, thread records, roots, timestamps
    std::vector<OpenGL_Timestamp*> timestamps; // every one ever made
    std::vector<OpenGL_Timestamp*> free_timestamps; // newest on top

    Profiler_Frame frames[FRAME_RING_SIZE];
    uint32_t current = 0; // the frame being filled
    uint32_t last = 0;    // the newest complete frame
    uint32_t oldest = 0;
    uint32_t shown = 0;   // the frame the profiler window shows
    uint64_t frame_counter = 0;

    Profile_Thread* threads = nullptr;
    uint32_t thread_count = 0;
    Profile_Node* free_nodes = nullptr;

    std::unordered_map<std::string, Gpu_Query_History*, Name_Hash, std::equal_to<>> histories;

    // Which open GPU zones pushed a debug group, by nesting depth, so a flag
    // switched between a begin and its end never unbalances GL's stack.
    uint64_t debug_group_pushed = 0;
    int32_t gpu_block_depth = 0;
    int32_t max_debug_group_depth = 0;
};

// [SECTION] Procedures

// The profiler's state, for the profiler window and the tests.
const Profiler_State& profiler_state();

// Once per process, after the input set-up; a second call does nothing.
void init_global_state(uint8_t flags);
// At shutdown, with the GL context still current: deletes every timestamp's
// query and returns the profiler to uninitialised.
void fini_global_state();

uint8_t get_flags();
void set_flags(uint8_t flags);
// Flips the given bits (the profiler window's "Event Recording", "Paused").
void toggle_flags(uint8_t bits);

// Any thread. Null only when this frame's half is full (the event is
// counted in `dropped_events`). The caller may set the event's value before
// the frame ends.
Event* record_event(Event_Kind kind, std::string_view name, const base::Source_Location& location);

// CPU zones, any thread; nothing is recorded while recording is off. An
// empty end name records "#END_BLOCK".
void begin_block(std::string_view name, const base::Source_Location& location);
void end_block(std::string_view name, const base::Source_Location& location);
// GPU zones, main thread: a GL debug group while debug groups are on, and a
// GL timestamp with each event while recording is on.
void begin_gpu_block(std::string_view name, const base::Source_Location& location);
void end_gpu_block(std::string_view name, const base::Source_Location& location);

// Scoped zones.
struct Cpu_Zone {
    Cpu_Zone(std::string_view name, const base::Source_Location& location) : name(name), location(location) {
        begin_block(name, location);
    }
    ~Cpu_Zone() { end_block(name, location); }
    Cpu_Zone(const Cpu_Zone&) = delete;
    Cpu_Zone& operator=(const Cpu_Zone&) = delete;
    std::string_view name;
    base::Source_Location location;
};

struct Gpu_Zone {
    Gpu_Zone(std::string_view name, const base::Source_Location& location) : name(name), location(location) {
        begin_gpu_block(name, location);
    }
    ~Gpu_Zone() { end_gpu_block(name, location); }
    Gpu_Zone(const Gpu_Zone&) = delete;
    Gpu_Zone& operator=(const Gpu_Zone&) = delete;
    std::string_view name;
    base::Source_Location location;
};

// Issues a GL timestamp query now; null while the profiler is uninitialised.
OpenGL_Timestamp* opengl_timestamp_create();
// Returns the timestamp to the pool and marks it expired; an expired one is
// left alone (so it is never handed out twice).
void opengl_timestamp_expire(OpenGL_Timestamp* timestamp);
// Whether the GPU has answered, without waiting; remembers a yes.
bool opengl_timestamp_available(OpenGL_Timestamp& timestamp);

// A pair of timestamps around a stretch of GPU work, read at a later frame
// end into the name's history; nothing is issued while Flag_Gpu_Queries is
// off.
Delayed_Gpu_Query begin_delayed_gpu_query(std::string_view name);
void end_delayed_gpu_query(Delayed_Gpu_Query query);
// The mean of the name's stored samples; 0 for a name never answered.
Duration get_average_duration(std::string_view name);
// The name's history; null before its first query.
const Gpu_Query_History* gpu_query_history(std::string_view name);

// Main thread, once per frame after the render callback. `frame_start` is
// the counter time the main loop took before the frame's step.
void end_frame(Tick frame_start);

// Reads the GPU times of a GPU node once both its timestamps have answered
// (never waiting), then returns them to the pool. False while not answered;
// a node with an expired or missing timestamp gets no times.
bool resolve_gpu_node(Profile_Node& node);

// The frames of the ring from oldest to newest complete, for reading.
inline const Profiler_Frame& frame_at(uint32_t index) { return profiler_state().frames[index % FRAME_RING_SIZE]; }

} // namespace qprofiler
