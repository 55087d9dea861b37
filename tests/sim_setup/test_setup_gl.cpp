// What the set-up uploads: the colour-ramp layers and the vector field.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graph/node_capture.h"
#include "graph/node_color_gradient.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_test_support.h"
#include "graph/node_volume.h"
#include "sim_setup/simulator_render_setup.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/texture.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

using namespace graph;
using namespace graph_test;
using namespace sim_setup;
using simulator::Texture_Name;

using Setup_Uploads = test_support::Gl_Test;

// Per-test state shared by the helpers below. The graph holds only pointers to nodes that were
// added to the set, so both have to live for the whole test, and an instance needs the GL context
// of the fixture from its first texture until its destructor has run.
struct Uploads {
    Node_Set set;
    Graph_Context graph;
    std::unique_ptr<simulator::Simulator_Context> ctx = std::make_unique<simulator::Simulator_Context>();
    // Registers the node twice: in the set, which hands out the pointer, and in the graph's node
    // list. The set-up calls receive only the graph, so a node missing from that list would not be
    // seen by them.
    template <class T> T* add() {
        T* n = set.add<T>();
        graph.nodes.push_back(&n->node);
        return n;
    }
    // Puts the chain in the slot given by the enum value. That is the slot the destructor walks,
    // and the uploads and read-backs find it by the same name.
    void make_chain(Texture_Name name, simulator::Internal_Texture_Format format, int nx, int ny, int nz, bool array) {
        ctx->textures[size_t(name)] = simulator::make_texture_chain(name, format, nx, ny, nz, simulator::Swap_Chain_Size::Single,
                                                                    true, simulator::Texture_Addressing_Mode::Clamp, array);
    }
    // Runs before the members are destroyed, so the context and its textures are still there to be
    // released. Slots with length 0 were not filled by the test and are skipped.
    ~Uploads() {
        graph.nodes.clear();
        for (auto& chain : ctx->textures)
            if (chain.length) simulator::delete_texture_chain(chain);
    }
};

TEST_F(Setup_Uploads, ramps_reach_their_layers) {
    Uploads u;
    // 256 texels per ramp and 64 layers; the curve array below has 16 layers of the same width.
    // The index arithmetic further down depends on these sizes.
    u.make_chain(Texture_Name::Gradient_Array_Texture, simulator::Internal_Texture_Format::RGBA32F, 256, 64, 0, true);
    u.make_chain(Texture_Name::Curve_Array_Texture, simulator::Internal_Texture_Format::R32F, 256, 16, 0, true);
    auto* sim = u.add<Node_Simulation>();
    auto* volume = u.add<Node_Volume>();
    auto* scene = u.add<Node_Scene>();
    auto* shading = u.add<Node_Shading>();
    auto* render = u.add<Node_Capture>();
    link(sim, "Simulation", volume, "Simulation");
    link(volume, "Rendering", scene, "Rendering");
    link(shading, "Shading", scene, "Shading");
    link(scene, "Scene", render, "Scene");
    auto* smoke = u.add<Node_Color_Gradient>();
    auto* remap = u.add<Node_Color_Gradient>();
    // Both colour parameters are exposed as pins before the links that name them, "Smoke color"
    // and "Color ramp".
    expose_parameter_pin(&shading->node, "color_single_smoke");
    expose_parameter_pin(&scene->node, "remap_color");
    link(smoke, "Color", shading, "Smoke color");
    link(remap, "Color", scene, "Color ramp");
    Project_Inputs project;
    View_Inputs view;
    render_setup(&u.graph, u.ctx->settings, *u.ctx, Draw_Mode::Raytracer, project, view);

    // Holds the whole array, 256 * 64 texels of four floats or 16 bytes, so texel k of layer L is
    // at L * 256 + k.
    std::vector<std::array<float, 4>> texels(256 * 64);
    simulator::get_texture_data(u.ctx->textures, Texture_Name::Gradient_Array_Texture,
                                {reinterpret_cast<uint8_t*>(texels.data()), texels.size() * 16},
                                simulator::Texture_Format::RGBA, simulator::Texture_Type::Float);
    // The expected values come from sampling the same nodes on the CPU, after the upload. The test
    // therefore checks which layer each ramp reaches, not how a ramp is sampled.
    const Ramp_Table ramp = sample_color_ramp(*smoke);
    const Ramp_Table summed = summed_ramp(ramp);
    const Ramp_Table scene_ramp = sample_color_ramp(*remap);
    // Steps of 51 visit 0, 51, 102, 153, 204 and 255, so both ends of the ramp are included.
    for (size_t k = 0; k < 256; k += 51) {
        // Layer 0 takes the smoke ramp, 32 its summed form and 34 the scene ramp. Exact comparison
        // works because a 32-bit float format returns the uploaded floats unchanged.
        EXPECT_EQ(texels[0 * 256 + k], ramp[k]) << k;
        EXPECT_EQ(texels[32 * 256 + k], summed[k]) << k;
        EXPECT_EQ(texels[34 * 256 + k], scene_ramp[k]) << k;
    }
    std::vector<float> curves(256 * 16);
    simulator::get_texture_data(u.ctx->textures, Texture_Name::Curve_Array_Texture,
                                {reinterpret_cast<uint8_t*>(curves.data()), curves.size() * 4},
                                simulator::Texture_Format::R, simulator::Texture_Type::Float);
    // Modulation index 1 lands in layer 2, one above its index; the element read is 2 * 256 + 255
    // = 767, the last texel of that layer.
    EXPECT_FLOAT_EQ(curves[2 * 256 + 255], volume->modulations[1].values[255]);
}

TEST_F(Setup_Uploads, vector_field_uploads_when_it_changes_and_only_when_it_fits) {
    Uploads u;
    // Starts at a single texel, so finding 2 x 2 x 2 after the upload proves that the chain was
    // resized to fit the field.
    u.make_chain(Texture_Name::Vector_Field, simulator::Internal_Texture_Format::RGB32F, 1, 1, 1, false);
    auto* vf = u.add<Node_Force_Vector_Field>();
    vf->filename = "a.fga";
    vf->num = {Integer{2}, Integer{2}, Integer{2}};
    // Eight vectors fill the 2 x 2 x 2 grid exactly. Each differs from the others, for example (3,
    // -3, 0.5) for i = 3, so a wrong texel order would show up in the comparison.
    for (int i = 0; i < 8; ++i) vf->vectors.push_back({float(i), float(-i), 0.5f});
    vf->vectors_hash = 77;
    auto& s = u.ctx->settings;
    upload_vector_field(&u.graph, *u.ctx);
    EXPECT_EQ(u.ctx->textures[size_t(Texture_Name::Vector_Field)].size, (std::array<uint32_t, 3>{2, 2, 2}));
    std::vector<std::array<float, 3>> back(8);
    simulator::get_texture_data(u.ctx->textures, Texture_Name::Vector_Field,
                                {reinterpret_cast<uint8_t*>(back.data()), back.size() * 12},
                                simulator::Texture_Format::RGB, simulator::Texture_Type::Float);
    EXPECT_EQ(back, vf->vectors);
    EXPECT_EQ(s.vector_field_hash, 77);

    // Another file with the same vectors: the name hash changes, so it uploads again.
    const uint64_t first_name = s.vector_field_name_hash;
    vf->filename = "b.fga";
    upload_vector_field(&u.graph, *u.ctx);
    EXPECT_NE(s.vector_field_name_hash, first_name);

    // A field whose vector count does not match its size is not uploaded.
    vf->num = {Integer{4}, Integer{2}, Integer{2}};
    // The grid now asks for 4 * 2 * 2 = 16 vectors while 8 are held. The new hash makes the field
    // count as changed, so only the mismatch can keep the old size in place.
    vf->vectors_hash = 78;
    upload_vector_field(&u.graph, *u.ctx);
    EXPECT_EQ(u.ctx->textures[size_t(Texture_Name::Vector_Field)].size, (std::array<uint32_t, 3>{2, 2, 2}));
}

// A grid wider than the GPU's 3D textures is never uploaded past the storage
// it got: the field is refused (one zero vector) and the refusal logged.
TEST_F(Setup_Uploads, vector_field_beyond_the_3d_texture_limit_is_refused) {
    Uploads u;
    // Larger than one texel at first, so the 1 x 1 x 1 size expected later shows that the refusal
    // replaced the storage.
    u.make_chain(Texture_Name::Vector_Field, simulator::Internal_Texture_Format::RGB32F, 2, 2, 2, false);
    u.ctx->max_3d_texture_size = simulator::gl_texture_size_limit(simulator::Texture_Target::Texture_3D, 0);
    // Twice the limit reported by the driver, so the field is too wide on whatever GPU runs the
    // test.
    const int32_t wide = u.ctx->max_3d_texture_size * 2;
    auto* vf = u.add<Node_Force_Vector_Field>();
    vf->filename = "wide.fga";
    vf->num = {Integer{double(wide)}, Integer{2}, Integer{1}};
    // The count matches wide x 2 x 1, which rules out a count mismatch as the reason for the
    // refusal.
    vf->vectors.assign(size_t(wide) * 2, {1.0f, 2.0f, 3.0f});
    vf->vectors_hash = 91;
    test_support::Log_Capture log;
    upload_vector_field(&u.graph, *u.ctx);
    EXPECT_EQ(u.ctx->textures[size_t(Texture_Name::Vector_Field)].size, (std::array<uint32_t, 3>{1, 1, 1}));
    // Filled with 9 so that a read-back that wrote nothing could not pass for the zero vector.
    std::array<float, 3> back{9, 9, 9};
    simulator::get_texture_data(u.ctx->textures, Texture_Name::Vector_Field, {reinterpret_cast<uint8_t*>(back.data()), 12},
                                simulator::Texture_Format::RGB, simulator::Texture_Type::Float);
    EXPECT_EQ(back, (std::array<float, 3>{0, 0, 0}));
    const std::string w = std::to_string(wide), limit = std::to_string(u.ctx->max_3d_texture_size);
    EXPECT_TRUE(log.contains("vector field wide.fga is " + w + " x 2 x 1, larger than this GPU's 3D textures (at most " +
                             limit + " per side): not used"));

    // And no upload reaches past a chain's storage, whoever asks.
    const std::vector<std::array<float, 3>> two(2);
    // The chain is 1 x 1 x 1 by now, so a width of 2 is refused and a width of 1 accepted. The
    // source holds two vectors, enough for either call.
    EXPECT_FALSE(simulator::set_texture_data(u.ctx->textures, Texture_Name::Vector_Field, 0, 2, 1, 1, two.data()));
    EXPECT_TRUE(simulator::set_texture_data(u.ctx->textures, Texture_Name::Vector_Field, 0, 1, 1, 1, two.data()));
}

} // namespace
