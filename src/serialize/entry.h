#pragma once
// A metadata entry as the serializer handles it: the key and a tagged value
// whose strings and byte arrays are views (into the caller's data when
// writing, into the image when reading). Nothing here owns memory.

#include <cstdint>
#include <span>
#include <string_view>

#include "serialize/format.h"

namespace serialize {

// Tags 1 to 12 keep their payload bytes (little-endian, as stored); 13 uses
// `text`, 14 uses `bytes`; 0 (and any unknown tag) is no value.
struct Raw_Value {
    uint64_t tag = 0;
    uint8_t payload[32] = {};
    std::string_view text;
    std::span<const uint8_t> bytes;
};

struct Raw_Entry {
    std::string_view key;
    Raw_Value value;
};

Raw_Value raw_bool(bool v);
Raw_Value raw_bools(std::span<const bool> v); // 1 to 4
Raw_Value raw_i64(int64_t v);
Raw_Value raw_i64s(std::span<const int64_t> v); // 1 to 4
Raw_Value raw_f64(double v);
Raw_Value raw_f64s(std::span<const double> v); // 1 to 4
Raw_Value raw_string(std::string_view v);
Raw_Value raw_bytes(std::span<const uint8_t> v);


// The first `n` payload values, when the tag is exactly `tag`.
bool raw_get_bools(const Raw_Value& v, uint64_t tag, bool* out, int n);
bool raw_get_i64s(const Raw_Value& v, uint64_t tag, int64_t* out, int n);
bool raw_get_f64s(const Raw_Value& v, uint64_t tag, double* out, int n);

} // namespace serialize
