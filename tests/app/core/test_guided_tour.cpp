// The guided tour's runner inside real toolkit frames: what it takes from
// the panels' mouse, the click it injects, one step per frame, the step
// window's buttons.

#include <gtest/gtest.h>

#include "qui2/driver_fixture.h"
#include "app/core/guided_tour.h"
#include "app/core/ui_state.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/onboarding/lessons.h"

namespace {

using namespace app;
using frame_script::Input;
using qui2::Control_Result;
using qui2::Rect;

struct Guided_Tour : driver_fixture::Driver_Test {
    void SetUp() override {
        Driver_Test::SetUp();
        ui_state() = {};
        start_tour(LESSON_BASIC_OVERVIEW);
    }
    void TearDown() override {
        onboarding() = {};
        ui_state() = {};
        onboarding_select_render_node = nullptr;
        Driver_Test::TearDown();
    }
    // One main-window frame as the main window runs it: the anchors of the
    // frame, the runner's capture, the panels (`panels`), then the step.
    frame_script::Frame frame(const Input& in, const std::function<void(qui2::Context&)>& panels = {}) {
        return d->frame(in, [&](qui2::Context& ctx) {
            ui_state().onboarding_rects.clear();
            add_onboarding_rect_rect("graph/nodes/Ground", GROUND);
            add_onboarding_rect_rect("parameters", PARAMETERS);
            onboarding_begin_frame(ctx);
            if (panels) panels(ctx);
            onboarding_step(ctx);
        });
    }
    // A frame with only the runner: its step windows are the only windows.
    void bare_frame(const Input& in) {
        d->frame_raw(in, [&](qui2::Context& ctx) {
            onboarding_begin_frame(ctx);
            onboarding_step(ctx);
        });
    }
    static constexpr Rect GROUND{100, 100, 60, 40};
    static constexpr Rect PARAMETERS{400, 0, 400, 600};
    Tour_State& tour() { return onboarding().tour; }
};

// The Click step of the first lesson (step 16, on the Ground node) clicks
// the node's middle one frame later, although the real mouse is taken from
// the panels all along; the next step waits on its anchor meanwhile.
TEST_F(Guided_Tour, AClickStepLandsInTheNextFrameThroughTheBlockedMouse) {
    tour().position = 15;
    int real_clicks = 0, tour_clicks = 0;
    qui2::Vec2i clicked_at{};
    auto ground_widget = [&](qui2::Context& ctx) {
        qui2::layout_push_rect(qui2::get_layout(ctx), GROUND);
        const qui2::Control c = qui2::get_control(ctx, "ground node");
        if (qui2::has(c.result, Control_Result::Click)) {
            clicked_at = ctx.io.mouse_pos;
            (tour().position == 16 && clicked_at == qui2::Vec2i{130, 120} ? tour_clicks : real_clicks) += 1;
        }
    };
    // The user's own press and release on the node reach nothing.
    frame(Input().at(110, 110).press(), ground_widget);
    EXPECT_EQ(tour().position, 16) << "the Click step ran in the first frame";
    EXPECT_EQ(tour().pending_click, (qui2::Vec2i{130, 120}));
    frame(Input().release(), ground_widget);
    EXPECT_EQ(real_clicks, 0);
    EXPECT_EQ(tour_clicks, 1) << "clicked at " << clicked_at.x << ", " << clicked_at.y;
    EXPECT_EQ(tour().pending_click, (qui2::Vec2i{0, 0}));
    EXPECT_EQ(tour().position, 16) << "the Item after it waits for its button";
    frame(Input().at(110, 110).click(), ground_widget);
    EXPECT_EQ(real_clicks, 0) << "still blocked while the tour runs";
}

// A Callback step runs once and the next step (an anchored Item) shows one
// frame later; pressing outside the step window changes nothing of the tour.
TEST_F(Guided_Tour, OneStepPerFrameAndTheCallbackRunsOnce) {
    start_tour(LESSON_IMAGE_EXPORT);
    static int calls = 0;
    calls = 0;
    onboarding_select_render_node = [] { calls += 1; };
    tour().position = 1;
    frame(Input());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tour().position, 2);
    // "graph/nodes/Render" is not registered: the step waits and counts.
    frame(Input());
    frame(Input().at(5, 5).click());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tour().position, 2);
    EXPECT_EQ(tour().lookup_failures, 2);
}

// The centred first step: its advance button says Start and moves on once;
// the last step has Finish and no Skip Tutorial, and Finish ends the tour.
TEST_F(Guided_Tour, TheStepWindowsButtonsMoveTheTour) {
    struct Label_Case {
        int64_t position, count;
        std::string_view label;
    };
    for (const Label_Case& c : {Label_Case{0, 22, "Start"}, Label_Case{1, 22, "Next"}, Label_Case{20, 22, "Next"},
                                Label_Case{21, 22, "Finish"}, Label_Case{0, 1, "Start"}})
        EXPECT_EQ(tour_advance_label(c.position, c.count), c.label) << c.position << " of " << c.count;

    // Clicks across the centred window, row by row, until the tour moves:
    // from the right the advance button is met first, from the left Skip.
    auto click_until_moved = [&](bool from_right) {
        const int64_t from = tour().position;
        bare_frame(Input());
        bare_frame(Input()); // the window has its size and place
        for (int y = 150; y < 450 && tour().position == from; y += 4)
            for (int i = 0; i < 60 && tour().position == from; i++) {
                const int x = from_right ? 640 - 8 * i : 160 + 8 * i;
                bare_frame(Input().at(x, y).press());
                bare_frame(Input().release());
            }
    };
    click_until_moved(true);
    EXPECT_EQ(tour().position, 1) << "Start: one click, one step";
    tour().position = 0;
    click_until_moved(false);
    EXPECT_EQ(tour().position, 22) << "Skip Tutorial ends the tour";
    EXPECT_FALSE(tour_running());

    start_tour(LESSON_BASIC_OVERVIEW);
    tour().position = 21; // "Conclusion", the last step
    click_until_moved(false);
    EXPECT_EQ(tour().position, 22) << "Finish ends the tour";
    EXPECT_FALSE(tour_running());
}

} // namespace
