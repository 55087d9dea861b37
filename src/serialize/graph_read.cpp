// Reading node graphs out of project images.
//
// [SECTION] Metadata
// [SECTION] Parameter names and values
// [SECTION] reader_to_graph_context
// [SECTION] Paste

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <string>

#include "base/context.h"
#include "platform/platform.h"
#include "serialize/graph_io.h"

namespace serialize {

// Node types get at stored key arrays through this pair. read_nodes puts it into the handler given
// to a node's read_metadata, with the Reader as user data, and serialize_read_keys casts that
// pointer back.
const graph::Metadata_Vtable METADATA_VTABLE{serialize_read_keys, serialize_write_keys};

namespace {

// [SECTION] Metadata

graph::Metadata_Entry_Value graph_value(const Raw_Value& v) {
    using namespace graph;
    // The type of the argument decides how many payload bytes are copied: int64_t{} takes 8, an
    // array of four int64_t takes 32. The copy through memcpy puts no alignment demand on the
    // payload.
    auto pod = [&]<class T>(T out) -> Metadata_Entry_Value {
        std::memcpy(&out, v.payload, sizeof(T));
        return out;
    };
    // Each flag is compared with 0 instead of being copied, because a bool whose byte is neither 0
    // nor 1 has no defined value in C++.
    auto bools = [&]<size_t N>(std::array<bool, N> out) -> Metadata_Entry_Value {
        for (size_t i = 0; i < N; i++) out[i] = v.payload[i] != 0;
        return out;
    };
    // Tags 1 to 4 are one to four flags, 5 to 8 one to four integers, 9 to 12 one to four floating
    // point numbers, 13 text and 14 bytes. Any other tag becomes monostate, so a later std::get_if
    // finds nothing and the reader of that entry takes its fallback.
    switch (v.tag) {
    case 1: return v.payload[0] != 0;
    case 2: return bools(std::array<bool, 2>{});
    case 3: return bools(std::array<bool, 3>{});
    case 4: return bools(std::array<bool, 4>{});
    case 5: return pod(int64_t{});
    case 6: return pod(std::array<int64_t, 2>{});
    case 7: return pod(std::array<int64_t, 3>{});
    case 8: return pod(std::array<int64_t, 4>{});
    case 9: return pod(f64{});
    case 10: return pod(Vec2{});
    case 11: return pod(Vec3{});
    case 12: return pod(Vec4{});
    case 13: return std::string(v.text);
    case 14: return v.bytes;
    default: return std::monostate{};
    }
}

// Takes `bytes` from the read's budget; false once it is spent (the image
// refers to the same data too often).
bool spend(const Reader& r, uint64_t bytes) {
    // Without a budget set there is no limit. reader_to_graph_context sets one for the length of a
    // read and takes it away again.
    if (!r.budget) return true;
    // An amount that does not fit empties the budget instead of leaving the rest. The 0 is a
    // lasting mark: later charges fail too, and reader_to_graph_context recognises by it that the
    // budget was the cause, even when the failing call had no way to return an error.
    if (*r.budget < bytes) {
        *r.budget = 0;
        return false;
    }
    *r.budget -= bytes;
    return true;
}

// Appends to `out` and does so only after all checks have passed, so a false result leaves it as
// it was.
bool unpack_metadata(const Reader& r, Array stored, std::vector<graph::Metadata_Entry>& out) {
    std::vector<Raw_Entry> raw;
    // Charged before decode_entries fills `raw`, so that a huge stored length is refused before
    // memory is taken for it.
    if (!spend(r, uint64_t(stored.length) * sizeof(Raw_Entry))) return false;
    if (!decode_entries(r, stored, raw)) return false;
    // A node type may copy what an entry refers to: count the text and bytes too.
    for (const Raw_Entry& e : raw)
        if (!spend(r, sizeof(graph::Metadata_Entry) + e.key.size() + e.value.text.size() + e.value.bytes.size()))
            return false;
    out.reserve(raw.size());
    for (const Raw_Entry& e : raw) out.push_back({std::string(e.key), graph_value(e.value)});
    return true;
}

// A whole decimal number with an optional sign, nothing else.
bool parse_whole_number(std::string_view s, int64_t& out) {
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand. The
    // comparison with the end of the text then refuses trailing characters: "12" gives 12, "12a"
    // fails.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The read's account of what it left out. The first few items of each kind
// are logged in full; the rest are only counted, and one line at the end
// says how many were not logged, so a damaged image cannot flood the log.
constexpr uint64_t LOGGED_PER_KIND = 8;
// One log lives for the whole read inside Read_State, so the limit of logged lines counts per kind
// over all nodes and not per node.
struct Read_Log {
    Read_Report report;
};

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 3 and its arguments start at 4. It stands on a declaration of its own because GCC does not take
// it in this place on a definition.
void left_out(Read_Log& log, Left_Out kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
void left_out(Read_Log& log, Left_Out kind, const char* format, ...) {
    // The count is raised before the return, so items that are not logged still reach the report.
    // The old value is what is compared: items 1 to 8 see 0 to 7 and are logged, the ninth sees 8
    // and is only counted.
    if (log.report.counts[size_t(kind)]++ >= LOGGED_PER_KIND) return;
    va_list args;
    va_start(args, format);
    std::string line = base::vformat(format, args);
    va_end(args);
    LOG_ERROR("%s", line.c_str());
}

// Applies the entries that are common to all node types. An entry of an unexpected value type sets
// the field to its empty value instead of leaving it alone, keys not named here are passed over,
// and of two entries with the same key the later one wins.
void read_node_metadata(Read_Log& log, graph::Node* node, const std::vector<graph::Metadata_Entry>& entries) {
    for (const graph::Metadata_Entry& e : entries) {
        if (e.key == "label") {
            const std::string* s = std::get_if<std::string>(&e.value);
            node->label = s ? *s : std::string();
        } else if (e.key == "pos") {
            // Position and z-order are stored together as one Vec3: x, y, then z, which becomes
            // the integer z_index further down.
            const graph::Vec3* p = std::get_if<graph::Vec3>(&e.value);
            node->pos = p ? graph::Vec2{(*p)[0], (*p)[1]} : graph::Vec2{0, 0};
            if (!std::isfinite(node->pos[0]) || !std::isfinite(node->pos[1])) {
                // A position that is no number would hide the node and spoil every layout sum.
                left_out(log, Left_Out::Bad_Number, "serialization: node %s has a position that is no number; it is placed at 0, 0",
                         node->info->label.c_str());
                node->pos = {0, 0};
            }
            // Truncating before the range test lets a value such as 2147483647.5 count as
            // 2147483647. The test must come before the cast, since converting a double outside
            // the range of the integer type is undefined.
            double z = p ? std::trunc((*p)[2]) : 0.0;
            // A z-order beyond the 32-bit range (or no number) counts as 0.
            node->z_index = z >= -2147483648.0 && z <= 2147483647.0 ? graph::i32(z) : 0;
        } else if (e.key == "disabled") {
            const bool* b = std::get_if<bool>(&e.value);
            node->disabled = b ? *b : false;
        } else if (e.key == "on" || e.key == "visible") {
            // Two spellings of the key set the same field.
            const bool* b = std::get_if<bool>(&e.value);
            node->on = b ? *b : false;
        } else if (e.key.starts_with("plo.")) {
            int64_t index;
            // The digits after "plo." are the parameter index, so "plo.12" names parameter 12. A
            // suffix that is no number, or a negative one, is skipped without a log line; `index`
            // is only read after the parse has succeeded.
            if (!parse_whole_number(std::string_view(e.key).substr(4), index) || index < 0) continue;
            if (size_t(index) >= node->info->parameters.size()) {
                left_out(log, Left_Out::Label_Override,
                         "serialization: label override for parameter %lld of %s, which has %zu parameters",
                         (long long)index, node->info->label.c_str(), node->info->parameters.size());
                continue;
            }
            const std::string* s = std::get_if<std::string>(&e.value);
            node->parameter_label_overrides[index] = s ? *s : std::string();
        }
    }
}

// [SECTION] Parameter names and values

// Former parameter keys of a few node types.
std::string convert_parameter_name(graph::Node_Kind kind, std::string_view name) {
    using graph::Node_Kind;
    // Names that match none of the cases are returned unchanged, which is how current names pass
    // through. The result still has to be found in the parameter map of the node type, so a rename
    // to a missing name ends as an unknown parameter.
    switch (kind) {
    case Node_Kind::Camera: {
        constexpr std::string_view moved[] = {"projection", "position", "orthographic_width", "field_of_view",
                                              "yaw",        "pitch",    "roll"};
        for (std::string_view m : moved)
            if (name == m) return "exposed." + std::string(name);
        break;
    }
    // 13 is the length of the prefix (11) plus the underscore and the digit at the end.
    // "modulation_gain_2" has 17 characters, so 17 - 13 = 4 are taken from position 11, which
    // gives "modulations.2.gain". The minimum of 14 leaves at least one character for the name.
    case Node_Kind::Volume:
        // "modulation_<name>_<digit>" -> "modulations.<digit>.<name>"
        if (name.size() >= 14 && name.starts_with("modulation_") && name.back() >= '0' && name.back() <= '9')
            return base::format("modulations.%c.%.*s", name.back(), int(name.size() - 13), name.data() + 11);
        break;
    case Node_Kind::Color_Gradient:
        if (name == "interpolation_color_space") return "color_gradient.color_space";
        break;
    case Node_Kind::Export_Image: {
        if (name == "num_frames") return "unbounded_num_frames";
        constexpr std::string_view sized[] = {"sprite_size", "flipbook_columns", "flipbook_rows", "flipbook_size"};
        for (std::string_view m : sized)
            if (name == m) return "sizes." + std::string(name);
        break;
    }
    // The old names count from 1, the new ones from 0.
    case Node_Kind::Oscillator:
        if (name == "waveform1") return "waveforms.0";
        if (name == "waveform2") return "waveforms.1";
        if (name == "waveform3") return "waveforms.2";
        break;
    default: break;
    }
    return std::string(name);
}

// The stored tag that fits each value type (0: none does).
uint64_t tag_for_value_type(graph::Value_Type type) {
    // Must agree with the tags graph_value decodes. An enumeration parameter is stored as the text
    // of its name, not as a number, so the order of its names may change without changing what an
    // image means. A type that yields 0 matches no stored value, because store_parameter_value has
    // already returned for tag 0.
    switch (type) {
    case graph::Value_Type::Bool: return 1;
    case graph::Value_Type::Bool_2: return 2;
    case graph::Value_Type::Bool_3: return 3;
    case graph::Value_Type::Bool_4: return 4;
    case graph::Value_Type::F64: return 9;
    case graph::Value_Type::F64_2: return 10;
    case graph::Value_Type::F64_3: return 11;
    case graph::Value_Type::F64_4: return 12;
    case graph::Value_Type::Capture_Type_Set: return 5;
    case graph::Value_Type::String:
    case graph::Value_Type::Parameter_Enum: return 13;
    default: return 0;
    }
}

// Writes one stored value into the node's own record. Whatever cannot be used leaves the field at
// the value new_node gave it. The caller has already checked the references of the value and
// charged its text to the budget.
void store_parameter_value(const Reader& r, Read_Log& log, graph::Node* node, int64_t index,
                           const Parameter_Value& stored) {
    uint64_t tag = stored.tag;
    if (tag == 0 || tag > VALUE_TAG_MAX) return; // driven by a link or keys: keep the default
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    graph::Value_Type type = graph::get_parameter_value_type(info);
    // This comparison has to come before the raw writes below: they take the number of bytes from
    // the stored tag, and only a tag that fits the parameter's type makes that size right for the
    // field.
    if (tag != tag_for_value_type(type)) {
        left_out(log, Left_Out::Unfit_Value, "serialization: stored value of tag %llu does not fit parameter %s of type %.*s",
                 (unsigned long long)tag, info.name.c_str(), int(graph::value_type_name(type).size()),
                 graph::value_type_name(type).data());
        return;
    }
    uint8_t* field = static_cast<uint8_t*>(node->variant.record) + info.offset;
    // For these tags the tag is also the number of flags: tag 3 writes the three bytes field[0] to
    // field[2].
    if (tag >= 1 && tag <= 4) {
        // One byte per flag; anything but 0 is true.
        for (uint64_t i = 0; i < tag; i++) {
            bool b = stored.payload[i] != 0;
            std::memcpy(field + i, &b, 1);
        }
        return;
    }
    // Numbers are copied first and repaired in place afterwards, since repair_parameter_value
    // works on the node's field and not on the stored payload.
    if (tag != uint64_t(Value_Tag::String)) {
        std::memcpy(field, stored.payload, value_tag_payload_size(tag));
        // A number no finite value is reset, one beyond the bounds its
        // parameter holds entered values to is clamped: sizes, counts and
        // intensities downstream are computed from these.
        switch (graph::repair_parameter_value(node, index)) {
        case graph::Value_Repair::None: break;
        case graph::Value_Repair::Reset:
            // One line for each node and parameter (a file holds each once),
            // not cut off after the first few like the other items left out.
            log.report.counts[size_t(Left_Out::Reset_Value)]++;
            LOG_WARN("serialization: %s: parameter %s is no number; it is reset to its default",
                     node->info->label.c_str(), info.name.c_str());
            break;
        case graph::Value_Repair::Clamped:
            // A clamped value is logged but not counted in the report, so it does not show up in
            // the summary of what was left out.
            LOG_WARN("serialization: %s: parameter %s is out of its bounds (%g .. %g); it is clamped to them",
                     node->info->label.c_str(), info.name.c_str(), info.bounds[0], info.bounds[1]);
            break;
        }
        return;
    }
    // decode_parameter_value takes a metadata entry, so the value is wrapped in one whose other
    // fields stay at their defaults.
    Metadata_Entry holder;
    holder.value = stored;
    Raw_Entry text;
    if (!decode_parameter_value(r, holder, text)) return; // checked by the caller already
    if (type == graph::Value_Type::String) {
        // The text was counted against the budget by the caller.
        graph::parameter_field<std::string>(node, index) = std::string(text.value.text);
        return;
    }
    // The position of the matching name is the value that gets set: with the names "A", "B", "C"
    // the text "B" sets 1. When none matches, the parameter keeps its default and the item is
    // reported below.
    std::span<const std::string_view> names = graph::get_parameter_array_info(node, index);
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == text.value.text) {
            graph::set_parameter_value(node, index, int64_t(i));
            return;
        }
    std::string_view enum_name = info.field_type && info.field_type->enumeration ? info.field_type->enumeration->name
                                                                                  : std::string_view("?");
    left_out(log, Left_Out::Unknown_Enum_Name, "serialization: missing enum: %.*s %.*s", int(enum_name.size()),
             enum_name.data(), int(text.value.text.size()), text.value.text.data());
}

// A stored value's strings lie inside the image.
bool value_refs_ok(const Reader& r, const Parameter_Value& v, uint64_t& text_size) {
    // Decodes the value just to test it and to learn its size. `text_size` is set only on success;
    // read_parameters charges it to the budget before the value is stored.
    Metadata_Entry holder;
    holder.value = v;
    Raw_Entry out;
    if (!decode_parameter_value(r, holder, out)) return false;
    text_size = out.value.text.size() + out.value.bytes.size();
    return true;
}

// [SECTION] reader_to_graph_context

// Where a Parameter record went: the node record it belongs to and the
// parameter index in that node's type. -1: not matched.
struct Parameter_Slot {
    // Node records are counted from 1 here, so the default 0 equals no real node and an unmatched
    // slot fails the ownership test as well as the index test.
    uint32_t node = 0;
    int64_t index = -1;
};

// Shared by the passes of one read, which depend on their order: read_nodes fills `slots`,
// read_parameters needs those and fills `parameters`, read_automations needs both, and read_links
// needs `slots`. Both vectors are sized before the first pass and are indexed by record number,
// with nullptr or index -1 where a record gave nothing.
struct Read_State {
    const Reader& r;
    const graph::Registry& registry;
    graph::Vec2 offset;
    graph::Graph_Context* context = nullptr;
    std::vector<graph::Node*> slots;        // by Node record
    std::vector<Parameter_Slot> parameters; // by Parameter record
    Read_Log log;
};

// The order of the tests matters: the list must lie inside the image and be paid for before
// resize, otherwise a damaged length would decide how much memory is taken.
template <class T> bool read_index_list(const Reader& r, Array list, std::vector<T>& out) {
    if (!r.image().holds_array<T>(list) || !spend(r, uint64_t(list.length) * sizeof(T))) return false;
    out.resize(list.length);
    for (uint32_t i = 0; i < list.length; i++)
        if (!r.image().element(list, i, out[i])) return false;
    return true;
}

Reader_Error read_nodes(Read_State& s) {
    const Table_View& table = s.r.table(Table::Node);
    // Record 0 is not read in any of the tables; a stored index of 0 stands for "none", as
    // read_parameters shows when it skips it. An empty table simply runs no iteration.
    for (uint32_t i = 1; i < table.slot.count; i++) {
        Node record;
        std::string_view type;
        if (!read_record(s.r.image(), table, i, record) || !s.r.image().text(record.type, type))
            return Reader_Error::Invalid_Data;
        // A record without a type is skipped and its slot stays null, so the later passes pass
        // over whatever refers to it. A type that has a name but is not registered ends the whole
        // read instead.
        if (type.empty()) {
            LOG_DEBUG("Unknown_Type: Node Index %u", i);
            continue;
        }
        // A former type name, replaced before the lookup so that older images still find their
        // node type.
        if (type == "Node_Combinator") type = "Node_Combine";
        auto kind = s.registry.node_types_by_name.find(type);
        if (kind == s.registry.node_types_by_name.end() || !graph::find_node_info(s.registry, kind->second)) {
            LOG_DEBUG("Unknown_Type: Node Index %u %.*s", i, int(type.size()), type.data());
            return Reader_Error::Unknown_Type;
        }
        std::vector<graph::Metadata_Entry> entries;
        if (!unpack_metadata(s.r, record.metadata, entries)) return Reader_Error::Invalid_Data;

        graph::Node* node = graph::new_node(kind->second, s.registry);
        // The context holds the node from here on, so that delete_context also removes it when a
        // later step fails.
        s.context->nodes.push_back(node);
        s.context->top_z_index += 1;
        // Gives nodes ascending z-orders in record order. This is the fallback: a "pos" entry in
        // the metadata replaces it.
        node->z_index = s.context->top_z_index;
        node->id = record.id;
        s.slots[i] = node;

        // The node type reads its own entries first and the common ones follow, so for the fields
        // read_node_metadata sets, its values are the ones that stay. const_cast is needed because
        // the handler's user data is a plain pointer; serialize_read_keys uses it as const again.
        if (node->vtable && node->vtable->read_metadata) {
            graph::Metadata_Handler handler{&METADATA_VTABLE, &entries, const_cast<Reader*>(&s.r)};
            node->vtable->read_metadata(node, &handler);
        }
        read_node_metadata(s.log, node, entries);
        // Added after all metadata is read, because a "pos" entry assigns the position and would
        // wipe out the shift.
        node->pos[0] += s.offset[0];
        node->pos[1] += s.offset[1];
    }
    return Reader_Error::None;
}

// Goes through the nodes and their lists, not through the parameter table. A Parameter record that
// no node lists therefore keeps its slot index -1, and its automation is dropped later.
Reader_Error read_parameters(Read_State& s) {
    const Table_View& nodes = s.r.table(Table::Node);
    const Table_View& table = s.r.table(Table::Parameter);
    for (uint32_t i = 1; i < nodes.slot.count; i++) {
        graph::Node* node = s.slots[i];
        if (!node) continue;
        Node record;
        std::vector<uint32_t> list;
        if (!read_record(s.r.image(), nodes, i, record) || !read_index_list(s.r, record.parameters, list))
            return Reader_Error::Invalid_Data;
        for (uint32_t pi : list) {
            Parameter p;
            std::string_view stored_name;
            uint64_t text_size = 0;
            if (pi == 0) continue;
            if (!read_record(s.r.image(), table, pi, p) || !s.r.image().text(p.name, stored_name) ||
                !value_refs_ok(s.r, p.value, text_size) || !spend(s.r, sizeof(Parameter) + stored_name.size() + text_size))
                return Reader_Error::Invalid_Data;
            // The link between node and parameter is stored on both sides, and both must agree. A
            // record listed by a foreign node is counted and skipped, so it cannot change that
            // node's values.
            if (p.node != i) {
                left_out(s.log, Left_Out::Unmatched_Parameter, "serialization: unable to match parameter to node %.*s",
                         int(stored_name.size()), stored_name.data());
                continue;
            }
            std::string name = convert_parameter_name(node->info->type, stored_name);
            auto found = node->info->parameter_name_map.find(name);
            if (found == node->info->parameter_name_map.end()) {
                left_out(s.log, Left_Out::Unknown_Parameter, "serialization: unable to find parameter %s", name.c_str());
                continue;
            }
            int64_t index = found->second;
            if (p.override_kind == Parameter_Override::Pin) {
                const graph::Parameter_Info& info = graph::parameter_info(node, index);
                // Two stored names can lead to the same parameter after conversion. The first pin
                // stays, and the second record is dropped as a whole: neither its value nor its
                // slot is recorded.
                if (node->parameter_pins.contains(index)) {
                    left_out(s.log, Left_Out::Refused_Pin, "serialization: parameter %s has a pin already", name.c_str());
                    continue;
                }
                // A static parameter takes no override, and Export: Image
                // makes and removes its input pins itself: the value is kept,
                // the pin is not.
                if (info.is_static || node->info->type == graph::Node_Kind::Export_Image)
                    left_out(s.log, Left_Out::Refused_Pin, "serialization: parameter %s of %s takes no pin", name.c_str(),
                             node->info->label.c_str());
                else
                    graph::add_parameter_pin(node, index);
            }
            // From here on favorites, bounds overrides and automations can find the parameter by
            // its record number. It is set even if the value itself turns out not to fit.
            s.parameters[pi] = {i, index};
            store_parameter_value(s.r, s.log, node, index, p.value);
        }

        // Turns a Parameter record number into the index within this node, or -1 when it is out of
        // range, unmatched or owned by another node. Record 0 also gives -1, since its slot names
        // node 0 and `i` starts at 1.
        auto mapped = [&](uint32_t pi) -> int64_t {
            if (pi >= s.parameters.size() || s.parameters[pi].node != i) return -1;
            return s.parameters[pi].index;
        };
        std::vector<uint32_t> favorites;
        std::vector<Bounds_Override> overrides;
        // Read after the parameter loop, because the record numbers in these lists are resolved
        // through the slots that loop has filled.
        if (!read_index_list(s.r, record.favorites, favorites) ||
            !read_index_list(s.r, record.bounds_overrides, overrides))
            return Reader_Error::Invalid_Data;
        // Cleared so that the result holds just what the image lists and nothing a new node may
        // bring along.
        node->parameter_favorites.clear();
        for (uint32_t pi : favorites)
            if (int64_t index = mapped(pi); index >= 0) node->parameter_favorites[index] = true;
        node->bounds_overrides.clear();
        for (const Bounds_Override& o : overrides) {
            int64_t index = mapped(o.parameter);
            if (index < 0) continue;
            // Bounds that are no numbers would turn every normalised value into one.
            if (!std::isfinite(o.bounds[0]) || !std::isfinite(o.bounds[1])) {
                left_out(s.log, Left_Out::Bad_Number, "serialization: bounds of parameter %s are no numbers",
                         graph::parameter_info(node, index).name.c_str());
                continue;
            }
            node->bounds_overrides[index] = {o.bounds[0], o.bounds[1]};
        }
    }
    return Reader_Error::None;
}

// Runs after read_parameters, whose slots say which parameter a record belongs to and whose pins
// take precedence over keys.
Reader_Error read_automations(Read_State& s) {
    const Table_View& table = s.r.table(Table::Automation);
    const Table_View& parameters = s.r.table(Table::Parameter);
    for (uint32_t i = 1; i < table.slot.count; i++) {
        Automation record;
        Parameter p;
        if (!read_record(s.r.image(), table, i, record) || !read_record(s.r.image(), parameters, record.parameter, p))
            return Reader_Error::Invalid_Data;
        graph::Node* node = p.node < s.slots.size() ? s.slots[p.node] : nullptr;
        if (!node) {
            left_out(s.log, Left_Out::Refused_Automation, "serialization: missing node");
            continue;
        }
        std::vector<graph::Metadata_Entry> entries;
        std::vector<Key> lanes[4];
        if (!unpack_metadata(s.r, record.metadata, entries)) return Reader_Error::Invalid_Data;
        // Lanes are checked and charged before the record can be refused below, so a damaged lane
        // fails the read even where the automation would have been left out. Each key is counted
        // twice over, as the stored copy and as the graph::Key made from it.
        for (int l = 0; l < 4; l++)
            if (!spend(s.r, uint64_t(record.lanes[l].keys.length) * (sizeof(Key) + sizeof(graph::Key))) ||
                !read_key_array(s.r, record.lanes[l].keys, lanes[l]))
                return Reader_Error::Invalid_Data;

        // read_record has accepted this record number above, and `parameters` has one slot per
        // record of that table.
        const Parameter_Slot& slot = s.parameters[record.parameter];
        if (slot.index < 0 || slot.node != p.node) continue; // a parameter that was not matched
        const graph::Parameter_Info& info = graph::parameter_info(node, slot.index);
        if (info.is_static || !graph::has_normalized_form(graph::get_parameter_value_type(info))) {
            left_out(s.log, Left_Out::Refused_Automation, "serialization: parameter %s cannot be automated",
                     info.name.c_str());
            continue;
        }
        // One override per parameter: the pin read with the parameter stays.
        if (node->parameter_pins.contains(slot.index)) {
            left_out(s.log, Left_Out::Refused_Automation,
                     "serialization: parameter %s has a pin already; its automation is left out", info.name.c_str());
            continue;
        }

        graph::Automation automation;
        // A missing entry leaves what a new Automation starts with, while an entry of the wrong
        // type sets false or no looping. Both lane entries must hold exactly four values; two
        // flags, for example, count as the wrong type.
        for (const graph::Metadata_Entry& e : entries) {
            if (e.key == "disabled") {
                const bool* b = std::get_if<bool>(&e.value);
                automation.disabled = b ? *b : false;
            } else if (e.key == "visible_lanes") {
                const auto* v = std::get_if<std::array<bool, 4>>(&e.value);
                for (int l = 0; l < 4; l++) automation.lanes[size_t(l)].visible = v ? (*v)[size_t(l)] : false;
            } else if (e.key == "lane_loop_modes") {
                const auto* v = std::get_if<std::array<int64_t, 4>>(&e.value);
                for (int l = 0; l < 4; l++) {
                    // Just the low byte of the stored integer counts, so 258 is read as mode 2.
                    uint8_t mode = v ? uint8_t((*v)[size_t(l)] & 0xff) : 0;
                    // A mode this program does not know plays without looping.
                    automation.lanes[size_t(l)].loop_mode =
                        mode <= uint8_t(graph::Key_Loop_Mode::Ping_Pong) ? graph::Key_Loop_Mode(mode)
                                                                          : graph::Key_Loop_Mode::None;
                }
            }
        }
        // Keys are created after the last point at which the record can be refused. convert_key
        // hands out raw pointers, and from here nothing leaves the loop before the node has taken
        // over the automation.
        for (int l = 0; l < 4; l++) {
            auto& keys = automation.lanes[size_t(l)].keys;
            keys.reserve(lanes[l].size());
            for (const Key& k : lanes[l]) keys.push_back(convert_key(k));
        }
        // A later record for the same parameter replaces an earlier one.
        auto old = node->parameter_automation.find(slot.index);
        if (old != node->parameter_automation.end()) {
            // The old automation is released before the assignment, because its lanes hold plain
            // pointers to keys that the assignment would overwrite.
            graph::delete_automation(old->second);
            old->second = std::move(automation);
        } else {
            node->parameter_automation.emplace(slot.index, std::move(automation));
        }
    }
    return Reader_Error::None;
}

// Takes the first pin with that label and skips pins without info. Labels are the only link
// between the stored names and the pins, for outputs and inputs alike.
template <class Pin> Pin* find_pin(const std::vector<Pin*>& pins, std::string_view label) {
    for (Pin* pin : pins)
        if (pin->info && pin->info->label == label) return pin;
    return nullptr;
}

// Runs after the nodes were updated, so that labels are looked up among the pins the nodes have by
// then.
Reader_Error read_links(Read_State& s) {
    const Table_View& table = s.r.table(Table::Link);
    for (uint32_t i = 1; i < table.slot.count; i++) {
        Link record;
        std::string_view from_name, to_name;
        if (!read_record(s.r.image(), table, i, record) || !s.r.image().text(record.from_name, from_name) ||
            !s.r.image().text(record.to_name, to_name))
            return Reader_Error::Invalid_Data;
        graph::Node* from = record.from_node < s.slots.size() ? s.slots[record.from_node] : nullptr;
        graph::Node* to = record.to_node < s.slots.size() ? s.slots[record.to_node] : nullptr;
        // An end that was skipped in read_nodes, or that lies outside the table, drops the link
        // without a count in the report. The same holds below for a label that no pin carries.
        if (!from || !to) continue;
        graph::Output_Pin* out = find_pin(from->outputs, from_name);
        graph::Input_Pin* in = find_pin(to->inputs, to_name);
        if (!out || !in) continue;
        // Asked before linking so that the refusal comes with a reason for the log; link_pin is
        // called only for pairs that passed.
        graph::Link_Check check = graph::can_link_pins(out, in, false);
        if (!check.allowed) {
            left_out(s.log, Left_Out::Refused_Link, "serialization: link %.*s -> %.*s refused: %.*s", int(from_name.size()),
                     from_name.data(), int(to_name.size()), to_name.data(), int(check.reason.size()),
                     check.reason.data());
            continue;
        }
        graph::link_pin(out, in);
    }
    return Reader_Error::None;
}

Reader_Error read_groups(Read_State& s) {
    const Table_View& table = s.r.table(Table::Group);
    for (uint32_t i = 1; i < table.slot.count; i++) {
        Group record;
        std::string_view comment;
        if (!read_record(s.r.image(), table, i, record) || !s.r.image().text(record.comment, comment) ||
            !spend(s.r, sizeof(graph::Group) + comment.size()))
            return Reader_Error::Invalid_Data;
        // Created after the last error return of the loop body and put into the context at its
        // end, so an error cannot leave a group without an owner.
        graph::Group* g = graph::new_group();
        g->comment = std::string(comment);
        bool finite = true;
        // One bad number resets position and size together. The size falls back to what new_group
        // set, which is why the group has to exist before this test, and the shift is added
        // afterwards so that a reset group still lands at the offset.
        for (double v : {record.pos[0], record.pos[1], record.size[0], record.size[1]}) finite = finite && std::isfinite(v);
        if (!finite) {
            left_out(s.log, Left_Out::Bad_Number, "serialization: group %u has a position or size that is no number; it is reset", i);
            record.pos[0] = record.pos[1] = 0;
            record.size[0] = g->size[0];
            record.size[1] = g->size[1];
        }
        g->pos = {record.pos[0] + s.offset[0], record.pos[1] + s.offset[1]};
        g->size = {record.size[0], record.size[1]};
        g->color_idx = graph::i64(record.color_idx);
        s.context->groups.push_back(g);
    }
    return Reader_Error::None;
}

} // namespace

// The caller owns the returned key. Out-of-range enumeration numbers are tested before the cast,
// so no unknown value gets into the graph; the times and values are copied unchanged.
graph::Key* convert_key(const Key& stored) {
    graph::Key* k = new graph::Key();
    // Stored enumeration values this program does not know fall back to the defaults.
    k->handle_type = stored.handle_type <= uint32_t(graph::Tangent_Handle_Type::Auto_Vectored)
                         ? graph::Tangent_Handle_Type(stored.handle_type)
                         : graph::Tangent_Handle_Type::Auto_Clamped;
    for (size_t i = 0; i < 2; i++) {
        const Tangent& t = stored.tangents[i];
        k->tangents[i].mode = t.mode <= uint32_t(graph::Tangent_Mode::Constant) ? graph::Tangent_Mode(t.mode)
                                                                                : graph::Tangent_Mode::Bezier;
        k->tangents[i].delta_time = t.delta_time;
        k->tangents[i].delta_value = t.delta_value;
    }
    k->value = stored.value;
    k->time = stored.time;
    return k;
}

// Returns keys the caller owns. The result type has no room for an error, so a value that is no
// integer, a missing Reader or a bad array all give an empty list.
std::vector<graph::Key*> serialize_read_keys(graph::Metadata_Handler* handler, const graph::Metadata_Entry_Value& value) {
    std::vector<graph::Key*> out;
    const int64_t* packed = std::get_if<int64_t>(&value);
    if (!packed || !handler || !handler->user_data) return out;
    const Reader& r = *static_cast<const Reader*>(handler->user_data);
    // The array reference is packed into one integer: the low 32 bits fill the first field of
    // Array, the high 32 bits the second. 0x0000000300000040 thus gives 0x40 and 3.
    Array keys{uint32_t(uint64_t(*packed) & 0xffffffffu), uint32_t(uint64_t(*packed) >> 32)};
    std::vector<Key> stored;
    // Although only an empty list is returned here, the failed charge has left the budget at 0,
    // and reader_to_graph_context turns that into Invalid_Data once the passes are done.
    if (!spend(r, uint64_t(keys.length) * (sizeof(Key) + sizeof(graph::Key)))) {
        LOG_ERROR("serialization: key arrays refer to the same keys too often");
        return out;
    }
    // Unlike the spent budget, this does not end the read: the node goes on without these keys.
    if (!read_key_array(r, keys, stored)) {
        LOG_ERROR("serialization: key array outside the key table");
        return out;
    }
    out.reserve(stored.size());
    for (const Key& k : stored) out.push_back(convert_key(k));
    return out;
}

uint64_t Read_Report::total() const {
    uint64_t n = 0;
    for (uint64_t c : counts) n += c;
    return n;
}

std::string Read_Report::summary() const {
    // Indexed by Left_Out, first the singular and then the plural, so the rows must stand in the
    // order of the enumerators.
    static constexpr const char* names[][2] = {
        {"parameter of another node", "parameters of other nodes"},
        {"unknown parameter", "unknown parameters"},
        {"value of the wrong type", "values of the wrong type"},
        {"unknown enumeration name", "unknown enumeration names"},
        {"refused pin", "refused pins"},
        {"refused automation", "refused automations"},
        {"refused link", "refused links"},
        {"value that is no number", "values that are no numbers"},
        {"label override of a missing parameter", "label overrides of missing parameters"},
        {"parameter value that is no number", "parameter values that are no numbers"},
    };
    // Catches a kind added without its names, but not two rows in the wrong order.
    static_assert(std::size(names) == size_t(Left_Out::Count));
    std::string out;
    for (size_t k = 0; k < size_t(Left_Out::Count); k++) {
        if (counts[k] == 0) continue;
        if (!out.empty()) out += ", ";
        out += base::format("%llu %s", (unsigned long long)counts[k], names[k][counts[k] == 1 ? 0 : 1]);
    }
    return out;
}

Graph_Read reader_to_graph_context(const Reader& r, graph::Vec2 offset, const graph::Registry& registry) {
    // Without a header there are no tables to size anything by, so this returns before a context
    // is created.
    if (!r.header) return {nullptr, Reader_Error::Short_Read, {}};
    Read_State s{r, registry, offset, graph::new_context(), {}, {}, {}};
    // Both tables are sized by counts that were checked against the image.
    s.slots.assign(r.table(Table::Node).slot.count, nullptr);
    s.parameters.assign(r.table(Table::Parameter).slot.count, Parameter_Slot{});
    // An image of 1 MiB, for example, may spend 64 MiB + 64 * 1 MiB = 128 MiB.
    uint64_t budget = READ_BUDGET_BASE + READ_BUDGET_PER_BYTE * uint64_t(r.bytes.size());
    // The Reader points to a local variable from here until the pointer is cleared below, so there
    // must be no return in between. Two reads of one Reader must not overlap either, since they
    // would share this pointer.
    r.budget = &budget;

    // A pass runs only if the ones before it succeeded. The update of each node comes after its
    // values and keys are in place and before read_links, since the links must find the pins as
    // the update leaves them.
    Reader_Error error = read_nodes(s);
    if (error == Reader_Error::None) error = read_parameters(s);
    if (error == Reader_Error::None) error = read_automations(s);
    if (error == Reader_Error::None)
        for (graph::Node* node : s.slots)
            if (node) node->vtable->update(node);
    if (error == Reader_Error::None) error = read_links(s);
    if (error == Reader_Error::None) error = read_groups(s);
    r.budget = nullptr;
    if (error == Reader_Error::None && budget == 0) error = Reader_Error::Invalid_Data; // spent inside a node type
    if (error == Reader_Error::Invalid_Data && budget == 0)
        LOG_ERROR("serialization: the image refers to the same data too often (more than %llu bytes of work for "
                  "%zu bytes)",
                  (unsigned long long)(READ_BUDGET_BASE + READ_BUDGET_PER_BYTE * uint64_t(r.bytes.size())),
                  r.bytes.size());
    // Nodes and groups were put into the context as they were made, so deleting it removes a
    // partly built graph. The report is still returned, so the caller sees what had been left out
    // before the error.
    if (error != Reader_Error::None) {
        graph::delete_context(s.context);
        return {nullptr, error, s.log.report};
    }
    // With 20 refused links, 8 were logged and 12 are added here. Reset_Value is left out of the
    // sum because it was logged each time and not through left_out.
    uint64_t unlogged = 0;
    for (size_t k = 0; k < size_t(Left_Out::Count); k++)
        if (Left_Out(k) != Left_Out::Reset_Value)
            unlogged += s.log.report.counts[k] > LOGGED_PER_KIND ? s.log.report.counts[k] - LOGGED_PER_KIND : 0;
    if (unlogged > 0) LOG_ERROR("serialization: %llu more items like the above were left out", (unsigned long long)unlogged);
    if (s.log.report.total() > 0) LOG_WARN("serialization: left out: %s", s.log.report.summary().c_str());
    return {s.context, Reader_Error::None, s.log.report};
}

// [SECTION] Paste

Graph_Append reader_append_nodes_to_graph_context(graph::Graph_Context* target, const Reader& r, graph::Vec2 offset,
                                                  const graph::Registry& registry) {
    MV_ASSERT(target != nullptr);
    Graph_Append result;
    Graph_Read read = reader_to_graph_context(r, offset, registry);
    // Copied before the error test, so that a failed paste also reports what was left out.
    result.left_out = read.left_out;
    if (read.error != Reader_Error::None) {
        result.error = read.error;
        return result;
    }
    graph::Graph_Context* temp = read.graph;
    // The lists are copied as pointers, so they stay valid after the temporary context is gone.
    result.nodes = temp->nodes;
    result.groups = temp->groups;
    // The ids in a copy buffer belong to the nodes that were copied.
    for (graph::Node* node : temp->nodes) node->id = platform::random_u64();
    target->nodes.insert(target->nodes.end(), temp->nodes.begin(), temp->nodes.end());
    target->groups.insert(target->groups.end(), temp->groups.begin(), temp->groups.end());
    // The pasted nodes keep the z-orders they were read with; the maximum keeps the target's
    // counter at least as high as both graphs had it.
    target->top_z_index = std::max(target->top_z_index, temp->top_z_index);
    // Removes the temporary context but not its nodes and groups, which belong to the target by
    // now. delete_context would delete them under it.
    graph::delete_context_except_elements(temp);
    return result;
}

} // namespace serialize
