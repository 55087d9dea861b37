/*
 * Brackets stretches of GL commands with timestamp pairs and turns the answered pairs into
 * milliseconds. A begin takes two names from the free list and queues them, an end closes the
 * matching entry, and a later collect reads entries from the front of the queue and recycles their
 * names. All state sits in the caller's struct, and the calls that issue, read or delete queries
 * need a current GL context.
 */
#include "simulator/gpu_queries.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace simulator {

namespace {

// Refills eight names at a time when the list is empty, enough for four begin/end pairs.
uint32_t take_query(Delayed_Gpu_Queries& q) {
    if (q.free.empty()) {
        GLuint names[8] = {};
        glGenQueries(8, names);
        q.free.insert(q.free.end(), std::begin(names), std::end(names));
    }
    uint32_t name = q.free.back();
    q.free.pop_back();
    return name;
}

} // namespace

void begin_delayed_gpu_query(Delayed_Gpu_Queries& q, std::string_view name) {
    if (q.issued.size() >= max_waiting_gpu_queries) {
        q.skipped++;
        return;
    }
    Delayed_Gpu_Query query;
    query.name = std::string(name);
    query.begin = take_query(q);
    query.end = take_query(q);
    glQueryCounter(query.begin, GL_TIMESTAMP);
    q.issued.push_back(std::move(query));
}

void end_delayed_gpu_query(Delayed_Gpu_Queries& q, std::string_view name) {
    // Searching from the newest entry lets nested stretches of the same name close innermost
    // first.
    for (auto it = q.issued.rbegin(); it != q.issued.rend(); ++it) {
        if (it->closed || it->name != name) continue;
        glQueryCounter(it->end, GL_TIMESTAMP);
        it->closed = true;
        return;
    }
}

void collect_delayed_gpu_queries(Delayed_Gpu_Queries& q) {
    size_t done = 0;
    for (; done < q.issued.size(); done++) {
        const Delayed_Gpu_Query& query = q.issued[done];
        // An open entry also holds back the closed ones behind it, so only a finished prefix is
        // erased below.
        if (!query.closed) break;
        GLint available = 0;
        glGetQueryObjectiv(query.end, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) break; // later ones are not answered either
        GLuint64 begin = 0, end = 0;
        // The begin timestamp was issued before the end one, so it is ready too and this read does
        // not stall.
        glGetQueryObjectui64v(query.begin, GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(query.end, GL_QUERY_RESULT, &end);
        auto it = std::find_if(q.latest.begin(), q.latest.end(),
                               [&](const Delayed_Gpu_Time& t) { return t.name == query.name; });
        if (it == q.latest.end()) it = q.latest.insert(q.latest.end(), {query.name, 0, 0});
        // Timestamps are unsigned nanoseconds: a difference of 3,500,000 gives 3.5 ms, and the
        // comparison keeps a reversed pair from wrapping to a huge value.
        it->ms = end >= begin ? double(end - begin) / 1e6 : 0.0;
        it->answers++;
        q.free.push_back(query.begin);
        q.free.push_back(query.end);
    }
    q.issued.erase(q.issued.begin(), q.issued.begin() + std::ptrdiff_t(done));
}

// The pointer refers into `latest`, so a collect that adds a new name, or the fini, can invalidate
// it.
const Delayed_Gpu_Time* latest_gpu_time(const Delayed_Gpu_Queries& q, std::string_view name) {
    for (const Delayed_Gpu_Time& t : q.latest)
        if (t.name == name) return &t;
    return nullptr;
}

void fini_delayed_gpu_queries(Delayed_Gpu_Queries& q) {
    // Names still in flight join the free list so that one call deletes them all.
    for (const Delayed_Gpu_Query& query : q.issued) q.free.insert(q.free.end(), {query.begin, query.end});
    if (!q.free.empty()) glDeleteQueries(GLsizei(q.free.size()), q.free.data());
    q = {};
}

} // namespace simulator
