#pragma once
// A headless frame driver with the style fonts loaded, for widget tests
// that draw text.

#include <memory>

#include "font_fixture.h"
#include "frame_script.h"

namespace driver_fixture {

struct Driver_Test : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    void SetUp() override {
        Font_Test::SetUp();
        d = std::make_unique<frame_script::Driver>();
        d->load_fonts(library);
    }
    void TearDown() override {
        d.reset();
        Font_Test::TearDown();
    }
    qui2::Context& ctx() { return *d->ctx; }
};

} // namespace driver_fixture
