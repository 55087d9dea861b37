// Graph evaluation and modulation.
//
// [SECTION] Evaluation
// [SECTION] Modulated parameters
// [SECTION] Changed parameters

#include "graph/evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>

#include "graph/automation.h"
#include "graph/modulators.h"
#include "graph/parameters.h"

namespace graph {

// [SECTION] Evaluation

Modulator_Outputs get_modulator_outputs(Graph_Context* graph, f64 time) {
    Modulator_Outputs outputs;
    // Each node's signal once per evaluation, however many nodes pull it.
    Signal_Memo memo;
    for (Node* node : graph->nodes) {
        // A skipped node gets no entry at all rather than a zero signal; `modulate_parameter`
        // relies on this to tell a silent link from one that carries 0.
        if (!node || !node_is_enabled(node) || !node->vtable->modulator_output) continue;
        outputs[node] = modulator_signal(node, time);
    }
    return outputs;
}

namespace {

// Sums the linked signals per component, maps the sum to 0..1 and writes as many components as the
// parameter's type has. Links of 0.5 and 0.2 give 0.7, which maps to 0.85 of the range.
void modulate_parameter(Node* node, i64 index, const Input_Pin* pin, const Modulator_Outputs& outputs) {
    Vec3 sum{0, 0, 0};
    // Without this flag a parameter whose linked nodes are all disabled would be set to the middle
    // of its range, since a sum of 0 maps to 0.5. It keeps its value instead.
    bool driven = false;
    for (const Output_Pin* link : pin->links) {
        auto it = outputs.find(link->parent);
        if (it == outputs.end()) continue;
        for (size_t c = 0; c < 3; c++) sum[c] += it->second[c];
        driven = true;
    }
    if (!driven) return;

    f64 mapped[3];
    // The clamp comes after the sum, so signals beyond the range can still cancel: 1.5 and -1 give
    // 0.5 and map to 0.75, while 0.8 and 0.6 give 1.4 and stop at 1.
    for (size_t c = 0; c < 3; c++) mapped[c] = std::clamp((sum[c] + 1) * 0.5, 0.0, 1.0);

    const Parameter_Info& info = parameter_info(node, index);
    Value_Type type = get_parameter_value_type(info);
    // A value without a normalised form takes no links; one found anyway
    // (a damaged file) is left alone.
    if (!has_normalized_form(type)) return;
    switch (type) {
    case Value_Type::F64_2:
        for (int c = 0; c < 2; c++) set_component_from_normalized_f64(node, index, c, mapped[c]);
        break;
    case Value_Type::F64_3:
        for (int c = 0; c < 3; c++) set_component_from_normalized_f64(node, index, c, mapped[c]);
        break;
    case Value_Type::F64_4: {
        // Signals have three components: an RGBA colour is opaque, every
        // other fourth component goes to the bottom of its range.
        bool rgba = std::holds_alternative<Color_Rgba>(info.default_value);
        set_component_from_normalized_f64(node, index, 3, rgba ? 1.0 : 0.0);
        for (int c = 0; c < 3; c++) set_component_from_normalized_f64(node, index, c, mapped[c]);
        break;
    }
    // A parameter with one component follows the first signal component and ignores the other two.
    default: set_component_from_normalized_f64(node, index, 0, mapped[0]); break;
    }
}

} // namespace

void update_graph(Graph_Context* graph, f64 time) {
    for (Node* node : graph->nodes)
        if (node->vtable->update) node->vtable->update(node);

    // The signals are gathered before the loop below writes any parameter, so the order of nodes
    // and pins in that loop cannot change which signals are used.
    Modulator_Outputs outputs = get_modulator_outputs(graph, time);

    for (Node* node : graph->nodes) {
        for (auto& [index, pin] : node->parameter_pins) {
            if (pin->links.empty()) continue;
            modulate_parameter(node, index, pin, outputs);
        }
    }

    apply_automation(graph, time);

    // Comes last because the values written above can change which parameters a node lists. Nodes
    // without parameter pins are passed over, which spares building their tab lists.
    for (Node* node : graph->nodes)
        if (!node->parameter_pins.empty()) remove_non_visible_parameter_pins(node);
}

void remove_non_visible_parameter_pins(Node* node) {
    std::unordered_set<i64> visible;
    const auto& names = node->info->parameter_name_map;
    for (const std::string& tab : get_node_tabs(node)) {
        for (const std::string& entry : get_node_parameters(node, tab)) {
            // Listed entries can carry tags around the name, so these are stripped before the
            // lookup; an entry that still matches no parameter is ignored.
            auto it = names.find(strip_parameter_name_tags(entry));
            if (it != names.end()) visible.insert(it->second);
        }
    }
    // Collected first: removing a pin changes the map being walked.
    std::vector<i64> hidden;
    for (auto& [index, pin] : node->parameter_pins)
        if (!visible.count(index)) hidden.push_back(index);
    for (i64 index : hidden)
        if (node->parameter_pins.count(index)) remove_parameter_pin(node, index);
}

// [SECTION] Modulated parameters

namespace {

struct Parameter_Set {
    std::vector<Node_Parameter> items; // in the order first reached
    std::set<std::pair<const Node*, i64>> seen;
    void add(Node* node, i64 index) {
        // `insert` reports true only for a pair not met before, so a repeat leaves `items` and its
        // order alone.
        if (seen.insert({node, index}).second) items.push_back({node, index});
    }
};

// Each node is walked once, so chains that meet again (or a cycle read from
// a damaged file) cost no more than the graph's size.
void traverse(Node* node, Parameter_Set& set, std::unordered_set<const Node*>& walked) {
    if (!walked.insert(node).second) return;
    if (node->outputs.empty()) return;
    const Output_Pin* first_output = node->outputs[0];
    for (const Output_Pin* output : node->outputs) {
        for (const Input_Pin* input : output->links) {
            Node* d = input->parent;
            for (auto& [index, pin] : d->parameter_pins) {
                const auto& links = pin->links;
                // A link can end at an ordinary input or at a parameter pin, as `inputs` holds
                // both; looking through `parameter_pins` finds the parameters that are driven.
                if (std::find(links.begin(), links.end(), first_output) != links.end()) set.add(d, index);
            }
            // A node that gives no signal ends the chain: its own outputs do not pass modulation
            // on.
            if (d->vtable->modulator_output) traverse(d, set, walked);
        }
    }
}

} // namespace

std::vector<Node_Parameter> get_modulated_parameters(Node* node) {
    Parameter_Set set;
    std::unordered_set<const Node*> walked;
    traverse(node, set, walked);
    // `items` is a member, not a local variable, so without the move it would be copied.
    return std::move(set.items);
}

// [SECTION] Changed parameters

namespace {

// The first match in graph order wins. An id match is returned whatever its type, so the caller
// has to compare types. For other matches each axis is tested by itself: from (100, 40), a node at
// (105, 35) qualifies and one at (106, 40) does not.
Node* find_partner(const Node* n, Graph_Context* b) {
    for (Node* m : b->nodes)
        if (m->id == n->id) return m;
    const Node_Kind kind = n->info->type;
    if (n->info->max_instances == 1) {
        for (Node* m : b->nodes)
            if (m->info->type == kind) return m;
        return nullptr;
    }
    for (Node* m : b->nodes)
        if (m->info->type == kind && std::fabs(m->pos[0] - n->pos[0]) <= 5 && std::fabs(m->pos[1] - n->pos[1]) <= 5)
            return m;
    return nullptr;
}

// Strings compare as text, every other kind byte for byte.
bool parameter_values_differ(Node* n, Node* m, i64 index) {
    Parameter_Value_Ptr a = get_parameter_value_ptr(n, index);
    Parameter_Value_Ptr b = get_parameter_value_ptr(m, index);
    // Also guards the `std::get` below, which throws when the two variants hold different
    // alternatives.
    if (a.index() != b.index()) return true;
    return std::visit(
        [&](auto pa) -> bool {
            using P = decltype(pa);
            if constexpr (std::is_same_v<P, std::monostate>) {
                return false;
            } else {
                using T = std::remove_pointer_t<P>;
                const T* pb = std::get<P>(b);
                if constexpr (std::is_same_v<T, std::string>) return *pa != *pb;
                else return std::memcmp(pa, pb, sizeof(T)) != 0;
            }
        },
        a);
}

} // namespace

std::vector<Node_Parameter> get_all_changed_parameters(Graph_Context* a, Graph_Context* b) {
    // Evaluation changes both graphs: it writes driven values and removes pins of hidden
    // parameters, which the override tests below then see as gone.
    update_graph(a, 0);
    update_graph(b, 0);
    std::vector<Node_Parameter> changed;
    for (Node* n : a->nodes) {
        Node* m = find_partner(n, b);
        // The types must agree because an index taken from `n` is used on `m`. A partner with the
        // same id but another type is treated as no partner.
        if (m && m->info->type == n->info->type) {
            const auto& names = n->info->parameter_name_map;
            for (const std::string& tab : get_node_tabs(n)) {
                for (const std::string& entry : get_node_parameters(n, tab)) {
                    // Tagged entries are not names and never match.
                    auto it = names.find(entry);
                    if (it == names.end()) continue;
                    i64 index = it->second;
                    if (get_parameter_override(n, index) != Parameter_Override::None) continue;
                    if (parameter_values_differ(n, m, index)) changed.push_back({n, index});
                }
            }
        } else {
            // Goes through the whole descriptor, so parameters that no tab shows are included,
            // unlike in the branch above.
            for (i64 index = 0; index < i64(n->info->parameters.size()); index++) {
                if (get_parameter_override(n, index) != Parameter_Override::None) continue;
                if (!is_parameter_default(n, index)) changed.push_back({n, index});
            }
        }
    }
    return changed;
}

void favorite_all_changed_parameters(Graph_Context* a, Graph_Context* b) {
    // Only adds marks: favourites set earlier stay, even for parameters that have not changed.
    for (const Node_Parameter& p : get_all_changed_parameters(a, b)) p.node->parameter_favorites[p.index] = true;
}

} // namespace graph
