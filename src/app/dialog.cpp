/*
 * Keeps one dialog slot and takes it through queueing, opening and answering. show_dialog fills
 * the slot and lets an installed responder choose an answer; step_dialog later logs the opening
 * and delivers that answer, while a pressed button goes straight to answer_dialog. Both ways end
 * there, so the callback is run from a single place.
 */
#include "app/dialog.h"

#include <cmath>
#include <string>

namespace app {

namespace {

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

} // namespace

void noop_dialog_callback(int64_t, base::Context&) {}

Dialog& pending_dialog() {
    static Dialog dialog;
    return dialog;
}

void show_dialog(std::string_view title, std::string_view message, std::string_view detail, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, Dialog_Callback callback, void* user_data) {
    Dialog& dialog = pending_dialog();
    dialog.open = true;
    dialog.pending = true;
    dialog.title = title;
    dialog.message = message;
    dialog.detail = detail;
    dialog.icon = icon;
    dialog.buttons.assign(buttons.begin(), buttons.end());
    dialog.callback = callback ? callback : noop_dialog_callback;
    dialog.user_data = user_data;
    dialog.context = base::context();
    // Cleared before the responder runs, so an answer meant for a replaced dialog cannot carry
    // over; without a responder, -1 leaves the question to the user. The choice is only stored
    // here, and the callback waits for step_dialog.
    dialog.automatic_answer = -1;
    if (responder().procedure) dialog.automatic_answer = responder().procedure(dialog, responder().data);
}

bool answer_dialog(int64_t button) {
    Dialog& dialog = pending_dialog();
    if (!dialog.pending) return false;
    // The slot is closed before the callback runs; closing it afterwards would wipe out a dialog
    // the callback had just queued. user_data is not copied, so a callback must read it before
    // queueing another.
    dialog.pending = false;
    dialog.open = false;
    dialog.automatic_answer = -1;
    // Copied first: the callback may queue the next dialog into the same slot.
    Dialog_Callback callback = dialog.callback;
    base::Context context = dialog.context;
    callback(button, context);
    return true;
}

void set_dialog_responder(Dialog_Responder procedure, void* data) { responder() = {procedure, data}; }

bool step_dialog() {
    Dialog& dialog = pending_dialog();
    bool opened = false;
    if (dialog.open) {
        dialog.open = false;
        opened = true;
        MV_ASSERT(!dialog.buttons.empty(), "Expected at least one button");
        LOG_INFO("Dialog \"%s\": %s%s%s [buttons: %s]", dialog.title.c_str(), dialog.message.c_str(),
                 dialog.detail.empty() ? "" : " -- ", dialog.detail.c_str(), button_list(dialog).c_str());
    }
    int64_t answer = dialog.automatic_answer;
    // A negative answer leaves the dialog pending. The log line comes before answer_dialog because
    // the callback may overwrite the title and buttons.
    if (dialog.pending && answer >= 0) {
        LOG_INFO("Dialog \"%s\" answered \"%s\" without asking", dialog.title.c_str(),
                 size_t(answer) < dialog.buttons.size() ? dialog.buttons[size_t(answer)].c_str() : "?");
        answer_dialog(answer);
    }
    return opened;
}

// Lays out four cells from the left: third button, gap, second button, primary. Each keeps its
// place however many buttons there are, so the primary stays rightmost; with width W, gap G and
// spacing S, all scaled, it starts at 2W + G + 3S.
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

} // namespace app
