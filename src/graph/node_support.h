#pragma once
// Helpers shared by the node types' own procedures (node_<kind>.cpp).
//
// Parameter lists: `get_tabs` and `get_parameters` only ever append to the
// caller's list (never clear it) and append nothing to a null list; the
// `append` helpers hold that rule in one place.
//
// Metadata arrays: a node keeps curves (and other f64 arrays) outside its
// parameters and stores each array as one metadata entry, keyed by the
// array's name, whose value is the byte variant holding the array's 64-bit
// floats in order, little-endian, 8 bytes each. Writing views the array's
// memory (nothing is copied, so the entry is valid while the array is
// unchanged); reading takes only an entry of a known key and of the byte
// variant, empties the array and refills it with the first byte length / 8
// values (trailing bytes are ignored), skips everything else and lets a
// later duplicate key win. A missing key leaves the array as it was.
//
// [SECTION] Parameter lists
// [SECTION] Metadata arrays
// [SECTION] Curve keys
// [SECTION] Whole numbers
// [SECTION] Exposed colour pins

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

// [SECTION] Parameter lists

// Appends the entries in order; a null list receives nothing.
void append(std::vector<std::string>* out, std::initializer_list<std::string_view> entries);
void append(std::vector<std::string>* out, std::string_view entry);

// [SECTION] Metadata arrays

// One array a node stores in its metadata, under `key`.
struct F64_Array_Field {
    std::string key;
    std::vector<f64>* array = nullptr;
};

// Appends one entry viewing the array's bytes.
void write_f64_slice(Metadata_Handler* handler, std::string_view key, const std::vector<f64>& array);
// When `value` is the byte variant: empties `target` and appends the first
// floor(length / 8) little-endian 64-bit floats. Any other variant changes
// nothing. Returns whether the array was loaded.
bool load_f64_slice(const Metadata_Entry_Value& value, std::vector<f64>* target);
// The handler's entries in order: an entry whose key is that of one of the
// fields (the first equal one) loads that field's array.
void read_f64_arrays(const Metadata_Handler* handler, std::span<const F64_Array_Field> fields);
// One entry per field, in field order.
void write_f64_arrays(Metadata_Handler* handler, std::span<const F64_Array_Field> fields);
// Returns the array's memory (an array that holds none is left alone).
void free_f64_array(std::vector<f64>* array);

// [SECTION] Curve keys

// The number of keys of a curve kept as two arrays read independently of
// each other (a project file may hold arrays of unequal length): key i is
// (positions[i], values[i]) for i below the length of the shorter array,
// and no reader goes past it.
inline size_t curve_key_count(const std::vector<f64>& positions, const std::vector<f64>& values) {
    return positions.size() < values.size() ? positions.size() : values.size();
}

// [SECTION] Whole numbers

// The whole number an `Integer` parameter stands for (frame counts,
// flipbook columns and rows): the nearest, halves away from zero. Not a
// number gives 0; magnitudes beyond 2^53 are clamped there.
i64 whole_number(Integer value);

// [SECTION] Exposed colour pins

// The first input pin whose descriptor label is `label` (for an exposed
// parameter, the parameter's label), or null.
const Input_Pin* find_input_pin(const Node* node, std::string_view label);
// The pin is linked and the node at the other end of its first link is a
// Color Gradient node; false for a null pin.
bool is_gradient_linked(const Input_Pin* pin);

} // namespace graph
