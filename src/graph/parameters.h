#pragma once
// Parameter values and parameter access.
//
// A node type's parameters are plain fields of its node record, described by
// `Parameter_Info` records in the type's `Node_Info`. The variant of a
// parameter's default value is its value kind, and the field has exactly
// that C++ type (checked at registration). `Integer`, the colours, the
// gradient colours, the min/max pairs and the image dimensions are types of
// their own, distinct from plain f64 arrays: pin rules and type checks
// depend on it.
//
// [SECTION] Value types
// [SECTION] Parameter_Value
// [SECTION] Parameter_Info
// [SECTION] Normalised view
// [SECTION] Access through a node

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "graph/enums.h"
#include "graph/types.h"

namespace graph {

struct Node;

// [SECTION] Value types

// A whole number held in a 64-bit float; nothing here rounds it.
struct Integer {
    f64 value = 0;
    bool operator==(const Integer&) const = default;
};

// A fixed array with a type of its own (Tag names it).
template <class Tag, class E, size_t N> struct Named_Array {
    E v[N]{};
    E& operator[](size_t i) { return v[i]; }
    const E& operator[](size_t i) const { return v[i]; }
    static constexpr size_t size() { return N; }
    bool operator==(const Named_Array&) const = default;
};

struct Min_Max_Int_Tag { static constexpr std::string_view name = "Min_Max_Int"; };
struct Min_Max_Float_Tag { static constexpr std::string_view name = "Min_Max_Float"; };
struct Image_Dimensions_Tag { static constexpr std::string_view name = "Image_Dimensions"; };
struct Color_Rgb_Tag { static constexpr std::string_view name = "Color_Rgb"; };
struct Color_Rgba_Tag { static constexpr std::string_view name = "Color_Rgba"; };
struct Color_Rgb_Gradient_Tag { static constexpr std::string_view name = "Color_Rgb_Gradient"; };
struct Color_Rgba_Gradient_Tag { static constexpr std::string_view name = "Color_Rgba_Gradient"; };

using Min_Max_Int = Named_Array<Min_Max_Int_Tag, f64, 2>;          // minimum, maximum (whole numbers)
using Min_Max_Float = Named_Array<Min_Max_Float_Tag, f64, 2>;      // minimum, maximum
using Image_Dimensions = Named_Array<Image_Dimensions_Tag, Integer, 2>; // width, height
using Color_Rgb = Named_Array<Color_Rgb_Tag, f64, 3>;
using Color_Rgba = Named_Array<Color_Rgba_Tag, f64, 4>;
// A colour that takes its value from a gradient node linked to its parameter pin.
using Color_Rgb_Gradient = Named_Array<Color_Rgb_Gradient_Tag, f64, 3>;
using Color_Rgba_Gradient = Named_Array<Color_Rgba_Gradient_Tag, f64, 4>;

// Plain real vectors (components X, Y, Z, W).
using Vec2 = std::array<f64, 2>;
using Vec3 = std::array<f64, 3>;
using Vec4 = std::array<f64, 4>;

const Type_Info& mv_reflect(const Integer*);
const Type_Info& mv_reflect(const Capture_Type_Set*);
template <class Tag, class E, size_t N> const Type_Info& mv_reflect(const Named_Array<Tag, E, N>*) {
    static const Type_Info info = make_array_type(Tag::name, type_of<E>(), N, sizeof(Named_Array<Tag, E, N>));
    return info;
}

// [SECTION] Parameter_Value

#define MV_PARAMETER_ENUM_ALTERNATIVE_(E) E,

// The value of a parameter. The variant index is the value's tag: 0 no
// value, 1-4 bool..[4]bool, 5-8 f64..[4]f64, 9 string, 10-13
// Integer..[4]Integer, 14-20 the named arrays, 21-119 the enumeration kinds
// in the order of MV_GRAPH_ENUMERATIONS, 120 Capture_Type_Set. Project files
// and the tables of other packages use these numbers: append, never reorder.
using Parameter_Value_Variant = std::variant<std::monostate,                                                   //
    bool, std::array<bool, 2>, std::array<bool, 3>, std::array<bool, 4>,                              //
    f64, Vec2, Vec3, Vec4,                                                                            //
    std::string,                                                                                      //
    Integer, std::array<Integer, 2>, std::array<Integer, 3>, std::array<Integer, 4>,                  //
    Min_Max_Int, Min_Max_Float, Image_Dimensions, Color_Rgb, Color_Rgba, Color_Rgb_Gradient, Color_Rgba_Gradient, //
    MV_GRAPH_ENUMERATIONS(MV_PARAMETER_ENUM_ALTERNATIVE_)                                             //
    Capture_Type_Set>;
#undef MV_PARAMETER_ENUM_ALTERNATIVE_

// A std::variant (std::get, std::get_if, std::visit and index() work on it)
// whose copy, move and destruction are compiled once, in parameters.cpp: a
// variant of 121 alternatives is costly to instantiate in every file that
// copies descriptors.
struct Parameter_Value : Parameter_Value_Variant {
    using Parameter_Value_Variant::Parameter_Value_Variant;
    Parameter_Value() noexcept;
    Parameter_Value(const Parameter_Value& other);
    Parameter_Value(Parameter_Value&& other) noexcept;
    Parameter_Value& operator=(const Parameter_Value& other);
    Parameter_Value& operator=(Parameter_Value&& other) noexcept;
    ~Parameter_Value();
};

static_assert(std::variant_size_v<Parameter_Value_Variant> == 121);

namespace detail {
template <class T, class V> struct Variant_Index;
template <class T, class... Ts> struct Variant_Index<T, std::variant<Ts...>> {
    static constexpr size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        for (size_t i = 0; i < sizeof...(Ts); i++)
            if (same[i]) return i;
        return sizeof...(Ts);
    }();
};
template <class V> struct Pointer_Variant;
template <class... Ts> struct Pointer_Variant<std::variant<std::monostate, Ts...>> {
    using type = std::variant<std::monostate, Ts*...>;
};
} // namespace detail

// The tag of value type T.
template <class T> constexpr size_t value_tag = detail::Variant_Index<T, Parameter_Value_Variant>::value;

static_assert(value_tag<bool> == 1 && value_tag<f64> == 5 && value_tag<std::string> == 9);
static_assert(value_tag<Integer> == 10 && value_tag<Min_Max_Int> == 14 && value_tag<Color_Rgba_Gradient> == 20);
static_assert(value_tag<Color_Space> == 21 && value_tag<Curve_Interpolation> == 22 && value_tag<Quality_Level> == 27);
static_assert(value_tag<Dir_Light_Definition_Type> == 42 && value_tag<Modifier_Type> == 44);
static_assert(value_tag<Resample_Filter> == 106 && value_tag<Camera_Coordinate_Space> == 107);
static_assert(value_tag<Node_Traversal_Direction> == 109 && value_tag<Animation_Mask_Mode> == 116);
static_assert(value_tag<Export_Image_Mode> == 117 && value_tag<Sampler_Mode> == 119);
static_assert(value_tag<Capture_Type_Set> == 120);

// A typed pointer to a parameter field: the same tags, each holding T*.
using Parameter_Value_Ptr = detail::Pointer_Variant<Parameter_Value_Variant>::type;

// The type description of a value's variant; null for no value.
const Type_Info* value_type_info(const Parameter_Value& value);
const Type_Info* value_tag_type_info(size_t tag);

// [SECTION] Parameter_Info

enum class Parameter_Bounds_Mode : int64_t { Unbounded = 0, Bounded = 1, Bound_Upper = 2, Bound_Lower = 3 };

// One parameter of a node type. Descriptor data fill the fields up to
// `power` (designated initialisers in this order); the registry completes
// `offset` and `field_type` from `name`, an empty `label`, a zero `power`,
// colour bounds and `is_static` for strings. Descriptors build rows with
// `parameter(...)` below.
struct Parameter_Info {
    std::string name;        // field path in the node record, also the key in project files
    std::string label;       // display name
    std::string description; // help text
    std::string unit;        // "%", "s", "Hz", ... or empty
    u64 offset = 0;          // byte position of the field in the node record
    bool is_static = false;  // takes no override (no automation, no parameter pin)
    Parameter_Value default_value;
    std::array<f64, 2> bounds{}; // lower, upper: the range of the normalised view
    Parameter_Bounds_Mode bounds_mode = Parameter_Bounds_Mode::Unbounded;
    f64 power = 0; // response exponent of the normalised view; 0 counts as 1
    const Type_Info* field_type = nullptr; // the field's type, filled by the registry
};

// A parameter row of a descriptor, in the column order of the descriptor
// tables: name, label, default, bounds, bounds mode, unit, description,
// then the power and static flag that the tables write at the start of the
// description.
Parameter_Info parameter(std::string name, std::string label, Parameter_Value default_value,
                         std::array<f64, 2> bounds = {}, Parameter_Bounds_Mode bounds_mode = Parameter_Bounds_Mode::Unbounded,
                         std::string unit = {}, std::string description = {}, f64 power = 0, bool is_static = false);

// [SECTION] Normalised view

// The type a parameter's components are handled in.
enum class Value_Type : uint8_t {
    None,           // no value
    Bool,
    F64,            // f64 and Integer
    F64_2,          // [2]f64, [2]Integer, Min_Max_Int, Min_Max_Float, Image_Dimensions
    F64_3,          // [3]f64, [3]Integer, Color_Rgb, Color_Rgb_Gradient
    F64_4,          // [4]f64, [4]Integer, Color_Rgba, Color_Rgba_Gradient
    Parameter_Enum, // every enumeration kind
    String,
    Bool_2,
    Bool_3,
    Bool_4,
    Capture_Type_Set,
};

Value_Type get_parameter_value_type(const Parameter_Info& info);
Value_Type value_type_of_tag(size_t tag);
std::string_view value_type_name(Value_Type type);
// 2, 3 or 4 for the real arrays, 1 for everything else.
int component_count(Value_Type type);
// Whether components can be read and written in normalised form (the value
// types that automation and pin modulation can drive).
bool has_normalized_form(Value_Type type);

// The response curve over bounds lo..hi with power p (0 counts as 1).
// Not clamped: values outside the bounds give results outside 0..1. Where
// the plain formula has no number it stays finite: degenerate bounds
// (lo == hi) give 0, a base below zero keeps its sign under the power, and
// an upper bound of 0 in a range split at zero contributes nothing above it.
f64 normalize_value(f64 x, std::array<f64, 2> bounds, f64 power);
// The inverse; t is clamped to 0..1 first (NaN becomes 0).
f64 denormalize_value(f64 t, std::array<f64, 2> bounds, f64 power);

// [SECTION] Access through a node
// The parameter index is the position in the node's `info->parameters`.

const Parameter_Info& parameter_info(const Node* node, i64 index);
Parameter_Value_Ptr get_parameter_value_ptr(Node* node, i64 index);
[[noreturn]] void parameter_field_kind_mismatch(const Node* node, i64 index, size_t wanted_tag);
// The field of parameter `index` as a T; a different kind is fatal.
template <class T> T& parameter_field(Node* node, i64 index) {
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    T** field = std::get_if<T*>(&p);
    if (!field) [[unlikely]]
        parameter_field_kind_mismatch(node, index, value_tag<T>);
    return **field;
}
// The current value of a parameter as a `Parameter_Value` (a copy).
Parameter_Value get_parameter_value(Node* node, i64 index);

// The bounds in force: the node's bounds override, else the descriptor's.
std::array<f64, 2> get_parameter_bounds(const Node* node, i64 index);
f64 normalize_parameter_value(const Node* node, i64 index, f64 x);
f64 denormalize_parameter_value(const Node* node, i64 index, f64 t);
// One component in normalised form; types without a normalised form are fatal.
f64 get_component_as_normalized_f64(Node* node, i64 index, int component);
void set_component_from_normalized_f64(Node* node, i64 index, int component, f64 t);

// Component labels ("X", "Y", "Z"; "R", "G", "B", "A"; "W", "H") of the
// parameter's kind, else of its value type, else none.
std::span<const std::string_view> get_parameter_component_labels(const Node* node, i64 index);
// Stores an enumerator value into an enumeration field; other kinds stay.
void set_parameter_value(Node* node, i64 index, i64 value);
// The enumerator value of an enumeration field (0 for other kinds).
i64 get_parameter_enum_value(Node* node, i64 index);
// The enumerator names of an enumeration parameter; other kinds are fatal.
std::span<const std::string_view> get_parameter_array_info(const Node* node, i64 index);
void set_parameter_to_default(Node* node, i64 index);

// The real and whole-number components of a parameter's field (f64,
// Integer and their arrays, the min/max pairs, image sizes and colours):
// their count, and pointers to them in `out`. 0 for every other kind.
int parameter_number_fields(Node* node, i64 index, std::array<f64*, 4>& out);
// What `repair_parameter_value` did.
enum class Value_Repair : uint8_t { None, Clamped, Reset };
// Holds a value from outside (a project file) to what its parameter admits:
// a component that is no finite number resets the whole parameter to its
// default; otherwise each component beyond an end of the descriptor's
// bounds that the bounds mode holds entered values to is moved onto it
// (`Bounded` both ends, `Bound_Upper` the upper, `Bound_Lower` the lower,
// `Unbounded` none).
Value_Repair repair_parameter_value(Node* node, i64 index);
// Strings compare as text, every other kind byte for byte (-0.0 != 0.0).
bool is_parameter_default(Node* node, i64 index);
// Same node: nothing. Nodes of different types: fatal.
void copy_parameter(Node* source, Node* destination, i64 index);

// The parameter name an entry of a `get_parameters` list refers to:
// "#attention name warning..." and "#modulator_base name" give the name,
// anything else comes back unchanged.
std::string_view strip_parameter_name_tags(std::string_view entry);

} // namespace graph
