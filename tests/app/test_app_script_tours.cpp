// Scripted runs of the whole program: the guided tours.

#include "scripted_program.h"

namespace {

using namespace scripted_program;

struct Scripted_Program_Tours : Scripted_Program {};
// The longest tour, in a suite of its own.
struct Scripted_Program_Tour_Basic : Scripted_Program {};

// The guided-tour panel opens on its command; a tutorial row starts the tour
// on a new project with its centred first step (counter, Start, Skip
// Tutorial), and Skip Tutorial ends it.
TEST_F(Scripted_Program_Tours, TheGuidedTourStartsFromItsPanelAndSkips) {
    const std::string project = small_project();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("command", {{"name", "show-onboarding"}}),
                        action("wait", {{"text", "Mirevale Guided Tours"}, {"frames", 30}}),
                        action("click_text", {{"text", "Basic Overview"}, {"button", "left"}}),
                        action("wait", {{"text", "1/21"}, {"frames", 30}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("first_step.json")}}),
                        action("click_text", {{"text", "Skip Tutorial"}, {"button", "left"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("skipped.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    json first = dump("first_step.json"), skipped = dump("skipped.json");
    for (const char* text : {"1/21", "Start", "Skip Tutorial"})
        EXPECT_NE(find_text(first, text), nullptr) << text;
    EXPECT_EQ(find_text(first, "Mirevale Guided Tours"), nullptr) << "starting a tour closes the panel";
    // The first step has no anchor: its window sits in the middle.
    if (const json* counter = find_text(first, "1/21")) {
        const int x = (*counter)["rect"][0].get<int>();
        const int width = first["window_size"][0].get<int>();
        EXPECT_GT(x, width / 3);
        EXPECT_LT(x, 2 * width / 3);
    }
    EXPECT_EQ(find_text(skipped, "1/21"), nullptr);
    EXPECT_EQ(find_text(skipped, "Skip Tutorial"), nullptr);
}

// A tutorial runs to its end on the built-in default project: every step
// finds its anchor in the panels (the log has no "Failure limit" line), the
// Click step selects the Ground node, the callbacks select the Render and
// the Export: Image node, and "Finish" on the last step ends the tour. The
// tutorial's new project is shown whole in the graph view, so the Ground
// node that the Click step clicks is on screen.
void run_tour_to_its_end(Scripted_Program& t, const char* row, int items) {
    t.not_a_first_start();
    json actions = json::array({
        action("frames", {{"count", 2}}),
        action("command", {{"name", "show-onboarding"}}),
        action("wait", {{"text", "Mirevale Guided Tours"}, {"frames", 30}}),
        action("click_text", {{"text", row}}),
    });
    // The advance button is the last text of its label in the frame.
    for (int i = 1; i <= items; i++) {
        const std::string counter = std::to_string(i) + "/" + std::to_string(items);
        const char* label = i == 1 ? "Start" : i == items ? "Finish" : "Next";
        actions.push_back(action("wait", {{"text", counter}, {"frames", 60}}));
        actions.push_back(action("frames", {{"count", 3}}));
        actions.push_back(action("click_text", {{"text", label}, {"last", true}}));
    }
    actions.push_back(action("frames", {{"count", 5}}));
    actions.push_back(action("dump", {{"path", t.path("done.json")}}));
    Scripted_Program::Run result = t.run(json{{"actions", actions}}, {"--nosplash"});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    json end = t.dump("done.json");
    EXPECT_EQ(find_text(end, "Finish"), nullptr) << "the tour has ended";
    EXPECT_EQ(find_text(end, "Skip Tutorial"), nullptr);
    std::string log_text;
    for (const fs::directory_entry& e : fs::directory_iterator(t.path("log"))) {
        std::string text;
        platform::read_entire_file(e.path().string(), text);
        log_text += text;
    }
    EXPECT_EQ(log_text.find("Failure limit"), std::string::npos) << log_text.substr(0, 4000);
}

TEST_F(Scripted_Program_Tour_Basic, TheBasicOverviewRunsToItsEndOnTheDefaultProject) {
    run_tour_to_its_end(*this, "Basic Overview", 21);
}

TEST_F(Scripted_Program_Tours, TheImageExportTourRunsToItsEndOnTheDefaultProject) {
    run_tour_to_its_end(*this, "Image Export", 12);
}

} // namespace
