// The curve arrays that the Burst, Particles and Volume nodes keep in node
// metadata: the stored form, round trips bit for bit, damaged entries.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "graph/node_support.h"
#include "graph/node_volume.h"
#include "node_test_support.h"

namespace graph_test {
namespace {

// Turns the values into integers so that EXPECT_EQ compares bits. As f64, -0.0 would equal 0.0 and
// hide a lost sign, and a NaN would differ even from an exact copy of itself.
std::vector<uint64_t> bits_of(const std::vector<f64>& values) {
    std::vector<uint64_t> bits;
    for (f64 v : values) bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

// Runs the node's write slot with a handler that points at a local list. An entry's value can be a
// span into the node's arrays, so keep the node alive and unchanged while the result is in use.
std::vector<Metadata_Entry> written(Node* node) {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
    node->vtable->write_metadata(node, &handler);
    return entries;
}

void read_into(Node* node, std::vector<Metadata_Entry>& entries) {
    Metadata_Handler handler{nullptr, &entries, nullptr};
    node->vtable->read_metadata(node, &handler);
}

// The entry keeps a span and not a copy, so the byte vector must outlive the entry.
Metadata_Entry bytes_entry(std::string key, const std::vector<uint8_t>& bytes) {
    return {std::move(key), std::span<const uint8_t>(bytes.data(), bytes.size())};
}

// Copies 8 bytes per value and leaves the extra bytes as 0xAB filler. bytes_of({2.5, -0.0}, 4) is
// 20 bytes: two values, then a tail too short for a third.
std::vector<uint8_t> bytes_of(std::initializer_list<f64> values, size_t extra = 0) {
    std::vector<uint8_t> bytes(values.size() * 8 + extra, 0xAB);
    size_t at = 0;
    for (f64 v : values) {
        std::memcpy(bytes.data() + at, &v, 8);
        at += 8;
    }
    return bytes;
}

// Values whose bits a careless copy would change.
const std::vector<f64> awkward = {-0.0, 0.1, std::numeric_limits<f64>::denorm_min(), -1e308,
                                  std::bit_cast<f64>(uint64_t(0x7ff8000000000123)), 1.0};

// [SECTION] The stored form

TEST(Node_Metadata, entries_view_the_arrays_little_endian) {
    std::vector<f64> array = {1.0, -0.0};
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
    write_f64_slice(&handler, "curve", array);
    ASSERT_EQ(entries.size(), 1u);
    const auto& view = std::get<std::span<const uint8_t>>(entries[0].value);
    EXPECT_EQ(view.data(), reinterpret_cast<const uint8_t*>(array.data())); // not copied
    // 1.0 has the bits 0x3FF0000000000000 and -0.0 has just the sign bit, so with the lowest byte
    // first the set bytes come at the end of each group of eight.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()), expected);
}

// `loaded` is the expected return value and `expected` the array afterwards, which for a refused
// value is its starting content.
struct Load_Case {
    const char* what;
    Metadata_Entry_Value value;
    bool loaded;
    std::vector<f64> expected;
};

TEST(Node_Metadata, loading_one_array) {
    // These vectors own the bytes that the spans in `cases` point to. The whole values are the
    // size divided by 8: 20 / 8 = 2, 15 / 8 = 1, 7 / 8 = 0.
    const std::vector<uint8_t> twenty = bytes_of({2.5, -0.0}, 4);
    const std::vector<uint8_t> fifteen = bytes_of({7.0}, 7);
    const std::vector<uint8_t> seven(7, 0x11);
    const Load_Case cases[] = {
        {"20 bytes give 2 values", std::span<const uint8_t>(twenty), true, {2.5, -0.0}},
        {"7 trailing bytes are ignored", std::span<const uint8_t>(fifteen), true, {7.0}},
        {"fewer than 8 bytes empty the array", std::span<const uint8_t>(seven), true, {}},
        {"an empty byte string empties the array", std::span<const uint8_t>(), true, {}},
        {"a real value changes nothing", 3.0, false, {9, 9, 9}},
        {"a text changes nothing", std::string("0.5"), false, {9, 9, 9}},
        {"no value changes nothing", std::monostate{}, false, {9, 9, 9}},
    };
    for (const Load_Case& c : cases) {
        // Starting from three values tells an emptied array from an untouched one.
        std::vector<f64> target = {9, 9, 9};
        // The result says whether the value was a byte string, not whether it held numbers: 7
        // bytes return true and leave the array empty.
        EXPECT_EQ(load_f64_slice(c.value, &target), c.loaded) << c.what;
        EXPECT_EQ(bits_of(target), bits_of(c.expected)) << c.what;
    }
}

// [SECTION] Round trips

// Fills every array of a node with values of its own, awkward ones first.
void fill(std::span<std::vector<f64>* const> arrays) {
    // Array i gets i % 7 awkward values and then one of its own: array 0 is {0.25}, array 1 is
    // {-0.0, 1.25}, and array 6 is the first to carry all six.
    for (size_t i = 0; i < arrays.size(); i++) {
        *arrays[i] = awkward;
        arrays[i]->resize(i % 7); // includes empty arrays and unequal pairs
        // The index in this value makes two swapped arrays differ even where their other values
        // agree.
        arrays[i]->push_back(f64(i) + 0.25);
    }
    // The push_back leaves no array empty, so the last one is cleared to cover that case. back()
    // needs at least one array.
    arrays.back()->clear();
}

// Writes `from`, checks the keys and their order, then reads the entries into `to`. Both array
// lists must follow the order of `keys`, since index i ties the three together. `to` may hold old
// values, which the read has to replace.
template <class T> void expect_round_trip(T* from, T* to, std::span<std::vector<f64>* const> from_arrays,
                                          std::span<std::vector<f64>* const> to_arrays, const Names& keys) {
    std::vector<Metadata_Entry> entries = written(&from->node);
    // On a mismatch this returns from the helper, which keeps entries[i] in range; the calling
    // test goes on.
    ASSERT_EQ(entries.size(), keys.size());
    for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(entries[i].key, keys[i]);
    read_into(&to->node, entries);
    for (size_t i = 0; i < from_arrays.size(); i++) EXPECT_EQ(bits_of(*to_arrays[i]), bits_of(*from_arrays[i])) << keys[i];
}

std::vector<std::vector<f64>*> burst_arrays(Node_Shape_Burst* b) {
    return {&b->sphere_scale_key_positions, &b->sphere_scale_key_values};
}

// Positions come before values for each curve, in the order of the keys. After fill, the drag pair
// at indices 6 and 7 has 7 and 1 values, so the halves of a curve may differ in length.
std::vector<std::vector<f64>*> particles_arrays(Node_Shape_Particles* p) {
    return {&p->size_scale_life_key_positions,      &p->size_scale_life_key_values,
            &p->advection_scale_life_key_positions, &p->advection_scale_life_key_values,
            &p->tightness_scale_life_key_positions, &p->tightness_scale_life_key_values,
            &p->drag_scale_life_key_positions,      &p->drag_scale_life_key_values,
            &p->chaos_scale_life_key_positions,     &p->chaos_scale_life_key_values};
}

std::vector<std::vector<f64>*> volume_arrays(Node_Volume* v) {
    std::vector<std::vector<f64>*> arrays;
    // The reference matters: pointers into a by-value copy would dangle after each pass.
    for (Node_Volume_Modulation& m : v->modulations)
        for (std::vector<f64>* a : {&m.key_positions, &m.key_values, &m.key_positions_mask, &m.key_values_mask,
                                    &m.noise_key_positions, &m.noise_key_values})
            arrays.push_back(a);
    return arrays;
}

// Uses the same nesting as volume_arrays, so index i means the same array in both. Index 8 is 1 *
// 6 + 2, which is modulations.1.key_positions_mask.
Names volume_keys() {
    Names keys;
    for (int i = 0; i < 4; i++)
        for (const char* name : {"key_positions", "key_values", "key_positions_mask", "key_values_mask",
                                 "noise_key_positions", "noise_key_values"})
            keys.push_back("modulations." + std::to_string(i) + "." + name);
    return keys;
}

TEST(Node_Metadata, round_trips_bit_for_bit) {
    Node_Set set;
    {
        auto* a = set.add<Node_Shape_Burst>();
        auto* b = set.add<Node_Shape_Burst>();
        fill(burst_arrays(a));
        expect_round_trip(a, b, burst_arrays(a), burst_arrays(b),
                          {"sphere_scale_key_positions", "sphere_scale_key_values"});
        // Empty arrays too, and a fresh node keeps empty arrays.
        auto* c = set.add<Node_Shape_Burst>();
        EXPECT_TRUE(c->sphere_scale_key_positions.empty());
        // `b` still holds {0.25} in its positions from the first round trip. An empty array must
        // therefore be written as an entry and must clear its target; skipping it would leave the
        // old value.
        expect_round_trip(c, b, burst_arrays(c), burst_arrays(b),
                          {"sphere_scale_key_positions", "sphere_scale_key_values"});
    }
    {
        auto* a = set.add<Node_Shape_Particles>();
        auto* b = set.add<Node_Shape_Particles>();
        fill(particles_arrays(a));
        expect_round_trip(a, b, particles_arrays(a), particles_arrays(b),
                          {"size_scale_life_key_positions", "size_scale_life_key_values",
                           "advection_scale_life_key_positions", "advection_scale_life_key_values",
                           "tightness_scale_life_key_positions", "tightness_scale_life_key_values",
                           "drag_scale_life_key_positions", "drag_scale_life_key_values",
                           "chaos_scale_life_key_positions", "chaos_scale_life_key_values"});
    }
    {
        auto* a = set.add<Node_Volume>();
        auto* b = set.add<Node_Volume>();
        // New volume arrays hold {0, 1}, so the one that fill empties,
        // modulations.3.noise_key_values, shows that an empty entry overrides a default.
        fill(volume_arrays(a));
        expect_round_trip(a, b, volume_arrays(a), volume_arrays(b), volume_keys());
    }
}

TEST(Node_Metadata, a_new_volume_writes_24_straight_lines) {
    Node_Set set;
    auto* volume = set.add<Node_Volume>();
    std::vector<Metadata_Entry> entries = written(&volume->node);
    ASSERT_EQ(entries.size(), 24u);
    // Positions and values are both {0, 1}, so each curve runs straight from (0, 0) to (1, 1).
    const std::vector<uint8_t> line = bytes_of({0.0, 1.0});
    Names keys = volume_keys();
    for (size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i].key, keys[i]);
        const auto& view = std::get<std::span<const uint8_t>>(entries[i].value);
        EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()), line) << keys[i];
    }
}

// [SECTION] Damaged entries

TEST(Node_Metadata, damaged_and_foreign_entries) {
    Node_Set set;
    auto* volume = set.add<Node_Volume>();
    const std::vector<uint8_t> twenty = bytes_of({0.25, 0.75}, 4);
    const std::vector<uint8_t> first = bytes_of({5.0});
    const std::vector<uint8_t> second = bytes_of({6.0, 7.0}, 7);
    std::vector<Metadata_Entry> entries = {
        bytes_entry("modulations.2.key_values_mask", twenty),
        {"modulations.1.key_values", 0.5},                  // wrong variant: unchanged
        bytes_entry("modulations.4.key_positions", twenty), // no such modulation
        bytes_entry("modulations.0.key_positions ", twenty), // not the same key
        bytes_entry("sphere_scale_key_values", twenty),     // another type's key
        bytes_entry("modulations.3.noise_key_values", first),
        bytes_entry("modulations.3.noise_key_values", second), // the later one wins
        bytes_entry("modulations.0.key_values", {}),           // empties the array
    };
    // One call reads the whole list, so a refused entry must not stop the rest: four in a row are
    // refused before the noise entries.
    read_into(&volume->node, entries);
    const std::vector<f64> line = {0.0, 1.0};
    for (size_t i = 0; i < 4; i++) {
        const Node_Volume_Modulation& m = volume->modulations[i];
        // Accepting the key with the trailing space would show here at i = 0.
        EXPECT_EQ(m.key_positions, line);
        EXPECT_EQ(m.key_values, i == 0 ? std::vector<f64>{} : line);
        EXPECT_EQ(m.key_values_mask, i == 2 ? (std::vector<f64>{0.25, 0.75}) : line);
        // The result is {6, 7} without the 5, so a repeated key replaces the array and does not
        // append to it.
        EXPECT_EQ(m.noise_key_values, i == 3 ? (std::vector<f64>{6.0, 7.0}) : line);
    }

    // The two arrays of a curve are read independently: unequal lengths stay.
    auto* burst = set.add<Node_Shape_Burst>();
    std::vector<Metadata_Entry> burst_entries = {bytes_entry("sphere_scale_key_values", twenty),
                                                 {"sphere_scale_key_positions", std::string("x")}};
    read_into(&burst->node, burst_entries);
    EXPECT_EQ(burst->sphere_scale_key_values, (std::vector<f64>{0.25, 0.75}));
    EXPECT_TRUE(burst->sphere_scale_key_positions.empty());
    // Two values without a position make no key, so the count is 0 although one array has data.
    EXPECT_EQ(curve_key_count(burst->sphere_scale_key_positions, burst->sphere_scale_key_values), 0u);

    auto* particles = set.add<Node_Shape_Particles>();
    // Filled beforehand so that an array left alone can be told from a cleared one.
    particles->drag_scale_life_key_values = {1, 2, 3};
    std::vector<Metadata_Entry> particle_entries = {bytes_entry("size_scale_life_key_values", twenty),
                                                    {"drag_scale_life_key_values", 1.0}};
    read_into(&particles->node, particle_entries);
    EXPECT_EQ(particles->size_scale_life_key_values, (std::vector<f64>{0.25, 0.75}));
    EXPECT_EQ(particles->drag_scale_life_key_values, (std::vector<f64>{1, 2, 3}));
    // A handler without entries reads nothing.
    Metadata_Handler empty{nullptr, nullptr, nullptr};
    // Calls the slot directly, because read_into would supply a list and the entries pointer must
    // be null here.
    particles->node.vtable->read_metadata(&particles->node, &empty);
    EXPECT_EQ(particles->drag_scale_life_key_values, (std::vector<f64>{1, 2, 3}));
}

// [SECTION] Freeing

TEST(Node_Metadata, deleting_nodes_that_hold_curves_and_particles) {
    // Run under the address sanitizer, a leak here fails the suite.
    for (Node_Kind kind : {Node_Kind::Shape_Burst, Node_Kind::Shape_Particles, Node_Kind::Volume}) {
        Node* node = new_node(kind, real_node_registry());
        if (auto* burst = node_try_cast<Node_Shape_Burst>(node)) fill(burst_arrays(burst));
        if (auto* particles = node_try_cast<Node_Shape_Particles>(node)) {
            fill(particles_arrays(particles));
            particles->simulation_particles.resize(max_shape_particles);
        }
        if (auto* volume = node_try_cast<Node_Volume>(node)) fill(volume_arrays(volume));
        // Runs just the slot and leaves the node itself allocated, so its members can still be
        // inspected below.
        node->vtable->delete_(node);
        // The slot itself returns the arrays' memory.
        if (auto* burst = node_try_cast<Node_Shape_Burst>(node)) {
            // Checks capacity and not size, since clear() would give size 0 and still hold the
            // memory.
            EXPECT_EQ(burst->sphere_scale_key_positions.capacity(), 0u);
        }
        if (auto* particles = node_try_cast<Node_Shape_Particles>(node)) {
            EXPECT_EQ(particles->simulation_particles.capacity(), 0u);
            EXPECT_EQ(particles->chaos_scale_life_key_positions.capacity(), 0u);
        }
        if (auto* volume = node_try_cast<Node_Volume>(node)) {
            // fill cleared this array, but clear() keeps the capacity, so there was still memory
            // for the slot to release.
            EXPECT_EQ(volume->modulations[3].noise_key_values.capacity(), 0u);
        }
        delete_node(node); // calls the slot again, which finds nothing to free
    }
}

} // namespace
} // namespace graph_test
