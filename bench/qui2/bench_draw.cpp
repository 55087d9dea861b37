// The CPU side of a UI frame: writing shapes and text into the draw list
// and sorting it at the end of the frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"

namespace {

using namespace qui2;

External_Texture_Handle create_stub(const Image&, void*) { return 1; }
void update_stub(External_Texture_Handle, const Image&, int32_t, int32_t, void*) {}
void destroy_stub(External_Texture_Handle) {}
Texture_Id slot_stub(External_Texture_Handle, void*) { return Texture_Id(4); }

// A panel-like frame: 2,000 rectangles and rounded rectangles across 20
// window depths, then sorted.
void BM_frame_of_shapes(benchmark::State& state) {
    Draw_List* list = create_draw_list(base::heap_allocator());
    for (auto _ : state) {
        begin_draw_list(*list);
        for (int w = 0; w < 20; w++) {
            add_draw_command_on_change(*list, 19 - w);
            for (int i = 0; i < 50; i++) {
                add_rect(*list, {float(i), float(w), 40, 20}, {50, 52, 53, 255});
                add_rect_rounded(*list, {float(i), float(w), 40, 20}, {0, 120, 215, 255}, 0.4f, ALL_CORNERS);
            }
        }
        end_draw_list(*list);
        base::free_temp();
        benchmark::DoNotOptimize(list->commands.data());
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    destroy_draw_list(list);
}
BENCHMARK(BM_frame_of_shapes);

// 200 labels of about 20 characters in the 12-pixel UI font, from the glyph
// cache (the first frame's rasterisation is not measured).
void BM_text_labels(benchmark::State& state) {
    Font_Library library;
    init_font_library(library, {create_stub, update_stub, destroy_stub, slot_stub}, nullptr);
    Style_Font_File file = style_font_file(Font_Id::Font);
    Font& font = *internal_load_font(library, STYLE_FONT_PATH, file.name, 12, file.bytes);
    Draw_List* list = create_draw_list(base::heap_allocator());
    for (auto _ : state) {
        begin_draw_list(*list);
        for (int i = 0; i < 200; i++)
            add_text(*list, font, "Vorticity confinement", {10, float(i) * 14}, {255, 255, 255, 190});
        end_draw_list(*list);
        base::free_temp();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    destroy_draw_list(list);
    fini_font_library(library);
}
BENCHMARK(BM_text_labels);

// A whole toolkit frame of 200 panels in a 20 x 10 grid, each scrolled
// half-way through 12 rows of 30 pixels so that its vertical bar is
// processed and drawn; one row in each panel is hovered. Measures panel
// bookkeeping, layout, ids, interaction and bar drawing together.
void BM_frame_of_scrolled_panels(benchmark::State& state) {
    Context* ctx = create_context(base::heap_allocator());
    Draw_List* list = create_draw_list(base::heap_allocator());
    ctx->draw_list = list;
    ctx->io.window_size = {2000, 1600};
    Window window{};
    std::vector<Panel*> panels;
    for (int i = 0; i < 200; i++) panels.push_back(get_panel_by_id(*ctx, 1000 + uint64_t(i)));
    auto frame = [&] {
        begin(*ctx);
        ctx->window_stack.push_back(&window);
        ctx->hover_window = &window;
        ctx->pending_hover_window = &window;
        push_clip_rect(*ctx, {0, 0, 2000, 1600}, false, Widget_Opt::No_Round_Corners);
        for (int i = 0; i < 200; i++) {
            Rect rect{(i % 20) * 100, (i / 20) * 160, 96, 156};
            begin_panel_raw(*ctx, *panels[size_t(i)], 1000 + uint64_t(i), rect, Widget_Opt::No_Content_Padding);
            for (int row = 0; row < 12; row++) {
                Rect r = layout_next(*ctx, true);
                update_control(*ctx, get_id(*ctx, "row"), r, Widget_Opt::None);
            }
            end_panel(*ctx);
        }
        pop_clip_rect(*ctx);
        ctx->window_stack.pop_back();
        end(*ctx);
        base::free_temp();
    };
    for (int warm = 0; warm < 3; warm++) frame(); // the bars appear in the second frame
    for (Panel* p : panels) p->scroll = p->scroll_target = {0, 100};
    ctx->io.mouse_pos = {1050, 850};
    for (auto _ : state) frame();
    state.SetItemsProcessed(state.iterations() * 200);
    ctx->draw_list = nullptr;
    destroy_draw_list(list);
    destroy_context(ctx);
}
BENCHMARK(BM_frame_of_scrolled_panels);

} // namespace

BENCHMARK_MAIN();
