/*
 * Tests the script that decides which source folders may include which, by running it on source
 * trees and comparing its exit code and printed text. Trees are built under /tmp: a clean one is
 * written first, a case then adds one or two files that break a rule, and the tree is deleted
 * before the next case. A clean tree has to exit 0 and print the success line; a broken one has to
 * exit 1, name the reason and leave that line out. The project's own sources go through the same
 * check.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

struct Check_Result {
    // Starts at -1, which is neither of the codes the tests expect, so a run that stores no status
    // cannot pass.
    int exit_code = -1;
    std::string output;
};

// Runs scripts/check-includes.sh over `src`.
Check_Result check_includes(const std::string& src) {
    const std::vector<std::string> argv = {"bash", MV_CHECK_INCLUDES, src};
    Check_Result r;
    // EXPECT is used because ASSERT returns without a value and would not compile here. A run that
    // did not exit normally is recorded as a failure and the caller goes on.
    EXPECT_EQ(platform::run_process(argv, 60000, &r.exit_code, &r.output), platform::Wait_Result::Exited);
    return r;
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing here turns a failed buffered write into a test failure; the stream's destructor
    // would drop the error silently.
    ASSERT_TRUE(out.flush()) << path;
}

// A tree of four levels of the real list (base < app/core < the panels <
// app/ui) whose includes all run downward, in every spelling the compiler
// takes.
std::string write_clean_tree() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/mv_check_includes_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    // The tree sits one level below the temporary folder, so that "src/app/ui/ui_main.h" names a
    // file from src's parent. Callers delete parent_path() of the returned path to remove
    // everything.
    const fs::path src = fs::path(made ? made : "/tmp") / "src";
    write(src / "base/base.h", "#pragma once\n");
    write(src / "app/core/core.h", "#pragma once\n#include \"base/base.h\"\n");
    write(src / "app/core/core.cpp",
          "#include \"core.h\"\n"                   // beside the file
          "#include \"./core.h\"\n"
          "#include \"app/core/core.h\"\n"
          "#include \"../../base/base.h\"\n"        // up and down again, to a lower level
          "#include <base/base.h>\n"
          "#include <vector>\n"                     // a system header
          "#include <ft2build.h>\n"
          "#include FT_FREETYPE_H\n"                // FreeType's own macro
          "#define MV_BASE_HEADER \"base/base.h\"\n"
          "#include MV_BASE_HEADER\n");
    write(src / "app/ui/graph/ui_graph.h", "#pragma once\n#include \"app/core/core.h\"\n");
    write(src / "app/ui/parameters/ui_parameters.h", "#pragma once\n#include \"../../core/core.h\"\n");
    write(src / "app/ui/ui_main.h",
          "#pragma once\n#include \"graph/ui_graph.h\"\n#include \"app/ui/parameters/ui_parameters.h\"\n");
    return src.string();
}

TEST(Check_Includes, CleanTreePasses) {
    const std::string src = write_clean_tree();
    const Check_Result r = check_includes(src);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("depend on each other one way"), std::string::npos) << r.output;
    fs::remove_all(fs::path(src).parent_path());
}

TEST(Check_Includes, SourceTreePasses) {
    const Check_Result r = check_includes(MV_SOURCE_TREE);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// A file (and a second one where the case needs it) added to the clean
// tree, each expected to fail with the named reason.
struct Bad_Case {
    const char* name;
    const char* file;
    const char* text;
    const char* expected; // a part of the failure line
    const char* other_file = nullptr;
    const char* other_text = nullptr;
};

TEST(Check_Includes, EverySpellingOfABadIncludeFails) {
    // Ends before the level number, so the levels can be renumbered without touching the cases.
    const char* back = "(app/ui/ui_main.h): a file of app/core (level ";
    const char* higher = "may include only folders of lower levels, and app/ui is on level ";
    const Bad_Case cases[] = {
        {"plain", "app/core/back.cpp", "#include \"app/ui/ui_main.h\"\n", back},
        {"angled", "app/core/back.cpp", "#include <app/ui/ui_main.h>\n", back},
        {"relative", "app/core/back.cpp", "#include \"../ui/ui_main.h\"\n", back},
        {"dot first", "app/core/back.cpp", "#include \"./app/ui/ui_main.h\"\n", back},
        {"through a macro", "app/core/back.cpp", "#define MV_MAIN \"app/ui/ui_main.h\"\n#include MV_MAIN\n", back},
        {"through two macros defined elsewhere", "app/core/back.cpp", "#include MV_MAIN\n", back, "base/names.h",
         "#define MV_MAIN MV_MAIN_H\n#define MV_MAIN_H <app/ui/ui_main.h>\n"},
        {"from src's parent", "app/core/back.h", "#  include   \"src/app/ui/ui_main.h\" // spaced\n", back},
        {"one panel to another", "app/ui/parameters/ui_parameters.cpp", "#include \"app/ui/graph/ui_graph.h\"\n",
         "ui_parameters.cpp:1 includes \"app/ui/graph/ui_graph.h\" (app/ui/graph/ui_graph.h): a file of app/ui/parameters"},
        {"a header of src that is missing", "app/core/back.cpp", "#include \"app/ui/missing.h\"\n",
         "back.cpp:1 includes \"app/ui/missing.h\": no file of src/ has that name"},
        {"an angled header of src that is missing", "app/core/back.cpp", "#include <app/ui/missing.h>\n",
         "no file of src/ has that name"},
        {"a macro defined nowhere", "app/core/back.cpp", "#include MV_PANEL_H\n",
         "includes MV_PANEL_H: a macro no file of src/ defines"},
        {"a computed include", "app/core/back.cpp", "#include MV_HEADER(ui_main)\n", "a computed include"},
        {"a macro that is no header name", "app/core/back.cpp", "#define MV_H 42\n#include MV_H\n",
         "the macro MV_H is defined as 42, which is no header name"},
        {"a folder without a level", "tools/tool.h", "#pragma once\n", "tools/tool.h: its folder has no level"},
    };
    for (const Bad_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = write_clean_tree();
        write(fs::path(src) / c.file, c.text);
        // back.cpp does not include base/names.h, so this case passes only if macro definitions
        // are also gathered from other files of the tree.
        if (c.other_file) write(fs::path(src) / c.other_file, c.other_text);
        const Check_Result r = check_includes(src);
        // bash exits with 127 when it finds no script; demanding exactly 1 keeps such a failure
        // apart from a reported bad include.
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        // Compares addresses, not text: only the cases that were given this very pointer also have
        // to print the sentence about the higher level.
        if (c.expected == back) {
            EXPECT_NE(r.output.find(higher), std::string::npos) << r.output;
        }
        EXPECT_EQ(r.output.find("depend on each other one way"), std::string::npos) << r.output;
        fs::remove_all(fs::path(src).parent_path());
    }
}

} // namespace
