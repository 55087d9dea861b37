#pragma once
// Runtime type descriptions of the records whose fields parameters live in.
//
// Every node record (and every record nested in one) declares a field table
// with MV_RECORD: the name, type and byte position of each field that a
// parameter may name. The registry resolves a parameter's dotted name
// ("adv_parameters.smoke_diffusion", "modulations.2.noise_seed") through
// these tables at start-up. Positions are measured on a real instance of
// the record, so no offsetof is applied to records that are not
// standard-layout.
//
// Type identity is the address of a type's `Type_Info`: `type_of<T>()`
// returns the same object for the same T in every translation unit.
//
// [SECTION] Type descriptions
// [SECTION] type_of
// [SECTION] Record field tables (MV_RECORD)
// [SECTION] Field lookup

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace graph {

using f64 = double;
using f32 = float;
using i32 = int32_t;
using i64 = int64_t;
using u64 = uint64_t;

// [SECTION] Type descriptions

// An enumeration kind: its enumerator names in declaration order (the
// enumerator with index i has value i), storage width in bytes, signedness.
struct Enum_Info {
    std::string_view name;
    uint8_t size = 1;
    bool is_signed = false;
    std::span<const std::string_view> names;
};

enum class Type_Kind : uint8_t { Scalar, String, Enum, Array, Record };

struct Type_Info;

struct Field_Info {
    std::string_view name;
    const Type_Info* type = nullptr;
    size_t offset = 0; // bytes from the start of the record
};

struct Type_Info {
    std::string name; // as messages and project files print it: "f64", "[3]f64", "Node_Math"
    Type_Kind kind = Type_Kind::Scalar;
    size_t size = 0;
    // Array: element type and count. Named fixed arrays (Color_Rgb, ...) are
    // arrays with a name of their own: indexable, yet a different type.
    const Type_Info* element = nullptr;
    size_t count = 0;
    // Record: the declared fields, in declaration order.
    std::vector<Field_Info> fields;
    // Enum: the enumerators.
    const Enum_Info* enumeration = nullptr;
    // Record: make a value-initialised instance (every scalar zero) / destroy one.
    void* (*create)() = nullptr;
    void (*destroy)(void*) = nullptr;
};

Type_Info make_scalar_type(std::string_view name, Type_Kind kind, size_t size);
Type_Info make_array_type(std::string_view name, const Type_Info& element, size_t count, size_t size);
Type_Info make_enum_type(const Enum_Info& info, size_t size);

// Builtin scalar types.
const Type_Info& bool_type();
const Type_Info& f64_type();
const Type_Info& f32_type();
const Type_Info& i32_type();
const Type_Info& i64_type();
const Type_Info& u8_type();
const Type_Info& u32_type();
const Type_Info& u64_type();
const Type_Info& string_type();

// [SECTION] type_of

namespace detail {
template <class T> struct Std_Array : std::false_type {};
template <class E, size_t N> struct Std_Array<std::array<E, N>> : std::true_type {
    using element = E;
    static constexpr size_t count = N;
};
} // namespace detail

template <class T> const Type_Info& type_of();

// Enumeration names and type names (node_enums.h specialises it per kind).
template <typename E> struct Enum_Traits;

template <class E> const Enum_Info& enum_info_of_type() {
    static const Enum_Info info{Enum_Traits<E>::type_name, uint8_t(sizeof(E)), std::is_signed_v<std::underlying_type_t<E>>,
                                std::span<const std::string_view>(Enum_Traits<E>::names)};
    return info;
}

template <class E, size_t N> const Type_Info& array_type_of() {
    static const Type_Info info =
        make_array_type("[" + std::to_string(N) + "]" + type_of<E>().name, type_of<E>(), N, sizeof(E[N]));
    return info;
}

// The description of T. Enumerations need an `Enum_Traits<E>`,
// records an MV_RECORD table, named value types an `mv_reflect(const T*)`
// overload, each found by argument-dependent lookup.
template <class T> const Type_Info& type_of() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) return bool_type();
    else if constexpr (std::is_same_v<U, double>) return f64_type();
    else if constexpr (std::is_same_v<U, float>) return f32_type();
    else if constexpr (std::is_same_v<U, int32_t>) return i32_type();
    else if constexpr (std::is_same_v<U, int64_t>) return i64_type();
    else if constexpr (std::is_same_v<U, uint8_t>) return u8_type();
    else if constexpr (std::is_same_v<U, uint32_t>) return u32_type();
    else if constexpr (std::is_same_v<U, uint64_t>) return u64_type();
    else if constexpr (std::is_same_v<U, std::string>) return string_type();
    else if constexpr (std::is_enum_v<U>) {
        static const Type_Info info = make_enum_type(enum_info_of_type<U>(), sizeof(U));
        return info;
    } else if constexpr (detail::Std_Array<U>::value) {
        return array_type_of<typename detail::Std_Array<U>::element, detail::Std_Array<U>::count>();
    } else if constexpr (std::is_array_v<U>) {
        return array_type_of<std::remove_extent_t<U>, std::extent_v<U>>();
    } else {
        return mv_reflect(static_cast<const U*>(nullptr));
    }
}

// [SECTION] Record field tables (MV_RECORD)

template <class T> struct Record_Builder {
    const T* probe = nullptr;
    std::vector<Field_Info>* fields = nullptr;

    template <class M> void field(std::string_view name, M T::*member) {
        const char* base = reinterpret_cast<const char*>(probe);
        const char* at = reinterpret_cast<const char*>(&(probe->*member));
        fields->push_back({name, &type_of<M>(), size_t(at - base)});
    }
};

template <class T, class Fill> Type_Info make_record_type(std::string_view name, Fill fill) {
    static_assert(std::is_default_constructible_v<T>, "records are created value-initialised");
    Type_Info info;
    info.name = std::string(name);
    info.kind = Type_Kind::Record;
    info.size = sizeof(T);
    auto probe = std::make_unique<T>();
    Record_Builder<T> builder{probe.get(), &info.fields};
    fill(builder);
    info.create = []() -> void* { return new T{}; };
    info.destroy = [](void* p) { delete static_cast<T*>(p); };
    return info;
}

#define MV_PARENS_ ()
#define MV_EXPAND_(...) MV_EXPAND4_(MV_EXPAND4_(MV_EXPAND4_(MV_EXPAND4_(__VA_ARGS__))))
#define MV_EXPAND4_(...) MV_EXPAND3_(MV_EXPAND3_(MV_EXPAND3_(MV_EXPAND3_(__VA_ARGS__))))
#define MV_EXPAND3_(...) MV_EXPAND2_(MV_EXPAND2_(MV_EXPAND2_(MV_EXPAND2_(__VA_ARGS__))))
#define MV_EXPAND2_(...) MV_EXPAND1_(MV_EXPAND1_(MV_EXPAND1_(MV_EXPAND1_(__VA_ARGS__))))
#define MV_EXPAND1_(...) __VA_ARGS__
#define MV_FOR_EACH_(macro, ...) __VA_OPT__(MV_EXPAND_(MV_FOR_EACH_HELPER_(macro, __VA_ARGS__)))
#define MV_FOR_EACH_HELPER_(macro, a1, ...) macro(a1) __VA_OPT__(MV_FOR_EACH_AGAIN_ MV_PARENS_(macro, __VA_ARGS__))
#define MV_FOR_EACH_AGAIN_() MV_FOR_EACH_HELPER_
#define MV_RECORD_FIELD_(member) mv_builder.field(#member, &Mv_Self::member);

// MV_RECORD(Record, field, field, ...): the field table of a record, placed
// right after the record in the record's own namespace. List every field a
// parameter name reaches, nested records and arrays included (their element
// records need their own MV_RECORD); run-time fields may stay out. Up to 256
// fields per record.
#define MV_RECORD(Type, ...)                                                                              \
    [[maybe_unused]] inline const ::graph::Type_Info& mv_reflect(const Type*) {                           \
        static const ::graph::Type_Info mv_info =                                                         \
            ::graph::make_record_type<Type>(#Type, [](::graph::Record_Builder<Type>& mv_builder) {        \
                using Mv_Self = Type;                                                                     \
                (void)mv_builder;                                                                         \
                MV_FOR_EACH_(MV_RECORD_FIELD_, __VA_ARGS__)                                               \
            });                                                                                           \
        return mv_info;                                                                                   \
    }

// [SECTION] Field lookup

struct Field_Lookup {
    const Type_Info* type = nullptr;
    u64 offset = 0;
    std::string error; // empty on success

    bool ok() const { return error.empty(); }
};

// The field `name` of a record type, or for a whole-number name the element
// of an array type; the position is `base` plus the field's own.
Field_Lookup find_field(const Type_Info& type, std::string_view name, u64 base = 0);
// A dotted path: each segment through `find_field`, positions added up.
Field_Lookup find_field_path(const Type_Info& type, std::string_view path, u64 base = 0);

} // namespace graph
