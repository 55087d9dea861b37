// Stored names and numeric values of the node parameter enumerations.
#include "graph/node_enums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace graph {
namespace {

// One enumeration seen through its values as i64, so that the checks below
// are compiled once rather than once per enumeration.
struct Enum_Access {
    std::string_view type_name;
    std::size_t count;
    std::string_view (*name)(std::int64_t value);
    // enum_from_name on a variable that holds *value before the call.
    bool (*from_name)(std::string_view name, std::int64_t* value);
};

template <Node_Enum E> Enum_Access access_of() {
    return {Enum_Traits<E>::type_name, enum_count<E>(),
            [](std::int64_t value) { return enum_name(static_cast<E>(value)); },
            [](std::string_view name, std::int64_t* value) {
                E e = static_cast<E>(*value);
                const bool found = enum_from_name(name, &e);
                *value = std::int64_t(e);
                return found;
            }};
}

// Every enumeration: names are unique, each value's name maps back to that value, a value
// past the last enumerator has no name, and look-up is exact (no case folding, no trimming).
void check_enum_round_trip(const Enum_Access& e) {
    SCOPED_TRACE(std::string(e.type_name));
    std::set<std::string_view> seen;
    ASSERT_GT(e.count, 0u);
    const std::int64_t past_the_end = std::int64_t(e.count);
    for (std::int64_t value = 0; value < past_the_end; ++value) {
        const std::string_view name = e.name(value);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
        std::int64_t back = past_the_end;
        ASSERT_TRUE(e.from_name(name, &back)) << name;
        EXPECT_EQ(back, value) << name;

        std::int64_t unchanged = value;
        const std::string padded = std::string(name) + " ";
        EXPECT_FALSE(e.from_name(std::string_view(padded), &unchanged));
        EXPECT_EQ(unchanged, value);
    }
    EXPECT_EQ(e.name(past_the_end), std::string_view());
    std::int64_t unchanged = 0;
    EXPECT_FALSE(e.from_name(std::string_view(), &unchanged));
    EXPECT_EQ(unchanged, 0);
}

TEST(Node_Enums, every_enumeration_round_trips_by_name) {
    std::size_t count = 0;
#define MV_CHECK(E) \
    check_enum_round_trip(access_of<E>()); \
    ++count;
    MV_NODE_ENUMS(MV_CHECK)
#undef MV_CHECK
    EXPECT_EQ(count, node_enum_count);
}

// Values other code depends on: simulator codes, defaults that are not the first
// enumerator, the two source lists that differ by one, and names with unusual spelling.
TEST(Node_Enums, values_and_stored_names) {
    struct Case {
        std::string_view stored;
        int value;
        std::string_view expected_name;
        int expected_value;
    };
    const Case cases[] = {
        {enum_name(Tonemapping_Mode::Lottes), int(Tonemapping_Mode::Lottes), "Lottes", 8},
        {enum_name(Master_Scale::X_1), int(Master_Scale::X_1), "X_1", 4},
        {enum_name(Master_Scale::X_0_0001), int(Master_Scale::X_0_0001), "X_0_0001", 0},
        {enum_name(Animation_Mask_Mode::Transformed_Meshes), int(Animation_Mask_Mode::Transformed_Meshes),
         "Transformed_Meshes", 5},
        {enum_name(Modulation_Source_Elements_Combustion::Noise), int(Modulation_Source_Elements_Combustion::Noise),
         "Noise", 16},
        {enum_name(Masking_Source_Elements_Combustion::Noise), int(Masking_Source_Elements_Combustion::Noise),
         "Noise", 17},
        {enum_name(Capture_Type::SixPoint), int(Capture_Type::SixPoint), "SixPoint", 24},
        {enum_name(Capture_Type::Smoke_mask), int(Capture_Type::Smoke_mask), "Smoke_mask", 19},
        {enum_name(Burst_Distribution_Shape::Box_Evenly_distributed_on_X),
         int(Burst_Distribution_Shape::Box_Evenly_distributed_on_X), "Box_Evenly_distributed_on_X", 1},
        {enum_name(Burst_Trigger_Order::Simultaneous), int(Burst_Trigger_Order::Simultaneous), "Simultaneous", 10},
        {enum_name(Color_Space::sRGB), int(Color_Space::sRGB), "sRGB", 0},
        {enum_name(Color_Remap_Dither_type::Bayer_4x4), int(Color_Remap_Dither_type::Bayer_4x4), "Bayer_4x4", 2},
        {enum_name(Particle_Blur_Type::Assymmetric), int(Particle_Blur_Type::Assymmetric), "Assymmetric", 2},
        {enum_name(Primitive_Emit_Type::Ellipsoid), int(Primitive_Emit_Type::Ellipsoid), "Ellipsoid", 10},
        {enum_name(Export_Component_Mode::RGBA), int(Export_Component_Mode::RGBA), "RGBA", 3},
        {enum_name(CoordinateSystem::Z_Up_Right_Handed), int(CoordinateSystem::Z_Up_Right_Handed),
         "Z_Up_Right_Handed", 3},
        {enum_name(Resample_Filter::Quadratic), int(Resample_Filter::Quadratic), "Quadratic", 3},
        {enum_name(Waveform::Custom), int(Waveform::Custom), "Custom", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stored, c.expected_name);
        EXPECT_EQ(c.value, c.expected_value) << c.expected_name;
    }
    EXPECT_EQ(enum_count<Capture_Type>(), 25u);
    EXPECT_EQ(enum_count<Masking_Source_Elements_Combustion>(), 18u);
    EXPECT_EQ(enum_count<Modulation_Source_Elements_Combustion>(), 18u);
    EXPECT_EQ(Enum_Traits<Tonemapping_Mode>::type_name, "Tonemapping_Mode");
}

TEST(Node_Enums, lookup_is_case_sensitive_and_keeps_the_value_on_failure) {
    Color_Space space = Color_Space::HSV;
    EXPECT_FALSE(enum_from_name("srgb", &space));
    EXPECT_FALSE(enum_from_name("SRGB", &space));
    EXPECT_EQ(space, Color_Space::HSV);
    EXPECT_TRUE(enum_from_name("sRGB", &space));
    EXPECT_EQ(space, Color_Space::sRGB);

    // A value read from a damaged file has no name and is written as the empty text.
    EXPECT_EQ(enum_name(static_cast<Upscaler_Setting>(200)), "");
    EXPECT_EQ(enum_name(static_cast<Resample_Filter>(-1)), "");
}

TEST(Node_Enums, storage_widths) {
    // Node record fields of these types are one byte, except the VDB resample filter.
#define MV_CHECK_WIDTH(E) \
    if (!std::is_same_v<E, Resample_Filter>) {    \
        EXPECT_EQ(sizeof(E), 1u) << #E;           \
    }
    MV_NODE_ENUMS(MV_CHECK_WIDTH)
#undef MV_CHECK_WIDTH
    EXPECT_EQ(sizeof(Resample_Filter), 4u);
    EXPECT_TRUE(std::is_signed_v<std::underlying_type_t<Resample_Filter>>);
}

TEST(Node_Enums, capture_type_set_bits_follow_the_enumeration) {
    Capture_Type_Set set;
    EXPECT_EQ(set.bits, 0u);
    set = capture_type_set_with(set, Capture_Type::SixPoint, true);
    set = capture_type_set_with(set, Capture_Type::Render_All, true);
    EXPECT_EQ(set.bits, (std::uint64_t(1) << 24) | 1u);
    EXPECT_TRUE(capture_type_set_has(set, Capture_Type::SixPoint));
    EXPECT_FALSE(capture_type_set_has(set, Capture_Type::Depth));
    set = capture_type_set_with(set, Capture_Type::SixPoint, false);
    EXPECT_EQ(set, Capture_Type_Set{1u});
}

} // namespace
} // namespace graph
