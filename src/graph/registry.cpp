// The registry: registration, completion and checks of the descriptors, the
// process-wide registry, and the small constant tables of pins.

#include "graph/registry.h"

#include "base/number_text.h"

namespace graph {

// Scans in registration order and returns null for a kind with no descriptor, even when that kind
// has a record type. It also works before completion, when field positions, field types and
// default slots may still be unset.
const Node_Info* find_node_info(const Registry& registry, Node_Kind kind) {
    for (const Registry_Entry& entry : registry.node_registry)
        if (entry.type == kind) return entry.info;
    return nullptr;
}

// Independent of the descriptors: a kind can be found here and not by `find_node_info`. The result
// points into a vector, so a later registration can invalidate it.
const Node_Record_Type* find_pointer_type(const Registry& registry, Node_Kind kind) {
    for (const Node_Record_Type& entry : registry.node_pointer_types)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// Moves the descriptor into its own heap block, so the returned pointer survives later growth of
// both vectors. Registration has to precede completion, because nothing would fill in or check a
// descriptor added afterwards.
Node_Info* register_descriptor(Registry& registry, Node_Kind kind, Node_Info info) {
    MV_ASSERT(!registry.completed, "descriptor registered after completion");
    MV_ASSERT(!find_node_info(registry, kind), "node type %s registered twice",
              std::string(kind_info(kind).record_name).c_str());
    registry.descriptors.push_back(std::make_unique<Node_Info>(std::move(info)));
    Node_Info* stored = registry.descriptors.back().get();
    registry.node_registry.push_back({kind, stored});
    return stored;
}

// A plain `Node` is its own head, so the pointer is cast directly instead of stepping to a `node`
// member. This adds a record type but no descriptor.
template <> void register_pointer_type<Node>(Registry& registry) {
    registry.node_pointer_types.push_back(
        {Node_Kind::Node, &type_of<Node>(), [](void* record) -> Node* { return static_cast<Node*>(record); }});
}

namespace {

bool is_color_tag(size_t tag) {
    return tag == value_tag<Color_Rgb> || tag == value_tag<Color_Rgba> || tag == value_tag<Color_Rgb_Gradient> ||
           tag == value_tag<Color_Rgba_Gradient>;
}

// The components of a real or real-array default, else none.
std::vector<f64> real_components(const Parameter_Value& value) {
    if (const f64* v = std::get_if<f64>(&value)) return {*v};
    if (const Vec2* v = std::get_if<Vec2>(&value)) return {v->begin(), v->end()};
    if (const Vec3* v = std::get_if<Vec3>(&value)) return {v->begin(), v->end()};
    if (const Vec4* v = std::get_if<Vec4>(&value)) return {v->begin(), v->end()};
    return {};
}

std::string record_type_name(const Registry& registry, Node_Kind kind) {
    const Node_Record_Type* record = find_pointer_type(registry, kind);
    return record ? record->type->name : std::string(kind_info(kind).record_name);
}

} // namespace

// Three passes: fields, type names, then procedures and checks. The third needs the field types
// and bounds set by the first. A failure returns at once, leaving the registry partly filled with
// `completed` still false.
std::string complete_registry(Registry& registry) {
    if (registry.completed) return "registry completed twice";

    // Field positions, labels, powers, colour bounds, parameter names.
    for (Registry_Entry& entry : registry.node_registry) {
        Node_Info& info = *entry.info;
        info.type = entry.type;
        const Node_Record_Type* record = find_pointer_type(registry, entry.type);
        if (!record) return base::format("No pointer-type mapping for type %s", record_type_name(registry, entry.type).c_str());
        info.parameter_name_map.clear();
        for (size_t i = 0; i < info.parameters.size(); i++) {
            Parameter_Info& p = info.parameters[i];
            Field_Lookup field = find_field_path(*record->type, p.name, 0);
            if (!field.ok()) return field.error;
            p.offset = field.offset;
            p.field_type = field.type;
            if (p.label.empty()) p.label = prettify_names(p.name);
            if (p.power == 0) p.power = 1;
            // Replaces whatever the row gave: a gradient declared with {0, 10} ends up with {0,
            // 1}.
            if (is_color_tag(p.default_value.index())) p.bounds = {0, 1};
            // Names must be unique within a descriptor; a repeated one would overwrite the earlier
            // index.
            info.parameter_name_map[p.name] = i64(i);
        }
    }

    // Type names for the project file.
    registry.node_types_by_name.clear();
    registry.node_type_names.clear();
    for (const Registry_Entry& entry : registry.node_registry) {
        std::string name = record_type_name(registry, entry.type);
        auto [it, inserted] = registry.node_types_by_name.emplace(name, entry.type);
        // `emplace` keeps the first kind stored under a name, so a second kind sharing it could
        // not be found by name.
        if (!inserted && it->second != entry.type)
            return base::format("Node type name '%s' is used by two node types", name.c_str());
        registry.node_type_names[entry.type] = name;
    }

    // Procedure slots and the consistency checks.
    for (Registry_Entry& entry : registry.node_registry) {
        Node_Info& info = *entry.info;
        Node_Vtable& v = info.vtable;
        // Only empty slots are filled, so a descriptor's own procedure is kept.
        if (!v.init) v.init = default_init;
        if (!v.delete_) v.delete_ = default_delete;
        if (!v.get_parameters) v.get_parameters = default_get_parameters;
        if (!v.get_tabs) v.get_tabs = default_get_tabs;
        if (!v.update) v.update = default_update;

        const std::string record_name = record_type_name(registry, entry.type);
        for (Parameter_Info& p : info.parameters) {
            if (std::holds_alternative<std::string>(p.default_value)) p.is_static = true;
            const Type_Info* default_type = value_type_info(p.default_value);
            // Types are compared by address, and a default without type information skips the
            // comparison.
            if (default_type && default_type != p.field_type)
                return base::format("Type for field '%s' of '%s' is incorrect, got '%s'", p.name.c_str(),
                                    record_name.c_str(), default_type->name.c_str());
            for (f64 v : real_components(p.default_value)) {
                // Both ends are allowed, and the negated form also rejects NaN. The bounds mode is
                // not consulted: with {-100, 200}, 100 passes and 201 fails even when the row is
                // unbounded.
                if (!(p.bounds[0] <= v && v <= p.bounds[1]))
                    return base::format("Value %s is outside of bounds [%s, %s] for parameter \"%s\" on node \"%s\"",
                                        base::shortest_double_text(v).c_str(),
                                        base::shortest_double_text(p.bounds[0]).c_str(),
                                        base::shortest_double_text(p.bounds[1]).c_str(), p.name.c_str(),
                                        info.label.c_str());
            }
        }
        for (const auto* pins : {&info.inputs, &info.outputs})
            for (const Pin_Info& pin : *pins)
                if (pin.unique)
                    return base::format("`unique` field set on pin info for %s node; use `singleton` instead",
                                        info.label.c_str());
    }
    registry.completed = true;
    return {};
}

void init_registry(Registry& registry) {
    std::string failure = complete_registry(registry);
    MV_ASSERT(failure.empty(), "%s", failure.c_str());
}

namespace {
Registry& process_registry() {
    static Registry registry;
    return registry;
}
bool process_registry_built = false;
} // namespace

// Before `init_globals()` has run, this returns an empty registry.
const Registry& global_registry() { return process_registry(); }

void init_globals() {
    if (process_registry_built) return;
    build_node_types(process_registry());
    process_registry_built = true;
}

// A second call without `fini_registry()` in between ends in the assertion, since completion
// refuses to run twice.
void init_registry() {
    init_globals();
    init_registry(process_registry());
}

// Destroys the descriptors, so pointers obtained from lookups must no longer be used. Clearing the
// flag lets a later start-up build the registry again.
void fini_registry() {
    process_registry() = Registry{};
    process_registry_built = false;
}

const std::array<Pin_Info, 4>& export_channel_pins() {
    // Built on the first call and then shared. The pins set `singleton` because completion rejects
    // `unique`.
    static const std::array<Pin_Info, 4> pins = [] {
        auto channel = [](const char* label, const char* description) {
            Pin_Info pin;
            pin.label = label;
            pin.description = description;
            pin.singleton = true;
            pin.compatible_types = kinds(capture_node_types);
            return pin;
        };
        return std::array<Pin_Info, 4>{channel("R", "Red Component"), channel("G", "Green Component"),
                                       channel("B", "Blue Component"), channel("A", "Alpha Component")};
    }();
    return pins;
}

} // namespace graph
