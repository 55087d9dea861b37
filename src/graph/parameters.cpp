/*
 * Reads, writes, converts and checks node parameters whose kinds are known only at run time. The
 * default value in a parameter's descriptor is a variant, and the index of the alternative it
 * holds is the tag that selects the typed field pointer, the value type, the labels and the
 * enumeration names. Most procedures fetch that pointer with get_parameter_value_ptr and visit it,
 * so they work directly on the field inside the node's record. Real components are stored in the
 * parameter's own units and pass to and from a 0 to 1 view through the node's bounds and the
 * descriptor's power. Field offsets must be resolved in the descriptor before a field is accessed.
 */
#include "graph/parameters.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/context.h"
#include "graph/graph.h"

namespace graph {

// [SECTION] Value types

const Type_Info& mv_reflect(const Integer*) {
    // Built on the first call and kept until the program ends, so tables may hold its address.
    static const Type_Info info = make_scalar_type("Integer", Type_Kind::Scalar, sizeof(Integer));
    return info;
}

const Type_Info& mv_reflect(const Capture_Type_Set*) {
    static const Type_Info info = make_scalar_type("Capture_Type_Set", Type_Kind::Scalar, sizeof(Capture_Type_Set));
    return info;
}

// [SECTION] Parameter_Value copies
// std::variant's own copy and move construct the alternative through one
// nested union constructor per alternative before it: for 121 alternatives
// that is some 7,000 functions, over a minute of compile time. Here every
// alternative but the string is trivially copyable, so a copy is the string's
// copy or the variant's bytes (the alternative and its index), which is what
// the variant's own copy leaves in memory for such an alternative.

namespace {

// The primary template has no body, so the test compiles for a std::variant and for nothing else.
template <class V> struct Only_String_Is_Nontrivial;
template <class... Ts> struct Only_String_Is_Nontrivial<std::variant<Ts...>> {
    // The fold covers the whole list of alternatives: one type that is neither a string nor
    // trivially copyable makes it false and stops the build at the assertion.
    static constexpr bool value = ((std::is_same_v<Ts, std::string> || std::is_trivially_copyable_v<Ts>) && ...);
};
static_assert(Only_String_Is_Nontrivial<Parameter_Value_Variant>::value,
              "a new alternative that is not trivially copyable needs its own case in the copies below");

// `to` must hold no string (its old alternative is not destroyed) and
// `from` must hold none either (its string would be shared).
void copy_trivial_alternative(Parameter_Value_Variant& to, const Parameter_Value_Variant& from) {
    // The bytes include the variant's index, so `to` changes its kind along with its value.
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(Parameter_Value_Variant));
}

// Ends a held string, leaving no value, so bytes may be copied over it.
void drop_string(Parameter_Value_Variant& v) {
    // The emplace runs the string's destructor. The other alternatives are trivially copyable and
    // so have no destructor work to skip.
    if (std::holds_alternative<std::string>(v)) v.emplace<std::monostate>();
}

} // namespace

Parameter_Value::Parameter_Value() noexcept = default;

// The base starts out empty, which meets the rule of copy_trivial_alternative that the target
// holds no string. A string gets its own copy of the text.
Parameter_Value::Parameter_Value(const Parameter_Value& other) : Parameter_Value_Variant() {
    if (const std::string* s = std::get_if<std::string>(&other)) emplace<std::string>(*s);
    else copy_trivial_alternative(*this, other);
}

// A moved-from string leaves the source still holding the string alternative, with unspecified
// text; for other kinds the source keeps its value. Being noexcept lets a growing std::vector move
// its elements instead of copying them.
Parameter_Value::Parameter_Value(Parameter_Value&& other) noexcept : Parameter_Value_Variant() {
    if (std::string* s = std::get_if<std::string>(&other)) emplace<std::string>(std::move(*s));
    else copy_trivial_alternative(*this, other);
}

Parameter_Value& Parameter_Value::operator=(const Parameter_Value& other) {
    // Needed for the byte copy: memcpy must not be given overlapping source and target.
    if (this == &other) return *this;
    if (const std::string* s = std::get_if<std::string>(&other)) {
        // Assigning to a string already held can reuse its storage; otherwise the string is
        // constructed in place of the old value.
        if (std::string* mine = std::get_if<std::string>(this)) *mine = *s;
        else emplace<std::string>(*s);
    } else {
        // A held string must end before bytes go over it, or its storage would leak.
        drop_string(*this);
        copy_trivial_alternative(*this, other);
    }
    return *this;
}

Parameter_Value& Parameter_Value::operator=(Parameter_Value&& other) noexcept {
    if (this == &other) return *this;
    if (std::string* s = std::get_if<std::string>(&other)) {
        if (std::string* mine = std::get_if<std::string>(this)) *mine = std::move(*s);
        else emplace<std::string>(std::move(*s));
    } else {
        // Same order as in the copy: end the old string first, then overwrite the bytes.
        drop_string(*this);
        copy_trivial_alternative(*this, other);
    }
    return *this;
}

// The base destroys whatever its index names. That works after a byte copy because the index was
// copied too and does not name a string.
Parameter_Value::~Parameter_Value() = default;

namespace {


// Builds the table from tag to type description, one entry per alternative in variant order. The
// empty alternative gets null, so readers of the table have to allow for that.
template <size_t... I> std::array<const Type_Info*, sizeof...(I)> make_tag_types(std::index_sequence<I...>) {
    auto one = []<size_t K>() -> const Type_Info* {
        using T = std::variant_alternative_t<K, Parameter_Value_Variant>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else return &type_of<T>();
    };
    return {one.template operator()<I>()...};
}

// Pointer to component k of an f64-based value, or null for other kinds.
template <class T> f64* f64_component(T& v, int k) {
    // A single number has component 0 and no other. For a Vec3, component 2 gives the address of
    // its third number and component 3 gives null; a bool gives null even for component 0.
    if constexpr (std::is_same_v<T, f64>) return k == 0 ? &v : nullptr;
    else if constexpr (std::is_same_v<T, Integer>) return k == 0 ? &v.value : nullptr;
    else if constexpr (detail::Std_Array<T>::value) {
        using E = typename detail::Std_Array<T>::element;
        // The sign is tested before the cast, since a negative k would turn into a huge unsigned
        // number.
        if (k < 0 || size_t(k) >= v.size()) return nullptr;
        if constexpr (std::is_same_v<E, f64>) return &v[size_t(k)];
        else if constexpr (std::is_same_v<E, Integer>) return &v[size_t(k)].value;
        else return nullptr;
    } else if constexpr (requires { T::size(); v.v[0]; }) {
        if (k < 0 || size_t(k) >= T::size()) return nullptr;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v.v[0])>, f64>) return &v.v[k];
        else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v.v[0])>, Integer>) return &v.v[k].value;
        else return nullptr;
    } else return nullptr;
}

// One procedure per tag that makes the typed pointer of that tag to a field.
// emplace, not the converting constructor: that would resolve the pointer
// type against all 121 alternatives and build it through one nested union
// constructor per alternative before it, for each of the 121 tags.
using Make_Field_Pointer = Parameter_Value_Ptr (*)(char* address);
template <size_t... I> constexpr std::array<Make_Field_Pointer, sizeof...(I)> make_field_pointers(std::index_sequence<I...>) {
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // fits the array.
    return {+[](char* address) {
        Parameter_Value_Ptr p;
        // Tag 0 stands for no value and leaves the pointer empty. For the other tags the address
        // is taken on trust as that of a field of the matching type.
        if constexpr (I != 0) p.template emplace<I>(reinterpret_cast<std::variant_alternative_t<I, Parameter_Value_Ptr>>(address));
        return p;
    }...};
}
// An index from the value variant is used to pick from the pointer variant, so the two lists must
// run in parallel. This compares just their lengths; their order has to be kept by hand.
static_assert(std::variant_size_v<Parameter_Value_Ptr> == std::variant_size_v<Parameter_Value_Variant>);

// Goes through the underlying type, so a negative enumerator keeps its sign.
template <class E> i64 enum_value(const E& e) { return i64(std::underlying_type_t<E>(e)); }

// A type without enumeration data counts as having no names, and the callers treat that as nothing
// to convert.
size_t enum_count_of(const Type_Info& t) { return t.enumeration ? t.enumeration->names.size() : 0; }

} // namespace

const Type_Info* value_type_info(const Parameter_Value& value) { return value_tag_type_info(value.index()); }

const Type_Info* value_tag_type_info(size_t tag) {
    static const auto table = make_tag_types(std::make_index_sequence<std::variant_size_v<Parameter_Value_Variant>>());
    // A tag past the end gives null instead of reading beyond the table; that includes the index
    // of a variant without a value, which is the largest size_t.
    return tag < table.size() ? table[tag] : nullptr;
}

// Fills in a descriptor without the place of its field. The offset and field type must be resolved
// before get_parameter_value_ptr accepts the parameter.
Parameter_Info parameter(std::string name, std::string label, Parameter_Value default_value, std::array<f64, 2> bounds,
                         Parameter_Bounds_Mode bounds_mode, std::string unit, std::string description, f64 power,
                         bool is_static) {
    Parameter_Info info;
    info.name = std::move(name);
    info.label = std::move(label);
    info.description = std::move(description);
    info.unit = std::move(unit);
    info.is_static = is_static;
    info.default_value = std::move(default_value);
    info.bounds = bounds;
    info.bounds_mode = bounds_mode;
    info.power = power;
    return info;
}

// [SECTION] Normalised view

Value_Type value_type_of_tag(size_t tag) {
    // The plain numbers are positions in the variant's list of alternatives, so inserting one
    // among them shifts the cases and they must be renumbered. Several tags share a value type: 5
    // and 10 are both F64.
    switch (tag) {
    case 0: return Value_Type::None;
    case 1: return Value_Type::Bool;
    case 2: return Value_Type::Bool_2;
    case 3: return Value_Type::Bool_3;
    case 4: return Value_Type::Bool_4;
    case 5: return Value_Type::F64;
    case 6: return Value_Type::F64_2;
    case 7: return Value_Type::F64_3;
    case 8: return Value_Type::F64_4;
    case 9: return Value_Type::String;
    case 10: return Value_Type::F64;
    case 11: return Value_Type::F64_2;
    case 12: return Value_Type::F64_3;
    case 13: return Value_Type::F64_4;
    case 14: case 15: case 16: return Value_Type::F64_2;
    case 17: case 19: return Value_Type::F64_3;
    case 18: case 20: return Value_Type::F64_4;
    case value_tag<Capture_Type_Set>: return Value_Type::Capture_Type_Set;
    // The alternatives between the numbered cases and Capture_Type_Set are taken to be
    // enumerations, and those after it have no value type. A new enumeration therefore belongs
    // before Capture_Type_Set.
    default: return tag < value_tag<Capture_Type_Set> ? Value_Type::Parameter_Enum : Value_Type::None;
    }
}

// The type comes from the descriptor's default, so it is the same for the nodes that share the
// descriptor, whatever value they hold.
Value_Type get_parameter_value_type(const Parameter_Info& info) { return value_type_of_tag(info.default_value.index()); }

std::string_view value_type_name(Value_Type type) {
    switch (type) {
    case Value_Type::None: return "none";
    case Value_Type::Bool: return "bool";
    case Value_Type::F64: return "f64";
    case Value_Type::F64_2: return "[2]f64";
    case Value_Type::F64_3: return "[3]f64";
    case Value_Type::F64_4: return "[4]f64";
    case Value_Type::Parameter_Enum: return "Parameter_Enum";
    case Value_Type::String: return "string";
    case Value_Type::Bool_2: return "[2]bool";
    case Value_Type::Bool_3: return "[3]bool";
    case Value_Type::Bool_4: return "[4]bool";
    case Value_Type::Capture_Type_Set: return "Capture_Type_Set";
    }
    // Reached when the number is not one of the enumerators.
    return "none";
}

int component_count(Value_Type type) {
    switch (type) {
    case Value_Type::F64_2: return 2;
    case Value_Type::F64_3: return 3;
    case Value_Type::F64_4: return 4;
    // Applies to what is not a group of reals. The bool arrays land here too, so Bool_3 counts as
    // one component.
    default: return 1;
    }
}

// Tells whether a value can be shown as numbers from 0 to 1, which is what add_parameter_pin
// requires for offering modulators. Bool arrays, strings, flag sets and no value cannot.
bool has_normalized_form(Value_Type type) {
    switch (type) {
    case Value_Type::Bool:
    case Value_Type::F64:
    case Value_Type::F64_2:
    case Value_Type::F64_3:
    case Value_Type::F64_4:
    case Value_Type::Parameter_Enum: return true;
    default: return false;
    }
}

namespace {
// A power that keeps the sign of a negative base instead of giving NaN.
f64 signed_pow(f64 base, f64 exponent) { return base < 0 ? -std::pow(-base, exponent) : std::pow(base, exponent); }
} // namespace

// Maps a value to its place between the bounds, bent by the power. With bounds 0..10 and power 2,
// the value 2.5 gives the square root of 0.25, so 0.5. The result is not clamped: 15 in 0..10 with
// power 1 gives 1.5.
f64 normalize_value(f64 x, std::array<f64, 2> bounds, f64 power) {
    const f64 lo = bounds[0], hi = bounds[1];
    // A power of zero counts as 1, since its reciprocal is used below.
    const f64 p = power == 0 ? 1.0 : power;
    // Equal bounds leave no range to divide by.
    if (hi == lo) return 0.0;
    if (lo >= 0) return signed_pow((x - lo) / (hi - lo), 1.0 / p);
    // With a negative lower bound the curve is split at zero and bent separately on both sides; z
    // is where zero lies. For -10..30 that is 10 / 40, so 0.25.
    const f64 z = -lo / (hi - lo);
    // Both signs cancel in x / lo, so the lower bound gives 0 and values near zero approach z. In
    // -10..30 with power 1, -5 gives 0.25 * (1 - 0.5), so 0.125.
    if (x < 0) return z * (1.0 - signed_pow(x / lo, 1.0 / p));
    // With an upper bound of zero, z is 1 and there is no positive side, so the division is
    // skipped.
    const f64 upper = hi == 0 ? 0.0 : signed_pow(x / hi, 1.0 / p);
    // In -10..30 with power 1, 15 gives 0.25 + 0.75 * 0.5, so 0.625.
    return z + (1.0 - z) * upper;
}

// The inverse of normalize_value for values inside the bounds. It clamps t first, so a value from
// outside the bounds does not survive the trip there and back but ends on the nearer bound.
f64 denormalize_value(f64 t, std::array<f64, 2> bounds, f64 power) {
    const f64 lo = bounds[0], hi = bounds[1];
    const f64 p = power == 0 ? 1.0 : power;
    // Written as a negated comparison because a comparison with NaN is false; t < 0 would let it
    // through.
    if (!(t >= 0)) t = 0; // NaN too
    if (t > 1) t = 1;
    if (hi == lo) return lo;
    if (lo >= 0) {
        // With bounds 0..10 and power 2, t = 0.5 gives u = 0.25 and the value 2.5. At t = 0 and t
        // = 1 the blend returns the bounds themselves.
        const f64 u = std::pow(t, p);
        return lo * (1.0 - u) + hi * u;
    }
    const f64 z = -lo / (hi - lo);
    // The negative side, where z is above zero: in -10..30 with power 1, 0.125 gives -10 * 0.5, so
    // -5.
    if (t < z) return lo * std::pow(1.0 - t / z, p);
    // With an upper bound of zero, z is 1 and t = 1 arrives here; the last line would then divide
    // zero by zero.
    if (1.0 - z <= 0) return hi;
    // In -10..30 with power 1, 0.625 gives 30 * (0.375 / 0.75), so 15.
    return hi * std::pow((t - z) / (1.0 - z), p);
}

// [SECTION] Access through a node

const Parameter_Info& parameter_info(const Node* node, i64 index) {
    // The index check for the accessors here, which reach the descriptor through this procedure.
    // The reference returned is valid as long as the node's descriptor.
    MV_ASSERT(node && node->info, "parameter access on a node without descriptor");
    MV_ASSERT(index >= 0 && size_t(index) < node->info->parameters.size(), "Parameter index %lld out of range on '%s' node",
              (long long)index, node->info->label.c_str());
    return node->info->parameters[size_t(index)];
}

Parameter_Value_Ptr get_parameter_value_ptr(Node* node, i64 index) {
    const Parameter_Info& info = parameter_info(node, index);
    // A parameter whose default holds no value has no field. The empty pointer returned is the
    // monostate case that the visitors below have to handle.
    if (info.default_value.index() == 0) return {};
    MV_ASSERT(info.field_type, "Parameter '%s' of '%s' has no resolved field (registry not completed)", info.name.c_str(),
              node->info->label.c_str());
    // The offset counts bytes from the start of the record, not from the Node, hence the char
    // pointer.
    char* address = static_cast<char*>(node->variant.record) + info.offset;
    static constexpr auto makers = make_field_pointers(std::make_index_sequence<std::variant_size_v<Parameter_Value_Ptr>>());
    // The tag of the default picks the pointer type, so the default must be of exactly the type of
    // the field it describes.
    return makers[info.default_value.index()](address);
}

// Names both kinds in the message; the "nothing" stands in where a tag has no type description and
// the pointer is null.
void parameter_field_kind_mismatch(const Node* node, i64 index, size_t wanted_tag) {
    const Parameter_Info& info = parameter_info(node, index);
    const Type_Info* wanted = value_tag_type_info(wanted_tag);
    const Type_Info* held = value_type_info(info.default_value);
    MV_PANIC("Parameter '%s' holds '%s', not '%s'", info.name.c_str(), held ? held->name.c_str() : "nothing",
             wanted ? wanted->name.c_str() : "nothing");
}

Parameter_Value get_parameter_value(Node* node, i64 index) {
    // A copy of the default holds the field's kind already; only the value
    // is stored over it (cheaper to compile than constructing each kind).
    Parameter_Value value = parameter_info(node, index).default_value;
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    // The copy and the pointer were both chosen by the same tag, so get_if finds the alternative
    // it asks for and is not tested for null. The result is detached from the node: changing it
    // does not change the field.
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>)
                *std::get_if<std::remove_pointer_t<decltype(field)>>(&value) = *field;
        },
        p);
    return value;
}

std::array<f64, 2> get_parameter_bounds(const Node* node, i64 index) {
    const Parameter_Info& info = parameter_info(node, index);
    auto it = node->bounds_overrides.find(index);
    // An override replaces both ends together; it is not combined with the descriptor's bounds.
    return it != node->bounds_overrides.end() ? it->second : info.bounds;
}

// The result depends on the bounds in force at the call, so a stored normalised number has to be
// converted again when they change, as set_parameter_bounds_override does for keys. The power
// comes from the descriptor and has no override.
f64 normalize_parameter_value(const Node* node, i64 index, f64 x) {
    return normalize_value(x, get_parameter_bounds(node, index), parameter_info(node, index).power);
}

// Because t is clamped, the value lies within the bounds now in force.
f64 denormalize_parameter_value(const Node* node, i64 index, f64 t) {
    return denormalize_value(t, get_parameter_bounds(node, index), parameter_info(node, index).power);
}

namespace {
// Component k of a real-based field; other kinds and components beyond the
// parameter's own are fatal.
template <class T> f64& real_component(T& field, const Node* node, i64 index, int component) {
    f64* c = f64_component(field, component);
    if (!c) {
        // Component 0 tells the two failures apart: if even that is missing, the kind has no
        // reals; otherwise the component number is out of range.
        if (!f64_component(field, 0)) MV_PANIC("unhandled generic type %s", type_of<T>().name.c_str());
        MV_PANIC("Component %d beyond the components of parameter '%s'", component,
                 parameter_info(node, index).name.c_str());
    }
    return *c;
}
} // namespace

// A bool gives 0 or 1 and an enumeration the middle of its band, both whatever the component asked
// for. Kinds without reals, such as strings, are fatal.
f64 get_component_as_normalized_f64(Node* node, i64 index, int component) {
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    return std::visit(
        [&](auto field) -> f64 {
            using P = decltype(field);
            if constexpr (std::is_same_v<P, std::monostate>) {
                MV_PANIC("unhandled generic type %s", "none");
            } else {
                using T = std::remove_pointer_t<P>;
                if constexpr (std::is_same_v<T, bool>) return *field ? 1.0 : 0.0;
                else if constexpr (std::is_enum_v<T>) {
                    const size_t n = enum_count_of(type_of<T>());
                    if (n == 0) return 0.0;
                    // The range is divided into one band per name, with the first name at the top.
                    // Of four names, value 0 gives 1 - 0.5 / 4 = 0.875 and value 3 gives 0.125.
                    // Taking the middle of the band lets set_component_from_normalized_f64 find
                    // the same value again despite rounding.
                    return 1.0 - (f64(enum_value(*field)) + 0.5) / f64(n);
                } else {
                    return normalize_parameter_value(node, index, real_component(*field, node, index, component));
                }
            }
        },
        p);
}

void set_component_from_normalized_f64(Node* node, i64 index, int component, f64 t) {
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    std::visit(
        [&](auto field) {
            using P = decltype(field);
            if constexpr (std::is_same_v<P, std::monostate>) {
                MV_PANIC("unhandled generic type %s", "none");
            } else {
                using T = std::remove_pointer_t<P>;
                // From 0.5 upwards is true, so the 0 and 1 written by the reading side come back
                // unchanged; NaN gives false.
                if constexpr (std::is_same_v<T, bool>) {
                    *field = t >= 0.5;
                } else if constexpr (std::is_enum_v<T>) {
                    const size_t n = enum_count_of(type_of<T>());
                    if (n == 0) return;
                    // Turns the scale round again: with four names, 0.875 gives position 0.5 and
                    // so value 0, and 0.125 gives 3.5 and so value 3.
                    const f64 position = f64(n) * (1.0 - t);
                    i64 i = 0;
                    // The upper end is tested before converting, because t = 0 gives position n,
                    // one past the last name, and because a number too large for i64 must not be
                    // cast. The result is used as the enumerator itself, which takes the names to
                    // be numbered from 0 without gaps.
                    if (position >= f64(n - 1)) i = i64(n - 1);
                    else if (position > 0) i = i64(std::trunc(position)); // NaN and negatives stay 0
                    *field = static_cast<T>(i);
                } else {
                    // t is clamped on the way, so values from outside 0 to 1 land on a bound. An
                    // Integer holds its number as f64 and receives it unrounded.
                    real_component(*field, node, index, component) = denormalize_parameter_value(node, index, t);
                }
            }
        },
        p);
}

std::span<const std::string_view> get_parameter_component_labels(const Node* node, i64 index) {
    // The tables are static because the returned span points into them after the call.
    static constexpr std::string_view xy[] = {"X", "Y"};
    static constexpr std::string_view xyz[] = {"X", "Y", "Z"};
    static constexpr std::string_view wh[] = {"W", "H"};
    static constexpr std::string_view rgb[] = {"R", "G", "B"};
    static constexpr std::string_view rgba[] = {"R", "G", "B", "A"};
    // Goes by the default's tag and not by the value type, since kinds of the same size can carry
    // different labels, as Vec3 and Color_Rgb do.
    const size_t tag = parameter_info(node, index).default_value.index();
    // The kind's own labels first (the constant table of component labels) ...
    switch (tag) {
    case value_tag<Vec2>: return xy;
    case value_tag<Vec3>: return xyz;
    case value_tag<std::array<Integer, 2>>: return xy;
    case value_tag<Image_Dimensions>: return wh;
    case value_tag<Color_Rgb>: return rgb;
    case value_tag<Color_Rgba>: return rgba;
    case value_tag<Color_Rgb_Gradient>: return rgb;
    case value_tag<Color_Rgba_Gradient>: return rgba;
    default: break;
    }
    // ... then those of the value type it is handled in.
    switch (value_type_of_tag(tag)) {
    case Value_Type::F64_2: return xy;
    case Value_Type::F64_3: return xyz;
    // An empty span tells the caller that there are no labels. Single numbers end here, and so do
    // groups of four without labels of their own.
    default: return {};
    }
}

// Writes enumerations; for other kinds the call does nothing. The value is the enumerator's own
// number and is not compared with the names, so the caller has to pass a valid one.
void set_parameter_value(Node* node, i64 index, i64 value) {
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                using T = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_enum_v<T>) *field = static_cast<T>(static_cast<std::underlying_type_t<T>>(value));
            }
        },
        p);
}

i64 get_parameter_enum_value(Node* node, i64 index) {
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    return std::visit(
        [&](auto field) -> i64 {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                using T = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_enum_v<T>) return enum_value(*field);
            }
            // Kinds that are not enumerations give 0 as well, so a caller that must tell them
            // apart has to look at the value type first.
            return 0;
        },
        p);
}

std::span<const std::string_view> get_parameter_array_info(const Node* node, i64 index) {
    const Parameter_Info& info = parameter_info(node, index);
    const Type_Info* type = value_type_info(info.default_value);
    // The null test covers a parameter without a value, whose tag has no type description.
    if (!type || type->kind != Type_Kind::Enum)
        MV_PANIC("Parameter '%s' of '%s' node is not an enumeration", info.name.c_str(), node->info->label.c_str());
    return type->enumeration->names;
}

// Restores the field and nothing else: pins, automation and bounds overrides stay.
void set_parameter_to_default(Node* node, i64 index) {
    const Parameter_Info& info = parameter_info(node, index);
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                using T = std::remove_pointer_t<decltype(field)>;
                *field = std::get<T>(info.default_value);
            }
        },
        p);
}

// Collects the addresses of the reals in a field, in component order, and returns how many there
// are. The pointers lead into the node's record, so writing through them changes the parameter.
// Places in `out` beyond the count are left untouched, and the array's four places are the most a
// kind may need.
int parameter_number_fields(Node* node, i64 index, std::array<f64*, 4>& out) {
    int n = 0;
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    std::visit(
        [&](auto field) {
            using P = decltype(field);
            if constexpr (!std::is_same_v<P, std::monostate>) {
                using T = std::remove_pointer_t<P>;
                // Elements that are neither f64 nor Integer are passed over, so a bool array
                // yields a count of 0.
                auto take = [&](auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, f64>) out[size_t(n++)] = &c;
                    else if constexpr (std::is_same_v<C, Integer>) out[size_t(n++)] = &c.value;
                };
                if constexpr (std::is_same_v<T, f64> || std::is_same_v<T, Integer>) take(*field);
                else if constexpr (detail::Std_Array<T>::value) {
                    for (auto& c : *field) take(c);
                } else if constexpr (requires { T::size(); field->v[0]; }) {
                    for (auto& c : field->v) take(c);
                }
            }
        },
        p);
    return n;
}

// Makes a value usable: numbers that are not finite reset the parameter, and numbers outside
// enforced bounds are moved to them. A kind without reals reports None.
Value_Repair repair_parameter_value(Node* node, i64 index) {
    std::array<f64*, 4> c{};
    const int n = parameter_number_fields(node, index, c);
    for (int i = 0; i < n; i++)
        if (!std::isfinite(*c[size_t(i)])) {
            // One bad component resets the whole parameter: (1, NaN, 3) loses its 1 and 3 too.
            // This runs ahead of the clamping because a NaN fails both comparisons there and would
            // slip through.
            set_parameter_to_default(node, index);
            return Value_Repair::Reset;
        }
    const Parameter_Info& info = parameter_info(node, index);
    const Parameter_Bounds_Mode mode = info.bounds_mode;
    // The mode says which ends are enforced; in a mode that names neither, the value may go past
    // both.
    const bool lower = mode == Parameter_Bounds_Mode::Bounded || mode == Parameter_Bounds_Mode::Bound_Lower;
    const bool upper = mode == Parameter_Bounds_Mode::Bounded || mode == Parameter_Bounds_Mode::Bound_Upper;
    // Sorted, so bounds given in reverse order still work. These are the descriptor's bounds; an
    // override on the node is not consulted.
    const f64 lo = std::min(info.bounds[0], info.bounds[1]), hi = std::max(info.bounds[0], info.bounds[1]);
    Value_Repair result = Value_Repair::None;
    for (int i = 0; i < n; i++) {
        f64& x = *c[size_t(i)];
        // With bounds 0..10 and Bound_Lower, -1 becomes 0 while 12 stays 12.
        const f64 held = lower && x < lo ? lo : upper && x > hi ? hi : x;
        if (held != x) {
            x = held;
            result = Value_Repair::Clamped;
        }
    }
    return result;
}

bool is_parameter_default(Node* node, i64 index) {
    const Parameter_Info& info = parameter_info(node, index);
    Parameter_Value_Ptr p = get_parameter_value_ptr(node, index);
    return std::visit(
        [&](auto field) -> bool {
            if constexpr (std::is_same_v<decltype(field), std::monostate>) {
                // Without a field there is nothing that could differ from the default.
                return true;
            } else {
                using T = std::remove_pointer_t<decltype(field)>;
                const T& d = std::get<T>(info.default_value);
                // A string is compared by its text, since its bytes hold a pointer. The other
                // kinds are compared byte by byte, so -0.0 differs from a default of 0.0.
                if constexpr (std::is_same_v<T, std::string>) return *field == d;
                else return std::memcmp(field, &d, sizeof(T)) == 0;
            }
        },
        p);
}

void copy_parameter(Node* source, Node* destination, i64 index) {
    // Copying a node onto itself would change nothing, so it ends before the checks.
    if (source == destination) return;
    MV_ASSERT(source->info && destination->info && source->info->type == destination->info->type,
              "copy_parameter between nodes of different types ('%s' -> '%s')",
              source->info ? source->info->label.c_str() : "", destination->info ? destination->info->label.c_str() : "");
    // Equal node types make the index mean the same field in both records, so both pointers carry
    // the same kind and the std::get below matches. The stored value is copied; pins, automation
    // and bounds overrides are not.
    Parameter_Value_Ptr from = get_parameter_value_ptr(source, index);
    Parameter_Value_Ptr to = get_parameter_value_ptr(destination, index);
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                using P = decltype(field);
                *std::get<P>(to) = *field;
            }
        },
        from);
}

// Strips a leading tag from a list entry: "#attention noise_seed extra" gives "noise_seed". The
// result is a view into the entry's text, which must outlive it.
std::string_view strip_parameter_name_tags(std::string_view entry) {
    static constexpr std::string_view tags[] = {"#attention", "#modulator_base"};
    constexpr std::string_view space = " \t\r\n\v\f";
    auto trim = [&](std::string_view s) {
        size_t b = s.find_first_not_of(space);
        // Text of nothing but white space gives an empty view, so an entry consisting of a tag
        // alone returns an empty name.
        if (b == std::string_view::npos) return std::string_view{};
        size_t e = s.find_last_not_of(space);
        return s.substr(b, e - b + 1);
    };
    // One tag is removed at most: with a second tag behind the first, that second tag is what
    // comes back as the name.
    for (std::string_view tag : tags) {
        if (!entry.starts_with(tag)) continue;
        std::string_view rest = trim(entry.substr(tag.size()));
        // The cut is made at a space alone. A tab inside the rest does not end the name, though
        // the trimming removes one at either end.
        size_t cut = rest.find(' ');
        if (cut != std::string_view::npos) rest = rest.substr(0, cut);
        return trim(rest);
    }
    // An entry without a tag is returned whole, including spaces around or inside it.
    return entry;
}

} // namespace graph
