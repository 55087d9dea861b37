/*
 * Holds the single UI state record of the process; the helpers write status-bar hints and tour
 * anchors into it through one accessor.
 */
#include "app/core/ui_state.h"

#include "qui2/layout.h"

namespace app {

Ui_State& ui_state() {
    // Built on the first call and kept until exit, so the returned reference can be held.
    static Ui_State state;
    return state;
}

void add_status_bar_item(std::string_view text, std::string_view detail) {
    Ui_State& ui = ui_state();
    if (ui.status_bar_locked) return;
    ui.status_bar_items.push_back({std::string(text), std::string(detail)});
}

void add_onboarding_rect_rect(std::string_view name, qui2::Rect rect, bool keep_existing) {
    auto& anchors = ui_state().onboarding_rects;
    auto found = anchors.find(name);
    if (found != anchors.end()) {
        // Assigning in place leaves the stored key alone.
        if (!keep_existing) found->second = rect;
        return;
    }
    anchors.emplace(std::string(name), rect);
}

void add_onboarding_rect(qui2::Context& ctx, std::string_view name) {
    qui2::Rect rect = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), rect);
    add_onboarding_rect_rect(name, rect);
}

} // namespace app
