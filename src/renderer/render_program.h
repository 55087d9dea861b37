#pragma once
// Raster programs of the viewport and its overlay (one vertex and one
// fragment shader) whose two texts can be overridden by files on disk while
// the application runs: every render_program_update compares the files'
// last-write times, and when they changed and the content differs the
// program is rebuilt from the files. A failed rebuild keeps the previous
// program drawing.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace renderer {

struct Render_Program {
    uint32_t handle = 0; // the linked program; 0 until a build succeeds
    std::string vertex_source;
    std::string fragment_source;
    std::string vertex_path;
    std::string fragment_path;
    uint64_t vertex_time = 0; // last-write times at the last check that saw a change
    uint64_t fragment_time = 0;
    uint64_t vertex_hash = 0; // FNV-1 64 of the adopted texts
    uint64_t fragment_hash = 0;
    bool watched = false; // the two files are polled
    std::unordered_map<std::string, int32_t> uniform_locations; // filled by get_loc
};

// Always returns a record (handle 0 when no build succeeded). With an empty
// file name the files are never touched.
Render_Program* render_program_create(std::string_view vertex_text, std::string_view fragment_text,
                                      std::string_view vertex_path, std::string_view fragment_path);
// Deletes the GL program and frees the record; null is ignored.
void render_program_destroy(Render_Program* program);

// Call before each use: two file-time queries when nothing changed.
void render_program_update(Render_Program& program);

// The uniform's location (-1 included), asked of GL once per name and
// program; a rebuild that replaces the program forgets the cached names.
int32_t get_loc(Render_Program& program, const char* name);

} // namespace renderer
