#pragma once
// The guided tour's process-wide state: which lesson runs and where it
// stands, and the request to show the tutorial panel. The project commands
// start a tour on a fresh project; the main window's tour runner advances it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qui2/io.h"
#include "qui2/onboarding/lessons.h"

namespace app {

// The lesson names the tutorial panel and "start-onboarding" use.
inline constexpr std::string_view LESSON_BASIC_OVERVIEW = "Basic Overview";
inline constexpr std::string_view LESSON_IMAGE_EXPORT = "Image Export";

// The running guided tour. A new run names its lesson and has every other
// field zero; `position` reaching the lesson's length ends it.
struct Tour_State {
    std::string sequence;         // lesson name; empty: no tour
    int64_t position = 0;         // index of the current step
    int64_t lookup_failures = 0;  // failed anchor lookups in a row
    qui2::Vec2i pending_click{};  // a Click step's point for the next frame; {0, 0}: none
};

// The tutorial panel's flag is the main window's `show_onboarding_panel`
// (app/ui_state.h).
struct Onboarding {
    Tour_State tour;
};

// The one process-wide record.
Onboarding& onboarding();

// The steps of a lesson by name; empty for a name that is no lesson.
std::span<const qui2::onboarding::Entry> find_lesson(std::string_view name);

// Starts a run of `lesson` from its first step, dropping any run in progress.
void start_tour(std::string_view lesson);

} // namespace app
