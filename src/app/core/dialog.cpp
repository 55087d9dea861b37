/*
 * Shows one question at a time and queues the others behind it. show_dialog fills the single slot
 * or appends to the waiting list kept inside it, step_dialog reports when a window is due and
 * delivers held or automatic answers, and dialog_box draws the window and turns a click or key
 * into an answer. All of these answers go through answer_dialog, which frees the slot, runs the
 * callback and then promotes the next waiting dialog. The shared state has no lock, so calls must
 * not overlap between threads.
 */
#include "app/core/dialog.h"

#include <cmath>
#include <string>

#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

namespace {

// A procedure that may answer in the user's place, and the pointer handed to it with each dialog.
// While it is null, automatic answers stay at -1.
struct Responder {
    Dialog_Responder procedure = nullptr;
    void* data = nullptr;
};

Responder& responder() {
    static Responder r;
    return r;
}

// A positive length in pixels at the UI scale: rounded half away from
// zero, never below 1.
int32_t scaled(int32_t pixels, double scale) {
    // At scale 1.25 a length of 70 gives 87.5 and becomes 88; at 0.25 a length of 1 rounds to 0
    // and is raised to 1.
    double d = std::round(double(pixels) * scale);
    return d < 1 ? 1 : int32_t(d);
}

std::string button_list(const Dialog& dialog) {
    std::string list;
    for (size_t i = 0; i < dialog.buttons.size(); ++i) {
        if (i) list += ", ";
        list += "\"" + dialog.buttons[i] + "\"";
    }
    return list;
}

// Details this long scroll in a panel of their own.
constexpr size_t LONG_DETAIL_BYTES = 321;
constexpr int32_t LONG_DETAIL_HEIGHT = 250;
constexpr int32_t HEAD_HEIGHT = 70;

// A detail too long for the head row: a 250 px scrolling panel with an outline.
void long_detail(qui2::Context& ctx, const std::string& detail) {
    using namespace qui2;
    layout_row(ctx, {0}, {LONG_DETAIL_HEIGHT}, true);
    const Rect cell = layout_next(ctx);
    const uint64_t id = get_id(ctx, "text");
    // Only begin_panel_raw needs this background, so the colour is popped before the text is
    // drawn.
    push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
    begin_panel_raw(ctx, *get_panel_by_id(ctx, id), id, cell, Widget_Opt::No_Round_Corners);
    pop_color(ctx);
    text_wrapped(ctx, detail, Font_Id::Font2);
    end_panel(ctx);
    // The outline comes after end_panel and reuses the cell taken above, so it frames the panel
    // and does not scroll with the text.
    const float rounding = corner_rounding(ctx, Widget_Opt::None, cell);
    Draw_List& list = *ctx.draw_list;
    add_draw_command_on_change(list, get_current_window(ctx).z_index);
    add_rect_rounded_outline(list, {float(cell.x), float(cell.y), float(cell.w), float(cell.h)},
                             ctx.style.color(Color_Id::Divider), rounding, float(ctx.style.scale));
}

} // namespace

// Stands in for a null callback, so answer_dialog can call through the pointer without a test.
void noop_dialog_callback(int64_t, base::Context&) {}

// The pending flag tells whether the slot holds an unanswered question. Only the dialog in the
// slot carries a queue; those waiting in it have empty ones.
Dialog& pending_dialog() {
    static Dialog dialog;
    return dialog;
}

namespace {

// The next waiting dialog takes the empty slot, the rest of the queue with
// it; its window opens at the next step.
void promote_waiting_dialog() {
    Dialog& slot = pending_dialog();
    if (slot.pending || slot.waiting.empty()) return;
    // The queue is moved out first because overwriting the slot would destroy it. With B and C
    // waiting, B takes the slot and C goes back in as its queue.
    std::vector<Dialog> rest = std::move(slot.waiting);
    Dialog next = std::move(rest.front());
    rest.erase(rest.begin());
    slot = std::move(next);
    slot.waiting = std::move(rest);
}

} // namespace

size_t waiting_dialog_count() { return pending_dialog().waiting.size(); }

// The queue lives in the slot, so this drops the waiting dialogs as well. None of their callbacks
// run.
void discard_dialogs() { pending_dialog() = {}; }

void show_dialog(std::string_view title, std::string_view message, std::string_view detail, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, Dialog_Callback callback, void* user_data) {
    Dialog dialog;
    // open is a one-time request that step_dialog clears when it reports the window; pending lasts
    // until the answer.
    dialog.open = true;
    dialog.pending = true;
    dialog.title = title;
    dialog.message = message;
    dialog.detail = detail;
    dialog.icon = icon;
    dialog.buttons.assign(buttons.begin(), buttons.end());
    dialog.callback = callback ? callback : noop_dialog_callback;
    dialog.user_data = user_data;
    // The caller's context is kept for the callback, which may run many frames later.
    dialog.context = base::context();
    dialog.automatic_answer = -1;
    // The responder sees the finished record, but its answer is only noted here. The callback runs
    // from a later step_dialog, not inside this call.
    if (responder().procedure) dialog.automatic_answer = responder().procedure(dialog, responder().data);
    Dialog& slot = pending_dialog();
    if (slot.pending) {
        LOG_INFO("Dialog \"%s\" waits for \"%s\" to be answered", dialog.title.c_str(), slot.title.c_str());
        slot.waiting.push_back(std::move(dialog));
    } else {
        // A free slot can still carry a queue while a callback runs from answer_dialog. The new
        // dialog takes that queue over, since the assignment below would otherwise discard it.
        dialog.waiting = std::move(slot.waiting);
        slot = std::move(dialog);
    }
}

namespace {
bool answers_held = false;
}

// Ending the hold delivers nothing by itself: the next step_dialog passes on the stored answer.
void hold_dialog_answers(bool hold) { answers_held = hold; }

// Returns false only when no question is pending; an answer that is merely held also counts as
// accepted.
bool answer_dialog(int64_t button) {
    Dialog& dialog = pending_dialog();
    if (!dialog.pending) return false;
    if (answers_held) {
        // A second answer during the hold replaces the first.
        dialog.held_answer = button;
        return true;
    }
    // The slot is freed before the callback runs, so a dialog shown from there takes it at once
    // and does not queue behind the one just answered.
    dialog.held_answer = -1;
    dialog.pending = false;
    dialog.open = false;
    dialog.automatic_answer = -1;
    // Copied first: the callback may queue the next dialog into the same slot.
    Dialog_Callback callback = dialog.callback;
    base::Context context = dialog.context;
    callback(button, context);
    // Promotion follows the callback, so a follow-up question comes before dialogs that were
    // already waiting. If there was one, the slot is pending again and this does nothing.
    promote_waiting_dialog();
    return true;
}

// Affects dialogs shown from now on; those already queued keep the automatic answer they were
// given.
void set_dialog_responder(Dialog_Responder procedure, void* data) { responder() = {procedure, data}; }

// The labels must match exactly. Without such a button a sole button serves as cancel, while a
// pair such as "Yes" and "No" gives -1, so Escape leaves the dialog open.
int64_t dialog_cancel_button(const Dialog& dialog) {
    for (size_t i = 0; i < dialog.buttons.size(); ++i)
        if (dialog.buttons[i] == "Cancel" || dialog.buttons[i] == "Dismiss") return int64_t(i);
    return dialog.buttons.size() == 1 ? 0 : -1;
}

bool step_dialog() {
    Dialog& dialog = pending_dialog();
    bool opened = false;
    // This test comes before open is cleared below, so keys start to count one step after the
    // window is reported. The key press that raised the dialog therefore cannot also answer it.
    if (dialog.pending && !dialog.open) dialog.answer_keys = true;
    if (dialog.open) {
        dialog.open = false;
        opened = true;
        MV_ASSERT(!dialog.buttons.empty(), "Expected at least one button");
        LOG_INFO("Dialog \"%s\": %s%s%s [buttons: %s]", dialog.title.c_str(), dialog.message.c_str(),
                 dialog.detail.empty() ? "" : " -- ", dialog.detail.c_str(), button_list(dialog).c_str());
    }
    // During a hold, dialogs are still reported and logged, but no answer is delivered.
    if (answers_held) return opened;
    // A held answer takes precedence over an automatic one. Afterwards the reference may already
    // show the next promoted dialog, so the function returns and leaves that one to the next step.
    if (dialog.pending && dialog.held_answer >= 0) {
        answer_dialog(dialog.held_answer);
        return opened;
    }
    int64_t answer = dialog.automatic_answer;
    if (dialog.pending && answer >= 0) {
        LOG_INFO("Dialog \"%s\" answered \"%s\" without asking", dialog.title.c_str(),
                 size_t(answer) < dialog.buttons.size() ? dialog.buttons[size_t(answer)].c_str() : "?");
        answer_dialog(answer);
    }
    return opened;
}

// Buttons keep their places whatever the count: one button uses the last cell, two use the last
// two, and a third goes into the first. Cell 1 is always the gap.
std::array<Dialog_Button_Cell, 4> dialog_button_row(size_t button_count, double scale) {
    MV_ASSERT(button_count > 0, "Expected at least one button");
    const int32_t widths[4] = {scaled(DIALOG_BUTTON_WIDTH, scale), scaled(DIALOG_BUTTON_GAP, scale),
                               scaled(DIALOG_BUTTON_WIDTH, scale), scaled(DIALOG_BUTTON_WIDTH, scale)};
    const int32_t spacing = scaled(DIALOG_SPACING, scale);
    std::array<Dialog_Button_Cell, 4> row{};
    int32_t x = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        row[i].x = x;
        row[i].width = widths[i];
        // Widths and spacing are rounded before they are added, so each cell starts on a whole
        // pixel.
        x += widths[i] + spacing;
    }
    if (button_count >= 3) {
        row[0].button = 2;
        row[0].outline = true;
    }
    if (button_count >= 2) row[2].button = 1;
    row[3].button = 0;
    row[3].primary = true;
    return row;
}

void open_dialog_window(qui2::Context& ctx) { qui2::open_window(ctx, DIALOG_WINDOW_NAME); }

void dialog_box(qui2::Context& ctx, Dialog& dialog) {
    using namespace qui2;
    const std::string label = dialog.title + DIALOG_WINDOW_NAME;
    const Widget_Opt window_opts =
        Widget_Opt::Size_To_Content | Widget_Opt::Closed | Widget_Opt::No_Close | Widget_Opt::Modal;
    // The rectangle is what a modal window dims: the whole main window, so
    // the question stands out (the window itself fits its content).
    const Rect screen{0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    // Leaves before anything is pushed, so there is nothing to undo.
    if (!begin_window(ctx, label, screen, window_opts)) return;
    MV_ASSERT(!dialog.buttons.empty(), "Expected at least one button");
    Style& style = ctx.style;

    // The fonts and sizes pushed here stay in force until the pops before end_window, whose number
    // must match.
    push_font(ctx, Font_Id::Font, style.fonts[size_t(Font_Id::Font2)]);
    push_font(ctx, Font_Id::Font_Bold, style.fonts[size_t(Font_Id::Font2_Bold)]);
    push_size(ctx, Size_Id::Width, DIALOG_BUTTON_WIDTH);
    push_size(ctx, Size_Id::Height, 32);
    push_size(ctx, Size_Id::Spacing_X, DIALOG_SPACING);
    push_size(ctx, Size_Id::Spacing_Y, DIALOG_SPACING);

    // Head row: the icon, then the text; without an icon the text takes both cells.
    layout_row(ctx, {HEAD_HEIGHT, 0}, {HEAD_HEIGHT}, true);
    if (dialog.icon.empty()) {
        // Both cells are taken and their union is pushed back as the next one, so the code below
        // works the same with or without an icon. Cells at 0 (70 wide) and 80 (300 wide) merge
        // into one 380 wide.
        const Rect a = layout_next(ctx);
        const Rect b = layout_next(ctx);
        layout_push_rect(get_layout(ctx), {a.x, a.y, b.x + b.w - a.x, a.h});
    } else {
        draw_control_icon(ctx, 0, layout_next(ctx), dialog.icon, Widget_Opt::None);
    }
    push_layout(ctx, layout_next(ctx));
    layout_row(ctx, {0}, {}, true);
    text_wrapped(ctx, dialog.message, Font_Id::Font2_Bold);
    push_color(ctx, Color_Id::Text, style.color(Color_Id::Text_Dim));
    // The size is in bytes: 320 still fit beside the icon, 321 go into the scrolling panel.
    if (dialog.detail.size() < LONG_DETAIL_BYTES) text_wrapped(ctx, dialog.detail, Font_Id::Font2);
    else long_detail(ctx, dialog.detail);
    pop_color(ctx);
    pop_layout(ctx);

    layout_row(ctx, {0}, {1}, true);
    layout_next(ctx);

    // Button row: button 2 outlined on the left, a gap, button 1, and the
    // primary button 0 on the right in the bold font and the accent colour.
    layout_row(ctx, {Size_Id::Width, DIALOG_BUTTON_GAP, Size_Id::Width, Size_Id::Width}, {Size_Id::Height}, true);
    int64_t clicked = -1;
    // Only the order and roles of the cells are used here; the layout row above places them.
    for (const Dialog_Button_Cell& cell : dialog_button_row(dialog.buttons.size(), style.scale)) {
        if (cell.button < 0) {
            // An unused cell must still be consumed, or the later buttons would move left.
            layout_next(ctx);
            continue;
        }
        // The primary cell is always present and comes last, so these pushes happen once and are
        // popped after the loop.
        if (cell.primary) {
            push_font(ctx, Font_Id::Font, style.fonts[size_t(Font_Id::Font_Bold)]);
            push_color(ctx, Color_Id::Widget, style.color(Color_Id::Accent));
        }
        // The last one drawn wins when two report a click in one frame.
        const Widget_Opt opts = Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor;
        const std::string& label = dialog.buttons[size_t(cell.button)];
        const Control_Result result = cell.outline ? button_outline(ctx, label, {}, opts) : button(ctx, label, {}, opts);
        if (has(result, Control_Result::Click)) clicked = cell.button;
    }
    // A click takes precedence over the keys, which step_dialog must have enabled first.
    if (clicked < 0 && dialog.answer_keys) {
        const Io& io = ctx.io;
        if (stroke_pressed(io, {0, Key::Return}) || stroke_pressed(io, {0, Key::Kp_Enter})) clicked = 0;
        else if (stroke_pressed(io, {0, Key::Escape})) clicked = dialog_cancel_button(dialog);
    }
    if (clicked >= 0) get_current_window(ctx).open = false;

    pop_color(ctx);
    pop_font(ctx);
    for (int k = 0; k < 4; k++) pop_size(ctx);
    pop_font(ctx);
    pop_font(ctx);
    end_window(ctx);

    // The answer waits until the window has ended and the stacks are restored, because the
    // callback may put another dialog into the slot.
    if (clicked >= 0) answer_dialog(clicked);
}

} // namespace app
