// The force node types: tab lists for their current values, and the vector
// field's metadata and grid rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "graph/node_color_gradient.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "node_test_support.h"

namespace graph {
namespace {
using namespace graph_test;

// The list is rebuilt from the falloff each time: None stops after five entries, Linear, Quadratic
// and Cubic give nine, and Custom gives ten.
TEST(Node_Forces, point_general_follows_the_falloff) {
    Node_Set n_set;
    Node* n = n_set.add(Node_Kind::Force_Point);
    struct Case { Falloff_Type falloff; size_t count; };
    for (Case c : {Case{Falloff_Type::None, 5}, Case{Falloff_Type::Linear, 9}, Case{Falloff_Type::Quadratic, 9},
                   Case{Falloff_Type::Cubic, 9}, Case{Falloff_Type::Custom, 10}}) {
        // The falloff is written straight into the node with no update call before the list is
        // read, so the list has to come from the current field value.
        node_cast<Node_Force_Point>(n)->falloff_type = c.falloff;
        Names list = list_of(n, "General");
        ASSERT_EQ(list.size(), c.count) << int(c.falloff);
        // Index 4 is the last entry of the five-entry list, so falloff_type stays visible under
        // None and the user can still switch a falloff back on.
        EXPECT_EQ(list[4], "falloff_type");
        if (c.count == 10) {
            EXPECT_EQ(list.back(), "falloff_exponent");
        }
        if (c.count == 9) {
            EXPECT_EQ(list.back(), "falloff_start");
        }
    }
    EXPECT_EQ(list_of(n, "Masking"),
              (Names{"weighting_velocity", "weighting_temperature", "weighting_smoke", "weighting_constant"}));
    EXPECT_EQ(list_of(n, "Chaos").size(), 4u);
    // Tab names are matched exactly: an empty name or one in the wrong case gives an empty list,
    // not an error or a default tab.
    EXPECT_TRUE(list_of(n, "").empty());
    EXPECT_TRUE(list_of(n, "general").empty());
    // Lists are appended to, never cleared; a null list is accepted.
    Names twice;
    n->vtable->get_parameters(n, "Chaos", &twice);
    n->vtable->get_parameters(n, "Chaos", &twice);
    // Four Chaos entries per call, appended twice, make eight; a procedure that cleared the list
    // first would leave four.
    EXPECT_EQ(twice.size(), 8u);
    n->vtable->get_parameters(n, "Chaos", nullptr);
}

TEST(Node_Forces, line_segment_entries_hide_with_the_falloff) {
    Node_Set n_set;
    Node* n = n_set.add(Node_Kind::Force_Line);
    auto* line = node_cast<Node_Force_Line>(n);
    // The segment is switched on while the falloff is None, which shows that the falloff alone
    // hides both segment entries, whatever use_segment holds.
    line->use_segment = true;
    line->falloff_type = Falloff_Type::None;
    Names none = list_of(n, "General");
    EXPECT_EQ(none.size(), 8u);
    EXPECT_EQ(std::count(none.begin(), none.end(), "use_segment"), 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), "segment_length"), 0);

    line->falloff_type = Falloff_Type::Linear;
    // The whole order is pinned here: the eight entries seen under None, then the two segment
    // entries, then the four falloff entries, 14 in all.
    EXPECT_EQ(list_of(n, "General"),
              (Names{"force_active", "position", "rotation", "push_strength", "twist_strength", "repel_strength",
                     "divergence_rate", "falloff_type", "use_segment", "segment_length", "falloff_inverse",
                     "falloff_percent", "falloff_distance", "falloff_start"}));
    // With the segment off only segment_length drops out. use_segment keeps index 8, so it can be
    // switched on again, and falloff_inverse moves up from index 10 to 9.
    line->use_segment = false;
    line->falloff_type = Falloff_Type::Custom;
    Names custom = list_of(n, "General");
    EXPECT_EQ(custom[8], "use_segment");
    EXPECT_EQ(custom[9], "falloff_inverse");
    EXPECT_EQ(custom.back(), "falloff_exponent");
    // Masking order differs between force types: the line force starts with weighting_constant,
    // while the point force ends with it.
    EXPECT_EQ(list_of(n, "Masking").front(), "weighting_constant");
}

TEST(Node_Forces, toroidal_and_noise_lists) {
    Node_Set t_set;
    Node* t = t_set.add(Node_Kind::Force_Toroidal);
    Names general = list_of(t, "General");
    auto radius = std::find(general.begin(), general.end(), "radius");
    // This has to stop the test on failure, because the next lines read the neighbours of the
    // found entry through the iterator.
    ASSERT_NE(radius, general.end());
    EXPECT_EQ(radius[-1], "repel_strength");
    EXPECT_EQ(radius[1], "divergence_rate");
    EXPECT_EQ(list_of(t, "Masking").back(), "weighting_constant");

    Node_Set noise_set;
    Node* noise = noise_set.add(Node_Kind::Force_Noise);
    EXPECT_EQ(list_of(noise, "General").size(), 12u);
    EXPECT_EQ(list_of(noise, "General").back(), "#noise_force_preview");
    EXPECT_EQ(list_of(noise, "Masking").front(), "weighting_constant");
    // A tab that the point force fills is simply empty for a type that has no entries under that
    // name.
    EXPECT_TRUE(list_of(noise, "Chaos").empty());
}

// The rotate manipulator hands these three force types a quaternion: run-time
// fields beside the parameters, which the node's own procedures leave alone.
template <class T> void check_quaternion_fields(Node_Kind kind) {
    Node_Set set;
    T* force = node_cast<T>(set.add(kind));
    // The starting quaternion is all zeros, not the identity rotation, so it is no usable rotation
    // until use_q_rotation is set along with a real value.
    EXPECT_EQ(force->q_rotation, (Vec4{0, 0, 0, 0}));
    EXPECT_FALSE(force->use_q_rotation);
    // Neither field is in the parameter name map, so code that finds parameters by name does not
    // reach them.
    EXPECT_FALSE(force->node.info->parameter_name_map.contains("q_rotation"));
    EXPECT_FALSE(force->node.info->parameter_name_map.contains("use_q_rotation"));
    // These values differ from the initial ones, so a procedure that reset the fields would be
    // caught. Halves are exact in binary, so comparing with equality is sound.
    force->q_rotation = {0.5, -0.5, 0.5, 0.5};
    force->use_q_rotation = true;
    force->node.vtable->update(&force->node);
    // The lists themselves are discarded; the calls are made only to show that building any tab
    // leaves the quaternion untouched.
    for (const std::string& tab : tabs_of(&force->node)) list_of(&force->node, tab);
    EXPECT_EQ(force->q_rotation, (Vec4{0.5, -0.5, 0.5, 0.5}));
    EXPECT_TRUE(force->use_q_rotation);
}

TEST(Node_Forces, line_toroidal_and_noise_carry_a_quaternion) {
    check_quaternion_fields<Node_Force_Line>(Node_Kind::Force_Line);
    check_quaternion_fields<Node_Force_Toroidal>(Node_Kind::Force_Toroidal);
    check_quaternion_fields<Node_Force_Noise>(Node_Kind::Force_Noise);
}

TEST(Node_Forces, delete_slots_release_their_memory) {
    Node_Set set;
    auto* field = set.add<Node_Force_Vector_Field>();
    field->vectors.assign(1000, {1, 2, 3});
    field->filename = std::string(300, 'f');
    field->node.vtable->delete_(&field->node);
    // Capacity is checked because clearing a vector empties it but keeps its buffer. The node is
    // still read after delete_, so the slot must free what the node holds and not the node itself.
    EXPECT_EQ(field->vectors.capacity(), 0u);
    EXPECT_TRUE(field->filename.empty());
    // A string may keep a small built-in buffer even when empty, so its capacity cannot be
    // expected to reach zero; falling below 300 shows that the long buffer is gone.
    EXPECT_LT(field->filename.capacity(), 300u);
    auto* gradient = set.add<Node_Color_Gradient>();
    gradient->color_gradient.key_positions.assign(500, 0.5);
    gradient->color_gradient.key_colors.resize(500);
    gradient->node.vtable->delete_(&gradient->node);
    EXPECT_EQ(gradient->color_gradient.key_positions.capacity(), 0u);
    EXPECT_EQ(gradient->color_gradient.key_colors.capacity(), 0u);
}

TEST(Node_Forces, vorticles_lists_follow_shape_and_orientation) {
    Node_Set n_set;
    Node* n = n_set.add(Node_Kind::Force_Vorticles);
    auto* v = node_cast<Node_Force_Vorticles>(n);
    using P = Vorticles_Position_Type;
    // The spreading flag marks the shapes whose Size tab has a third entry, which are Line and
    // Spiral here.
    struct Case { P shape; Names position; bool spreading; };
    const Case cases[] = {
        {P::FillVolume, {"vorticles_spawn_position_type", "vorticles_randomize_position", "vorticles_advection"}, false},
        {P::Box, {"vorticles_spawn_position_type", "vorticles_box_size", "vorticles_surface", "vorticles_randomize_position", "vorticles_advection"}, false},
        {P::Sphere, {"vorticles_spawn_position_type", "vorticles_sphere_radius", "vorticles_surface", "vorticles_randomize_position", "vorticles_advection"}, false},
        {P::Line, {"vorticles_spawn_position_type", "vorticles_line_length", "vorticles_randomize_position", "vorticles_advection"}, true},
        {P::Spiral, {"vorticles_spawn_position_type", "vorticles_spiral_radius", "vorticles_spiral_revolutions", "vorticles_spiral_height", "vorticles_spiral_pinching", "vorticles_randomize_position", "vorticles_advection"}, true},
    };
    for (const Case& c : cases) {
        v->vorticles_spawn_position_type = c.shape;
        EXPECT_EQ(list_of(n, "Position"), c.position) << int(c.shape);
        EXPECT_EQ(list_of(n, "Size").size(), c.spreading ? 3u : 2u) << int(c.shape);
    }
    using O = Vorticles_Orientation_Type;
    v->vorticles_spawn_rotation_type = O::Random;
    // Random needs no direction, so only damping and the type remain; Constant and PointToCenter
    // each put their own entry at index 2, right after the type.
    EXPECT_EQ(list_of(n, "Orientation"), (Names{"vorticles_damping", "vorticles_spawn_rotation_type"}));
    v->vorticles_spawn_rotation_type = O::Constant;
    Names constant = list_of(n, "Orientation");
    EXPECT_EQ(constant.size(), 6u);
    EXPECT_EQ(constant[2], "vorticles_orientation_const");
    v->vorticles_spawn_rotation_type = O::PointToCenter;
    EXPECT_EQ(list_of(n, "Orientation")[2], "vorticles_spawn_rotation_axis");
    EXPECT_EQ(list_of(n, "Main").size(), 6u);
    EXPECT_EQ(list_of(n, "Force").size(), 5u);
    EXPECT_EQ(list_of(n, "Life").size(), 2u);
}

// Runs the node's write slot against a plain vector. Byte values come back as spans, which own
// nothing, so a caller that needs them later must copy the bytes.
std::vector<Metadata_Entry> write_entries(Node* node) {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
    node->vtable->write_metadata(node, &handler);
    return entries;
}

// The entries are taken by value so that callers can pass a braced list while the handler still
// gets the address of a modifiable vector, valid for this call only.
void read_entries(Node* node, std::vector<Metadata_Entry> entries) {
    Metadata_Handler handler{nullptr, &entries, nullptr};
    node->vtable->read_metadata(node, &handler);
}

TEST(Node_Forces, vector_field_metadata_round_trip) {
    Node_Set a_set;
    Node* a = a_set.add(Node_Kind::Force_Vector_Field);
    auto* field = node_cast<Node_Force_Vector_Field>(a);
    EXPECT_EQ(list_of(a, "Asset").front(), "#open_file");
    EXPECT_EQ(list_of(a, "Info"), (Names{"#vf_stats"}));

    // No vectors: an empty entry, reading it leaves the node empty.
    std::vector<Metadata_Entry> empty = write_entries(a);
    // A node without vectors still writes its one entry, with zero bytes, instead of leaving the
    // key out.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].key, "vectors");
    EXPECT_EQ(std::get<std::span<const uint8_t>>(empty[0].value).size(), 0u);

    Vector_Field_Grid grid;
    // 2 * 1 * 3 = 6, which matches the six vectors below; the load depends on that match.
    grid.num = {2, 1, 3};
    grid.min_bounds = {-1, -2, -3};
    grid.max_bounds = {1, 2, 3};
    grid.vectors = {{1, 0, 0}, {0, 2, 0}, {0, 0, -3}, {1.5f, -0.25f, 7}, {0, 0, 0}, {3, 4, 0}};
    ASSERT_TRUE(force_vector_field_load(field, "/tmp/a.fga", grid));
    EXPECT_TRUE(force_vector_field_has_field(field));
    std::vector<Metadata_Entry> saved = write_entries(a);
    ASSERT_EQ(saved.size(), 1u);
    auto bytes = std::get<std::span<const uint8_t>>(saved[0].value);
    // Each vector is stored as three 4-byte floats, so six vectors take 72 bytes.
    ASSERT_EQ(bytes.size(), 12u * 6);
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());

    Node_Set b_set;
    Node* b = b_set.add(Node_Kind::Force_Vector_Field);
    auto* restored = node_cast<Node_Force_Vector_Field>(b);
    read_entries(b, {{"vectors", std::span<const uint8_t>(copy)}});
    ASSERT_EQ(restored->vectors.size(), 6u);
    EXPECT_EQ(std::memcmp(restored->vectors.data(), copy.data(), copy.size()), 0);
    // Derived values come back with the vectors.
    EXPECT_EQ(restored->vectors_hash, base::fnv1a_64(std::span<const uint8_t>(copy)));
    EXPECT_EQ(restored->vectors_hash, field->vectors_hash);
    // The longest vector is {1.5, -0.25, 7}, with squared length 2.25 + 0.0625 + 49 = 51.3125,
    // ahead of {3, 4, 0} with 25. The expected root is taken in float and then widened, so the
    // node's value has to match at float precision.
    EXPECT_DOUBLE_EQ(restored->max_magnitude, std::sqrt(1.5f * 1.5f + 0.25f * 0.25f + 49.0f));
    // The counts come back as parameters; until then the grid is not usable.
    EXPECT_FALSE(force_vector_field_has_field(restored));
    restored->num = field->num;
    EXPECT_TRUE(force_vector_field_has_field(restored));
    // The counts now ask for 2 * 1 * 2 = 4 vectors while six are held, so a mismatch makes the
    // grid unusable even though vectors are present.
    restored->num[2] = Integer{2};
    EXPECT_FALSE(force_vector_field_has_field(restored));
}

TEST(Node_Forces, vector_field_metadata_reading_rules) {
    Node_Set n_set;
    Node* n = n_set.add(Node_Kind::Force_Vector_Field);
    auto* field = node_cast<Node_Force_Vector_Field>(n);
    // 25 bytes is two 12-byte vectors and one stray byte; 36 bytes is exactly three vectors.
    std::vector<uint8_t> first(25, 0), second(36, 0);
    const f32 marker = 2.5f;
    std::memcpy(second.data(), &marker, 4);

    read_entries(n, {{"vectors", std::span<const uint8_t>(first)}});
    EXPECT_EQ(field->vectors.size(), 2u); // 25 bytes: two whole vectors
    // The hash covers only the 24 bytes that were kept, so the stray byte does not affect it.
    EXPECT_EQ(field->vectors_hash, base::fnv1a_64(std::span<const uint8_t>(first.data(), 24)));

    // The second entry replaces the first: three vectors remain, where appending would give five.
    // The marker is the only nonzero component, so it is also the maximum magnitude.
    read_entries(n, {{"vectors", std::span<const uint8_t>(first)}, {"vectors", std::span<const uint8_t>(second)}});
    ASSERT_EQ(field->vectors.size(), 3u); // the later entry wins
    EXPECT_EQ(field->vectors[0][0], 2.5f);
    EXPECT_DOUBLE_EQ(field->max_magnitude, 2.5);

    // Other variants and keys leave the vectors as they were.
    read_entries(n, {{"vectors", f64(3)}, {"vectors", std::string("abc")}, {"other", std::span<const uint8_t>(first)}});
    EXPECT_EQ(field->vectors.size(), 3u);
}

TEST(Node_Forces, vector_field_grid_load_rules) {
    Node_Set n_set;
    Node* n = n_set.add(Node_Kind::Force_Vector_Field);
    auto* field = node_cast<Node_Force_Vector_Field>(n);
    Vector_Field_Grid ok;
    ok.num = {2, 2, 2};
    ok.max_bounds = {1, 1, 1};
    ok.vectors.assign(8, {0, 1, 0});
    ASSERT_TRUE(force_vector_field_load(field, "f.fga", ok));
    EXPECT_EQ(field->filename, "f.fga");
    EXPECT_EQ(field->num[0].value, 2);
    EXPECT_DOUBLE_EQ(field->max_magnitude, 1);

    struct Case { std::array<i64, 3> num; size_t count; };
    // The first case is one vector short of eight. The second has matching totals, 0 * 2 * 2 = 0,
    // and is still refused because a count is zero; the third pairs a zero count with eight
    // vectors.
    for (Case c : {Case{{2, 2, 2}, 7}, Case{{0, 2, 2}, 0}, Case{{2, 0, 2}, 8}}) {
        // A good grid is loaded before each bad one, so the checks below prove that a refused load
        // clears the node and does not merely leave it empty.
        ASSERT_TRUE(force_vector_field_load(field, "f.fga", ok));
        Vector_Field_Grid bad;
        bad.num = c.num;
        bad.max_bounds = {5, 5, 5};
        bad.vectors.assign(c.count, {1, 1, 1});
        EXPECT_FALSE(force_vector_field_load(field, "bad.fga", bad));
        EXPECT_TRUE(field->vectors.empty());
        // The hash goes back to plain zero; hashing zero bytes with FNV-1a would give its nonzero
        // starting value instead.
        EXPECT_EQ(field->vectors_hash, 0u);
        EXPECT_EQ(field->filename, "");
        // Cleared counts are 1, not 0, and the bounds return to zero, so nothing of either the
        // good or the refused grid remains.
        EXPECT_EQ(field->num[0].value, 1);
        EXPECT_EQ(field->num[2].value, 1);
        EXPECT_EQ(field->max_bounds, (Vec3{0, 0, 0}));
    }
}

} // namespace
} // namespace graph
