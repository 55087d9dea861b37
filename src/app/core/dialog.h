#pragma once
// The application's popup dialog: one pending modal question or error
// report (title, bold message, dimmer detail, icon, one to three buttons)
// and the callback that learns which button was pressed. Dialogs queue:
// one is shown at a time (the slot `pending_dialog`), a dialog queued while
// another is unanswered waits behind it, and every one is answered, so no
// callback is skipped. The toolkit's dialog window draws the pending dialog
// and calls `answer_dialog` with the pressed button; tests call it directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"

namespace qui2 {
struct Context;
}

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
    // The button the responder pressed for the user, taken by the next
    // `step_dialog`; -1: the dialog waits for the user.
    int64_t automatic_answer = -1;
    // The button pressed while answers were held, answered by the first
    // `step_dialog` after the hold; -1: none.
    int64_t held_answer = -1;
    // Return and Escape answer it from the frame after its window opened
    // (not with the key that made it appear).
    bool answer_keys = false;
    // Kept in the slot's record only: the dialogs queued behind it, oldest
    // first (so clearing the slot clears the queue too).
    std::vector<Dialog> waiting;
};

// The answer Escape gives: the "Cancel" or "Dismiss" button, or the only
// button; -1 when no button means "leave things as they are" (Escape then
// does nothing: "Discard" must never be pressed by accident).
int64_t dialog_cancel_button(const Dialog& dialog);

// The process-wide slot of the dialog shown now.
Dialog& pending_dialog();
// The number of dialogs waiting behind it.
size_t waiting_dialog_count();
// Empties the slot and the queue without answering anything (tests).
void discard_dialogs();

// Queues the dialog: shown now when nothing is pending, else after the
// dialogs before it are answered. A null callback does nothing when
// answered. Main thread.
void show_dialog(std::string_view title, std::string_view message, std::string_view detail, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, Dialog_Callback callback = nullptr,
                 void* user_data = nullptr);

// The user pressed `button`: the dialog closes and its callback runs once;
// then the next waiting dialog (after any the callback queued itself, which
// follow from the answer and come first) takes the slot. False when no
// dialog is pending.
bool answer_dialog(int64_t button);

// While held (UI frames run from inside the simulator's work, whose
// answers could replace the project the work is using), a pressed button is
// only kept in `held_answer`; the first `step_dialog` after the hold gives
// it, and no automatic answer is given before.
void hold_dialog_answers(bool hold);

// Sees every dialog as `show_dialog` queues it and returns the button to
// press for the user, or -1 to leave it to the user.
using Dialog_Responder = int64_t (*)(const Dialog& dialog, void* data);
// Installs the responder (null: every dialog waits for the user).
void set_dialog_responder(Dialog_Responder responder, void* data);

// The step callback's part, once per frame: a newly queued dialog is
// written to the log and reported (true: the caller opens its window and
// brings the main window to the front); a held or automatic answer is
// given.
bool step_dialog();

// The toolkit window of the dialog, opened centred on the next frame.
inline constexpr const char* DIALOG_WINDOW_NAME = "###dialog";
void open_dialog_window(qui2::Context& ctx);
// Draws the pending dialog as a modal window every frame: its icon,
// message and detail, and its buttons; a pressed button closes the window
// and answers the dialog, and so do Return (the primary button 0, drawn in
// the accent colour) and Escape (`dialog_cancel_button`). Nothing while the
// window is closed.
void dialog_box(qui2::Context& ctx, Dialog& dialog);

// The dialog's button row: four cells left to right, (button width, a
// 20 px gap, button width, button width), cells 16 px apart. The primary
// button 0 sits in the rightmost cell, button 1 left of it, button 2 (as an
// outline button) in the first cell; the others stay empty. Lengths are
// pixels at `scale`.
struct Dialog_Button_Cell {
    int32_t x = 0; // from the row's left edge
    int32_t width = 0;
    int64_t button = -1; // -1: an empty cell
    bool outline = false;
    bool primary = false;
};
inline constexpr int32_t DIALOG_BUTTON_WIDTH = 132;
inline constexpr int32_t DIALOG_BUTTON_GAP = 20;
inline constexpr int32_t DIALOG_SPACING = 16;
// A dialog has one to three buttons; none is a programming error
// ("Expected at least one button"); buttons past the third are not drawn.
std::array<Dialog_Button_Cell, 4> dialog_button_row(size_t button_count, double scale);

} // namespace app
