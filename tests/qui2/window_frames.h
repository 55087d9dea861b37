#pragma once
// Whole toolkit frames with windows: the headless frame driver with the
// style fonts loaded (titles and labels draw), and the window of a label
// looked up the way the UI names it.

#include <memory>
#include <string_view>

#include "font_fixture.h"
#include "frame_script.h"
#include "qui2/control.h"
#include "qui2/window.h"

namespace window_frames {

struct Window_Frames : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    void SetUp() override {
        Font_Test::SetUp();
        d = std::make_unique<frame_script::Driver>();
        qui2::Style& style = d->ctx->style;
        for (size_t k = 0; k < qui2::font_id_count; k++) style.fonts[k] = load(qui2::Font_Id(k), style.font_sizes[k]);
    }
    void TearDown() override {
        d.reset();
        Font_Test::TearDown();
    }
    qui2::Context& ctx() { return *d->ctx; }
    // The window of the label, begun at the top level or inside the window
    // (whose panel is the id scope of its content) named by `scope`; null
    // when there is none.
    qui2::Window* window_of(std::string_view label, std::string_view scope = {}) {
        uint64_t last = ctx().last_id;
        if (!scope.empty()) qui2::push_id_raw(ctx(), qui2::get_id(ctx(), scope));
        uint64_t id = qui2::get_id(ctx(), label);
        if (!scope.empty()) qui2::pop_id(ctx());
        ctx().last_id = last;
        return qui2::get_window_by_id(ctx(), id, qui2::Widget_Opt::Closed);
    }
};

} // namespace window_frames
