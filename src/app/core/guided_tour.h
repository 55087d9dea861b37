#pragma once
// The guided tour: the application's lessons, the process-wide state (which
// lesson runs and where it stands) and the runner. The project commands
// start a tour on a fresh project; the main window's tour runner advances it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qui2/io.h"
#include "qui2/onboarding/lessons.h"
#include "qui2/qui.h"

namespace app {

// The lesson names the tutorial panel and "start-onboarding" use.
inline constexpr std::string_view LESSON_BASIC_OVERVIEW = "Basic Overview";
inline constexpr std::string_view LESSON_IMAGE_EXPORT = "Image Export";

// [SECTION] Lessons

// "Basic Overview" (22 steps) and "Image Export" (14 steps).
extern const std::span<const qui2::onboarding::Entry> lesson_basic_overview;
extern const std::span<const qui2::onboarding::Entry> lesson_image_export;

// The documentation page the conclusion steps link to.
inline constexpr std::string_view getting_started_url =
    "https://docs.mirevale.app/mirevale/pages/getting_started.html";

// The lessons' callback steps select the first Render or Export: Image node
// and centre the graph on it. The graph editor sets these at start-up; while
// one is unset its step does nothing.
extern void (*onboarding_select_render_node)();
extern void (*onboarding_select_export_image_node)();

// [SECTION] Tour state

// What the step window's buttons did this frame.
enum : int64_t { TOUR_RESULT_NONE = 0, TOUR_RESULT_NEXT = 1, TOUR_RESULT_SKIP = 2 };

// The running guided tour. A new run names its lesson and has every other
// field zero; `position` reaching the lesson's length ends it.
struct Tour_State {
    std::string sequence;         // lesson name; empty: no tour
    int64_t position = 0;         // index of the current step
    int64_t lookup_failures = 0;  // failed anchor lookups in a row
    qui2::Vec2i pending_click{};  // a Click step's point for the next frame; {0, 0}: none
    int64_t result = TOUR_RESULT_NONE;
    double last_outside_click_time = 0; // of the last press outside the step window
    // The mouse buttons of this frame, held back from the panels while a
    // tour runs and given back to the step window and the windows after it.
    qui2::Mouse_Buttons saved_mouse_pressed = 0;
    qui2::Mouse_Buttons saved_mouse_released = 0;
    qui2::Mouse_Buttons saved_mouse_down = 0;
};

// The tutorial panel's flag is the main window's `show_onboarding_panel`
// (app/core/ui_state.h).
struct Onboarding {
    Tour_State tour;
};

// The one process-wide record.
Onboarding& onboarding();

// The steps of a lesson by name; empty for a name that is no lesson.
std::span<const qui2::onboarding::Entry> find_lesson(std::string_view name);

// Starts a run of `lesson` from its first step, dropping any run in progress.
void start_tour(std::string_view lesson);

// True while a tour has a step left.
bool tour_running();

// [SECTION] Runner
// The main window calls these once per frame: the first right after its
// root window begins, the second at the end of the root window's content.
// Neither does anything while no tour runs.

// Takes the mouse away from the application while the pointer is over the
// window (the keyboard still works) and injects a pending Click step's
// click.
void onboarding_begin_frame(qui2::Context& ctx);
// Gives the mouse back and performs the current step: posts a Shortcut,
// calls a Callback, schedules a Click for the next frame, or shows an
// Item's step window and applies its buttons. One step per frame.
void onboarding_step(qui2::Context& ctx);
// The step window's contents: the counter, title, text and the "Skip
// Tutorial" and "Start"/"Next"/"Finish" buttons, which set the result.
void onboarding_item_contents(qui2::Context& ctx, std::string_view title, std::string_view text,
                              qui2::Font* regular, qui2::Font* bold);
// The label of the advance button for step `position` of `count`.
std::string_view tour_advance_label(int64_t position, int64_t count);

} // namespace app
