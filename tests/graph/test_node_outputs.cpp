// The output nodes: the Render node's channel pins that follow its capture
// types, the Export: Image inputs that follow the component mode, the
// frame counts, and the lists of Render, Export: Image and Export: VDB.
#include <gtest/gtest.h>

#include <limits>

#include "graph/node_capture.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/registry.h"
#include "node_test_support.h"

namespace graph {
namespace {
using namespace graph_test;

// Keeps the pin order, so comparing the result with a list of names checks order and count as well
// as labels.
Names output_labels(const Node* node) {
    Names labels;
    for (const Output_Pin* pin : node->outputs) labels.push_back(pin->info->label);
    return labels;
}

Names input_labels(const Node* node) {
    Names labels;
    for (const Input_Pin* pin : node->inputs) labels.push_back(pin->info->label);
    return labels;
}

// Returns the first pin with this label, or null if the node has none. Tests use the null to show
// that a pin is gone; where they follow the pointer directly, the pin has to exist.
Output_Pin* find_output(Node* node, std::string_view label) {
    for (Output_Pin* pin : node->outputs)
        if (pin->info->label == label) return pin;
    return nullptr;
}

// Replaces the whole selection, then calls update once, because the pins change there and not when
// the set is written. Types that are in both the old and the new set are never seen as removed,
// and the order of the arguments has no effect on the pin order.
void select(Node_Capture* capture, std::initializer_list<Capture_Type> types) {
    capture->capture_type_set = {};
    for (Capture_Type t : types) capture->capture_type_set = capture_type_set_with(capture->capture_type_set, t, true);
    capture->node.vtable->update(&capture->node);
}

// Every entry of every list is a tag or a parameter of the node's type.
void expect_known_entries(Node* node, const Names& list) {
    for (const std::string& entry : list) {
        // Entries that start with # are tags and have no parameter behind them, so the name map is
        // not asked for them.
        if (entry.starts_with("#")) continue;
        EXPECT_TRUE(node->info->parameter_name_map.contains(entry)) << node->info->label << ": " << entry;
    }
}

// [SECTION] Render

TEST(Node_Render, channel_pin_table) {
    const std::vector<const Pin_Info*>& infos = capture_pin_infos();
    ASSERT_EQ(infos.size(), capture_channel_count);
    EXPECT_EQ(&capture_pin_infos(), &infos); // built once
    // Indexed by channel count, 0 to 6, so no type may have more than six channels. The checks
    // below add up: 7 + 17 + 1 = 25 types, and 7 * 1 + 17 * 3 + 1 * 6 = 64 pins.
    size_t per_count[7] = {};
    for (const Capture_Channels& c : capture_channel_labels) per_count[c.count]++;
    EXPECT_EQ(per_count[1], 7u);
    EXPECT_EQ(per_count[3], 17u);
    EXPECT_EQ(per_count[6], 1u);
    EXPECT_EQ(infos.front()->label, "Render all R");
    EXPECT_EQ(infos[21]->label, "Render Alpha");
    EXPECT_EQ(infos.back()->label, "Six Point Front");
    for (size_t i = 0; i < infos.size(); i++) {
        const Pin_Info* info = infos[i];
        const u64 id = info->extra_id;
        // This leaves the low byte and the upper 32 bits of the id to carry the type and the
        // channel.
        EXPECT_EQ(id & 0xFFFFFF00u, 0u) << i; // bits 8-31 are zero
        // The type indexes capture_channel_labels on the next line, so it must stay below the
        // number of types.
        EXPECT_LT(capture_pin_type(id), capture_type_count);
        EXPECT_EQ(capture_channel_labels[capture_pin_type(id)].labels[capture_pin_channel(id)], info->label);
        if (i > 0) { // type ascending, then channel ascending
            const u64 prev = infos[i - 1]->extra_id;
            // Either the type rises, or it stays and the channel goes up by exactly one. From
            // Render R to Render G the type is equal and 0 + 1 == 1; from Render B to the next pin
            // the type must rise.
            EXPECT_TRUE(capture_pin_type(prev) < capture_pin_type(id) ||
                        (capture_pin_type(prev) == capture_pin_type(id) &&
                         capture_pin_channel(prev) + 1 == capture_pin_channel(id)))
                << i;
        }
        EXPECT_TRUE(info->description.empty());
        EXPECT_FALSE(info->singleton);
        EXPECT_FALSE(info->unique);
        EXPECT_EQ(info->param_idx, 0);
        // The pin names one node kind as its partner, which is why a link from a channel to
        // another kind of node is refused.
        EXPECT_EQ(info->compatible_types, std::vector<Node_Kind>{Node_Kind::Export_Image});
    }
    EXPECT_EQ(capture_type_names[0], "Render All");
    EXPECT_EQ(capture_type_names[22], "Six Point Normal Map");
    EXPECT_EQ(capture_type_names[24], "Six Point");
}

TEST(Node_Render, pins_follow_the_capture_types) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    EXPECT_TRUE(capture->node.outputs.empty()); // a new node selects nothing
    // capture_type and capture_type_set are separate: the first picks the parameters shown in the
    // current view, the second picks the output pins. A new node therefore views Render_All while
    // it has no pins.
    EXPECT_EQ(capture->capture_type, Capture_Type::Render_All);

    // The types are given in reverse on purpose. The pins still come out in table order, with 3 +
    // 1 + 6 = 10 labels.
    select(capture, {Capture_Type::SixPoint, Capture_Type::Depth, Capture_Type::Render_Combined});
    EXPECT_EQ(output_labels(&capture->node),
              (Names{"Render R", "Render G", "Render B", "Depth mask", "Six Point Right", "Six Point Left",
                     "Six Point Top", "Six Point Bottom", "Six Point Back", "Six Point Front"}));

    // All 25 types: the whole table, in its order, sharing its descriptors.
    capture->capture_type_set = Capture_Type_Set{(u64(1) << 25) - 1};
    // Writing the set directly changes no pins, so update has to follow. The value (1 << 25) - 1
    // has bits 0 to 24 set, one for each type.
    capture->node.vtable->update(&capture->node);
    ASSERT_EQ(capture->node.outputs.size(), 64u);
    // Compares addresses, not labels: a pin points at the shared descriptor in the table and has
    // no copy of its own.
    for (size_t i = 0; i < 64; i++) EXPECT_EQ(capture->node.outputs[i]->info, capture_pin_infos()[i]) << i;

    // An unchanged set changes nothing: the same pins, in the same places.
    const std::vector<Output_Pin*> before = capture->node.outputs;
    capture->node.vtable->update(&capture->node);
    EXPECT_EQ(capture->node.outputs, before);
    // Bits above the 25 types are ignored.
    capture->capture_type_set.bits |= u64(1) << 40;
    // Bit 40 matches no type. If update took it for a change or for a type, the pins would differ
    // from `before`.
    capture->node.vtable->update(&capture->node);
    EXPECT_EQ(capture->node.outputs, before);

    select(capture, {});
    EXPECT_TRUE(capture->node.outputs.empty());
}

TEST(Node_Render, reselecting_a_type_keeps_the_other_links) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    auto* first = set.add<Node_Export_Image>();
    auto* second = set.add<Node_Export_Image>();
    // Motion Vector sits between the two types that stay, so removing and restoring it tests the
    // middle of the pin list and not just its end.
    select(capture, {Capture_Type::Render_Combined, Capture_Type::Motion_Vector, Capture_Type::Albedo});
    link(capture, "Render R", first, "R");
    link(capture, "Motion Vector X", second, "R");
    link(capture, "Albedo B", second, "B");
    // Kept to show later that the pin is the same object after two updates, and not a new one with
    // the same label.
    Output_Pin* render_r = find_output(&capture->node, "Render R");

    // Leaves out Motion_Vector alone. Its pins must go and take their links with them, while
    // Render Combined and Albedo keep theirs.
    select(capture, {Capture_Type::Render_Combined, Capture_Type::Albedo});
    EXPECT_EQ(find_output(&capture->node, "Motion Vector X"), nullptr);
    EXPECT_TRUE(find_input(&second->node, "R")->links.empty()); // the export input it fed is free
    // This input is on the same node as the freed one, so the removal must undo single links and
    // not everything the node is connected to.
    EXPECT_EQ(find_input(&second->node, "B")->links.size(), 1u);

    select(capture, {Capture_Type::Render_Combined, Capture_Type::Motion_Vector, Capture_Type::Albedo});
    // The restored pins return to their place in the table between Render and Albedo; they are not
    // appended at the end.
    EXPECT_EQ(output_labels(&capture->node), (Names{"Render R", "Render G", "Render B", "Motion Vector X",
                                                    "Motion Vector Y", "Motion Vector Z", "Albedo R", "Albedo G",
                                                    "Albedo B"}));
    // Selecting the type again makes unlinked pins. The old link to the second export is not
    // remembered.
    Output_Pin* new_motion_x = find_output(&capture->node, "Motion Vector X");
    EXPECT_TRUE(new_motion_x->links.empty());
    EXPECT_EQ(find_output(&capture->node, "Render R"), render_r);
    ASSERT_EQ(render_r->links.size(), 1u);
    // A link is stored as a pointer to the pin at the other end, so an output's links list input
    // pins.
    EXPECT_EQ(render_r->links[0], find_input(&first->node, "R"));
    EXPECT_EQ(find_output(&capture->node, "Albedo B")->links.size(), 1u);
}

TEST(Node_Render, channel_links_are_checked_both_ways) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    auto* image = set.add<Node_Export_Image>();
    auto* constant = set.add(Node_Kind::Constant);
    auto* shading = set.add(Node_Kind::Shading);
    select(capture, {Capture_Type::Render_Combined});
    // An Export: Image input takes only Render pins.
    Link_Check from_constant = can_link_pins(constant->outputs[0], find_input(&image->node, "G"), false);
    EXPECT_FALSE(from_constant.allowed);
    // The wording of the reason is checked too, so changing the message breaks this test.
    EXPECT_EQ(from_constant.reason, "Node is not compatible with input pin");
    // A channel pin feeds nothing but an Export: Image input.
    Link_Check to_shading = can_link_pins(capture->node.outputs[0], find_input(shading, "Lights"), false);
    EXPECT_FALSE(to_shading.allowed);
    // One channel may feed several exports; each export input takes one channel.
    auto* other = set.add<Node_Export_Image>();
    link(capture, "Render R", image, "R");
    link(capture, "Render R", other, "R");
    EXPECT_EQ(capture->node.outputs[0]->links.size(), 2u);
    link(capture, "Render G", image, "R"); // replaces the singleton input's link
    // The output had two links, and replacing the one at `image` must also remove it from this
    // end. What remains is the link to `other`.
    EXPECT_EQ(capture->node.outputs[0]->links.size(), 1u);
    EXPECT_EQ(find_input(&image->node, "R")->links[0], capture->node.outputs[1]);
}

TEST(Node_Render, component_index_of_channel_labels) {
    // Expected positions within a group of three, or -1 where the label names no component. The
    // six directions form two groups: Right, Left, Top give 0, 1, 2 and Bottom, Back, Front give
    // 0, 1, 2 again. Case and trailing spaces count, so "Render r" and "Render R " give -1.
    const struct {
        const char* label;
        int32_t index;
    } cases[] = {
        {"Render Alpha", -1},    {"Depth mask", -1},       {"Six Point Right", 0}, {"Six Point Left", 1},
        {"Six Point Top", 2},    {"Six Point Bottom", 0},  {"Six Point Back", 1},  {"Six Point Front", 2},
        {"Motion Vector X", 0},  {"Motion Vector Z", 2},   {"Render all G", 1},    {"Gradient Normal B", 2},
        {"R", 0},                {"Min", 0},               {"Range Max", 1},       {"", -1},
        {"Render r", -1},        {"Render R ", -1},        {"Shadow Shapes", -1},
    };
    for (const auto& c : cases) {
        // Just the label is set, so the index has to come from the text and not from the id or
        // another field.
        Pin_Info info;
        info.label = c.label;
        EXPECT_EQ(get_pin_component_index(&info), c.index) << '"' << c.label << '"';
    }
    // Every channel of the table names a component (but the single-channel masks).
    for (const Pin_Info* info : capture_pin_infos()) {
        const int32_t index = get_pin_component_index(info);
        const size_t count = capture_channel_labels[capture_pin_type(info->extra_id)].count;
        // A type with one channel expects -1. Otherwise the channel is taken modulo 3, which
        // matters for the six-point type: Six Point Bottom is channel 3, and 3 % 3 = 0.
        const int32_t expected = count == 1 ? -1 : int32_t(capture_pin_channel(info->extra_id) % 3);
        EXPECT_EQ(index, expected) << info->label;
    }
}

TEST(Node_Render, current_view_lists_by_capture_type) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    const struct {
        Capture_Type type;
        Names entries;
    } cases[] = {
        {Capture_Type::Render_All, {"final_all_HDR"}},
        {Capture_Type::Render_Combined, {"final_HDR", "final_Background_color", "final_components"}},
        {Capture_Type::Render_Alpha, {"alpha_components"}},
        {Capture_Type::Shapes_Shadow, {"final_shapes_shadow_HDR", "final_shapes_shadow_components"}},
        {Capture_Type::Shapes_Alpha, {}},
        {Capture_Type::Depth, {"depth_min", "depth_max", "depth_components"}},
        {Capture_Type::Temperature, {"temperature_range_min", "temperature_range_max"}},
        {Capture_Type::Derivative_Normal,
         {"derivative_normal_low", "derivative_normal_med", "derivative_normal_high", "derivative_normal_components"}},
    };
    for (const auto& c : cases) {
        // No update call is needed here: the list is worked out from the field each time it is
        // asked for.
        capture->capture_type = c.type;
        EXPECT_EQ(list_of(capture, "Current Render View"), c.entries) << int(c.type);
    }
    // Every capture type lists parameters of the node only.
    for (size_t t = 0; t < capture_type_count; t++) {
        capture->capture_type = Capture_Type(t);
        Names list = list_of(capture, "Current Render View");
        // Compares two booleans, so it fails both when another type has an empty list and when
        // Shapes_Alpha gains an entry.
        EXPECT_EQ(list.empty(), Capture_Type(t) == Capture_Type::Shapes_Alpha) << t;
        expect_known_entries(&capture->node, list);
    }

    // These settings close the six-point list whether or not the per-direction switch is on.
    const Names settings = {"six_points_density_boost", "six_points_world_space", "six_points_black_background",
                            "six_points_exposure", "six_points_gamma", "six_points_blacks", "six_points_whites"};
    // With the switch on, these six take the place of the single six_points_global_att_pc, at the
    // same position in the list.
    const Names per_direction = {"six_points_global_att_pc_up", "six_points_global_att_pc_dn",
                                 "six_points_global_att_pc_rg", "six_points_global_att_pc_lt",
                                 "six_points_global_att_pc_bk", "six_points_global_att_pc_fr"};
    capture->capture_type = Capture_Type::SixPoint;
    EXPECT_EQ(list_of(capture, "Current Render View"),
              concat({{"sixpoints_components", "six_points_per_direction_params", "six_points_global_att_pc"},
                      settings}));
    // Stays on for the rest of the test, so the Six-Points Parameters list below is checked in its
    // per-direction form.
    capture->six_points_per_direction_params = true;
    EXPECT_EQ(list_of(capture, "Current Render View"),
              concat({{"sixpoints_components", "six_points_per_direction_params"}, per_direction, settings}));
    // Unlike the current view, this tab leaves out sixpoints_components and ends with four normal_
    // parameters.
    EXPECT_EQ(list_of(capture, "Six-Points Parameters"),
              concat({{"six_points_per_direction_params"}, per_direction, settings,
                      {"normal_global_att_pc", "normal_density_boost", "normal_intensity", "normal_normalize"}}));
}

TEST(Node_Render, fixed_tab_lists) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    EXPECT_EQ(tabs_of(capture), (Names{"Capture Types", "Current Render View", "Common Parameters", "HDR",
                                       "Background", "Components", "Other Parameters", "Six-Points Parameters"}));
    EXPECT_EQ(list_of(capture, "Capture Types"), Names{"#captures"});
    Names hdr = list_of(capture, "HDR");
    // Stops the test on a wrong size, before front(), back() and the index are used on the list.
    ASSERT_EQ(hdr.size(), 15u);
    EXPECT_EQ(hdr.front(), "#all_HDR_toggle");
    EXPECT_EQ(hdr[1], "final_all_HDR");
    EXPECT_EQ(hdr.back(), "final_shapes_shadow_HDR");
    Names background = list_of(capture, "Background");
    ASSERT_EQ(background.size(), 12u);
    EXPECT_EQ(background.back(), "final_shapes_emissive_scattering_Background_color");
    Names components = list_of(capture, "Components");
    ASSERT_EQ(components.size(), 10u);
    EXPECT_EQ(components[7], "derivative_normal_components");
    EXPECT_EQ(components[8], "depth_components"); // after the two normal entries
    EXPECT_EQ(list_of(capture, "Other Parameters").size(), 13u);
    EXPECT_EQ(list_of(capture, "Common Parameters").front(), "blend_mode");
    // Tab names are matched with their case. An unknown name gives an empty list and not an error.
    EXPECT_TRUE(list_of(capture, "hdr").empty());
    for (const std::string& tab : tabs_of(capture)) expect_known_entries(&capture->node, list_of(capture, tab));
    // No list names the set itself or the emissive multiplier.
    for (const std::string& tab : tabs_of(capture))
        for (const std::string& entry : list_of(capture, tab)) {
            EXPECT_NE(entry, "capture_type_set");
            EXPECT_NE(entry, "emissive_multiplier_pc");
        }
}

// [SECTION] Export: Image

TEST(Node_Export_Image_Pins, inputs_follow_the_component_mode) {
    Node_Set set;
    auto* capture = set.add<Node_Capture>();
    auto* image = set.add<Node_Export_Image>();
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G", "B", "A"}));
    // Like the Render pins, the inputs point at shared descriptors, so they can be recognised by
    // address.
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(image->node.inputs[k]->info, &export_channel_pins()[k]);
    EXPECT_EQ(image->cached_sizes.flipbook_size, image->sizes.flipbook_size); // init copies the sizes
    EXPECT_EQ(image->cached_sizes.flipbook_columns, image->sizes.flipbook_columns);
    EXPECT_FALSE(image->ready_for_export);
    EXPECT_EQ(image->num_exported_frames, 0);

    select(capture, {Capture_Type::Render_Combined, Capture_Type::Render_Alpha});
    link(capture, "Render R", image, "R");
    link(capture, "Render G", image, "G");
    link(capture, "Render Alpha", image, "A");
    // Kept to show that the R input survives each mode change below as the same object, together
    // with its link.
    Input_Pin* r = image->node.inputs[0];

    // Going from four channels to one drops G, B and A. Setting the mode is not enough: the inputs
    // change when update runs.
    image->export_component_mode = Export_Component_Mode::R;
    image->node.vtable->update(&image->node);
    EXPECT_EQ(input_labels(&image->node), Names{"R"});
    EXPECT_EQ(image->node.inputs[0], r);
    ASSERT_EQ(r->links.size(), 1u);
    // The surviving input still leads to the same Render pin, seen here from the input's side.
    EXPECT_EQ(r->links[0]->info->label, "Render R");
    EXPECT_TRUE(find_output(&capture->node, "Render G")->links.empty()); // the dropped inputs let go
    EXPECT_TRUE(find_output(&capture->node, "Render Alpha")->links.empty());

    image->export_component_mode = Export_Component_Mode::RGBA;
    image->node.vtable->update(&image->node);
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G", "B", "A"}));
    EXPECT_EQ(image->node.inputs[0], r);
    // The inputs that come back are new and unlinked, although G and A were linked before the mode
    // was narrowed.
    for (size_t k = 1; k < 4; k++) EXPECT_TRUE(image->node.inputs[k]->links.empty()) << k;

    image->export_component_mode = Export_Component_Mode::RGB;
    image->node.vtable->update(&image->node);
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G", "B"}));
    image->export_component_mode = Export_Component_Mode::RG;
    image->node.vtable->update(&image->node);
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G"}));
    // A stored mode beyond RGBA asks for no fifth channel.
    image->export_component_mode = Export_Component_Mode(9);
    // Channels are the mode's number plus one, so 9 would ask for 10. The count is held at the
    // four descriptors that exist.
    image->node.vtable->update(&image->node);
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G", "B", "A"}));
}

// A parameter pin (as a damaged or hostile file can ask for) is not a
// channel: the update leaves it, and the node's pin map, intact.
TEST(Node_Export_Image_Pins, a_parameter_pin_is_not_taken_for_a_channel) {
    Node_Set set;
    auto* image = set.add<Node_Export_Image>();
    // The name must be in the map, since the result of find is used without a check. Parameter
    // pins are keyed by this index and not by the name.
    const i64 index = image->node.info->parameter_name_map.find("display_scale_multiplier")->second;
    add_parameter_pin(&image->node, index);
    // at() throws if the pin was not entered in the map, so this also checks that it was added.
    Input_Pin* pin = image->node.parameter_pins.at(index);
    // The order makes the node shrink from 4 to 1 and then grow to 3 and to 4, so channels are
    // both removed and added while the parameter pin is present.
    for (Export_Component_Mode mode : {Export_Component_Mode::RGBA, Export_Component_Mode::R,
                                       Export_Component_Mode::RGB, Export_Component_Mode::RGBA}) {
        image->export_component_mode = mode;
        image->node.vtable->update(&image->node);
        // The mode values start at R = 0, so R gives 1 channel, RGB gives 3 and RGBA gives 4. The
        // parameter pin adds one more input.
        const size_t channels = size_t(mode) + 1;
        ASSERT_EQ(image->node.inputs.size(), channels + 1);
        for (size_t k = 0; k < channels; k++) EXPECT_EQ(image->node.inputs[k]->info, &export_channel_pins()[k]);
        // New channels have to go in front of the parameter pin. Appending them would break the
        // index match between inputs and descriptors checked above.
        EXPECT_EQ(image->node.inputs.back(), pin);
        // The map must still lead to the same pin, because remove_parameter_pin below is given
        // just the index.
        EXPECT_EQ(image->node.parameter_pins.at(index), pin);
    }
    remove_parameter_pin(&image->node, index);
    EXPECT_EQ(input_labels(&image->node), (Names{"R", "G", "B", "A"}));
}

TEST(Node_Export_Image_Pins, frame_count_and_export_list) {
    Node_Set set;
    auto* image = set.add<Node_Export_Image>();
    // The entry is one string: the tag, the parameter it belongs to, then the message. It takes
    // the place of the plain parameter name in the list.
    const std::string attention =
        "#attention unbounded_num_frames the number of frames exceeds the maximum number of frames and will be "
        "truncated -- increase the rows or columns to fix this instead of the number of frames";
    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    // A flipbook holds columns * rows frames after rounding. 8.5 columns count as 9, so 9 * 8 = 72
    // frames fit, while 64.5 frames round to 65 and exceed 8 * 8 = 64. Zero columns leave room for
    // none. A sequence has no such limit, so 500 stays 500. NaN and negative counts become 0, and
    // 1e300 ends at 2^53 without a warning.
    const struct {
        Export_Image_Mode mode;
        f64 columns, rows, frames;
        i64 count;
        bool truncated;
    } cases[] = {
        {Export_Image_Mode::Flipbook, 8, 8, 64, 64, false},
        {Export_Image_Mode::Flipbook, 8, 8, 65, 64, true},
        {Export_Image_Mode::Flipbook, 8.5, 8, 72, 72, false}, // 8.5 columns count as 9
        {Export_Image_Mode::Flipbook, 8, 8, 64.4, 64, false},
        {Export_Image_Mode::Flipbook, 8, 8, 64.5, 64, true},
        {Export_Image_Mode::Flipbook, 0, 8, 10, 0, true},
        {Export_Image_Mode::Flipbook, 8, 8, nan, 0, false},
        {Export_Image_Mode::Flipbook, 1e300, 1e300, 1e300, i64(9007199254740992), false},
        {Export_Image_Mode::Sequence, 8, 8, 500, 500, false},
        {Export_Image_Mode::Sequence, 1, 1, -3, 0, false},
    };
    for (const auto& c : cases) {
        image->export_mode = c.mode;
        image->sizes.flipbook_columns = Integer{c.columns};
        image->sizes.flipbook_rows = Integer{c.rows};
        image->unbounded_num_frames = Integer{c.frames};
        EXPECT_EQ(node_export_image_frame_count(image), c.count) << c.columns << " " << c.frames;
        Names list = list_of(image, "Export");
        ASSERT_GE(list.size(), 7u);
        // The sequence list has use_absolute_frames at index 3, which moves the frame count entry
        // from index 6 to 7.
        const size_t at = c.mode == Export_Image_Mode::Sequence ? 7 : 6;
        EXPECT_EQ(list[at], c.truncated ? attention : "unbounded_num_frames") << c.columns << " " << c.frames;
    }

    // Puts back a count that just fits, 64 in 8 * 8, so the lists below have the plain parameter
    // name and not the message.
    image->unbounded_num_frames = Integer{64};
    image->sizes.flipbook_columns = image->sizes.flipbook_rows = Integer{8};
    image->export_mode = Export_Image_Mode::Flipbook;
    EXPECT_EQ(list_of(image, "Export"),
              (Names{"export_mode", "#generate", "export_component_mode", "fill_color", "auto_frames", "first_frame",
                     "unbounded_num_frames", "stride_frames", "sizes.flipbook_columns", "sizes.flipbook_rows",
                     "sizes.flipbook_size"}));
    // A sequence lists sizes.sprite_size where the flipbook has its columns, rows and size.
    image->export_mode = Export_Image_Mode::Sequence;
    EXPECT_EQ(list_of(image, "Export"),
              (Names{"export_mode", "#generate", "export_component_mode", "use_absolute_frames", "fill_color",
                     "auto_frames", "first_frame", "unbounded_num_frames", "stride_frames", "sizes.sprite_size"}));

    EXPECT_EQ(list_of(image, "Playback Control"), (Names{"scale_to_fit", "display_scale_multiplier"}));
    // Scaling to fit takes the manual multiplier out of the list.
    image->scale_to_fit = true;
    EXPECT_EQ(list_of(image, "Playback Control"), Names{"scale_to_fit"});
    EXPECT_EQ(list_of(image, "Info"), Names{"#info"});
    EXPECT_TRUE(list_of(image, "export").empty());
    EXPECT_EQ(tabs_of(image), (Names{"Export", "Playback Control", "Info"}));
    // The mode is still Sequence here. Dotted names such as sizes.sprite_size must be in the name
    // map as whole strings.
    expect_known_entries(&image->node, list_of(image, "Export"));
}

// [SECTION] Export: VDB

TEST(Node_Export_VDB_Lists, file_field_only_while_a_simulation_feeds_it) {
    Node_Set set;
    auto* vdb = set.add<Node_Export_VDB>();
    const Names frames = {"use_absolute_frames", "auto_frames", "first_frame", "num_frames", "stride_frames"};
    // The file tag comes first and the frame settings after it are the same, so just the tag
    // depends on the links.
    const Names fed = concat({{"#export_file"}, frames});
    EXPECT_EQ(list_of(vdb, "Export"), frames); // not linked

    Node* volume = set.add(Node_Kind::Volume);
    link(volume, "VDB", &vdb->node, "VDB");
    // One link is not enough: the whole chain from simulation through volume to export has to
    // exist.
    EXPECT_EQ(list_of(vdb, "Export"), frames); // a volume that no simulation feeds
    Node* sim = set.add(Node_Kind::Simulation);
    link(sim, "Simulation", volume, "Simulation");
    EXPECT_EQ(list_of(vdb, "Export"), fed);

    struct Case {
        Node* node;
        bool disabled;
        bool on;
    };
    // Breaks the chain at the export, the volume and the simulation in turn. A node drops out when
    // it is disabled or when it is not on, so each case changes one of the two flags.
    for (Case c : {Case{&vdb->node, true, true}, Case{&vdb->node, false, false}, Case{volume, true, true},
                   Case{sim, true, true}, Case{sim, false, false}}) {
        c.node->disabled = c.disabled;
        c.node->on = c.on;
        EXPECT_EQ(list_of(vdb, "Export"), frames) << c.node->info->label;
        // Restores both flags so that the next case starts from a working chain. The check after
        // it shows that the tag returns without linking again.
        c.node->disabled = false;
        c.node->on = true;
        EXPECT_EQ(list_of(vdb, "Export"), fed);
    }

    Names controls = list_of(vdb, "Controls");
    EXPECT_EQ(controls, (Names{"export_density", "export_temperature", "export_fuel", "export_flames",
                               "export_velocity", "density_name", "temperature_name", "fuel_name", "flames_name",
                               "velocity_x_name", "velocity_y_name", "velocity_z_name",
                               "apply_imported_mesh_transform", "use_compression", "coordinate_system",
                               "velocity_resample", "threshold"}));
    vdb->export_density = vdb->export_flames = false; // the names are listed whatever is exported
    EXPECT_EQ(list_of(vdb, "Controls"), controls);
    EXPECT_TRUE(list_of(vdb, "Other").empty());
    EXPECT_EQ(tabs_of(vdb), (Names{"Export", "Controls"}));
    expect_known_entries(&vdb->node, controls);

    // The count is rounded to the nearest whole frame, with 63.5 going up to 64 and 63.4 down to
    // 63. Zero, negative and NaN values all give 0.
    const struct {
        f64 frames;
        i64 count;
    } counts[] = {{63.5, 64}, {63.4, 63}, {0, 0}, {-2, 0}, {std::numeric_limits<f64>::quiet_NaN(), 0}};
    for (const auto& c : counts) {
        vdb->num_frames = Integer{c.frames};
        EXPECT_EQ(node_export_vdb_frame_count(vdb), c.count) << c.frames;
    }
}

} // namespace
} // namespace graph
