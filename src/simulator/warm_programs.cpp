// The program warm-up (warm_programs.h).
//
// [SECTION] The list's text
// [SECTION] Recording
// [SECTION] Workers

#include "simulator/warm_programs.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unordered_map>

#include "base/context.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/shader_programs.h"

namespace simulator {

// Builds compute programs on worker threads with their own GL contexts, so that the driver's disk
// cache already holds the code when the main context first dispatches them. A text list names each
// program variant and the textures and images it binds; recording produces that text from live
// dispatches and the parser reads it back. start_warm_up turns the parsed list into entries and
// starts the workers, and stop_warm_up ends them. In between, the main thread calls
// before_warm_dispatch ahead of a dispatch, which claims entries no worker has begun and waits for
// those being built. Entry states are shared under one mutex.
extern const unsigned char warm_programs_txt[];
extern const size_t warm_programs_txt_size;

// The view points straight into the embedded array, with no copy and no terminator; the separate
// size is what ends it.
std::string_view builtin_warm_list() {
    return {reinterpret_cast<const char*>(warm_programs_txt), warm_programs_txt_size};
}

// [SECTION] The list's text

namespace {

// Sizes and levels a list may name; the stand-ins are far smaller.
constexpr int32_t max_list_size = 1 << 16;
// The recording clamps texture sizes, level counts and units to these same limits, so those values
// of a described texture pass the range checks of parse_binding when the list is read back.
constexpr int32_t max_list_levels = 16;
constexpr int32_t max_list_unit = 256;

// Empty pieces are kept: an empty text gives one empty piece, and a trailing separator gives an
// empty last one. parse_warm_list skips the empty lines, while parse_binding rejects the empty
// word that a doubled blank leaves. The pieces are views, so the text has to outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Takes plain decimal digits only, with no sign or blanks. Twelve digits stay far below the
// int64_t limit, so the sum cannot overflow before the range check. *out is written only on
// success.
bool read_number(std::string_view s, int64_t lo, int64_t hi, int64_t* out) {
    if (s.empty() || s.size() > 12) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Brackets and dots admit array elements and struct members such as "a[2].b". Blanks and tabs are
// refused, as they separate the words and fields of a line.
bool valid_uniform_name(std::string_view s) {
    if (s.empty() || s.size() > 255) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '[' || c == ']' || c == '.')) return false;
    return true;
}

// "t|i name unit target internal w h d levels min mag wrap_s wrap_t wrap_r compare [level layered layer access format]"
bool parse_binding(std::string_view field, Warm_Binding* b) {
    // The word count is fixed by the kind: a texture has 15 words (kind, name and 13 numbers), an
    // image 20 (5 numbers more). Any other count rejects the binding.
    std::vector<std::string_view> w = split(field, ' ');
    if (w.empty() || (w[0] != "t" && w[0] != "i")) return false;
    b->image = w[0] == "i";
    if (w.size() != (b->image ? 20u : 15u) || !valid_uniform_name(w[1])) return false;
    b->uniform = std::string(w[1]);
    int64_t v[18] = {};
    constexpr int64_t enum_max = 0xFFFFFF;
    const int64_t hi[18] = {max_list_unit, enum_max, enum_max, max_list_size, max_list_size, max_list_size,
                            max_list_levels, enum_max, enum_max, enum_max, enum_max, enum_max, enum_max,
                            max_list_levels - 1, 1, max_list_size, enum_max, enum_max};
    const int64_t lo[18] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 2; i < w.size(); i++)
        if (!read_number(w[i], lo[i - 2], hi[i - 2], &v[i - 2])) return false;
    b->unit = int32_t(v[0]);
    b->target = uint32_t(v[1]);
    b->internal_format = uint32_t(v[2]);
    for (int a = 0; a < 3; a++) b->size[a] = int32_t(v[3 + a]);
    b->levels = int32_t(v[6]);
    b->min_filter = uint32_t(v[7]);
    b->mag_filter = uint32_t(v[8]);
    for (int a = 0; a < 3; a++) b->wrap[a] = uint32_t(v[9 + a]);
    b->compare_mode = uint32_t(v[12]);
    if (b->image) {
        b->level = int32_t(v[13]);
        b->layered = v[14] != 0;
        b->layer = int32_t(v[15]);
        b->access = uint32_t(v[16]);
        b->format = uint32_t(v[17]);
        if (b->target != 0 && b->level >= b->levels) return false;
    }
    return true;
}

// The search starts at 1, so the type with value 0 can never be named by a list. On failure *type
// is left as it was.
bool find_program_type(std::string_view name, Program_Type* type) {
    for (size_t i = 1; i < program_type_count; i++) {
        if (name == program_type_name(Program_Type(i))) {
            *type = Program_Type(i);
            return true;
        }
    }
    return false;
}

} // namespace

// Writes the form parse_warm_list reads: type, defines and one field for each binding, separated
// by tabs. The defines' newlines become semicolons to keep the dispatch on one line. The result is
// also the key by which record_dispatch recognises repeats, so everything that tells two
// dispatches apart has to be in it.
std::string format_warm_dispatch(const Warm_Dispatch& d) {
    std::string line = program_type_name(d.type);
    line += '\t';
    for (char c : d.defines) line += c == '\n' ? ';' : c;
    for (const Warm_Binding& b : d.bindings) {
        char text[400];
        int n = std::snprintf(text, sizeof text, "\t%c %s %d %u %u %d %d %d %d %u %u %u %u %u %u", b.image ? 'i' : 't',
                              b.uniform.c_str(), b.unit, b.target, b.internal_format, b.size[0], b.size[1], b.size[2],
                              b.levels, b.min_filter, b.mag_filter, b.wrap[0], b.wrap[1], b.wrap[2], b.compare_mode);
        // snprintf returns the length it wanted to write, which can exceed the buffer, or a
        // negative number on failure. The clamp keeps the append to the 0 to 399 characters that
        // are really there.
        line.append(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
        if (b.image) {
            n = std::snprintf(text, sizeof text, " %d %d %d %u %u", b.level, b.layered ? 1 : 0, b.layer, b.access, b.format);
            line.append(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
        }
    }
    return line;
}

// A bad line is dropped whole and counted, and the lines after it are still read. Blank lines and
// lines starting with # count as neither good nor bad. `rejected` may be null.
std::vector<Warm_Dispatch> parse_warm_list(std::string_view text, int64_t* rejected) {
    std::vector<Warm_Dispatch> out;
    int64_t bad = 0;
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string_view> fields = split(line, '\t');
        Warm_Dispatch d;
        // The order of the tests matters: the table is indexed with d.type only after
        // find_program_type has set it. A line with no bindings is valid, but the defines field
        // has to be there even when empty.
        bool ok = fields.size() >= 2 && find_program_type(fields[0], &d.type) &&
                  program_table[size_t(d.type)].kind == Program_Kind::Compute;
        if (ok) {
            // Undoes format_warm_dispatch: "#define A 1;#define B 2;" becomes two lines, each with
            // its newline. Defines that are not empty must end in a semicolon, so a last define
            // cut short rejects the line.
            for (char c : fields[1]) d.defines += c == ';' ? '\n' : c;
            if (!d.defines.empty() && d.defines.back() != '\n') ok = false;
        }
        // The first bad binding ends the loop. It is still pushed, which does no harm because d is
        // then discarded.
        for (size_t i = 2; ok && i < fields.size(); i++) {
            Warm_Binding b;
            ok = parse_binding(fields[i], &b);
            d.bindings.push_back(std::move(b));
        }
        if (ok) out.push_back(std::move(d));
        else bad += 1;
    }
    if (rejected) *rejected = bad;
    return out;
}

// [SECTION] Recording

namespace {

// Returns 0 for a type that is not one of these samplers; record_dispatch then leaves the uniform
// out unless it is an image.
uint32_t sampler_target(uint32_t type) {
    switch (type) {
    case GL_SAMPLER_1D: return GL_TEXTURE_1D;
    case GL_SAMPLER_1D_ARRAY: return GL_TEXTURE_1D_ARRAY;
    case GL_SAMPLER_2D: return GL_TEXTURE_2D;
    case GL_SAMPLER_2D_ARRAY: return GL_TEXTURE_2D_ARRAY;
    case GL_SAMPLER_3D: return GL_TEXTURE_3D;
    default: return 0;
    }
}

uint32_t binding_query(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_1D_ARRAY: return GL_TEXTURE_BINDING_1D_ARRAY;
    case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    default: return GL_TEXTURE_BINDING_3D;
    }
}

bool is_image_type(uint32_t type) {
    switch (type) {
    case GL_IMAGE_1D: case GL_IMAGE_1D_ARRAY: case GL_IMAGE_2D: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_3D:
    case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D:
        return true;
    default: return false;
    }
}

// The texture's target, format, size, levels and sampling parameters.
void describe_texture(GLuint texture, Warm_Binding& b) {
    // All queries name the texture directly, so describing it changes no binding of the main
    // context.
    GLint v = 0;
    glGetTextureParameteriv(texture, GL_TEXTURE_TARGET, &v);
    b.target = uint32_t(v);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
    b.internal_format = uint32_t(v);
    const GLenum size_names[3] = {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_DEPTH};
    for (int a = 0; a < 3; a++) {
        glGetTextureLevelParameteriv(texture, 0, size_names[a], &v);
        b.size[a] = std::clamp<int32_t>(v, 1, max_list_size);
    }
    // The level count is found by probing: a level that was never made reports width 0. With
    // levels 0, 1 and 2 present, the loop stops at 3, which is the count.
    b.levels = 1;
    for (; b.levels < max_list_levels; b.levels++) {
        glGetTextureLevelParameteriv(texture, b.levels, GL_TEXTURE_WIDTH, &v);
        if (v <= 0) break;
    }
    glGetTextureParameteriv(texture, GL_TEXTURE_MIN_FILTER, &v);
    b.min_filter = uint32_t(v);
    glGetTextureParameteriv(texture, GL_TEXTURE_MAG_FILTER, &v);
    b.mag_filter = uint32_t(v);
    const GLenum wrap_names[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int a = 0; a < 3; a++) {
        glGetTextureParameteriv(texture, wrap_names[a], &v);
        b.wrap[a] = uint32_t(v);
    }
    glGetTextureParameteriv(texture, GL_TEXTURE_COMPARE_MODE, &v);
    b.compare_mode = uint32_t(v);
}

// A stand-in axis: the recorded size where it is the texture's largest
// (the level count follows from it), else 1 for a power of two and 3 for
// any other size, as llvmpipe's code depends only on that.
int32_t stand_in_axis(int32_t size, int32_t largest) {
    // A 1920 x 1080 texture becomes 1920 x 3, and a 128 x 64 x 100 one becomes 128 x 1 x 3.
    // Applying the rule to its own result changes nothing, so make_stand_in can reduce a recorded
    // binding again.
    if (size == largest) return size;
    return (size & (size - 1)) == 0 ? 1 : 3;
}

// The binding as its stand-in has it: the layers of an array kept, the
// other axes by stand_in_axis (an image of one level has every axis
// reduced); an image's sampling parameters, which its
// loads and stores do not use, are 0. Dispatches that differ in nothing
// llvmpipe's code depends on give one line.
void reduce_to_stand_in(Warm_Binding& b) {
    // The axis that counts layers in an array texture, or -1 for the other targets. It is neither
    // reduced nor considered for the largest size, because layers do not shrink from level to
    // level.
    const int32_t layers_axis = b.target == GL_TEXTURE_1D_ARRAY ? 1 : b.target == GL_TEXTURE_2D_ARRAY ? 2 : -1;
    // An image of one level has no level count to keep.
    int32_t largest = b.image && b.levels == 1 ? 0 : 1;
    // With `largest` at 0 the loop is skipped and no axis can equal it, so a one-level image of
    // 256 x 256 x 100 becomes 1 x 1 x 3.
    for (int a = 0; a < 3 && largest > 0; a++)
        if (a != layers_axis) largest = std::max(largest, b.size[a]);
    for (int a = 0; a < 3; a++)
        if (a != layers_axis) b.size[a] = stand_in_axis(b.size[a], largest);
    if (!b.image) return;
    b.min_filter = b.mag_filter = b.compare_mode = 0;
    b.wrap[0] = b.wrap[1] = b.wrap[2] = 0;
}

} // namespace

// Must run with the dispatch's program, uniforms and bindings already set, as it reads them back
// from GL, and before the dispatch itself, as it starts the clock. ctx.warm_recording must not be
// null.
void record_dispatch(Simulator_Context& ctx, Program_Type type) {
    const Program& p = ctx.programs[size_t(type)];
    Warm_Dispatch d;
    d.type = type;
    d.defines = p.variant_defines;
    GLint active = 0;
    // The loop below switches the active unit to query texture bindings; this value puts it back,
    // so that the frame's later GL calls find the unit they expect.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // In name order, so one state gives one line.
    std::vector<const Uniform_Info*> uniforms;
    for (const auto& [name, info] : p.uniforms) uniforms.push_back(&info);
    std::sort(uniforms.begin(), uniforms.end(), [](const Uniform_Info* a, const Uniform_Info* b) { return a->name < b->name; });
    for (const Uniform_Info* info : uniforms) {
        const uint32_t target = sampler_target(info->type);
        const bool image = is_image_type(info->type);
        if (!target && !image) continue;
        // GL reports an array uniform under the name of its first element. Without the suffix, an
        // array "tex[0]" of 3 gives bindings tex[0], tex[1] and tex[2], read from consecutive
        // locations; a uniform that is no larger array keeps its name as reported.
        const std::string base_name = info->name.ends_with("[0]") ? info->name.substr(0, info->name.size() - 3) : info->name;
        for (int32_t i = 0; i < std::max(info->array_size, 1); i++) {
            Warm_Binding b;
            b.image = image;
            b.uniform = info->array_size > 1 ? base::format("%s[%d]", base_name.c_str(), i) : info->name;
            GLint unit = 0;
            glGetUniformiv(GLuint(p.handle), info->location + i, &unit);
            b.unit = std::clamp<int32_t>(unit, 0, max_list_unit);
            GLint texture = 0;
            if (image) {
                glGetIntegeri_v(GL_IMAGE_BINDING_NAME, GLuint(b.unit), &texture);
            } else {
                glActiveTexture(GLenum(GL_TEXTURE0 + b.unit));
                glGetIntegerv(binding_query(target), &texture);
            }
            // A unit with nothing bound is recorded too, with target 0, so that the worker leaves
            // it empty just as the main context did.
            if (texture) describe_texture(GLuint(texture), b);
            else b.target = 0;
            // Reducing before the line is formatted lets sizes that make no difference collapse:
            // 1920 x 1080 and 1920 x 900 both record as 1920 x 3.
            reduce_to_stand_in(b);
            if (image) {
                GLint v = 0;
                glGetIntegeri_v(GL_IMAGE_BINDING_LEVEL, GLuint(b.unit), &v);
                b.level = std::clamp<int32_t>(v, 0, b.levels - 1);
                glGetIntegeri_v(GL_IMAGE_BINDING_LAYERED, GLuint(b.unit), &v);
                b.layered = v != 0;
                glGetIntegeri_v(GL_IMAGE_BINDING_LAYER, GLuint(b.unit), &v);
                b.layer = std::clamp<int32_t>(v, 0, max_list_size);
                glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, GLuint(b.unit), &v);
                b.access = uint32_t(v);
                glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, GLuint(b.unit), &v);
                b.format = uint32_t(v);
            }
            d.bindings.push_back(std::move(b));
        }
    }
    glActiveTexture(GLenum(active));
    std::string line = format_warm_dispatch(d);
    Warm_Recording& r = *ctx.warm_recording;
    // A repeated dispatch leaves here without starting a timing, so record_dispatch_end returns
    // early and does not stall the frame with glFinish.
    if (!r.seen.insert(line).second) return;
    r.lines.push_back(std::move(line));
    r.seconds.push_back(0);
    // The two vectors grow together, so this index is valid in both. The clock is read last, which
    // keeps the state queries above out of the measured time.
    r.timing = int64_t(r.lines.size()) - 1;
    r.timing_start = platform::seconds_since_start();
}

void record_dispatch_end(Simulator_Context& ctx) {
    Warm_Recording& r = *ctx.warm_recording;
    if (r.timing < 0) return;
    // Waits for the dispatch to complete, so that the time includes the build the driver does on
    // first use and not just the call that queued it.
    glFinish();
    r.seconds[size_t(r.timing)] = platform::seconds_since_start() - r.timing_start;
    r.timing = -1;
}

std::string warm_list_text(const Warm_Recording& r) {
    const size_t n = std::min(r.lines.size(), r.seconds.size());
    const double longest = n ? *std::max_element(r.seconds.begin(), r.seconds.begin() + ptrdiff_t(n)) : 0.0;
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++) order[i] = i;
    // With a longest build of 8 s, those of 2 s and more count as long. Starting them first keeps
    // a long build from being left to a single worker at the end. If no time was measured, no line
    // counts as long and the recorded order stands.
    auto long_build = [&](size_t i) { return longest > 0 && r.seconds[i] * 4 >= longest; };
    // Long builds sort by falling time; the others compare as equal, and the stable sort then
    // keeps them in recorded order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (long_build(a) != long_build(b)) return long_build(a);
        return long_build(a) && r.seconds[a] > r.seconds[b];
    });
    std::string text = "# The program warm-up list (simulator/warm_programs.h): the default project's first frames, recorded with\n"
                       "#   MESA_SHADER_CACHE_DIR=$(mktemp -d) MIREVALE_RECORD_WARM_LIST=<file> mirevale --nosplash "
                       "examples/default_project.mrv   (quit after the first picture)\n"
                       "# An empty shader cache makes each line's first dispatch time its build: the builds that took at "
                       "least a quarter of the longest come first, longest first, then the rest in the frames' order.\n";
    for (size_t i : order) text += r.lines[i] + "\n";
    return text;
}

// [SECTION] Workers

namespace {

// A worker takes an entry from Pending to Warming and then to Warmed or Failed; the main thread
// takes it from Pending to Taken. No entry goes back, and each change is made under
// Warm_Up::mutex.
enum class Entry_State : uint8_t { Pending, Warming, Warmed, Taken, Failed };

struct Warm_Entry {
    Warm_Dispatch dispatch;
    std::string text; // the program's full source, as the main thread hands it to the driver
    uint64_t key = 0; // program_variant_key(defines)
    Entry_State state = Entry_State::Pending;
};

} // namespace

// Shared by the main thread and the workers, which hold a plain pointer to it, so it may be
// deleted only after they are joined. `entries` is not resized once they run, which keeps their
// pointers into it valid outside the lock. `mutex` guards the entry states, `next` and `running`;
// the texts, dispatches, keys and `renderer` are fixed before the first thread starts.
struct Warm_Up {
    std::vector<Warm_Entry> entries;
    platform::Worker_Gl gl;
    std::vector<std::thread> threads;
    mutable std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;          // the first entry no worker has looked at
    int32_t running = 0;      // workers not yet done with the list
    // Read between entries only, so a build already under way is finished first.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> gl_errors{0};
    // The main context's renderer: a worker context of another driver (the
    // surfaceless display of a machine whose window runs on a different
    // one) would fill a cache the main context never reads.
    std::string renderer;
    // Main thread only: the (type, key) pairs it has dispatched.
    std::unordered_set<uint64_t> seen;
    bool settled = false;     // main thread: nothing left to wait for
};

namespace {

// The multiplier is odd, so different variant keys give different products; the type is then mixed
// into the low bits.
uint64_t seen_key(Program_Type type, uint64_t variant_key) {
    return variant_key * 0x9E3779B97F4A7C15ull ^ uint64_t(type);
}

// The driver calls this on a worker's context, and several workers share the counter, hence the
// atomic. Relaxed order is enough, as nothing else is read on the strength of the count.
void GLAPIENTRY count_errors(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar*, const void* user) {
    if (type == GL_DEBUG_TYPE_ERROR)
        static_cast<std::atomic<int64_t>*>(const_cast<void*>(user))->fetch_add(1, std::memory_order_relaxed);
}

// A pixel format the internal format accepts (no pixels are passed).
GLenum pixel_format(GLenum internal) {
    // GL rejects an upload whose format does not suit the internal format, even when no pixels are
    // passed: integer formats need an _INTEGER format and depth formats a depth one.
    switch (internal) {
    case GL_R8I: case GL_R8UI: case GL_R16I: case GL_R16UI: case GL_R32I: case GL_R32UI:
    case GL_RG8I: case GL_RG8UI: case GL_RG16I: case GL_RG16UI: case GL_RG32I: case GL_RG32UI:
    case GL_RGBA8I: case GL_RGBA8UI: case GL_RGBA16I: case GL_RGBA16UI: case GL_RGBA32I: case GL_RGBA32UI:
        return GL_RED_INTEGER;
    case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32F: return GL_DEPTH_COMPONENT;
    default: return GL_RED;
    }
}

// A stand-in texture of the binding's kind, left unbound. Its levels are
// made through the active unit, whose binding of that target is put back
// afterwards: a sampler's stand-in bound there before must stay, or the
// dispatch would sample nothing at that unit and leave the driver a cache
// entry for state the main context never has.
GLuint make_stand_in(const Warm_Binding& b) {
    GLint previous = 0;
    glGetIntegerv(binding_query(b.target), &previous);
    GLuint t = 0;
    glCreateTextures(GLenum(b.target), 1, &t);
    Warm_Binding reduced = b;
    // Lists need not hold reduced sizes, so the size is reduced here as well. The level count and
    // sampling parameters are taken from b itself.
    reduce_to_stand_in(reduced);
    const int32_t* s = reduced.size;
    const GLenum format = GLenum(b.internal_format);
    const GLenum pixels = pixel_format(format);
    const GLenum type = pixels == GL_RED_INTEGER ? GL_INT : GL_FLOAT;
    // Mutable levels, as the textures they stand for.
    glBindTexture(GLenum(b.target), t);
    // Each level halves the axes down to 1, but an array's layer count goes in unshifted: a 64 x 1
    // array of 6 layers has 8 x 1 at level 3, still with 6 layers.
    for (int32_t l = 0; l < b.levels; l++) {
        const int32_t w = std::max(s[0] >> l, 1), h = std::max(s[1] >> l, 1), d = std::max(s[2] >> l, 1);
        switch (b.target) {
        case GL_TEXTURE_1D: glTexImage1D(GL_TEXTURE_1D, l, GLint(format), w, 0, pixels, type, nullptr); break;
        case GL_TEXTURE_1D_ARRAY: glTexImage2D(GL_TEXTURE_1D_ARRAY, l, GLint(format), w, s[1], 0, pixels, type, nullptr); break;
        case GL_TEXTURE_2D: glTexImage2D(GL_TEXTURE_2D, l, GLint(format), w, h, 0, pixels, type, nullptr); break;
        case GL_TEXTURE_2D_ARRAY: glTexImage3D(GL_TEXTURE_2D_ARRAY, l, GLint(format), w, h, s[2], 0, pixels, type, nullptr); break;
        default: glTexImage3D(GL_TEXTURE_3D, l, GLint(format), w, h, d, 0, pixels, type, nullptr); break;
        }
    }
    glBindTexture(GLenum(b.target), GLuint(previous));
    // An image's sampling parameters are 0 (left at their defaults).
    const GLenum names[6] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                             GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_COMPARE_MODE};
    const uint32_t values[6] = {b.min_filter, b.mag_filter, b.wrap[0], b.wrap[1], b.wrap[2], b.compare_mode};
    // A 0 is no valid filter or wrap mode and is skipped, but for the compare mode it is GL_NONE
    // and is set.
    for (int i = 0; i < 6; i++)
        if (values[i] != 0 || names[i] == GL_TEXTURE_COMPARE_MODE) glTextureParameteri(t, names[i], GLint(values[i]));
    return t;
}

} // namespace

// Returns the textures made, which the caller has to delete once the dispatch is done. The
// uniforms are set through the program's name, so it need not be current.
std::vector<uint32_t> bind_warm_stand_ins(uint32_t program, const Warm_Dispatch& d) {
    std::vector<uint32_t> textures;
    for (const Warm_Binding& b : d.bindings) {
        const GLint location = glGetUniformLocation(program, b.uniform.c_str());
        // The unit is set even for a binding without a texture, so the program points at the same
        // unit as when it was recorded. A uniform the program does not have gives location -1 and
        // is passed over.
        if (location >= 0) glProgramUniform1i(program, location, b.unit);
        if (!b.target) continue;
        GLuint t = make_stand_in(b);
        textures.push_back(t);
        if (b.image) glBindImageTexture(GLuint(b.unit), t, b.level, b.layered ? GL_TRUE : GL_FALSE, 0,
                                        GLenum(b.access), GLenum(b.format));
        else glBindTextureUnit(GLuint(b.unit), t);
    }
    return textures;
}

namespace {

// Zero-filled buffers at every storage, uniform and atomic-counter binding
// of the program, of the size each block needs at least.
void bind_stand_in_buffers(GLuint program, std::vector<GLuint>& buffers) {
    // The interfaces and targets are paired by index: blocks found through interfaces[k] are bound
    // at targets[k].
    const GLenum interfaces[3] = {GL_SHADER_STORAGE_BLOCK, GL_UNIFORM_BLOCK, GL_ATOMIC_COUNTER_BUFFER};
    const GLenum targets[3] = {GL_SHADER_STORAGE_BUFFER, GL_UNIFORM_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    for (int k = 0; k < 3; k++) {
        GLint count = 0;
        glGetProgramInterfaceiv(program, interfaces[k], GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count && i < 64; i++) {
            const GLenum props[2] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
            GLint values[2] = {0, 0};
            glGetProgramResourceiv(program, interfaces[k], GLuint(i), 2, props, 2, nullptr, values);
            GLuint buffer = 0;
            glCreateBuffers(1, &buffer);
            // A block of 4 bytes gets 16, and one above 1 MiB is cut to that, which bounds the
            // memory each worker takes.
            const GLsizeiptr size = std::clamp<GLint>(values[1], 16, 1 << 20);
            glNamedBufferData(buffer, size, nullptr, GL_STATIC_DRAW);
            // Null data fills with zeros, and one-byte elements fit any buffer size.
            glClearNamedBufferData(buffer, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
            glBindBufferBase(targets[k], GLuint(values[0]), buffer);
            buffers.push_back(buffer);
        }
    }
}

// Builds the entry's program on this thread's context and dispatches one
// work group with stand-ins of its bindings; false when it does not build.
bool warm_entry(const Warm_Entry& e) {
    const char* text = e.text.c_str();
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = 0;
    if (ok) {
        program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
    }
    // While the shader is attached, GL only marks it for deletion and drops it with the program,
    // so this one call serves both outcomes.
    glDeleteShader(shader);
    if (!ok) {
        if (program) glDeleteProgram(program);
        return false;
    }
    glUseProgram(program);
    std::vector<uint32_t> textures = bind_warm_stand_ins(program, e.dispatch);
    std::vector<GLuint> buffers;
    bind_stand_in_buffers(program, buffers);
    // Compiling and linking alone are not enough: the driver finishes its code at the first
    // dispatch, when the bound state is known. glFinish makes sure that this is over before the
    // entry is reported as warmed.
    glDispatchCompute(1, 1, 1);
    glFinish();
    glUseProgram(0);
    for (const Warm_Binding& b : e.dispatch.bindings) {
        if (!b.target) continue;
        if (b.image) glBindImageTexture(GLuint(b.unit), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
        else glBindTextureUnit(GLuint(b.unit), 0);
    }
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    glDeleteProgram(program);
    return true;
}

// The decrement of `running` at the end is reached on every path, even when the context cannot be
// made current; wait_for_warm_up would otherwise never return.
void worker_main(Warm_Up* w, int32_t index, bool debug) {
    if (platform::worker_gl_make_current(w->gl, index)) {
        const GLubyte* renderer = glGetString(GL_RENDERER);
        // The flag is shared, so one worker on a different renderer ends the warm-up for all of
        // them; entries not yet begun stay Pending.
        if (!renderer || w->renderer != reinterpret_cast<const char*>(renderer)) w->stop.store(true);
        if (debug) {
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(count_errors, &w->gl_errors);
        }
        for (;;) {
            Warm_Entry* e = nullptr;
            {
                // Finding an entry and marking it Warming happen under one lock, so no two workers
                // get the same one and the main thread cannot claim it in between. The build
                // itself runs unlocked.
                std::lock_guard lock(w->mutex);
                while (w->next < w->entries.size() && w->entries[w->next].state != Entry_State::Pending) w->next++;
                if (w->stop.load() || w->next >= w->entries.size()) break;
                e = &w->entries[w->next++];
                e->state = Entry_State::Warming;
            }
            const bool built = warm_entry(*e);
#if defined(__GLIBC__)
            // The driver's compiler frees most of what a build took, but the
            // freed pages stay with this thread's heap; handing them back
            // keeps the first launch's peak memory to what is still in use.
            malloc_trim(0);
#endif
            {
                std::lock_guard lock(w->mutex);
                e->state = built ? Entry_State::Warmed : Entry_State::Failed;
            }
            w->changed.notify_all();
        }
        if (debug) glDebugMessageCallback(nullptr, nullptr);
        platform::worker_gl_make_current(w->gl, -1);
    }
    {
        std::lock_guard lock(w->mutex);
        w->running -= 1;
    }
    w->changed.notify_all();
}

} // namespace

namespace {

// Mesa's switch for its disk cache: without the cache the workers' code
// reaches no other context, and they would only take CPUs from it.
bool driver_disk_cache_disabled() {
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
        const char* v = std::getenv(name);
        if (!v) continue;
        // Cutting at 8 characters bounds the copy and changes no result, as the longest accepted
        // word has 4. A variable that is unset or holds another value leaves the decision to the
        // next one.
        std::string value(v, std::min<size_t>(std::strlen(v), 8));
        for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (value == "1" || value == "true" || value == "yes" || value == "y") return true;
    }
    return false;
}

} // namespace

// Call with the main context current, since its renderer is read here. Null means that no warm-up
// runs; any other result belongs to the caller and ends with stop_warm_up.
Warm_Up* start_warm_up(Simulator_Context& ctx, std::vector<Warm_Dispatch> list, Warm_Up_Options options) {
    if (list.empty() || options.threads <= 0) return nullptr;
    if (driver_disk_cache_disabled()) {
        LOG_INFO("No program warm-up: the driver's shader cache is off");
        return nullptr;
    }
    auto* w = new Warm_Up{};
    w->entries.reserve(list.size());
    for (Warm_Dispatch& d : list) {
        const Program& p = ctx.programs[size_t(d.type)];
        if (p.kind != Program_Kind::Compute || p.shader_compute < 0) continue;
        const Cached_Shader& shader = ctx.cached_shaders[size_t(p.shader_compute)];
        Warm_Entry e;
        // The text the main context's build hands the driver, so that the
        // driver's cache entries are the ones it looks up.
        e.text = driver_shader_text(
            insert_defines(substitute_constants(shader.final_source, p.consts, p.consts_cnt), d.defines));
        // The key and the text are taken from d.defines before the move below empties d.
        e.key = program_variant_key(d.defines);
        e.dispatch = std::move(d);
        w->entries.push_back(std::move(e));
    }
    std::string error;
    if (w->entries.empty() || !platform::worker_gl_create(w->gl, options.threads, options.debug_contexts, &error)) {
        // The message stays empty when no list entry named a usable compute program, so that case
        // passes without a warning.
        if (!error.empty()) LOG_WARN("No program warm-up: %s", error.c_str());
        delete w;
        return nullptr;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    w->renderer = renderer ? reinterpret_cast<const char*>(renderer) : "";
    // Set to the full number before any thread starts: a worker that ends at once would otherwise
    // decrement a count not yet in place.
    w->running = options.threads;
    for (int32_t i = 0; i < options.threads; i++) w->threads.emplace_back(worker_main, w, i, options.debug_contexts);
    return w;
}

namespace {

// The entries' states counted; the caller holds w.mutex.
Warm_Up_Counts counts_locked(const Warm_Up& w) {
    Warm_Up_Counts c;
    c.entries = int64_t(w.entries.size());
    for (const Warm_Entry& e : w.entries) {
        c.warmed += e.state == Entry_State::Warmed;
        c.taken += e.state == Entry_State::Taken;
        c.failed += e.state == Entry_State::Failed;
    }
    c.gl_errors = w.gl_errors.load();
    c.finished = w.running == 0;
    return c;
}

// Never call this with the mutex held, as a worker still running needs it to finish. The threads
// go before the contexts they use. After before_warm_dispatch has settled, stop_warm_up comes here
// again and finds no threads to join.
void join_workers(Warm_Up& w) {
    for (std::thread& t : w.threads) t.join();
    w.threads.clear();
    platform::worker_gl_destroy(w.gl);
}

} // namespace

// Accepts null. It can block for as long as the builds in progress take, and w is gone afterwards.
void stop_warm_up(Warm_Up* w) {
    if (!w) return;
    w->stop.store(true);
    join_workers(*w);
    delete w;
}

void before_warm_dispatch(Warm_Up& w, Program_Type type, uint64_t variant_key) {
    // Only the first dispatch of a variant goes further; repeats, and everything after settling,
    // cost no lock.
    if (w.settled || !w.seen.insert(seen_key(type, variant_key)).second) return;
    std::unique_lock lock(w.mutex);
    auto matches = [&](const Warm_Entry& e) { return e.dispatch.type == type && e.key == variant_key; };
    // Several entries can match, as one variant may be listed with different bindings. Those not
    // begun are claimed, because the main thread is about to build the program itself; those in
    // progress are waited for, so that the driver finds their code in its cache instead of
    // building it twice.
    for (Warm_Entry& e : w.entries)
        if (matches(e) && e.state == Entry_State::Pending) e.state = Entry_State::Taken;
    w.changed.wait(lock, [&] {
        return std::none_of(w.entries.begin(), w.entries.end(),
                            [&](const Warm_Entry& e) { return matches(e) && e.state == Entry_State::Warming; });
    });
    // Checked only here, so the clean-up happens at the first new variant dispatched after the
    // last worker has finished.
    w.settled = w.running == 0;
    if (!w.settled) return;
    const Warm_Up_Counts c = counts_locked(w);
    LOG_INFO("Program warm-up done %.3f s after start: %lld of %lld dispatches warmed, %lld left to the frame, %lld failed",
             platform::seconds_since_start(), (long long)c.warmed, (long long)c.entries, (long long)c.taken,
             (long long)c.failed);
    // The workers are done: their threads, contexts and program texts go now
    // rather than at quit.
    lock.unlock();
    join_workers(w);
    // Swapping with an empty string releases the memory, which clear() need not do. The entries
    // themselves stay, so warm_up_counts still works.
    for (Warm_Entry& e : w.entries) std::string().swap(e.text);
}

Warm_Up_Counts warm_up_counts(const Warm_Up& w) {
    std::lock_guard lock(w.mutex);
    return counts_locked(w);
}

// Waits for the workers to leave the list, whether it was worked through or they stopped early. It
// joins nothing; the threads still go in before_warm_dispatch or stop_warm_up.
void wait_for_warm_up(Warm_Up& w) {
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return w.running == 0; });
}

} // namespace simulator
