#pragma once
// A frame driver with the UI font loaded, for the text-entry widget tests:
// `fresh` gives each case of a table a new context without reloading fonts.

#include <gtest/gtest.h>

#include <memory>

#include "font_fixture.h"
#include "frame_script.h"

namespace textbox_fixture {

struct Widget_Test : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    qui2::Font* ui_font = nullptr;

    void SetUp() override {
        Font_Test::SetUp();
        ui_font = load(qui2::Font_Id::Font, 12);
        fresh();
    }
    void TearDown() override {
        d.reset();
        Font_Test::TearDown();
    }
    virtual void fresh() {
        d.reset();
        d = std::make_unique<frame_script::Driver>();
        d->ctx->style.fonts[size_t(qui2::Font_Id::Font)] = ui_font;
    }
    qui2::Context& ctx() { return *d->ctx; }
    qui2::Text_Edit_State& state() { return d->ctx->text_edit_state; }
    qui2::Font& font() { return *ui_font; }
};

} // namespace textbox_fixture
