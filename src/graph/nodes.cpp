// Nodes: creation and destruction, pins, parameter overrides, bounds
// overrides, tab and parameter lists, connected-node walks, metadata entries
// and display names.
//
// [SECTION] Records and defaults
// [SECTION] Creating and destroying nodes
// [SECTION] Pins
// [SECTION] Parameter overrides
// [SECTION] Bounds overrides
// [SECTION] Lists and walks
// [SECTION] Metadata entries
// [SECTION] Display names

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/utf8.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "platform/platform.h"

namespace graph {

// [SECTION] Records and defaults

const Type_Info& mv_reflect(const Node*) {
    // The builder callback registers nothing, so the reflected record of Node lists no members.
    static const Type_Info info = make_record_type<Node>("Node", [](Record_Builder<Node>&) {});
    return info;
}

// Null is handled first because the second message reads the tag out of the node.
void node_kind_mismatch(const Node* node, Node_Kind wanted) {
    if (!node) MV_PANIC("Expected a '%s' node, got none", std::string(kind_info(wanted).record_name).c_str());
    MV_PANIC("Expected a '%s' node, got '%s'", std::string(kind_info(wanted).record_name).c_str(),
             std::string(kind_info(node->variant.tag).record_name).c_str());
}

// The lanes hold plain pointers, so dropping an Automation without this call would leak its keys.
// The lanes themselves stay, emptied, and a second call finds no keys to free.
void delete_automation(Automation& automation) {
    for (Lane& lane : automation.lanes) {
        for (Key* key : lane.keys) delete key;
        lane.keys.clear();
        lane.keys.shrink_to_fit();
    }
}

// new_node and delete_node call their vtable entries without a null test, so a type with nothing
// to do at that point needs an empty procedure like these.
void default_init(Node*) {}
void default_delete(Node*) {}
void default_update(Node*) {}
void default_read_metadata(Node*, Metadata_Handler*) {}
void default_write_metadata(Node*, Metadata_Handler*) {}

// The tab is ignored: whichever tab is asked for, the answer is the full parameter list in
// descriptor order.
void default_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    if (!out) return;
    for (const Parameter_Info& p : node->info->parameters) out->push_back(p.name);
}

// A type without tabs appends nothing here; get_node_tabs then supplies one unnamed tab.
void default_get_tabs(Node* node, std::vector<std::string>* out) {
    if (!out) return;
    for (const std::string& tab : node->info->tabs) out->push_back(tab);
}

// [SECTION] Creating and destroying nodes

Node* new_node(Node_Kind kind, const Registry& registry) {
    // Both lookups are asserted before the record is created, so a failed lookup leaves nothing
    // half built.
    const Node_Info* info = find_node_info(registry, kind);
    MV_ASSERT(info, "No descriptor registered for type %s", std::string(kind_info(kind).record_name).c_str());
    const Node_Record_Type* record_type = find_pointer_type(registry, kind);
    MV_ASSERT(record_type, "No pointer-type mapping for type %s", std::string(kind_info(kind).record_name).c_str());

    void* record = record_type->type->create();
    // The record is the whole allocation and the Node is its head. The two addresses are kept
    // apart: fields are found from the record, the graph works with the Node.
    Node* node = record_type->head(record);
    node->id = platform::random_u64();
    node->info = info;
    node->vtable = &info->vtable;
    node->on = true;
    // Must be set before the defaults are written: get_parameter_value_ptr adds a field's offset
    // to variant.record. delete_node also needs the record and its type from here.
    node->variant = {record, kind, record_type->type};

    // Defaults and pins come before init, so the type's own procedure finds a complete node and
    // may overwrite what was set here.
    for (size_t i = 0; i < info->parameters.size(); i++) set_parameter_to_default(node, i64(i));
    // The pins keep the address of the descriptor's Pin_Info, so the descriptor's pin lists must
    // not move while nodes made from them exist.
    for (const Pin_Info& pin : info->inputs) add_input_pin(node, &pin);
    for (const Pin_Info& pin : info->outputs) add_output_pin(node, &pin);

    node->vtable->init(node);
    node->vtable->update(node);
    return node;
}

// Null is accepted. The type's own procedure runs first, while pins, overrides and fields are
// still in place for it to use.
void delete_node(Node* node) {
    if (!node) return;
    node->vtable->delete_(node);
    for (Input_Pin* pin : node->inputs) delete_pin(pin);
    for (Output_Pin* pin : node->outputs) delete_pin(pin);
    node->inputs.clear();
    node->outputs.clear();
    // These entries point to pins that are also in the inputs list and were deleted by the loop
    // above, so the map is cleared without deleting them again.
    node->parameter_pins.clear();
    for (auto& [index, automation] : node->parameter_automation) delete_automation(automation);
    node->parameter_automation.clear();
    // The Node lies inside the record, so whatever is needed after destroy is copied out first.
    // Reading node->info or node->variant after that call would touch freed memory.
    const Node_Info* info = node->info;
    const bool owns_info = info && info->unique;
    Node_Any_Ptr variant = node->variant;
    variant.type->destroy(variant.record); // the record's own destructor frees the maps and strings
    // A descriptor marked unique belongs to this one node and goes last, after its last reader.
    // Shared descriptors stay.
    if (owns_info) delete info;
}

// [SECTION] Pins

Input_Pin* add_input_pin(Node* node, const Pin_Info* info) {
    // The node's list takes the new pin, and the pin keeps the address of info rather than a copy,
    // so info must outlive it.
    Input_Pin* pin = new Input_Pin{{}, node, info};
    node->inputs.push_back(pin);
    return pin;
}

Output_Pin* add_output_pin(Node* node, const Pin_Info* info) {
    Output_Pin* pin = new Output_Pin{{}, node, info};
    node->outputs.push_back(pin);
    return pin;
}

namespace {
// Only unlinks the pointer from the list; deleting the pin is left to the caller. The remaining
// pins keep their order.
template <class P> bool take_out(std::vector<P*>& pins, P* pin) {
    auto it = std::find(pins.begin(), pins.end(), pin);
    if (it == pins.end()) return false;
    pins.erase(it);
    return true;
}
} // namespace

// Removes a pin from its node and deletes it. A pin that is in neither list is fatal. The deletion
// comes last because the list and map searches above it still compare against the pointer.
void remove_pin(Node* node, Any_Pin_Ptr pin) {
    bool found = false;
    const void* address = nullptr;
    if (Input_Pin** in = std::get_if<Input_Pin*>(&pin)) {
        address = *in;
        found = take_out(node->inputs, *in);
        // A parameter pin leaves its parameter's override with it.
        for (auto it = node->parameter_pins.begin(); it != node->parameter_pins.end(); ++it)
            if (it->second == *in) {
                // The erase invalidates the iterator, so the loop has to stop here. When the call
                // comes from remove_parameter_pin the entry is already gone and the loop finds
                // nothing.
                node->parameter_pins.erase(it);
                break;
            }
    } else if (Output_Pin** out = std::get_if<Output_Pin*>(&pin)) {
        address = *out;
        found = take_out(node->outputs, *out);
    }
    MV_ASSERT(found, "Pin (%p) does not exist in inputs or outputs", address);
    delete_pin(pin);
}

// Unlike remove_pin, this accepts a pin that the node does not have and then does nothing.
void try_remove_pin(Node* node, Output_Pin* pin) {
    if (std::find(node->outputs.begin(), node->outputs.end(), pin) == node->outputs.end()) return;
    remove_pin(node, pin);
}

// [SECTION] Parameter overrides

Parameter_Override get_parameter_override(const Node* node, i64 index) {
    // The pin would win if an index were in both maps. The two add procedures prevent that by
    // asserting that there is no override yet.
    if (node->parameter_pins.contains(index)) return Parameter_Override::Pin;
    if (node->parameter_automation.contains(index)) return Parameter_Override::Automation;
    return Parameter_Override::None;
}

void add_parameter_pin(Node* node, i64 index) {
    const Parameter_Info& param = parameter_info(node, index);
    MV_ASSERT(get_parameter_override(node, index) == Parameter_Override::None,
              "Tried to add parameter pin to parameter with existing override ('%s')", param.name.c_str());

    // This descriptor is made for a single pin, not taken from the node type's tables, and is
    // marked unique to tell it from a shared one.
    Pin_Info* info = new Pin_Info;
    info->label = param.label;
    info->description = "Parameter override";
    info->singleton = false;
    info->unique = true;
    // Stored one higher than the index, so parameter 0 becomes 1 and a zero cannot be mistaken for
    // a parameter.
    info->param_idx = index + 1;
    info->extra_id = 0;
    // The kind of the default value decides which nodes may be linked. Gradients and colours are
    // tested before the general case, which would otherwise offer modulators to a kind with a
    // normalised form. An f64 takes modulators; a bool array has no normalised form and falls
    // through to accepting nothing.
    const size_t tag = param.default_value.index();
    if (tag == value_tag<Color_Rgb_Gradient> || tag == value_tag<Color_Rgba_Gradient>) {
        info->compatible_types = kinds(gradient_source_node_types);
    } else if (tag == value_tag<Color_Rgb> || tag == value_tag<Color_Rgba>) {
        info->compatible_types = kinds(color_source_node_types);
    } else if (has_normalized_form(get_parameter_value_type(param))) {
        info->compatible_types = kinds(modulator_node_types);
    } else {
        info->accepts_nothing = true; // strings, flag sets: nothing can drive them
    }

    Input_Pin* pin = add_input_pin(node, info);
    // The new pin has to be in the map before the reordering below, since the map is what puts it
    // in its place.
    node->parameter_pins[index] = pin;

    // Parameter pins go behind the others, in ascending parameter index.
    for (auto& [i, p] : node->parameter_pins) {
        // The parameter pins are all taken out before the first is put back. With inputs A, P5 and
        // a new P2, the list goes from A, P5, P2 to A and then to A, P2, P5.
        bool found = take_out(node->inputs, p);
        MV_ASSERT(found, "parameter pin of parameter %lld is missing from the inputs", (long long)i);
    }
    for (auto& [i, p] : node->parameter_pins) node->inputs.push_back(p);
}

// Looks the parameter up by name and makes sure that it has a pin. Repeated calls are harmless,
// since an existing pin is left as it is; an unknown name is fatal. Existing automation is lost
// with its keys.
void expose_parameter_pin(Node* node, std::string_view name) {
    auto it = node->info->parameter_name_map.find(name);
    MV_ASSERT(it != node->info->parameter_name_map.end(), "No parameter '%.*s' on '%s' node", int(name.size()),
              name.data(), node->info->label.c_str());
    switch (get_parameter_override(node, it->second)) {
    case Parameter_Override::Pin: return;
    // The pin takes over from the keys: a parameter has one override at a time.
    case Parameter_Override::Automation: remove_parameter_automation(node, it->second); break;
    case Parameter_Override::None: break;
    }
    add_parameter_pin(node, it->second);
}

void remove_parameter_pin(Node* node, i64 index) {
    auto it = node->parameter_pins.find(index);
    MV_ASSERT(it != node->parameter_pins.end(), "Pin does not exist for parameter '%s' on '%s' node",
              parameter_info(node, index).name.c_str(), node->info->label.c_str());
    // The pin is read before the erase ends the iterator. With the map entry gone, remove_pin has
    // just the inputs list to clean up before it deletes the pin.
    Input_Pin* pin = it->second;
    node->parameter_pins.erase(it);
    remove_pin(node, pin);
}

// The new automation starts without lanes or keys, but its mere presence in the map already counts
// as the parameter's override.
void add_parameter_automation(Node* node, i64 index) {
    MV_ASSERT(get_parameter_override(node, index) == Parameter_Override::None,
              "Tried to add parameter automation to parameter with existing override ('%s')",
              parameter_info(node, index).name.c_str());
    node->parameter_automation[index] = Automation{};
}

void remove_parameter_automation(Node* node, i64 index) {
    auto it = node->parameter_automation.find(index);
    MV_ASSERT(it != node->parameter_automation.end(), "Tried to remove automation mapping that doesn't exist");
    // Erasing the entry would not free the keys, because the lanes hold them by plain pointer.
    delete_automation(it->second);
    node->parameter_automation.erase(it);
}

void remove_all_automation(Node* node) {
    // The indices are gathered first because each removal erases from the map, which must not
    // happen while a loop is walking it.
    std::vector<i64> indices;
    for (auto& [index, automation] : node->parameter_automation) indices.push_back(index);
    for (i64 index : indices) remove_parameter_automation(node, index);
}

namespace {
// One step of the ring None, Automation, Pin, None. Going from automation to a pin, the automation
// must go first, since add_parameter_pin asserts that no override exists.
void cycle_forward(Node* node, i64 index) {
    switch (get_parameter_override(node, index)) {
    case Parameter_Override::None: add_parameter_automation(node, index); break;
    case Parameter_Override::Automation:
        remove_parameter_automation(node, index);
        add_parameter_pin(node, index);
        break;
    case Parameter_Override::Pin: remove_parameter_pin(node, index); break;
    }
}
} // namespace

// The ring has three states, so one step back equals two steps forward: Pin goes through None to
// Automation. The state in between is really created and removed, so going back from Automation
// makes a pin and deletes it again, and the keys are lost.
void cycle_parameter_override(Node* node, i64 index, bool backwards) {
    cycle_forward(node, index);
    if (backwards) cycle_forward(node, index);
}

// [SECTION] Bounds overrides

std::array<f64, 2> set_parameter_bounds_override(Node* node, i64 index, std::array<f64, 2> bounds) {
    // Keys are stored normalised, so new bounds alone would change what they mean. Their values
    // are therefore read under the old bounds and written back under the new ones. With power 1, a
    // key of 0.5 in 0..10 is the value 5 and becomes 0.25 in 0..20.
    auto automation = node->parameter_automation.find(index);
    std::vector<f64> values; // the key values as parameter values, lane by lane, key by key
    if (automation != node->parameter_automation.end()) {
        for (Lane& lane : automation->second.lanes)
            for (Key* key : lane.keys) {
                f64 v = denormalize_parameter_value(node, index, key->value);
                values.push_back(v);
                // The requested bounds are widened to take in the keys: asking for 0..4 with a key
                // worth 5 stores 0..5. The caller gets the widened pair back.
                bounds[0] = std::min(bounds[0], v);
                bounds[1] = std::max(bounds[1], v);
            }
    }
    // Has to sit between the two passes, because both conversions look up the bounds through the
    // node.
    node->bounds_overrides[index] = bounds;
    if (automation != node->parameter_automation.end()) {
        // The walk repeats the order of the first pass, so the k-th value returns to the key it
        // came from.
        size_t k = 0;
        for (Lane& lane : automation->second.lanes)
            for (Key* key : lane.keys) key->value = normalize_parameter_value(node, index, values[k++]);
    }
    return bounds;
}

// Widens bounds so that the current values of real-valued parameters lie inside them. Bounds that
// already hold the value are left alone, and no override is made for them.
void fit_bounds_overrides_to_values(Node* node) {
    for (size_t i = 0; i < node->info->parameters.size(); i++) {
        const i64 index = i64(i);
        const Value_Type type = get_parameter_value_type(node->info->parameters[i]);
        if (type != Value_Type::F64 && type != Value_Type::F64_2 && type != Value_Type::F64_3 && type != Value_Type::F64_4)
            continue;
        Parameter_Value value = get_parameter_value(node, index);
        // Starting inverted means that a value without usable components leaves lo at infinity and
        // hi at minus infinity, and the test at the end then fails. A NaN component is passed over
        // too, because std::min and std::max keep their first argument when the comparison is
        // false.
        f64 lo = INFINITY, hi = -INFINITY;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                auto take = [&](f64 c) { lo = std::min(lo, c); hi = std::max(hi, c); };
                if constexpr (std::is_same_v<T, f64>) take(v);
                else if constexpr (std::is_same_v<T, Integer>) take(v.value);
                else if constexpr (detail::Std_Array<T>::value) {
                    for (const auto& c : v) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Integer>) take(c.value);
                        else if constexpr (std::is_same_v<std::decay_t<decltype(c)>, f64>) take(c);
                    }
                } else if constexpr (requires { T::size(); v.v[0]; }) {
                    for (const auto& c : v.v) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Integer>) take(c.value);
                        else take(c);
                    }
                }
            },
            value);
        const std::array<f64, 2> bounds = get_parameter_bounds(node, index);
        // The bounds grow and do not shrink: a value of 15 in 0..10 gives 0..15. Going through
        // set_parameter_bounds_override keeps automation keys at their values.
        if (lo < bounds[0] || hi > bounds[1])
            set_parameter_bounds_override(node, index, {std::min(lo, bounds[0]), std::max(hi, bounds[1])});
    }
}

// [SECTION] Lists and walks

std::vector<std::string> get_node_parameters(Node* node, std::string_view tab) {
    std::vector<std::string> out;
    node->vtable->get_parameters(node, tab, &out);
    return out;
}

std::vector<std::string> get_node_tabs(Node* node) {
    std::vector<std::string> out;
    node->vtable->get_tabs(node, &out);
    // The result has at least one entry, so a caller can take the first tab without testing for an
    // empty list.
    if (out.empty()) out.push_back("");
    return out;
}

// Compares with the first node, by descriptor type. An empty selection is refused instead of being
// answered with true.
bool are_all_nodes_the_same_type(std::span<Node* const> nodes) {
    MV_ASSERT(!nodes.empty(), "are_all_nodes_the_same_type needs at least one node");
    for (Node* node : nodes)
        if (node->info->type != nodes[0]->info->type) return false;
    return true;
}

void get_all_connected_graph_nodes(Node* node, Node_Traversal_Direction direction, std::vector<Node*>* out,
                                   bool admit_disabled) {
    // Depth first in pre-order, each node once: a node reached again along
    // another path is skipped with everything behind it, so a lattice of n
    // levels costs n steps, not 2^n. An explicit stack keeps long chains off
    // the call stack; children go on it in reverse so the first link is
    // walked first.
    std::unordered_set<Node*> visited;
    // The start node goes through the same tests as the rest, so it heads the result unless it is
    // null or disabled and not admitted.
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // Nodes are marked when popped, not when pushed, which keeps the order depth first; the
        // same node may therefore wait on the stack several times.
        if (!n || !visited.insert(n).second) continue;
        // A disabled node ends the walk along its path: what lies behind it is found only if
        // another path leads there.
        if (!admit_disabled && !node_is_enabled(n)) continue;
        if (out) out->push_back(n);
        if (direction == Node_Traversal_Direction::Upstream) {
            // Counting down with the test before the decrement copes with empty lists, where an
            // unsigned size minus one would wrap round.
            for (size_t p = n->inputs.size(); p-- > 0;)
                for (size_t l = n->inputs[p]->links.size(); l-- > 0;) stack.push_back(n->inputs[p]->links[l]->parent);
        } else if (direction == Node_Traversal_Direction::Downstream) {
            for (size_t p = n->outputs.size(); p-- > 0;)
                for (size_t l = n->outputs[p]->links.size(); l-- > 0;) stack.push_back(n->outputs[p]->links[l]->parent);
        }
    }
}

// [SECTION] Metadata entries

void add_metadata_entry(Metadata_Handler* handler, std::string_view key, Metadata_Entry_Value value) {
    // Appends without looking for the key, so a repeated key gives a second entry.
    handler->entries->push_back({std::string(key), std::move(value)});
}


// [SECTION] Display names

namespace {

// Simple upper-case mapping for the Latin, Greek and Cyrillic letters.
char32_t to_upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // The micro sign's capital is the Greek capital mu, outside the Latin-1 block.
    if (c == 0xB5) return 0x39C;
    // 0xF7 is the division sign in the middle of the letters. The sharp s, 0xDF, lies below the
    // range and stays as it is.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    // In this block capitals and small letters mostly alternate. The excluded code points have no
    // partner next to them; two of them are mapped further down, the others stay unchanged.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x178 && c != 0x17F) {
        // Which parity is lower case changes within the block: 0x101 goes to 0x100, but 0x13A goes
        // to 0x139.
        const bool odd_is_lower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (odd_is_lower) return (c & 1) ? c - 1 : c;
        return (c & 1) ? c : c - 1; // 0x139..0x148 and 0x179..0x17E: even code points are lower case
    }
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // Final sigma shares the capital of the ordinary sigma; subtracting 32 would give 0x3A2, which
    // is no letter.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // These small Cyrillic letters have their capitals at 0x400 to 0x40F, 80 below and not 32.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

} // namespace

// Turns an identifier into words with capital initials: "noise_seed" becomes "Noise Seed". Letters
// after the first are not lowered, so "pool_M" becomes "Pool M".
std::string prettify_names(std::string_view identifier) {
    std::string out;
    out.reserve(identifier.size());
    bool upper_next = true;
    for (size_t i = 0; i < identifier.size();) {
        size_t width = 1;
        const int32_t decoded = base::utf8_decode(identifier, i, &width);
        i += width;
        // A malformed sequence shows up as the replacement character, so the rest of the name
        // still comes through.
        char32_t c = decoded == base::UTF8_INVALID ? char32_t(base::REPLACEMENT_CHARACTER) : char32_t(decoded);
        // The underscore must become a space before the white-space test below, or the letter
        // after it would not be capitalised.
        if (c == '_') c = ' ';
        if (upper_next) c = to_upper(c);
        upper_next = base::is_unicode_white_space(int32_t(c));
        base::utf8_append(out, int32_t(c));
    }
    return out;
}

} // namespace graph
