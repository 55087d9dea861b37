#pragma once
// What the profiler's own files share; not for other packages.

#include <cstddef>
#include <cstdint>

#include "qprofiler/qprofiler.h"

namespace qprofiler {

Profiler_State& state();
// From the profiler's pool (64 KiB blocks, zeroed, alignment 8).
void* pool_alloc(size_t size);

// FNV-1a 64 chained over the location's file, line, column, procedure and
// the zone name.
uint64_t zone_hash(const base::Source_Location& location, std::string_view name);
// The node id within its frame: FNV-1a 64 of the hash, seeded by the
// frame's node count.
uint64_t node_id(uint64_t hash, uint32_t node_count);
Profile_Node* new_profile_node(uint64_t kind, const Event& event, Thread_Root& root);
// Returns every node of the frame to the free list and expires their
// timestamps; the roots are kept for reuse.
void free_frame(Profiler_Frame& frame);

// Part of the frame end: reads every delayed query the GPU has answered.
void collect_delayed_gpu_queries();
// Stores one answer in the 32-sample ring; the mean of the stored ones.
void add_gpu_sample(Gpu_Query_History& history, Duration duration);
Duration average_duration(const Gpu_Query_History& history);

// Part of `fini_global_state`: deletes the GL queries and the histories.
void fini_gpu_state();

} // namespace qprofiler
