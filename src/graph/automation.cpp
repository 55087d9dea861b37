// Automation of node parameters: keying current values, applying lanes to
// the graph each frame, and lookups for the timeline editor.

#include <algorithm>
#include <cmath>

#include "graph/automation.h"
#include "graph/parameters.h"

namespace graph {

namespace {

// Booleans and enumerations step from key to key instead of blending.
bool keys_step(const Parameter_Info& info) {
    Value_Type type = get_parameter_value_type(info);
    return type == Value_Type::Bool || type == Value_Type::Parameter_Enum;
}

// Yields "?" for a node without a descriptor, so that a fatal message can still name the node.
const char* node_type_label(const Node* node) { return node->info ? node->info->label.c_str() : "?"; }

} // namespace

int get_parameter_component_count(const Node* node, i64 index) {
    return component_count(get_parameter_value_type(parameter_info(node, index)));
}

void set_automation_key_from_value(Node* node, i64 index, f64 time, int component) {
    // Widen the bounds first so the normalised value stands for the current one.
    fit_bounds_overrides_to_values(node);
    // Uses find, not operator[], so a parameter that was never automated does not gain an empty
    // automation by being looked up.
    auto it = node->parameter_automation.find(index);
    if (it == node->parameter_automation.end())
        MV_PANIC("Tried to key parameter with no automation: '%s:%s'", node_type_label(node),
                 parameter_info(node, index).name.c_str());
    const int count = get_parameter_component_count(node, index);
    // A negative component calls back once per component: with a count of 3 the calls are for 0, 1
    // and 2. Those are never negative, so the recursion is one level deep.
    if (component < 0) {
        for (int c = 0; c < count; c++) set_automation_key_from_value(node, index, time, c);
        return;
    }
    // Ignored silently here, while get_parameter_automation_keys treats the same index as fatal.
    if (component >= count) return;

    f64 value = get_component_as_normalized_f64(node, index, component);
    Lane& lane = it->second.lanes[size_t(component)];
    Key* near = nullptr;
    // There is no break, so the last key inside the window wins, not the nearest. With keys at
    // 1.00 and 1.03 and a time of 1.01, the distances are 0.01 and 0.02, and the key at 1.03 takes
    // the value.
    for (Key* key : lane.keys)
        if (std::fabs(key->time - time) <= AUTOKEY_WINDOW) near = key;
    if (near) {
        near->value = value;
        return;
    }
    add_key_to_array(lane, time, value, keys_step(parameter_info(node, index)));
}

void autokey_parameter(Node* node, i64 index, f64 time) {
    auto it = node->parameter_automation.find(index);
    if (it == node->parameter_automation.end() || it->second.disabled) return;
    set_automation_key_from_value(node, index, time, -1);
}

void apply_automation(Graph_Context* graph, f64 time) {
    for (Node* node : graph->nodes) {
        for (auto& [index, automation] : node->parameter_automation) {
            if (automation.disabled) continue;
            // Only values with a normalised form can carry automation; an
            // automation on any other parameter (a damaged file) is skipped.
            Value_Type type = get_parameter_value_type(parameter_info(node, index));
            if (!has_normalized_form(type)) continue;
            const int count = component_count(type);
            for (int k = 0; k < count; k++) {
                const Lane& lane = automation.lanes[size_t(k)];
                // Evaluating an empty list is fatal, so this test must come first. The component
                // then keeps the value it already has.
                if (lane.keys.empty()) continue;
                f64 x = get_key_value_at_time(lane.keys, time, lane.loop_mode, 0);
                // NaN needs its own test because std::clamp would hand it back unchanged. Other
                // results are cut to the range, so 1.2 becomes 1.
                x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
                set_component_from_normalized_f64(node, index, k, x);
            }
        }
    }
}

// Disabled automations are included, so their handles are also up to date when they are switched
// on again.
void update_all_auto_tangents(Graph_Context* graph) {
    for (Node* node : graph->nodes)
        for (auto& [index, automation] : node->parameter_automation)
            for (Lane& lane : automation.lanes) update_auto_tangents(lane.keys);
}

// Returns the lane's own key list, not a copy: changes made through the reference change the lane.
// The component is checked before the automation is looked up, so a bad component is reported
// first when both are wrong.
std::vector<Key*>& get_parameter_automation_keys(Node* node, i64 index, int component) {
    const Parameter_Info& info = parameter_info(node, index);
    const int count = get_parameter_component_count(node, index);
    if (component < 0 || component >= count)
        MV_PANIC("Component index (%d) out of bounds for node's parameter (%d) on %s:%s", component, count,
                 node_type_label(node), info.label.c_str());
    auto it = node->parameter_automation.find(index);
    if (it == node->parameter_automation.end())
        MV_PANIC("Tried to get keys for parameter with no automation: '%s:%s'", node_type_label(node),
                 info.label.c_str());
    return it->second.lanes[size_t(component)].keys;
}

} // namespace graph
