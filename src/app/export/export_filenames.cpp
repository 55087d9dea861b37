// Export file names: the variables of a node's file path ($(project), the
// user's variables, the capture's channels and components), the frame
// number suffix and the file name of an export node.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "graph/node_support.h"

namespace app {

using graph::Node;
using graph::Node_Kind;

namespace {

// Builds the result in one left-to-right pass, so text that comes in with `value` is not searched
// again and a value containing its own key cannot loop. An empty key is refused, as it would match
// at every position without advancing.
void replace_all(std::string& text, std::string_view key, std::string_view value) {
    if (key.empty()) return;
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = text.find(key, at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        out.append(value);
        at = found + key.size();
    }
    // A match moves `at` past a non-empty key, so 0 here means nothing was found and `text` stays
    // as it is.
    if (at == 0) return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

// Entries are applied in map order, each to the result of the one before. A key inside an earlier
// value is therefore still expanded by a later entry, but not the other way round.
void apply_variables(std::string& text, const Variable_Map& map) {
    for (const auto& [key, value] : map.entries) replace_all(text, key, value);
}

std::string padded_number(int64_t number, int64_t digits) {
    char buffer[32];
    // The width is capped at 24 so that the padded number fits the 32-byte buffer. For 30 digits
    // this gives 24 characters, and the insert below adds the other 6 zeros. A number wider than
    // `digits` is kept whole: 12345 with 4 digits stays 12345.
    std::snprintf(buffer, sizeof buffer, "%0*lld", int(std::min<int64_t>(digits, 24)), (long long)number);
    std::string out = buffer;
    // Runs longer than the buffer's padding still get their zeros.
    if (int64_t(out.size()) < digits) out.insert(0, size_t(digits - int64_t(out.size())), '0');
    return out;
}

// Looks at the pin's first link only. An empty view stands for every case without a label: no pin,
// no link or no info.
std::string_view label_of_link(const graph::Input_Pin* pin) {
    if (!pin || pin->links.empty() || !pin->links[0] || !pin->links[0]->info) return {};
    return pin->links[0]->info->label;
}

// Compares the whole word with case, so "X" matches and "x" does not.
bool is_channel_word(std::string_view word) {
    static constexpr std::string_view words[] = {"X",     "Y",    "Z",      "R",    "G",     "B",    "Min",
                                                 "Max",   "Right", "Left",  "Top",  "Bottom", "Back", "Front"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

} // namespace

// Keeps keys unique. Overwriting leaves the entry at its old position, and with it its turn in
// `apply_variables`.
void set_variable(Variable_Map& map, std::string_view key, std::string_view value) {
    for (auto& entry : map.entries)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    map.entries.emplace_back(std::string(key), std::string(value));
}

// The frame number goes in before the variables are expanded, so a '#' or a dot in a variable's
// value cannot attract it. A negative frame adds no number and leaves any '#' in place.
std::string interpolate_filename(std::string_view pattern, int64_t frame, const Variable_Map& variables,
                                 const Filename_Environment& environment) {
    std::string text(pattern);
    if (frame >= 0) {
        // Only the file-name component takes the number: a folder such as
        // "renders.old" or "take_##" keeps its name.
        size_t separator = text.find_last_of("/\\");
        size_t name_start = separator == std::string::npos ? 0 : separator + 1;
        size_t run = text.find('#', name_start);
        if (run != std::string::npos) {
            size_t run_end = text.find_first_not_of('#', run);
            if (run_end == std::string::npos) run_end = text.size();
            // The first run of '#' sets the padding, and later runs stay. With frame 7,
            // "take_##/img_###.png" becomes "take_##/img_007.png".
            text = text.substr(0, run) + padded_number(frame, int64_t(run_end - run)) + text.substr(run_end);
        } else {
            size_t dot = text.rfind('.');
            std::string suffix = "_" + padded_number(frame, 4);
            // A dot before `name_start` belongs to a folder, so the suffix goes to the end:
            // "renders.old/img" gives "renders.old/img_0007", while "img.png" gives
            // "img_0007.png".
            if (dot != std::string::npos && dot >= name_start)
                text.insert(dot, suffix);
            else
                text += suffix;
        }
    }
    apply_variables(text, variables);
    Variable_Map builtin;
    set_variable(builtin, "$(project)", environment.project_short_name);
    for (const User_Variable& variable : environment.user_variables)
        set_variable(builtin, "$(" + variable.name + ")", variable.value);
    apply_variables(text, builtin);
    // Tested after expansion, so a variable whose value starts with '/' can make the path
    // absolute.
    if (!environment.base_folder.empty() && !text.empty() && text.front() != '/')
        text = environment.base_folder + "/" + text;
    return text;
}

Filename_Environment project_filename_environment(const Project* project, const Config* config) {
    Filename_Environment names;
    if (project) {
        names.project_short_name = get_project_short_name(*project);
        // A project without a path leaves the base folder empty, and relative patterns then stay
        // relative.
        if (!project->path.empty()) names.base_folder = std::filesystem::path(project->path).parent_path().string();
    }
    if (config) names.user_variables = config->user_variables;
    return names;
}

// The suffix is the label's last word in lower case: "Normal X" gives "x", and a label without
// spaces is used whole. A bad index or an unlinked input gives an empty string.
std::string get_image_export_suffix_string(const graph::Node_Export_Image& node, int64_t index) {
    if (index < 0 || index >= int64_t(node.node.inputs.size())) return {};
    std::string_view label = label_of_link(node.node.inputs[size_t(index)]);
    if (label.empty()) return {};
    size_t space = label.rfind(' ');
    std::string suffix(space == std::string_view::npos ? label : label.substr(space + 1));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return suffix;
}

// The first input alone names the capture type. When it has no label the map is empty, and these
// placeholders stay in the file name unless a user variable has the same name.
Variable_Map make_export_image_variable_map(const graph::Node_Export_Image& node) {
    Variable_Map map;
    if (node.node.inputs.empty()) return map;
    std::string_view label = label_of_link(node.node.inputs[0]);
    if (label.empty()) return map;
    size_t space = label.rfind(' ');
    std::string_view type_name = label;
    // Only a known channel word is cut off: "World Normal X" gives "World Normal", while "World
    // Normal" keeps both words.
    if (space != std::string_view::npos && is_channel_word(label.substr(space + 1))) type_name = label.substr(0, space);

    std::string long_name(type_name);
    for (char& c : long_name) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == ' ') c = '_';
    }
    std::string short_name;
    if (!long_name.empty()) short_name += long_name[0];
    // Takes the first letter of each word, so "world_normal" gives "wn". This runs before "&" is
    // spelled out, so "diffuse_&_specular" gives "d&s" here and "diffuse_and_specular" as the long
    // name.
    for (size_t i = 1; i < long_name.size(); ++i)
        if (long_name[i - 1] == '_') short_name += long_name[i];
    replace_all(long_name, "&", "and");

    set_variable(map, "$(capture_type)", long_name);
    set_variable(map, "$(capture_type_short)", short_name);
    std::string components;
    for (int64_t i = 0; i < 4; ++i) {
        std::string component = get_image_export_suffix_string(node, i);
        components += component;
        // Set even when empty, so the placeholder of an unlinked input vanishes from the name.
        // Inputs ending in X, Y and Z give "xyz" for `$(components)`.
        set_variable(map, "$(component" + std::to_string(i + 1) + ")", component);
    }
    set_variable(map, "$(components)", components);
    return map;
}

std::string export_node_file_path(const Node* node, int64_t frame, const Filename_Environment& environment) {
    MV_ASSERT(is_export_node(node), "Expected export node");
    if (node->variant.tag == Node_Kind::Export_VDB) {
        // VDB nodes pass no capture variables; only the project and user variables are expanded.
        const auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        return interpolate_filename(vdb->filepath, frame, {}, environment);
    }
    const auto* image = graph::node_cast<graph::Node_Export_Image>(node);
    return interpolate_filename(image->filepath, frame, make_export_image_variable_map(*image), environment);
}

// Gives the name of the node's first file: frame 0 for VDB nodes and longer image sequences, -1
// for no number otherwise.
std::string get_export_node_filename(const Node* node, const Filename_Environment& environment) {
    MV_ASSERT(is_export_node(node), "Expected export node");
    if (node->variant.tag == Node_Kind::Export_VDB) return export_node_file_path(node, 0, environment);
    const auto* image = graph::node_cast<graph::Node_Export_Image>(node);
    // The writer's own rule: a sequence of one frame is one file without a number.
    int64_t frame = image->export_mode == graph::Export_Image_Mode::Sequence &&
                            graph::whole_number(image->unbounded_num_frames) > 1
                        ? 0
                        : -1;
    return export_node_file_path(node, frame, environment);
}

std::string export_node_folder(const Node* node, const Filename_Environment& environment) {
    MV_ASSERT(is_export_node(node), "Expected export node");
    const std::string& pattern = node->variant.tag == Node_Kind::Export_VDB
                                     ? graph::node_cast<graph::Node_Export_VDB>(node)->filepath
                                     : graph::node_cast<graph::Node_Export_Image>(node)->filepath;
    // Must come before the expansion: with frame 0 an empty pattern would turn into "_0000" and
    // yield a folder.
    if (pattern.empty()) return {};
    std::filesystem::path folder = std::filesystem::path(get_export_node_filename(node, environment)).parent_path();
    // A bare file name has no parent path; "." stands for the current directory.
    if (folder.empty()) folder = ".";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return {};
    // Normalizes the text alone, so the folder need not exist and symbolic links are not resolved.
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back(); // "folder/." gives "folder/"
    return text;
}

} // namespace app
