#pragma once
// The profiler is process-wide: every test starts it afresh with the flags
// it needs and finds the frames of the ring through these helpers.

#include <string_view>
#include <vector>

#include "qprofiler/qprofiler.h"

namespace profiler_test {

inline void restart_profiler(uint8_t flags) {
    qprofiler::fini_global_state();
    // Events left from an earlier test are folded away while uninitialised.
    qprofiler::end_frame(qprofiler::now());
    qprofiler::end_frame(qprofiler::now());
    qprofiler::init_global_state(flags);
}

// Frames from the oldest to the newest complete one.
inline std::vector<const qprofiler::Profiler_Frame*> complete_frames() {
    const qprofiler::Profiler_State& s = qprofiler::profiler_state();
    std::vector<const qprofiler::Profiler_Frame*> out;
    if (s.last == s.current) return out; // nothing complete yet
    for (uint32_t i = s.oldest;; i = (i + 1) % qprofiler::FRAME_RING_SIZE) {
        out.push_back(&s.frames[i]);
        if (i == s.last) break;
    }
    return out;
}

inline const qprofiler::Profiler_Frame& last_frame() {
    return qprofiler::profiler_state().frames[qprofiler::profiler_state().last];
}

inline std::vector<const qprofiler::Profile_Node*> children(const qprofiler::Profile_Node& node) {
    std::vector<const qprofiler::Profile_Node*> out;
    for (const qprofiler::Profile_Node* c = node.first_child; c; c = c->next_sibling) out.push_back(c);
    return out;
}

inline std::vector<const qprofiler::Thread_Root*> roots(const qprofiler::Profiler_Frame& frame) {
    std::vector<const qprofiler::Thread_Root*> out;
    for (const qprofiler::Thread_Root* r = frame.roots; r; r = r->next) out.push_back(r);
    return out;
}

} // namespace profiler_test
