/*
 * Builds type descriptions and walks them to turn a dotted name into a type and a byte offset. The
 * make functions fill Type_Info values that point at other descriptions without owning them, and
 * the builtin types are static objects made on first use. find_field_path splits a path at its
 * dots and passes each segment to find_field, which reads a whole number as an array index and
 * other text as a record field. Failures come back as text in Field_Lookup::error.
 */
#include "graph/types.h"

#include "base/context.h"

namespace graph {

Type_Info make_scalar_type(std::string_view name, Type_Kind kind, size_t size) {
    Type_Info info;
    info.name = std::string(name);
    info.kind = kind;
    info.size = size;
    return info;
}

// Keeps only the address of `element`, so that description must outlive the result. The total size
// comes from the caller and is not worked out from the count.
Type_Info make_array_type(std::string_view name, const Type_Info& element, size_t count, size_t size) {
    Type_Info info = make_scalar_type(name, Type_Kind::Array, size);
    info.element = &element;
    info.count = count;
    return info;
}

Type_Info make_enum_type(const Enum_Info& enumeration, size_t size) {
    Type_Info info = make_scalar_type(enumeration.name, Type_Kind::Enum, size);
    info.enumeration = &enumeration;
    return info;
}

// The function-local static gives each builtin one address for the whole run, which type identity
// depends on.
#define MV_BUILTIN_TYPE(proc, name, kind, type)                          \
    const Type_Info& proc() {                                            \
        static const Type_Info info = make_scalar_type(name, kind, sizeof(type)); \
        return info;                                                     \
    }
MV_BUILTIN_TYPE(bool_type, "bool", Type_Kind::Scalar, bool)
MV_BUILTIN_TYPE(f64_type, "f64", Type_Kind::Scalar, double)
MV_BUILTIN_TYPE(f32_type, "f32", Type_Kind::Scalar, float)
MV_BUILTIN_TYPE(i32_type, "i32", Type_Kind::Scalar, int32_t)
MV_BUILTIN_TYPE(i64_type, "i64", Type_Kind::Scalar, int64_t)
MV_BUILTIN_TYPE(u8_type, "u8", Type_Kind::Scalar, uint8_t)
MV_BUILTIN_TYPE(u32_type, "u32", Type_Kind::Scalar, uint32_t)
MV_BUILTIN_TYPE(u64_type, "u64", Type_Kind::Scalar, uint64_t)
MV_BUILTIN_TYPE(string_type, "string", Type_Kind::String, std::string)
#undef MV_BUILTIN_TYPE

namespace {

// A whole number: optional sign, optional base prefix ("0b", "0o", "0d",
// "0x", "0z" for base 12), then at least one digit of that base.
bool parse_whole_number(std::string_view s, i64& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int radix = 10;
    // i never passes s.size(), so the unsigned subtraction cannot wrap. A lone "0" is too short
    // for a prefix and stays decimal; "0x1F" gives 31 and "0z1b" gives 1 * 12 + 11 = 23.
    if (s.size() - i >= 2 && s[i] == '0') {
        switch (s[i + 1]) {
        case 'b': radix = 2; i += 2; break;
        case 'o': radix = 8; i += 2; break;
        case 'd': radix = 10; i += 2; break;
        case 'x': radix = 16; i += 2; break;
        case 'z': radix = 12; i += 2; break;
        default: break;
        }
    }
    if (i == s.size()) return false;
    uint64_t value = 0;
    for (; i < s.size(); i++) {
        char c = s[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 10
                    : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                           : 99;
        // The 99 given to other characters is above every radix, so one test rejects them along
        // with digits too large for the base.
        if (digit >= radix) return false;
        // Checked before multiplying, because unsigned arithmetic would wrap without notice.
        if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(radix)) return false;
        value = value * uint64_t(radix) + uint64_t(digit);
    }
    if (value > uint64_t(INT64_MAX)) return false;
    out = negative ? -i64(value) : i64(value);
    return true;
}

} // namespace

Field_Lookup find_field(const Type_Info& type, std::string_view name, u64 base) {
    Field_Lookup result;
    i64 index = 0;
    // Numbers are tried first, so a numeric name is never compared with record fields.
    if (parse_whole_number(name, index)) {
        if (type.kind != Type_Kind::Array) {
            result.error = base::format("Tried to access index %lld of non-array '%s'", (long long)index, type.name.c_str());
            return result;
        }
        if (index < 0 || u64(index) >= type.count) {
            result.error = base::format("Array index (%lld) is greater than length (%zu) on '%s'", (long long)index,
                                        type.count, type.name.c_str());
            return result;
        }
        result.type = type.element;
        result.offset = base + type.element->size * u64(index);
        return result;
    }
    if (type.kind == Type_Kind::Record) {
        for (const Field_Info& f : type.fields) {
            if (f.name == name) {
                result.type = f.type;
                result.offset = base + f.offset;
                return result;
            }
        }
    }
    result.error = base::format("Couldn't find field '%.*s' on '%s'", int(name.size()), name.data(), type.name.c_str());
    return result;
}

// The head is looked up from 0 and its offset joins the base of the rest. With a field at 16,
// elements of 24 bytes and a member at 8, "list.2.x" gives 16 + 48 + 8 = 72.
Field_Lookup find_field_path(const Type_Info& type, std::string_view path, u64 base) {
    size_t dot = path.find('.');
    if (dot == std::string_view::npos) return find_field(type, path, base);
    Field_Lookup head = find_field(type, path.substr(0, dot), 0);
    if (!head.ok()) return head;
    return find_field_path(*head.type, path.substr(dot + 1), base + head.offset);
}

} // namespace graph
