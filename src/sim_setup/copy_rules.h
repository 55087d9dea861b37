#pragma once
// Table-driven copies of node values into the simulator's value records.
// A rule names a source field of a node record (found through its field
// table) and a target member (by offset and element type); a plan resolves
// a table once, and applying it converts every scalar element.

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graph/types.h"

namespace sim_setup {

enum class Copy_Op : uint8_t {
    Copy,       // converted to the target's element type
    Percent,    // x 0.01
    Gamma,      // R, G, B raised to 2.2, a fourth element kept
    Truncate,   // fractional part dropped
    Round,      // nearest, halves away from zero
    Per_Voxel,  // divided by the voxel size
    Plus_Milli, // + 0.001
};

enum class Scalar_Kind : uint8_t { Bool, F32, F64, I32, I64, U8, U32 };

template <class T> struct Element_Of { using type = std::remove_all_extents_t<T>; };
template <class E, size_t N> struct Element_Of<std::array<E, N>> { using type = E; };
template <class T> using element_of = typename Element_Of<T>::type;

template <class T> constexpr Scalar_Kind scalar_kind_of() {
    using U = element_of<T>;
    if constexpr (std::is_same_v<U, bool>) return Scalar_Kind::Bool;
    else if constexpr (std::is_same_v<U, float>) return Scalar_Kind::F32;
    else if constexpr (std::is_same_v<U, double>) return Scalar_Kind::F64;
    else if constexpr (std::is_same_v<U, int32_t>) return Scalar_Kind::I32;
    else if constexpr (std::is_same_v<U, int64_t>) return Scalar_Kind::I64;
    else if constexpr (std::is_same_v<U, uint8_t>) return Scalar_Kind::U8;
    else {
        static_assert(std::is_same_v<U, uint32_t>, "target members are scalars or arrays of scalars");
        return Scalar_Kind::U32;
    }
}

struct Copy_Rule {
    std::string_view source; // field of the source record ("adv_parameters.x" reaches nested records)
    size_t target_offset;
    Scalar_Kind target_kind;
    size_t target_count; // scalar elements of the target member
    Copy_Op op = Copy_Op::Copy;
    std::string_view target_name;
};

constexpr Copy_Op op_or_copy() { return Copy_Op::Copy; }
constexpr Copy_Op op_or_copy(Copy_Op op) { return op; }

#define MV_COPY(Target, source, member, ...)                                                                  \
    ::sim_setup::Copy_Rule {                                                                                   \
        source, offsetof(Target, member), ::sim_setup::scalar_kind_of<decltype(Target::member)>(),           \
            sizeof(Target::member) / sizeof(::sim_setup::element_of<decltype(Target::member)>),              \
            ::sim_setup::op_or_copy(__VA_ARGS__), #member                                                                \
    }
// A rule whose target is `count` consecutive scalar members from `first`.
#define MV_COPY_SPAN(Target, source, first, count, ...)                                                         \
    ::sim_setup::Copy_Rule {                                                                                   \
        source, offsetof(Target, first), ::sim_setup::scalar_kind_of<decltype(Target::first)>(), count,        \
            ::sim_setup::op_or_copy(__VA_ARGS__), #first                                                                 \
    }
// A rule whose source field has the target member's name.
#define MV_SAME(Target, member, ...) MV_COPY(Target, #member, member, __VA_ARGS__)

struct Copy_Step {
    size_t source_offset;
    Scalar_Kind source_kind;
    size_t target_offset;
    Scalar_Kind target_kind;
    Copy_Op op;
    bool alpha; // the fourth element of a Gamma copy
};

struct Copy_Plan {
    std::vector<Copy_Step> steps;
};

// Resolves the rules against the source record's field table. A name the
// table does not hold, or an element count that differs from the target's,
// is a programming error and ends the program with the rule named.
Copy_Plan make_copy_plan(const graph::Type_Info& source, std::span<const Copy_Rule> rules);
void apply_copy_plan(const Copy_Plan& plan, const void* source, void* target, double voxel_size);

// The scalar elements of a field table entry, in memory order.
struct Scalar_Ref {
    size_t offset;
    Scalar_Kind kind;
};
void flatten_scalars(const graph::Type_Info& type, size_t base, std::vector<Scalar_Ref>* out);
const graph::Field_Info* find_field(const graph::Type_Info& record, std::string_view dotted, size_t* offset);

double read_scalar(const void* p, Scalar_Kind kind);
void write_scalar(void* p, Scalar_Kind kind, double value);

} // namespace sim_setup
