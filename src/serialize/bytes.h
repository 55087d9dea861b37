#pragma once
// Bounds-checked access to a project image. Every offset, count and index
// that comes out of an image is tested against the image (or against its
// table) here before anything is read or allocated by it; values are copied
// out with memcpy, so the image may sit at any address.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "serialize/format.h"

namespace serialize {

struct Image_View {
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    // [offset, offset + count * element_size) lies inside the image. Counts
    // and sizes are at most 32 bits wide, so the product cannot overflow.
    bool holds(uint64_t offset, uint64_t count, uint64_t element_size) const {
        uint64_t bytes = count * element_size;
        return offset <= size && bytes <= size - offset;
    }

    template <class T> bool read(uint64_t offset, T& out) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!holds(offset, 1, sizeof(T))) return false;
        std::memcpy(&out, data + offset, sizeof(T));
        return true;
    }

    // {0, 0} is the empty text; anything else must lie inside the image.
    bool text(String s, std::string_view& out) const {
        if (s.length == 0) {
            out = {};
            return s.offset <= size;
        }
        if (!holds(s.offset, s.length, 1)) return false;
        out = {reinterpret_cast<const char*>(data + s.offset), s.length};
        return true;
    }

    bool bytes(Array a, std::span<const uint8_t>& out) const {
        if (a.length == 0) {
            out = {};
            return true;
        }
        if (!holds(a.offset, a.length, 1)) return false;
        out = {data + a.offset, a.length};
        return true;
    }

    // Element i of an array of T; the caller has checked the whole array
    // with `holds_array`.
    template <class T> bool element(Array a, uint32_t i, T& out) const {
        if (i >= a.length) return false;
        return read(uint64_t(a.offset) + uint64_t(i) * sizeof(T), out);
    }
    template <class T> bool holds_array(Array a) const {
        return a.length == 0 || holds(a.offset, a.length, sizeof(T));
    }
};

// A table of the image whose slot has been checked against the image.
struct Table_View {
    Table_Slot slot;
    uint32_t record_size = 0;

    bool has(uint32_t index) const { return index < slot.count; }
    uint64_t record_offset(uint32_t index) const { return uint64_t(slot.offset) + uint64_t(index) * record_size; }
    uint64_t end() const { return record_offset(slot.count); }
};

template <class T> bool read_record(const Image_View& image, const Table_View& table, uint32_t index, T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!table.has(index) || sizeof(T) != table.record_size) return false;
    return image.read(table.record_offset(index), out);
}

} // namespace serialize
