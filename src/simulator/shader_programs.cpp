/*
 * Turns GLSL texts into linked GL programs. Built-in texts go into a cache, where a changed disk
 * copy may override them; init_shader_cache expands their includes and so learns which files are
 * compute shaders, which has to precede any program build. Programs are then built all at once by
 * init_programs, or resolved by prepare_programs and built at first use by ensure_program and
 * use_program_variant. An override that breaks an expansion or a table build is dropped for the
 * built-in text. The GL layer at the end leaves its failure messages in per-thread state that the
 * builders clear first and read afterwards.
 */
#include "simulator/shader_programs.h"

// [SECTION] Shader cache
// [SECTION] Include tokenizer and expansion
// [SECTION] Placeholder files
// [SECTION] Programs
// [SECTION] Error listing
// [SECTION] GL utility layer

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/hash.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/embedded_shaders.h"

namespace simulator {

namespace {
// The GL utility layer's latest failure, per thread.
thread_local std::string t_compile_message;
thread_local std::string t_link_message;
// 0 when nothing has failed since the last clear, otherwise the GL shader type that did not
// compile, or link_stage. The GL functions below write it only on failure, so a builder has to
// reset it before each attempt.
thread_local int32_t t_failure_stage = 0;
} // namespace

// [SECTION] Shader cache

std::string_view shader_source(const Cached_Shader& shader) {
    // The view points into the cache entry while an override is active. Loading or reverting an
    // override ends its validity, so do not hold it across check_shader or revert_shader_override.
    return shader.loaded_source_overridden ? std::string_view(shader.disk_source) : shader.embedded;
}

// An entry's position in this vector is its identity: dependencies, programs and scans store
// indexes into it. Adding, removing or sorting entries afterwards would make those indexes name
// other files.
std::vector<Cached_Shader> make_shader_cache() {
    std::vector<Cached_Shader> cache;
    for (const Embedded_Shader& e : embedded_shaders()) {
        Cached_Shader& s = cache.emplace_back();
        s.filename = e.filename;
        s.embedded = e.source;
    }
    return cache;
}

// Returns -1 for an unknown name. The loop does not stop at a match, so the last of several equal
// names wins, as in resolve_shader.
int32_t find_cached_shader(std::span<const Cached_Shader> shaders, std::string_view filename) {
    int32_t found = -1;
    for (size_t i = 0; i < shaders.size(); i++)
        if (shaders[i].filename == filename) found = int32_t(i);
    return found;
}

namespace {
struct Shader_Scans; // what the expansion read of each file (below)

// By memchr, which reads many bytes at a step: the tree's expansions are
// megabytes.
int64_t count_line_feeds(std::string_view text) {
    // Counts line feeds, not lines: "a\nb" gives 1. The p++ steps past the match; without it
    // memchr would find the same byte again.
    int64_t n = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); p++) n++;
    return n;
}

bool expand_shader(Simulator_Context& ctx, Cached_Shader& shader, Interpolation_Output& out, Shader_Scans* scans);
void update_all_shaders(Simulator_Context& ctx);

// Expands one file and stores the result only on success, so after a failure final_source and
// dependencies hold what they held before. If overrides were involved, it reverts them and tries
// again.
void update_shader(Simulator_Context& ctx, Cached_Shader& shader, Shader_Scans* scans) {
    // Set before the outcome is known: the flag says the current text has been processed, not that
    // it expanded.
    shader.is_ready = true;
    Interpolation_Output out;
    if (expand_shader(ctx, shader, out, scans)) {
        shader.final_source = std::move(out.text);
        shader.dependencies = std::move(out.files);
        shader.num_lines = count_line_feeds(shader.final_source);
        return;
    }
    LOG_ERROR("Failed to interpolate shader: %.*s", int(shader.filename.size()), shader.filename.data());
    // A disk override that breaks the expansion must not take the program
    // down: fall back to the built-in texts of the files involved.
    bool reverted = false;
    // The failed expansion lists the files it had reached, and a file enters the list before its
    // text is acted on, so the one that broke it is included. Overrides in files not reached yet
    // stay.
    for (int32_t index : out.files) {
        Cached_Shader& s = ctx.cached_shaders[size_t(index)];
        if (!s.loaded_source_overridden) continue;
        LOG_ERROR("Using the built-in text of %.*s instead of its override.", int(s.filename.size()),
                  s.filename.data());
        revert_shader_override(s);
        reverted = true;
    }
    // The recursion ends because each round removes at least one override from a finite set; once
    // none is left among the files reached, the failure stands.
    if (reverted) update_shader(ctx, shader, scans);
}
} // namespace

// Reads all disk copies before it expands anything, since an expansion takes the current text of
// every file it includes. Element 0 of dependencies is the file itself, so the check for changed
// includes starts at 1. The list also holds indirect includes, so one level of lookup is enough.
void init_shader_cache(Simulator_Context& ctx) {
    LOG_INFO("Loading shaders. This could take a while.");
    for (Cached_Shader& s : ctx.cached_shaders) check_shader(ctx, s);
    // Dependants of a changed file must be expanded again (nothing to do on
    // the first run, when no file has dependencies yet).
    for (Cached_Shader& s : ctx.cached_shaders)
        for (size_t d = 1; d < s.dependencies.size(); d++)
            if (!ctx.cached_shaders[size_t(s.dependencies[d])].is_ready) s.is_ready = false;
    update_all_shaders(ctx);
}

// Takes over the disk copy of one file if its write time and its content have changed. It only
// replaces the source and clears is_ready; expanding the new text is left to the caller.
void check_shader(Simulator_Context& ctx, Cached_Shader& shader) {
    std::string path = base::format("%s/%.*s", ctx.shader_base_path.c_str(), int(shader.filename.size()),
                                    shader.filename.data());
    int64_t time = 0;
    if (!platform::get_file_write_time(path, &time)) return; // no disk copy: the built-in text stays
    shader.exists = true;
    // The hash of the built-in text is made only when a disk copy is first compared with it. It
    // must come before the timestamp is stored, and it lets an identical disk copy pass without
    // becoming an override.
    if (!shader.loaded_source_overridden && time != shader.timestamp)
        shader.source_hash = base::fnv1_64(shader_source(shader));
    if (time == shader.timestamp) return;
    // Stored before the read, so a file that cannot be read is reported once and tried again only
    // when its write time changes.
    shader.timestamp = time;
    std::string bytes;
    if (!platform::read_entire_file(path, bytes)) {
        LOG_ERROR("Shader override \"%s\" cannot be read; the current text of %.*s is kept.", path.c_str(),
                  int(shader.filename.size()), shader.filename.data());
        return;
    }
    uint64_t h = base::fnv1_64(bytes);
    if (h == shader.source_hash) return; // same content: keep the current source
    shader.source_hash = h;
    // The hash above needs the bytes, so they are moved only now. Views into the former
    // disk_source end here.
    shader.disk_source = std::move(bytes);
    shader.loaded_source_overridden = true;
    shader.is_ready = false;
    LOG_INFO("Shader %.*s is overridden by %s", int(shader.filename.size()), shader.filename.data(), path.c_str());
}

// Goes back to the built-in text but leaves timestamp alone, so check_shader ignores the rejected
// disk copy until it is written again. The expansions of this file and of its dependants are not
// renewed here; callers do that.
void revert_shader_override(Cached_Shader& shader) {
    if (!shader.loaded_source_overridden) return;
    shader.disk_source.clear();
    // clear() keeps the capacity; this asks for the memory back.
    shader.disk_source.shrink_to_fit();
    shader.loaded_source_overridden = false;
    shader.source_hash = base::fnv1_64(shader.embedded);
    shader.is_ready = false;
}

// Passes no shared scans, so every file the expansion reaches is tokenized again. That suits
// single updates; the full pass goes through update_all_shaders.
void update_cached_shader(Simulator_Context& ctx, Cached_Shader& shader) { update_shader(ctx, shader, nullptr); }

// [SECTION] Include tokenizer and expansion
// A C-like tokenizer: identifiers, numbers, double-quoted strings and one-
// byte punctuation. Line and block comments are skipped as whole tokens, so
// directives inside comments are never seen.

namespace {

enum class Token_Kind { End, Identifier, Number, String, Punctuation };

// A half-open byte range [begin, end) of the text, without a copy. An End token has both at the
// text's size, so text[begin] must not be read for it.
struct Token {
    Token_Kind kind = Token_Kind::End;
    size_t begin = 0;
    size_t end = 0;
    int32_t line = 1;   // 1-based
    int32_t column = 1; // 1-based, in bytes
};

struct Tokenizer {
    std::string_view text;
    size_t pos = 0;
    int32_t line = 1;
    // Offset of the current line's first byte; a column is pos - line_start + 1.
    size_t line_start = 0;

    explicit Tokenizer(std::string_view t) : text(t) {
        // Moving line_start along with pos keeps the first character at column 1 (3 - 3 + 1)
        // although it is the fourth byte.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = line_start = 3; // byte-order mark
    }

    // Call it once pos is past the line feed, because the next line starts at pos.
    void advance_newline() {
        line++;
        line_start = pos;
    }

    // Skips blanks and comments in any mix, then cuts one token. At the end of the text it returns
    // End, and does so again on further calls, so callers may read ahead without a check.
    Token next() {
        for (;;) {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' ||
                                         text[pos] == '\n' || text[pos] == '\f' || text[pos] == '\v')) {
                pos++;
                if (text[pos - 1] == '\n') advance_newline();
            }
            // The line feed is left for the blank loop above, which counts it.
            if (pos + 1 < text.size() && text[pos] == '/' && text[pos + 1] == '/') {
                while (pos < text.size() && text[pos] != '\n') pos++;
                continue;
            }
            if (pos + 1 < text.size() && text[pos] == '/' && text[pos + 1] == '*') {
                pos += 2;
                while (pos < text.size() && !(text[pos] == '*' && pos + 1 < text.size() && text[pos + 1] == '/')) {
                    pos++;
                    if (text[pos - 1] == '\n') advance_newline();
                }
                // Steps over the closing pair. A comment that is not closed leaves pos at the end
                // of the text, and the clamp keeps it there.
                pos = std::min(text.size(), pos + 2);
                continue;
            }
            break;
        }
        Token t;
        t.begin = pos;
        t.line = line;
        t.column = int32_t(pos - line_start + 1);
        if (pos >= text.size()) {
            t.end = pos;
            return t;
        }
        auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
        auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        char c = text[pos];
        if (is_alpha(c)) {
            while (pos < text.size() && (is_alpha(text[pos]) || is_digit(text[pos]))) pos++;
            t.kind = Token_Kind::Identifier;
        } else if (is_digit(c) || (c == '.' && pos + 1 < text.size() && is_digit(text[pos + 1]))) {
            while (pos < text.size() && (is_alpha(text[pos]) || is_digit(text[pos]) || text[pos] == '.')) pos++;
            // Letters and dots belong to the number, so 16u and 0x1F are single tokens, while 1e-3
            // is cut into 1e, - and 3.
            t.kind = Token_Kind::Number;
        } else if (c == '"') {
            pos++;
            // Stops at a line feed too, so an unclosed quote does not swallow the following lines.
            // The token then lacks its final quote, which scan_shader checks for.
            while (pos < text.size() && text[pos] != '"' && text[pos] != '\n') {
                if (text[pos] == '\\' && pos + 1 < text.size()) pos++;
                pos++;
            }
            if (pos < text.size() && text[pos] == '"') pos++;
            t.kind = Token_Kind::String;
        } else {
            pos++;
            t.kind = Token_Kind::Punctuation;
        }
        t.end = pos;
        return t;
    }
};

std::string_view token_text(std::string_view text, const Token& t) { return text.substr(t.begin, t.end - t.begin); }

// The kind is tested first because an End token begins at the text's size, where there is no byte
// to compare.
bool is_punct(std::string_view text, const Token& t, char c) {
    return t.kind == Token_Kind::Punctuation && text[t.begin] == c;
}

// Accepts plain decimal text and only if all of it is used: "16" passes, while "16u" and "0x10"
// stop at the letter and fail. A value too large for int64_t fails as well.
bool parse_integer(std::string_view s, int64_t* out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
}

} // namespace

namespace {

// What the expansion of one file acts on, in the order of its text: the
// tokenizer's part of the expansion, which depends on the file's text alone,
// so that init_shader_cache reads each file once instead of at every
// include of it (seven times the tree's bytes).
struct Scan_Event {
    enum class Kind : uint8_t { Compute, Local_Size, Version, Include, Fail };
    Kind kind = Kind::Fail;
    int32_t axis = 0;     // Local_Size
    uint32_t value = 0;   // Local_Size
    // begin and end bound the part of the text that the expansion replaces; what follows on the
    // same line is copied as ordinary text.
    size_t begin = 0;     // Include: the '#'
    size_t end = 0;       // Include: the end of the directive's string
    int32_t line = 0;     // Include: of the '#'; Fail: where the tokenizer stopped
    int32_t column = 0;
    std::string_view name;        // Include: the name between the quotes
    int32_t included = -2;        // Include: its cache index once looked up (-2: not yet)
    // Points to a string literal, so it needs no owner.
    const char* message = nullptr; // Fail
};

struct Shader_Scan {
    // Also tells whether the scan still fits: expand_shader compares its address and size with the
    // file's current text. The names in the events are views into the same text.
    std::string_view source; // the text scanned
    size_t start = 0;        // past a byte-order mark
    std::vector<Scan_Event> events;
};

// Picks out layout sizes, #version and #include and passes over everything else. For
// "layout(local_size_x = 8, local_size_y = 8u) in;" the events are Compute, Local_Size (axis 0,
// value 8), Compute, Local_Size (axis 1, value 8). The result depends on no other file, so unknown
// include names are left for the expansion to find.
Shader_Scan scan_shader(std::string_view src) {
    Shader_Scan scan;
    scan.source = src;
    Tokenizer tok(src);
    scan.start = tok.pos;
    // Ends the scan with a Fail event placed where the tokenizer stopped, just past the last token
    // read. Events found before it stay and are acted on first.
    auto fail = [&](const char* message) {
        Scan_Event e;
        e.kind = Scan_Event::Kind::Fail;
        e.line = tok.line;
        e.column = int32_t(tok.pos - tok.line_start + 1);
        e.message = message;
        scan.events.push_back(e);
        return scan;
    };
    // The reference is good only until the next event is added, since the vector may move its
    // elements.
    auto add = [&](Scan_Event::Kind kind) -> Scan_Event& {
        Scan_Event& e = scan.events.emplace_back();
        e.kind = kind;
        return e;
    };
    bool top_level = false;
    for (Token t = tok.next(); t.kind != Token_Kind::End; t = tok.next()) {
        if (t.kind == Token_Kind::Identifier && token_text(src, t) == "layout") {
            Token open = tok.next();
            if (!is_punct(src, open, '(')) return fail("Expected \"(\" after layout.");
            // Three entries are enough for the three axes. Other layouts drop out early: in
            // "layout(std430, binding = 0)" a comma follows the first name instead of an equals
            // sign, so the loop ends without an event.
            for (int entry = 0; entry < 3; entry++) {
                Token name = tok.next();
                if (name.kind != Token_Kind::Identifier) break;
                Token eq = tok.next();
                if (!is_punct(src, eq, '=')) break;
                Token value = tok.next();
                std::string_view n = token_text(src, name);
                int axis = n == "local_size_x" ? 0 : n == "local_size_y" ? 1 : n == "local_size_z" ? 2 : -1;
                // A size given by a macro or a constant expression is still a
                // compute layout; its value is read from the linked program.
                if (axis >= 0) add(Scan_Event::Kind::Compute);
                std::string_view number = token_text(src, value);
                if (value.kind == Token_Kind::Number && (number.ends_with('u') || number.ends_with('U')))
                    number.remove_suffix(1);
                int64_t v = 0;
                if (value.kind != Token_Kind::Number || !parse_integer(number, &v)) break;
                if (axis >= 0) {
                    Scan_Event& e = add(Scan_Event::Kind::Local_Size);
                    e.axis = axis;
                    e.value = uint32_t(v);
                }
                Token comma = tok.next();
                if (!is_punct(src, comma, ',')) break;
            }
            continue;
        }
        if (!is_punct(src, t, '#')) continue;
        Token directive = tok.next();
        if (directive.kind != Token_Kind::Identifier) continue;
        std::string_view word = token_text(src, directive);
        if (word == "version") {
            // Looks at one file at a time; a #version in an included file is not compared with the
            // includer's.
            if (top_level) return fail("#version shows up twice, which is not allowed in standard GLSL.");
            top_level = true;
            add(Scan_Event::Kind::Version);
            continue;
        }
        if (word != "include") continue;
        // A quote alone at the end of the text is both first and last byte of its token, so the
        // length is tested along with the final quote.
        Token name_token = tok.next();
        if (name_token.kind != Token_Kind::String || name_token.end - name_token.begin < 2 ||
            src[name_token.end - 1] != '"')
            return fail("Expected a string after #include.");
        Scan_Event& e = add(Scan_Event::Kind::Include);
        e.begin = t.begin;
        e.end = name_token.end;
        e.line = t.line;
        e.column = t.column;
        e.name = src.substr(name_token.begin + 1, name_token.end - name_token.begin - 2);
    }
    return scan;
}

// The scans of one init_shader_cache, by cache index; a scan of another
// text than the file's current one (an override reverted meanwhile) is made
// again.
struct Shader_Scans {
    std::vector<std::optional<Shader_Scan>> of_file;
};

// Shares one set of scans across the whole pass, then drops it. The vector gets its full size
// first, so expand_shader can keep references into it while it recurses.
void update_all_shaders(Simulator_Context& ctx) {
    Shader_Scans scans;
    scans.of_file.resize(ctx.cached_shaders.size());
    for (Cached_Shader& s : ctx.cached_shaders) update_shader(ctx, s, &scans);
}

// Appends the file's expanded text to out and recurses into its includes, all writing to the same
// out. It also sets is_compute, is_top_level and local_size of each file it enters. The shader
// must be an element of ctx.cached_shaders, because its index is taken from its address. On false,
// out.text is incomplete but out.files still tells which files were reached.
bool expand_shader(Simulator_Context& ctx, Cached_Shader& shader, Interpolation_Output& out, Shader_Scans* scans) {
    const int32_t self = int32_t(&shader - ctx.cached_shaders.data());
    // Entered before the includes are followed, so a file that includes itself, directly or in a
    // circle, counts as already present and the recursion ends.
    out.files.push_back(self);
    shader.is_top_level = false;
    shader.is_compute = false; // the text read now says again (an override may have said otherwise)

    const std::string_view src = shader_source(shader);
    std::optional<Shader_Scan> own;
    std::optional<Shader_Scan>* slot =
        scans && size_t(self) < scans->of_file.size() ? &scans->of_file[size_t(self)] : &own;
    // Compares address and size, not content, which is cheap. A reverted override changes the
    // address, and the new text is scanned.
    if (!*slot || (*slot)->source.data() != src.data() || (*slot)->source.size() != src.size()) *slot = scan_shader(src);
    Shader_Scan& scan = **slot;

    size_t mark = scan.start; // the byte-order mark is not copied
    // mark is the first source byte not dealt with yet. Copying up to a directive and then setting
    // mark past it is what removes the directive from the output.
    auto copy_to = [&](size_t end) {
        out.text.append(src.substr(mark, end - mark));
        mark = end;
    };
    for (Scan_Event& e : scan.events) {
        switch (e.kind) {
        // These continue with the next event; the break of Include only leaves the switch and goes
        // on to the code below.
        case Scan_Event::Kind::Compute: shader.is_compute = true; continue;
        case Scan_Event::Kind::Local_Size: shader.local_size[size_t(e.axis)] = e.value; continue;
        case Scan_Event::Kind::Version: shader.is_top_level = true; continue;
        case Scan_Event::Kind::Fail:
            LOG_ERROR("%.*s(%d:%d): %s", int(shader.filename.size()), shader.filename.data(), e.line, e.column,
                      e.message);
            return false;
        case Scan_Event::Kind::Include: break;
        }
        std::string_view directive_text = src.substr(e.begin, e.end - e.begin);
        bool already = false;
        // Every file enters an expansion once, as if it had an include guard. The list is shared
        // by all levels, so a file already pulled in by a nested include is skipped too.
        for (int32_t f : out.files) already |= ctx.cached_shaders[size_t(f)].filename == e.name;
        if (already) {
            copy_to(e.begin);
            // Turns the directive into a comment on the same line, so a skipped include adds no
            // lines.
            out.text += "// Skipped: ";
            out.text += directive_text;
            mark = e.end;
            continue;
        }
        // The index is kept in the event, so when the scans are shared, later expansions of this
        // file need no search by name. -1 is kept as well and means an unknown name.
        if (e.included == -2) e.included = find_cached_shader(ctx.cached_shaders, e.name);
        if (e.included < 0) {
            LOG_ERROR("Unexpected shader: %.*s", int(e.name.size()), e.name.data());
            return false;
        }
        copy_to(e.begin);
        out.text += base::format("// From %.*s(%d:%d)\n", int(shader.filename.size()), shader.filename.data(), e.line,
                                 e.column);
        out.text += "// Start ";
        out.text += directive_text;
        // Ends the marker comment; without it the first line of the included text would be part of
        // the comment.
        out.text += "\n";
        Cached_Shader& inc = ctx.cached_shaders[size_t(e.included)];
        if (!expand_shader(ctx, inc, out, scans)) {
            LOG_ERROR("Failed to interpolate shader: %.*s", int(inc.filename.size()), inc.filename.data());
            return false;
        }
        // The line feed comes first because the included text may end without one, and the marker
        // would then join its last line.
        out.text += "\n// End ";
        out.text += directive_text;
        mark = e.end;
    }
    copy_to(src.size());
    return true;
}

} // namespace

// Expands into out without storing anything as final_source, and without the fallback from
// overrides that update_shader adds.
bool interpolate_shader(Simulator_Context& ctx, Cached_Shader& shader, Interpolation_Output& out) {
    return expand_shader(ctx, shader, out, nullptr);
}

// [SECTION] Placeholder files

namespace {
const std::string_view placeholder_files[] = {
    "shaders/Rendering/cs_capture.glsl",
    "shaders/Rendering/cs_capture_sequence.glsl",
    "shaders/Rendering/cs_raytrace_postproc_Filter_LIC_noise.glsl",
    "shaders/Simulation/cs_animation_mip.glsl",
};
} // namespace

std::span<const std::string_view> placeholder_shader_files() { return placeholder_files; }

// [SECTION] Programs

Program_Table make_program_table() {
    // Starts from an empty entry, so no program has a handle yet. Filling the table needs no GL
    // context.
    Program_Table table{};
    for (size_t i = 0; i < program_type_count; i++) {
        const Program_Source& s = program_table[i];
        Program& p = table[i];
        p.kind = s.kind;
        p.filename_compute = s.filename_compute;
        p.filename_vertex = s.filename_vertex;
        p.filename_fragment = s.filename_fragment;
        for (int64_t k = 0; k < max_program_consts; k++) p.consts[k] = s.consts[k];
        p.consts_cnt = s.consts_cnt;
    }
    return table;
}

// Replaces the placeholder of constant k by its decimal value: with consts {64, 2},
// COOL_COMPILE_TIME_CONSTANT0 becomes 64 and COOL_COMPILE_TIME_CONSTANT1 becomes 2. No line feeds
// are added or removed, so lines in driver messages still match the expanded source.
std::string substitute_constants(std::string_view final_source, const int64_t* consts, int64_t consts_cnt) {
    std::string text(final_source);
    for (int64_t k = 0; k < max_program_consts && k < consts_cnt; k++) {
        std::string key = base::format("COOL_COMPILE_TIME_CONSTANT%d", int(k));
        std::string value = base::format("%lld", (long long)consts[k]);
        std::string replaced;
        size_t from = 0;
        // Builds the result in one pass and searches only the part not yet copied, so inserted
        // values are not searched again.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
            replaced.append(text, from, at - from);
            replaced += value;
            from = at + key.size();
        }
        // from is still 0 only if the placeholder was not found, since a match moves it past the
        // key. The text then stays as it is.
        if (from == 0) continue;
        replaced.append(text, from, std::string::npos);
        text = std::move(replaced);
    }
    return text;
}

namespace {

// The cached file named `filename` whose kind matches (compute or not); the
// last match in cache order.
int32_t resolve_shader(const Simulator_Context& ctx, std::string_view filename, bool compute) {
    // is_compute is known only after a file has been expanded, so a lookup made before
    // init_shader_cache would go by its initial value.
    int32_t found = -1;
    for (size_t i = 0; i < ctx.cached_shaders.size(); i++) {
        const Cached_Shader& s = ctx.cached_shaders[i];
        if (s.is_compute == compute && s.filename == filename) found = int32_t(i);
    }
    return found;
}

void report_failure(Simulator_Context& ctx, const Cached_Shader& shader) {
    handle_shader_error(ctx, latest_compile_message(), shader);
    if (latest_failure_stage() != link_stage) handle_shader_error(ctx, latest_link_message(), shader);
}

// The cached file for a program stage. An override whose layout lines make
// it the other kind of shader than the stage needs (a compute text without a
// work-group size, a vertex or fragment text with one) is not used: the
// built-in text of the file takes its place, with a line.
int32_t resolve_stage_shader(Simulator_Context& ctx, std::string_view filename, bool compute) {
    int32_t found = resolve_shader(ctx, filename, compute);
    if (found >= 0) return found;
    int32_t named = find_cached_shader(ctx.cached_shaders, filename);
    // Without an override there is nothing to fall back to, and the -1 goes to the caller.
    if (named < 0 || !ctx.cached_shaders[size_t(named)].loaded_source_overridden) return found;
    Cached_Shader& s = ctx.cached_shaders[size_t(named)];
    LOG_ERROR(compute ? "Shader override of %.*s declares no compute work-group size; using the built-in text instead."
                      : "Shader override of %.*s declares a compute work-group size; using the built-in text instead.",
              int(s.filename.size()), s.filename.data());
    revert_shader_override(s);
    // Files that include the reverted one still hold its override text and are expanded again. A
    // file is in its own dependencies, so the reverted one is renewed by the same loop.
    for (Cached_Shader& d : ctx.cached_shaders)
        if (std::find(d.dependencies.begin(), d.dependencies.end(), named) != d.dependencies.end())
            update_cached_shader(ctx, d);
    // Looked up again because the new expansion has set is_compute from the built-in text.
    return resolve_shader(ctx, filename, compute);
}

// Resolves the file, puts the constants in, compiles, links and then asks the program for its
// sizes and uniforms. On failure it lists the errors, leaves the handle 0 and returns false;
// whether that is fatal is up to the caller.
bool build_compute(Simulator_Context& ctx, Program_Type type, Program& p) {
    const char* name = program_type_name(type);
    MV_ASSERT(!p.filename_compute.empty(), "%s uninitialized", name);
    p.shader_compute = resolve_stage_shader(ctx, p.filename_compute, true);
    MV_ASSERT(p.shader_compute >= 0, "Can't compile %.*s", int(p.filename_compute.size()), p.filename_compute.data());
    const Cached_Shader& shader = ctx.cached_shaders[size_t(p.shader_compute)];
    if (!shader.is_top_level) {
        // An expansion that failed leaves an empty text: the compile below
        // reports it like any other broken source.
        LOG_ERROR("%.*s has no #version line", int(shader.filename.size()), shader.filename.data());
    }
    std::string text = substitute_constants(shader.final_source, p.consts, p.consts_cnt);

    int64_t start = platform::monotonic_ns();
    uint32_t program = 0;
    if (uint32_t cs = gl_compile_shader(GL_COMPUTE_SHADER, text)) {
        program = gl_link_program(std::span<const uint32_t>(&cs, 1));
        // gl_link_program has detached the shader, so it is freed right here.
        glDeleteShader(cs);
    }
    int64_t end = platform::monotonic_ns();
    p.handle = program;
    if (!program) {
        report_failure(ctx, shader);
        return false;
    }
    // The linked program knows its work-group size, also where the text gives
    // it by a macro or leaves an axis out (which then counts 1).
    GLint size[3] = {0, 0, 0};
    glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    // Raises anything below 1, so a dispatch count can be divided by these values.
    for (size_t i = 0; i < 3; i++) p.local_size[i] = uint32_t(std::max(size[i], 1));
    std::string label = base::format("Program: \"%s\"", name);
    glObjectLabel(GL_PROGRAM, program, GLsizei(label.size()), label.data());
    p.uniforms = get_uniforms_from_program(program);
    LOG_DEBUG("Compiled compute program:");
    LOG_DEBUG("    Program:  %s", name);
    LOG_DEBUG("    Shader:   \"%.*s\"", int(p.filename_compute.size()), p.filename_compute.data());
    LOG_DEBUG("    Lines:    %lld", (long long)shader.num_lines);
    LOG_DEBUG("    Bytes:    %zu", shader.final_source.size());
    LOG_DEBUG("    Uniforms: %zu", p.uniforms.size());
    LOG_DEBUG("    Time:     %g ms", double(end - start) / 1e6);
    p.is_ready = true;
    return true;
}

// The expanded texts are compiled as they are: the table's constants are not substituted for
// raster programs. The fragment shader is compiled only once the vertex shader has passed, so the
// failure stage names the first problem.
bool build_raster(Simulator_Context& ctx, Program_Type type, Program& p) {
    MV_ASSERT(!p.filename_vertex.empty() && !p.filename_fragment.empty(), "%s uninitialized", program_type_name(type));
    p.shader_vertex = resolve_stage_shader(ctx, p.filename_vertex, false);
    p.shader_fragment = resolve_stage_shader(ctx, p.filename_fragment, false);
    MV_ASSERT(p.shader_vertex >= 0 && p.shader_fragment >= 0);
    const Cached_Shader& vs = ctx.cached_shaders[size_t(p.shader_vertex)];
    const Cached_Shader& fs = ctx.cached_shaders[size_t(p.shader_fragment)];

    uint32_t program = 0;
    int32_t failed_stage = 0;
    uint32_t shaders[2] = {gl_compile_shader(GL_VERTEX_SHADER, vs.final_source), 0};
    if (shaders[0]) shaders[1] = gl_compile_shader(GL_FRAGMENT_SHADER, fs.final_source);
    if (shaders[0] && shaders[1]) program = gl_link_program(shaders);
    failed_stage = latest_failure_stage();
    for (uint32_t s : shaders)
        if (s) glDeleteShader(s);
    p.handle = program;
    if (!program) {
        handle_shader_error(ctx, latest_compile_message(), fs);
        if (failed_stage == int32_t(GL_VERTEX_SHADER)) handle_shader_error(ctx, latest_compile_message(), vs);
        else if (failed_stage != link_stage) handle_shader_error(ctx, latest_link_message(), fs);
        return false;
    }
    p.uniforms = get_uniforms_from_program(program);
    p.is_ready = true;
    return true;
}

// True when any file the program is built from came from a disk override.
bool uses_overrides(const Simulator_Context& ctx, const Program& p) {
    for (int32_t root : {p.shader_compute, p.shader_vertex, p.shader_fragment}) {
        // A negative index marks a stage the program does not have or that was not resolved.
        if (root < 0) continue;
        for (int32_t d : ctx.cached_shaders[size_t(root)].dependencies)
            if (ctx.cached_shaders[size_t(d)].loaded_source_overridden) return true;
        // A root whose expansion has not succeeded has no dependencies yet, so it is checked by
        // itself too.
        if (ctx.cached_shaders[size_t(root)].loaded_source_overridden) return true;
    }
    return false;
}

// Reverts every override the program uses and expands again every file
// that depends on one of them.
void revert_program_overrides(Simulator_Context& ctx, const Program& p) {
    std::vector<int32_t> reverted;
    for (int32_t root : {p.shader_compute, p.shader_vertex, p.shader_fragment}) {
        if (root < 0) continue;
        for (int32_t d : ctx.cached_shaders[size_t(root)].dependencies) {
            Cached_Shader& s = ctx.cached_shaders[size_t(d)];
            // Also handles files shared by the vertex and the fragment stage: after the first
            // revert the flag is off, so they are not reported or reverted twice.
            if (!s.loaded_source_overridden) continue;
            LOG_ERROR("Using the built-in text of %.*s instead of its override.", int(s.filename.size()),
                      s.filename.data());
            revert_shader_override(s);
            reverted.push_back(d);
        }
    }
    // Goes over the whole cache, not just this program's files, because other programs may include
    // the same text. Those already linked keep their GL program.
    for (Cached_Shader& s : ctx.cached_shaders) {
        bool depends = false;
        for (int32_t d : s.dependencies)
            for (int32_t r : reverted) depends |= d == r;
        if (depends) update_cached_shader(ctx, s);
    }
}

// Compiles the table's build of the entry into `handle`, leaving the builds
// of its variants alone.
bool build_table_program(Simulator_Context& ctx, Program_Type type) {
    Program& p = ctx.programs[size_t(type)];
    // Cleared so that the messages and the stage describe this attempt. gl_compile_shader and
    // gl_link_program do not clear them on success.
    t_compile_message.clear();
    t_link_message.clear();
    t_failure_stage = 0;
    if (p.kind != Program_Kind::None) ctx.program_builds += 1;
    switch (p.kind) {
    case Program_Kind::Compute: return build_compute(ctx, type, p);
    case Program_Kind::Raster: return build_raster(ctx, type, p);
    // Counts as success although no handle results, which is why ensure_program tests for None
    // itself.
    case Program_Kind::None: return true;
    }
    return true;
}

// Builds the table's build of the entry; one whose overrides do not compile
// is built again from the built-in texts, and any other failure ends the
// program (the built-in texts always compile).
void build_table_program_or_end(Simulator_Context& ctx, Program_Type type) {
    if (build_table_program(ctx, type)) return;
    Program& p = ctx.programs[size_t(type)];
    if (uses_overrides(ctx, p)) {
        LOG_ERROR("Shader overrides of %s do not compile; building it from the built-in shaders.",
                  program_type_name(type));
        revert_program_overrides(ctx, p);
        if (build_table_program(ctx, type)) return;
    }
    if (latest_failure_stage() == link_stage) {
        LOG_FATAL("Linker Error: %s %s", latest_compile_message().c_str(), latest_link_message().c_str());
        MV_PANIC("log.panic");
    }
    if (p.kind == Program_Kind::Raster) MV_PANIC("Invalid shader");
    LOG_DEBUG("Shader: %s", program_type_name(type));
    LOG_FATAL("Failed to compile shader %d", int(type));
    MV_PANIC("log.panicf");
}

} // namespace

// Unlike the builds of init_programs and ensure_program, a failure here is returned and not fatal,
// and overrides are not reverted, so a caller can go on after a broken edit.
bool build_program(Simulator_Context& ctx, Program_Type type) {
    Program& p = ctx.programs[size_t(type)];
    // A rebuild starts again from the table's build.
    for (const Program_Variant& v : p.variants)
        if (v.handle && v.key != p.variant_key) glDeleteProgram(GLuint(v.handle));
    p.variants.clear();
    p.variant_key = 0;
    p.variant_defines.clear();
    return build_table_program(ctx, type);
}

void init_programs(Simulator_Context& ctx) {
    constexpr int count = int(program_type_count);
    for (int i = 0; i < count; i++) {
        // Reports the share finished before each program, so with four programs it gives 0, 0.25,
        // 0.5 and 0.75, and the call after the loop gives 1.
        if (ctx.progress) ctx.progress(ctx.progress_data, double(i) / double(count));
        Program_Type type = Program_Type(i);
        LOG_INFO("Processing shader %02d/%02d %s", i + 1, count, program_type_name(type));
        build_table_program_or_end(ctx, type);
    }
    if (ctx.progress) ctx.progress(ctx.progress_data, 1.0);
}

// Fills in the shader indexes and compiles nothing. use_program_variant depends on it, since it
// refuses an entry whose shader_compute is negative.
void prepare_programs(Simulator_Context& ctx) {
    LOG_INFO("Programs are compiled at their first use");
    for (Program& p : ctx.programs) {
        if (p.kind == Program_Kind::Compute) p.shader_compute = resolve_stage_shader(ctx, p.filename_compute, true);
        if (p.kind != Program_Kind::Raster) continue;
        p.shader_vertex = resolve_stage_shader(ctx, p.filename_vertex, false);
        p.shader_fragment = resolve_stage_shader(ctx, p.filename_fragment, false);
    }
}

// Builds the table's program on demand and returns whether there is a handle to use. If the build
// fails even with the built-in texts, it does not return false but ends the program.
bool ensure_program(Simulator_Context& ctx, Program_Type type) {
    Program& p = ctx.programs[size_t(type)];
    if (p.kind == Program_Kind::None) return false;
    if (p.handle) return true;
    // Only the table's own build (key 0) is made here: a variant in the
    // entry already has its handle.
    MV_ASSERT(p.variant_key == 0);
    build_table_program_or_end(ctx, type);
    return p.handle != 0;
}

// Needs the GL context to be current still. Entries go back to their unbuilt state, so a second
// call deletes nothing.
void fini_programs(Simulator_Context& ctx) {
    for (Program& p : ctx.programs) {
        if (p.kind == Program_Kind::None) continue;
        if (p.handle) glDeleteProgram(GLuint(p.handle));
        for (const Program_Variant& v : p.variants)
            if (v.handle) glDeleteProgram(GLuint(v.handle));
        p.variants.clear();
        // ensure_program asserts this key, so it must be back at 0 before the entry can be built
        // again.
        p.variant_key = 0;
        p.variant_defines.clear();
        p.uniforms.clear();
        p.handle = 0;
        p.is_ready = false;
    }
}

// [SECTION] Program variants

uint64_t program_variant_key(std::string_view defines) {
    // Empty defines give 0, the key of the table's build. The text itself is hashed, so the same
    // defines in another order count as another variant.
    return defines.empty() ? 0 : base::fnv1a_64(defines);
}

// GLSL wants #version before any other directive, so the defines go on the line after it:
// "#version 460\nvoid main() {}" with "#define A 1" gives "#version 460\n#define A 1\nvoid main()
// {}". Without a #version they go to the very start.
std::string insert_defines(std::string_view source, std::string_view defines) {
    size_t at = 0;
    size_t version = source.find("#version");
    if (version != std::string_view::npos) {
        size_t eol = source.find('\n', version);
        at = eol == std::string_view::npos ? source.size() : eol + 1;
    }
    std::string text;
    text.reserve(source.size() + defines.size() + 1);
    text.append(source.substr(0, at));
    // Needed when #version is the last line and has no line feed; the first define would otherwise
    // continue it.
    if (at > 0 && source[at - 1] != '\n') text += '\n';
    text.append(defines);
    if (!defines.empty() && defines.back() != '\n') text += '\n';
    text.append(source.substr(at));
    return text;
}

namespace {

// Compiles the variant `defines` of a compute entry; handle 0 when it fails.
Program_Variant build_variant(Simulator_Context& ctx, Program_Type type, const Program& p, uint64_t key,
                              std::string_view defines) {
    Program_Variant v;
    v.key = key;
    v.defines = std::string(defines);
    ctx.program_builds += 1;
    const Cached_Shader& shader = ctx.cached_shaders[size_t(p.shader_compute)];
    // Constants are replaced first and the defines added afterwards, so the defines reach the
    // driver exactly as given.
    std::string text = insert_defines(substitute_constants(shader.final_source, p.consts, p.consts_cnt), defines);
    t_compile_message.clear();
    t_link_message.clear();
    t_failure_stage = 0;
    int64_t start = platform::monotonic_ns();
    uint32_t program = 0;
    if (uint32_t cs = gl_compile_shader(GL_COMPUTE_SHADER, text)) {
        program = gl_link_program(std::span<const uint32_t>(&cs, 1));
        glDeleteShader(cs);
    }
    // Not fatal, unlike a failed table build: the error is logged with its defines and the caller
    // receives a variant without a handle.
    if (!program) {
        LOG_ERROR("A variant of %s does not compile; the general program runs instead:\n%.*s%s%s",
                  program_type_name(type), int(defines.size()), defines.data(), latest_compile_message().c_str(),
                  latest_link_message().c_str());
        return v;
    }
    GLint size[3] = {0, 0, 0};
    glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (size_t i = 0; i < 3; i++) v.local_size[i] = uint32_t(std::max(size[i], 1));
    std::string label = base::format("Program: \"%s\" variant %016llx", program_type_name(type), (unsigned long long)key);
    glObjectLabel(GL_PROGRAM, program, GLsizei(label.size()), label.data());
    v.handle = program;
    v.uniforms = get_uniforms_from_program(program);
    LOG_DEBUG("Compiled a variant of %s in %g ms:\n%.*s", program_type_name(type),
              double(platform::monotonic_ns() - start) / 1e6, int(defines.size()), defines.data());
    return v;
}

} // namespace

namespace {

// Keeps `v` among the entry's builds, at most max_program_variants of them:
// the oldest goes first; the table's build (key 0) always stays.
void keep_variant(Program& p, Program_Variant v) {
    // The front of the list is the build longest out of use, because a build is appended again
    // when it is switched away from, and a failed one when it is asked for again.
    p.variants.push_back(std::move(v));
    // One build is added per call, so removing one is enough to return to the limit.
    if (p.variants.size() <= max_program_variants) return;
    auto oldest = std::find_if(p.variants.begin(), p.variants.end(), [](const Program_Variant& o) { return o.key != 0; });
    if (oldest == p.variants.end()) return;
    // A variant that failed to compile has handle 0 and no GL object to delete.
    if (oldest->handle) glDeleteProgram(GLuint(oldest->handle));
    p.variants.erase(oldest);
}

} // namespace

// Makes the build for `defines` the active one. The active build lives in the entry's own fields
// and the others in p.variants, so switching moves two builds and compiles only if the wanted one
// is not there. Returns true when the wanted build is active; when a variant does not compile it
// returns false and the entry keeps the build it had.
bool use_program_variant(Simulator_Context& ctx, Program_Type type, std::string_view defines) {
    Program& p = ctx.programs[size_t(type)];
    // The table's build need not exist yet (programs built at first use):
    // a variant is compiled from the resolved source.
    if (p.kind != Program_Kind::Compute || p.shader_compute < 0) return false;
    const uint64_t key = program_variant_key(defines);
    // The wanted build is already selected. A selected variant has its handle, but the table's
    // build (key 0) may be selected without having been made.
    if (key == p.variant_key) return key != 0 || ensure_program(ctx, type);
    auto found = std::find_if(p.variants.begin(), p.variants.end(),
                              [&](const Program_Variant& v) { return v.key == key; });
    if (found == p.variants.end() && key == 0) {
        // Back to the table's build, which was never made: it is built in
        // the entry, and the variant it replaces is kept.
        if (ctx.current_program == p.handle) ctx.current_program = 0;
        Program_Variant current{p.variant_key, p.handle, std::move(p.uniforms), p.local_size,
                                std::move(p.variant_defines)};
        // The entry must look unbuilt before ensure_program: a remaining handle would make it
        // return at once, and a remaining key would trip its assertion. The variant's data was
        // moved to `current` first, so its handle is not lost.
        p.variant_key = 0;
        p.variant_defines.clear();
        p.handle = 0;
        p.uniforms = {};
        p.local_size = {};
        const bool built = ensure_program(ctx, type);
        keep_variant(p, std::move(current));
        return built;
    }
    Program_Variant next;
    if (found != p.variants.end()) {
        // Taken out of the list, so a build is held in one place only and is not deleted twice.
        // This also has to precede keep_variant, which may move or erase elements and so end the
        // iterator's validity.
        next = std::move(*found);
        p.variants.erase(found);
    } else {
        next = build_variant(ctx, type, p, key, defines);
    }
    if (!next.handle) {
        // Remembered as failed (handle 0), so it is not compiled again.
        keep_variant(p, std::move(next));
        return false;
    }
    // The outgoing handle is dropped as the current program, so a comparison with it no longer
    // reports this program as bound.
    if (ctx.current_program == p.handle) ctx.current_program = 0;
    // A table's build not made yet is not kept: switching back builds it.
    if (p.handle || p.variant_key != 0)
        keep_variant(p, {p.variant_key, p.handle, std::move(p.uniforms), p.local_size, std::move(p.variant_defines)});
    // The old fields were moved into the list above, so they can be overwritten. Uniforms and
    // local sizes belong to one linked program and have to change together with the handle.
    p.variant_key = next.key;
    p.variant_defines = std::move(next.defines);
    p.handle = next.handle;
    p.uniforms = std::move(next.uniforms);
    p.local_size = next.local_size;
    return true;
}

// [SECTION] Error listing

namespace {

// An optional sign, then digits (leading blanks skipped); 0 without digits.
int64_t leading_integer(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // Digits are read only while the value is below 2^40, so a long run of them cannot overflow
    // int64_t. " 12" gives 12, "-3x" gives -3 and "x" gives 0.
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (s[i++] - '0');
    return negative ? -v : v;
}

// The line number and text a driver message line names; false when it
// names none. Forms: Mesa "0:12(5): error: text", "file(12) : text" and
// "KIND: file:12: text".
bool parse_error_line(std::string_view e, int64_t* line, std::string_view* text) {
    // Tries the forms from the strictest to the loosest, since a looser one would also accept some
    // lines of a stricter one.
    size_t colon1 = e.find(':');
    if (colon1 != std::string_view::npos && colon1 > 0 &&
        e.substr(0, colon1).find_first_not_of("0123456789") == std::string_view::npos) {
        // For "0:12(5): error: text" the parentheses are at 4 and 6 and a colon follows at 7. The
        // line is the "12" between the first colon and the parenthesis, and the text starts at
        // close + 3 = 9 with "error".
        size_t paren = e.find('(', colon1);
        size_t close = e.find(')', colon1);
        if (paren != std::string_view::npos && close != std::string_view::npos && paren < close &&
            close + 1 < e.size() && e[close + 1] == ':' &&
            e.substr(colon1 + 1, paren - colon1 - 1).find_first_not_of("0123456789") == std::string_view::npos &&
            paren > colon1 + 1) {
            *line = leading_integer(e.substr(colon1 + 1, paren - colon1 - 1));
            *text = e.substr(std::min(e.size(), close + 3));
            return true;
        }
    }
    // For "file(12) : text" the parenthesis comes before the first colon, at 4 against 9. The line
    // is read from between the parentheses, and the text starts two past the colon, at 11.
    size_t open = e.find('(');
    size_t close = e.find(')');
    if (open != std::string_view::npos && close != std::string_view::npos && colon1 != std::string_view::npos &&
        colon1 > open) {
        *line = leading_integer(e.substr(open + 1, close - open - 1));
        *text = e.substr(std::min(e.size(), colon1 + 2));
        return true;
    }
    // For "KIND: file:12: text" the line stands between the second and the third colon. With fewer
    // than three colons the message names no line. The blank after the third colon stays in the
    // text.
    if (colon1 == std::string_view::npos) return false;
    size_t colon2 = e.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos) return false;
    size_t colon3 = e.find(':', colon2 + 1);
    if (colon3 == std::string_view::npos) return false;
    *line = leading_integer(e.substr(colon2 + 1, colon3 - colon2 - 1));
    *text = e.substr(colon3 + 1);
    return true;
}

// Returns views into s, which must outlive them. A final line feed yields an empty last element,
// and an empty text yields one empty line, so the result is not empty.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    for (;;) {
        size_t at = s.find('\n', from);
        lines.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return lines;
}

} // namespace

// Logs each message that names a line together with the expanded source around it. Messages that
// name none are passed over here.
void handle_shader_error(Simulator_Context& ctx, std::string_view message, const Cached_Shader& shader) {
    // The expanded text can be listed although the driver saw a changed one: replacing constants
    // and taking out '#' characters keep the line count.
    std::vector<std::string_view> source = split_lines(shader.final_source);
    const int64_t n = int64_t(source.size());
    for (std::string_view e : split_lines(message)) {
        int64_t line = 0;
        std::string_view text;
        if (!parse_error_line(e, &line, &text)) continue;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        for (int64_t j = std::max<int64_t>(1, line - 3); j <= std::min(n, line + 3); j++) {
            std::string_view l = source[size_t(j - 1)];
            LOG_DEBUG("%05lld: %s %.*s", (long long)j, j == line ? "-->" : "   ", int(l.size()), l.data());
        }
        LOG_DEBUG("%s/%.*s(%lld:0) %.*s\n", ctx.shader_base_path.c_str(), int(shader.filename.size()),
                  shader.filename.data(), (long long)line, int(text.size()), text.data());
    }
}

// [SECTION] GL utility layer

namespace {

const char* stage_name(int32_t stage) {
    switch (stage) {
    case GL_COMPUTE_SHADER: return "GL_COMPUTE_SHADER";
    case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
    case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
    case link_stage: return "linking";
    default: return "an unknown stage";
    }
}

} // namespace

// The reference is to this thread's string, so the next failure or clear on the thread changes
// what it shows.
const std::string& latest_compile_message() { return t_compile_message; }
const std::string& latest_link_message() { return t_link_message; }
int32_t latest_failure_stage() { return t_failure_stage; }

// Takes the '#' out of "#include" inside line comments, such as the markers expand_shader writes:
// // Start #include "a" is sent as // Start include "a". An #include outside a line comment is
// passed on unchanged.
std::string driver_shader_text(std::string_view source) {
    constexpr std::string_view directive = "#include";
    std::string out;
    out.reserve(source.size());
    size_t mark = 0;
    // One pass: `scanned` is how far the line feeds and "//" have been read.
    size_t scanned = 0;
    bool in_line_comment = false;
    for (size_t at = source.find(directive); at != std::string_view::npos; at = source.find(directive, at + 1)) {
        // Reading ahead stops before the match, so source[scanned + 1] is at most the '#' and
        // within the text. Since `scanned` does not go back, the whole search stays linear.
        for (; scanned < at; scanned++) {
            if (source[scanned] == '\n') in_line_comment = false;
            else if (source[scanned] == '/' && source[scanned + 1] == '/') in_line_comment = true;
        }
        if (!in_line_comment) continue;
        out.append(source.substr(mark, at - mark));
        // Skips just the '#'; the word after it is copied with the next piece.
        mark = at + 1;
    }
    out.append(source.substr(mark));
    return out;
}

// Returns a shader object the caller has to delete, or 0 after storing the log and the stage for
// latest_compile_message and latest_failure_stage. A log produced by a successful compile is not
// read.
uint32_t gl_compile_shader(uint32_t stage, std::string_view source) {
    GLuint shader = glCreateShader(stage);
    const std::string driver_text = driver_shader_text(source);
    const GLchar* text = driver_text.data();
    GLint length = GLint(driver_text.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0, log_length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    if (ok) return shader;
    // The reported length counts the terminating zero and is 0 when there is no log; at least one
    // byte keeps the buffer usable. `written` leaves the zero out, so the resize below trims it.
    std::string log(size_t(std::max(log_length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, GLsizei(log.size()), &written, log.data());
    log.resize(size_t(written));
    t_compile_message = log;
    t_failure_stage = int32_t(stage);
    std::fprintf(stderr, "Error in %s:\n%s\n", stage_name(int32_t(stage)), log.c_str());
    glDeleteShader(shader);
    return 0;
}

// Returns a program the caller owns, or 0 with the log stored. The shaders remain the caller's to
// delete in both cases.
uint32_t gl_link_program(std::span<const uint32_t> shaders) {
    GLuint program = glCreateProgram();
    for (uint32_t s : shaders) glAttachShader(program, s);
    glLinkProgram(program);
    GLint ok = 0, log_length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
    // Done whether or not the link succeeded. A shader still attached would survive the caller's
    // glDeleteShader until its program is deleted.
    for (uint32_t s : shaders) glDetachShader(program, s);
    if (ok) return program;
    std::string log(size_t(std::max(log_length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, GLsizei(log.size()), &written, log.data());
    log.resize(size_t(written));
    t_link_message = log;
    t_failure_stage = link_stage;
    std::fprintf(stderr, "Error in %s:\n%s\n", stage_name(link_stage), log.c_str());
    glDeleteProgram(program);
    return 0;
}

// Asks the linked program, so uniforms that the driver found unused and removed are not in the
// map.
Uniform_Map get_uniforms_from_program(uint32_t program) {
    Uniform_Map map;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; i++) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, &length, &size, &type, name);
        Uniform_Info info;
        // GL reports an array under its first element, so a uniform declared as w[4] gets the key
        // "w[0]" and an array_size of 4.
        info.name.assign(name, size_t(length));
        // -1 for a uniform inside a block, which has no location of its own; it is stored all the
        // same.
        info.location = glGetUniformLocation(program, info.name.c_str());
        info.array_size = size;
        info.type = type;
        // The name serves both as key and inside the entry, so it is copied before info is moved.
        std::string key = info.name;
        map[std::move(key)] = std::move(info);
    }
    return map;
}

} // namespace simulator
