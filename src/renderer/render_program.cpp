/*
 * Compiles a vertex and a fragment shader into one GL program and rebuilds it when either source
 * file changes on disk. Creation and update share two steps: adopt_changed_files takes over file
 * contents whose hashes differ, then build compiles the adopted texts and swaps the handle only on
 * success. The record carries the state between calls: the file times decide whether the files are
 * read at all, the hashes whether a rebuild follows. Building, destroying and first-time uniform
 * lookups need the GL context to be current on the calling thread.
 */
#include "renderer/render_program.h"

#include <epoxy/gl.h>

#include "base/context.h"
#include "base/hash.h"
#include "platform/platform.h"
#include "simulator/shader_programs.h"

namespace renderer {

namespace {

// The info log of a shader or program, without the trailing NUL the driver
// may count in.
std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        GLsizei written = 0;
        if (program) glGetProgramInfoLog(object, length, &written, log.data());
        else glGetShaderInfoLog(object, length, &written, log.data());
        // The reported length counts the terminator but `written` does not: a log of "abc" gives
        // length 4 and written 3, so this drops the spare byte.
        log.resize(size_t(written));
    }
    while (!log.empty() && log.back() == '\0') log.pop_back();
    return log;
}

// Returns 0 on failure after appending the info log to `message`, so one string can collect the
// logs of both stages, separated by a newline. The caller must delete a returned shader.
GLuint compile(GLenum stage, const std::string& text, std::string& message) {
    GLuint shader = glCreateShader(stage);
    const std::string driver_text = simulator::driver_shader_text(text);
    const char* src = driver_text.c_str();
    GLint len = GLint(driver_text.size());
    glShaderSource(shader, 1, &src, &len);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (!message.empty()) message += "\n";
        message += info_log(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles and links the adopted texts; on success the new program replaces
// the old one (and the cached locations, which belonged to it).
void build(Render_Program& p) {
    std::string compile_message, link_message;
    // Both stages are compiled even when the first fails, so one attempt reports the errors of
    // both.
    GLuint vs = compile(GL_VERTEX_SHADER, p.vertex_source, compile_message);
    GLuint fs = compile(GL_FRAGMENT_SHADER, p.fragment_source, compile_message);
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            link_message = info_log(program, true);
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader still attached to a linked program is only flagged here, and GL frees it together
    // with the program. When just one stage compiled, this releases the survivor.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!program) {
        LOG_ERROR("Failed to compile program %s %s", p.vertex_path.c_str(), p.fragment_path.c_str());
        LOG_ERROR("%s", compile_message.c_str());
        LOG_ERROR("%s", link_message.c_str());
        return;
    }
    if (p.handle) glDeleteProgram(p.handle);
    p.handle = program;
    p.uniform_locations.clear();
}

// Both queries must succeed before `vt` and `ft` are written, so they are unchanged on false. One
// missing file therefore counts the same as two.
bool file_times(const Render_Program& p, uint64_t& vt, uint64_t& ft) {
    int64_t a = 0, b = 0;
    if (!platform::get_file_write_time(p.vertex_path, &a) || !platform::get_file_write_time(p.fragment_path, &b))
        return false;
    vt = uint64_t(a);
    ft = uint64_t(b);
    return true;
}

// Reads both files (unreadable counts as empty) and adopts them when either
// differs from the adopted texts; true when they were adopted.
bool adopt_changed_files(Render_Program& p) {
    std::string vertex, fragment;
    if (!platform::read_entire_file(p.vertex_path, vertex)) vertex.clear();
    if (!platform::read_entire_file(p.fragment_path, fragment)) fragment.clear();
    uint64_t vh = base::fnv1_64(vertex), fh = base::fnv1_64(fragment);
    if (vh == p.vertex_hash && fh == p.fragment_hash) {
        LOG_INFO("Timestamp [%s, %s] changed, but content the same.", p.vertex_path.c_str(), p.fragment_path.c_str());
        return false;
    }
    LOG_INFO("Timestamp [%s, %s] changed, and content changed.", p.vertex_path.c_str(), p.fragment_path.c_str());
    p.vertex_source = std::move(vertex);
    p.fragment_source = std::move(fragment);
    p.vertex_hash = vh;
    p.fragment_hash = fh;
    return true;
}

} // namespace

Render_Program* render_program_create(std::string_view vertex_text, std::string_view fragment_text,
                                      std::string_view vertex_path, std::string_view fragment_path) {
    auto* p = new Render_Program;
    p->vertex_source = std::string(vertex_text);
    p->fragment_source = std::string(fragment_text);
    p->vertex_path = std::string(vertex_path);
    p->fragment_path = std::string(fragment_path);
    // These hashes are the baseline for adopt_changed_files: a disk copy identical to the passed
    // text is not adopted again.
    p->vertex_hash = base::fnv1_64(vertex_text);
    p->fragment_hash = base::fnv1_64(fragment_text);
    if (p->vertex_path.empty() || p->fragment_path.empty()) {
        build(*p);
        return p;
    }
    uint64_t vt = 0, ft = 0;
    if (!file_times(*p, vt, ft)) {
        // No disk copy at all is the usual case (the built-in texts are the
        // program); only a copy that is there but cannot be read is an error.
        if (platform::file_exists(p->vertex_path) || platform::file_exists(p->fragment_path))
            LOG_ERROR("Timestamp [%s, %s] cannot be read.", p->vertex_path.c_str(), p->fragment_path.c_str());
        else
            LOG_DEBUG("Timestamp [%s, %s] cannot be read.", p->vertex_path.c_str(), p->fragment_path.c_str());
        build(*p);
        return p;
    }
    p->watched = true;
    p->vertex_time = vt;
    p->fragment_time = ft;
    // The result is ignored because the first build is due either way, from the files if they
    // differ and from the passed texts if not.
    adopt_changed_files(*p);
    build(*p);
    return p;
}

void render_program_destroy(Render_Program* program) {
    if (!program) return;
    if (program->handle) glDeleteProgram(program->handle);
    delete program;
}

void render_program_update(Render_Program& p) {
    if (!p.watched) return;
    uint64_t vt = 0, ft = 0;
    if (!file_times(p, vt, ft)) {
        // Polling ends for good once a time query fails, since only creation sets `watched`. The
        // current program stays in use.
        p.watched = false;
        return;
    }
    // Any difference counts, not just a later time, so putting back an older file is noticed too.
    if (vt == p.vertex_time && ft == p.fragment_time) return;
    // The times are stored before the contents are examined, so a file that was merely touched, or
    // that does not compile, is handled once and not on every call.
    p.vertex_time = vt;
    p.fragment_time = ft;
    if (adopt_changed_files(p)) build(p);
}

// Misses are cached as well: a name the linker removed is stored as -1, which the glUniform calls
// ignore. Without a program, -1 is stored without asking GL, and the next successful build clears
// it.
int32_t get_loc(Render_Program& p, const char* name) {
    auto it = p.uniform_locations.find(name);
    if (it != p.uniform_locations.end()) return it->second;
    int32_t loc = p.handle ? glGetUniformLocation(p.handle, name) : -1;
    p.uniform_locations.emplace(name, loc);
    return loc;
}

} // namespace renderer
