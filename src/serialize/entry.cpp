/*
 * Packs bools, 64-bit integers, doubles, text and bytes into tagged values and unpacks the numeric
 * ones again. The tag encodes both type and element count, because the tags for one to four
 * elements of a type are consecutive. Text and bytes stay views, so the caller's data must outlive
 * the value.
 */
#include "serialize/entry.h"

#include <algorithm>
#include <cstring>

#include "base/context.h"

namespace serialize {

namespace {

template <class T> Raw_Value raw_pod(uint64_t tag, std::span<const T> v) {
    Raw_Value r;
    // Four 8-byte elements fill the 32-byte payload, so further ones are dropped. An empty span is
    // not allowed, as n - 1 would wrap around.
    size_t n = std::min<size_t>(v.size(), 4);
    MV_ASSERT(n >= 1);
    // Three doubles give n = 3 and tag 9 + 2 = 11, F64_3, with 24 payload bytes used.
    r.tag = tag + (n - 1);
    for (size_t i = 0; i < n; i++) {
        T x = v[i];
        std::memcpy(r.payload + i * sizeof(T), &x, sizeof(T));
    }
    return r;
}

} // namespace

Raw_Value raw_bool(bool v) { return raw_bools(std::span<const bool>(&v, 1)); }
Raw_Value raw_bools(std::span<const bool> v) {
    Raw_Value r;
    size_t n = std::min<size_t>(v.size(), 4);
    MV_ASSERT(n >= 1);
    r.tag = uint64_t(Value_Tag::Bool) + (n - 1);
    // Each bool takes one byte, written as exactly 0 or 1.
    for (size_t i = 0; i < n; i++) r.payload[i] = v[i] ? 1 : 0;
    return r;
}
Raw_Value raw_i64(int64_t v) { return raw_pod<int64_t>(uint64_t(Value_Tag::I64), {&v, 1}); }
Raw_Value raw_i64s(std::span<const int64_t> v) { return raw_pod<int64_t>(uint64_t(Value_Tag::I64), v); }
Raw_Value raw_f64(double v) { return raw_pod<double>(uint64_t(Value_Tag::F64), {&v, 1}); }
Raw_Value raw_f64s(std::span<const double> v) { return raw_pod<double>(uint64_t(Value_Tag::F64), v); }
Raw_Value raw_string(std::string_view v) {
    Raw_Value r;
    r.tag = uint64_t(Value_Tag::String);
    r.text = v;
    return r;
}
Raw_Value raw_bytes(std::span<const uint8_t> v) {
    Raw_Value r;
    r.tag = uint64_t(Value_Tag::Bytes);
    r.bytes = v;
    return r;
}

namespace {

// The count is not derived from the tag, so the caller passes a matching pair, such as tag 7 with
// n = 3. On false, `out` is untouched.
template <class T> bool raw_get(const Raw_Value& v, uint64_t tag, T* out, int n) {
    if (v.tag != tag || n < 1 || n > 4) return false;
    for (int i = 0; i < n; i++) std::memcpy(&out[i], v.payload + size_t(i) * sizeof(T), sizeof(T));
    return true;
}

} // namespace

// Stored bools are bytes; anything but 0 reads as true.
bool raw_get_bools(const Raw_Value& v, uint64_t tag, bool* out, int n) {
    if (v.tag != tag || n < 1 || n > 4) return false;
    for (int i = 0; i < n; i++) out[i] = v.payload[i] != 0;
    return true;
}
bool raw_get_i64s(const Raw_Value& v, uint64_t tag, int64_t* out, int n) { return raw_get(v, tag, out, n); }
bool raw_get_f64s(const Raw_Value& v, uint64_t tag, double* out, int n) { return raw_get(v, tag, out, n); }

} // namespace serialize
