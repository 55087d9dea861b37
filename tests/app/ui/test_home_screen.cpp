// The home screen: card names, the two sort orders, the file lists built
// from the presets folder and the recent projects, the card grid, the tab
// switch that empties the search, and the tutorial list fetched from a
// local HTTP server.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/web_address.h"
#include "app/ui/ui_home_screen.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The process id keeps test processes that run at the same time apart: "lists" in process 4242
// gives a folder ending in mv_home_lists_4242. Whatever an earlier run left under that name is
// deleted first, so the folder starts empty. The caller removes it at the end.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("mv_home_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// An output stream does not create folders, so the parents are made first. The stream is a
// temporary that closes at the end of its statement, so the file is complete on disk when this
// returns.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Home_Screen, DisplayNames) {
    // The name is the last path part without its last extension, with '_' and '-' turned into
    // spaces and the first letter of each word raised: big_fire-test.mrv gives "Big Fire Test".
    // Only one extension goes, and a letter after a dot is not raised, hence "My Fire.sim". A
    // trailing slash is ignored and a backslash separates folders too.
    const std::pair<const char*, const char*> cases[] = {
        {"/projects/big_fire-test.mrv", "Big Fire Test"},
        {"/p/my_fire.sim.mrv", "My Fire.sim"},
        {"/p/.mrv", ""},
        {"/p/no_extension", "No Extension"},
        {"/p/Folder Name/", "Folder Name"},
        {"C:\\shots\\smoke_v2.mrv", "Smoke V2"},
        {"alone.mrv", "Alone"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(app::home_display_name(path), name) << path;
    // A recent project's card keeps the file's own name.
    const std::pair<const char*, const char*> own[] = {
        {"/p/t.mrv", "t"}, {"/p/p1.mrv", "p1"}, {"/p/my_fire-v2.sim.mrv", "my_fire-v2.sim"}, {"/p/Shot/", "Shot"},
    };
    // The folder and the last extension are cut as above, but case, '_' and '-' stay as they are.
    for (const auto& [path, name] : own) EXPECT_EQ(app::home_file_name(path), name) << path;
}

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
std::vector<std::string> names_of(const std::vector<app::File_Entry>& list) {
    std::vector<std::string> out;
    for (const app::File_Entry& e : list) out.push_back(e.name);
    return out;
}

TEST(Home_Screen, SortByNameIsByteOrderAndByDateNewestFirst) {
    // The dates are 1 to 6, each once and out of order, so the date sort has exactly one right
    // result, and it differs from the name order.
    std::vector<app::File_Entry> list = {
        {"", "Mcfly", 5}, {"", "fire", 1}, {"", "Fire 2", 4}, {"", "\xc3\xa9t\xc3\xa9", 2}, {"", "McFly", 3}, {"", "Fire", 6},
    };
    app::sort_file_list(list, app::Sort_Field::Name);
    // Upper case before lower case, a prefix before the longer name, bytes
    // above 127 after every ASCII letter.
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"Fire", "Fire 2", "McFly", "Mcfly", "fire", "\xc3\xa9t\xc3\xa9"}));

    app::sort_file_list(list, app::Sort_Field::Date);
    std::vector<int64_t> times;
    for (const app::File_Entry& e : list) times.push_back(e.modification_time);
    EXPECT_EQ(times, (std::vector<int64_t>{6, 5, 4, 3, 2, 1}));

    // True means that the first entry goes before the second, so the larger time, 9, is the
    // "lesser" one.
    EXPECT_TRUE(app::less_by_date({"", "a", 9}, {"", "b", 1}));
    // An entry must not be less than its equal: std::sort needs a strict order and has undefined
    // behaviour without one.
    EXPECT_FALSE(app::less_by_name({"", "same", 0}, {"", "same", 0}));
}

TEST(Home_Screen, FileListsFromThePresetsFolderAndTheRecentProjects) {
    const fs::path dir = fresh_dir("lists");
    write_file(dir / "presets" / "big_fire-test.mrv", "x");
    write_file(dir / "presets" / "notes.txt", "x");
    fs::create_directories(dir / "presets" / "sub_folder");
    std::vector<app::File_Entry> presets = app::list_preset_folder((dir / "presets").string());
    std::vector<std::string> names = names_of(presets);
    // The names are sorted here so that the check does not depend on the order in which the folder
    // is read.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Big Fire Test", "Notes", "Sub Folder"})) << "files and folders alike";
    for (const app::File_Entry& e : presets) EXPECT_GT(e.modification_time, 0) << e.fullpath;

    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(app::list_preset_folder((dir / "missing").string()).empty());

    write_file(dir / "old_take.mrv", "x");
    write_file(dir / "new.mrv", "x");
    // Four paths go in: one existing, one empty, one never written and one existing. Read from the
    // back with the unusable ones dropped, they leave new.mrv and then old_take.mrv.
    const std::vector<std::string> recent = {(dir / "old_take.mrv").string(), "", (dir / "gone.mrv").string(),
                                             (dir / "new.mrv").string()};
    const std::vector<app::File_Entry> mine = app::list_recent_projects(recent);
    // This has to stop the test on failure, because the lines below index the first two entries.
    ASSERT_EQ(mine.size(), 2u) << "the empty and the deleted path give no card";
    EXPECT_EQ(mine[0].fullpath, (dir / "new.mrv").string()) << "the list's last path is the newest";
    EXPECT_EQ(mine[0].name, "new") << "a project's card keeps its file's name as written";
    EXPECT_EQ(mine[1].name, "old_take");
    EXPECT_TRUE(app::list_recent_projects({}).empty());
    fs::remove_all(dir);
}

TEST(Home_Screen, CardsPerRow) {
    struct Case {
        int32_t width, min_cell, spacing;
        int32_t columns, cell_width;
    };
    // In these cases the column count is width / min_cell, held between 1 and 16, and the spacing
    // is taken out afterwards. For 1000 that is 1000 / 194 = 5 columns, then (1000 - 156) / 5 =
    // 168 for each cell, so a cell can end up narrower than min_cell. Below one min_cell the cell
    // width is 0.
    const Case cases[] = {
        {100, 194, 39, 1, 0},                       // narrower than one card: one card as wide as the body
        {193, 194, 39, 1, 0},
        {194, 194, 39, 1, 194 - 0},                 // exactly one
        {388, 194, 39, 2, (388 - 39) / 2},          // exactly n * 194 holds n
        {387, 194, 39, 1, 387},
        {1000, 194, 39, 5, (1000 - 4 * 39) / 5},
        {194 * 40, 194, 39, 16, (194 * 40 - 15 * 39) / 16}, // no more than a layout row holds
    };
    for (const Case& c : cases) {
        const app::Home_Grid g = app::home_grid(c.width, c.min_cell, c.spacing);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_EQ(g.cell_width, c.cell_width) << c.width;
    }
}

// [SECTION] The drawn screen

struct Home_Screen_Frames : test_fonts::Font_Test {
    // Held by pointer so that TearDown can destroy it at a chosen moment, before the base class
    // cleans up.
    std::unique_ptr<frame_script::Driver> driver;
    // Lives across the frames of one test. The tests change it directly between frames and read
    // back what the screen did to it.
    app::Home_Screen_State state;
    // The base class goes first because load_fonts uses its font library. The built flag is set
    // before any frame runs, so the screen works with the two projects given here.
    void SetUp() override {
        Font_Test::SetUp();
        driver = std::make_unique<frame_script::Driver>(qui2::Vec2i{1200, 800});
        driver->load_fonts(library);
        state.file_lists_built = true; // no file system
        state.my_projects_list = {{"/p/a.mrv", "Alpha", 1}, {"/p/b.mrv", "Beta Fire", 2}};
    }
    void TearDown() override {
        // The driver was loaded from the base class's font library, so it goes before that library
        // is torn down.
        driver.reset();
        Font_Test::TearDown();
    }
    frame_script::Frame frame(const frame_script::Input& in) {
        return driver->frame(in, [&](qui2::Context& ctx) {
            qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)}); // the screen fills the surface
            app::ui_home_screen(ctx, state);
        });
    }
    // The centre of sidebar row `row` (34 units high, from the top of the sidebar panel).
    qui2::Vec2i sidebar_row(int row) const {
        // With a scale of 1, row 2 has its centre at top + 2 * 34 + 17 = top + 85. The 17 is half
        // a row, and x = 100 falls inside the sidebar.
        const qui2::Context& ctx = *driver->ctx;
        const int32_t top = ctx.style.size(qui2::Size_Id::Content_Padding_Y);
        return {100, top + row * qui2::resolve_unit(ctx, qui2::Unit(34)) + 17};
    }
};

TEST_F(Home_Screen_Frames, PressingATabSwitchesAtOnceAndEmptiesTheSearch) {
    frame(frame_script::Input());
    state.search_text = "fire";
    const qui2::Vec2i presets = sidebar_row(2);
    // The move, the press and the release each get a frame of their own, so the checks after the
    // press see the state before any release.
    frame(frame_script::Input().at(presets.x, presets.y));
    frame(frame_script::Input().press());
    EXPECT_EQ(state.current_tab, app::Home_Tab::Presets) << "on the press, not the release";
    EXPECT_TRUE(state.search_text.empty());
    frame(frame_script::Input().release());

    state.search_text = "smoke";
    // No position is given: the pointer still rests on the Presets row from the earlier move.
    frame(frame_script::Input().press());
    EXPECT_EQ(state.current_tab, app::Home_Tab::Presets);
    EXPECT_TRUE(state.search_text.empty()) << "pressing the tab already shown empties the search too";
    frame(frame_script::Input().release());

    state.search_text = "kept";
    // This point is in the body, away from the sidebar, and no button is pressed.
    frame(frame_script::Input().at(700, 500));
    EXPECT_EQ(state.search_text, "kept") << "without a tab press the search stays";
}

TEST_F(Home_Screen_Frames, MissingListsDrawOnlyTheHeader) {
    state.my_projects_list.clear();
    state.presets_list.clear();
    // None is included because the screen must also draw without errors when no tab is chosen.
    // Tutorials is left to the next test, which first clears the endpoint variable.
    for (app::Home_Tab tab : {app::Home_Tab::My_Projects, app::Home_Tab::Presets, app::Home_Tab::None}) {
        state.current_tab = tab;
        const frame_script::Frame f = frame(frame_script::Input());
        EXPECT_TRUE(f.errors.empty());
    }
}

// A tab without a card says why: nothing there yet, nothing matching the
// search, or no tutorial list (no endpoint answers here).
TEST_F(Home_Screen_Frames, ATabWithoutCardsSaysWhy) {
    std::vector<qui2::Drawn_Text> texts;
    // Compares only the start of each text, so a message that goes on with a folder path can be
    // found by its fixed part.
    auto drawn = [&](std::string_view prefix) {
        for (const qui2::Drawn_Text& t : texts)
            if (t.text.starts_with(prefix)) return true;
        return false;
    };
    // Draws one frame with the given tab and search and leaves that frame's texts in `texts`. The
    // recording pointer is taken back afterwards because it points to a local of this test, while
    // the driver lives on until TearDown.
    auto show = [&](app::Home_Tab tab, std::string search) {
        state.current_tab = tab;
        state.search_text = std::move(search);
        texts.clear();
        driver->draw_list->text_record = &texts;
        frame(frame_script::Input());
        driver->draw_list->text_record = nullptr;
    };
    // The variable belongs to the whole process. A value set outside the test would make the
    // Tutorials tab ask a real server.
    unsetenv("MIREVALE_TUTORIAL_ENDPOINT");
    show(app::Home_Tab::My_Projects, "");
    EXPECT_FALSE(drawn("No projects yet")) << "cards to show";
    EXPECT_TRUE(drawn("Alpha"));
    // "smoke" is in neither "Alpha" nor "Beta Fire". The list has cards but none pass the search,
    // which calls for a different message than an empty list.
    show(app::Home_Tab::My_Projects, "smoke");
    EXPECT_TRUE(drawn("Nothing here matches the search."));
    EXPECT_FALSE(drawn("Alpha"));
    state.my_projects_list.clear();
    show(app::Home_Tab::My_Projects, "");
    EXPECT_TRUE(drawn("No projects yet: the projects you save or open are listed here."));
    show(app::Home_Tab::Presets, "");
    EXPECT_TRUE(drawn("No presets: the project files in "));
    // Without an endpoint the failure is known at once, so the message is already there in the
    // single frame that show draws.
    show(app::Home_Tab::Tutorials, "");
    EXPECT_TRUE(drawn("The tutorial list could not be loaded."));
}

// [SECTION] Web addresses

TEST(Home_Screen, OnlyWebAddressesAreOpenedAndAsOneArgument) {
    // Accepted are http and https in either case with something after the slashes. A control
    // character such as the newline refuses the whole address, and "--help" must not reach the
    // opener, where it would be read as an option.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/v?a=1&b=2", true},
        {"http://example.org", true},
        {"HTTPS://example.org", true},
        {"https://", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"project://a.mrv", false},
        {"--help", false},
        {"https://example.org/\nx", false},
        {"", false},
    };
    qui2::Context* ctx = qui2::create_context(base::heap_allocator());
    // Static, so that the hook below can reach it without a capture. It outlives the test body for
    // the same reason and is therefore cleared before use.
    static std::vector<std::vector<std::string>> started;
    started.clear();
    // Replaces the real process start with a recorder, so no browser opens during the test.
    ctx->io.start_process = [](void*, const std::vector<std::string>& argv) { started.push_back(argv); };
    for (const auto& [url, ok] : cases) {
        EXPECT_EQ(app::is_web_address(url), ok) << url;
        started.clear();
        EXPECT_EQ(app::open_web_address(*ctx, url), ok) << url;
        // The address is one element of the argument list, so '?' and '&' arrive unchanged, with
        // no shell to interpret them. A refused address must start no process at all.
        const std::vector<std::vector<std::string>> expected =
            ok ? std::vector<std::vector<std::string>>{{"xdg-open", url}} : std::vector<std::vector<std::string>>{};
        EXPECT_EQ(started, expected) << url;
    }
    qui2::destroy_context(ctx);
}

// [SECTION] Tutorial list

// A Python HTTP server on 127.0.0.1 serving `root`, logging one line per
// request into `log`.
struct Local_Server {
    platform::Process process;
    // Stays 0 until the server has reported its port, which is how start tells failure.
    int port = 0;
    fs::path log;

    // The script binds to port 0, so the system picks a free one, and reports it through a file.
    // That file is written under a temporary name and then renamed, so once it exists it holds the
    // whole number.
    bool start(const fs::path& root) {
        log = root / "requests.log";
        const fs::path port_file = root / "port";
        const std::string script =
            "import http.server, functools, sys\n"
            "root, log, port_file = sys.argv[1], sys.argv[2], sys.argv[3]\n"
            "class H(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_request(self, code='-', size='-'):\n"
            "        with open(log, 'a') as f: f.write(self.path + '\\n')\n"
            "    def log_message(self, fmt, *args): pass\n"
            "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=root))\n"
            "with open(port_file + '.tmp', 'w') as f: f.write(str(s.server_address[1]))\n"
            "import os; os.rename(port_file + '.tmp', port_file)\n"
            "s.serve_forever()\n";
        // The paths travel as arguments and not inside the script text, so they need no quoting.
        // Python sees them as sys.argv[1] to sys.argv[3].
        const std::vector<std::string> argv = {"python3", "-c", script, root.string(), log.string(), port_file.string()};
        if (!platform::process_spawn(argv, {}, process)) return false;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(port_file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        // If the file did not appear within 10 s, nothing is read, the port remains 0 and start
        // returns false.
        std::ifstream(port_file) >> port;
        return port > 0;
    }
    // The script serves forever, so it has to be killed, also when a failed ASSERT leaves the test
    // early.
    ~Local_Server() {
        if (process.pid > 0) platform::process_kill(process);
    }
    // Gives the requested paths in the order they were logged, or an empty list if no request has
    // created the log yet.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Polls until the one answer was taken (at most 10 s), then a few frames more.
void poll_until_answered(app::Tutorial_List& list) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (list.events_taken == 0 && list.tutorials.empty() && std::chrono::steady_clock::now() < end) {
        app::poll_tutorials(list);
        if (list.events_taken == 0) std::this_thread::sleep_for(5ms);
    }
    // A list that asked again after its answer would show it here, as a second event or as an
    // extra line in the server's log.
    for (int i = 0; i < 3; i++) app::poll_tutorials(list);
}

TEST(Home_Screen, TutorialListFromALocalServer) {
    const fs::path root = fresh_dir("tutorials");
    const std::string file = "meta/mirevale/tutorial_videos.json";
    write_file(root / "three" / file,
               R"([{"name":"Fire","desc":"Basics","url":"https://v/1"},{"name":"Smoke","desc":"More","url":"https://v/2"},)"
               R"({"name":"Export","desc":"Last","url":"https://v/3","extra":7}])");
    // A bad entry costs only itself: the one without a url, the bare number and the one whose url
    // is a number are dropped, and "Fire" stays.
    write_file(root / "mixed" / file,
               R"([{"name":"Fire","desc":"Basics","url":"https://v/1"},{"name":"No url","desc":"x"},7,)"
               R"({"name":"Bad url","desc":"x","url":5}])");
    write_file(root / "not_json" / file, "<html>not json</html>");
    // The entry itself is valid, but the top level must be an array, so this counts as a failure.
    write_file(root / "object" / file, R"({"name":"Fire","desc":"Basics","url":"https://v/1"})");
    write_file(root / "no_url" / file, R"([{"name":"Fire","desc":"Basics"}])");
    write_file(root / "empty" / file, "[]");
    Local_Server server;
    ASSERT_TRUE(server.start(root)) << "python3 is needed for this test";

    struct Case {
        const char* folder;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"three", {"Fire", "Smoke", "Export"}},
        {"mixed", {"Fire"}},
        {"missing", {}}, // 404
        {"not_json", {}},
        {"object", {}},
        {"no_url", {}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        // The local server speaks plain HTTP, which a configured endpoint
        // may not: the list is given its address.
        app::Tutorial_List list;
        list.url = "http://127.0.0.1:" + std::to_string(server.port) + "/" + c.folder + "/" + file;
        poll_until_answered(list);
        std::vector<std::string> names;
        for (const http::Tutorial& t : list.tutorials) names.push_back(t.name);
        EXPECT_EQ(names, c.names) << c.folder;
        // A failure is taken as one event just like a success, so the count is 1 for the 404 and
        // the unreadable answers too.
        EXPECT_EQ(list.events_taken, 1) << c.folder;
        // A list that got no names still holds its context here, which is why release_tutorials is
        // called for every case.
        EXPECT_EQ(list.http_context == nullptr, !c.names.empty()) << c.folder << ": the context ends once loaded";
        if (c.names.size() == 3) {
            EXPECT_EQ(list.tutorials[2].url, "https://v/3");
        }
        app::release_tutorials(list);
    }
    // An endpoint that is not https is refused: nothing is asked of it.
    setenv("MIREVALE_TUTORIAL_ENDPOINT", ("http://127.0.0.1:" + std::to_string(server.port) + "/three").c_str(), 1);
    app::Tutorial_List plain;
    app::poll_tutorials(plain);
    // The refused attempt still counts as made, so later polls do not try again.
    EXPECT_TRUE(plain.requested);
    EXPECT_EQ(plain.http_context, nullptr);
    unsetenv("MIREVALE_TUTORIAL_ENDPOINT");
    // Read after the refused list was polled, so a request from it would be one line too many.
    std::vector<std::string> seen = server.requests();
    std::vector<std::string> expected;
    // Each list was answered before the next one started, so the log must follow the order of the
    // cases.
    for (const Case& c : cases) expected.push_back(std::string("/") + c.folder + "/" + file);
    EXPECT_EQ(seen, expected) << "one request per list, never repeated after a failure";

    // Without an endpoint nothing is asked and nothing waits.
    app::Tutorial_List none;
    app::poll_tutorials(none);
    EXPECT_TRUE(none.requested);
    EXPECT_EQ(none.http_context, nullptr);
    fs::remove_all(root);
}

} // namespace
