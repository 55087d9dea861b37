#include "app/core/node_menu.h"

namespace app {

std::string_view node_icon_base_name(graph::Node_Kind kind) {
    if (kind == graph::Node_Kind::None) return {};
    for (const Node_Icon_Name& n : node_icon_names)
        if (n.kind == kind) return n.icon;
    return {};
}

std::string_view node_icon_base_name(std::string_view record_name) {
    for (const Node_Icon_Name& n : node_icon_names)
        if (n.record_name == record_name) return n.icon;
    return {};
}

namespace {

template <size_t N>
std::string_view by_setting(const std::array<std::string_view, N>& names, int64_t setting) {
    return setting >= 0 && uint64_t(setting) < N ? names[size_t(setting)] : std::string_view();
}

} // namespace

std::string_view node_icon_base_name(graph::Node_Kind kind, int64_t setting) {
    std::string_view name;
    switch (kind) {
    case graph::Node_Kind::Shape_Primitive: name = by_setting(primitive_icon_names, setting); break;
    case graph::Node_Kind::Shape_Blend: name = by_setting(blend_icon_names, setting); break;
    case graph::Node_Kind::Midi: name = by_setting(midi_icon_names, setting); break;
    default: break;
    }
    return name.empty() ? node_icon_base_name(kind) : name;
}

std::string node_icon_small(std::string_view base_name) { return std::string(base_name) + "_small"; }

std::string node_icon_large(std::string_view base_name) { return std::string(base_name) + "_large"; }

} // namespace app
