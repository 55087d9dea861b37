#pragma once
// A context with a draw list and one open window, for tests that call the
// drawing procedures directly, outside a frame. The draw list starts empty;
// call begin_draw_list again to start over.

#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"

namespace test_drawing {

struct Window_Drawing {
    qui2::Context* ctx = qui2::create_context(base::heap_allocator());
    qui2::Window window;

    explicit Window_Drawing(int32_t z_index = 0) {
        window.z_index = z_index;
        ctx->draw_list = qui2::create_draw_list(base::heap_allocator());
        qui2::begin_draw_list(*ctx->draw_list);
        ctx->window_stack.push_back(&window);
    }
    ~Window_Drawing() {
        ctx->window_stack.clear();
        qui2::destroy_draw_list(ctx->draw_list);
        qui2::destroy_context(ctx);
    }
    Window_Drawing(const Window_Drawing&) = delete;
    Window_Drawing& operator=(const Window_Drawing&) = delete;
};

} // namespace test_drawing
