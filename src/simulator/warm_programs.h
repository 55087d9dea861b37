#pragma once
// Warming the compute programs of the first frames on worker threads.
//
// llvmpipe generates a compute program's machine code at its first
// dispatch, not at the link, for the kinds of textures and images bound
// then (formats, targets, filters, wrap modes, whether each axis is a power
// of two), on the dispatching thread, and stores it in Mesa's disk shader
// cache under the shader and that state. With an empty cache this is most
// of the first picture's wait. The same program text dispatched with the
// same kinds of bindings on another context leaves a cache entry that the
// main context's first dispatch then finds.
//
// The warm-up list holds such dispatches: a program, its define lines and
// the shapes of what each sampler and image uniform had bound. At start-up
// worker threads, each with a context of its own (nothing shared with the
// main one), go down the list in order, build each program and dispatch one
// work group over small stand-in textures of the same kinds. The main
// thread's first dispatch of a program a worker is warming waits for it; one
// no worker has reached yet is left to the main thread (and the workers
// skip it). Nothing the main context computes changes.
//
// The built-in list is a recording (record_dispatch) of the default
// project's first frames: warm_programs.txt beside this file, embedded at
// build time. MIREVALE_RECORD_WARM_LIST=<file> makes the application write
// the list of its own run at quit.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "simulator/program_table.h"

namespace simulator {

struct Simulator_Context;

// What a sampler or image uniform had bound. For a sampler: the texture's
// target, internal format, level-0 size, defined levels and sampling
// parameters. For an image: also the bound level, layering and access, and
// the image format.
struct Warm_Binding {
    bool image = false;
    std::string uniform;  // the uniform's name, "name[i]" for an array element
    int32_t unit = 0;
    uint32_t target = 0;  // GL_TEXTURE_2D ...; 0: nothing bound
    uint32_t internal_format = 0;
    int32_t size[3] = {1, 1, 1};
    int32_t levels = 1;
    uint32_t min_filter = 0, mag_filter = 0;
    uint32_t wrap[3] = {0, 0, 0};
    uint32_t compare_mode = 0;
    int32_t level = 0;    // images only
    bool layered = false;
    int32_t layer = 0;
    uint32_t access = 0;
    uint32_t format = 0;
};

struct Warm_Dispatch {
    Program_Type type = Program_Type::Invalid;
    std::string defines; // "#define NAME VALUE" lines, empty for the table's build
    std::vector<Warm_Binding> bindings;
};

// One dispatch as a line of the list (no line feed): the program's name,
// the define lines joined by ';', then one field per binding, tab-separated.
std::string format_warm_dispatch(const Warm_Dispatch& d);

// The list's lines in order; '#' lines and empty lines are skipped. A line
// that does not read (an unknown program, a malformed field, a size or
// level out of range) is left out and counted in `*rejected`.
std::vector<Warm_Dispatch> parse_warm_list(std::string_view text, int64_t* rejected);

// The built-in list (the default project's first frames).
std::string_view builtin_warm_list();

// Dispatches recorded from the main context, each distinct one once, in the
// order of first dispatch, with how long that first dispatch took (with an
// empty shader cache: mostly the driver's code generation).
struct Warm_Recording {
    std::vector<std::string> lines;
    std::vector<double> seconds; // per line
    std::unordered_set<std::string> seen;
    int64_t timing = -1;         // the line whose first dispatch is under way
    double timing_start = 0;
};

// Adds the current dispatch of `type` (its program current, its textures
// and images bound) to ctx.warm_recording. Reads GL state only.
void record_dispatch(Simulator_Context& ctx, Program_Type type);

// After the dispatch record_dispatch saw: a new line's first dispatch is
// timed to its end (waits for the GPU).
void record_dispatch_end(Simulator_Context& ctx);

// The list as the workers take it, one line each after a '#' header: the
// lines whose first dispatch took at least a quarter of the longest's
// first, longest first, since those decide when the warm-up is done and
// each needs a worker of its own from the start; then the rest in the order
// of first dispatch, which is the order the first frames need them.
std::string warm_list_text(const Warm_Recording& recording);

// Sets each sampler and image uniform of `program` to its listed unit and
// binds there a stand-in of the listed kind: small, but for llvmpipe's code
// the same as what the recording saw. Returns the stand-ins, for the caller
// to unbind and delete.
std::vector<uint32_t> bind_warm_stand_ins(uint32_t program, const Warm_Dispatch& d);

struct Warm_Up;

struct Warm_Up_Options {
    int32_t threads = 2;
    bool debug_contexts = false; // tests: GL errors are counted (Warm_Up_Counts::gl_errors)
};

// Starts the workers over `list`; the main context is current. The program
// texts are made here, from the context's shader cache, so the workers read
// nothing of the context. A worker whose context has another renderer than
// the main one does nothing. Null
// (and a logged reason) when no worker context could be made, Mesa's disk
// cache is switched off (MESA_SHADER_CACHE_DISABLE) or the list is empty.
Warm_Up* start_warm_up(Simulator_Context& ctx, std::vector<Warm_Dispatch> list, Warm_Up_Options options);

// Tells the workers to stop after the dispatch each has in hand, joins them,
// destroys their contexts and frees `warm_up`. Null is fine.
void stop_warm_up(Warm_Up* warm_up);

// The main thread, before dispatching `type` in its build `variant_key`:
// waits while a worker warms that build; a build no worker has reached yet
// is taken off the workers' list. Cheap once the build has been seen.
void before_warm_dispatch(Warm_Up& warm_up, Program_Type type, uint64_t variant_key);

struct Warm_Up_Counts {
    int64_t entries = 0;
    int64_t warmed = 0;   // dispatched by a worker
    int64_t taken = 0;    // left to the main thread
    int64_t failed = 0;   // did not compile on the worker
    int64_t gl_errors = 0;
    bool finished = false; // every worker is done with the list
};
Warm_Up_Counts warm_up_counts(const Warm_Up& warm_up);

// Waits until every worker is done with the list (tests).
void wait_for_warm_up(Warm_Up& warm_up);

} // namespace simulator
