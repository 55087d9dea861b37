// The GPU side of the profiler: the pool of GL timestamp queries, GPU zones
// with their debug groups, the reading of a GPU node's times, and the
// delayed GPU queries with their rolling averages. Main thread only, with
// the GL context current; nothing here waits for the GPU.
//
// [SECTION] Timestamps
// [SECTION] GPU zones
// [SECTION] GPU nodes
// [SECTION] Delayed GPU queries

#include <epoxy/gl.h>

#include <algorithm>
#include <new>

#include "qui2/qprofiler/qprofiler.h"
#include "qui2/qprofiler/qprofiler_internal.h"

namespace qprofiler {

// [SECTION] Timestamps

OpenGL_Timestamp* opengl_timestamp_create() {
    Profiler_State& s = state();
    if (!s.initialised) return nullptr;
    OpenGL_Timestamp* t = nullptr;
    // A reused timestamp keeps its GL query name, so only new objects need glGenQueries. New ones
    // also go into s.timestamps, which fini_gpu_state walks to delete the queries.
    if (!s.free_timestamps.empty()) {
        t = s.free_timestamps.back();
        s.free_timestamps.pop_back();
    } else {
        t = new (pool_alloc(sizeof(OpenGL_Timestamp))) OpenGL_Timestamp{};
        s.timestamps.push_back(t);
    }
    t->frame_index = int64_t(s.frame_counter);
    t->cpu = now();
    t->gpu = 0;
    // Clears the ready and expired marks of the previous use. Left set, the first would let the
    // result be read before it is there, and the second would keep opengl_timestamp_expire from
    // returning the object to the free list.
    t->flags = 0;
    t->expire_frames = TIMESTAMP_EXPIRE_FRAMES;
    if (t->query == 0) glGenQueries(1, &t->query);
    // Only queues the query: the GPU writes its time once the commands issued before it have
    // finished, so the result is read in a later call.
    glQueryCounter(t->query, GL_TIMESTAMP);
    return t;
}

void opengl_timestamp_expire(OpenGL_Timestamp* timestamp) {
    // The expired mark guards the free list against a second entry for the same object, which
    // would hand one timestamp to two users.
    if (!timestamp || (timestamp->flags & Timestamp_Expired)) return;
    timestamp->flags |= Timestamp_Expired;
    state().free_timestamps.push_back(timestamp);
}

bool opengl_timestamp_available(OpenGL_Timestamp& timestamp) {
    if (timestamp.flags & Timestamp_Ready) return true;
    GLint available = 0;
    glGetQueryObjectiv(timestamp.query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available) timestamp.flags |= Timestamp_Ready;
    return available != 0;
}

namespace {

int64_t timestamp_result(const OpenGL_Timestamp& timestamp) {
    GLuint64 value = 0;
    // Asking for the result makes GL wait if it has not arrived, so callers must first get a yes
    // from opengl_timestamp_available.
    glGetQueryObjectui64v(timestamp.query, GL_QUERY_RESULT, &value);
    return int64_t(value);
}

} // namespace

// [SECTION] GPU zones

namespace {

// One bit of the 64-bit debug_group_pushed per nesting level; deeper levels are counted but push
// no group.
constexpr int32_t MAX_TRACKED_DEPTH = 64;

bool may_push_debug_group(Profiler_State& s, int32_t depth) {
    // Zero means the limit has not been asked yet, and the lower bound of 1 keeps a stored answer
    // from looking like that. A GL limit of 64 gives 63, so depths 0 to 62 may push.
    if (s.max_debug_group_depth == 0) {
        GLint max_depth = 0;
        glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &max_depth);
        // The stack starts with one entry of its own.
        s.max_debug_group_depth = std::max<GLint>(max_depth - 1, 1);
    }
    return depth < std::min(s.max_debug_group_depth, MAX_TRACKED_DEPTH);
}

} // namespace

void begin_gpu_block(std::string_view name, const base::Source_Location& location) {
    Profiler_State& s = state();
    uint8_t flags = get_flags();
    // Depth is counted even when no group is pushed, so an end finds the level of its begin. The
    // bit records whether that level pushed, because the flags can change in between.
    int32_t depth = s.gpu_block_depth++;
    if (depth < MAX_TRACKED_DEPTH) {
        bool push = (flags & Flag_Gl_Debug_Groups) && may_push_debug_group(s, depth);
        uint64_t bit = uint64_t(1) << depth;
        s.debug_group_pushed = push ? s.debug_group_pushed | bit : s.debug_group_pushed & ~bit;
        if (push)
            glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, GLsizei(std::min(name.size(), MAX_NAME_BYTES)),
                             name.data());
    }
    if (flags & Flag_Event_Recording) {
        if (Event* e = record_event(Event_Kind::Begin_OpenGL_Block, name, location)) {
            if (OpenGL_Timestamp* t = opengl_timestamp_create()) {
                e->value.tag = Event_Value_Tag::OpenGL_Timestamp;
                e->value.timestamp = t;
            }
        }
    }
}

void end_gpu_block(std::string_view name, const base::Source_Location& location) {
    Profiler_State& s = state();
    // An end without a begin leaves the depth at 0 and pops nothing.
    if (s.gpu_block_depth > 0) {
        int32_t depth = --s.gpu_block_depth;
        if (depth < MAX_TRACKED_DEPTH) {
            uint64_t bit = uint64_t(1) << depth;
            if (s.debug_group_pushed & bit) glPopDebugGroup();
            s.debug_group_pushed &= ~bit;
        }
    }
    if (get_flags() & Flag_Event_Recording) {
        if (Event* e = record_event(Event_Kind::End_OpenGL_Block, name.empty() ? std::string_view("#END_BLOCK") : name,
                                    location)) {
            if (OpenGL_Timestamp* t = opengl_timestamp_create()) {
                e->value.tag = Event_Value_Tag::OpenGL_Timestamp;
                e->value.timestamp = t;
            }
        }
    }
}

// [SECTION] GPU nodes

bool resolve_gpu_node(Profile_Node& node) {
    OpenGL_Timestamp* begin = node.gpu_begin_timestamp;
    OpenGL_Timestamp* end = node.gpu_end_timestamp;
    // False also covers a node already resolved, whose pointers were cleared; true comes only from
    // the call that fills in the times.
    if (!begin && !end) return false;
    bool begin_gone = !begin || (begin->flags & Timestamp_Expired);
    bool end_gone = !end || (end->flags & Timestamp_Expired);
    if (begin_gone || end_gone) {
        // Half a pair never gives a time: let the other half go as well.
        if (!begin_gone) opengl_timestamp_expire(begin);
        if (!end_gone) opengl_timestamp_expire(end);
        node.gpu_begin_timestamp = node.gpu_end_timestamp = nullptr;
        return false;
    }
    // Too early: both halves stay with the node, so a later call can try again.
    if (!opengl_timestamp_available(*begin) || !opengl_timestamp_available(*end)) return false;
    node.gpu_begin = timestamp_result(*begin);
    node.gpu_end = timestamp_result(*end);
    node.gpu_duration = node.gpu_end - node.gpu_begin;
    opengl_timestamp_expire(begin);
    opengl_timestamp_expire(end);
    // The pool hands these out again: the node must not hold on to them.
    node.gpu_begin_timestamp = node.gpu_end_timestamp = nullptr;
    return true;
}

// [SECTION] Delayed GPU queries

namespace {

Gpu_Query_History* find_history(std::string_view name) {
    auto& map = state().histories;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

} // namespace

Delayed_Gpu_Query begin_delayed_gpu_query(std::string_view name) {
    Delayed_Gpu_Query query;
    query.name = std::string(name);
    if (!state().initialised || !(get_flags() & Flag_Gpu_Queries)) return query;
    // Bounds the unread queries of one name. Without a begin timestamp the matching
    // end_delayed_gpu_query does nothing, so the caller need not treat a skipped query
    // differently.
    if (Gpu_Query_History* history = find_history(name); history && history->pending.size() >= MAX_PENDING_GPU_QUERIES) {
        history->skipped++;
        return query;
    }
    query.begin = opengl_timestamp_create();
    return query;
}

void end_delayed_gpu_query(Delayed_Gpu_Query query) {
    if (!query.begin || !state().initialised) return;
    query.end = opengl_timestamp_create();
    Gpu_Query_History* history = find_history(query.name);
    // The history is made at the first finished query of a name and lives until fini_gpu_state
    // deletes it. The name is copied here, before the query is moved from.
    if (!history) history = state().histories.emplace(query.name, new Gpu_Query_History{}).first->second;
    history->pending.push_back(std::move(query));
}

void collect_delayed_gpu_queries() {
    for (auto& [name, history] : state().histories) {
        std::vector<Delayed_Gpu_Query>& pending = history->pending;
        // Compacts in place and in order. With A and C waiting and B ready, A stays at 0, B is
        // sampled, C moves to 1 and the list is cut to 2.
        size_t kept = 0;
        for (size_t i = 0; i < pending.size(); i++) {
            Delayed_Gpu_Query& q = pending[i];
            // Both are asked, so each remembers a yes for the next frame.
            bool ready = q.begin && q.end;
            ready = ready && opengl_timestamp_available(*q.begin);
            ready = ready && opengl_timestamp_available(*q.end);
            if (!ready) {
                if (kept != i) pending[kept] = std::move(q);
                kept++;
                continue;
            }
            int64_t begin = timestamp_result(*q.begin);
            int64_t end = timestamp_result(*q.end);
            opengl_timestamp_expire(q.begin);
            opengl_timestamp_expire(q.end);
            add_gpu_sample(*history, std::max<int64_t>(end - begin, 0));
        }
        pending.resize(kept);
    }
}

void add_gpu_sample(Gpu_Query_History& history, Duration duration) {
    // A ring: once it is full, a new sample overwrites the oldest, while sample_count stays at
    // GPU_QUERY_HISTORY.
    history.durations[history.next_write] = duration;
    history.next_write = (history.next_write + 1) % GPU_QUERY_HISTORY;
    history.sample_count = std::min(history.sample_count + 1, GPU_QUERY_HISTORY);
}

Duration average_duration(const Gpu_Query_History& history) {
    double sum = 0;
    // The first sample_count slots are the valid ones, and after the ring has wrapped their order
    // does not matter to a mean. With no samples the result is 0 / 1 = 0.
    for (uint32_t i = 0; i < history.sample_count; i++) sum += double(history.durations[i]);
    return Duration(sum / double(std::max<uint32_t>(history.sample_count, 1)));
}

Duration get_average_duration(std::string_view name) {
    const Gpu_Query_History* history = find_history(name);
    return history ? average_duration(*history) : 0;
}

const Gpu_Query_History* gpu_query_history(std::string_view name) { return find_history(name); }

void fini_gpu_state() {
    Profiler_State& s = state();
    for (auto& [name, history] : s.histories) delete history;
    s.histories.clear();
    // Deletes the GL queries, not the timestamp objects, which came from pool_alloc.
    for (OpenGL_Timestamp* t : s.timestamps) {
        if (t->query) glDeleteQueries(1, &t->query);
        t->query = 0;
    }
    s.timestamps = {};
    s.free_timestamps = {};
    s.debug_group_pushed = 0;
    s.gpu_block_depth = 0;
    // Zero makes the next may_push_debug_group ask GL for the limit again.
    s.max_debug_group_depth = 0;
}

} // namespace qprofiler
