#pragma once
// The row form of node descriptors.
//
// The node descriptors are laid down as constant plain data: one row per
// parameter in descriptor order (which reads like the parameter table
// itself), pin rows and one descriptor row per node type. Plain data compile
// quickly and need no start-up code; `make_node_info` turns a descriptor row
// into the `Node_Info` the registry holds. Tests build altered copies of the
// real descriptors from the same rows.
//
// A row's default names its value type through its maker: `real(0.1)`,
// `real3(0, 0, 1.508)`, `integer(128)`, `integer3(...)`, `min_max_float(0,
// 100)`, `min_max_int`, `image_dimensions`, `rgb`, `rgba`, `rgba_gradient`,
// `flag(true)`, `text("density")`, `enumerator(Waveform::Sine)` and
// `capture_types()` (the empty set).

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

#include "graph/graph.h"

namespace graph {

enum class Row_Flags : uint8_t {
    Overridable, // the parameter editor offers automation and a parameter pin
    Static,      // it offers neither
};

// A default value: the `Parameter_Value` tag of its type and up to four
// components (whole numbers, booleans and enumerator values as reals), or a text.
struct Row_Value {
    size_t tag = 0;
    std::array<f64, 4> v{};
    const char* text = "";
};

constexpr Row_Value flag(bool b) { return {value_tag<bool>, {b ? 1.0 : 0.0}}; }
constexpr Row_Value real(f64 x) { return {value_tag<f64>, {x}}; }
constexpr Row_Value real3(f64 x, f64 y, f64 z) { return {value_tag<Vec3>, {x, y, z}}; }
constexpr Row_Value integer(f64 x) { return {value_tag<Integer>, {x}}; }
constexpr Row_Value integer3(f64 x, f64 y, f64 z) { return {value_tag<std::array<Integer, 3>>, {x, y, z}}; }
constexpr Row_Value min_max_float(f64 lo, f64 hi) { return {value_tag<Min_Max_Float>, {lo, hi}}; }
constexpr Row_Value min_max_int(f64 lo, f64 hi) { return {value_tag<Min_Max_Int>, {lo, hi}}; }
constexpr Row_Value image_dimensions(f64 w, f64 h) { return {value_tag<Image_Dimensions>, {w, h}}; }
constexpr Row_Value rgb(f64 r, f64 g, f64 b) { return {value_tag<Color_Rgb>, {r, g, b}}; }
constexpr Row_Value rgba(f64 r, f64 g, f64 b, f64 a) { return {value_tag<Color_Rgba>, {r, g, b, a}}; }
constexpr Row_Value rgba_gradient(f64 r, f64 g, f64 b, f64 a) { return {value_tag<Color_Rgba_Gradient>, {r, g, b, a}}; }
constexpr Row_Value text(const char* s) { return {value_tag<std::string>, {}, s}; }
constexpr Row_Value capture_types() { return {value_tag<Capture_Type_Set>}; }
template <class E> constexpr Row_Value enumerator(E value) {
    static_assert(std::is_enum_v<E>);
    return {value_tag<E>, {f64(static_cast<std::underlying_type_t<E>>(value))}};
}

struct Parameter_Row {
    const char* name;
    const char* label;
    Row_Value default_value;
    std::array<f64, 2> bounds;
    Parameter_Bounds_Mode bounds_mode;
    const char* unit;
    f64 power;
    Row_Flags flags;
    const char* description;
};

// The value a row's default stands for.
Parameter_Value make_row_value(const Row_Value& value);

enum class Pin_Links : uint8_t {
    Any_Links, // any number of links
    Singleton, // at most one link
};

// A registered pin descriptor: never unique, parameter index and extra id 0.
struct Pin_Row {
    const char* label;
    const char* description;
    Pin_Links links;
    std::span<const Node_Kind> compatible_types; // empty: worked out from the registry
};

// The constant data of one node type's descriptor.
struct Descriptor_Row {
    const char* label = "";
    Node_Vtable vtable{};
    const char* description = "";
    std::span<const char* const> tabs;
    std::span<const Pin_Row> inputs;
    std::span<const Pin_Row> outputs;
    std::span<const Parameter_Row> parameters;
    i64 max_instances = 0; // 0 = no limit
    bool toggleable = false;
};

// Appends one `Parameter_Info` per row to `info.parameters`, in row order.
void add_parameters(Node_Info& info, std::span<const Parameter_Row> rows);

// The descriptor that the rows lay down, before registry completion.
Node_Info make_node_info(const Descriptor_Row& row);

} // namespace graph
