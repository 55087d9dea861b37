#pragma once
// A running FNV-1a 64 hash over objects' bytes, for fingerprints of what a
// pass reads: equal inputs give equal fingerprints. An object is hashed as
// it lies in memory, so the storage pointer of an array it holds counts
// (a reallocated array reads as a change) but not the array's contents:
// those are added with `array`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/hash.h"

namespace base {

struct Fingerprint {
    uint64_t hash = FNV64_OFFSET_BASIS;
    void bytes(const void* data, size_t size) { hash = fnv1a_64({static_cast<const uint8_t*>(data), size}, hash); }
    template <class T> void object(const T& value) { bytes(&value, sizeof value); }
    template <class T> void array(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        object(values.size());
        bytes(values.data(), values.size() * sizeof(T));
    }
    void text(const std::string& value) {
        object(value.size());
        bytes(value.data(), value.size());
    }
};

} // namespace base
