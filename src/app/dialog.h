#pragma once
// The application's popup dialog: one pending modal question or error
// report (title, bold message, dimmer detail, icon, one to three buttons)
// and the callback that learns which button was pressed. "Queue" is one
// slot: a new dialog replaces one not yet answered, whose callback then
// never runs. The toolkit's dialog window draws the pending dialog and
// calls `answer_dialog` with the pressed button; tests call it directly.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"

namespace app {

// Called once with the pressed button's index (0 is the primary button),
// under the context the dialog was queued with.
using Dialog_Callback = void (*)(int64_t button, base::Context& context);

void noop_dialog_callback(int64_t button, base::Context& context);

struct Dialog {
    bool open = false;    // queued, its window not opened yet
    bool pending = false; // shown and not answered yet
    std::string title;
    std::string message;
    std::string detail;
    std::string icon; // "popup_warning", "popup_error" ...; empty: none
    std::vector<std::string> buttons;
    Dialog_Callback callback = noop_dialog_callback;
    void* user_data = nullptr; // the callback reads it from the pending dialog
    base::Context context;
};

// The one process-wide dialog slot.
Dialog& pending_dialog();

// Queues the dialog, replacing any unanswered one. A null callback does
// nothing when answered. Main thread.
void show_dialog(std::string_view title, std::string_view message, std::string_view detail, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, Dialog_Callback callback = nullptr,
                 void* user_data = nullptr);

// The user pressed `button`: the dialog closes and its callback runs once.
// False when no dialog is pending.
bool answer_dialog(int64_t button);

} // namespace app
