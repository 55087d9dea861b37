/*
 * Builds node descriptors from table rows. make_node_info copies the texts, tabs and pins and
 * passes the parameter rows to add_parameters, which appends one entry per row. Each default value
 * goes through make_row_value, where the row's tag picks a conversion function from a table built
 * at compile time. The tag must therefore be the index of the wanted type within
 * Parameter_Value_Variant.
 */
#include "graph/descriptor_rows.h"

#include <utility>

namespace graph {

namespace {

// A count of 0 marks a type that is not a fixed array. make_alternative relies on this to choose
// between filling elements and converting a single number.
template <class T> struct Element_Count : std::integral_constant<size_t, 0> {};
template <class E, size_t N> struct Element_Count<std::array<E, N>> : std::integral_constant<size_t, N> {
    using element = E;
};
template <class Tag, class E, size_t N>
struct Element_Count<Named_Array<Tag, E, N>> : std::integral_constant<size_t, N> {
    using element = E;
};

// Any nonzero number gives true for bool, so 0.5 is true. A conversion to a built-in integer type
// drops the fraction: 2.7 becomes 2.
template <class E> E element_from(f64 v) {
    if constexpr (std::is_same_v<E, bool>) return v != 0;
    else if constexpr (std::is_same_v<E, Integer>) return Integer{v};
    else return E(v);
}

// The value of alternative I of `Parameter_Value` made from a row value.
// Emplaced into an empty value: constructing with std::in_place_index<I>
// goes through one nested union constructor per alternative before I, for
// each of the 121 alternatives (most of this file's compile time).
template <size_t I> Parameter_Value make_alternative(const Row_Value& row) {
    using T = std::variant_alternative_t<I, Parameter_Value_Variant>;
    // Starts out empty, and for std::monostate it is returned that way.
    Parameter_Value out;
    if constexpr (std::is_same_v<T, std::monostate>) {
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.emplace<I>(row.text);
    } else if constexpr (std::is_same_v<T, Capture_Type_Set>) {
        out.emplace<I>(Capture_Type_Set{uint64_t(row.v[0])});
    } else if constexpr (std::is_enum_v<T>) {
        // The number is cast through the underlying type without a check that an enumerator has
        // that value, so the row must hold a valid one.
        out.emplace<I>(static_cast<T>(static_cast<std::underlying_type_t<T>>(row.v[0])));
    } else if constexpr (Element_Count<T>::value > 0) {
        T value{};
        // An array of N elements reads the first N numbers of the row: three elements take v[0],
        // v[1] and v[2].
        for (size_t i = 0; i < Element_Count<T>::value; i++)
            value[i] = element_from<typename Element_Count<T>::element>(row.v[i]);
        out.emplace<I>(value);
    } else {
        out.emplace<I>(element_from<T>(row.v[0]));
    }
    return out;
}

using Maker = Parameter_Value (*)(const Row_Value&);

template <size_t... I> constexpr std::array<Maker, sizeof...(I)> make_makers(std::index_sequence<I...>) {
    return {&make_alternative<I>...};
}

// The size follows the variant, so a new alternative gets its entry without an edit here, provided
// one of the branches of make_alternative can build it.
constexpr auto makers = make_makers(std::make_index_sequence<std::variant_size_v<Parameter_Value_Variant>>{});

} // namespace

Parameter_Value make_row_value(const Row_Value& value) {
    // The tag indexes the table directly, so it has to be checked first.
    MV_ASSERT(value.tag < makers.size(), "row value tag %zu out of range", value.tag);
    return makers[value.tag](value);
}

// Appends to the parameters already present, so several row lists can be added in turn and keep
// their order.
void add_parameters(Node_Info& info, std::span<const Parameter_Row> rows) {
    info.parameters.reserve(info.parameters.size() + rows.size());
    for (const Parameter_Row& row : rows) {
        info.parameters.push_back(Parameter_Info{
            .name = row.name,
            .label = row.label,
            .description = row.description,
            .unit = row.unit,
            .is_static = row.flags == Row_Flags::Static,
            .default_value = make_row_value(row.default_value),
            .bounds = row.bounds,
            .bounds_mode = row.bounds_mode,
            .power = row.power,
        });
    }
}

Node_Info make_node_info(const Descriptor_Row& row) {
    Node_Info info;
    info.label = row.label;
    info.vtable = row.vtable;
    info.description = row.description;
    info.tabs.assign(row.tabs.begin(), row.tabs.end());
    // Shared by inputs and outputs. The descriptor is new, so `out` is empty and reserving the row
    // count is enough.
    auto pins = [](std::span<const Pin_Row> rows, std::vector<Pin_Info>& out) {
        out.reserve(rows.size());
        for (const Pin_Row& pin : rows) {
            out.push_back(Pin_Info{
                .label = pin.label,
                .description = pin.description,
                .singleton = pin.links == Pin_Links::Singleton,
                .compatible_types = {pin.compatible_types.begin(), pin.compatible_types.end()},
            });
        }
    };
    pins(row.inputs, info.inputs);
    pins(row.outputs, info.outputs);
    add_parameters(info, row.parameters);
    info.max_instances = row.max_instances;
    info.toggleable = row.toggleable;
    return info;
}

} // namespace graph
