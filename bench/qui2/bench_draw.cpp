// The CPU side of a UI frame: writing shapes and text into the draw list
// and sorting it at the end of the frame.

#include <benchmark/benchmark.h>

#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"

namespace {

using namespace qui2;

External_Texture_Handle create_stub(const Image&, void*) { return 1; }
void update_stub(External_Texture_Handle, const Image&, void*) {}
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

} // namespace

BENCHMARK_MAIN();
