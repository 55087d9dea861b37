// Force: Vector Field — tab lists, the vectors in the node metadata, and
// the rules for putting a loaded grid into the node.

#include "graph/node_force_vector_field.h"

#include "graph/node_support.h"

#include <cmath>
#include <cstring>

#include "base/hash.h"

namespace graph {

namespace {
constexpr std::string_view vectors_key = "vectors";
constexpr size_t vector_bytes = 3 * sizeof(f32);
static_assert(sizeof(std::array<f32, 3>) == vector_bytes);

void reset_field(Node_Force_Vector_Field* field) {
    field->vectors.clear();
    field->vectors.shrink_to_fit();
    field->vectors_hash = 0;
    field->max_magnitude = 0;
    field->filename.clear();
    field->num = {Integer{1}, Integer{1}, Integer{1}};
    field->min_bounds = {0, 0, 0};
    field->max_bounds = {0, 0, 0};
}
} // namespace

void node_force_vector_field_delete(Node* node) {
    Node_Force_Vector_Field* field = node_cast<Node_Force_Vector_Field>(node);
    // Swapped with empty ones, so the memory goes now (assigning {} keeps the capacity).
    decltype(field->vectors)().swap(field->vectors);
    std::string().swap(field->filename);
}

void node_force_vector_field_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    (void)node_cast<Node_Force_Vector_Field>(node);
    if (tab == "Asset") {
        append(out, {"#open_file", "force_active", "strength", "size", "position", "rotation", "scale"});
    } else if (tab == "Chaos") {
        append(out, {"chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed"});
    } else if (tab == "Masking") {
        append(out, {"weighting_velocity", "weighting_temperature", "weighting_smoke", "weighting_constant"});
    } else if (tab == "Info") {
        append(out, {"#vf_stats"});
    }
}

void node_force_vector_field_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Force_Vector_Field* field = node_cast<Node_Force_Vector_Field>(node);
    // The entry views the node's memory; it is written even when empty.
    add_metadata_entry_for_slice(handler, vectors_key, std::span<const std::array<f32, 3>>(field->vectors));
}

void node_force_vector_field_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Force_Vector_Field* field = node_cast<Node_Force_Vector_Field>(node);
    if (!handler || !handler->entries) return;
    bool found = false;
    for (const Metadata_Entry& entry : *handler->entries) {
        const auto* bytes = std::get_if<std::span<const uint8_t>>(&entry.value);
        if (entry.key != vectors_key || !bytes) continue;
        // Trailing bytes of an incomplete vector are ignored; a later entry wins.
        const size_t count = bytes->size() / vector_bytes;
        std::vector<std::array<f32, 3>> vectors(count);
        if (count) std::memcpy(vectors.data(), bytes->data(), count * vector_bytes);
        field->vectors = std::move(vectors);
        found = true;
    }
    // The hash and the largest length are not stored: derive them from what
    // was read, so consumers that compare hashes see the loaded content.
    if (found) force_vector_field_refresh_derived(field);
}

void force_vector_field_refresh_derived(Node_Force_Vector_Field* field) {
    field->vectors_hash = base::fnv1a_64(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(field->vectors.data()), field->vectors.size() * vector_bytes));
    f64 max_magnitude = 0;
    for (const std::array<f32, 3>& v : field->vectors) {
        const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (f64(length) > max_magnitude) max_magnitude = f64(length);
    }
    field->max_magnitude = max_magnitude;
}

bool force_vector_field_load(Node_Force_Vector_Field* field, std::string_view filename, Vector_Field_Grid grid) {
    const i64 expected = grid.num[0] * grid.num[1] * grid.num[2];
    if (grid.num[0] <= 0 || grid.num[1] <= 0 || grid.num[2] <= 0 || expected != i64(grid.vectors.size())) {
        reset_field(field);
        return false;
    }
    field->vectors = std::move(grid.vectors);
    field->num = {Integer{f64(grid.num[0])}, Integer{f64(grid.num[1])}, Integer{f64(grid.num[2])}};
    field->min_bounds = grid.min_bounds;
    field->max_bounds = grid.max_bounds;
    field->filename = std::string(filename);
    force_vector_field_refresh_derived(field);
    return true;
}

bool force_vector_field_has_field(const Node_Force_Vector_Field* field) {
    const f64 expected = field->num[0].value * field->num[1].value * field->num[2].value;
    return !field->vectors.empty() && expected == f64(field->vectors.size());
}

} // namespace graph
