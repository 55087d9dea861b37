// Curves, colour ramps and the render values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/context.h"
#include "graph/node_capture.h"
#include "graph/node_color_gradient.h"
#include "graph/node_ground.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_test_support.h"
#include "graph/node_volume.h"
#include "sim_setup/simulator_render_setup.h"

namespace {

using namespace graph;
using namespace graph_test;
using namespace sim_setup;

// The key vectors are passed by reference and filled in: an empty curve comes back with keys at 0
// and 1, and entry k of the table holds k / 255.
TEST(Curves, empty_curve_gets_keys_and_rises) {
    std::vector<double> p, v;
    std::array<float, 256> t{};
    calculate_curve_values(p, v, Curve_Interpolation::Linear, t);
    EXPECT_EQ(p, (std::vector<double>{0, 1}));
    EXPECT_EQ(v, (std::vector<double>{0, 1}));
    for (int k = 0; k < 256; ++k) EXPECT_NEAR(t[k], k / 255.0, 1e-6) << k;
}

// The curves bake every frame: their sorted keys take the frame's
// temporary memory, never a heap block per curve.
TEST(Curves, keys_are_sorted_in_the_frames_temporary_memory) {
    // Stands in front of the real allocator: it counts and then passes the request on, so the
    // memory behaves as before.
    struct Counting {
        base::Allocator inner;
        int allocations = 0;
    };
    base::Context& c = base::context();
    const base::Allocator saved = c.temp_allocator;
    Counting counting{saved};
    // The lambda captures nothing, as it must convert to a plain function pointer; its state
    // arrives through the data pointer instead.
    c.temp_allocator = {[](void* data, base::Allocator_Mode mode, size_t size, size_t alignment, void* memory) {
                            auto* k = static_cast<Counting*>(data);
                            if (mode == base::Allocator_Mode::Alloc) k->allocations++;
                            return k->inner.procedure(k->inner.data, mode, size, alignment, memory);
                        },
                        &counting};
    // The keys are given in reverse, so the bake really has to sort; the end values checked below
    // would be swapped if it did not.
    std::vector<double> p{1, 0}, v{1, 0};
    std::array<float, 256> t{};
    calculate_curve_values(p, v, Curve_Interpolation::Linear, t);
    // Must be put back before the test ends, since the installed allocator points at a local
    // variable.
    c.temp_allocator = saved;
    EXPECT_EQ(counting.allocations, 1);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[255], 1.0f);
}

// The middle key at 0.5 falls on 0.5 * 255 = 127.5, so entry 127 still holds the first value and
// 128 is the first to take the second. The last key takes effect at entry 255 alone.
TEST(Curves, constant_example_and_key_order) {
    std::vector<double> p{0, 0.5, 1}, v{0, 1, 0.25};
    std::array<float, 256> t{};
    calculate_curve_values(p, v, Curve_Interpolation::Constant, t);
    for (int k = 0; k <= 127; ++k) EXPECT_EQ(t[k], 0.f) << k;
    for (int k = 128; k <= 254; ++k) EXPECT_EQ(t[k], 1.f) << k;
    EXPECT_EQ(t[255], 0.25f);
    // The same keys out of order bake the same table, for every interpolation.
    for (auto mode : {Curve_Interpolation::Constant, Curve_Interpolation::Linear, Curve_Interpolation::Cosine,
                      Curve_Interpolation::Cubic}) {
        // The second pair holds the same keys in another order, each value moved along with its
        // position. Both are built anew for each mode, because the bake can change the vectors it
        // is given.
        std::vector<double> p1{0, 0.5, 1}, v1{0, 1, 0.25}, p2{1, 0, 0.5}, v2{0.25, 0, 1};
        std::array<float, 256> a{}, b{};
        calculate_curve_values(p1, v1, mode, a);
        calculate_curve_values(p2, v2, mode, b);
        EXPECT_EQ(a, b) << int(mode);
    }
    // A single key has no neighbour to blend with, so its value fills the whole table, even in
    // cubic mode.
    std::vector<double> one{0.5}, value{0.7};
    calculate_curve_values(one, value, Curve_Interpolation::Cubic, t);
    for (float x : t) EXPECT_FLOAT_EQ(x, 0.7f);
}

TEST(Curves, keys_outside_the_range_and_equal_positions_stay_inside_the_table) {
    // Two keys share position 0.5, which makes a segment of zero width; dividing by that width
    // would put NaN or infinity into the table.
    std::vector<double> p{-3, 0.5, 7, 0.5}, v{2, 4, 6, 8};
    std::array<float, 256> t{};
    // A value below the smallest key, so an entry that the bake leaves unwritten fails the range
    // check.
    t.fill(-1);
    calculate_curve_values(p, v, Curve_Interpolation::Linear, t);
    EXPECT_EQ(t[0], 2.f);   // the key at -3 is taken at 0
    EXPECT_EQ(t[255], 6.f); // the key at 7 is taken at 1
    for (float x : t) EXPECT_TRUE(std::isfinite(x) && x >= 2 && x <= 8);
    // Three positions with one value: the bake must cope with lists of different length, and the
    // one value present holds at entry 200 too.
    std::vector<double> mismatched{0, 0.5, 1}, short_values{1};
    calculate_curve_values(mismatched, short_values, Curve_Interpolation::Linear, t);
    EXPECT_EQ(t[200], 1.f);
}

// The summed table is a running total that includes its own entry: the first equals the ramp's
// first colour and the last the sum of all 256. The comparison is exact, so both sides have to add
// in the same order, front to back.
TEST(Ramps, summed_table_and_flags) {
    Node_Set set;
    auto* g = set.add<Node_Color_Gradient>();
    const Ramp_Table ramp = sample_color_ramp(*g);
    EXPECT_TRUE(g->ready);
    const Ramp_Table sum = summed_ramp(ramp);
    std::array<float, 4> total{};
    for (const auto& c : ramp)
        for (int i = 0; i < 4; ++i) total[i] += c[i];
    EXPECT_EQ(sum[255], total);
    EXPECT_EQ(sum[0], ramp[0]);
    // The ramp stores the gradient's colours raised to the power 2.2, so it is not a plain copy.
    EXPECT_FLOAT_EQ(ramp[255][0], float(std::pow(g->colors[255][0], 2.2)));
}

// The smallest graph that sets render values: the simulation feeds the volume, volume and shading
// feed the scene, and the scene feeds the render node. The context is never initialised, so these
// tests need no GPU.
struct Render_Graph {
    Node_Set set;
    Graph_Context graph;
    Node_Simulation* sim;
    Node_Volume* volume;
    Node_Scene* scene;
    Node_Shading* shading;
    Node_Capture* render;
    std::unique_ptr<simulator::Simulator_Context> ctx = std::make_unique<simulator::Simulator_Context>();
    Project_Inputs project;
    View_Inputs view;
    template <class T> T* add() {
        T* n = set.add<T>();
        graph.nodes.push_back(&n->node);
        return n;
    }
    Render_Graph() {
        sim = add<Node_Simulation>();
        volume = add<Node_Volume>();
        scene = add<Node_Scene>();
        shading = add<Node_Shading>();
        render = add<Node_Capture>();
        link(sim, "Simulation", volume, "Simulation");
        link(volume, "Rendering", scene, "Rendering");
        link(shading, "Shading", scene, "Shading");
        link(scene, "Scene", render, "Scene");
    }
    // The list holds plain pointers to nodes kept by the set, so it is emptied first.
    ~Render_Graph() { graph.nodes.clear(); }
    void run(Draw_Mode mode = Draw_Mode::Raytracer) {
        render_setup(&graph, ctx->settings, *ctx, mode, project, view);
    }
};

// Runs the setup three times on one graph: drawing with debug inputs on, exporting, and drawing
// again with the ground moved.
TEST(Render_Setup, values_from_the_nodes) {
    Render_Graph g;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would
    // give 2 and -2.
    g.scene->quantization_RGB.value = 2.5;
    g.scene->pixel_size.value = -2.5;
    // Active modulations are packed without gaps: number 1 goes to slot 0 and number 3 to slot 1,
    // so a slot is not the node's own index.
    for (int m = 0; m < 4; ++m) g.volume->modulations[size_t(m)].active = m == 1 || m == 3;
    g.volume->modulations[1].noise_seed.value = 11;
    g.volume->modulations[3].noise_seed.value = 33;
    // Target and operator share one number, the operator in the tens: 3 * 10 + 2 = 32.
    g.volume->modulations[3].target_combustion = Modulation_Target_Elements_Combustion(2);
    g.volume->modulations[3].operator_combustion = Modulation_Operator_Combustion(3);
    g.sim->upscaling = Upscaler_Setting::X3;
    g.sim->voxel_size = 0.1;
    g.ctx->settings.num_voxels = {100, 100, 100};
    g.volume->z_minus_border = 0;
    auto* ground = g.add<Node_Ground>();
    // The domain is 100 * 0.1 = 10 units high, so a ground reaching 1 unit into it gives a border
    // of 0.1 as a fraction of the height. The distance of +1 set further down brings the border
    // back to 0.
    ground->ground_distance = -1;
    link(ground, "Ground", g.scene, "Ground");
    // Switched off, translucency gets a minimum of 10000, while the scale still follows the width:
    // 1 / 400 = 0.0025.
    g.shading->flames_translucency_active = false;
    g.shading->flames_translucency_width = 400;
    g.shading->element_smoke_level = true;
    g.project.show_simulation = false;
    g.project.show_bbox = true;
    g.project.show_field = 3;
    g.view.unlit = true;
    g.run();
    // A reference, so the checks after later runs see the new values without fetching them again.
    const auto& r = g.ctx->settings.render_values;
    EXPECT_EQ(r.secondary.quantization_RGB, 3);
    EXPECT_EQ(r.secondary.pixel_size, -3);
    EXPECT_EQ(r.masking.modulation_count, 2);
    EXPECT_EQ(r.masking.modulation_noise_seed[0], 11);
    EXPECT_EQ(r.masking.modulation_noise_seed[1], 33);
    EXPECT_EQ(r.masking.modulation_target_combustion[1], 32);
    EXPECT_FLOAT_EQ(r.masking.z_minus_border, 0.1f);
    EXPECT_EQ(g.ctx->settings.shading.scaling, 0.33333334f);
    EXPECT_EQ(g.ctx->settings.shading.translucency_min, 10000.f);
    EXPECT_FLOAT_EQ(g.ctx->settings.shading.translucency_scale, 0.0025f);
    EXPECT_EQ(g.ctx->settings.shading.element_smoke_level, 0.f);
    EXPECT_TRUE(r.unlit);
    EXPECT_TRUE(g.ctx->settings.shading.show_bbox);
    EXPECT_EQ(g.ctx->settings.shading.show_field, 3);
    EXPECT_EQ(r.frame_oddness, 1);
    EXPECT_EQ(g.volume->modulations[0].key_positions.size(), 2u); // every modulation baked, active or not

    // Export drops the debug inputs even though they are still set: the unlit view, the box and
    // the field display all go. The frame oddness flips from 1 to 0 between the two runs.
    g.run(Draw_Mode::Export);
    EXPECT_FALSE(r.unlit);
    EXPECT_FALSE(g.ctx->settings.shading.show_bbox);
    EXPECT_EQ(g.ctx->settings.shading.show_field, 0);
    EXPECT_EQ(r.frame_oddness, 0);
    ground->ground_distance = 1;
    g.run();
    EXPECT_FLOAT_EQ(r.masking.z_minus_border, 0.f);
}

TEST(Render_Setup, smoke_ramp_sets_and_clears_its_flag) {
    Render_Graph g;
    auto* gradient = g.add<Node_Color_Gradient>();
    // The pin has to be exposed first, as the link and the later search find it by its label.
    expose_parameter_pin(&g.shading->node, "color_single_smoke");
    link(gradient, "Color", g.shading, "Smoke color");
    g.run();
    auto& r = g.ctx->settings.render_values;
    EXPECT_EQ(r.gradient_flags & simulator::gradient_flag_smoke, simulator::gradient_flag_smoke);
    EXPECT_EQ(r.gradient_flags & simulator::gradient_flag_fire, 0u);
    // Nothing changes until the next run, which has to clear the bit; a flag that was merely set
    // and never reset would survive here.
    unlink_all(Any_Pin_Ptr(find_input(&g.shading->node, "Smoke color")));
    g.run();
    EXPECT_EQ(r.gradient_flags & simulator::gradient_flag_smoke, 0u);
}

// The first run fills the values and a copy is kept. Later runs on an incomplete or ambiguous
// graph must leave each byte as it was, the frame oddness included.
TEST(Render_Setup, a_disconnected_volume_changes_nothing) {
    Render_Graph g;
    g.run();
    auto before = std::make_unique<simulator::Render_Values>(g.ctx->settings.render_values);
    unlink_all(Any_Pin_Ptr(find_input(&g.scene->node, "Rendering")));
    // A change that a completed run would carry over; without it, equal bytes would prove less.
    g.scene->exposure = 123;
    g.run();
    EXPECT_EQ(std::memcmp(before.get(), &g.ctx->settings.render_values, sizeof(simulator::Render_Values)), 0);
    // Two enabled Render nodes: nothing either.
    link(g.volume, "Rendering", g.scene, "Rendering");
    // The volume is connected again and the changed exposure is still waiting, so the second
    // render node is what holds the setup back.
    g.add<Node_Capture>();
    g.run();
    EXPECT_EQ(std::memcmp(before.get(), &g.ctx->settings.render_values, sizeof(simulator::Render_Values)), 0);
}

} // namespace
