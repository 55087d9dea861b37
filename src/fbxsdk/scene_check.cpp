// The scene file check before the import library.
//
// [SECTION] Node tree
// [SECTION] OBJ
// [SECTION] Entry points

#include "fbxsdk/scene_check.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>
#include <unordered_map>

#include "fbxsdk/byte_source.h"
#include "fbxsdk/fbx_records.h"
#include "fbxsdk/fbx_scene.h"

namespace fbxsdk {

namespace {

// [SECTION] Node tree

// Depth, node count and cycles of the tree the library builds from the "OO"
// links between models: from the root (id 0) to each model linked under it,
// and on from every model converted to the models linked under that one,
// once per link. No recursion: a depth-first pass from the root orders the
// models reachable from it (and finds a model that is its own ancestor); the
// counts then flow from parents to children in that order.
// `instances` gets the nodes made of each model reached (paths from the
// root, capped past the node limit).
void measure_tree(const Fbx_Records& records, const Scene_Limits& limits, Scene_File_Facts& out,
                  std::unordered_map<int64_t, int64_t>& instances) {
    auto is_model = [&](int64_t id) {
        const Fbx_Object* o = find_fbx_object(records, id);
        return o && fbx_text(records, o->type) == "Model";
    };
    std::unordered_map<int64_t, uint32_t> index{{0, 0}}; // id -> dense index; the root is 0
    std::vector<int64_t> ids{0};
    auto dense = [&](int64_t id) {
        const auto [it, fresh] = index.emplace(id, uint32_t(ids.size()));
        if (fresh) ids.push_back(id);
        return it->second;
    };
    // Links whose child is a model and whose parent is the root or a model,
    // grouped by parent (counting sort), so each model's children are one run.
    std::vector<std::pair<uint32_t, uint32_t>> edges; // (parent, child)
    edges.reserve(records.connections.size());
    for (const Fbx_Connection& c : records.connections) {
        if (c.kind != Fbx_Connection_Kind::Object_Object || !is_model(c.child)) continue;
        if (c.parent != 0 && !is_model(c.parent)) continue;
        edges.push_back({dense(c.parent), dense(c.child)});
    }
    const size_t n = ids.size();
    std::vector<uint32_t> first(n + 1, 0);
    for (const auto& e : edges) first[e.first + 1]++;
    for (size_t i = 0; i < n; i++) first[i + 1] += first[i];
    std::vector<uint32_t> children(edges.size());
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (const auto& e : edges) children[fill[e.first]++] = e.second;
    }

    // 0 unseen, 1 on the current path, 2 done.
    std::vector<uint8_t> state(n, 0);
    std::vector<uint32_t> order; // reverse of the finishing order: parents before children
    order.reserve(n);
    struct Visit {
        uint32_t node;
        uint32_t next; // position in `children`
    };
    std::vector<Visit> stack{{0, first[0]}};
    state[0] = 1;
    while (!stack.empty()) {
        Visit& v = stack.back();
        if (v.next < first[v.node + 1]) {
            const uint32_t child = children[v.next++];
            if (state[child] == 1) {
                out.cycle = true;
                return;
            }
            if (state[child] == 0) {
                state[child] = 1;
                stack.push_back({child, first[child]});
            }
            continue;
        }
        state[v.node] = 2;
        order.push_back(v.node);
        stack.pop_back();
    }
    std::reverse(order.begin(), order.end());

    const int64_t cap = limits.nodes + 1;
    std::vector<int64_t> paths(n, 0), depth(n, 0);
    paths[0] = 1;
    for (uint32_t u : order) {
        for (uint32_t k = first[u]; k < first[u + 1]; k++) {
            const uint32_t v = children[k];
            paths[v] = std::min(cap, paths[v] + paths[u]);
            depth[v] = std::max(depth[v], depth[u] + 1);
        }
    }
    for (uint32_t u : order) {
        if (u == 0) continue;
        out.nodes = std::min(cap, out.nodes + paths[u]);
        out.node_depth = std::max(out.node_depth, depth[u]);
        instances[ids[u]] = paths[u];
    }
}

// The budget of the scene as the bridge will count it, before the library
// converts anything: the frames of the stack the load samples; per visible
// model node its geometry's corners (the polygon-vertex list's length: the
// library makes one vertex per corner), once for every node that shows the
// geometry, and again every frame for a geometry with a vertex cache, or
// with a blend shape when there is an animation to sample.
void count_budget(const Fbx_Records& records, const std::unordered_map<int64_t, int64_t>& instances,
                  Scene_File_Facts& facts) {
    Scene_Budget& b = facts.budget;
    b.nodes = facts.nodes;
    const Fbx_Object* stack = fbx_chosen_stack(records);
    const bool animated = stack && fbx_first_layer(records, *stack);
    if (animated) {
        const Fbx_Time_Span span = fbx_stack_span(records, *stack);
        b.frames = frame_count(span.stop - span.start, fbx_frame_rate(records));
    }
    constexpr int64_t cap = int64_t(1) << 52; // far past any budget, and exact in a double
    for (const Fbx_Object* geometry : find_fbx_objects(records, "Geometry", "Mesh")) {
        const Fbx_Field* list = find_fbx_field(records, *geometry, "PolygonVertexIndex");
        const auto values = list ? fbx_values(records, *list) : std::span<const Fbx_Value>{};
        const Fbx_Array* corners = values.empty() ? nullptr : fbx_array(records, values[0]);
        if (!corners || corners->count <= 0) continue;
        int64_t shown = 0;
        bool shaped = false, cached = false;
        for (const Fbx_Connection* c : fbx_connections_from(records, geometry->id)) {
            if (c->kind != Fbx_Connection_Kind::Object_Object) continue;
            const Fbx_Object* model = find_fbx_object(records, c->parent);
            const auto found = instances.find(c->parent);
            if (!model || found == instances.end() || !fbx_visible(records, *model)) continue;
            shown = std::min(cap, shown + found->second);
        }
        for (const Fbx_Connection* c : fbx_connections_to(records, geometry->id)) {
            const Fbx_Object* deformer = find_fbx_object(records, c->child);
            if (c->kind != Fbx_Connection_Kind::Object_Object || !deformer ||
                fbx_text(records, deformer->type) != "Deformer")
                continue;
            shaped = shaped || fbx_text(records, deformer->sub_type) == "BlendShape";
            cached = cached || fbx_text(records, deformer->sub_type) == "VertexCacheDeformer";
        }
        const int64_t made = int64_t(std::min(double(cap), double(corners->count) * double(shown)));
        b.corners = std::min(cap, b.corners + made);
        if (cached) b.cached_points = std::min(cap, b.cached_points + made);
        else if (shaped && animated) b.blend_shape_points = std::min(cap, b.blend_shape_points + made);
    }
}

void fbx_figures(const Fbx_Records& records, const Scene_Limits& limits, Scene_File_Facts& facts) {
    facts.record_nesting = records.record_nesting;
    facts.file_bytes = records.file_bytes;
    facts.unpacked_bytes = records.unpacked_bytes;
    for (const Fbx_Object& o : records.objects)
        if (fbx_text(records, o.type) == "Model") facts.models++;
    if (facts.record_nesting > limits.record_nesting) return;
    std::unordered_map<int64_t, int64_t> instances;
    measure_tree(records, limits, facts, instances);
    if (!facts.cycle) count_budget(records, instances, facts);
}

// [SECTION] OBJ

// Statements are the first word of a line after blanks.
void scan_obj(Byte_Source& in, const Scene_Limits& limits, Scene_File_Facts& facts) {
    constexpr uint64_t long_comment = 4096; // shorter comments cost the library nothing worth hiding
    uint64_t line_start = 0;
    bool at_start = true; // only blanks so far on this line
    bool comment = false;
    std::string word;
    bool word_done = false;
    auto end_line = [&](uint64_t line_end_at) {
        if (comment && line_end_at - line_start > long_comment) facts.hidden.push_back({line_start + 1, line_end_at - 2});
        if (!word_done && !word.empty()) word_done = true;
        if (word_done) {
            if (word == "o") facts.obj_objects++;
            if (word == "o" || word == "g" || word == "usemtl") facts.nodes = std::min(limits.nodes + 1, facts.nodes + 1);
        }
        comment = false;
        at_start = true;
        word.clear();
        word_done = false;
    };
    for (int c = in.next(); c >= 0; c = in.next()) {
        if (c == '\n') {
            end_line(in.offset - 1);
            line_start = in.offset;
            if (facts.obj_objects > limits.obj_objects || facts.nodes > limits.nodes) return;
            continue;
        }
        if (comment || word_done) continue;
        if (at_start && (c == ' ' || c == '\t')) {
            line_start = in.offset; // a comment's '#' may follow blanks
            continue;
        }
        if (at_start && c == '#') {
            comment = true;
            at_start = false;
            continue;
        }
        at_start = false;
        if (c == ' ' || c == '\t' || c == '\r') {
            word_done = true;
        } else if (word.size() < 8) {
            word.push_back(char(c));
        } else {
            word_done = true; // longer than any statement counted here
            word.clear();
        }
    }
    end_line(in.offset);
}

} // namespace

// [SECTION] Entry points

bool scan_scene_file(int fd, bool obj, Scene_File_Facts& out, std::string& error, const Scene_Limits& limits,
                     Fbx_Records* records) {
    out = Scene_File_Facts{};
    error.clear();
    try {
        if (!obj) {
            Fbx_Records local;
            Fbx_Records& r = records ? *records : local;
            if (!read_fbx_records(fd, r, error, limits.record_nesting)) return false;
            out.kind = r.binary ? Scene_File_Kind::Fbx_Binary : Scene_File_Kind::Fbx_Ascii;
            fbx_figures(r, limits, out);
            return true;
        }
        Byte_Source in;
        in.fd = fd;
        out.kind = Scene_File_Kind::Obj;
        scan_obj(in, limits, out);
        if (in.failed) {
            error = "the file could not be read";
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory while checking the file";
        return false;
    }
    return true;
}

std::string scene_limit_refusal(const Scene_File_Facts& f, const Scene_Limits& limits) {
    const auto n = [](int64_t v) { return std::to_string(v); };
    if (f.record_nesting > limits.record_nesting)
        return "the file nests its records more than " + n(limits.record_nesting) + " levels deep (at least " +
               n(f.record_nesting) + "); at most " + n(limits.record_nesting) + " are read";
    if (const uint64_t allowed = std::max<uint64_t>(uint64_t(limits.unpacked_floor),
                                                    uint64_t(limits.unpacked_ratio) * f.file_bytes);
        f.unpacked_bytes > allowed) {
        const auto mb = [](uint64_t bytes) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
            return std::string(text);
        };
        return "the file's compressed arrays claim to unpack to " + mb(f.unpacked_bytes) + ", more than " +
               n(limits.unpacked_ratio) + " times the file's " + mb(f.file_bytes) + "; at most " + mb(allowed) +
               " are read from a file of this size";
    }
    if (f.cycle) return "the file's node tree is broken: a node is linked under one of its own children";
    if (f.node_depth > limits.node_depth)
        return "the scene's node tree is " + n(f.node_depth) + " levels deep; at most " + n(limits.node_depth) +
               " levels are read";
    if (f.obj_objects > limits.obj_objects)
        return "the file has more than " + n(limits.obj_objects) + " objects (\"o\" statements); at most " +
               n(limits.obj_objects) + " are read";
    if (f.nodes > limits.nodes)
        return "the scene has more than " + n(limits.nodes) + " nodes; at most " + n(limits.nodes) + " are read";
    return scene_budget_refusal(f.budget);
}

} // namespace fbxsdk
