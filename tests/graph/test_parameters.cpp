/*
 * Checks how parameter values convert to and from a 0..1 position, and how they are read, written,
 * reset, copied and looked up. The first tests call the curve functions alone; the Parameters
 * fixture then works on a Simulation node, where a parameter index picks a descriptor row and the
 * field it names. Those tests write through the typed record and read through the generic
 * functions, or the reverse, so both must reach the same memory. The rest covers the value
 * variant, fatal messages, name tags and field paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph/descriptor_rows.h"
#include "graph/parameters.h"
#include "test_records.h"

namespace graph_test {
namespace {

struct Curve_Case {
    std::array<f64, 2> bounds;
    f64 power;
    f64 x;
    f64 t;
};

// Values that map onto each other both ways.
const Curve_Case inverse_cases[] = {
    {{0, 10}, 0, 5, 0.5},           // power 0 behaves like 1
    {{0, 10}, 1, 0, 0},             //
    {{0, 10}, 1, 10, 1},            //
    {{-2, 6}, 1, -2, 0},            // split at zero, z = 0.25
    {{-2, 6}, 1, -1, 0.125},        //
    {{-2, 6}, 1, 0, 0.25},          //
    {{-2, 6}, 1, 3, 0.625},         //
    {{-2, 6}, 1, 6, 1},             //
    {{0, 10}, 2, 2.5, 0.5},         // power 2
    {{0, 16}, 4, 1, 0.5},           // power 4: t = 0.5 gives hi / 16
    {{-2, 2}, 3, 0, 0.5},           // zero sits in the middle whatever the power
    {{-2, 2}, 0.5, 0, 0.5},         //
    {{5, 15}, 2, 7.5, 0.5},         // lower bound above zero
};

// In a range that crosses zero, each side is scaled on its own and zero sits at z = -lo / (hi -
// lo). For -2..6 with power 1, -1 gives 0.25 * (1 - 1/2) = 0.125 and 3 gives 0.25 + 0.75 * 3/6 =
// 0.625.
TEST(Normalize, CaseTable) {
    for (const Curve_Case& c : inverse_cases) {
        EXPECT_NEAR(normalize_value(c.x, c.bounds, c.power), c.t, 1e-12)
            << c.bounds[0] << ".." << c.bounds[1] << " p " << c.power << " x " << c.x;
        EXPECT_NEAR(denormalize_value(c.t, c.bounds, c.power), c.x, 1e-12)
            << c.bounds[0] << ".." << c.bounds[1] << " p " << c.power << " t " << c.t;
    }
}

TEST(Normalize, OutsideTheBounds) {
    // Normalising is not clamped; denormalising clamps t first.
    EXPECT_NEAR(normalize_value(12, {0, 10}, 1), 1.2, 1e-12);
    // Past the bounds the scale of the nearer side carries on: 7 gives 0.25 + 0.75 * 7/6 = 1.125,
    // and -3 gives 0.25 * (1 - 3/2) = -0.125.
    EXPECT_GT(normalize_value(7, {-2, 6}, 1), 1.0);
    EXPECT_LT(normalize_value(-3, {-2, 6}, 1), 0.0);
    EXPECT_EQ(denormalize_value(1.7, {0, 10}, 1), 10);
    EXPECT_EQ(denormalize_value(-3, {0, 10}, 1), 0);
    EXPECT_EQ(denormalize_value(1.7, {-2, 6}, 2), 6);
    EXPECT_EQ(denormalize_value(-3, {-2, 6}, 2), -2);
    EXPECT_EQ(denormalize_value(NAN, {3, 10}, 2), 3); // NaN becomes 0, so lo
    EXPECT_TRUE(std::isnan(normalize_value(NAN, {0, 10}, 1)));
}

// A plain formula would divide by zero on some of these inputs, or take a fractional power of a
// negative number, for which std::pow returns NaN.
TEST(Normalize, DegenerateCasesStayFinite) {
    // A value below a non-negative lower bound under a fractional power.
    f64 t = normalize_value(-5, {0, 10}, 2);
    // -5 in 0..10 is a ratio of -0.5. The root is taken of its size and the sign is put back,
    // giving about -0.707.
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_NEAR(t, -std::sqrt(0.5), 1e-12);
    // Equal bounds give 0 and denormalise to the bound.
    EXPECT_EQ(normalize_value(3, {3, 3}, 1), 0);
    EXPECT_EQ(normalize_value(4, {-1, -1}, 2), 0);
    EXPECT_EQ(denormalize_value(0.7, {3, 3}, 1), 3);
    // Upper bound 0 in a range split at zero.
    EXPECT_EQ(normalize_value(0, {-4, 0}, 2), 1);
    // Zero sits at z = 4/4 = 1 here, so the side above it has no width. Values from zero up give 1
    // instead of a division by the upper bound 0, while -1 below still gives 1 - 1/4 = 0.75.
    EXPECT_EQ(normalize_value(2, {-4, 0}, 2), 1);
    EXPECT_NEAR(normalize_value(-1, {-4, 0}, 1), 0.75, 1e-12);
    EXPECT_EQ(denormalize_value(1, {-4, 0}, 2), 0);
    EXPECT_EQ(denormalize_value(0, {-4, 0}, 2), -4);
}

TEST(Normalize, RoundTripGrid) {
    const std::array<f64, 2> bounds[] = {{0, 1}, {0, 100}, {-2, 6}, {-10, 10}, {2, 5}, {-3, 0.5}};
    const f64 powers[] = {0, 1, 2, 3, 4, 0.5};
    for (auto b : bounds)
        for (f64 p : powers)
            for (int i = 0; i <= 20; i++) {
                f64 t = i / 20.0;
                f64 x = denormalize_value(t, b, p);
                EXPECT_GE(x, b[0]);
                EXPECT_LE(x, b[1]);
                EXPECT_NEAR(normalize_value(x, b, p), t, 1e-9) << b[0] << ".." << b[1] << " p " << p << " t " << t;
            }
}

class Parameters : public ::testing::Test {
protected:
    Registry registry = make_test_registry();
    // Members initialise in the order they are declared: the node needs the registry and sim needs
    // the node. sim is the same record seen by its own type, so it must not be used once TearDown
    // has deleted the node.
    Node* node = new_node(Node_Kind::Simulation, registry);
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    void TearDown() override { delete_node(node); }
};

// The override belongs to one node and is keyed by parameter index. Under 0..20 the value 5 sits
// at 5/20 = 0.25; erasing the entry brings back the descriptor's 0..10.
TEST_F(Parameters, BoundsOverrideReplacesTheDescriptorsBounds) {
    EXPECT_DOUBLE_EQ(normalize_parameter_value(node, P_Speed, 5), 0.5);
    node->bounds_overrides[P_Speed] = {0, 20};
    EXPECT_DOUBLE_EQ(normalize_parameter_value(node, P_Speed, 5), 0.25);
    EXPECT_DOUBLE_EQ(denormalize_parameter_value(node, P_Speed, 0.5), 10);
    node->bounds_overrides.erase(P_Speed);
    EXPECT_DOUBLE_EQ(denormalize_parameter_value(node, P_Speed, 0.5), 5);
}

TEST_F(Parameters, ComponentsInNormalisedForm) {
    // Reals, arrays, Integer, colours: through the curve (wind has power 2 over -2..2).
    sim->wind = {0, 1, -2};
    EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(node, P_Wind, 0), 0.5);
    EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(node, P_Wind, 2), 0.0);
    set_component_from_normalized_f64(node, P_Wind, 1, 1.0);
    EXPECT_EQ(sim->wind[1], 2.0);
    // Steps runs over 1..8, so 0.5 lands on 1 + 7 * 0.5 = 4.5. Integer stores a real value, which
    // is why the fraction can survive.
    set_component_from_normalized_f64(node, P_Steps, 0, 0.5); // Integer stays unrounded
    EXPECT_DOUBLE_EQ(sim->steps.value, 4.5);
    set_component_from_normalized_f64(node, P_Tint, 2, 0.25);
    EXPECT_DOUBLE_EQ(sim->tint[2], 0.25);
    set_component_from_normalized_f64(node, P_Size, 1, 1.0);
    EXPECT_EQ(sim->size[1].value, 4096);
    // Bools: exactly 1 or 0; 0.5 sets true.
    set_component_from_normalized_f64(node, P_Active, 0, 0.5);
    EXPECT_TRUE(sim->active);
    EXPECT_EQ(get_component_as_normalized_f64(node, P_Active, 0), 1.0);
    // The threshold includes 0.5 itself, and anything below it gives false. NaN compares false
    // with every number, so it ends as false too.
    set_component_from_normalized_f64(node, P_Active, 0, 0.49999);
    EXPECT_FALSE(sim->active);
    EXPECT_EQ(get_component_as_normalized_f64(node, P_Active, 0), 0.0);
    set_component_from_normalized_f64(node, P_Active, 0, NAN);
    EXPECT_FALSE(sim->active);
}

TEST_F(Parameters, EnumerationsInNormalisedForm) {
    // Three enumerators: the first at the top of the range, the last at the bottom.
    const struct {
        f64 t;
        Combine_Mode mode;
    } set_cases[] = {{1.0, Combine_Mode::Add},        {0.8333, Combine_Mode::Add}, {0.5, Combine_Mode::Subtract},
                     {0.1667, Combine_Mode::Multiply}, {0.0, Combine_Mode::Multiply}, {1.5, Combine_Mode::Add},
                     {-0.5, Combine_Mode::Multiply},   {NAN, Combine_Mode::Add}};
    // The range is cut into three equal bands, one for each enumerator. Positions past either end
    // go to the nearest band, and NaN goes to the first enumerator, not the last.
    for (auto c : set_cases) {
        set_component_from_normalized_f64(node, P_Mode, 0, c.t);
        EXPECT_EQ(sim->mode, c.mode) << c.t;
    }
    // Reading gives the middle of the enumerator's band: about 0.8333 for 0, 0.5 for 1 and 0.1667
    // for 2. The middle is far from both edges, so writing it back picks the same enumerator
    // despite rounding.
    for (int v = 0; v < 3; v++) {
        sim->mode = Combine_Mode(v);
        EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(node, P_Mode, 0), 1.0 - (v + 0.5) / 3.0);
        set_component_from_normalized_f64(node, P_Mode, 0, get_component_as_normalized_f64(node, P_Mode, 0));
        EXPECT_EQ(int(sim->mode), v);
    }
    EXPECT_EQ(get_parameter_array_info(node, P_Wave).size(), 9u);
    EXPECT_EQ(get_parameter_array_info(node, P_Wave)[5], "Random_Saw");
    set_parameter_value(node, P_Wave, 3);
    EXPECT_EQ(sim->wave, Waveform::Pulse);
    EXPECT_EQ(get_parameter_enum_value(node, P_Wave), 3);
    set_parameter_value(node, P_Speed, 3); // not an enumeration: unchanged
    EXPECT_EQ(sim->speed, 5.0);
}

// Value_Type gives the shape of a value, not its exact type: Integer counts as F64, and both
// Min_Max_Float and Image_Dimensions become F64_2. The labels tell these two apart again, with W
// and H for the size and X and Y for the range.
TEST_F(Parameters, ValueTypesAndComponentLabels) {
    const auto& p = node->info->parameters;
    EXPECT_EQ(get_parameter_value_type(p[P_Steps]), Value_Type::F64);
    EXPECT_EQ(get_parameter_value_type(p[P_Range]), Value_Type::F64_2);
    EXPECT_EQ(get_parameter_value_type(p[P_Size]), Value_Type::F64_2);
    EXPECT_EQ(get_parameter_value_type(p[P_Cells]), Value_Type::F64_3);
    EXPECT_EQ(get_parameter_value_type(p[P_Glow]), Value_Type::F64_4);
    EXPECT_EQ(get_parameter_value_type(p[P_Mode]), Value_Type::Parameter_Enum);
    EXPECT_EQ(get_parameter_value_type(p[P_Notes]), Value_Type::String);
    EXPECT_EQ(get_parameter_value_type(p[P_Captures]), Value_Type::Capture_Type_Set);
    auto labels = [&](i64 i) {
        auto l = get_parameter_component_labels(node, i);
        return std::vector<std::string>(l.begin(), l.end());
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(labels(P_Size), (V{"W", "H"}));
    EXPECT_EQ(labels(P_Glow), (V{"R", "G", "B", "A"}));
    EXPECT_EQ(labels(P_Tint), (V{"R", "G", "B"}));
    EXPECT_EQ(labels(P_Wind), (V{"X", "Y", "Z"}));
    EXPECT_EQ(labels(P_Cells), (V{"X", "Y", "Z"}));
    EXPECT_EQ(labels(P_Range), (V{"X", "Y"}));
    EXPECT_EQ(labels(P_Speed), V{});
    EXPECT_EQ(labels(P_Mode), V{});
}

TEST_F(Parameters, DefaultsAndCopies) {
    EXPECT_TRUE(is_parameter_default(node, P_Speed));
    sim->speed = 6;
    EXPECT_FALSE(is_parameter_default(node, P_Speed));
    set_parameter_to_default(node, P_Speed);
    EXPECT_EQ(sim->speed, 5.0);
    sim->notes = "changed";
    EXPECT_FALSE(is_parameter_default(node, P_Notes));
    set_parameter_to_default(node, P_Notes);
    EXPECT_EQ(sim->notes, "hello");
    // The field and its default are separate string objects, so they must be compared by their
    // text. The real number below is compared by its bytes instead, because -0.0 == 0.0 is true in
    // C++ and would hide the change.
    EXPECT_TRUE(is_parameter_default(node, P_Notes));

    // -0.0 is not the default 0.0: bytes differ.
    Node* other = new_node(Node_Kind::Volume, registry);
    node_cast<Node_Plain<Node_Kind::Volume>>(other)->value = -0.0;
    EXPECT_FALSE(is_parameter_default(other, 0));
    node_cast<Node_Plain<Node_Kind::Volume>>(other)->value = 0.0;
    EXPECT_TRUE(is_parameter_default(other, 0));
    delete_node(other);

    // Copies between nodes of one type; strings end up separate.
    Node* second = new_node(Node_Kind::Simulation, registry);
    Node_Test_Sim* sim2 = node_cast<Node_Test_Sim>(second);
    sim->notes = "source text";
    copy_parameter(node, second, P_Notes);
    sim->notes[0] = 'S';
    EXPECT_EQ(sim2->notes, "source text");
    sim->wind = {1, 1, 1};
    copy_parameter(node, second, P_Wind);
    EXPECT_EQ(sim2->wind, (Vec3{1, 1, 1}));
    copy_parameter(node, node, P_Wind);
    EXPECT_EQ(sim->wind, (Vec3{1, 1, 1}));
    delete_node(second);

    Parameter_Value v = get_parameter_value(node, P_Tint);
    EXPECT_EQ(std::get<Color_Rgb>(v), (Color_Rgb{1, 0.5, 0}));
}

// Copies and moves between every pair of kinds: strings (one past the small
// buffer) stay separate, every other kind arrives byte for byte (-0.0 too),
// and the tag travels with the value.
TEST(ParameterValue, CopiesAndMovesBetweenKinds) {
    // Made by the descriptor rows' maker: constructing each kind here would
    // instantiate the variant's constructors in this file.
    const Row_Value rows[] = {
        {},
        {value_tag<std::string>, {}, "a string too long for the small buffer of std::string"},
        {value_tag<std::string>, {}, "short"},
        {value_tag<f64>, {-0.0}},
        {value_tag<Integer>, {7}},
        {value_tag<Color_Rgba>, {0.25, 0.5, 0.75, 1}},
        {value_tag<std::array<bool, 3>>, {1, 0, 1}},
        {value_tag<Sampler_Mode>, {f64(Sampler_Mode::Mirrored_Nearest)}},
        {value_tag<Capture_Type_Set>, {f64(0x8000000000000000u)}},
    };
    std::vector<Parameter_Value> values;
    for (const Row_Value& row : rows) values.push_back(make_row_value(row));
    // Byte comparison of the kinds above (the variant's operator== would
    // compare all 121 kinds and double this file's compile time).
    auto same = [](const Parameter_Value& a, const Parameter_Value& b) {
        // The kinds must agree first; after this check std::get on b cannot throw, and get_if on b
        // cannot give memcmp a null pointer.
        if (a.index() != b.index()) return false;
        if (const std::string* s = std::get_if<std::string>(&a)) return *s == std::get<std::string>(b);
        // Gives true when a holds another kind, so in the joined calls below only the matching one
        // decides. A value of none of the listed kinds passes on its index alone. Bytes are used
        // because == treats -0.0 and 0.0 as equal.
        auto bytes_equal = [&]<class T>() {
            const T* x = std::get_if<T>(&a);
            return !x || std::memcmp(x, std::get_if<T>(&b), sizeof(T)) == 0;
        };
        return bytes_equal.operator()<f64>() && bytes_equal.operator()<Integer>() && bytes_equal.operator()<Color_Rgba>() &&
               bytes_equal.operator()<std::array<bool, 3>>() && bytes_equal.operator()<Sampler_Mode>() &&
               bytes_equal.operator()<Capture_Type_Set>();
    };
    for (size_t i = 0; i < values.size(); i++) {
        SCOPED_TRACE(i);
        const Parameter_Value& from = values[i];
        Parameter_Value copied(from);
        EXPECT_TRUE(same(copied, from));
        if (std::string* s = std::get_if<std::string>(&copied)) {
            (*s)[0] = '#';
            EXPECT_NE(std::get<std::string>(from)[0], '#');
        }
        // The move gets a copy of its own, since a moved-from string has no specified content and
        // from is still needed for the comparison.
        Parameter_Value source(from);
        Parameter_Value moved(std::move(source));
        EXPECT_TRUE(same(moved, from));
        Parameter_Value self(from);
        // Assigning a value to itself must keep it, by copy and by move. A string that gave up its
        // buffer before reading the source would lose its text here.
        Parameter_Value& alias = self;
        self = alias;
        EXPECT_TRUE(same(self, from));
        self = std::move(alias);
        EXPECT_TRUE(same(self, from));
        // Nine by nine pairs. Where the kinds differ, assignment has to destroy the old value,
        // construct the new one and change the tag; where they agree, it only replaces the value.
        for (size_t j = 0; j < values.size(); j++) {
            SCOPED_TRACE(j);
            Parameter_Value target(values[j]);
            target = from;
            EXPECT_TRUE(same(target, from));
            Parameter_Value moved_into(values[j]);
            Parameter_Value temporary(from);
            moved_into = std::move(temporary);
            EXPECT_TRUE(same(moved_into, from));
        }
    }
}

// Addresses are compared, not values: the result must be the field itself, so that a write through
// it changes the record.
TEST_F(Parameters, TypedFieldAccess) {
    EXPECT_EQ(&parameter_field<Vec3>(node, P_Wind), &sim->wind);
    EXPECT_EQ(&parameter_field<Capture_Type_Set>(node, P_Captures), &sim->captures);
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, P_Tint);
    EXPECT_EQ(p.index(), value_tag<Color_Rgb>);
    EXPECT_EQ(std::get<Color_Rgb*>(p), &sim->tint);
}

// Each EXPECT_DEATH body runs in a child process, so the parent goes on and deletes the node at
// the end. In the threadsafe style the child starts the test program again and repeats this test
// from its beginning, building its own registry and node.
TEST(ParameterDeathTest, WrongKindAndUnhandledTypes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Registry registry = make_test_registry();
    Node* node = new_node(Node_Kind::Simulation, registry);
    EXPECT_DEATH(parameter_field<f64>(node, P_Steps), "Parameter 'steps' holds 'Integer', not 'f64'");
    EXPECT_DEATH(get_component_as_normalized_f64(node, P_Notes, 0), "unhandled generic type string");
    EXPECT_DEATH(set_component_from_normalized_f64(node, P_Captures, 0, 0.5), "unhandled generic type Capture_Type_Set");
    EXPECT_DEATH(get_parameter_array_info(node, P_Speed), "not an enumeration");
    delete_node(node);
}

// A leading #modulator_base or #attention is dropped and the next word is the name. Spaces and
// tabs both separate words, and text after the name is ignored. An entry such as
// #modulator_output, with no name behind the tag, comes back whole.
TEST(ParameterNames, StripTags) {
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {"#modulator_base value", "value"},
        {"#attention expressions.0 Changing this resets the others", "expressions.0"},
        {"#attention   adv_mode", "adv_mode"},
        {"#attention\tadv_mode\t", "adv_mode"},
        {"#modulator_output", "#modulator_output"},
        {"#noise_preview", "#noise_preview"},
        {"speed", "speed"},
    };
    for (auto c : cases) EXPECT_EQ(strip_parameter_name_tags(c.entry), c.name) << c.entry;
}

TEST(FieldLookup, PathsIndicesAndNamedArrays) {
    const Type_Info& sim = type_of<Node_Test_Sim>();
    Field_Lookup f = find_field_path(sim, "subs.2.seed");
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_EQ(f.type, &type_of<Integer>());
    Field_Lookup subs = find_field(sim, "subs");
    // The offsets add up along the path: the start of subs, two whole Sub elements, then seed
    // within its Sub.
    EXPECT_EQ(f.offset, subs.offset + 2 * sizeof(Sub) + find_field(type_of<Sub>(), "seed").offset);
    // A whole number in any of the base prefixes.
    EXPECT_EQ(find_field_path(sim, "subs.0x2.seed").offset, f.offset);
    EXPECT_EQ(find_field_path(sim, "subs.+0b10.seed").offset, f.offset);
    // Named arrays are indexable and keep their element type.
    Field_Lookup blue = find_field_path(sim, "tint.2");
    ASSERT_TRUE(blue.ok());
    EXPECT_EQ(blue.type, &type_of<f64>());
    EXPECT_EQ(find_field_path(sim, "size.1").type, &type_of<Integer>());
    EXPECT_EQ(find_field(sim, "wave").type, &type_of<Waveform>());
    EXPECT_EQ(find_field_path(sim, "tint.3").error, "Array index (3) is greater than length (3) on 'Color_Rgb'");
    // Integer counts as a leaf: C++ code can use its value member, but a path cannot go into it.
    EXPECT_EQ(find_field_path(sim, "steps.value").error, "Couldn't find field 'value' on 'Integer'");
    // Distinct types for the same layout.
    EXPECT_NE(&type_of<Color_Rgb>(), &type_of<Vec3>());
    // Comparing addresses works as a type test because type_of returns the same object each time
    // it is asked for a type.
    EXPECT_NE(&type_of<Color_Rgb>(), &type_of<Color_Rgb_Gradient>());
    EXPECT_NE(&type_of<Min_Max_Int>(), &type_of<Min_Max_Float>());
    EXPECT_EQ((type_of<std::array<Integer, 3>>().name), "[3]Integer");
    EXPECT_EQ(type_of<Sampler_Mode>().size, 4u);
    EXPECT_EQ(type_of<Node_Traversal_Direction>().size, 8u);
    EXPECT_EQ(type_of<Color_Space>().enumeration->names[2], "HSV");
}

} // namespace
} // namespace graph_test
