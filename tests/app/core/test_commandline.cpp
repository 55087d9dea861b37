// What start-up reads from the command line, and the batch conversion of
// projects to read-only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/commandline.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "platform/platform.h"
#include "serialize/format.h"
#include "serialize/test_nodes.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using Args = std::vector<std::string>;

// An empty expected string means that no project was found. Index 0 is the program path and is
// skipped, and so is the word after an export switch. In the TINY row the switch comes after the
// name, so a plain name can only be judged once the whole line has been searched for an export.
TEST(Command_Line, TheProjectArgumentIsTheFirstPlainMrvAfterTheProgram) {
    struct Case {
        Args args;
        const char* expected;
    };
    const Case cases[] = {
        {{"mirevale", "scene.mrv"}, "scene.mrv"},
        {{"mirevale", "SCENE.MRV"}, "SCENE.MRV"}, // the extension in any letter case
        {{"mirevale", "scene.mrv.bak"}, ""},
        {{"mirevale", "-scene.mrv"}, ""},
        {{"mirevale", "a.mrv", "b.mrv"}, "a.mrv"},
        {{"mirevale", "--nosplash", "x/b.mrv"}, "x/b.mrv"},
        {{"mirevale", ".mrv"}, ".mrv"},
        {{"/opt/m/scene.mrv"}, ""}, // the program path itself never counts
        {{"mirevale", "--convert-to-read-only", "c.mrv"}, "c.mrv"},
        {{"mirevale"}, ""},
        {{"mirevale", "scene"}, ""}, // without an export, only ".mrv" names a project
        // The export's output folder is never the project, even named so.
        {{"mirevale", "--export-all", "out.mrv", "p.mrv"}, "p.mrv"},
        {{"mirevale", "--export-all", "out.mrv"}, ""},
        // An export takes its project whatever the name says, so a wrong
        // name is refused instead of the built-in project being exported.
        {{"mirevale", "TINY", "--export", "out"}, "TINY"},
        {{"mirevale", "--nosplash", "--export", "out", "x/tiny.bak"}, "x/tiny.bak"},
    };
    for (const Case& c : cases) {
        // Prints the arguments of the row with a failure, since every row shares the one
        // expectation below.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(find_project_argument(c.args), c.expected);
    }
}

// The splash switch counts at any position, even index 0, but only as the exact lowercase word, so
// "--nosplash=1" is not it. The conversion switch counts only at index 1, directly after the
// program.
TEST(Command_Line, SplashAndConversionSwitches) {
    EXPECT_TRUE(has_nosplash_argument(Args{"mirevale", "a.mrv", "--nosplash"}));
    EXPECT_TRUE(has_nosplash_argument(Args{"--nosplash"}));
    EXPECT_FALSE(has_nosplash_argument(Args{"mirevale", "--NOSPLASH", "--nosplash=1"}));
    EXPECT_TRUE(is_read_only_conversion(Args{"mirevale", "--convert-to-read-only"}));
    EXPECT_FALSE(is_read_only_conversion(Args{"mirevale", "a.mrv", "--convert-to-read-only"}));
    EXPECT_FALSE(is_read_only_conversion(Args{"--convert-to-read-only"}));
}

struct Read_Only_Conversion : testing::Test {
    std::string folder;
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/mv-convert-XXXXXX";
        // A fatal failure here skips the test body, but TearDown still runs, with folder empty.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string write_project(const std::string& name) {
        Project* p = new_project_with_graph(graph::new_context());
        std::string path = folder + "/" + name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a string.
        EXPECT_TRUE(dump_project(*p, path));
        delete_project(p);
        return path;
    }
};

TEST_F(Read_Only_Conversion, ConvertsWhatLoadsAndLogsEveryFile) {
    std::string a = write_project("a.mrv");
    std::string missing = folder + "/missing.mrv";
    std::string garbage = folder + "/garbage.mrv";
    std::string s = "not a project";
    ASSERT_TRUE(platform::write_file_atomic(garbage, {reinterpret_cast<const uint8_t*>(s.data()), s.size()}));
    // Starts after the input files are written, so what saving them logs is not captured.
    test_support::Log_Capture log;
    // The result is the number of files that failed: a converts, missing and garbage do not, hence
    // 2. A failure does not stop the files after it.
    EXPECT_EQ(convert_projects_to_read_only(Args{"mirevale", "--convert-to-read-only", a, missing, garbage}), 2)
        << "the two files it could not convert make the run fail";
    // The conversion's own lines, among what loading and saving log.
    std::vector<std::string> lines;
    for (const std::string& m : log.messages())
        for (const char* prefix : {"Converting ", "Sucessfully ", "Failed to ", "Done."})
            if (m.starts_with(prefix)) lines.push_back(m);
    // Files are handled in argument order with two lines each, then one closing line. The 13 bytes
    // of garbage.mrv end before the reader has what it needs, which gives Short_Read, while a file
    // that is not there gives Invalid_Path.
    EXPECT_EQ(lines, (std::vector<std::string>{
                                  "Converting " + a + "..",
                                  "Sucessfully converted project (" + a + ")",
                                  "Converting " + missing + "..",
                                  "Failed to load project (" + missing + "): Invalid_Path",
                                  "Converting " + garbage + "..",
                                  "Failed to load project (" + garbage + "): Short_Read",
                                  "Done. Exiting...",
                              }));
    Project_Load back = load_project_from_file(a);
    ASSERT_NE(back.project, nullptr);
    EXPECT_TRUE(back.project->settings.read_only);
    delete_project(back.project);
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
}

// Rewriting a project after the reader dropped part of it would lose that part for good, so the
// converter must count such a file as failed and not touch it.
TEST_F(Read_Only_Conversion, AFileWithItemsTheReaderLeftOutIsNotRewritten) {
    Project_Options options;
    // The Combine node comes from the test registry, so the same options go to the conversion
    // below.
    options.registry = &test_nodes::registry();
    Project* p = new_project_with_graph(graph::new_context(), options);
    graph::add_node_without_selecting(p->graph, graph::Node_Kind::Combine, test_nodes::registry());
    std::string path = folder + "/left_out.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    delete_project(p);
    // The Combine's parameter stored under a name its type does not have.
    std::string bytes;
    ASSERT_TRUE(platform::read_entire_file(path, bytes));
    // The explicit length 6 takes in the terminating zero, so the match ends where the stored name
    // ends.
    size_t at = bytes.find(std::string_view("value\0", 6));
    ASSERT_NE(at, std::string::npos);
    // Turns "value" into "vXlue". The length stays the same, so nothing behind it in the file
    // moves.
    bytes[at + 1] = 'X';
    // The edit above makes the stored checksum stale. With its four bytes zeroed, loading gets as
    // far as the unknown parameter this test is about.
    std::memset(bytes.data() + serialize::HEADER_CHECKSUM_OFFSET, 0, 4);
    ASSERT_TRUE(platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));

    test_support::Log_Capture log;
    EXPECT_EQ(convert_projects_to_read_only(Args{"mirevale", "--convert-to-read-only", path}, options), 1);
    EXPECT_TRUE(log.contains("Not converting project (" + path + "), the file is left as it was: Some items of the "
                             "project could not be read and were left out: 1 unknown parameter."));
    EXPECT_FALSE(log.contains("Sucessfully converted project (" + path + ")"));
    std::string after;
    ASSERT_TRUE(platform::read_entire_file(path, after));
    // Compared with the edited bytes, not with the project as first saved.
    EXPECT_EQ(after, bytes);
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one suite.
TEST(Read_Only_Conversion_Empty, NothingToConvertStillSaysDone) {
    test_support::Log_Capture log;
    EXPECT_EQ(convert_projects_to_read_only(Args{"mirevale", "--convert-to-read-only"}), 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Done. Exiting..."});
}

} // namespace
