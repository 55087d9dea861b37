// Writing node graphs into project images: nodes, parameters, automation,
// keys, links and groups, in the same order in both writer passes.

#include <cstring>
#include <string>

#include "base/context.h"
#include "serialize/graph_io.h"

namespace serialize {

namespace {

// The raw bytes of a parameter's field in its node record.
uint8_t* field_bytes(graph::Node* node, int64_t index) {
    // The offset is relative to `variant.record`, so `index` has to be a parameter of the type
    // that record currently holds.
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    return static_cast<uint8_t*>(node->variant.record) + info.offset;
}

// Separates the bool arrays from the other metadata alternatives, so that raw_of stores them
// element by element as 0 or 1 instead of copying their memory.
template <class T> constexpr bool is_bool_array = false;
template <size_t N> constexpr bool is_bool_array<std::array<bool, N>> = true;

// The variant's index becomes the stored tag, so reordering the alternatives of
// Metadata_Entry_Value would change the meaning of the tags in images. Text and bytes are views of
// memory held by `v`, which has to outlive the result.
Raw_Value raw_of(const graph::Metadata_Entry_Value& v) {
    Raw_Value r;
    r.tag = v.index();
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, std::string>) {
                r.text = x;
            } else if constexpr (std::is_same_v<T, std::span<const uint8_t>>) {
                r.bytes = x;
            } else if constexpr (std::is_same_v<T, bool>) {
                r.payload[0] = x ? 1 : 0;
            } else if constexpr (is_bool_array<T>) {
                for (size_t i = 0; i < x.size(); i++) r.payload[i] = x[i] ? 1 : 0;
            } else {
                // Stops the build when an alternative is wider than the payload, which the copy
                // below would otherwise overrun.
                static_assert(sizeof(T) <= sizeof(r.payload));
                std::memcpy(r.payload, &x, sizeof(T));
            }
        },
        v);
    return r;
}

// `raw` borrows text and bytes from `entries`, which therefore has to stay alive until
// write_metadata_entries has copied them into the blob.
Array write_entries(Writer& w, const std::vector<graph::Metadata_Entry>& entries) {
    std::vector<Raw_Entry> raw;
    raw.reserve(entries.size());
    for (const graph::Metadata_Entry& e : entries) raw.push_back({e.key, raw_of(e.value)});
    return write_metadata_entries(w, raw);
}

// Copies field by field and converts the enums to 32-bit numbers, so the stored record does not
// depend on how the runtime key is laid out.
Key stored_key(const graph::Key& k) {
    Key s;
    s.version = RECORD_VERSION;
    s.handle_type = uint32_t(k.handle_type);
    for (int i = 0; i < 2; i++) {
        s.tangents[i].mode = uint32_t(k.tangents[size_t(i)].mode);
        s.tangents[i].delta_time = k.tangents[size_t(i)].delta_time;
        s.tangents[i].delta_value = k.tangents[size_t(i)].delta_value;
    }
    s.value = k.value;
    s.time = k.time;
    return s;
}

// Each pointer is dereferenced, so none may be null. The returned array locates the keys during
// the writing pass and is empty during the sizing pass, which merely counts them.
Array write_key_list(Writer& w, std::span<graph::Key* const> keys) {
    std::vector<Key> stored;
    stored.reserve(keys.size());
    for (const graph::Key* k : keys) stored.push_back(stored_key(*k));
    return write_keys(w, stored);
}

// Collects the entries in a vector first, because the metadata block needs their number before it
// can be reserved. The writer travels along as the handler's user data, which is where
// serialize_write_keys picks it up.
Array write_node_metadata(Writer& w, graph::Node* node, graph::Vec2 origin) {
    std::vector<graph::Metadata_Entry> entries;
    graph::Metadata_Handler handler{&METADATA_VTABLE, &entries, &w};
    // Runs once per pass, so a node type has to supply the same entries and key lists both times;
    // otherwise the sizes counted in the first pass do not fit the second.
    if (node->vtable && node->vtable->write_metadata) node->vtable->write_metadata(node, &handler);
    graph::add_metadata_entry(&handler, "label", node->label);
    graph::add_metadata_entry(&handler, "comment", std::string());
    // Positions are stored relative to `origin`: a node at (120, 80) with origin (100, 50) gets
    // (20, 30, 0).
    graph::add_metadata_entry(&handler, "pos", graph::Vec3{node->pos[0] - origin[0], node->pos[1] - origin[1], 0.0});
    graph::add_metadata_entry(&handler, "disabled", node->disabled);
    graph::add_metadata_entry(&handler, "on", node->on);
    // The parameter index becomes part of the key, so an override for parameter 3 is stored under
    // "plo.3".
    for (const auto& [index, label] : node->parameter_label_overrides)
        graph::add_metadata_entry(&handler, base::format("plo.%lld", (long long)index), label);
    return write_entries(w, entries);
}

// The node record goes out before its parameter records, although each refers to the other. The
// node's side is solved by predicting the parameter indices, the parameters' side by the index
// write_item returns.
void write_node(Writer& w, graph::Node* node, graph::Vec2 origin, const graph::Registry& registry) {
    const graph::Node_Info* info = node->info;
    MV_ASSERT(info != nullptr);
    const size_t count = info->parameters.size();
    // The prediction holds because nothing between here and the loop at the end appends to the
    // Parameter table. With a length of 4 and three parameters, the records will get indices 4, 5
    // and 6. In the sizing pass the length stays at 1 and the numbers are placeholders.
    const uint32_t first_parameter = uint32_t(w.tables[size_t(Table::Parameter)].len);

    std::vector<uint32_t> parameters(count);
    std::vector<uint32_t> favorites;
    favorites.reserve(node->parameter_favorites.size());
    // Walking the parameters rather than the favorites set yields ascending indices and drops
    // favorites outside the parameter range.
    for (size_t d = 0; d < count; d++) {
        parameters[d] = first_parameter + uint32_t(d);
        if (node->parameter_favorites.contains(int64_t(d))) favorites.push_back(parameters[d]);
    }

    auto name = registry.node_type_names.find(info->type);
    MV_ASSERT(name != registry.node_type_names.end(), "node type %d has no registered name", int(info->type));

    std::vector<Bounds_Override> overrides;
    overrides.reserve(node->bounds_overrides.size());
    for (const auto& [index, bounds] : node->bounds_overrides) {
        MV_ASSERT(index >= 0 && size_t(index) < count);
        Bounds_Override o;
        o.parameter = parameters[size_t(index)];
        o.bounds[0] = bounds[0];
        o.bounds[1] = bounds[1];
        overrides.push_back(o);
    }

    Node record;
    record.version = RECORD_VERSION;
    record.id = node->id;
    // These calls append to the blob, where alignment padding depends on what came before, so
    // their order has to be identical in both passes.
    record.bounds_overrides = write_bounds_overrides(w, overrides);
    record.type = write_string(w, name->second);
    record.parameters = write_index_array(w, parameters);
    record.favorites = write_index_array(w, favorites);
    record.metadata = write_node_metadata(w, node, origin);
    uint32_t node_index = write_item(w, Table::Node, record);
    // Links look up their end points here. The sizing pass stores 0, while real indices start at 1
    // because record 0 of each table is reserved.
    w.node_index_cache[node] = node_index;

    for (size_t j = 0; j < count; j++) {
        const int64_t index = int64_t(j);
        graph::Parameter_Override kind = graph::get_parameter_override(node, index);
        // Stays empty when a link or automation keys supply the value; the other cases store the
        // node's own field.
        Parameter_Value value;
        if (kind == graph::Parameter_Override::None) {
            value = write_parameter(w, node, index);
        } else if (kind == graph::Parameter_Override::Pin) {
            auto pin = node->parameter_pins.find(index);
            // A pin that is missing, null or has no links feeds nothing, so the field's value is
            // still needed.
            bool linked = pin != node->parameter_pins.end() && pin->second && !pin->second->links.empty();
            if (!linked) value = write_parameter(w, node, index);
        } else {
            // `at` throws if the parameter is marked as automated but has no automation entry.
            const graph::Automation& automation = node->parameter_automation.at(index);
            std::vector<graph::Metadata_Entry> entries;
            entries.reserve(3);
            std::array<bool, 4> visible{};
            std::array<int64_t, 4> loop_modes{};
            bool any_keys = false;
            for (size_t l = 0; l < 4; l++) {
                visible[l] = automation.lanes[l].visible;
                loop_modes[l] = int64_t(automation.lanes[l].loop_mode);
                any_keys = any_keys || !automation.lanes[l].keys.empty();
            }
            entries.push_back({"disabled", automation.disabled});
            entries.push_back({"visible_lanes", visible});
            entries.push_back({"lane_loop_modes", loop_modes});
            Automation stored;
            stored.version = RECORD_VERSION;
            stored.metadata = write_entries(w, entries);
            for (size_t l = 0; l < 4; l++) stored.lanes[l].keys = write_key_list(w, automation.lanes[l].keys);
            // This parameter's record is appended after its automation, so the current table
            // length is the index it is about to receive, equal to `parameters[j]` in the writing
            // pass.
            stored.parameter = uint32_t(w.tables[size_t(Table::Parameter)].len);
            write_item(w, Table::Automation, stored);
            // With no key in any of the four lanes there is nothing to evaluate, so the field's
            // value is kept as well.
            if (!any_keys) value = write_parameter(w, node, index);
        }
        Parameter p;
        p.version = RECORD_VERSION;
        p.node = node_index;
        p.name = write_string(w, info->parameters[j].name);
        p.value = value;
        p.override_kind = Parameter_Override(uint32_t(kind));
        write_item(w, Table::Parameter, p);
    }
}

// Links are written from the output side, so a link shared by two written nodes is stored once. A
// target that is not among the written nodes gets index 0, the reserved record.
void write_links_for_node(Writer& w, graph::Node* node) {
    auto self = w.node_index_cache.find(node);
    uint32_t from = self == w.node_index_cache.end() ? 0 : self->second;
    for (graph::Output_Pin* out : node->outputs) {
        MV_ASSERT(out->parent == node, "output pin of another node");
        for (graph::Input_Pin* in : out->links) {
            auto target = w.node_index_cache.find(in->parent);
            Link link;
            link.from_node = from;
            link.to_node = target == w.node_index_cache.end() ? 0 : target->second;
            link.from_name = write_string(w, out->info->label);
            link.to_name = write_string(w, in->info->label);
            write_item(w, Table::Link, link);
        }
    }
}

} // namespace

// Turns the field into a tagged value. Numbers and bools are copied as bytes, while strings and
// enum names go to the blob through write_value. Callers have to make the same calls in both
// passes, since a string takes up blob space.
Parameter_Value write_parameter(Writer& w, graph::Node* node, int64_t index) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    graph::Value_Type type = graph::get_parameter_value_type(info);
    Raw_Value raw;
    const uint8_t* field = field_bytes(node, index);
    // `bytes` has to match the field's size for the given type and fit the payload: three F64
    // components, for example, take 24 bytes under tag 11.
    auto copy = [&](uint64_t tag, size_t bytes) {
        raw.tag = tag;
        std::memcpy(raw.payload, field, bytes);
    };
    switch (type) {
    // For bools the tag equals the number of elements, which the normalizing loop after the switch
    // relies on.
    case graph::Value_Type::Bool: copy(1, 1); break;
    case graph::Value_Type::Bool_2: copy(2, 2); break;
    case graph::Value_Type::Bool_3: copy(3, 3); break;
    case graph::Value_Type::Bool_4: copy(4, 4); break;
    case graph::Value_Type::F64: copy(9, 8); break;
    case graph::Value_Type::F64_2: copy(10, 16); break;
    case graph::Value_Type::F64_3: copy(11, 24); break;
    case graph::Value_Type::F64_4: copy(12, 32); break;
    case graph::Value_Type::Capture_Type_Set: copy(5, 8); break;
    case graph::Value_Type::String: raw = raw_string(graph::parameter_field<std::string>(node, index)); break;
    // Enums are stored by name, so renumbering them does not alter what an image says, but
    // renaming does. A value outside the name list is written as an empty name.
    case graph::Value_Type::Parameter_Enum: {
        int64_t v = graph::get_parameter_enum_value(node, index);
        std::span<const std::string_view> names = graph::get_parameter_array_info(node, index);
        raw = raw_string(v >= 0 && uint64_t(v) < names.size() ? names[size_t(v)] : std::string_view());
        break;
    }
    default:
        MV_PANIC("Unhandled data type for writer: %.*s", int(graph::value_type_name(type).size()),
                 graph::value_type_name(type).data());
    }
    // Stored bools are 0 or 1, whatever byte the field held.
    if (raw.tag >= 1 && raw.tag <= 4)
        for (uint64_t i = 0; i < raw.tag; i++) raw.payload[i] = raw.payload[i] ? 1 : 0;
    return write_value(w, raw);
}

// Squeezes a key array into one integer entry, with the offset in the low 32 bits and the length
// in the high 32. Offset 4096 and length 3 become 0x0000000300001000. The sizing pass returns 0
// but still counts the keys.
graph::Metadata_Entry_Value serialize_write_keys(graph::Metadata_Handler* handler, std::span<graph::Key* const> keys) {
    Writer& w = *static_cast<Writer*>(handler->user_data);
    Array a = write_key_list(w, keys);
    uint64_t packed = uint64_t(a.offset) | (uint64_t(a.length) << 32);
    return int64_t(packed);
}

// Links need the index of both ends, so all nodes are written before the first link. In a single
// loop, a link to a later node would get index 0.
void write_nodes(Writer& w, std::span<graph::Node* const> nodes, graph::Vec2 origin, const graph::Registry& registry) {
    for (graph::Node* node : nodes) write_node(w, node, origin, registry);
    for (graph::Node* node : nodes) write_links_for_node(w, node);
}

void write_groups(Writer& w, std::span<graph::Group* const> groups, graph::Vec2 origin) {
    for (const graph::Group* g : groups) {
        Group record;
        record.version = RECORD_VERSION;
        record.comment = write_string(w, g->comment);
        // Keeps the low 32 bits and reinterprets them as signed, so -1 remains -1.
        record.color_idx = int32_t(uint32_t(uint64_t(g->color_idx)));
        record.pos[0] = g->pos[0] - origin[0];
        record.pos[1] = g->pos[1] - origin[1];
        // A size is an extent rather than a position, so the origin is not subtracted.
        record.size[0] = g->size[0];
        record.size[1] = g->size[1];
        write_item(w, Table::Group, record);
    }
}

// Makes the same calls twice, first to count and then to store. Nodes and groups must not change
// in between. The result is empty if the image is too large or cannot be allocated.
std::vector<uint8_t> write_graph_image(std::span<graph::Node* const> nodes, std::span<graph::Group* const> groups,
                                       graph::Vec2 origin, bool share_strings, const graph::Registry& registry) {
    Writer w;
    w.disable_string_cache = !share_strings;
    writer_init(w);
    write_nodes(w, nodes, origin, registry);
    write_groups(w, groups, origin);
    if (writer_start_writing(w)) {
        write_nodes(w, nodes, origin, registry);
        write_groups(w, groups, origin);
        // Has to follow the last record, because it compares the counts of both passes and hashes
        // the finished data.
        array_assign(w);
    }
    writer_destroy_cache(w);
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(w.image);
}

} // namespace serialize
