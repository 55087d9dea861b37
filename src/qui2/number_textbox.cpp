#include "qui2/number_textbox.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/number_text.h"
#include "expr_lang/expr_lang.h"
#include "qui2/control.h"
#include "qui2/qui.h"
#include "qui2/text_edit.h"

namespace qui2 {

namespace {

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly one conversion of a double, so the format can go to printf.
bool is_one_float_format(std::string_view f) {
    int conversions = 0;
    for (size_t i = 0; i < f.size(); i++) {
        if (f[i] != '%') continue;
        if (++i >= f.size()) return false;
        if (f[i] == '%') continue;
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) i++;
        size_t digits = 0;
        while (i < f.size() && is_digit(f[i])) i++, digits++;
        if (digits > 3) return false;
        if (i < f.size() && f[i] == '.') {
            i++;
            digits = 0;
            while (i < f.size() && is_digit(f[i])) i++, digits++;
            if (digits > 3) return false;
        }
        if (i < f.size() && f[i] == 'l') i++;
        if (i >= f.size() || std::string_view("fFeEgGaA").find(f[i]) == std::string_view::npos) return false;
        conversions++;
    }
    return conversions == 1;
}

// Commits land in the edit state's own text, so they are evaluated here.
void take_edit(Context& ctx, uint64_t id) {
    Text_Edit_State& state = ctx.text_edit_state;
    state.id = id;
    state.selection = {int64_t(state.number_edit_text.size()), 0};
    state.last_input_time = ctx.current_time;
    state.text_ptr = &state.number_edit_text;
    state.error = false;
    state.scroll = {0, 0};
    state.last_error_time = 0;
    text_edit_set_text(state, state.number_edit_text);
    text_edit_clear_undo(state.undo);
    text_edit_clear_undo(state.redo);
    state.pending_number_edit = 0;
}

// "%v" (the value as it is) once, with "%%" and plain text around it; false
// for anything else.
bool format_value_directive(std::string_view f, double value, std::string& out) {
    out.clear();
    bool seen = false;
    for (size_t i = 0; i < f.size(); i++) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        if (++i >= f.size()) return false;
        if (f[i] == '%') {
            out += '%';
        } else if (f[i] == 'v' && !seen) {
            out += base::shortest_double_text(value);
            seen = true;
        } else {
            return false;
        }
    }
    return seen;
}

} // namespace

std::string format_number(std::string_view format, double value) {
    std::string out;
    if (format_value_directive(format, value, out)) return out;
    // A format printf cannot take safely shows the value as it is.
    if (!is_one_float_format(format)) return base::shortest_double_text(value);
    const std::string f(format);
    const int n = std::snprintf(nullptr, 0, f.c_str(), value);
    if (n <= 0) return {};
    out.assign(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), f.c_str(), value);
    out.resize(size_t(n));
    return out;
}

Number_Textbox_Result number_textbox(Context& ctx, uint64_t id, Rect rect, double* value, std::string_view format,
                                     Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "number_textbox: no value to edit");
    if (has(opts, Widget_Opt::No_Interact)) return {};
    Text_Edit_State& state = ctx.text_edit_state;

    // Start of an edit. Another box holding the buffer is committed first,
    // before the value is printed: a number box's commit goes into the same
    // text and must not overwrite this one.
    if (state.pending_number_edit == id) {
        textbox_commit_pending(ctx);
        state.number_edit_text = format_number(format, *value);
        take_edit(ctx, id);
    }

    // Not being edited: one place in the panel's Tab order. Tab reaching it
    // asks for the edit, which starts (and takes the focus) next frame.
    if (state.id != id) {
        Panel& panel = get_current_panel(ctx);
        if (panel.pending_focus != panel.focus_counter) {
            panel.focus_counter += 1;
            return {};
        }
        state.pending_number_edit = id;
        panel.focus_counter += 1;
    }

    Control_Result result =
        textbox_raw(ctx, id, rect, &state.number_edit_text, "", opts | Widget_Opt::Number_Increment_Shortcuts);

    // Commit.
    if (has(result, Control_Result::Submit) || has(result, Control_Result::Deactivate)) {
        const expr_lang::Expression_Result r = expr_lang::evaluate_expression(state.number_edit_text);
        if (r.ok) {
            if (r.value != *value) result |= Control_Result::Submit;
            *value = r.value;
        } else if (state.number_edit_text.empty()) {
            if (*value != 0) result |= Control_Result::Submit;
            *value = 0;
        } else {
            // The edit goes on: the buffer, selection and history are still
            // there; the box takes the focus back and shows the error.
            state.error = true;
            state.id = id;
            state.text_ptr = &state.number_edit_text;
            ctx.active_id = id;
            ctx.updated_active = true;
            result = Control_Result(uint16_t(result) & ~uint16_t(Control_Result::Submit));
        }
    }

    // Live update.
    if (has(opts, Widget_Opt::Update_On_Change)) {
        if (has(result, Control_Result::Change)) {
            const expr_lang::Expression_Result r = expr_lang::evaluate_expression(state.number_edit_text);
            if (r.ok) *value = r.value;
        }
    } else {
        result = Control_Result(uint16_t(result) & ~uint16_t(Control_Result::Change));
    }

    return {ctx.active_id == id || has(result, Control_Result::Submit), result};
}

void increment_number_at_caret(Text_Edit_State& state, double step) {
    const std::string& text = state.text;
    const int64_t len = int64_t(text.size());
    for (int64_t& end : state.selection) end = std::clamp<int64_t>(end, 0, len);
    int64_t lo = std::min(state.selection[0], state.selection[1]);
    int64_t hi = std::max(state.selection[0], state.selection[1]);
    if (lo == hi) {
        if (state.selection[0] == int64_t(state.text.size())) text_edit_insert(state, state.selection[0], "0");
        state.selection[0] += 1;
        // The range is the one character right of the old caret.
        lo = std::min(state.selection[0], state.selection[1]);
        hi = std::max(state.selection[0], state.selection[1]);
    }
    // Back to the start of the number; a point passed on the way means the
    // stepped digit lies that many places after it.
    while (lo > 0 && is_number_char(text[size_t(lo - 1)])) {
        if (text[size_t(lo)] == '.' && hi - lo >= 2)
            for (int64_t k = 0; k < hi - lo - 1; k++) step /= 10;
        lo -= 1;
    }
    if (hi > lo && text[size_t(hi - 1)] == '.') hi -= 1; // a trailing point is not part of the number
    const std::string n = text.substr(size_t(lo), size_t(hi - lo));
    const size_t point = n.rfind('.');
    const int decimals = point == std::string::npos ? 0 : int(n.size() - point - 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), parsed);
    if (n.empty() || error != std::errc() || end != n.data() + n.size()) return;
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    char printed[400];
    std::snprintf(printed, sizeof printed, format, parsed + step);
    const std::string stepped = printed;
    text_edit_remove(state, lo, hi);
    text_edit_insert(state, lo, stepped);
    int64_t& larger = state.selection[0] >= state.selection[1] ? state.selection[0] : state.selection[1];
    larger += int64_t(stepped.size()) - int64_t(n.size());
}

} // namespace qui2
