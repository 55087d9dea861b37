#pragma once
// The guided-tour panel: a column at the right of the main window listing
// the tutorials; a click on one starts it on a new project.

#include <span>
#include <string_view>

#include "qui2/onboarding/lessons.h"
#include "qui2/qui.h"

namespace app {

// Draws the panel into the current layout cell.
void ui_onboarding_panel(qui2::Context& ctx);

// One row of the panel: the icon and the title; a left click asks for a new
// project running `lesson` (the unsaved-changes question comes first).
void onboarding_tutorial_button(qui2::Context& ctx, std::string_view title, std::string_view icon,
                                std::string_view lesson);

} // namespace app
