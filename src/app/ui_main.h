#pragma once
// The root of the application's UI, run once per frame by the step
// callback: the borderless main window's root window with the menu bar,
// the home screen or the docked panels, the status bar, then the floating
// windows and the application command polls.

#include "qui2/qui.h"

namespace app {

struct App_State;

void ui_main(qui2::Context& ctx);

// The frame stage that runs `ui_main` on the application's context.
void application_ui_stage(App_State& app, base::Context& thread_context);

} // namespace app
