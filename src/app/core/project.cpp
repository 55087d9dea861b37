// [SECTION] Settings records
// [SECTION] Project
// [SECTION] Time
// [SECTION] Project metadata

#include "app/core/project.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "app/core/animation_handler.h"
#include "app/core/app.h"
#include "base/context.h"
#include "graph/evaluate.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "serialize/graph_io.h"

namespace app {

// [SECTION] Settings records

const Render_Quality_Settings& render_quality_preset(Render_Quality_Preset_Type preset) {
    // The preset indexes the table directly, so Count and anything beyond it must be refused here.
    MV_ASSERT(int64_t(preset) >= 0 && preset < Render_Quality_Preset_Type::Count);
    return RENDER_QUALITY_PRESETS[size_t(preset)];
}

const Project_Settings& default_project_settings() {
    static const Project_Settings defaults{};
    return defaults;
}

// [SECTION] Project

namespace {

const graph::Registry& registry_of(const Project& project) {
    // A project with no registry of its own uses the global one, the same fallback the load and
    // creation paths apply to their options.
    return project.registry ? *project.registry : graph::global_registry();
}

bool is_kind(const graph::Node* node, graph::Node_Kind kind) { return node && node->info && node->info->type == kind; }

} // namespace

// The project takes ownership of `graph`, and delete_project releases both. The default camera is
// a separate node that is not added to the graph, so it is neither listed nor saved among the
// graph's nodes.
Project* new_project_with_graph(graph::Graph_Context* graph, const Project_Options& options) {
    Project* p = new Project();
    p->graph = graph;
    p->registry = options.registry ? options.registry : &graph::global_registry();
    p->settings = default_project_settings();
    p->playing = options.play_on_load;
    // A registry that lacks the Camera kind leaves default_camera null, which is why the code
    // below tests it before each use.
    if (graph::find_node_info(*p->registry, graph::Node_Kind::Camera))
        p->default_camera = graph::new_node(graph::Node_Kind::Camera, *p->registry);
    undo_context_init(p->undo, options.max_undo_history, options.max_undo_bytes);
    // Taken last, once the settings and camera are in place; an earlier copy would make a new
    // project look changed.
    p->saved_level_state = project_level_state(*p);
    return p;
}

namespace {
// Process-wide and not per project: it goes up when a project is deleted or an undo step replaces
// its graph. A holder of node pointers can compare it to learn that they may be stale.
uint64_t graph_generation = 1;
} // namespace

uint64_t project_graph_generation() { return graph_generation; }

void delete_project(Project* project) {
    if (!project) return;
    graph_generation++;
    if (project->graph) graph::delete_context(project->graph);
    // The default camera lies outside the graph, so deleting the graph context does not cover it.
    if (project->default_camera) graph::delete_node(project->default_camera);
    undo_context_destroy(project->undo);
    delete project;
}

namespace {

Default_Camera_Values stored_default_camera(const Project& project) {
    // Without a camera both sides of a later comparison get the same default values, so the camera
    // never counts as a change.
    return project.default_camera ? camera_values_of(project.default_camera, registry_of(project))
                                  : Default_Camera_Values{};
}

// Doubles and a u64 without padding: equal bytes are equal stored values.
static_assert(sizeof(Default_Camera_Values) == 9 * sizeof(double) + sizeof(uint64_t));
bool same_camera_values(const Default_Camera_Values& a, const Default_Camera_Values& b) {
    // The comparison is bitwise: 0.0 and -0.0 count as different, while a NaN with the same bits
    // equals itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

Project_Level_State project_level_state(const Project& project) {
    // Collects what the undo snapshots do not hold. Snapshots cover only nodes and groups, so
    // these values have to be compared directly to notice a change.
    return {project.settings, stored_default_camera(project), project.current_camera_id};
}

bool project_has_unsaved_changes(const Project& project) {
    const Project_Level_State& saved = project.saved_level_state;
    // Graph edits show up as a different history serial; the rest is compared by value, so a
    // setting changed and then set back is not a change.
    return undo_current_serial(project.undo) != project.saved_serial || !(project.settings == saved.settings) ||
           project.current_camera_id != saved.current_camera_id ||
           !same_camera_values(stored_default_camera(project), saved.camera);
}

bool commit_pending_project_edits(Project& project) {
    // A history without its first snapshot has nothing to tell an edit
    // from; the undo step's idle commit takes that one.
    if (!project.graph || project.undo.current < 0) return false;
    // project_has_unsaved_changes sees graph edits only through the history, so an edit not yet
    // committed must go through here before that question is asked.
    return undo_commit(project.undo, project_undo_document(project));
}

void project_mark_saved(Project& project) {
    // The commit comes first so that the serial read next belongs to the graph as it is now.
    // Otherwise a pending edit committed later would get a new serial and the project would look
    // changed right after saving.
    if (project.graph) undo_commit(project.undo, project_undo_document(project));
    project.saved_serial = undo_current_serial(project.undo);
    project.saved_level_state = project_level_state(project);
}

// Serials are never negative, so no entry is the saved one.
void project_mark_unsaved(Project& project) { project.saved_serial = -1; }

std::string get_project_short_name(const Project& project) {
    if (project.path.empty()) return "Untitled";
    std::string_view p = project.path;
    size_t slash = p.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // Cut at the first dot, not the last: "/work/scene.v2.ext" gives "scene". A name without a dot
    // is kept whole, since substr accepts npos as the length.
    return std::string(name.substr(0, name.find('.')));
}

// [SECTION] Project files

namespace {

std::string running_version() { return base::format("%d.%d.%d.%d", VERSION[0], VERSION[1], VERSION[2], VERSION[3]); }

double elapsed_ms(int64_t from_ns, int64_t to_ns) { return double(to_ns - from_ns) / 1e6; }

} // namespace

Project_Load load_project_internal(const serialize::Reader& reader, const Project_Options& options) {
    LOG_INFO("load project");
    const graph::Registry& registry = options.registry ? *options.registry : graph::global_registry();
    serialize::Graph_Read read = serialize::reader_to_graph_context(reader, {0, 0}, registry);
    if (read.error != serialize::Reader_Error::None) return {nullptr, read.error, read.left_out};
    std::vector<serialize::Raw_Entry> entries;
    if (!serialize::decode_project_metadata(reader, entries)) {
        // No project owns the graph yet, so this early return has to delete it. From
        // new_project_with_graph on, the project does.
        graph::delete_context(read.graph);
        return {nullptr, serialize::Reader_Error::Invalid_Data, read.left_out};
    }
    Project* p = new_project_with_graph(read.graph, options);
    Project_Metadata m;
    read_project_metadata(entries, m);
    // The file's values are checked before they reach the project, so code using the settings
    // later sees them with out-of-range ones already reset.
    sanitize_project_settings(m.settings);
    p->settings = m.settings;
    p->version = m.version;
    p->recorded_path = m.recorded_path;
    if (p->default_camera) {
        // Only values flagged as read are applied; the others keep what the newly created camera
        // node came with.
        apply_camera_values(p->default_camera, m.camera, m.camera_has, registry);
        // Zero means the file recorded no id, and the node keeps the one it was created with.
        if (m.camera_id != 0) p->default_camera->id = m.camera_id;
    }
    if (m.current_camera_id != 0) p->current_camera_id = m.current_camera_id;
    // Runs after the stored values and the id are in, so whatever the update computes starts from
    // them.
    if (p->default_camera) p->default_camera->vtable->update(p->default_camera);

    // The history is started again with the loaded graph as its first entry, so undo has nothing
    // earlier to return to.
    undo_context_destroy(p->undo);
    undo_context_init(p->undo, options.max_undo_history, options.max_undo_bytes);
    undo_commit(p->undo, project_undo_document(*p));
    // Comes last because it records the settings, the camera and the current camera id as the
    // saved state.
    project_mark_saved(*p);
    return {p, serialize::Reader_Error::None, read.left_out};
}

std::string project_load_error_detail(std::string_view path, serialize::Reader_Error error) {
    return "The project \"" + std::string(path) + "\" was unable to load.\n\n" +
           std::string(serialize::reader_error_text(error));
}

std::string project_load_warning(const Project_Load& load) {
    // An empty result means nothing was left out and there is nothing to warn about.
    if (load.left_out.total() == 0) return {};
    return "Some items of the project could not be read and were left out: " + load.left_out.summary() + ".";
}

Project_Load load_project_from_file(std::string_view path, const Project_Options& options) {
    // The header's size says how much of the file is the image: nothing
    // beyond it is read, however large the file is.
    std::string bytes, why;
    bool readable = platform::read_file_prefix(path, serialize::MIN_HEADER_BYTES, bytes, &why);
    // When fewer bytes than a header came back there is no size field to trust, so the second read
    // is skipped and the reader judges what there is.
    if (readable && bytes.size() == serialize::MIN_HEADER_BYTES) {
        uint32_t size;
        // Copied out bytewise because a character buffer promises no alignment for a uint32_t.
        std::memcpy(&size, bytes.data() + offsetof(serialize::Project_File_Header, size), sizeof(size));
        // This reads again from the start of the file. The maximum keeps the whole header even if
        // the size field is smaller: a size of 0 still reads MIN_HEADER_BYTES.
        readable = platform::read_file_prefix(path, std::max<size_t>(size, serialize::MIN_HEADER_BYTES), bytes, &why);
    }
    if (!readable) {
        LOG_ERROR("load project: cannot read %.*s (%s)", int(path.size()), path.data(), why.c_str());
        return {nullptr, serialize::Reader_Error::Invalid_Path, {}};
    }
    serialize::Reader reader;
    // The span only borrows `bytes`, which stays in scope until load_project_internal has
    // returned.
    serialize::Reader_Error error = serialize::reader_init_from_bytes(
        reader, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (error != serialize::Reader_Error::None) return {nullptr, error, {}};
    return load_project_internal(reader, options);
}

// Requires a graph. dump_project_image runs this twice on one writer, so it must issue the same
// writes in the same order each time and depend on nothing that changes between the passes.
void serialize_project(serialize::Writer& w, const Project& project, std::string_view recorded_path) {
    const graph::Registry& registry = registry_of(project);
    LOG_INFO("write graph context");
    serialize::write_nodes(w, project.graph->nodes, {0, 0}, registry);
    serialize::write_groups(w, project.graph->groups, {0, 0});
    Default_Camera_Values camera;
    // Without a default camera a null pointer is passed on below, and the camera's own entries are
    // left out of the metadata.
    if (project.default_camera) camera = camera_values_of(project.default_camera, registry);
    write_project_metadata(w, project.settings, project.default_camera ? &camera : nullptr, project.current_camera_id,
                           recorded_path);
}

namespace {

bool dump_project_image(Project& project, std::string_view path, std::string_view recorded_path) {
    LOG_INFO("dump project");
    int64_t t0 = platform::monotonic_ns();
    serialize::Writer w;
    serialize::writer_init(w);
    serialize_project(w, project, recorded_path);
    int64_t t1 = platform::monotonic_ns();
    // The project is serialized once before this call and once after it with the same arguments;
    // the image that goes to disk is finished by the second pass. A failure here skips both that
    // pass and the file write.
    bool ok = serialize::writer_start_writing(w);
    if (ok) {
        serialize_project(w, project, recorded_path);
        serialize::array_assign(w);
    }
    int64_t t2 = platform::monotonic_ns();
    if (ok) ok = platform::write_file_atomic(path, w.image);
    if (!ok) LOG_ERROR("dump project: cannot write %.*s; the file on disk is unchanged", int(path.size()), path.data());
    // Swapping with an empty vector gives the image's memory back at once; clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(w.image);
    serialize::writer_destroy_cache(w);
    int64_t t3 = platform::monotonic_ns();
    LOG_INFO("time to save project: serialization (%.3f ms + %.3f ms); write file %.3f ms", elapsed_ms(t0, t1),
             elapsed_ms(t1, t2), elapsed_ms(t2, t3));
    // Updated only after a successful write, so a failed save leaves the version as it was. A
    // recovery dump passes through here too.
    if (ok) project.version = running_version();
    return ok;
}

} // namespace

// The empty recorded path means no path entry is written to an ordinary project file.
bool dump_project(Project& project, std::string_view path) { return dump_project_image(project, path, {}); }

bool dump_recovery_project(Project& project, std::string_view path) {
    std::string own;
    if (!project.path.empty()) {
        std::error_code error;
        // A relative path would mean something else if the next session starts in another
        // directory. Normalizing also folds dots: "/work/a/../b" becomes "/work/b". If the path
        // cannot be made absolute, `own` stays empty and no entry is written.
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(project.path), error);
        if (!error) own = absolute.lexically_normal().string();
    }
    return dump_project_image(project, path, own);
}

std::vector<uint8_t> write_graph_snapshot(const Project& project) {
    // Only nodes and groups go into the image; settings and the default camera are therefore not
    // changed by undo.
    return serialize::write_graph_image(project.graph->nodes, project.graph->groups, {0, 0}, false,
                                        registry_of(project));
}

// [SECTION] Time, camera and undo

double frame_time_for_rate(double timestep) {
    // The timestep is a rate per second, held to at least 1: 60 gives 1/60 and 0.25 gives 1. NaN
    // fails the comparison and also becomes 1.
    double rate = timestep >= 1.0 ? timestep : 1.0;
    return 1.0 / rate;
}

double get_frame_time(const Project& project) {
    graph::Node* sim = graph::get_single_node_of_type(project.graph, graph::Node_Kind::Simulation);
    if (sim) {
        // The parameter may hold a double or an integer, and both count as a rate. With no
        // simulation node, no such parameter or another value type, the result is 1/60.
        auto found = sim->info->parameter_name_map.find("timestep");
        if (found != sim->info->parameter_name_map.end()) {
            graph::Parameter_Value v = graph::get_parameter_value(sim, found->second);
            if (const double* d = std::get_if<double>(&v)) return frame_time_for_rate(*d);
            if (const graph::Integer* i = std::get_if<graph::Integer>(&v)) return frame_time_for_rate(i->value);
        }
    }
    return 1.0 / 60.0;
}

double loop_time(double time, const double loop_region[2]) {
    double start = loop_region[0], end = loop_region[1];
    // An empty, reversed or non-finite region disables looping; it also keeps the divisor of fmod
    // below above zero.
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start)) return time;
    // A time before the region's start is not pulled in: playback runs up to the region and wraps
    // only once it reaches the end. NaN is returned unchanged.
    if (!(time >= end)) return time;
    // With a region of 2 to 5, time 6.5 becomes fmod(4.5, 3) + 2 = 3.5, and exactly 5 becomes 2.
    return std::fmod(time - start, end - start) + start;
}

void advance_project_time(Project& project, double simulator_time, bool sync, double frame_time) {
    // While paused the time is not touched at all, not even wrapped into the loop region.
    if (!project.playing) return;
    if (sync) {
        project.time = simulator_time;
    } else if (simulator_time != project.last_step_time) {
        // Without sync, the project moves one frame for each new simulator time. Calls that repeat
        // the last time add nothing, so drawing faster than the simulator steps does not speed up
        // playback.
        project.time += frame_time;
        project.last_step_time = simulator_time;
    }
    if (project.settings.loop) project.time = loop_time(project.time, project.settings.loop_region);
}

void step_project(Project& project, double simulator_time, bool sync, Animation_Import_Target* imports) {
    qprofiler::Cpu_Zone zone("Step Project", MV_HERE);
    // The time advances first so that the update evaluates the graph at the new time. The update
    // runs while paused as well, which lets graph edits take effect.
    advance_project_time(project, simulator_time, sync, get_frame_time(project));
    update_project(project, imports);
}

void update_project(Project& project, Animation_Import_Target* imports) {
    // The import frames for this time are set before the graph is evaluated at it; the import
    // targets are updated afterwards, and only when the caller supplies them.
    set_import_frames(project, project.time);
    graph::update_graph(project.graph, project.time);
    if (imports) update_animation_imports(project, *imports);
}

graph::Node* get_current_camera_node(const Project& project) {
    const graph::Graph_Context* g = project.graph;
    // The selection has priority: a selected camera is returned itself, a selected Capture node
    // gives the camera upstream of it. Anything else falls through to the graph's Capture node.
    graph::Node* selected = nullptr;
    if (g->selected_node_id != 0)
        for (graph::Node* n : g->nodes)
            if (n->id == g->selected_node_id) {
                selected = n;
                break;
            }
    if (is_kind(selected, graph::Node_Kind::Camera)) return selected;
    // A selected Capture node decides the answer alone; if no camera is connected to it, the
    // search does not go on to another Capture node.
    if (is_kind(selected, graph::Node_Kind::Capture))
        return graph::find_connected_node(selected, graph::Node_Kind::Camera, graph::Node_Traversal_Direction::Upstream);
    graph::Node* render = graph::get_single_node_of_type(g, graph::Node_Kind::Capture);
    if (!render) return nullptr;
    return graph::find_connected_node(render, graph::Node_Kind::Camera, graph::Node_Traversal_Direction::Upstream);
}

graph::Node* get_viewport_camera_node(const Project& project) {
    // Both id and kind must match, so an id left over from a removed node falls back to the
    // default camera, which may itself be null.
    for (graph::Node* n : project.graph->nodes)
        if (n->id == project.current_camera_id && is_kind(n, graph::Node_Kind::Camera)) return n;
    return project.default_camera;
}

Undo_Document project_undo_document(Project& project) {
    Undo_Document d;
    // The callbacks capture nothing and reach the project through this pointer, so the project
    // must outlive the document.
    d.data = &project;
    d.snapshot = [](void* data) { return write_graph_snapshot(*static_cast<Project*>(data)); };
    d.restore = [](void* data, std::span<const uint8_t> image) {
        Project& p = *static_cast<Project*>(data);
        // Remembered here because the graph that holds the selection is about to be replaced.
        uint64_t selected = p.graph->selected_node_id;
        serialize::Reader reader;
        if (serialize::reader_init_from_bytes(reader, image) != serialize::Reader_Error::None) {
            LOG_ERROR("failed to serialize.reader_init_from_bytes");
            return false;
        }
        LOG_DEBUG("serialize.reader_to_graph_context");
        serialize::Graph_Read read = serialize::reader_to_graph_context(reader, {0, 0}, registry_of(p));
        // Every failure returns before the current graph is deleted, so a refused image leaves the
        // project as it was.
        if (read.error != serialize::Reader_Error::None || !read.graph) {
            LOG_ERROR("failed to serialize.reader_to_graph_context");
            return false;
        }
        // From here on, node pointers into the old graph dangle; raising the generation below is
        // how their holders can tell.
        graph::delete_context(p.graph);
        p.graph = read.graph;
        graph_generation++;
        // The id is carried over unchecked. If the restored graph has no such node,
        // get_current_camera_node simply finds no selection.
        p.graph->selected_node_id = selected;
        return true;
    };
    return d;
}

bool handle_project_undo_redo(Project& project, const Undo_Frame_Input& input) {
    return handle_undo_redo(project.undo, project_undo_document(project), input);
}

// [SECTION] Project metadata

namespace {

void add_entry(Project_Metadata_List& entries, std::string key, const serialize::Parameter_Value& value) {
    // Keys and values are parallel lists joined by index, so they must always grow together.
    entries.keys.push_back(std::move(key));
    entries.values.push_back(value);
}

bool is_array_of(const graph::Type_Info& t, const graph::Type_Info& element) {
    // Element types are compared by address, which relies on there being one Type_Info object per
    // type.
    return t.kind == graph::Type_Kind::Array && t.element == &element && t.count >= 2 && t.count <= 4;
}

// The stored tag of a field type; 0 for a nested record (its marker entry).
uint64_t field_tag(const graph::Field_Info& f) {
    // Scalars and arrays of 2 to 4 elements share one number range: bool is 1 and bool[3] is 3,
    // i64 is 5 and i64[3] is 7, f64 is 9 and f64[3] is 11. Strings and enums are both 13, since an
    // enum is stored as its name.
    const graph::Type_Info& t = *f.type;
    if (&t == &graph::bool_type()) return 1;
    if (is_array_of(t, graph::bool_type())) return t.count;
    if (&t == &graph::i64_type()) return 5;
    if (is_array_of(t, graph::i64_type())) return 4 + t.count;
    if (&t == &graph::f64_type()) return 9;
    if (is_array_of(t, graph::f64_type())) return 8 + t.count;
    if (&t == &graph::string_type() || t.kind == graph::Type_Kind::Enum) return 13;
    if (t.kind == graph::Type_Kind::Record) return 0;
    // A settings field of any other type stops here when it is written or matched on reading, so a
    // new kind of field needs a tag first.
    MV_PANIC("invalid project serialization type: %.*s: %s", int(f.name.size()), f.name.data(), t.name.c_str());
}

int64_t enum_value(const void* p, const graph::Enum_Info& e) {
    uint64_t bits = 0;
    // Copying the value's bytes to the front of a zeroed integer relies on little-endian storage.
    std::memcpy(&bits, p, e.size);
    // Extends the sign of narrow types: a one-byte 0xFF has bit 7 set, so the upper 56 bits are
    // filled and the result is -1. The size test avoids a shift by 64, which is undefined.
    if (e.is_signed && e.size < 8 && (bits >> (8 * e.size - 1)) & 1) bits |= ~uint64_t(0) << (8 * e.size);
    return int64_t(bits);
}

void set_enum_value(void* p, const graph::Enum_Info& e, int64_t v) { std::memcpy(p, &v, e.size); }

serialize::Parameter_Value field_value(serialize::Writer& w, const graph::Field_Info& f, const void* record) {
    const uint8_t* p = static_cast<const uint8_t*>(record) + f.offset;
    const graph::Type_Info& t = *f.type;
    uint64_t tag = field_tag(f);
    serialize::Raw_Value raw;
    // A nested record has no value of its own; its fields follow as separate entries with a longer
    // key.
    if (tag == 0) return {};
    if (&t == &graph::string_type()) {
        raw = serialize::raw_string(*reinterpret_cast<const std::string*>(p));
    } else if (t.kind == graph::Type_Kind::Enum) {
        int64_t v = enum_value(p, *t.enumeration);
        // The stored name is found by using the value as an index, so enumerators must count up
        // from 0 in the order of `names`. A value outside that range is stored as an empty string.
        auto names = t.enumeration->names;
        raw = serialize::raw_string(v >= 0 && uint64_t(v) < names.size() ? names[size_t(v)] : std::string_view());
    } else {
        raw.tag = tag;
        std::memcpy(raw.payload, p, t.size);
        // Tags 1 to 4 are bools, one byte per element, and are normalized to exactly 0 or 1.
        if (tag <= 4)
            for (uint64_t i = 0; i < tag; i++) raw.payload[i] = raw.payload[i] ? 1 : 0;
    }
    return serialize::write_value(w, raw);
}

} // namespace

void serialize_project_struct_value(serialize::Writer& w, Project_Metadata_List& entries, const void* value,
                                    const graph::Type_Info& type, std::string_view prefix) {
    for (const graph::Field_Info& f : type.fields) {
        std::string key = base::format("%.*s%.*s", int(prefix.size()), prefix.data(), int(f.name.size()), f.name.data());
        // For a record this writes the marker that assign_value needs: it descends into a record
        // only on meeting the record's own key. Thus "project.export_quality" has to accompany
        // "project.export_quality.lighting_quality".
        add_entry(entries, key, field_value(w, f, value));
        if (f.type->kind == graph::Type_Kind::Record)
            serialize_project_struct_value(w, entries, static_cast<const uint8_t*>(value) + f.offset, *f.type, key + ".");
    }
}

void assign_value(std::span<const serialize::Raw_Entry> entries, void* target, const graph::Type_Info& type,
                  std::string_view prefix) {
    for (const serialize::Raw_Entry& e : entries) {
        // Entries drive the loop, so fields without an entry keep their present value and the
        // target should hold defaults beforehand. Unknown keys are skipped, and of two entries
        // with the same key the later one wins.
        if (!e.key.starts_with(prefix)) continue;
        std::string_view rest = e.key.substr(prefix.size());
        for (const graph::Field_Info& f : type.fields) {
            if (rest != f.name) continue;
            uint8_t* p = static_cast<uint8_t*>(target) + f.offset;
            const graph::Type_Info& t = *f.type;
            if (t.kind == graph::Type_Kind::Record) {
                std::string nested = base::format("%.*s%.*s.", int(prefix.size()), prefix.data(), int(f.name.size()),
                                                  f.name.data());
                // The nested call scans all entries again under the longer prefix, so it does not
                // matter whether the fields come before or after their marker.
                assign_value(entries, p, t, nested);
                continue;
            }
            uint64_t tag = field_tag(f);
            // A value stored with another type is ignored instead of converted, and the field
            // keeps what it had.
            if (e.value.tag != tag) continue;
            if (&t == &graph::string_type()) {
                *reinterpret_cast<std::string*>(p) = std::string(e.value.text);
            } else if (t.kind == graph::Type_Kind::Enum) {
                auto names = t.enumeration->names;
                // An unknown name leaves the field alone. Enum names are thus part of the file
                // format: renaming one makes older files lose that setting.
                for (size_t i = 0; i < names.size(); i++)
                    if (names[i] == e.value.text) {
                        set_enum_value(p, *t.enumeration, int64_t(i));
                        break;
                    }
            } else if (tag <= 4) {
                // Each byte is turned into a real bool first, because a bool object holding
                // anything but 0 or 1 is undefined behaviour.
                for (uint64_t i = 0; i < tag; i++) {
                    bool b = e.value.payload[i] != 0;
                    std::memcpy(p + i, &b, 1);
                }
            } else {
                std::memcpy(p, e.value.payload, t.size);
            }
        }
    }
}

namespace {

constexpr std::string_view CAMERA_PREFIX = "default-camera.";
// Indexed by Camera_Value, as is CAMERA_FIELD_PATHS below; the asserts check only the lengths, so
// the order must be kept by hand. These names are the stored keys, and changing one stops older
// files from matching.
constexpr const char* CAMERA_VALUE_NAMES[] = {"position", "yaw", "pitch", "roll", "field_of_view",
                                              "orthographic_width", "distance"};
static_assert(std::size(CAMERA_VALUE_NAMES) == size_t(Camera_Value::Count));

double* camera_scalar(Default_Camera_Values& c, Camera_Value v) {
    // Position has three components and gives null here, so callers handle it before dereferencing
    // the result.
    switch (v) {
    case Camera_Value::Yaw: return &c.yaw;
    case Camera_Value::Pitch: return &c.pitch;
    case Camera_Value::Roll: return &c.roll;
    case Camera_Value::Field_Of_View: return &c.field_of_view;
    case Camera_Value::Orthographic_Width: return &c.orthographic_width;
    case Camera_Value::Distance: return &c.distance;
    default: return nullptr;
    }
}

// The camera record's field behind each value.
constexpr std::string_view CAMERA_FIELD_PATHS[] = {"exposed.position",      "exposed.yaw",
                                                   "exposed.pitch",         "exposed.roll",
                                                   "exposed.field_of_view", "exposed.orthographic_width",
                                                   "distance"};
static_assert(std::size(CAMERA_FIELD_PATHS) == size_t(Camera_Value::Count));

// The camera node's field of `value`, when its record has one of the right type.
double* camera_field(graph::Node* camera, Camera_Value value, const graph::Registry& registry) {
    const graph::Node_Record_Type* record = graph::find_pointer_type(registry, camera->info->type);
    if (!record || !record->type || !camera->variant.record) return nullptr;
    graph::Field_Lookup f = graph::find_field_path(*record->type, CAMERA_FIELD_PATHS[size_t(value)]);
    if (!f.ok()) return nullptr;
    // The field's type is checked before the cast below: three doubles for the position, one for
    // the others. Any mismatch gives null, and callers skip that value.
    bool fits = value == Camera_Value::Position
                    ? f.type->kind == graph::Type_Kind::Array && f.type->element == &graph::f64_type() && f.type->count == 3
                    : f.type == &graph::f64_type();
    return fits ? reinterpret_cast<double*>(static_cast<uint8_t*>(camera->variant.record) + f.offset) : nullptr;
}

} // namespace

Default_Camera_Values camera_values_of(graph::Node* camera, const graph::Registry& registry) {
    Default_Camera_Values c;
    c.id = camera->id;
    for (size_t v = 0; v < size_t(Camera_Value::Count); v++) {
        double* field = camera_field(camera, Camera_Value(v), registry);
        // A value the record does not have keeps the default from Default_Camera_Values.
        if (!field) continue;
        if (Camera_Value(v) == Camera_Value::Position)
            std::memcpy(c.position, field, sizeof(c.position));
        else
            *camera_scalar(c, Camera_Value(v)) = *field;
    }
    return c;
}

void apply_camera_values(graph::Node* camera, const Default_Camera_Values& values, const bool has[],
                         const graph::Registry& registry) {
    // Copied because camera_scalar hands out mutable pointers and `values` is const.
    Default_Camera_Values c = values;
    for (size_t v = 0; v < size_t(Camera_Value::Count); v++) {
        // `has` is indexed by Camera_Value and needs Count elements. The camera's id is not
        // applied here; the loader sets it separately.
        if (!has[v]) continue;
        double* field = camera_field(camera, Camera_Value(v), registry);
        if (!field) continue;
        if (Camera_Value(v) == Camera_Value::Position)
            std::memcpy(field, c.position, sizeof(c.position));
        else
            *field = *camera_scalar(c, Camera_Value(v));
    }
}

void write_project_metadata(serialize::Writer& w, const Project_Settings& settings,
                            const Default_Camera_Values* camera, uint64_t current_camera_id,
                            std::string_view recorded_path) {
    LOG_INFO("write metadata");
    // Entries are gathered first because the metadata array is created with its final length.
    Project_Metadata_List entries;
    add_entry(entries, "mirevale_version",
              serialize::write_value(w, serialize::raw_string(running_version())));
    LOG_INFO("write project settings");
    serialize_project_struct_value(w, entries, &settings, graph::type_of<Project_Settings>(), "project.");
    if (camera) {
        Default_Camera_Values c = *camera;
        add_entry(entries, "default-camera.position", serialize::write_value(w, serialize::raw_f64s(c.position)));
        // Starts after the position, which was written above as three doubles and for which
        // camera_scalar would return null.
        for (size_t v = size_t(Camera_Value::Yaw); v < size_t(Camera_Value::Count); v++)
            add_entry(entries, std::string(CAMERA_PREFIX) + CAMERA_VALUE_NAMES[v],
                      serialize::write_value(w, serialize::raw_f64(*camera_scalar(c, Camera_Value(v)))));
        // The unsigned id is stored as a signed integer and cast back on reading, so ids above the
        // signed range survive the round trip.
        add_entry(entries, "default-camera.id", serialize::write_value(w, serialize::raw_i64(int64_t(c.id))));
    }
    // Written even without a default camera, since it names the viewport's camera, which may be a
    // node of the graph.
    add_entry(entries, "default-camera.current_camera_id",
              serialize::write_value(w, serialize::raw_i64(int64_t(current_camera_id))));
    if (!recorded_path.empty())
        add_entry(entries, std::string(RECORDED_PATH_KEY), serialize::write_value(w, serialize::raw_string(recorded_path)));

    serialize::Metadata_Slots slots = serialize::write_metadata_array(w, int64_t(entries.keys.size()));
    for (size_t i = 0; i < entries.keys.size(); i++) {
        serialize::Metadata_Entry e;
        e.key = serialize::write_string(w, entries.keys[i]);
        e.value = entries.values[i];
        serialize::store_metadata_slot(w, slots, int64_t(i), e);
    }
    serialize::writer_set_project_metadata(w, slots.array);
}

bool sanitize_project_settings(Project_Settings& settings) {
    const Project_Settings& defaults = default_project_settings();
    bool reset = false;
    auto check = [&](bool ok, const char* name, auto& value, const auto& fallback) {
        // Each failed check resets just that one value, so a single bad entry does not cost the
        // user the remaining settings.
        if (ok) return;
        LOG_WARN("project settings: %s is out of range; it is reset to its default", name);
        value = fallback;
        reset = true;
    };
    // The bounds of the project-settings rows; NaN fails every test.
    auto in = [](auto v, double lo, double hi) { return double(v) >= lo && double(v) <= hi; };
    auto finite = [](double v) { return std::isfinite(v); };
    check(finite(settings.frames_per_second) && settings.frames_per_second > 0, "frames_per_second",
          settings.frames_per_second, defaults.frames_per_second);
    // Both ends are reset together, as one stored end beside one default end would form an
    // arbitrary region. A reversed region passes, because loop_time ignores it.
    if (!finite(settings.loop_region[0]) || !finite(settings.loop_region[1])) {
        check(false, "loop_region", settings.loop_region[0], defaults.loop_region[0]);
        settings.loop_region[1] = defaults.loop_region[1];
    }
    check(in(settings.view_scale_min, 0, 10), "view_scale_min", settings.view_scale_min, defaults.view_scale_min);
    check(in(settings.view_scale, 0.01, 10), "view_scale", settings.view_scale, defaults.view_scale);
    check(in(settings.view_temperature_scale, 0, 10000), "view_temperature_scale", settings.view_temperature_scale,
          defaults.view_temperature_scale);
    check(in(settings.view_slice_position, 0, 100), "view_slice_position", settings.view_slice_position,
          defaults.view_slice_position);
    // The upper bound is exclusive, as Count is not itself a field to show.
    check(settings.show_field >= 0 && settings.show_field < int64_t(Show_Field_Type::Count), "show_field",
          settings.show_field, defaults.show_field);
    check(in(settings.multigrid_iterations, 0, 4), "multigrid_iterations", settings.multigrid_iterations,
          defaults.multigrid_iterations);
    check(in(settings.solver_iterations, 0, 1000), "solver_iterations", settings.solver_iterations,
          defaults.solver_iterations);
    check(in(settings.max_depth, 0, 4), "max_depth", settings.max_depth, defaults.max_depth);
    check(in(settings.pre_smooth_iterations, 0, 10), "pre_smooth_iterations", settings.pre_smooth_iterations,
          defaults.pre_smooth_iterations);
    check(in(settings.post_smooth_iterations, 0, 10), "post_smooth_iterations", settings.post_smooth_iterations,
          defaults.post_smooth_iterations);
    Render_Quality_Settings& q = settings.export_quality;
    const Render_Quality_Settings& dq = defaults.export_quality;
    auto in_bounds = [&](auto v, Quality_Bounds b) { return in(v, b.min, b.max); };
    check(in_bounds(q.lighting_quality, LIGHTING_QUALITY_BOUNDS), "export_quality.lighting_quality",
          q.lighting_quality, dq.lighting_quality);
    check(in_bounds(q.raymarch_tricubic_intensity, TRICUBIC_INTENSITY_BOUNDS),
          "export_quality.raymarch_tricubic_intensity", q.raymarch_tricubic_intensity, dq.raymarch_tricubic_intensity);
    check(in_bounds(q.raymarch_step_len, STEP_LEN_BOUNDS), "export_quality.raymarch_step_len", q.raymarch_step_len,
          dq.raymarch_step_len);
    check(in_bounds(q.raymarch_dithering_intensity, DITHERING_INTENSITY_BOUNDS),
          "export_quality.raymarch_dithering_intensity", q.raymarch_dithering_intensity,
          dq.raymarch_dithering_intensity);
    return reset;
}

void read_project_metadata(std::span<const serialize::Raw_Entry> entries, Project_Metadata& out) {
    using serialize::Value_Tag;
    // Settings are matched by field name in one pass of their own; the loop below picks out the
    // remaining keys and skips those it does not know.
    assign_value(entries, &out.settings, graph::type_of<Project_Settings>(), "project.");
    for (const serialize::Raw_Entry& e : entries) {
        if (e.key == "mirevale_version") {
            if (e.value.tag == uint64_t(Value_Tag::String)) out.version = std::string(e.value.text);
            continue;
        }
        if (e.key == RECORDED_PATH_KEY) {
            // Only a whole absolute path can name a file wherever the next
            // session starts.
            const std::string_view text = e.value.text;
            // An embedded zero byte would end the path early wherever it is passed on as a C
            // string.
            if (e.value.tag == uint64_t(Value_Tag::String) && text.starts_with('/') &&
                text.find('\0') == std::string_view::npos)
                out.recorded_path = std::string(text);
            continue;
        }
        if (!e.key.starts_with(CAMERA_PREFIX)) continue;
        std::string_view rest = e.key.substr(CAMERA_PREFIX.size());
        int64_t id;
        if (rest == "id") {
            // A wrong type leaves the id at what `out` held before; the loader takes 0 as "not
            // recorded".
            if (serialize::raw_get_i64s(e.value, uint64_t(Value_Tag::I64), &id, 1)) out.camera_id = uint64_t(id);
            continue;
        }
        // This key shares the camera prefix but tells which camera the viewport uses, not a
        // property of the default camera.
        if (rest == "current_camera_id") {
            if (serialize::raw_get_i64s(e.value, uint64_t(Value_Tag::I64), &id, 1)) out.current_camera_id = uint64_t(id);
            continue;
        }
        for (size_t v = 0; v < size_t(Camera_Value::Count); v++) {
            if (rest != CAMERA_VALUE_NAMES[v]) continue;
            bool ok = Camera_Value(v) == Camera_Value::Position
                          ? serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64_3), out.camera.position, 3)
                          : serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64), camera_scalar(out.camera, Camera_Value(v)), 1);
            // Set only after a successful read, so the loader leaves missing or mistyped values at
            // the camera node's own defaults.
            if (ok) out.camera_has[v] = true;
        }
    }
}

} // namespace app
