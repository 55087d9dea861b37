// Lights, Ground, Skybox and the colour nodes: lists for their current
// values, the light direction conversions, and the colour pushes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graph/node_color.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color_selector.h"
#include "graph/node_ground.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_spot.h"
#include "graph/node_scene.h"
#include "graph/node_skybox.h"
#include "graph/node_force_point.h"
#include "graph/registry.h"
#include "node_test_support.h"

namespace graph {
namespace {
using namespace graph_test;

// What loading a saved node does: a new node (init, update), the saved
// parameters set by name, then one more update.
Node* reload(Node_Set& set, Node* saved) {
    // The update inside add has only seen the type's defaults, so the saved values are copied
    // afterwards and need the update below to take effect.
    Node* node = set.add(saved->info->type);
    // Both nodes have the same type, so index i refers to the same parameter on each of them.
    for (i64 i = 0; i < i64(saved->info->parameters.size()); i++) copy_parameter(saved, node, i);
    node->vtable->update(node);
    return node;
}

// Switches one directional light from angles to positions and back. The update after each switch
// must convert the current direction into the newly chosen representation. The second half calls
// the two conversion functions directly.
TEST(Node_Lights, conversion_examples) {
    Node_Set set;
    auto* light = set.add<Node_Light_Directional>();
    light->light_azimuth = 45;
    light->light_elevation = 45;
    // Source and target coincide, so there is no distance to keep and the conversion has to supply
    // one. The target expected below lies 10 units from the source.
    light->light_source_position = {0, 0, 5};
    light->light_target_position = {0, 0, 5};
    // A non-zero value, so that the reset to 0 made by the update that sees the changed definition
    // is visible.
    light->active_part = 1;
    light->light_dir_definition = Dir_Light_Definition_Type::Positions;
    // Before the update the angles still answer from the old representation.
    EXPECT_EQ(node_light_directional_get_angles(light).azimuth, 45);
    light->node.vtable->update(&light->node);
    // Azimuth 45 and elevation 45 point along (-0.5, -0.5, -0.7071). Ten units along that from (0,
    // 0, 5) gives (-5, -5, 5 - 7.0711).
    EXPECT_NEAR(light->light_target_position[0], -5, 1e-9);
    EXPECT_NEAR(light->light_target_position[1], -5, 1e-9);
    EXPECT_NEAR(light->light_target_position[2], -2.0710678, 1e-7);
    EXPECT_EQ(light->active_part, 0);
    light->active_part = 1;
    light->node.vtable->update(&light->node);
    EXPECT_EQ(light->active_part, 1); // no change, no reset
    // The positions define the direction at this point, so this stale 0 must be overwritten. The
    // 45 expected after the switch can only come from source and target.
    light->light_azimuth = 0;
    light->light_dir_definition = Dir_Light_Definition_Type::Angles;
    light->node.vtable->update(&light->node);
    EXPECT_NEAR(light->light_azimuth, 45, 1e-9);
    EXPECT_NEAR(light->light_elevation, 45, 1e-9);

    struct Case { Vec3 d; f64 azimuth, elevation; };
    // d is the offset from source to target. The azimuths equal -atan2(dy, dx) - 90: (0, 1) gives
    // -90 - 90 = -180, and (-1, 0) gives -180 - 90 = -270, so results are not wrapped into
    // -180..180. Straight down has no horizontal part and yields -90.
    const Case cases[] = {{{1, 0, 0}, -90, 0}, {{0, 1, 0}, -180, 0}, {{0, -1, 0}, 0, 0}, {{-1, 0, 0}, -270, 0}, {{0, 0, -1}, -90, 90}};
    for (const Case& c : cases) {
        // The source is away from the origin to show that only the difference between the two
        // points counts.
        Light_Angles a = light_angles_from_positions({1, 2, 3}, {1 + c.d[0], 2 + c.d[1], 3 + c.d[2]});
        EXPECT_NEAR(a.azimuth, c.azimuth, 1e-9);
        EXPECT_NEAR(a.elevation, c.elevation, 1e-9);
    }
    // The distance is kept when it is not zero.
    Vec3 t = light_target_from_angles({0, 0, 0}, {0, 3, 4}, {90, 0});
    // The old offset (0, 3, 4) has length 5. Azimuth 90 with elevation 0 points along -x, so the
    // new target is 5 units that way.
    EXPECT_NEAR(t[0], -5, 1e-9);
    EXPECT_NEAR(t[1], 0, 1e-9);
}

// The lists are read straight after a field is assigned, with no update between, so they must
// depend on the current value of light_dir_definition.
TEST(Node_Lights, lists_hide_the_other_representation) {
    Node_Set set;
    auto* dir = set.add<Node_Light_Directional>();
    EXPECT_EQ(list_of(dir, ""), (Names{"light_dir_definition", "light_azimuth", "light_elevation", "light_intensity", "light_color", "light_inherit_sun"}));
    dir->light_dir_definition = Dir_Light_Definition_Type::Positions;
    EXPECT_EQ(list_of(dir, "")[1], "light_source_position");
    auto* spot = set.add<Node_Light_Spot>();
    Names angles = list_of(spot, "");
    EXPECT_EQ(angles, (Names{"light_position", "light_dir_definition", "light_azimuth", "light_elevation", "light_intensity",
                             "light_color", "light_cone_angle", "light_penumbra_angle", "light_bulb_size"}));
    spot->light_dir_definition = Spot_Light_Definition_Type::Positions;
    // The spot light lists its position under either definition, so the entries that get swapped
    // start at index 2, not at index 1 as for the directional light.
    EXPECT_EQ(list_of(spot, "")[2], "light_target_position");
}

// Guards a target set by the user against being recomputed from the angles when a node is rebuilt
// with Positions already chosen.
TEST(Node_Lights, spot_target_survives_reload_and_undo) {
    Node_Set set;
    auto* spot = set.add<Node_Light_Spot>();
    spot->light_position = {1, 2, 8};
    spot->light_dir_definition = Spot_Light_Definition_Type::Positions;
    // This update handles the switch to Positions. It has to run before the target is moved,
    // because the conversion on a switch writes the target itself.
    spot->node.vtable->update(&spot->node);
    // The user moves the target while the target defines the direction.
    const Vec3 target{-3.25, 7.5, 0.125};
    spot->light_target_position = target;
    // The definition has not changed since the last update, so this one must leave the moved
    // target alone.
    spot->node.vtable->update(&spot->node);
    const Light_Angles before = node_light_spot_get_angles(spot);

    // A project reload and an undo snapshot both rebuild the node this way.
    for (int round = 0; round < 2; round++) {
        // The second round reloads the copy made by the first, so an error that grows with each
        // rebuild would show up.
        auto* loaded = node_cast<Node_Light_Spot>(reload(set, &spot->node));
        // Compared exactly: -3.25, 7.5 and 0.125 have exact binary forms, and a target recomputed
        // from angles would be unlikely to match them to the last bit.
        EXPECT_EQ(loaded->light_target_position, target) << round;
        // The remembered definition must already agree with the loaded one, which leaves no switch
        // for a later update to act on.
        EXPECT_EQ(loaded->light_dir_definition_prev, Spot_Light_Definition_Type::Positions);
        Light_Angles after = node_light_spot_get_angles(loaded);
        EXPECT_NEAR(after.azimuth, before.azimuth, 1e-9);
        EXPECT_NEAR(after.elevation, before.elevation, 1e-9);
        spot = loaded;
    }
    // Switching back to angles gives the direction of the user's target.
    spot->light_dir_definition = Spot_Light_Definition_Type::Angles;
    // Now the definition really changes, so the target is converted to angles, and these must
    // match those computed before the first reload.
    spot->node.vtable->update(&spot->node);
    EXPECT_NEAR(spot->light_azimuth, before.azimuth, 1e-9);
}

// Walks one ground node and one sky node through their styles. Reusing the node also checks that
// nothing from the previous style stays in the list.
TEST(Node_Ground_Sky, lists_by_style) {
    Node_Set set;
    auto* ground = set.add<Node_Ground>();
    struct G { Ground_Style style; Names list; };
    const G grounds[] = {
        {Ground_Style::None, {"ground_style"}},
        {Ground_Style::Uniform_Color, {"ground_style", "ground_distance", "ground_lit_radius", "ground_primary", "ground_shadow"}},
        {Ground_Style::Shadow_Catcher, {"ground_style", "ground_distance", "ground_lit_radius", "ground_primary", "ground_shadow"}},
        {Ground_Style::Checkerboard, {"ground_style", "ground_distance", "ground_lit_radius", "ground_primary", "ground_scale", "ground_secondary", "ground_shadow"}},
        {Ground_Style::Noise, {"ground_style", "ground_distance", "ground_lit_radius", "ground_primary", "ground_scale", "ground_secondary", "ground_shadow"}},
    };
    for (const G& g : grounds) {
        ground->ground_style = g.style;
        // The style number is printed on failure, since the loop would otherwise not show which
        // row broke.
        EXPECT_EQ(list_of(ground, ""), g.list) << int(g.style);
    }
    auto* sky = set.add<Node_Skybox>();
    struct S { Background_Style style; Names list; };
    const S skies[] = {
        {Background_Style::None, {"background_style"}},
        {Background_Style::Uniform_Color, {"background_style", "background_color", "background_intensity"}},
        {Background_Style::Atmosphere, {"background_style", "background_atm_color", "background_intensity", "background_atm_MIE", "background_atm_RAYLEIGH"}},
        {Background_Style::Shade, {"background_style", "background_color", "background_secondary_color", "background_intensity", "background_shade_min", "background_shade_max"}},
    };
    for (const S& s : skies) {
        sky->background_style = s.style;
        EXPECT_EQ(list_of(sky, ""), s.list) << int(s.style);
    }
}

// The name must be a parameter of the node's type: the result of find is dereferenced without a
// comparison to end.
i64 index_of(Node* node, std::string_view name) { return node->info->parameter_name_map.find(name)->second; }

// Turns the parameter into an input pin and returns that pin. The pins are looked up by parameter
// index, not by name.
Input_Pin* expose(Node* node, std::string_view name) {
    expose_parameter_pin(node, name);
    return node->parameter_pins.at(index_of(node, name));
}

// The first overridable parameter of any real node type whose value passes `wanted`.
struct Found { Node_Kind kind = Node_Kind::None; std::string name; };
template <class Wanted> Found find_parameter(Wanted wanted) {
    // Searches in registry order and stops at the first match, so the tests need not name a node
    // type for each kind of value.
    for (const Registry_Entry& e : real_node_registry().node_registry)
        for (const Parameter_Info& p : e.info->parameters)
            if (!p.is_static && wanted(p)) return {e.type, p.name};
    // Kind None means nothing matched. Callers assert on it before they create a node from the
    // result.
    return {};
}

TEST(Node_Colors, color_node_feeds_one_to_four_components) {
    Node_Set set;
    auto* color = set.add<Node_Color>();
    // Four different values, so a component written to the wrong place cannot pass unnoticed.
    color->RGBA = Color_Rgba{{0.25, 0.5, 0.75, 1.0}};
    EXPECT_EQ(list_of(color, "any"), (Names{"RGBA"}));
    // Parameters of 1, 2, 3 and 4 real components, wherever they live.
    for (int n = 1; n <= 4; n++) {
        // Bool and enum parameters are excluded because a value such as 0.25 could not be read
        // back from them within the tolerance used below.
        Found f = find_parameter([n](const Parameter_Info& p) {
            return has_normalized_form(get_parameter_value_type(p)) && get_parameter_value_type(p) != Value_Type::Bool &&
                   get_parameter_value_type(p) != Value_Type::Parameter_Enum && component_count(get_parameter_value_type(p)) == n;
        });
        ASSERT_NE(f.kind, Node_Kind::None) << n;
        Node* target = set.add(f.kind);
        Input_Pin* in = expose(target, f.name);
        Output_Pin* out = color->node.outputs[0];
        if (can_link_pins(out, in, false).allowed) {
            link_pin(out, in);
        } else {
            // The editor links colours to colour parameters only; a link made
            // otherwise (an older file) still gets the leading components.
            out->links.push_back(in);
            // A link is recorded at both ends, so one made by hand has to add to the output's list
            // as well as the input's.
            in->links.push_back(out);
        }
        // The links of earlier rounds are still in place, so in the last round this single update
        // pushes the colour to four targets of different widths.
        color->node.vtable->update(&color->node);
        const i64 k = index_of(target, f.name);
        // Components past the target's width are dropped: a target with two components receives
        // 0.25 and 0.5.
        for (int c = 0; c < n; c++)
            EXPECT_NEAR(get_component_as_normalized_f64(target, k, c), color->RGBA[size_t(c)], 1e-9) << f.name << " " << c;
    }
}

TEST(Node_Colors, selector_samples_the_gradient_into_colour_parameters) {
    Node_Set set;
    auto* gradient = set.add<Node_Color_Gradient>();
    gradient->color_gradient.key_positions = {0, 1};
    // Colours pair with key_positions by index. The first alpha is 0.5, so the four-component
    // target shows whether alpha is sampled too.
    gradient->color_gradient.key_colors = {{1, 0, 0, 0.5}, {0, 0, 1, 1}};
    auto* selector = set.add<Node_Color_Selector>();
    EXPECT_EQ(list_of(selector, "x"), (Names{"position", "#color_preview"}));
    Found rgb = find_parameter([](const Parameter_Info& p) { return std::holds_alternative<Color_Rgb>(p.default_value); });
    Found rgba = find_parameter([](const Parameter_Info& p) { return std::holds_alternative<Color_Rgba>(p.default_value); });
    ASSERT_NE(rgb.kind, Node_Kind::None);
    ASSERT_NE(rgba.kind, Node_Kind::None);
    Node* rgb_node = set.add(rgb.kind);
    Node* rgba_node = set.add(rgba.kind);
    auto* force = set.add<Node_Force_Point>(); // a plain real must stay unchanged
    link_pin(selector->node.outputs[0], expose(rgb_node, rgb.name));
    link_pin(selector->node.outputs[0], expose(rgba_node, rgba.name));
    // The editor refuses this link; one from elsewhere must not change the real.
    Input_Pin* real_pin = expose(&force->node, "repel_strength");
    selector->node.outputs[0]->links.push_back(real_pin);
    real_pin->links.push_back(selector->node.outputs[0]);
    // Read after the link is made but before the first selector update, so it holds the value that
    // must survive them all.
    const f64 before = force->repel_strength;

    // Unlinked input: black.
    selector->node.vtable->update(&selector->node);
    // These are references into the target nodes, so the checks after each update see the new
    // values without another lookup.
    auto& field = parameter_field<Color_Rgb>(rgb_node, index_of(rgb_node, rgb.name));
    auto& field4 = parameter_field<Color_Rgba>(rgba_node, index_of(rgba_node, rgba.name));
    EXPECT_EQ(field, (Color_Rgb{{0, 0, 0}}));

    link(gradient, "Color", selector, "Color Gradient");
    // The selector's position is a percentage while get_color takes 0 to 1, hence the division by
    // 100. Both positions fall on a key.
    for (f64 position : {0.0, 100.0}) {
        selector->position = position;
        selector->node.vtable->update(&selector->node);
        const auto expected = color_gradient::get_color(gradient->color_gradient, position / 100);
        EXPECT_EQ(field, (Color_Rgb{{expected[0], expected[1], expected[2]}})) << position;
        EXPECT_EQ(field4, (Color_Rgba{{expected[0], expected[1], expected[2], expected[3]}})) << position;
    }
    EXPECT_EQ(force->repel_strength, before); // a mismatched target is left unchanged

    // A gradient without keys gives the grey ramp.
    gradient->color_gradient.key_positions.clear();
    gradient->color_gradient.key_colors.clear();
    selector->position = 30;
    selector->node.vtable->update(&selector->node);
    // In the ramp each channel equals the position as a fraction, so 30 gives 0.3.
    EXPECT_NEAR(field[0], 0.3, 1e-12);
    EXPECT_NEAR(field[2], 0.3, 1e-12);
}

// Writes the gradient keys as raw bytes, reads them into a second node, then feeds malformed
// entries to the reader.
TEST(Node_Colors, gradient_keys_in_metadata) {
    Node_Set set;
    auto* gradient = set.add<Node_Color_Gradient>();
    EXPECT_EQ(list_of(gradient, "whatever"), (Names{"color_gradient.color_space", "#color_gradient"}));
    gradient->color_gradient.key_positions = {0, 0.5, 1};
    gradient->color_gradient.key_colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5}};
    std::vector<Metadata_Entry> entries;
    // Writer and reader share the entries vector. Its spans view bytes without owning them, so the
    // memory behind them must last until the copy has read it.
    Metadata_Handler writer{nullptr, &entries, nullptr};
    gradient->node.vtable->write_metadata(&gradient->node, &writer);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "key_positions");
    // Three positions of 8 bytes each make 24. The colours below take 3 keys x 4 components x 8
    // bytes = 96.
    EXPECT_EQ(std::get<std::span<const uint8_t>>(entries[0].value).size(), 24u);
    EXPECT_EQ(entries[1].key, "key_colors");
    EXPECT_EQ(std::get<std::span<const uint8_t>>(entries[1].value).size(), 96u);

    auto* copy = set.add<Node_Color_Gradient>();
    Metadata_Handler reader{nullptr, &entries, nullptr};
    copy->node.vtable->read_metadata(&copy->node, &reader);
    EXPECT_EQ(copy->color_gradient.key_positions, gradient->color_gradient.key_positions);
    EXPECT_EQ(copy->color_gradient.key_colors, gradient->color_gradient.key_colors);

    // Neither size is a whole number of keys: 20 bytes hold two 8-byte positions with 4 left over,
    // and 70 bytes hold two 32-byte colours with 6 left over.
    std::vector<uint8_t> twenty(20, 0), colors(70, 0);
    std::vector<Metadata_Entry> odd{{"key_positions", std::span<const uint8_t>(twenty)},
                                    {"key_colors", std::span<const uint8_t>(colors)},
                                    {"key_colors", f64(1)}};
    Metadata_Handler odd_reader{nullptr, &odd, nullptr};
    copy->node.vtable->read_metadata(&copy->node, &odd_reader);
    // The partial keys are dropped and the three old keys are replaced by two. The last entry
    // repeats key_colors with a number instead of bytes, and it must not disturb the colours
    // already read.
    EXPECT_EQ(copy->color_gradient.key_positions.size(), 2u);
    EXPECT_EQ(copy->color_gradient.key_colors.size(), 2u);
}

} // namespace
} // namespace graph

namespace graph {
namespace {
using namespace graph_test;

// Takes one scene through the states of its Color ramp pin in order: not exposed, exposed without
// a link, linked to a gradient. Each step builds on the one before.
TEST(Node_Scene_Lists, style_tab_and_colour_ramp_warning) {
    Node_Set set;
    auto* scene = set.add<Node_Scene>();
    const Names common{"quantization_RGB", "quantization_Hue", "quantization_Value", "quantization_Saturation",
                       "quantization_dithering", "dither_type", "translucency_limit", "translucency_sharpen", "remap_style"};
    scene->rendering_style = Rendering_Style::Realistic;
    scene->remap_style = Color_Remap_Style::None;
    EXPECT_EQ(list_of(scene, "Style"), concat({{"rendering_style"}, common}));
    scene->rendering_style = Rendering_Style::Kuwahara;
    // The entries of a style go directly after rendering_style, ahead of the common block.
    EXPECT_EQ(list_of(scene, "Style"), concat({{"rendering_style", "kuwahara_intensity", "post_proc_extra_AKF_radius"}, common}));
    scene->rendering_style = Rendering_Style::Realistic;
    scene->remap_style = Color_Remap_Style::Use_as_palette;
    const Names tail{"remap_dither_type", "remap_dither_intensity", "remap_dither_size", "remap_weight_channels"};
    EXPECT_EQ(list_of(scene, "Style"),
              concat({{"rendering_style"}, common, {"#attention remap_color Expose the Color ramp to use a color gradient"}, tail}));
    expose_parameter_pin(&scene->node, "remap_color");
    EXPECT_EQ(list_of(scene, "Style"),
              concat({{"rendering_style"}, common, {"#attention remap_color Connect the Color ramp pin to a gradient node"}, tail}));
    auto* gradient = set.add<Node_Color_Gradient>();
    link(gradient, "Color", scene, "Color ramp");
    // With a gradient linked, the plain parameter name takes the place of the warning, in the same
    // position of the list.
    EXPECT_EQ(list_of(scene, "Style"), concat({{"rendering_style"}, common, {"remap_color"}, tail}));
    scene->remap_style = Color_Remap_Style::Greyscale_to_colorramp;
    EXPECT_EQ(list_of(scene, "Style").back(), "remap_ramp");
    EXPECT_EQ(list_of(scene, "Colors"), (Names{"channels_swizzling", "bloom_intensity", "bloom_radius"}));
    EXPECT_EQ(list_of(scene, "Tonemapping").size(), 8u);
    EXPECT_EQ(list_of(scene, "Vignetting").size(), 4u);
    // A tab name the scene does not know gives an empty list, not an error.
    EXPECT_TRUE(list_of(scene, "Other").empty());
}

} // namespace
} // namespace graph
