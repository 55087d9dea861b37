/*
 * Checks how shader files become the text that the driver compiles: includes are expanded, disk
 * copies may replace built-in texts, constants are filled in, and driver errors are mapped back to
 * lines of the expanded text. Many tests run on a small cache made from strings, whose override
 * folder is missing or temporary; the later ones load the whole built-in tree. Entries must be in
 * the context before expansion starts, because includes are looked up there by name. Results are
 * read from the cached shader, and the captured log is often part of the expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/hash.h"
#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"
#include "simulator/texture.h"
#include "support/log_capture.h"

namespace {

using namespace simulator;

// One file of a made-up tree; the name is what an #include directive quotes.
struct Fake_File {
    std::string name;
    std::string text;
};

// A context whose cache holds the given files instead of the built-in ones.
struct Fake_Cache {
    // Declared before ctx and so destroyed after it: cache entries that refer to these strings
    // instead of holding copies stay valid for the whole life of the context. For the same reason
    // the list must not change once the constructor has run.
    std::vector<Fake_File> files;
    std::unique_ptr<Simulator_Context> ctx = std::make_unique<Simulator_Context>();

    // The elements of an initializer_list are const, so the files are copied into a vector here
    // and moved from then on. The default folder does not exist, which keeps disk copies out of
    // the test.
    Fake_Cache(std::initializer_list<Fake_File> f, std::string base = "/nonexistent-shader-root")
        : Fake_Cache(std::vector<Fake_File>(f), std::move(base)) {}
    Fake_Cache(std::vector<Fake_File> f, std::string base) : files(std::move(f)) {
        ctx->shader_base_path = std::move(base);
        for (const Fake_File& file : files) {
            // A later emplace_back may move the entries, so this reference holds for one turn of
            // the loop and is taken anew for the next file.
            Cached_Shader& s = ctx->cached_shaders.emplace_back();
            s.filename = file.name;
            s.embedded = file.text;
        }
    }
    // The index is the position in files, which is also how the expected dependencies name a file.
    Cached_Shader& shader(size_t i) { return ctx->cached_shaders[i]; }
};

struct Include_Case {
    const char* what;
    std::vector<Fake_File> files; // the first is expanded
    bool ok;
    std::string expected;
    // Starts with the expanded file itself, index 0. It is empty when the expansion fails, since
    // no partial result is kept.
    std::vector<int32_t> dependencies;
};

// The numbers after From are the line and column of the directive, both counted from 1: two spaces
// before the include in B give B(1:3). A line feed is added after an included text, so a file that
// ends in one leaves an empty line before the End marker, and the bare "a" of the spacing case
// leaves none. A file that is already part of the text is replaced by a Skipped marker, which also
// ends a file's inclusion of itself.
TEST(Include_Expansion, CaseTable) {
    // The UTF-8 mark is three bytes long. It does not count towards the column either: the include
    // behind it is reported at F(1:1).
    const std::string bom = "\xEF\xBB\xBF";
    const Include_Case cases[] = {
        {"one include",
         {{"F", "#version 440 core\nint x;\n#include \"A\"\nvoid main() {}\n"}, {"A", "float a;\n"}},
         true,
         "#version 440 core\nint x;\n// From F(3:1)\n// Start #include \"A\"\nfloat a;\n\n// End #include \"A\"\n"
         "void main() {}\n",
         {0, 1}},
        {"diamond: B's include of A is skipped",
         {{"F", "#include \"A\"\n#include \"B\"\n"}, {"A", "float a;\n"}, {"B", "#include \"A\"\nfloat b;\n"}},
         true,
         "// From F(1:1)\n// Start #include \"A\"\nfloat a;\n\n// End #include \"A\"\n"
         "// From F(2:1)\n// Start #include \"B\"\n// Skipped: #include \"A\"\nfloat b;\n\n// End #include \"B\"\n",
         {0, 1, 2}},
        {"nested includes record every file once, in order of first inclusion",
         {{"F", "#include \"B\"\n"}, {"A", "a\n"}, {"B", "  #include \"A\" // tail\n"}},
         true,
         "// From F(1:1)\n// Start #include \"B\"\n  // From B(1:3)\n// Start #include \"A\"\na\n\n// End #include \"A\""
         " // tail\n\n// End #include \"B\"\n",
         {0, 2, 1}},
        {"self include", {{"F", "x\n#include \"F\"\ny\n"}}, true, "x\n// Skipped: #include \"F\"\ny\n", {0}},
        {"include inside comments is left alone",
         {{"F", "// #include \"A\"\n/* #include \"A\"\n */ z\n"}, {"A", "a\n"}},
         true,
         "// #include \"A\"\n/* #include \"A\"\n */ z\n",
         {0}},
        {"byte-order mark is skipped and not copied",
         {{"F", bom + "#include \"A\"\n"}, {"A", bom + "a\n"}},
         true,
         "// From F(1:1)\n// Start #include \"A\"\na\n\n// End #include \"A\"\n",
         {0, 1}},
        {"spacing inside the directive is kept", {{"F", "#  include   \"A\"\n"}, {"A", "a"}}, true,
         "// From F(1:1)\n// Start #  include   \"A\"\na\n// End #  include   \"A\"\n", {0, 1}},
        {"unknown name", {{"F", "#include \"nothing\"\n"}}, false, "", {}},
        {"include without a string", {{"F", "#include <A>\n"}}, false, "", {}},
        {"two #version lines", {{"F", "#version 440 core\n#version 450 core\n"}}, false, "", {}},
        {"layout without (", {{"F", "layout x;\n"}}, false, "", {}},
    };
    for (const Include_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake_Cache cache(c.files, "/nonexistent-shader-root");
        test_support::Log_Capture log;
        update_cached_shader(*cache.ctx, cache.shader(0));
        const Cached_Shader& s = cache.shader(0);
        if (c.ok) {
            EXPECT_EQ(s.final_source, c.expected);
            EXPECT_EQ(s.dependencies, c.dependencies);
            // A skipped include is a normal outcome, so it must not log anything either.
            EXPECT_TRUE(log.entries.empty());
        } else {
            EXPECT_TRUE(s.final_source.empty());
            EXPECT_TRUE(s.dependencies.empty());
            EXPECT_TRUE(log.contains("Failed to interpolate shader: F"));
        }
        // The whole cache at once reads each file once for all its
        // includes, and expands every file to the same text.
        Fake_Cache all(c.files, "/nonexistent-shader-root");
        // A second context is used because the first already holds the expanded text and the
        // dependencies of F, which would hide a difference.
        test_support::Log_Capture all_log;
        init_shader_cache(*all.ctx);
        EXPECT_EQ(all.shader(0).final_source, s.final_source);
        EXPECT_EQ(all.shader(0).dependencies, s.dependencies);
        EXPECT_EQ(all.shader(0).is_top_level, s.is_top_level);
        // The messages are searched for and not compared as a list, because loading the whole
        // cache also logs its own start message and goes through the other files.
        for (const test_support::Log_Entry& e : log.entries) EXPECT_TRUE(all_log.contains(e.message)) << e.message;
    }
}

// The driver's text: the '#' goes from "#include" in line comments only, and
// every line stays where it was (the error listing reads the driver's line
// numbers against the expanded text).
TEST(Driver_Shader_Text, DropsTheHashOfIncludesInLineComments) {
    // What counts is a // earlier on the same line. One comment can hold several includes: in the
    // case with the tail both hashes go, while the code before the comment stays as it is.
    struct Driver_Text_Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Driver_Text_Case cases[] = {
        {"no include: the same text", "#version 440 core\nvoid main() {}\n", "#version 440 core\nvoid main() {}\n"},
        {"the expansion's markers",
         "// From F(3:1)\n// Start #include \"A\"\nfloat a;\n// End #include \"A\"\n// Skipped: #include \"B\"\n",
         "// From F(3:1)\n// Start include \"A\"\nfloat a;\n// End include \"A\"\n// Skipped: include \"B\"\n"},
        {"a marker after code on its line, and two on one line", "a; // End #include \"A\" // tail #include\n",
         "a; // End include \"A\" // tail include\n"},
        {"first and last line without a line feed", "// #include", "// include"},
        {"a directive the expansion left is kept", "#include \"A\"\nx // ok\n", "#include \"A\"\nx // ok\n"},
        {"a comment on the line before does not count", "// note\n#include \"A\"\n", "// note\n#include \"A\"\n"},
        {"a block comment is left alone", "/* #include \"A\" */\n", "/* #include \"A\" */\n"},
    };
    for (const Driver_Text_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = driver_shader_text(c.text);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(c.text.begin(), c.text.end(), '\n'));
    }
}

TEST(Include_Expansion, UnknownNameIsReportedAtEveryLevel) {
    Fake_Cache cache({{"F", "#include \"A\"\n"}, {"A", "#include \"missing\"\n"}});
    test_support::Log_Capture log;
    update_cached_shader(*cache.ctx, cache.shader(0));
    // The messages come from the inside out: first the unknown name, then A, which contains it,
    // then F, because a failed include makes the file that includes it fail too.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Unexpected shader: missing", "Failed to interpolate shader: A",
                                                         "Failed to interpolate shader: F"}));
}

// An axis that the layout does not name stays 0 and not 1, the default of GLSL. A local size makes
// the file a compute shader, whereas buffer and image bindings do not, and a layout inside a
// comment is ignored. The files with a #version line are top level. num_lines counts line feeds,
// so a single line without one gives 0.
TEST(Include_Expansion, LayoutsAndCounts) {
    struct Layout_Case {
        const char* text;
        bool compute;
        std::array<uint32_t, 3> size;
        bool top_level;
        int64_t lines;
    };
    const Layout_Case cases[] = {
        {"#version 440 core\nlayout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;\n", true, {8, 8, 1}, true, 2},
        {"layout(local_size_x = 64) in;", true, {64, 0, 0}, false, 0},
        {"layout(local_size_y = 4, local_size_x = 2) in;\n", true, {2, 4, 0}, false, 1},
        {"layout(std430, binding = 0) buffer B { float x[]; };\n", false, {0, 0, 0}, false, 1},
        {"layout(binding = 0, rgba16f) uniform image3D img;\nlayout(local_size_x = 16) in;\n", true, {16, 0, 0}, false, 2},
        {"// layout(local_size_x = 8) in;\n#version 440 core\n", false, {0, 0, 0}, true, 2},
    };
    for (const Layout_Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fake_Cache cache({{"F", c.text}});
        update_cached_shader(*cache.ctx, cache.shader(0));
        const Cached_Shader& s = cache.shader(0);
        EXPECT_EQ(s.is_compute, c.compute);
        EXPECT_EQ(s.local_size, c.size);
        EXPECT_EQ(s.is_top_level, c.top_level);
        EXPECT_EQ(s.num_lines, c.lines);
        EXPECT_TRUE(s.is_ready);
    }
}

// The last argument says how many constants are in use. With 1, COOL_COMPILE_TIME_CONSTANT1 stays
// in the text although the array holds a 7 for it; with 2 it is replaced. The replacement works on
// plain text and so reaches into comments as well.
TEST(Constant_Substitution, ReplacesOnlyTheUsedConstants) {
    const std::string text = "int a[COOL_COMPILE_TIME_CONSTANT0]; // COOL_COMPILE_TIME_CONSTANT0\n"
                             "int b = COOL_COMPILE_TIME_CONSTANT1;";
    const int64_t twenty[8] = {20};
    const int64_t fifty[8] = {50, 7};
    EXPECT_EQ(substitute_constants(text, twenty, 1), "int a[20]; // 20\nint b = COOL_COMPILE_TIME_CONSTANT1;");
    EXPECT_EQ(substitute_constants(text, fifty, 1), "int a[50]; // 50\nint b = COOL_COMPILE_TIME_CONSTANT1;");
    EXPECT_EQ(substitute_constants(text, fifty, 2), "int a[50]; // 50\nint b = 7;");
    EXPECT_EQ(substitute_constants(text, fifty, 0), text);
    // The array has 8 values but 12 are asked for, so the count has to be cut to 8: constant 7 is
    // replaced and constant 8 stays. Without the limit the lookup would run past the end of the
    // array.
    const int64_t eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(substitute_constants("COOL_COMPILE_TIME_CONSTANT7 COOL_COMPILE_TIME_CONSTANT8", eight, 12),
              "7 COOL_COMPILE_TIME_CONSTANT8");
}

TEST(Shader_Error_Listing, MarksTheNamedLine) {
    Fake_Cache cache({{"shaders/x.glsl", ""}}, "/base");
    Cached_Shader& s = cache.shader(0);
    // Set by hand, since the listing works on the expanded text and no expansion runs here. The
    // last line has no line feed and must still be listed.
    s.final_source = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8";
    struct Listing_Case {
        const char* message;
        std::vector<std::string> expected;
    };
    const Listing_Case cases[] = {
        {"0:2(5): error: boom\r\n",
         {"00001:     l1", "00002: --> l2", "00003:     l3", "00004:     l4", "00005:     l5",
          "/base/shaders/x.glsl(2:0) error: boom\n"}},
        {"file(7) : bad thing",
         {"00004:     l4", "00005:     l5", "00006:     l6", "00007: --> l7", "00008:     l8",
          "/base/shaders/x.glsl(7:0) bad thing\n"}},
        {"ERROR: 0:3: oops",
         {"00001:     l1", "00002:     l2", "00003: --> l3", "00004:     l4", "00005:     l5", "00006:     l6",
          "/base/shaders/x.glsl(3:0)  oops\n"}},
        {"nothing to see here", {}},
        {"", {}},
    };
    for (const Listing_Case& c : cases) {
        SCOPED_TRACE(c.message);
        test_support::Log_Capture log;
        handle_shader_error(*cache.ctx, c.message, s);
        EXPECT_EQ(log.messages(), c.expected);
    }
}

// [SECTION] Disk overrides

struct Temp_Dir {
    std::filesystem::path path;
    // The process id keeps test programs that run side by side apart, and the counter separates
    // the folders within one process.
    Temp_Dir() {
        path = std::filesystem::temp_directory_path() /
               ("mv-shaders-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~Temp_Dir() {
        // With an error_code a failed removal is reported there instead of thrown; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& rel, const std::string& text) const {
        std::filesystem::create_directories((path / rel).parent_path());
        // Binary mode keeps the line feeds as they are, so a copy meant to be identical matches
        // byte for byte. The stream is a temporary that closes at the end of the statement, so the
        // text is written before the cache is loaded.
        std::ofstream(path / rel, std::ios::binary) << text;
    }
    static inline int counter = 0;
};

TEST(Shader_Override, DiskCopiesReplaceOnlyDifferentTexts) {
    const std::string builtin = "#version 440 core\nvoid main() {}\n";
    struct Override_Case {
        const char* what;
        int disk; // 0 none, 1 identical, 2 comment differs, 3 unreadable (a folder)
        bool exists;
        bool overridden;
    };
    const Override_Case cases[] = {
        {"no disk copy", 0, false, false},
        {"identical text", 1, true, false},
        {"one comment differs", 2, true, true},
        {"unreadable copy keeps the built-in text", 3, true, false},
    };
    for (const Override_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        const std::string rel = "shaders/Utils/cs_x.glsl";
        const std::string changed = "#version 440 core\n// tuned\nvoid main() {}\n";
        if (c.disk == 1) dir.write(rel, builtin);
        if (c.disk == 2) dir.write(rel, changed);
        // A folder at the path of the file exists and has a time, but cannot be read as text.
        if (c.disk == 3) std::filesystem::create_directories(dir.path / rel);
        Fake_Cache cache({{rel, builtin}}, dir.path.string());
        test_support::Log_Capture log;
        init_shader_cache(*cache.ctx);
        const Cached_Shader& s = cache.shader(0);
        EXPECT_EQ(s.exists, c.exists);
        EXPECT_EQ(s.loaded_source_overridden, c.overridden);
        EXPECT_EQ(s.timestamp != 0, c.exists);
        EXPECT_EQ(s.final_source, c.overridden ? changed : builtin);
        EXPECT_EQ(shader_source(s), c.overridden ? changed : builtin);
        // The hash belongs to the text in use whenever a disk copy exists, so an unreadable or
        // identical copy gives the hash of the built-in text. With no disk copy it stays 0.
        EXPECT_EQ(s.source_hash, c.exists ? base::fnv1_64(c.overridden ? changed : builtin) : 0u);
        EXPECT_TRUE(log.contains("Loading shaders. This could take a while."));
        // The loading message comes first, so an error about the disk copy is entry 1; the size is
        // tested before the index is used. Comparing with the case number also demands that the
        // other three cases have no error in that place.
        EXPECT_EQ(c.disk == 3, log.entries.size() > 1 && log.entries[1].level == base::Logger_Level::Error);
    }
}

TEST(Shader_Override, OverrideThatBreaksTheExpansionFallsBack) {
    Temp_Dir dir;
    // This copy can be read but names an unknown include, so f.glsl, which pulls it in, cannot be
    // expanded with it. The built-in a.glinc is then used again, and the complaint about the
    // missing name stays in the log.
    dir.write("shaders/a.glinc", "#include \"shaders/missing.glinc\"\n");
    Fake_Cache cache({{"shaders/f.glsl", "#version 440 core\n#include \"shaders/a.glinc\"\n"},
                      {"shaders/a.glinc", "float a;\n"}},
                     dir.path.string());
    test_support::Log_Capture log;
    init_shader_cache(*cache.ctx);
    EXPECT_FALSE(cache.shader(1).loaded_source_overridden);
    EXPECT_NE(cache.shader(0).final_source.find("float a;"), std::string::npos);
    EXPECT_TRUE(log.contains("Unexpected shader: shaders/missing.glinc"));
}

// [SECTION] The built-in tree

TEST(Embedded_Shaders, EveryProgramFileIsThereAndWellFormed) {
    std::unique_ptr<Simulator_Context> ctx = std::make_unique<Simulator_Context>();
    // With a real folder, copies on disk could replace built-in texts, and the test would no
    // longer check the tree itself.
    ctx->shader_base_path = "/nonexistent-shader-root";
    ctx->cached_shaders = make_shader_cache();
    {
        test_support::Log_Capture log;
        init_shader_cache(*ctx);
        // Exactly one message means that no file of the tree failed to expand. The test stops here
        // otherwise, since the checks below read the expanded texts.
        ASSERT_EQ(log.messages(), std::vector<std::string>{"Loading shaders. This could take a while."});
    }
    std::set<std::string_view> names;
    for (const Cached_Shader& s : ctx->cached_shaders) {
        SCOPED_TRACE(std::string(s.filename));
        EXPECT_TRUE(s.filename.starts_with("shaders/"));
        // insert reports false for a name that is already in the set, so this catches two entries
        // with the same name.
        EXPECT_TRUE(names.insert(s.filename).second);
        EXPECT_FALSE(s.exists);
        EXPECT_EQ(s.timestamp, 0);
        // Being top level follows from the text, by its #version line, so this check ties the
        // ending of the name to the content.
        EXPECT_EQ(s.is_top_level, s.filename.ends_with(".glsl"));
        EXPECT_FALSE(s.final_source.empty());
        // The driver skips compiling a text it has compiled before only
        // when "#include" is nowhere in it (an include named in a block
        // comment would make every build compile in full).
        EXPECT_EQ(driver_shader_text(s.final_source).find("#include"), std::string::npos);
    }
    Program_Table programs = make_program_table();
    for (size_t i = 1; i < program_type_count; i++) {
        const Program& p = programs[i];
        SCOPED_TRACE(program_type_name(Program_Type(i)));
        for (std::string_view f : {p.filename_compute, p.filename_vertex, p.filename_fragment}) {
            // A program leaves the names of the stages it lacks empty, for example the vertex and
            // fragment names of a compute program.
            if (f.empty()) continue;
            int32_t index = find_cached_shader(ctx->cached_shaders, f);
            // A name that is not found gives a negative index. The test has to stop before the
            // cast to size_t turns it into a huge one.
            ASSERT_GE(index, 0) << f;
            const Cached_Shader& s = ctx->cached_shaders[size_t(index)];
            EXPECT_TRUE(s.is_top_level);
            // The stage that a program uses a file for must agree with its layout: a local size in
            // a vertex or fragment file fails here, and so does a compute file without one.
            EXPECT_EQ(s.is_compute, f == p.filename_compute);
            if (s.is_compute) {
                // An axis left out of the layout reads as 0, which cannot serve as a divisor when
                // the number of work groups is worked out.
                EXPECT_TRUE(s.local_size[0] && s.local_size[1] && s.local_size[2]);
            }
        }
    }
    const Cached_Shader& pack = ctx->cached_shaders[size_t(find_cached_shader(ctx->cached_shaders,
                                                                              "shaders/Utils/cs_image_pack.glsl"))];
    EXPECT_EQ(pack.local_size, (std::array<uint32_t, 3>{8, 8, 1}));
    EXPECT_NE(pack.final_source.find("// From shaders/Utils/cs_image_pack.glsl(4:1)\n"
                                     "// Start #include \"shaders/Common/enums.glinc\"\n"),
              std::string::npos);
}

TEST(Embedded_Shaders, PlaceholderListMatchesTheTree) {
    std::vector<Cached_Shader> cache = make_shader_cache();
    // begin and end come from two separate calls, so placeholder_shader_files has to hand out the
    // same container both times and not a fresh copy.
    std::set<std::string_view> listed(placeholder_shader_files().begin(), placeholder_shader_files().end());
    for (const Cached_Shader& s : cache) {
        bool is_placeholder = s.embedded.find("// Placeholder:") != std::string_view::npos;
        EXPECT_EQ(is_placeholder, listed.count(s.filename) == 1) << s.filename;
        // Names that have a file are struck off the set, so what is left after the loop has none.
        listed.erase(s.filename);
    }
    // The message, and with it the dereference, is evaluated only when the check fails, and then
    // the set has a first element.
    EXPECT_TRUE(listed.empty()) << "listed but not in the tree: " << *listed.begin();
    // The shared definitions and the utility kernels are real code.
    for (std::string_view real : {"shaders/Common/enums.glinc", "shaders/Common/math.glinc", "shaders/Utils/cs_blend.glsl"})
        EXPECT_EQ(std::count(placeholder_shader_files().begin(), placeholder_shader_files().end(), real), 0);
}

// The size is divided by the local size and rounded up, with at least one group per axis: 127 / 8
// gives 16, 1080 / 16 = 67.5 gives 68, and a size of 0 still gives 1. Rounding up starts
// invocations beyond the requested size, so a kernel that must not touch them has to test its
// bounds.
TEST(Dispatch, WorkGroupCounts) {
    struct Groups_Case {
        std::array<uint32_t, 3> local;
        Int3 size;
        std::array<uint32_t, 3> groups;
    };
    const Groups_Case cases[] = {
        {{8, 8, 8}, {127, 127, 255}, {16, 16, 32}},
        {{8, 8, 8}, {8, 8, 8}, {1, 1, 1}},
        {{8, 8, 8}, {0, 0, 0}, {1, 1, 1}},
        {{8, 8, 8}, {9, 1, 16}, {2, 1, 2}},
        {{16, 16, 1}, {1920, 1080, 1}, {120, 68, 1}},
        {{256, 1, 1}, {4194304, 1, 1}, {16384, 1, 1}},
    };
    for (const Groups_Case& c : cases) EXPECT_EQ(work_group_counts(c.local, c.size), c.groups);
}

} // namespace
