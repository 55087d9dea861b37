// Render programs: creation from built-in texts or disk files, polling by
// modification time and content hash, failed rebuilds, and the location cache.

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/hash.h"
#include "renderer/render_program.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace renderer_test {
namespace {

namespace fs = std::filesystem;
using renderer::Render_Program;

// Takes no attributes and puts each vertex at one fixed point, so the tests can compile and link
// it without vertex data.
const char* vertex_text = R"(#version 440 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
// The two fragment texts share no uniform name, so a location lookup shows which of them is
// linked. Each uniform feeds the output, because a linker may drop an unused one and report -1 for
// it.
const char* fragment_a = R"(#version 440 core
uniform vec4 tint_a;
layout(location = 0) out vec4 o;
void main() { o = tint_a; }
)";
const char* fragment_b = R"(#version 440 core
uniform vec4 tint_b;
uniform float gain;
layout(location = 0) out vec4 o;
void main() { o = tint_b * gain; }
)";

class Render_Program_Test : public test_support::Gl_Test {
protected:
    void SetUp() override {
        Gl_Test::SetUp();
        // Process id and test name keep runs side by side out of each other's files.
        dir = fs::temp_directory_path() / ("mv_render_program_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        vs = (dir / "test_vs.glsl").string();
        fsh = (dir / "test_fs.glsl").string();
    }
    void TearDown() override {
        // Runs before the base class teardown, while the GL set-up of the fixture still stands.
        // The pointer is still null if a test stops before creating its program.
        renderer::render_program_destroy(program);
        fs::remove_all(dir);
        Gl_Test::TearDown();
    }
    // Writes a file and moves its modification time forward, so the poll
    // sees a change even within the file system's time resolution.
    void write(const std::string& path, const std::string& text) {
        // The unnamed stream closes at the end of this statement, before the time is set; a later
        // flush would overwrite that time. Binary mode keeps line ends as they are, so the file's
        // bytes match the literal and hash the same.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // The growing offset keeps times apart even if the clock stands still: the first write
        // gets now + 1 s, the next now + 2 s.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++bumps));
    }
    void touch(const std::string& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++bumps));
    }
    // Builds the expected log line. It names both paths whichever file changed, since the pair is
    // handled as one unit.
    std::string line(const char* what) const {
        return std::string("Timestamp [") + vs + ", " + fsh + "] " + what;
    }

    fs::path dir;
    std::string vs, fsh;
    Render_Program* program = nullptr;
    // Shared by write and touch, so mixing them still gives rising times.
    int bumps = 0;
};

TEST(Render_Program_Hash, IsFnv1MultiplyFirst) {
    // FNV-1 64 of "a": (basis * prime) ^ 'a'.
    EXPECT_EQ(base::fnv1_64(std::string_view("a")), 0xaf63bd4c8601b7beull);
    EXPECT_EQ(base::fnv1_64(std::string_view("")), 0xcbf29ce484222325ull);
}

TEST_F(Render_Program_Test, EmptyFileNameBuildsTheTextsWithoutTouchingFiles) {
    test_support::Log_Capture log;
    program = renderer::render_program_create(vertex_text, fragment_a, "", fsh);
    EXPECT_NE(program->handle, 0u);
    EXPECT_FALSE(program->watched);
    // The fragment path names a file that does not exist, which would log "cannot be read." if it
    // were tried. Silence shows that one empty name is enough to skip both.
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(program->vertex_hash, base::fnv1_64(std::string_view(vertex_text)));
}

// No disk copy is the usual start: a debug line only. One of the two
// missing is an error.
TEST_F(Render_Program_Test, MissingFilesLogAndUseTheBuiltInTexts) {
    // The order matters: the vertex file written in the second pass stays on disk, so the pass
    // with no files has to come first.
    for (bool one_there : {false, true}) {
        SCOPED_TRACE(one_there);
        if (one_there) write(vs, vertex_text);
        test_support::Log_Capture log;
        // Null in the first pass, so destroy must accept null; in the second it releases the
        // program of the first before the pointer is overwritten.
        renderer::render_program_destroy(program);
        program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
        EXPECT_NE(program->handle, 0u);
        EXPECT_FALSE(program->watched);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].level, one_there ? base::Logger_Level::Error : base::Logger_Level::Debug);
        EXPECT_EQ(log.entries[0].message, line("cannot be read."));
    }
}

TEST_F(Render_Program_Test, FilesEqualToTheTextsAreWatchedButNotAdopted) {
    write(vs, vertex_text);
    write(fsh, fragment_a);
    test_support::Log_Capture log;
    program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
    EXPECT_TRUE(program->watched);
    EXPECT_NE(program->handle, 0u);
    // Creation reports through the same messages as a later poll, with the built-in texts as the
    // side compared against.
    EXPECT_EQ(log.messages(), std::vector<std::string>{line("changed, but content the same.")});
    EXPECT_EQ(log.entries[0].level, base::Logger_Level::Info);
}

TEST_F(Render_Program_Test, CreationAdoptsDifferingFiles) {
    write(vs, vertex_text);
    // Only the fragment differs, which is enough for the pair to count as changed.
    write(fsh, fragment_b);
    test_support::Log_Capture log;
    program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
    EXPECT_EQ(log.messages(), std::vector<std::string>{line("changed, and content changed.")});
    EXPECT_EQ(program->fragment_source, fragment_b);
    EXPECT_GE(renderer::get_loc(*program, "tint_b"), 0);
    EXPECT_EQ(renderer::get_loc(*program, "tint_a"), -1);
}

TEST_F(Render_Program_Test, PollingRebuildsOnChangedContentOnly) {
    write(vs, vertex_text);
    write(fsh, fragment_a);
    program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
    // Kept to detect a rebuild: the same handle later means the program was left alone.
    const uint32_t first = program->handle;

    {   // Unchanged times: nothing at all.
        test_support::Log_Capture log;
        renderer::render_program_update(*program);
        EXPECT_TRUE(log.entries.empty());
    }
    {   // Touched, same content: one line each time, no rebuild.
        test_support::Log_Capture log;
        touch(fsh);
        renderer::render_program_update(*program);
        // The second touch logs again only because its time is newer than the one the first update
        // recorded.
        touch(fsh);
        renderer::render_program_update(*program);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{line("changed, but content the same."),
                                                            line("changed, but content the same.")}));
        EXPECT_EQ(program->handle, first);
    }
    {   // Edited fragment: both files adopted, one rebuild, and the location
        // cache forgets the names of the old program.
        EXPECT_EQ(renderer::get_loc(*program, "gain"), -1);
        test_support::Log_Capture log;
        write(fsh, fragment_b);
        renderer::render_program_update(*program);
        EXPECT_EQ(log.messages(), std::vector<std::string>{line("changed, and content changed.")});
        // GL may reuse a deleted name, so this relies on the new program being created before the
        // old one is deleted.
        EXPECT_NE(program->handle, first);
        EXPECT_EQ(program->fragment_source, fragment_b);
        EXPECT_EQ(program->vertex_source, vertex_text);
        EXPECT_GE(renderer::get_loc(*program, "gain"), 0) << "a stale -1 survived the rebuild";
        EXPECT_EQ(renderer::get_loc(*program, "gain"), glGetUniformLocation(program->handle, "gain"));
    }
}

TEST_F(Render_Program_Test, FailedRebuildKeepsTheOldProgramUntilFixed) {
    write(vs, vertex_text);
    write(fsh, fragment_a);
    program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
    const uint32_t good = program->handle;
    {
        test_support::Log_Capture log;
        write(fsh, "#version 440 core\nvoid main() { this is not glsl }\n");
        renderer::render_program_update(*program);
        EXPECT_FALSE(take_gl_errors().empty()) << "the driver reports the broken shader";
        // Stops the test here if the count is off, as the checks below index up to entry 3.
        ASSERT_EQ(log.entries.size(), 4u);
        EXPECT_EQ(log.entries[0].message, line("changed, and content changed."));
        EXPECT_EQ(log.entries[1].message, "Failed to compile program " + vs + " " + fsh);
        EXPECT_EQ(log.entries[1].level, base::Logger_Level::Error);
        EXPECT_FALSE(log.entries[2].message.empty()) << "the compiler's message";
        EXPECT_EQ(log.entries[3].level, base::Logger_Level::Error);
        EXPECT_EQ(program->handle, good);
        // An equal handle alone would not show that the program still exists in GL.
        EXPECT_TRUE(glIsProgram(good));
    }
    {
        test_support::Log_Capture log;
        // This text differs from both the first fragment and the broken one, so the expected
        // message holds whichever of them it is compared with.
        write(fsh, fragment_b);
        renderer::render_program_update(*program);
        EXPECT_EQ(log.messages(), std::vector<std::string>{line("changed, and content changed.")});
        EXPECT_NE(program->handle, good);
        EXPECT_NE(program->handle, 0u);
    }
}

TEST_F(Render_Program_Test, DeletedFileStopsPollingSilently) {
    write(vs, vertex_text);
    write(fsh, fragment_a);
    program = renderer::render_program_create(vertex_text, fragment_a, vs, fsh);
    const uint32_t handle = program->handle;
    test_support::Log_Capture log;
    fs::remove(vs);
    renderer::render_program_update(*program);
    EXPECT_FALSE(program->watched);
    // Back again, with new content: polling does not resume.
    write(vs, std::string(vertex_text) + "// edited\n");
    // Time and content both differ now, so only the cleared watched flag keeps this call from
    // logging or rebuilding.
    renderer::render_program_update(*program);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(program->handle, handle);
}

TEST_F(Render_Program_Test, GetLocCachesUnknownNames) {
    program = renderer::render_program_create(vertex_text, fragment_a, "", "");
    EXPECT_EQ(renderer::get_loc(*program, "nothing_here"), -1);
    // The return value is -1 with or without a cache; the stored entry is what shows that a miss
    // is remembered.
    EXPECT_EQ(program->uniform_locations.count("nothing_here"), 1u);
    EXPECT_EQ(renderer::get_loc(*program, "nothing_here"), -1);
    EXPECT_EQ(renderer::get_loc(*program, "tint_a"), glGetUniformLocation(program->handle, "tint_a"));
}

} // namespace
} // namespace renderer_test
