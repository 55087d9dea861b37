// What start-up reads from the command line, and the batch conversion of
// projects to read-only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/project.h"
#include "graph/graph.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using Args = std::vector<std::string>;

// Checks the start-up functions with argument vectors whose first entry is the program path, as in
// argv. The parsing tests work on literal vectors and touch no files. The conversion tests run the
// batch and judge it by what it logs, and for real files also by loading a converted project
// again. The log capture must exist before the batch runs, since the assertions read what it
// collected.
TEST(Command_Line, TheProjectArgumentIsTheFirstPlainMrvAfterTheProgram) {
    struct Case {
        Args args;
        const char* expected;
    };
    // The suffix is matched with its case and must end the argument, so SCENE.MRV and
    // scene.mrv.bak find nothing. A leading dash rules an argument out even when it ends in .mrv.
    const Case cases[] = {
        {{"mirevale", "scene.mrv"}, "scene.mrv"},
        {{"mirevale", "SCENE.MRV"}, ""},
        {{"mirevale", "scene.mrv.bak"}, ""},
        {{"mirevale", "-scene.mrv"}, ""},
        {{"mirevale", "a.mrv", "b.mrv"}, "a.mrv"},
        {{"mirevale", "--nosplash", "x/b.mrv"}, "x/b.mrv"},
        {{"mirevale", ".mrv"}, ".mrv"},
        {{"/opt/m/scene.mrv"}, ""}, // the program path itself never counts
        {{"mirevale", "--convert-to-read-only", "c.mrv"}, "c.mrv"},
        {{"mirevale"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(find_project_argument(c.args), c.expected);
    }
}

// Both switches must match whole and in lower case. They differ in position: --nosplash counts at
// index 0 as well as index 2, while the conversion switch is seen at index 1 but not at 0 or 2.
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
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/mv-convert-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    // Frees the project once it is saved, so the conversion can only get it from disk. The
    // returned path is the exact string the log lines must contain.
    std::string write_project(const std::string& name) {
        Project* p = new_project_with_graph(graph::new_context());
        std::string path = folder + "/" + name;
        EXPECT_TRUE(dump_project(*p, path));
        delete_project(p);
        return path;
    }
};

// The good file comes first and the two bad ones follow, so the batch has to carry on after a
// failure: garbage.mrv is still tried after missing.mrv could not be loaded.
TEST_F(Read_Only_Conversion, ConvertsWhatLoadsAndLogsEveryFile) {
    std::string a = write_project("a.mrv");
    std::string missing = folder + "/missing.mrv";
    std::string garbage = folder + "/garbage.mrv";
    std::string s = "not a project";
    ASSERT_TRUE(platform::write_file_atomic(garbage, {reinterpret_cast<const uint8_t*>(s.data()), s.size()}));
    test_support::Log_Capture log;
    convert_projects_to_read_only(Args{"mirevale", "--convert-to-read-only", a, missing, garbage});
    // The conversion's own lines, among what loading and saving log.
    std::vector<std::string> lines;
    for (const std::string& m : log.messages())
        for (const char* prefix : {"Converting ", "Sucessfully ", "Failed to ", "Done."})
            if (m.starts_with(prefix)) lines.push_back(m);
    EXPECT_EQ(lines, (std::vector<std::string>{
                                  "Converting " + a + "..",
                                  "Sucessfully converted project (" + a + ")",
                                  "Converting " + missing + "..",
                                  "Failed to load project (" + missing + "): Invalid_Path",
                                  "Converting " + garbage + "..",
                                  "Failed to load project (" + garbage + "): Short_Read",
                                  "Done. Exiting...",
                              }));
    // The conversion writes in place: the same path now loads with the read-only flag set.
    Project_Load back = load_project_from_file(a);
    ASSERT_NE(back.project, nullptr);
    EXPECT_TRUE(back.project->settings.read_only);
    delete_project(back.project);
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
}

// Compares the whole log without a prefix filter, so any additional message fails it.
TEST(Read_Only_Conversion_Empty, NothingToConvertStillSaysDone) {
    test_support::Log_Capture log;
    convert_projects_to_read_only(Args{"mirevale", "--convert-to-read-only"});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Done. Exiting..."});
}

} // namespace
