#pragma once
// The shader cache and the program table.
//
// The cache holds every built-in GLSL file (simulator/embedded_shaders.h). At
// start-up a file of the same relative path in the `shaders` folder beside
// the executable replaces the built-in text when its content differs; then
// every file's `#include` lines are expanded into one self-contained text,
// with marker comments so compiler line numbers can be traced back:
//
//   // From <including file>(<line>:<column>)
//   // Start #include "<name>"
//   ... the included text, expanded ...
//   // End #include "<name>"
//
// and a second include of a file already pulled in becomes
// "// Skipped: #include "<name>"". The expansion also records whether a file
// is top level (has `#version`) and its compute work-group size.
//
// The programs of the program table are then compiled once, in table order
// (init_programs), or each at its first use (prepare_programs): on a CPU
// driver with an empty shader cache, compiling all of them takes many
// seconds and far more memory than the few a scene uses.
//
// [SECTION] Shader cache
// [SECTION] Programs
// [SECTION] GL utility layer

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simulator/program_table.h"

namespace simulator {

struct Simulator_Context;

// An OpenGL object name.
using Handle = uint64_t;

// [SECTION] Shader cache

struct Cached_Shader {
    std::string_view filename;      // "shaders/Common/enums.glinc"
    std::string_view embedded;      // the built-in text; never freed
    std::string disk_source;        // the disk text, when it replaced the built-in one
    std::string final_source;       // include-expanded text; empty until expanded
    int64_t timestamp = 0;          // last-write time of the disk copy (ns); 0 until seen
    uint64_t source_hash = 0;       // FNV-1 64 of the current source; 0 until computed
    // Indices into the cache: the file itself first, then every file its
    // expansion pulled in, in order of first inclusion, at any depth.
    std::vector<int32_t> dependencies;
    bool loaded_source_overridden = false; // the current source is disk_source
    bool exists = false;                   // a disk copy was found
    bool is_ready = false;                 // expanded since the source last changed
    bool is_compute = false;               // declares local_size_x/y/z
    std::array<uint32_t, 3> local_size{};  // entries not declared stay 0
    bool is_top_level = false;             // has a #version directive
    int64_t num_lines = 0;                 // line feeds in final_source
};

// The current text of a record: the disk text once it replaced the built-in one.
std::string_view shader_source(const Cached_Shader& shader);

// A cache record per built-in file, in table order; derived fields zero.
std::vector<Cached_Shader> make_shader_cache();

// Index of the record named `filename` (the last match), or -1.
int32_t find_cached_shader(std::span<const Cached_Shader> shaders, std::string_view filename);

// Logs "Loading shaders. This could take a while.", compares every record
// with its disk copy under ctx.shader_base_path and expands every record.
void init_shader_cache(Simulator_Context& ctx);

// Takes the disk copy of `shader` when its content differs from the current
// source. An absent disk copy changes nothing; one that cannot be read is
// logged and the current source stays.
void check_shader(Simulator_Context& ctx, Cached_Shader& shader);

// Expands `shader` and stores the result; on failure logs
// "Failed to interpolate shader: <file>" and keeps the previous result.
void update_cached_shader(Simulator_Context& ctx, Cached_Shader& shader);

struct Interpolation_Output {
    std::string text;
    std::vector<int32_t> files; // cache indices, in order of first inclusion
};

// Appends the expansion of `shader` to `out`. False, with a logged reason,
// when an included name is not in the cache ("Unexpected shader: <name>"), an
// #include lacks its string, #version appears twice or a layout lacks "(".
bool interpolate_shader(Simulator_Context& ctx, Cached_Shader& shader, Interpolation_Output& out);

// Drops the built-in text's replacement and reverts to the built-in source
// (used when a disk override does not compile).
void revert_shader_override(Cached_Shader& shader);

// Files whose text is still a stand-in: a minimal body with the right work-
// group size so every program of the table compiles, until the pass that
// owns the file brings the real code. The list shrinks as those arrive.
std::span<const std::string_view> placeholder_shader_files();

// [SECTION] Programs

struct Uniform_Info {
    int32_t location = -1;
    int32_t array_size = 0;
    uint32_t type = 0; // GL type enumerant
    std::string name;
};

// Transparent hashing, so lookups by string_view allocate nothing.
struct Uniform_Name_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Uniform_Map = std::unordered_map<std::string, Uniform_Info, Uniform_Name_Hash, std::equal_to<>>;

// A build of a compute program with extra `#define` lines (see
// use_program_variant). Key 0 is the table's own build.
struct Program_Variant {
    uint64_t key = 0;
    Handle handle = 0;
    Uniform_Map uniforms;
    std::array<uint32_t, 3> local_size{};
    std::string defines; // the define lines it was built with
};

// One entry of the context's program table. `kind` is the variant tag: a
// compute program uses filename_compute / shader_compute, a raster program
// the vertex and fragment pair; the Invalid entry holds none.
struct Program {
    Program_Kind kind = Program_Kind::None;
    Handle handle = 0;
    Uniform_Map uniforms;
    bool is_ready = false;
    std::string_view filename_compute;
    std::string_view filename_vertex;
    std::string_view filename_fragment;
    // The work-group size of the linked compute program, as GL reports it.
    std::array<uint32_t, 3> local_size{};
    int32_t shader_compute = -1; // cache indices, resolved by init_programs or prepare_programs
    int32_t shader_vertex = -1;
    int32_t shader_fragment = -1;
    int64_t consts[max_program_consts] = {};
    int64_t consts_cnt = 0;
    // The build in `handle` (0: the table's), and the other builds made so
    // far, kept for the next switch back.
    uint64_t variant_key = 0;
    std::string variant_defines; // the define lines of the build in `handle`
    std::vector<Program_Variant> variants;
};

using Program_Table = std::array<Program, program_type_count>;

// The context's copy of the start-up program table; nothing compiled.
Program_Table make_program_table();

// The source of a compute program: every "COOL_COMPILE_TIME_CONSTANT<k>" of
// `final_source` replaced by the decimal text of consts[k], for k below
// min(consts_cnt, 8). A plain text replacement, anywhere in the text.
std::string substitute_constants(std::string_view final_source, const int64_t* consts, int64_t consts_cnt);

// Compiles every entry of ctx.programs in table order, reporting progress
// ("Processing shader %02d/%02d %s"). A program whose files came from disk
// overrides and does not compile is logged and built again from the built-in
// texts; any other failure ends the program.
void init_programs(Simulator_Context& ctx);

// Resolves the shader files of every entry of ctx.programs and compiles
// none: each is built at its first use (ensure_program), its variants
// straight from the resolved source.
void prepare_programs(Simulator_Context& ctx);

// True when the entry holds a build, after building the table's build if it
// holds none yet (with init_programs's fallback from overrides that do not
// compile, and its end of the program for built-in texts that do not).
// False for an empty entry. use_program and the passes that check a program
// before their work call it.
bool ensure_program(Simulator_Context& ctx, Program_Type type);

// True when the entry names a program (not an empty entry), built or not:
// passes check it before their work, and use_program builds it when needed.
inline bool program_available(const Program_Table& programs, Program_Type type) {
    return programs[size_t(type)].kind != Program_Kind::None;
}

// Builds one entry; false (the listing already logged) when it does not
// compile or link. Entry 0 and other empty entries succeed without a program.
bool build_program(Simulator_Context& ctx, Program_Type type);

// Deletes every program and clears its uniforms.
void fini_programs(Simulator_Context& ctx);

// Program variants. llvmpipe runs every branch of a kernel, taken or not, so
// a pass whose scene leaves a feature off runs faster with a build of its
// program that lacks that feature's code. `defines` holds "#define NAME
// VALUE" lines (or is empty for the table's build); they go right after the
// #version line of the expanded source. The entry of `type` then holds that
// build (handle, uniforms, work-group size), compiled on first use and kept;
// uniform values are per build, so the caller sets them after the switch.
// False, with the entry unchanged, when the entry is not a ready compute
// program or the variant does not compile (logged once per variant).
bool use_program_variant(Simulator_Context& ctx, Program_Type type, std::string_view defines);

// The variant's key: FNV-1a 64 of the define lines, 0 for none.
uint64_t program_variant_key(std::string_view defines);

// `source` with `defines` inserted after the line of its first #version
// directive (before everything when it has none).
std::string insert_defines(std::string_view source, std::string_view defines);

// Variants kept per program besides the current one; the oldest goes first.
// An export with many capture types renders one raymarch layer (one build)
// after the other every frame: room for all 25 layers.
inline constexpr size_t max_program_variants = 32;

// Logs (debug level) the lines of the shader's expanded source around every
// line that a driver message names, the named line marked "-->", then the
// location "<base>/<file>(<line>:0) <text>".
void handle_shader_error(Simulator_Context& ctx, std::string_view message, const Cached_Shader& shader);

// [SECTION] GL utility layer

// The stage value of a failed link.
inline constexpr int32_t link_stage = -1;

// The text to hand the driver for `source`: the same lines, with the '#'
// taken from every "#include" that follows "//" on its line (the marker
// comments of the expansion above). Mesa skips compiling a text that its
// disk shader cache says compiled before only when "#include" appears
// nowhere in it, comments included, so with the markers as they are every
// build compiled its text in full again. An "#include" outside a line
// comment stays, and still fails as a directive.
std::string driver_shader_text(std::string_view source);

// Compiles one shader from one text (driver_shader_text of it); 0 on failure,
// with the info log kept as the latest compile message and written to
// stderr as "Error in <stage>:\n<log>".
uint32_t gl_compile_shader(uint32_t stage, std::string_view source);
// Links the shaders into a program; 0 on failure (latest link message, stage -1).
uint32_t gl_link_program(std::span<const uint32_t> shaders);
Uniform_Map get_uniforms_from_program(uint32_t program);

// This thread's latest failure messages and the stage that failed.
const std::string& latest_compile_message();
const std::string& latest_link_message();
int32_t latest_failure_stage();

} // namespace simulator
