#include "app/dialog.h"

namespace app {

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
}

bool answer_dialog(int64_t button) {
    Dialog& dialog = pending_dialog();
    if (!dialog.pending) return false;
    dialog.pending = false;
    dialog.open = false;
    // Copied first: the callback may queue the next dialog into the same slot.
    Dialog_Callback callback = dialog.callback;
    base::Context context = dialog.context;
    callback(button, context);
    return true;
}

} // namespace app
