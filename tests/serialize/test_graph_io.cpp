// Node graphs through project images: the byte-identical round trip of a
// graph with every feature, what the reader does with old names and with
// items it cannot use, corrupted and hostile images, and the paste path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <limits>
#include <vector>

#include "serialize/graph_io.h"
#include "serialize/test_nodes.h"
#include "support/log_capture.h"

namespace {

using namespace serialize;
using graph::Node_Kind;
using test_nodes::registry;

// Copies through memcpy because a value in the image may sit at an offset that is not aligned for
// T. Nothing checks the range: the caller has to keep offset + sizeof(T) within the image.
template <class T> T peek(const std::vector<uint8_t>& image, size_t offset) {
    T v;
    std::memcpy(&v, image.data() + offset, sizeof(T));
    return v;
}
// Overwrites bytes in place and never grows the image. T decides how many bytes change, so callers
// that pass a literal name the type instead of leaving it to deduction.
template <class T> void poke(std::vector<uint8_t>& image, size_t offset, T v) {
    std::memcpy(image.data() + offset, &v, sizeof(T));
}

// Writes with the origin {0, 0}. `share` chooses whether equal strings are stored once.
std::vector<uint8_t> image_of(const graph::Graph_Context* g, bool share = true) {
    return write_graph_image(g->nodes, g->groups, {0, 0}, share, registry());
}

// Joins the two stages of a read: an error from the header test comes back in the same form as one
// from the records, with a null graph. On success the caller owns the graph and has to pass it to
// delete_context. The Reader ends with this function, so the tests use the graph after its reader
// is gone.
Graph_Read read_image(const std::vector<uint8_t>& image) {
    Reader r;
    Reader_Error e = reader_init_from_bytes(r, image);
    if (e != Reader_Error::None) return {nullptr, e, {}};
    return reader_to_graph_context(r, {0, 0}, registry());
}

graph::Node* add(graph::Graph_Context* g, Node_Kind kind) { return graph::add_node_without_selecting(g, kind, registry()); }

// The result of find is dereferenced unchecked, so the name has to be a parameter of this node's
// type.
int64_t param_index(graph::Node* n, std::string_view name) { return n->info->parameter_name_map.find(name)->second; }

// The incoming mode goes to tangents[0] and the outgoing one to tangents[1]. The key is allocated
// with new: stored in an automation lane it is freed along with the graph, anywhere else the
// caller has to delete it.
graph::Key* key(double time, double value, graph::Tangent_Mode in, graph::Tangent_Mode out,
                graph::Tangent_Handle_Type handle) {
    graph::Key* k = new graph::Key();
    k->time = time;
    k->value = value;
    k->tangents[0] = {in, -0.25, 0.125};
    k->tangents[1] = {out, 0.5, -0.0625};
    k->handle_type = handle;
    return k;
}

// A graph that uses everything the file can hold.
graph::Graph_Context* full_graph() {
    using namespace test_nodes;
    // The tests rely on the order in which nodes are added: 0 primitive, 1 oscillator, 2 camera, 3
    // capture, 4 combine, 5 second primitive. In the image the same nodes have record indices 1 to
    // 6. The caller deletes the graph.
    graph::Graph_Context* g = graph::new_context();
    graph::Node* prim = add(g, Node_Kind::Shape_Primitive);
    auto* p = graph::node_cast<Node_Shape_Primitive>(prim);
    p->flag = true;
    p->flags2 = {true, false};
    p->flags3 = {false, true, true};
    p->flags4 = {true, true, false, true};
    // Differs from the default of 0.5. A linked pin is added to this parameter below, so the value
    // is not stored and the reader gives back 0.5.
    p->real = -0.25;
    p->vec2 = {1.5, -2};
    p->vec3 = {3, 4, 5};
    p->vec4 = {6, 7, 8, 9};
    p->text = "smoke \"and\" fire";
    p->count = {42};
    p->count2 = {graph::Integer{1}, graph::Integer{2}};
    p->count3 = {graph::Integer{3}, graph::Integer{4}, graph::Integer{5}};
    p->min_max_int = {{2, 8}};
    p->min_max_float = {{0.1, 0.9}};
    p->dimensions = {{graph::Integer{1920}, graph::Integer{1080}}};
    p->rgb = {{0.1, 0.2, 0.3}};
    p->rgba = {{0.4, 0.5, 0.6, 0.7}};
    p->rgb_gradient = {{0.8, 0.9, 1.0}};
    p->rgba_gradient = {{1, 0, 1, 0.5}};
    p->wave = graph::Waveform::Random_Step;
    // Bits 63, 2 and 0 are set. A double has 53 bits of precision and would round this to
    // 0x8000000000000000, so the mask survives only if it is stored as an integer.
    p->captures = {0x8000000000000005ull};
    graph::Key* extra = key(1, 0.5, graph::Tangent_Mode::Linear, graph::Tangent_Mode::Constant,
                            graph::Tangent_Handle_Type::Free);
    // The vector holds keys by value, so the allocated original is deleted right after the copy.
    p->extra_keys = {*extra};
    delete extra;
    p->note = "own metadata";
    prim->label = "Primitive A";
    prim->pos = {10.5, -20.25};
    prim->disabled = true;
    prim->parameter_favorites[param_index(prim, "real")] = true;
    prim->parameter_favorites[param_index(prim, "wave")] = true;
    prim->bounds_overrides[param_index(prim, "vec3")] = {-50, 50};
    prim->parameter_label_overrides[param_index(prim, "text")] = "Caption";
    prim->parameter_label_overrides[0] = "";

    // Automation: every tangent mode and handle type, every loop mode, an empty lane.
    int64_t v4 = param_index(prim, "vec4");
    graph::add_parameter_automation(prim, v4);
    graph::Automation& a = prim->parameter_automation.at(v4);
    a.disabled = true;
    a.lanes[0].keys = {key(0, 0.1, graph::Tangent_Mode::Bezier, graph::Tangent_Mode::Smooth,
                           graph::Tangent_Handle_Type::Aligned),
                       key(1, 0.9, graph::Tangent_Mode::Linear, graph::Tangent_Mode::Constant,
                           graph::Tangent_Handle_Type::Auto_Vectored)};
    a.lanes[0].loop_mode = graph::Key_Loop_Mode::Loop;
    a.lanes[0].visible = true;
    // This lane gets a loop mode but no keys, which shows later whether the settings of an empty
    // lane are kept.
    a.lanes[1].loop_mode = graph::Key_Loop_Mode::Ping_Pong;
    a.lanes[3].keys = {key(2, 0.3, graph::Tangent_Mode::Smooth, graph::Tangent_Mode::Bezier,
                           graph::Tangent_Handle_Type::Auto_Clamped)};
    a.lanes[3].visible = true;
    // An automation whose lanes are all empty keeps its value.
    graph::add_parameter_automation(prim, param_index(prim, "vec2"));

    // Pins: one linked parameter pin, one unlinked.
    graph::Node* osc = add(g, Node_Kind::Oscillator);
    graph::node_cast<Node_Oscillator>(osc)->waveforms = {graph::Waveform::Saw, graph::Waveform::Pulse,
                                                         graph::Waveform::Custom};
    osc->label = "LFO";
    graph::add_parameter_pin(prim, param_index(prim, "real"));
    graph::add_parameter_pin(prim, param_index(prim, "count"));
    graph::link_pin(osc->outputs[0], prim->parameter_pins.at(param_index(prim, "real")));

    graph::Node* cam = add(g, Node_Kind::Camera);
    graph::node_cast<Node_Camera>(cam)->exposed.yaw = 33;
    graph::Node* render = add(g, Node_Kind::Capture);
    graph::link_pin(cam->outputs[0], render->inputs[0]);
    graph::Node* combine = add(g, Node_Kind::Combine);
    // The oscillator's output now feeds two inputs, the primitive's "real" pin and this one. The
    // paste test needs both: it copies the first target and leaves the second behind.
    graph::link_pin(osc->outputs[0], combine->inputs[0]);
    graph::Node* consumer = add(g, Node_Kind::Shape_Primitive);
    graph::link_pin(prim->outputs[0], consumer->inputs[0]);

    graph::Group* group = graph::add_group(g);
    group->comment = "Emitters";
    group->pos = {-100, 50};
    group->size = {300, 120};
    // A negative index shows whether the sign survives the file.
    group->color_idx = -3;
    graph::Group* second = graph::add_group(g);
    second->comment = "Emitters"; // shared with the first when strings are shared
    second->color_idx = 5;
    return g;
}

// Pins down the layout of the smallest image. The size is asserted first because peek reads the
// fixed offsets below without a range check.
TEST(Graph_Image, EmptyGraphIs496Bytes) {
    graph::Graph_Context* g = graph::new_context();
    std::vector<uint8_t> image = image_of(g);
    ASSERT_EQ(image.size(), 496u);
    EXPECT_EQ(peek<uint32_t>(image, 84), 0u); // no project metadata
    EXPECT_EQ(peek<uint32_t>(image, 88), 0u);
    EXPECT_EQ(peek<uint32_t>(image, 108), 492u);
    Graph_Read back = read_image(image);
    ASSERT_EQ(back.error, Reader_Error::None);
    EXPECT_TRUE(back.graph->nodes.empty());
    graph::delete_context(back.graph);
    graph::delete_context(g);
}

// Writes a graph, reads it, writes the result and compares the two images. Anything lost, changed
// or reordered on the way shows up as a differing byte without a list of fields. What the writer
// itself leaves out cannot show up here, so WhatTheReaderRestores looks at the restored fields
// directly.
TEST(Graph_Image, RoundTripIsByteIdentical) {
    graph::Graph_Context* g = full_graph();
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "strings shared" : "strings not shared");
        std::vector<uint8_t> first = image_of(g, share);
        ASSERT_FALSE(first.empty());
        Graph_Read back = read_image(first);
        ASSERT_EQ(back.error, Reader_Error::None);
        std::vector<uint8_t> second = image_of(back.graph, share);
        EXPECT_EQ(first, second);
        graph::delete_context(back.graph);
    }
    // The graph has two groups with the comment "Emitters", so sharing has to give a strictly
    // smaller image. Without this line the loop would also pass if `share` had no effect.
    EXPECT_LT(image_of(g, true).size(), image_of(g, false).size());
    graph::delete_context(g);
}

TEST(Graph_Image, WhatTheReaderRestores) {
    using namespace test_nodes;
    graph::Graph_Context* g = full_graph();
    Graph_Read back = read_image(image_of(g));
    ASSERT_EQ(back.error, Reader_Error::None);
    ASSERT_EQ(back.graph->nodes.size(), g->nodes.size());
    graph::Node* prim = back.graph->nodes[0];
    auto* p = graph::node_cast<Node_Shape_Primitive>(prim);
    // Reading a project keeps the stored ids, unlike pasting, which hands out new ones.
    EXPECT_EQ(prim->id, g->nodes[0]->id);
    EXPECT_EQ(prim->label, "Primitive A");
    EXPECT_EQ(prim->pos, (graph::Vec2{10.5, -20.25}));
    EXPECT_TRUE(prim->disabled);
    EXPECT_EQ(p->text, "smoke \"and\" fire");
    EXPECT_EQ(p->wave, graph::Waveform::Random_Step);
    EXPECT_EQ(p->captures.bits, 0x8000000000000005ull);
    EXPECT_EQ(p->dimensions[0].value, 1920);
    EXPECT_EQ(p->note, "own metadata");
    ASSERT_EQ(p->extra_keys.size(), 1u);
    EXPECT_EQ(p->extra_keys[0].tangents[1].mode, graph::Tangent_Mode::Constant);
    // The linked pin's value is not stored: the default comes back.
    EXPECT_EQ(p->real, 0.5);
    EXPECT_EQ(prim->parameter_label_overrides.at(param_index(prim, "text")), "Caption");
    EXPECT_EQ(prim->bounds_overrides.at(param_index(prim, "vec3")), (std::array<double, 2>{-50, 50}));
    EXPECT_EQ(prim->parameter_favorites.size(), 2u);
    const graph::Automation& a = prim->parameter_automation.at(param_index(prim, "vec4"));
    EXPECT_TRUE(a.disabled);
    ASSERT_EQ(a.lanes[0].keys.size(), 2u);
    EXPECT_EQ(a.lanes[0].keys[1]->handle_type, graph::Tangent_Handle_Type::Auto_Vectored);
    // Lane 1 was written without keys, yet its loop mode comes back.
    EXPECT_EQ(a.lanes[1].loop_mode, graph::Key_Loop_Mode::Ping_Pong);
    EXPECT_TRUE(a.lanes[3].visible);
    // Both pins return, "real" with its link and "count" without one: a pin is stored even when
    // nothing is connected to it.
    EXPECT_EQ(prim->parameter_pins.size(), 2u);
    EXPECT_EQ(prim->parameter_pins.at(param_index(prim, "real"))->links.size(), 1u);
    // The camera's update ran after its parameters were read.
    EXPECT_EQ(graph::node_cast<Node_Camera>(back.graph->nodes[2])->derived_yaw, 33);
    ASSERT_EQ(back.graph->groups.size(), 2u);
    EXPECT_EQ(back.graph->groups[0]->color_idx, -3);
    EXPECT_EQ(back.graph->groups[0]->comment, "Emitters");
    graph::delete_context(back.graph);
    graph::delete_context(g);
}

// Edits one record of a written image and refreshes nothing: the checksum is
// zeroed so the header test lets the change through.
struct Image_Editor {
    std::vector<uint8_t> image;
    // Copies the header out of the bytes on each call, so it reflects earlier edits. Changing the
    // copy does not change the image; a caller that wants that has to copy it back.
    Project_File_Header header() const {
        Project_File_Header h;
        std::memcpy(&h, image.data(), sizeof(h));
        return h;
    }
    // T has to be the record type of the slot's table, because its size is the step between
    // records: with a table at 1000 and records of 64 bytes, index 2 gives 1000 + 2 * 64 = 1128.
    // Both operands are widened first, so the sum cannot wrap at 32 bits.
    template <class T> uint64_t record_offset(Table_Slot slot, uint32_t index) const {
        return uint64_t(slot.offset) + uint64_t(index) * sizeof(T);
    }
    template <class T> T get(Table_Slot slot, uint32_t index) const {
        return peek<T>(image, record_offset<T>(slot, index));
    }
    // Also clears the checksum. An edit made with poke alone does not, so it has to be followed by
    // a call to this method or by clearing the checksum by hand.
    template <class T> void set(Table_Slot slot, uint32_t index, const T& v) {
        poke(image, record_offset<T>(slot, index), v);
        poke<uint32_t>(image, HEADER_CHECKSUM_OFFSET, 0);
    }
};

// Breaks one reference per case and expects the whole image to be refused with no graph returned.
// Nodes built before the bad record is reached have to be freed by the reader, as the test has
// nothing left to delete.
TEST(Graph_Image, CorruptReferencesAreRefusedWithoutLeaks) {
    graph::Graph_Context* g = full_graph();
    const std::vector<uint8_t> good = image_of(g);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; everything they
        // need is read from the editor.
        void (*edit)(Image_Editor& e);
    };
    const Case cases[] = {
        {"node type string outside the image",
         [](Image_Editor& e) {
             Node n = e.get<Node>(e.header().nodes, 1);
             // The type name "Node_Shape_Primitive" has 20 bytes, and 0xfffffff0 + 20 is
             // 0x100000004. Added in 32 bits this would wrap to 4 and look like a place inside the
             // image, so the end has to be computed in a wider type.
             n.type.offset = 0xfffffff0u;
             e.set(e.header().nodes, 1, n);
         }},
        {"parameter list outside the image",
         [](Image_Editor& e) {
             Node n = e.get<Node>(e.header().nodes, 1);
             // 0x40000000 indices of four bytes would take 2^32 bytes, a product that becomes 0 in
             // 32-bit arithmetic.
             n.parameters.length = 0x40000000u;
             e.set(e.header().nodes, 1, n);
         }},
        {"parameter index beyond the table",
         [](Image_Editor& e) {
             Node n = e.get<Node>(e.header().nodes, 2);
             // Overwrites the first entry of the index array, not the node record. The record is
             // then stored back unchanged, which serves to clear the checksum.
             poke<uint32_t>(e.image, n.parameters.offset, 0x7fffffffu);
             e.set(e.header().nodes, 2, n);
         }},
        {"metadata array on a bad offset",
         [](Image_Editor& e) {
             Node n = e.get<Node>(e.header().nodes, 1);
             // The offset itself lies inside the image, so comparing the offset alone with the
             // image size would not catch it.
             n.metadata.offset = uint32_t(e.image.size() - 8);
             e.set(e.header().nodes, 1, n);
         }},
        {"key array outside the key table",
         [](Image_Editor& e) {
             // Searches for automations that have keys in lane 0 instead of naming a record, so
             // the case does not depend on the order in which they were written. In this graph
             // only the one for "vec4" qualifies; the one for "vec2" has empty lanes and is
             // skipped.
             for (uint32_t i = 1; i < e.header().automations.count; i++) {
                 Automation a = e.get<Automation>(e.header().automations, i);
                 if (a.lanes[0].keys.length == 0) continue;
                 a.lanes[0].keys.offset += 3; // not on a record boundary
                 e.set(e.header().automations, i, a);
             }
         }},
        {"automation of a parameter beyond the table",
         [](Image_Editor& e) {
             Automation a = e.get<Automation>(e.header().automations, 1);
             a.parameter = 1u << 30;
             e.set(e.header().automations, 1, a);
         }},
        {"group comment outside the image",
         [](Image_Editor& e) {
             Group gr = e.get<Group>(e.header().groups, 1);
             // With the largest length, offset + length wraps to offset - 1 in 32 bits, which
             // would again pass for a position inside the image.
             gr.comment.length = 0xffffffffu;
             e.set(e.header().groups, 1, gr);
         }},
        {"link pin name outside the image",
         [](Image_Editor& e) {
             Link l = e.get<Link>(e.header().links, 1);
             l.to_name.offset = 0xffffff00u;
             e.set(e.header().links, 1, l);
         }},
        {"table count beyond the image",
         [](Image_Editor& e) {
             Project_File_Header h = e.header();
             // The count is part of the header and not of a table record, so `set` cannot reach
             // it: the header is copied back whole and the checksum cleared by hand.
             h.parameters.count = 0x10000000u;
             std::memcpy(e.image.data(), &h, sizeof(h));
             poke<uint32_t>(e.image, HEADER_CHECKSUM_OFFSET, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own copy of the good image, so edits do not add up.
        Image_Editor e{good};
        c.edit(e);
        Graph_Read back = read_image(e.image);
        EXPECT_NE(back.error, Reader_Error::None);
        EXPECT_EQ(back.graph, nullptr);
    }
    graph::delete_context(g);
}

// Two different outcomes for a node type that cannot be built: a name that is not registered ends
// the read, while an empty name costs only that node and its links.
TEST(Graph_Image, UnknownTypesEndTheReadEmptyTypesAreSkipped) {
    graph::Graph_Context* g = full_graph();
    Image_Editor e{image_of(g)};
    // "Node_Shape_Primitive" and "Node_Oscillator" share no bytes: rename the
    // second node's type by pointing it at a label string.
    Node osc = e.get<Node>(e.header().nodes, 2);
    Node unknown = osc;
    std::string_view label = "Primitive A";
    // A string reference is just an offset and a length, so any bytes of the image can serve as a
    // type name. The search finds where the label's bytes lie and the node's type is pointed
    // there.
    auto at = std::search(e.image.begin(), e.image.end(), label.begin(), label.end());
    ASSERT_NE(at, e.image.end());
    unknown.type = {uint32_t(at - e.image.begin()), uint32_t(label.size())};
    e.set(e.header().nodes, 2, unknown);
    test_support::Log_Capture log;
    Graph_Read back = read_image(e.image);
    EXPECT_EQ(back.error, Reader_Error::Unknown_Type);
    EXPECT_EQ(back.graph, nullptr);
    EXPECT_TRUE(log.contains("Unknown_Type: Node Index 2 Primitive A"));

    // An empty type only drops that node and the links to it.
    Node empty = osc;
    // Starts again from the untouched record, which undoes the previous edit. The length is 0 and
    // the offset is the end of the old name, so the reference stays within the image and only its
    // emptiness is tested.
    empty.type = {osc.type.offset + osc.type.length, 0};
    e.set(e.header().nodes, 2, empty);
    // The earlier read returned no graph, so overwriting `back` loses nothing.
    back = read_image(e.image);
    ASSERT_EQ(back.error, Reader_Error::None);
    EXPECT_EQ(back.graph->nodes.size(), g->nodes.size() - 1);
    // The primitive is still node 0 and keeps its pin; only the link that came from the dropped
    // oscillator is missing.
    EXPECT_TRUE(back.graph->nodes[0]->parameter_pins.at(param_index(back.graph->nodes[0], "real"))->links.empty());
    graph::delete_context(back.graph);
    graph::delete_context(g);
}

// A graph image built record by record, for the reader's item rules.
struct Hand_Image {
    Writer w;
    std::function<void(Writer&)> calls;
    std::vector<uint8_t> build() {
        writer_init(w);
        calls(w);
        EXPECT_TRUE(writer_start_writing(w));
        calls(w);
        array_assign(w);
        return std::move(w.image);
    }
};

TEST(Graph_Image, OldNamesAndItemsTheReaderLeavesOut) {
    // Node records of the stand-in kinds with parameters stored under their
    // former names, plus items the reader must refuse one by one.
    auto calls = [](Writer& w) {
        // A node record lists its parameters and each parameter record names its node, so one side
        // has to be known in advance. The node goes first, with the indices its parameters are
        // about to get: if the parameter table has length 4, two parameters will be 4 and 5. No
        // other parameter may be written between the two steps.
        auto node = [&](std::string_view type, std::vector<std::pair<std::string_view, Raw_Value>> params,
                        std::vector<Raw_Entry> metadata, Parameter_Override pin = Parameter_Override::None) {
            uint32_t first = uint32_t(w.tables[size_t(Table::Parameter)].len);
            std::vector<uint32_t> list;
            for (size_t i = 0; i < params.size(); i++) list.push_back(first + uint32_t(i));
            Node n;
            n.version = 1;
            n.id = 1000 + uint64_t(w.tables[size_t(Table::Node)].len);
            n.type = write_string(w, type);
            n.parameters = write_index_array(w, list);
            n.metadata = write_metadata_entries(w, metadata);
            uint32_t index = write_item(w, Table::Node, n);
            for (auto& [name, value] : params) {
                Parameter p;
                p.version = 1;
                p.node = index;
                p.value = write_value(w, value);
                p.name = write_string(w, name);
                p.override_kind = pin;
                write_item(w, Table::Parameter, p);
            }
            return index;
        };
        // The old type name has to give a Combine node. Of the three "plo." entries only "plo.0"
        // carries a usable parameter index; "-1" and "x" are dropped. The third number of "pos" is
        // the z index, and 3.9 is cut to 3.
        node("Node_Combinator", {{"value", raw_f64(0.75)}}, {{"plo.0", raw_string("Mix")}, {"plo.-1", raw_string("x")}, {"plo.x", raw_string("y")}, {"pos", raw_f64s(std::array<double, 3>{10, 20, 3.9})}});
        node("Node_Camera", {{"field_of_view", raw_f64(60)}, {"position", raw_f64s(std::array<double, 3>{1, 2, 3})}}, {});
        // The number at the end of these old names counts from 0: "_2" sets modulations[2] and
        // "_3" sets modulations[3].
        node("Node_Volume", {{"modulation_strength_2", raw_f64(0.5)}, {"modulation_noise_seed_3", raw_f64(7)}}, {});
        // Here the number counts from 1: "waveform3" sets waveforms[2] and "waveform1" would set
        // waveforms[0]. Both "frequency" values have a type the parameter does not take, so its
        // default stays.
        node("Node_Oscillator", {{"waveform3", raw_string("Noise")}, {"waveform1", raw_string("No_Such_Wave")}, {"frequency", raw_i64(5)}, {"frequency", raw_bytes({})}}, {});
        // The same old names on another kind are looked up unchanged.
        node("Node_Combine", {{"field_of_view", raw_f64(1)}, {"value", raw_f64(0.25)}}, {{"on", raw_i64(1)}});
        // Two pin overrides for one parameter.
        node("Node_Combine", {{"value", raw_f64(0.1)}, {"value", raw_f64(0.2)}}, {}, Parameter_Override::Pin);
    };
    Hand_Image h{{}, calls};
    std::vector<uint8_t> image = h.build();
    test_support::Log_Capture log;
    Graph_Read back = read_image(image);
    ASSERT_EQ(back.error, Reader_Error::None);
    // No node is lost: a bad name, value or metadata entry costs only that item.
    ASSERT_EQ(back.graph->nodes.size(), 6u);
    using namespace test_nodes;
    graph::Node* combine = back.graph->nodes[0];
    EXPECT_EQ(combine->info->type, Node_Kind::Combine);
    EXPECT_EQ(graph::node_cast<Node_Combine>(combine)->value, 0.75);
    EXPECT_EQ(combine->parameter_label_overrides.size(), 1u);
    EXPECT_EQ(combine->parameter_label_overrides.at(0), "Mix");
    EXPECT_EQ(combine->pos, (graph::Vec2{10, 20}));
    EXPECT_EQ(combine->z_index, 3);
    auto* cam = graph::node_cast<Node_Camera>(back.graph->nodes[1]);
    EXPECT_EQ(cam->exposed.field_of_view, 60);
    EXPECT_EQ(cam->exposed.position, (graph::Vec3{1, 2, 3}));
    auto* vol = graph::node_cast<Node_Volume>(back.graph->nodes[2]);
    EXPECT_EQ(vol->modulations[2].strength, 0.5);
    EXPECT_EQ(vol->modulations[3].noise_seed, 7);
    auto* osc = graph::node_cast<Node_Oscillator>(back.graph->nodes[3]);
    EXPECT_EQ(osc->waveforms[2], graph::Waveform::Noise);
    EXPECT_EQ(osc->waveforms[0], graph::Waveform::Sine); // unknown name: default kept
    EXPECT_EQ(osc->frequency, 1);                         // wrong tags: default kept
    EXPECT_TRUE(log.contains("serialization: missing enum: Waveform No_Such_Wave"));
    EXPECT_TRUE(log.contains("serialization: unable to find parameter field_of_view"));
    EXPECT_EQ(graph::node_cast<Node_Combine>(back.graph->nodes[4])->value, 0.25);
    EXPECT_FALSE(back.graph->nodes[4]->on); // "on" of another type
    graph::Node* pinned = back.graph->nodes[5];
    EXPECT_EQ(pinned->parameter_pins.size(), 1u);
    // The first of the two records wins entirely: its pin is kept and its value of 0.1 is not
    // replaced by 0.2.
    EXPECT_EQ(graph::node_cast<Node_Combine>(pinned)->value, 0.1);
    EXPECT_TRUE(log.contains("serialization: parameter value has a pin already"));
    graph::delete_context(back.graph);
}

// [SECTION] Hostile images

// A Combine node record of the stand-in types, with the given lists.
Node combine_record(Writer& w, Array parameters, Array metadata) {
    Node n;
    n.version = 1;
    n.id = 7000 + uint64_t(w.tables[size_t(Table::Node)].len);
    n.type = write_string(w, "Node_Combine");
    n.parameters = parameters;
    n.metadata = metadata;
    return n;
}

size_t count_lines(const test_support::Log_Capture& log, std::string_view part) {
    size_t n = 0;
    // Adds 1 for each entry that contains the text, however often it occurs within that entry.
    for (const auto& e : log.entries) n += e.message.find(part) != std::string::npos;
    return n;
}

// Checks that the reader limits the total amount of data its records refer to, not just each
// reference. All the references here are in range, so range checks alone would accept both images.
TEST(Graph_Image, RecordsReferringToTheSameDataOverAndOverAreRefused) {
    // Each image is small next to what its records refer to: read record by
    // record, it would take hundreds of megabytes (or billions of steps).
    struct Case {
        const char* what;
        std::function<void(Writer&)> calls;
    };
    const Case cases[] = {
        {"400 nodes sharing one metadata array with a 1 MB label",
         [](Writer& w) {
             const std::string big(1 << 20, 'x');
             const Raw_Entry label{"label", raw_string(big)};
             // Written once, outside the loop. The label has 1 << 20 bytes, so 400 nodes with
             // their own copy would need 400 MiB.
             Array metadata = write_metadata_entries(w, std::span(&label, 1));
             for (int i = 0; i < 400; i++) write_item(w, Table::Node, combine_record(w, {}, metadata));
         }},
        {"100 automations whose four lanes share one run of 20000 keys",
         [](Writer& w) {
             // The index the parameter will get when it is written below; the node record needs it
             // first.
             uint32_t param = uint32_t(w.tables[size_t(Table::Parameter)].len);
             const uint32_t list[] = {param};
             uint32_t node = write_item(w, Table::Node, combine_record(w, write_index_array(w, list), {}));
             Parameter p;
             p.version = 1;
             p.node = node;
             p.name = write_string(w, "value");
             p.override_kind = Parameter_Override::Automation;
             write_item(w, Table::Parameter, p);
             std::vector<Key> keys(20000);
             for (size_t i = 0; i < keys.size(); i++) keys[i].time = double(i);
             Array run = write_keys(w, keys);
             for (int i = 0; i < 100; i++) {
                 Automation a;
                 a.version = 1;
                 a.parameter = param;
                 // 100 automations with 4 lanes of 20000 keys come to 8000000 keys, though the
                 // image stores only 20000.
                 for (Lane& lane : a.lanes) lane.keys = run;
                 write_item(w, Table::Automation, a);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hand_Image h{{}, c.calls};
        std::vector<uint8_t> image = h.build();
        test_support::Log_Capture log;
        Graph_Read back = read_image(image);
        EXPECT_EQ(back.error, Reader_Error::Invalid_Data);
        EXPECT_EQ(back.graph, nullptr);
        // Exactly one line: the read ends when the limit is reached and does not report it again
        // for later records.
        EXPECT_EQ(count_lines(log, "serialization: the image refers to the same data too often"), 1u);
    }
}

// Keeps a flood of bad items from becoming a flood of log lines, while the counts stay exact.
TEST(Graph_Image, NodesSharingAParameterListLogOnlyAFewLines) {
    // 100 node records list the same 50 parameters, which belong to the first:
    // 4950 mismatched pairs, of which only the first few are logged.
    Hand_Image h{{}, [](Writer& w) {
                     uint32_t first = uint32_t(w.tables[size_t(Table::Parameter)].len);
                     std::vector<uint32_t> list;
                     for (uint32_t i = 0; i < 50; i++) list.push_back(first + i);
                     Array shared = write_index_array(w, list);
                     uint32_t owner = write_item(w, Table::Node, combine_record(w, shared, {}));
                     for (uint32_t i = 0; i < 50; i++) {
                         Parameter p;
                         p.version = 1;
                         // Each parameter names the first node as its owner, so the 99 other nodes
                         // that list it do not match.
                         p.node = owner;
                         p.name = write_string(w, "value");
                         p.value = write_value(w, raw_f64(0.5));
                         write_item(w, Table::Parameter, p);
                     }
                     for (int i = 1; i < 100; i++) write_item(w, Table::Node, combine_record(w, shared, {}));
                 }};
    std::vector<uint8_t> image = h.build();
    test_support::Log_Capture log;
    Graph_Read back = read_image(image);
    ASSERT_EQ(back.error, Reader_Error::None);
    ASSERT_EQ(back.graph->nodes.size(), 100u);
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(back.graph->nodes[0])->value, 0.5);
    // A node that lists a parameter of another node does not receive its value and keeps its own
    // default.
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(back.graph->nodes[1])->value, 0.0);
    EXPECT_EQ(back.left_out.counts[size_t(Left_Out::Unmatched_Parameter)], 99u * 50u);
    EXPECT_EQ(back.left_out.total(), 99u * 50u);
    EXPECT_EQ(back.left_out.summary(), "4950 parameters of other nodes");
    // 8 lines are written one by one and a last one stands for the rest: 4950 - 8 = 4942.
    EXPECT_EQ(count_lines(log, "serialization: unable to match parameter to node"), 8u);
    EXPECT_TRUE(log.contains("serialization: 4942 more items like the above were left out"));
    // Leaves room for the 8 lines, the closing one and a few others, but not for one line per
    // node.
    EXPECT_LE(log.entries.size(), 12u);
    graph::delete_context(back.graph);
}

// Covers two rules at once: a parameter has either a pin or an automation, and a number that is
// NaN or infinite does not reach the graph.
TEST(Graph_Image, OneOverridePerParameterAndNumbersThatAreNoNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Hand_Image h{{}, [&](Writer& w) {
                     uint32_t param = uint32_t(w.tables[size_t(Table::Parameter)].len);
                     const uint32_t list[] = {param};
                     // One bad component is enough to refuse the position: y is 4 here, yet the
                     // node ends up at {0, 0}.
                     const Raw_Entry meta[] = {{"pos", raw_f64s(std::array<double, 3>{nan, 4, 2})}};
                     Node n = combine_record(w, write_index_array(w, list), write_metadata_entries(w, meta));
                     const Bounds_Override bounds[] = {{param, 0, {nan, 1}}};
                     n.bounds_overrides = write_bounds_overrides(w, bounds);
                     uint32_t node = write_item(w, Table::Node, n);
                     Parameter p;
                     p.version = 1;
                     p.node = node;
                     p.name = write_string(w, "value");
                     p.override_kind = Parameter_Override::Pin; // a pin ...
                     write_item(w, Table::Parameter, p);
                     Key k;
                     k.value = 0.25;
                     Automation a; // ... and keys on the same parameter
                     a.version = 1;
                     a.parameter = param;
                     a.lanes[0].keys = write_keys(w, std::span(&k, 1));
                     write_item(w, Table::Automation, a);
                     Group g;
                     g.version = 1;
                     g.comment = write_string(w, "c");
                     g.pos[0] = nan;
                     g.size[0] = 300;
                     // Infinity is refused like NaN, and the finite width of 300 goes with it: the
                     // group gets its default size.
                     g.size[1] = std::numeric_limits<double>::infinity();
                     write_item(w, Table::Group, g);
                 }};
    std::vector<uint8_t> image = h.build();
    test_support::Log_Capture log;
    Graph_Read back = read_image(image);
    ASSERT_EQ(back.error, Reader_Error::None);
    graph::Node* node = back.graph->nodes.at(0);
    EXPECT_EQ(node->parameter_pins.size(), 1u);
    // The pin was there first, so the automation is left out and counted as refused.
    EXPECT_TRUE(node->parameter_automation.empty());
    EXPECT_TRUE(log.contains("serialization: parameter value has a pin already; its automation is left out"));
    EXPECT_EQ(node->pos, (graph::Vec2{0, 0}));
    EXPECT_TRUE(node->bounds_overrides.empty());
    const graph::Group* group = back.graph->groups.at(0);
    EXPECT_EQ(group->pos, (graph::Vec2{0, 0}));
    EXPECT_EQ(group->size, graph::Group{}.size);
    EXPECT_EQ(back.left_out.counts[size_t(Left_Out::Refused_Automation)], 1u);
    EXPECT_EQ(back.left_out.counts[size_t(Left_Out::Bad_Number)], 3u);
    EXPECT_EQ(back.left_out.summary(), "1 refused automation, 3 values that are no numbers");
    // Saved again, the graph has one override and finite numbers only.
    Graph_Read again = read_image(image_of(back.graph));
    ASSERT_EQ(again.error, Reader_Error::None);
    // Nothing is left out the second time, so what the reader accepted is also what it would write
    // and accept again.
    EXPECT_EQ(again.left_out.total(), 0u);
    graph::delete_context(again.graph);
    graph::delete_context(back.graph);
}

// Links that are well formed in the file still have to obey the rules for connecting pins. A
// refused link is logged and skipped, and the read goes on.
TEST(Graph_Image, LinksThePinsRefuseAreLeftOut) {
    graph::Graph_Context* g = graph::new_context();
    graph::Node* a = add(g, Node_Kind::Combine);
    graph::Node* b = add(g, Node_Kind::Combine);
    graph::Node* osc = add(g, Node_Kind::Oscillator);
    graph::link_pin(a->outputs[0], b->inputs[0]);
    std::vector<uint8_t> image = image_of(g);
    // Append a second link into b's singleton input, and a link back from b
    // to a that would close a cycle, by rewriting the image with extra links.
    Hand_Image h{{}, [&](Writer& w) {
                     write_nodes(w, g->nodes, {0, 0}, registry());
                     // These are record indices, which start at 1: a is 1, b is 2 and the
                     // oscillator is 3. The first pair gives b's input a second source; the second
                     // pair leads from b back to a, which already feeds b.
                     for (auto [from, to] : {std::pair{3u, 2u}, std::pair{2u, 1u}}) {
                         Link l;
                         l.from_node = from;
                         l.from_name = write_string(w, from == 3 ? "Signal" : "Out");
                         l.to_node = to;
                         l.to_name = write_string(w, "In");
                         write_item(w, Table::Link, l);
                     }
                 }};
    (void)osc;
    test_support::Log_Capture log;
    Graph_Read back = read_image(h.build());
    ASSERT_EQ(back.error, Reader_Error::None);
    graph::Node* ra = back.graph->nodes[0];
    graph::Node* rb = back.graph->nodes[1];
    ASSERT_EQ(rb->inputs[0]->links.size(), 1u);
    EXPECT_EQ(rb->inputs[0]->links[0]->parent, ra); // the valid link survived
    EXPECT_TRUE(ra->inputs[0]->links.empty());     // the cycle was refused
    EXPECT_TRUE(log.contains("serialization: link Signal -> In refused: Input can only have one connection"));
    EXPECT_TRUE(log.contains("serialization: link Out -> In refused: Connection would result in a cycle"));
    graph::delete_context(back.graph);
    graph::delete_context(g);
}

// Two automation records for one parameter: the second replaces the first as a whole.
TEST(Graph_Image, LaterAutomationWinsAndTheEarlierIsFreed) {
    graph::Graph_Context* g = graph::new_context();
    graph::Node* c = add(g, Node_Kind::Combine);
    graph::add_parameter_automation(c, 0);
    c->parameter_automation.at(0).lanes[0].keys = {key(0, 0.5, graph::Tangent_Mode::Bezier, graph::Tangent_Mode::Bezier,
                                                       graph::Tangent_Handle_Type::Free)};
    // Written twice: two Automation records for one parameter.
    Hand_Image h{{}, [&](Writer& w) {
                     write_nodes(w, g->nodes, {0, 0}, registry());
                     Automation a;
                     a.version = 1;
                     // The first parameter record of the image, which is parameter 0 of the only
                     // node. It is the one that already has an automation.
                     a.parameter = 1;
                     std::vector<Key> keys(3);
                     for (size_t i = 0; i < keys.size(); i++) keys[i].time = double(i);
                     // Uses lane 1 while the first automation has its key in lane 0, so a reader
                     // that merged the two would leave a key in lane 0 and fail the check below.
                     a.lanes[1].keys = write_keys(w, keys);
                     write_item(w, Table::Automation, a);
                 }};
    Graph_Read back = read_image(h.build());
    ASSERT_EQ(back.error, Reader_Error::None);
    const graph::Automation& a = back.graph->nodes[0]->parameter_automation.at(0);
    EXPECT_TRUE(a.lanes[0].keys.empty());
    EXPECT_EQ(a.lanes[1].keys.size(), 3u);
    graph::delete_context(back.graph); // LSan checks that the first automation's key was freed
    graph::delete_context(g);
}

// Inverts the bytes after the header one at a time and reads each result. A flip in a label may do
// no harm and one in an offset may end the read, so either outcome is accepted; what counts is
// that no read crashes and that no graph is leaked.
TEST(Graph_Image, EveryFlippedByteIsReadSafely) {
    graph::Graph_Context* g = full_graph();
    const std::vector<uint8_t> good = image_of(g);
    int refused = 0;
    for (size_t i = HEADER_SIZE; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        // With the old checksum in place the header test would stop the read before it came to the
        // changed byte.
        poke<uint32_t>(bad, HEADER_CHECKSUM_OFFSET, 0);
        bad[i] ^= 0xff;
        test_support::Log_Capture quiet;
        Graph_Read back = read_image(bad);
        if (back.graph)
            graph::delete_context(back.graph);
        else
            refused++;
    }
    // Shows that the flips do reach the reader's checks; if none were refused, the loop would
    // prove little.
    EXPECT_GT(refused, 0);
    graph::delete_context(g);
}

TEST(Graph_Image, EveryRegisteredNodeTypeRoundTrips) {
    graph::init_globals();
    graph::init_registry();
    const graph::Registry& reg = graph::global_registry();
    graph::Graph_Context* g = graph::new_context();
    for (const graph::Registry_Entry& e : reg.node_registry) graph::add_node_without_selecting(g, e.type, reg);
    ASSERT_EQ(g->nodes.size(), reg.node_registry.size());
    std::vector<uint8_t> first = write_graph_image(g->nodes, g->groups, {0, 0}, true, reg);
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, first), Reader_Error::None);
    test_support::Log_Capture log;
    Graph_Read back = reader_to_graph_context(r, {0, 0}, reg);
    ASSERT_EQ(back.error, Reader_Error::None);
    EXPECT_EQ(back.graph->nodes.size(), g->nodes.size());
    // Warnings are allowed, but a line of level Error or above fails the test even if the graph
    // was read.
    for (const test_support::Log_Entry& e : log.entries) EXPECT_LT(int(e.level), int(base::Logger_Level::Error)) << e.message;
    EXPECT_EQ(write_graph_image(back.graph->nodes, back.graph->groups, {0, 0}, true, reg), first);
    graph::delete_context(back.graph);
    graph::delete_context(g);
    // Comes last, after both graphs that were built from this registry have been deleted.
    graph::fini_registry();
}

// Pastes the same copy twice into a graph that already has a node, then tries a broken one.
TEST(Graph_Image, PasteGivesFreshIdsAndKeepsTheTarget) {
    graph::Graph_Context* source = full_graph();
    std::vector<graph::Node*> selection = {source->nodes[0], source->nodes[1]};
    // The origin is the first node's own position, so that node is stored relative to it as {0, 0}
    // and lands exactly on the paste position {100, 100}.
    std::vector<uint8_t> copy = write_graph_image(selection, {}, {10.5, -20.25}, true, registry());
    graph::Graph_Context* target = graph::new_context();
    add(target, Node_Kind::Combine);
    target->top_z_index = 50;
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, copy), Reader_Error::None);
    Graph_Append first = reader_append_nodes_to_graph_context(target, r, {100, 100}, registry());
    // The same reader serves both pastes: appending does not use it up. The two results still have
    // to get different ids.
    Graph_Append second = reader_append_nodes_to_graph_context(target, r, {100, 100}, registry());
    ASSERT_EQ(first.error, Reader_Error::None);
    ASSERT_EQ(first.nodes.size(), 2u);
    // One node that was there before and two from each paste.
    EXPECT_EQ(target->nodes.size(), 5u);
    EXPECT_NE(first.nodes[0]->id, second.nodes[0]->id);
    EXPECT_NE(first.nodes[0]->id, source->nodes[0]->id);
    EXPECT_EQ(first.nodes[0]->pos, (graph::Vec2{100, 100})); // relative to the copied origin
    EXPECT_EQ(target->top_z_index, 50);
    // The link inside the copy is restored; the one to an unselected node is not.
    EXPECT_EQ(first.nodes[0]->parameter_pins.at(param_index(first.nodes[0], "real"))->links.size(), 1u);
    // In the source this output had two links; the one to the combine node outside the selection
    // is gone.
    EXPECT_TRUE(first.nodes[1]->outputs[0]->links.size() == 1u);
    // A failed paste leaves the target as it was.
    std::vector<uint8_t> bad = copy;
    // 27 bytes are fewer than the header needs, so the read fails before any record is looked at.
    bad.resize(27);
    Reader broken;
    EXPECT_EQ(reader_init_from_bytes(broken, bad), Reader_Error::Short_Read);
    // The reader remembers its error: appending from it returns the same Short_Read and adds no
    // node.
    Graph_Append failed = reader_append_nodes_to_graph_context(target, broken, {0, 0}, registry());
    EXPECT_EQ(failed.error, Reader_Error::Short_Read);
    EXPECT_EQ(target->nodes.size(), 5u);
    graph::delete_context(target);
    graph::delete_context(source);
}

} // namespace
