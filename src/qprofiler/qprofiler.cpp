// The event side of the profiler: clock, event recording, CPU zones, flags,
// the per-frame fold into trees and the ring of frames. GL timestamps, GPU
// zones and delayed GPU queries are in gpu.cpp.
//
// [SECTION] State
// [SECTION] Clock
// [SECTION] Flags and lifetime
// [SECTION] Events and CPU zones
// [SECTION] Trees
// [SECTION] Frame end

#include "qprofiler/qprofiler.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "base/hash.h"
#include "qprofiler/qprofiler_internal.h"

namespace qprofiler {

// [SECTION] State

namespace {

// The CPU recording path touches only the flags, the slot counter and the dropped count here, all
// atomic. The frame ring, the thread list and the free lists are changed without a lock, so init,
// end_frame and fini must not overlap.
Profiler_State g_state;

// The two halves of the event array, and per slot whether its writer has
// finished filling it: the slot counter hands out a slot before the event is
// written, so the fold waits for the mark before reading a slot another
// thread took just before the swap.
Event g_events[2][EVENTS_PER_HALF];
// Indexed by half and slot like g_events. Static storage starts the marks at zero, which reads as
// not yet written.
std::atomic<uint32_t> g_written[2][EVENTS_PER_HALF];

// The fold waits at most this long for one writer (a thread preempted
// between taking its slot and filling it); past it the slot is skipped.
constexpr Tick MAX_WRITER_WAIT_NS = 100'000'000;

constexpr size_t POOL_BLOCK_BYTES = 65536;

// The kernel's thread id, asked for once per thread and then kept, so that recording an event does
// not pay for a system call each time.
uint32_t os_thread_id() {
    thread_local uint32_t id = uint32_t(syscall(SYS_gettid));
    return id;
}

// Cuts the name to MAX_NAME_BYTES without adding a terminator, and points event.name at the
// event's own buffer. A plain copy of an Event therefore still views the name inside the source
// event; the copy has to go through here again, as new_profile_node does.
void copy_name(Event& event, std::string_view name) {
    size_t n = std::min(name.size(), MAX_NAME_BYTES);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(event.name_buf, name.data(), n);
    event.name = std::string_view(event.name_buf, n);
}

} // namespace

// Writable access for the profiler's other files; profiler_state hands out the same object
// read-only.
Profiler_State& state() { return g_state; }

const Profiler_State& profiler_state() { return g_state; }

// Nothing allocated here is given back singly: nodes and roots are recycled through free lists,
// thread records are kept, and the whole pool goes in fini_global_state. Types placed in it must
// not need more than 8-byte alignment.
void* pool_alloc(size_t size) {
    void* memory = base::arena_alloc(g_state.pool, size, 8);
    MV_ASSERT(memory != nullptr, "out of memory for the profiler");
    return memory;
}

// Hashes the characters and not the pointer, so equal names in different buffers get the same
// hash.
size_t Name_Hash::operator()(std::string_view s) const { return size_t(base::fnv1a_64(s)); }

// [SECTION] Clock

Tick ticks_to_ns(int64_t ticks, int64_t frequency) {
    // A zero or negative frequency gives 0 instead of a division by zero.
    if (frequency <= 0) return 0;
    // Whole seconds and the remainder are scaled apart, because ticks times 10^9 would overflow 64
    // bits from about 9.2 billion ticks on. For 2,500 ticks at a frequency of 1,000: 2 * 10^9 +
    // 500 * 10^9 / 1,000 = 2,500,000,000 ns.
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

// Monotonic time is shared by all threads, so clocks of events from different threads can be
// compared. It is not the time of day.
Tick now() {
    // The monotonic clock counts in nanoseconds: its frequency is 10^9.
    thread_local const int64_t frequency = 1'000'000'000;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ticks_to_ns(int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec, frequency);
}

// [SECTION] Flags and lifetime

uint8_t get_flags() { return g_state.flags.load(std::memory_order_relaxed); }
// Replaces all the bits at once. The order is relaxed because the flags publish no other data; a
// recording thread may notice a change slightly late.
void set_flags(uint8_t flags) { g_state.flags.store(flags, std::memory_order_relaxed); }
// An atomic flip, so two threads toggling different bits do not lose each other's change.
void toggle_flags(uint8_t bits) { g_state.flags.fetch_xor(bits, std::memory_order_relaxed); }

// A second call before fini_global_state does nothing, and its flags argument is ignored.
void init_global_state(uint8_t flags) {
    Profiler_State& s = g_state;
    if (s.initialised) return;
    base::arena_init(s.pool, POOL_BLOCK_BYTES);
    s.timestamps.reserve(16);
    s.free_timestamps.reserve(16);
    for (Profiler_Frame& f : s.frames) f = {};
    // All four ring indices start at frame 0: the one being filled, the last finished, the oldest
    // kept and the one shown.
    s.current = s.last = s.oldest = s.shown = 0;
    s.frame_counter = 0;
    // The first frame gets number 0 and the counter moves to 1, the number close_frame gives the
    // next frame.
    s.frames[0].number = s.frame_counter++;
    s.frames[0].start = now();
    s.threads = nullptr;
    s.thread_count = 0;
    s.free_nodes = nullptr;
    s.debug_group_pushed = 0;
    s.gpu_block_depth = 0;
    s.max_debug_group_depth = 0;
    s.flags.store(flags, std::memory_order_relaxed);
    // Set last: until then end_frame empties the event array without folding anything into the
    // frames set up above.
    s.initialised = true;
}

// Does nothing if the profiler was not initialised, so a second call is harmless to the pool and
// the lists.
void fini_global_state() {
    Profiler_State& s = g_state;
    if (!s.initialised) return;
    // With the flags at zero, begin_block and end_block stop recording and the two end_frame calls
    // below add no marker.
    s.flags.store(0, std::memory_order_relaxed);
    // Cleared before the calls below, since end_frame folds events only while this is set.
    s.initialised = false;
    // Events still in the array may point at timestamps about to go: both
    // halves are emptied unread.
    end_frame(now());
    // Each call drains the half that was being filled and switches to the other, so the second
    // reaches whatever landed there after the first switch.
    end_frame(now());
    fini_gpu_state();
    // Releases every node, root and thread record in one go. The frames and lists below pointed
    // into this memory, so they are cleared without being walked.
    base::arena_destroy(s.pool);
    s.pool = {};
    for (Profiler_Frame& f : s.frames) f = {};
    s.threads = nullptr;
    s.free_nodes = nullptr;
}

// [SECTION] Events and CPU zones

Event* record_event(Event_Kind kind, std::string_view name, const base::Source_Location& location) {
    // One atomic step yields both the half and the slot, since the half is a bit of the counter. A
    // thread can thus never pair a half from before a swap with a slot from after it: a value of
    // SLOT_HALF_BIT + 5 means slot 5 of half 1.
    uint32_t c = g_state.slot_counter.fetch_add(1, std::memory_order_acq_rel);
    uint32_t half = (c & SLOT_HALF_BIT) ? 1 : 0;
    uint32_t slot = c & ~SLOT_HALF_BIT;
    // The counter keeps rising once the half is full; the surplus events are counted as dropped
    // and the caller gets null. end_frame limits its count to match.
    if (slot >= EVENTS_PER_HALF) {
        g_state.dropped_events.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    Event& e = g_events[half][slot];
    // Zeroing the whole record would cost more than the name copy.
    e.kind = kind;
    // The slot may still hold an event of an earlier frame, so the fields are overwritten one by
    // one. A field added to Event has to be set here too.
    e.duration = 0;
    // Read after the slot is taken, so slots of different threads need not be in time order; those
    // of a single thread are.
    e.clock = now();
    e.location = location;
    e.id = c;
    e.thread_id = os_thread_id();
    e.core_index = 0;
    copy_name(e, name);
    e.value = {};
    // The release pairs with the acquire in wait_until_written: a reader that sees the mark also
    // sees the fields stored above it.
    g_written[half][slot].store(1, std::memory_order_release);
    return &e;
}

// The flag is tested separately at the begin and the end of a zone, so switching recording in
// between leaves one of the two events without its partner.
void begin_block(std::string_view name, const base::Source_Location& location) {
    if (get_flags() & Flag_Event_Recording) record_event(Event_Kind::Begin_Block, name, location);
}

// The name of an end event takes no part in matching: fold_event closes the thread's innermost
// open node, whatever it is called.
void end_block(std::string_view name, const base::Source_Location& location) {
    if (get_flags() & Flag_Event_Recording)
        record_event(Event_Kind::End_Block, name.empty() ? std::string_view("#END_BLOCK") : name, location);
}

// [SECTION] Trees

namespace {

// Run when a node goes to the free list: it gives up both GPU timestamps. The flag test keeps a
// timestamp that is already expired from being expired again.
void expire_node_timestamps(Profile_Node& node) {
    for (OpenGL_Timestamp** t : {&node.gpu_begin_timestamp, &node.gpu_end_timestamp}) {
        if (*t && !((*t)->flags & Timestamp_Expired)) opengl_timestamp_expire(*t);
        *t = nullptr;
    }
}

// Frees a node, its later siblings and everything below them, and returns how many that was, which
// free_frame checks. Siblings are handled by the loop and children by recursion, so the stack
// depth follows the nesting of zones and not their number. Null gives 0.
uint32_t free_subtree(Profile_Node* node) {
    uint32_t count = 0;
    while (node) {
        Profile_Node* next = node->next_sibling;
        count += free_subtree(node->first_child);
        expire_node_timestamps(*node);
        // Pushed onto the front of the shared free list, from which new_profile_node takes first.
        node->next_free = g_state.free_nodes;
        g_state.free_nodes = node;
        count++;
        node = next;
    }
    return count;
}

// One link of a chained hash: the result of each part, plus the offset basis, seeds the next, with
// unsigned wrap-around. The order of the parts therefore matters, and changing it changes every
// zone's hash.
uint64_t chain_step(std::span<const uint8_t> bytes, uint64_t previous, bool first) {
    return base::fnv1a_64(bytes, first ? base::FNV64_OFFSET_BASIS : previous + base::FNV64_OFFSET_BASIS);
}

std::span<const uint8_t> bytes_of(std::string_view s) { return base::as_bytes(s); }

// Writes the lowest byte first on any machine, so hashes do not depend on the processor's byte
// order. The value 0x0102 with n = 4 becomes 02 01 00 00.
void little_endian(uint8_t* out, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; i++) out[i] = uint8_t(v >> (8 * i));
}

} // namespace

// Identifies a zone by its place in the source as well as its name, so two zones with the same
// name on different lines stay apart. Being independent of time and thread, the hash is the same
// in every frame.
uint64_t zone_hash(const base::Source_Location& location, std::string_view name) {
    uint8_t line[4], column[4];
    little_endian(line, uint32_t(location.line), 4);
    little_endian(column, uint32_t(location.column), 4);
    // A null path counts as an empty one; the procedure below is treated likewise.
    uint64_t h = chain_step(bytes_of(location.file_path ? location.file_path : ""), 0, true);
    h = chain_step(line, h, false);
    h = chain_step(column, h, false);
    h = chain_step(bytes_of(location.procedure ? location.procedure : ""), h, false);
    return chain_step(bytes_of(name), h, false);
}

// Tells apart repeated runs of one zone within a frame: the hash is the same, but the node count
// that seeds the id has grown in between.
uint64_t node_id(uint64_t hash, uint32_t node_count) {
    uint8_t bytes[8];
    little_endian(bytes, hash, 8);
    // The count is taken as a signed 32-bit number and widened before it is added: a count of 3
    // gives a seed of the offset basis plus 3.
    return base::fnv1a_64(bytes, uint64_t(int64_t(int32_t(node_count))) + base::FNV64_OFFSET_BASIS);
}

// Appends a node below root.current, but does not make it the current one; fold_event does that.
// The caller must cope with null.
Profile_Node* new_profile_node(uint64_t kind, const Event& event, Thread_Root& root) {
    // Current is null once an end event has closed the thread's root node. Later begins of that
    // thread in the same frame get no node, and are not counted as nodes.
    if (!root.current) return nullptr;
    Profiler_Frame& frame = g_state.frames[g_state.current];
    // Raised before node_id uses it, and compared in free_frame with the nodes found in the trees,
    // so each node counted here must also be linked below.
    frame.node_count++;
    Profile_Node* node = g_state.free_nodes;
    if (node) {
        // The free list moves on before the node is reset, because the reset wipes next_free.
        g_state.free_nodes = node->next_free;
        *node = Profile_Node{};
    } else {
        node = new (pool_alloc(sizeof(Profile_Node))) Profile_Node{};
    }
    node->kind = kind;
    // The copied event's name still views the slot in g_events, which will be reused; the
    // copy_name that follows moves it into the node's own buffer.
    node->event = event;
    copy_name(node->event, event.name);
    // The node keeps timestamps in its own two fields, never through the event's value, so that
    // each has one holder.
    node->event.value = {};
    node->parent = root.current;
    node->start = event.clock;
    node->owner = &root;
    node->hash = zone_hash(event.location, event.name);
    node->id = node_id(node->hash, frame.node_count);
    Profile_Node* parent = root.current;
    // last_child makes appending independent of the number of siblings and keeps the children in
    // the order they began. It is set whenever first_child is.
    if (!parent->first_child) parent->first_child = node;
    else parent->last_child->next_sibling = node;
    parent->last_child = node;
    return node;
}

// Empties the frame for its next use. This resets its number, times and counters as well, so
// close_frame sets number and start afterwards.
void free_frame(Profiler_Frame& frame) {
    uint32_t count = 0;
    Thread_Root* roots = frame.roots;
    Thread_Root* last_root = nullptr;
    for (Thread_Root* r = roots; r; r = r->next) {
        count += free_subtree(r->root.first_child);
        last_root = r;
    }
    // A mismatch means that a node was linked without being counted, or counted without being
    // linked.
    MV_ASSERT(count == frame.node_count, "profiler frame %llu freed %u nodes of %u",
              (unsigned long long)frame.number, count, frame.node_count);
    // Freed roots join the roots kept for reuse.
    if (last_root) last_root->next = frame.free_roots;
    // Saved before the reset on the next line, which would otherwise lose both lists. With roots
    // A, B and a spare C, the reusable list becomes A, B, C.
    Thread_Root* reusable = roots ? roots : frame.free_roots;
    frame = {};
    frame.free_roots = reusable;
}

namespace {

// Finds the thread's record, or adds one with the next index, so indices follow the order in which
// threads first appear. Records last until fini_global_state, so if the system reuses a thread id,
// the new thread continues under the old record.
Profile_Thread* find_thread(uint32_t thread_id) {
    for (Profile_Thread* t = g_state.threads; t; t = t->next)
        if (t->thread_id == thread_id) return t;
    auto* t = new (pool_alloc(sizeof(Profile_Thread))) Profile_Thread{};
    t->thread_id = thread_id;
    t->index = g_state.thread_count++;
    t->next = g_state.threads;
    g_state.threads = t;
    return t;
}

// Gives each thread one tree per frame, created at its first event in that frame.
Thread_Root& find_root(Profiler_Frame& frame, Profile_Thread* thread) {
    for (Thread_Root* r = frame.roots; r; r = r->next)
        if (r->thread == thread) return *r;
    Thread_Root* r = frame.free_roots;
    if (r) {
        // Taken off the spare list before the root is reset, since the reset clears its next
        // pointer.
        frame.free_roots = r->next;
        *r = Thread_Root{};
    } else {
        r = new (pool_alloc(sizeof(Thread_Root))) Thread_Root{};
    }
    r->thread = thread;
    // The tree starts with the frame and not with the thread's first event, so idle time before
    // that event is part of it.
    r->root.start = frame.start;
    r->root.owner = r;
    // The first zone of the thread becomes a child of this root node.
    r->current = &r->root;
    r->next = frame.roots;
    frame.roots = r;
    return *r;
}

// Ends the innermost open node and makes its parent current. Closing the root node leaves current
// null, as it has no parent.
void close_node(Thread_Root& root, Tick clock) {
    Profile_Node* node = root.current;
    if (!node) return;
    // A node never ends before it starts, so a duration cannot be negative.
    Tick end = std::max(clock, node->start);
    // It also reaches at least to the end of its last child: start 100, clock 110 and a last child
    // ending at 120 give an end of 120 and a duration of 20.
    if (node->last_child) end = std::max({end, node->last_child->start, node->last_child->end});
    node->end = end;
    node->duration = end - node->start;
    root.current = node->parent;
}

// Moves the timestamp out of the event: the slot forgets it, and the caller must store or expire
// it. Null if the event carries none.
OpenGL_Timestamp* take_timestamp(Event& event) {
    if (event.value.tag != Event_Value_Tag::OpenGL_Timestamp) return nullptr;
    OpenGL_Timestamp* t = event.value.timestamp;
    event.value = {};
    return t;
}

// Finishes the frame being filled at the marker's time and prepares the next one.
void close_frame(const Event& marker) {
    Profiler_State& s = g_state;
    Profiler_Frame& frame = s.frames[s.current];
    frame.end = marker.clock;
    if (marker.value.tag == Event_Value_Tag::Duration) frame.duration = marker.value.duration;
    // While paused, the finished frame is thrown away and its place in the ring is filled again,
    // so the frames from before the pause are kept.
    if (s.flags.load(std::memory_order_relaxed) & Flag_Paused) {
        free_frame(frame);
    } else {
        s.last = s.current;
        s.current = (s.current + 1) % FRAME_RING_SIZE;
        // The ring is full when current catches up with oldest. With a ring of 4, going on from
        // frame 3 to 0 while oldest is 0 frees frame 0 and makes 1 the oldest.
        if (s.current == s.oldest) {
            free_frame(s.frames[s.oldest]);
            if (s.last == s.oldest) s.last = (s.last + 1) % FRAME_RING_SIZE;
            // The window never shows a freed frame.
            if (s.shown == s.oldest) s.shown = (s.oldest + 1) % FRAME_RING_SIZE;
            s.oldest = (s.oldest + 1) % FRAME_RING_SIZE;
        }
    }
    Profiler_Frame& next = s.frames[s.current];
    // Numbers keep rising during a pause too, so the discarded frames leave a gap in the
    // numbering.
    next.number = s.frame_counter++;
    // The next frame starts at the very time the previous one ended, so no time falls between
    // frames.
    next.start = marker.clock;
}

// Applies one recorded event to the trees. Events must come in slot order, since nesting is
// rebuilt from nothing but the sequence of begins and ends of each thread.
void fold_event(Event& e) {
    Profiler_State& s = g_state;
    // The marker belongs to the whole frame and not to a thread, so it is handled before a root is
    // looked up.
    if (e.kind == Event_Kind::Frame_Marker) {
        close_frame(e);
        e.value = {};
        return;
    }
    Profiler_Frame& frame = s.frames[s.current];
    Thread_Root& root = find_root(frame, find_thread(e.thread_id));
    switch (e.kind) {
    case Event_Kind::Begin_Block:
    case Event_Kind::Begin_OpenGL_Block: {
        // Counts every begin, including one that gets no node, so it may exceed the number of
        // nodes.
        frame.block_count++;
        bool gpu = e.kind == Event_Kind::Begin_OpenGL_Block;
        OpenGL_Timestamp* t = gpu ? take_timestamp(e) : nullptr;
        Profile_Node* node = new_profile_node(gpu ? Node_Gpu : Node_Cpu, e, root);
        if (node) {
            node->gpu_begin_timestamp = t;
            root.current = node;
        } else if (t) {
            opengl_timestamp_expire(t); // no node holds it
        }
        break;
    }
    case Event_Kind::End_Block:
    case Event_Kind::End_OpenGL_Block: {
        // Taken out of the event even if no node can hold it; in that case it is expired below and
        // not lost.
        OpenGL_Timestamp* t = e.kind == Event_Kind::End_OpenGL_Block ? take_timestamp(e) : nullptr;
        Profile_Node* node = root.current;
        // The root node is never freed with the frame's nodes: it holds none.
        if (node && node != &root.root && t && !node->gpu_end_timestamp) node->gpu_end_timestamp = t;
        else if (t) opengl_timestamp_expire(t);
        // Runs for every end event, even when current is the root node: an end without a begin in
        // this frame closes the root.
        close_node(root, e.clock);
        break;
    }
    default: break;
    }
}

// Returns at once, without reading the clock, when the mark is already there, which spares the
// usual case two clock calls.
bool wait_until_written(std::atomic<uint32_t>& written) {
    if (written.load(std::memory_order_acquire)) return true;
    // The 100,000,000 ns allowed are a tenth of a second for this one slot; each slot waited for
    // gets its own deadline.
    const Tick deadline = now() + MAX_WRITER_WAIT_NS;
    while (!written.load(std::memory_order_acquire)) {
        if (now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// [SECTION] Frame end

void end_frame(Tick frame_start) {
    // current_half and the trees are plain data, so only one thread at a time may end a frame,
    // while others go on recording.
    Profiler_State& s = g_state;
    s.current_half ^= 1;
    // A single exchange restarts the slots at 0 and sends new events to the other half, so none
    // falls between. If half 0 had handed out 5 slots, old is 5: half 0 is folded with a count of
    // 5, and the counter now carries SLOT_HALF_BIT.
    uint32_t old = s.slot_counter.exchange(s.current_half ? SLOT_HALF_BIT : 0, std::memory_order_acq_rel);
    uint32_t half = (old & SLOT_HALF_BIT) ? 1 : 0;
    // The counter may have run past the end of the half, as record_event raises it for dropped
    // events too.
    uint32_t count = std::min(old & ~SLOT_HALF_BIT, EVENTS_PER_HALF);
    const bool paused = get_flags() & Flag_Paused;
    // Set before the fold, which may itself finish a frame and advance last. During a pause the
    // shown frame is left alone.
    if (!paused) s.shown = s.last;
    for (uint32_t i = 0; i < count; i++) {
        if (!wait_until_written(g_written[half][i])) continue;
        // Before init and during fini the events are passed over, but their marks are still
        // cleared.
        if (s.initialised) fold_event(g_events[half][i]);
        // Cleared after the fold, so the slot reads as unwritten when its half comes into use
        // again.
        g_written[half][i].store(0, std::memory_order_relaxed);
    }
    // Taken after the fold, so the time spent folding is part of the frame's duration.
    Tick end = now();
    // The marker goes into the half just opened, so it is folded, and closes its frame, at the
    // next end_frame.
    if (get_flags() & Flag_Event_Recording) {
        if (Event* marker = record_event(Event_Kind::Frame_Marker, "Frame Marker", MV_HERE)) {
            // Filled in after the event was marked as written, which works because this same
            // thread reads the marker only at the next end_frame.
            marker->value.tag = Event_Value_Tag::Duration;
            marker->value.duration = end - frame_start;
        }
    }
    if (s.initialised) collect_delayed_gpu_queries();
}

} // namespace qprofiler
