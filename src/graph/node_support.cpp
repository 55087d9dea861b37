// Helpers shared by the node types' own procedures: list appends and the
// metadata form of f64 arrays.
//
// [SECTION] Parameter lists
// [SECTION] Metadata arrays
// [SECTION] Whole numbers
// [SECTION] Exposed colour pins

#include "graph/node_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace graph {

// The stored form is little-endian; the array's memory is written as it is.
static_assert(std::endian::native == std::endian::little, "metadata arrays are stored little-endian");

// [SECTION] Parameter lists

void append(std::vector<std::string>* out, std::initializer_list<std::string_view> entries) {
    if (!out) return;
    for (std::string_view entry : entries) out->emplace_back(entry);
}

void append(std::vector<std::string>* out, std::string_view entry) {
    if (!out) return;
    out->emplace_back(entry);
}

// [SECTION] Metadata arrays

void write_f64_slice(Metadata_Handler* handler, std::string_view key, const std::vector<f64>& array) {
    add_metadata_entry_for_slice(handler, key, std::span<const f64>(array.data(), array.size()));
}

bool load_f64_slice(const Metadata_Entry_Value& value, std::vector<f64>* target) {
    const auto* bytes = std::get_if<std::span<const uint8_t>>(&value);
    if (!bytes || !target) return false;
    const size_t count = bytes->size() / sizeof(f64);
    target->clear();
    target->resize(count);
    if (count) std::memcpy(target->data(), bytes->data(), count * sizeof(f64));
    return true;
}

void read_f64_arrays(const Metadata_Handler* handler, std::span<const F64_Array_Field> fields) {
    if (!handler || !handler->entries) return;
    for (const Metadata_Entry& entry : *handler->entries) {
        for (const F64_Array_Field& field : fields) {
            if (entry.key != field.key) continue;
            load_f64_slice(entry.value, field.array);
            break;
        }
    }
}

void write_f64_arrays(Metadata_Handler* handler, std::span<const F64_Array_Field> fields) {
    for (const F64_Array_Field& field : fields) write_f64_slice(handler, field.key, *field.array);
}

void free_f64_array(std::vector<f64>* array) {
    if (!array || array->capacity() == 0) return;
    std::vector<f64>().swap(*array);
}

// [SECTION] Whole numbers

i64 whole_number(Integer value) {
    if (std::isnan(value.value)) return 0;
    constexpr f64 limit = 9007199254740992.0; // 2^53
    return i64(std::clamp(std::round(value.value), -limit, limit)); // std::round: halves away from zero
}

// [SECTION] Exposed colour pins

const Input_Pin* find_input_pin(const Node* node, std::string_view label) {
    for (const Input_Pin* pin : node->inputs)
        if (pin->info && pin->info->label == label) return pin;
    return nullptr;
}

bool is_gradient_linked(const Input_Pin* pin) {
    return pin && !pin->links.empty() && pin->links[0]->parent->variant.tag == Node_Kind::Color_Gradient;
}

} // namespace graph
