// Scene files that are well formed but extreme: what the check before the
// import library measures, and what the bridge does with each (a result, or
// a refusal that names the figure), without a crash, a stall or memory out
// of proportion to the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "fbxsdk/bridge_math.h"
#include "fbxsdk/scene_check.h"

namespace {

using namespace fixture;
using asset_cache::FBXSceneData;

// `n` null models, each under the one before ("N0" under the root).
Fbx_Scene chain(int n) {
    Fbx_Scene s;
    s.models.reserve(size_t(n));
    for (int i = 0; i < n; i++) s.models.push_back({"N" + std::to_string(i), Model_Kind::Null, i - 1});
    return s;
}

// `n` models where model i sits under model i - 1 and also under model i - 2:
// the library would make as many nodes as there are paths, which grow like
// the Fibonacci numbers.
Fbx_Scene doubling(int n) {
    Fbx_Scene s = chain(n);
    for (int i = 2; i < n; i++) s.extra_links.push_back({i, i - 2});
    return s;
}

std::string nested_text(int n) {
    std::string s = "; FBX 7.4.0 project file\n";
    for (int i = 0; i < n; i++) s += "A: {\n";
    for (int i = 0; i < n; i++) s += "}\n";
    return s;
}

// [SECTION] Binary FBX

void put32(std::string& s, uint64_t v) {
    for (int i = 0; i < 4; i++) s.push_back(char((v >> (8 * i)) & 0xff));
}

std::string binary_header() {
    std::string s("Kaydara FBX Binary  \0\x1a\0", 23);
    put32(s, 7400);
    return s;
}

// One 32-bit record starting at file offset `at`: name, properties (already
// encoded) and nested records (each already placed after this one's header).
std::string record(const std::string& name, const std::string& properties, int property_count,
                   const std::vector<std::string>& nested, uint64_t at) {
    std::string children;
    for (const std::string& n : nested) children += n;
    const uint64_t list_end = nested.empty() ? 0 : 13;
    std::string out;
    put32(out, at + 13 + name.size() + properties.size() + children.size() + list_end);
    put32(out, uint64_t(property_count));
    put32(out, properties.size());
    out.push_back(char(name.size()));
    out += name + properties + children + std::string(list_end, '\0');
    return out;
}

std::string id_property(int64_t id) {
    std::string s = "L";
    for (int i = 0; i < 8; i++) s.push_back(char((uint64_t(id) >> (8 * i)) & 0xff));
    return s;
}

std::string string_property(const std::string& text) {
    std::string s = "S";
    put32(s, text.size());
    return s + text;
}

// Records nested `n` deep, each named "A".
std::string nested_binary(int n) {
    std::string file = binary_header();
    // Sizes from the innermost record out: a record with a child holds it
    // and the 13-byte end of its list.
    std::vector<uint64_t> size(static_cast<size_t>(n), 0);
    for (int k = n - 1; k >= 0; k--) size[size_t(k)] = 14 + (k + 1 < n ? size[size_t(k + 1)] + 13 : 0);
    for (int k = 0; k < n; k++) {
        put32(file, file.size() + size[size_t(k)]);
        put32(file, 0);
        put32(file, 0);
        file += std::string("\x01" "A", 2);
    }
    for (int k = n - 2; k >= 0; k--) file += std::string(13, '\0');
    return file + std::string(13, '\0');
}

// A binary file with models 1..n and "OO" links (child, parent; 0 the root).
std::string binary_tree(int models, const std::vector<std::pair<int64_t, int64_t>>& links) {
    std::string file = binary_header();
    std::vector<std::string> objects;
    // Offsets depend on what precedes: build the scopes with their final
    // start offsets.
    const uint64_t objects_at = file.size();
    uint64_t at = objects_at + 13 + std::string("Objects").size();
    for (int i = 1; i <= models; i++) {
        const std::string props = id_property(i) + string_property("N" + std::to_string(i) + std::string("\0\x01Model", 7)) +
                                  string_property("Null");
        objects.push_back(record("Model", props, 3, {}, at));
        at += objects.back().size();
    }
    file += record("Objects", "", 0, objects, objects_at);
    std::vector<std::string> connections;
    const uint64_t connections_at = file.size();
    at = connections_at + 13 + std::string("Connections").size();
    for (const auto& [child, parent] : links) {
        connections.push_back(record("C", string_property("OO") + id_property(child) + id_property(parent), 3, {}, at));
        at += connections.back().size();
    }
    file += record("Connections", "", 0, connections, connections_at);
    return file + std::string(13, '\0');
}

// [SECTION] The check

struct Scanned {
    bool read = false;
    fbxsdk::Scene_File_Facts facts;
    std::string error, refusal;
};

Scanned scan(const std::string& name, const std::string& bytes, const fbxsdk::Scene_Limits& limits) {
    const std::string path = temp_path(name);
    EXPECT_TRUE(write_text_file(path, bytes));
    Scanned s;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    s.read = fbxsdk::scan_scene_file(fd, name.ends_with(".obj"), s.facts, s.error, limits);
    s.refusal = fbxsdk::scene_limit_refusal(s.facts, limits);
    ::close(fd);
    std::remove(path.c_str());
    return s;
}

TEST(Scene_Check, FiguresAndRefusalsAtTheLimits) {
    const fbxsdk::Scene_Limits small{50, 5, 20, 3};
    std::string groups = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 21; i++) groups += "g G" + std::to_string(i) + "\nf 1 2 3\n";
    std::string objects = "v 0 0 0\n";
    for (int i = 0; i < 4; i++) objects += "  o O" + std::to_string(i) + "\n";
    Fbx_Scene loop = chain(3);
    loop.extra_links.push_back({0, 2}); // N0 also under its grandchild
    // Five levels of two models, each under both models of the level above:
    // 2, 4, 8, 16 and 32 nodes.
    Fbx_Scene wide;
    for (int level = 0; level < 5; level++)
        for (int k = 0; k < 2; k++) {
            wide.models.push_back({"W" + std::to_string(level) + std::to_string(k), Model_Kind::Null,
                                   level ? 2 * (level - 1) : -1});
            if (level) wide.extra_links.push_back({2 * level + k, 2 * (level - 1) + 1});
        }
    Fbx_Scene shared = chain(3);
    shared.extra_links.push_back({2, 0}); // N2 under N1 and under N0: two nodes

    struct Case {
        std::string what, name, bytes;
        int64_t depth, nodes, nesting;
        std::string refusal; // a part of it; empty: accepted
    };
    const std::vector<Case> cases = {
        {"chain at the depth limit", "a.fbx", fbx_ascii(chain(5)), 5, 5, -1, ""},
        {"chain past it", "b.fbx", fbx_ascii(chain(6)), 6, 6, -1, "6 levels deep; at most 5"},
        {"a model under two parents", "c.fbx", fbx_ascii(shared), 3, 4, -1, ""},
        {"paths past the node limit", "d.fbx", fbx_ascii(wide), 5, 21, -1, "more than 20 nodes"},
        {"a loop", "e.fbx", fbx_ascii(loop), -1, -1, -1, "linked under one of its own children"},
        {"text nesting at the limit", "f.fbx", nested_text(50), 0, 0, 50, ""},
        {"text nesting past it", "g.fbx", nested_text(51), -1, -1, 51, "more than 50 levels deep"},
        {"braces in strings and comments", "h.fbx", "A: \"{{{{{{\" ; {{{{{{{{\n" + nested_text(2), 0, 0, 2, ""},
        {"binary nesting at the limit", "i.fbx", nested_binary(50), 0, 0, 50, ""},
        {"binary nesting past it", "j.fbx", nested_binary(51), -1, -1, 51, "more than 50 levels deep"},
        {"binary chain", "k.fbx", binary_tree(6, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}), 6, 6, -1,
         "6 levels deep"},
        {"binary shared parent", "l.fbx", binary_tree(3, {{1, 0}, {2, 1}, {3, 2}, {3, 1}}), 3, 4, -1, ""},
        {"binary loop", "m.fbx", binary_tree(2, {{1, 0}, {2, 1}, {1, 2}}), -1, -1, -1, "own children"},
        {"OBJ groups past the node limit", "n.obj", groups, -1, 21, -1, "more than 20 nodes"},
        {"OBJ objects past their limit", "o.obj", objects, -1, -1, -1, "more than 3 objects"},
    };
    for (const Case& c : cases) {
        const Scanned s = scan(c.name, c.bytes, small);
        ASSERT_TRUE(s.read) << c.what << ": " << s.error;
        if (c.depth >= 0) {
            EXPECT_EQ(s.facts.node_depth, c.depth) << c.what;
        }
        if (c.nodes >= 0) {
            EXPECT_EQ(s.facts.nodes, c.nodes) << c.what;
        }
        if (c.nesting >= 0) {
            EXPECT_EQ(s.facts.record_nesting, c.nesting) << c.what;
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(s.refusal, "") << c.what;
        } else {
            EXPECT_NE(s.refusal.find(c.refusal), std::string::npos) << c.what << ": " << s.refusal;
        }
    }
}

// [SECTION] The bridge

TEST(Scene_Limits, DeepNodeTreesLoadUpToTheLimitAndAreRefusedPastIt) {
    {
        auto load = load_text("deep.fbx", fbx_ascii(chain(10'000)));
        const FBXSceneData& s = load->scene;
        ASSERT_EQ(s.ok, 1) << fbxsdk::fbx_bridge_last_error();
        ASSERT_EQ(s.others.count, 10'000);
        EXPECT_STREQ(s.others.data[9'999].name, "N9999");
        EXPECT_STREQ(s.others.data[9'999].parent_name, "N9998");
    }
    const int past = int(fbxsdk::scene_limits.node_depth) + 1;
    auto load = load_text("deeper.fbx", fbx_ascii(chain(past)));
    EXPECT_EQ(load->scene.ok, 0);
    const std::string why = fbxsdk::fbx_bridge_last_error();
    EXPECT_NE(why.find(std::to_string(past) + " levels deep"), std::string::npos) << why;
}

TEST(Scene_Limits, NestingLoopsAndSharedParentsAreRefusedBeforeTheLibraryReadsThem) {
    struct Case {
        std::string what, name, bytes, refusal;
    };
    const std::vector<Case> cases = {
        {"text nesting", "nest.fbx", nested_text(100'000), "nests its records"},
        {"binary nesting", "nest_bin.fbx", nested_binary(100'000), "nests its records"},
        {"a loop", "loop.fbx", [] {
             Fbx_Scene s = chain(3);
             s.extra_links.push_back({0, 2});
             return fbx_ascii(s);
         }(),
         "own children"},
        {"paths doubling", "paths.fbx", fbx_ascii(doubling(60)), "nodes"},
    };
    for (const Case& c : cases) {
        auto load = load_text(c.name, c.bytes);
        EXPECT_EQ(load->scene.ok, 0) << c.what;
        const std::string why = fbxsdk::fbx_bridge_last_error();
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(load->printed(" -------------------- BRIDGE END -------------------- ")) << c.what;
    }
}

// A polygon above the corner bound is cut into the fan (0, k + 1, k + 2)
// before the library's triangulation, whose time grows with the square of
// the corners.
TEST(Scene_Limits, LargePolygonsAreCutIntoFans) {
    for (const int corners : {int(fbxsdk::max_clipped_corners) + 1, 100'000}) {
        Obj_Object disc{"Disc", {}, {}, {{}}};
        for (int i = 0; i < corners; i++) {
            const double a = 2 * M_PI * i / corners;
            disc.points.push_back({std::cos(a), std::sin(a), 0});
            disc.faces[0].push_back(i);
        }
        auto load = load_text("disc.obj", obj_text({disc}));
        const FBXSceneData& s = load->scene;
        ASSERT_EQ(s.ok, 1) << corners;
        ASSERT_EQ(s.meshes.count, 1);
        const auto& indices = s.meshes.data[0].indices;
        ASSERT_EQ(indices.count, 3 * int64_t(corners - 2)) << corners;
        ASSERT_EQ(s.meshes.data[0].vertices.count, corners);
        // The control points come in the order of their first corner, so
        // the fan reads (0, k + 1, k + 2) in control points as well.
        bool fan = true;
        for (int64_t k = 0; k + 2 < corners && fan; k++)
            fan = indices.data[3 * k] == 0 && indices.data[3 * k + 1] == k + 1 && indices.data[3 * k + 2] == k + 2;
        EXPECT_TRUE(fan) << corners;
        EXPECT_TRUE(load->printed("Polygons of more than " + std::to_string(fbxsdk::max_clipped_corners) +
                                  " corners cut into fans : 1"))
            << corners;
    }
}

// One budget for the frames of the whole scene, checked before anything is
// allocated for them.
TEST(Scene_Limits, FrameBudgetCoversTheWholeScene) {
    auto animated = [](int nodes, double seconds) {
        Fbx_Scene s;
        Fbx_Stack stack{"Long", 0, seconds, {}, {}, {}};
        for (int i = 0; i < nodes; i++) {
            s.models.push_back({"N" + std::to_string(i), Model_Kind::Null, -1});
            stack.translations.push_back({i, {{{{0, 0}, {seconds, 1}}, {}, {}}}});
        }
        s.stacks = {stack};
        return s;
    };
    auto shape = [](int points, double seconds) {
        Fbx_Scene s;
        s.models = {{"Face", Model_Kind::Mesh, -1}};
        Fbx_Mesh m;
        m.model = 0;
        for (int i = 0; i < points; i++) m.points.push_back({double(i), 0, 0});
        for (int i = 0; i + 2 < points; i += 3) m.polygons.push_back({i, i + 1, i + 2});
        s.meshes = {m};
        s.blend_shapes = {{0, "Smile", {0}, {{0, 1, 0}}}};
        Fbx_Stack stack{"Long", 0, seconds, {}, {{0, {{0, 0}, {seconds, 100}}}}, {}};
        s.stacks = {stack};
        return s;
    };
    const double past_max_frames = 40'000; // seconds: more than max_frames at 30 frames per second
    struct Case {
        std::string what;
        Fbx_Scene scene;
        std::string refusal; // empty: loads
    };
    const std::vector<Case> cases = {
        {"two nodes, a long stack", animated(2, 3'000), ""},
        {"twenty nodes, the longest stack", animated(20, past_max_frames), "1000000 frames of 20 nodes"},
        {"a blend shape, twenty minutes", shape(2'049, 1'200), "2049 blend-shape points"},
    };
    for (const Case& c : cases) {
        auto load = load_text("budget.fbx", fbx_ascii(c.scene));
        const std::string why = fbxsdk::fbx_bridge_last_error();
        if (c.refusal.empty()) {
            ASSERT_EQ(load->scene.ok, 1) << c.what << ": " << why;
            ASSERT_EQ(load->scene.others.count, 2);
            EXPECT_EQ(load->scene.others.data[1].anim_world_matrix.count, 90'000) << c.what;
            continue;
        }
        EXPECT_EQ(load->scene.ok, 0) << c.what;
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find("at most 1024 MB"), std::string::npos) << c.what << ": " << why;
    }
}

// Every frame is sampled once for the whole tree with a cursor per key list:
// the numbers are those of sampling each node on its own.
TEST(Scene_Limits, AnimatedChainSampledFrameByFrame) {
    constexpr int depth = 40;
    Fbx_Scene s = chain(depth);
    Fbx_Stack walk{"Walk", 0, 2, {}, {}, {}};
    for (int i = 0; i < depth; i++) walk.translations.push_back({i, {{{{0, 0}, {1, 1}, {2, 0}}, {}, {}}}});
    s.stacks = {walk};
    auto load = load_text("walk.fbx", fbx_ascii(s));
    const FBXSceneData& r = load->scene;
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.others.count, depth);
    for (int i = 0; i < depth; i++) {
        const auto& frames = r.others.data[i].anim_world_matrix;
        ASSERT_EQ(frames.count, 60);
        for (int64_t f = 0; f < frames.count; f++) {
            // Each level moves by the key value along x: 0 to 1 over the
            // first second, back to 0 over the next.
            const double t = double(f) / 30.0;
            const double v = t <= 1 ? t : 2 - t;
            EXPECT_NEAR(frames.data[f].a[0][3], (i + 1) * v, 1e-4) << i << " " << f;
        }
    }
}

TEST(Scene_Limits, ManyObjectsAndGroupsAreRefusedByCount) {
    const auto& limits = fbxsdk::scene_limits;
    std::string groups = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int64_t i = 0; i <= limits.nodes; i++) groups += "g g" + std::to_string(i) + "\nf 1 2 3\n";
    std::string objects = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int64_t i = 0; i <= limits.obj_objects; i++) objects += "o o" + std::to_string(i) + "\nf 1 2 3\n";
    struct Case {
        std::string what, text, refusal;
    };
    const std::vector<Case> cases = {
        {"groups", groups, "more than " + std::to_string(limits.nodes) + " nodes"},
        {"objects", objects, "more than " + std::to_string(limits.obj_objects) + " objects"},
    };
    for (const Case& c : cases) {
        auto load = load_text("many.obj", c.text);
        EXPECT_EQ(load->scene.ok, 0) << c.what;
        const std::string why = fbxsdk::fbx_bridge_last_error();
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
    }
}

// Long comment lines are kept from the library's line buffer; the scene is
// the same as without them.
TEST(Scene_Limits, LongCommentLinesChangeNothing) {
    const std::string body = obj_text({{"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}},
                                       {"Quad", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {}, {{0, 1, 2, 3}}}});
    const std::string comment = "#" + std::string(3'000'000, 'x') + "\n";
    const size_t split = body.find("o Quad");
    const std::string commented = comment + body.substr(0, split) + "  " + comment + body.substr(split) + comment;
    auto plain = load_text("plain.obj", body);
    auto with = load_text("comments.obj", commented);
    ASSERT_EQ(plain->scene.ok, 1);
    ASSERT_EQ(with->scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
    ASSERT_EQ(with->scene.meshes.count, 2);
    for (int64_t m = 0; m < 2; m++) {
        const auto& a = plain->scene.meshes.data[m];
        const auto& b = with->scene.meshes.data[m];
        EXPECT_STREQ(a.name, b.name);
        ASSERT_EQ(a.vertices.count, b.vertices.count);
        ASSERT_EQ(a.indices.count, b.indices.count);
        EXPECT_EQ(std::memcmp(a.vertices.data, b.vertices.data, size_t(a.vertices.count) * sizeof(asset_cache::Float3)), 0);
        EXPECT_EQ(std::memcmp(a.indices.data, b.indices.data, size_t(a.indices.count) * sizeof(int32_t)), 0);
    }
}

TEST(Scene_Limits, PointsThatAreNotFiniteStayOutOfBoxesAndTriangles) {
    const double nan = std::nan(""), inf = INFINITY;
    const Obj_Object object{"Tris",
                            {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {nan, 0, 0}, {inf, 1, 1}, {0, -inf, 0}},
                            {},
                            {{0, 1, 2}, {3, 4, 5}, {0, 1, 4}}};
    auto load = load_text("nan.obj", obj_text({object}));
    const FBXSceneData& s = load->scene;
    ASSERT_EQ(s.ok, 1);
    // The file is Y-up: its y becomes z and its z becomes -y.
    EXPECT_EQ(s.bbox_min.x, 0.0f);
    EXPECT_EQ(s.bbox_max.x, 2.0f);
    EXPECT_EQ(s.bbox_max.z, 3.0f);
    EXPECT_EQ(s.bbox_center.z, 1.5f);
    ASSERT_EQ(s.meshes.count, 1);
    const auto& mesh = s.meshes.data[0];
    EXPECT_EQ(mesh.vertices.count, 6);
    EXPECT_EQ(mesh.bbox_max.x, 2.0f);
    EXPECT_EQ(mesh.bbox_max.y, 3.0f);
    ASSERT_EQ(mesh.indices.count, 3); // only the finite triangle
    EXPECT_EQ(mesh.indices.data[2], 2);
    EXPECT_TRUE(load->printed("\n Triangles dropped for corners that are not finite : 2"));
}

// A named pipe or a folder under a scene file's name is refused at once,
// never read or waited on; so is a pipe an OBJ file names for its materials.
TEST(Scene_Limits, OnlyRegularFilesAreOpened) {
    const std::string pipe = temp_path("pipe.fbx"), folder = temp_path("folder.obj"), materials = temp_path("pipe.mtl");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(materials.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path, refusal;
    };
    for (const Case& c : {Case{pipe, "named pipe"}, Case{folder, "folder"}}) {
        Bridge_Load load(c.path);
        EXPECT_EQ(load.scene.ok, 0) << c.path;
        const std::string why = fbxsdk::fbx_bridge_last_error();
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.path << ": " << why;
    }
    // The library looks the material file up beside the scene file.
    const std::string named = "mtllib " + materials.substr(materials.rfind('/') + 1) + "\n" + obj_text({{"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}}});
    auto load = load_text("names_pipe.obj", named);
    EXPECT_EQ(load->scene.ok, 1);
    EXPECT_EQ(load->scene.meshes.count, 1);
    ::unlink(pipe.c_str());
    ::unlink(materials.c_str());
    ::rmdir(folder.c_str());
}

// [SECTION] Claims and instances

// The peak resident memory of this process so far, in bytes.
int64_t peak_resident_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

// Loads `path` in a child process and returns how far the child's peak
// resident memory rose during the load (-1 when the child did not report,
// or its load was not refused).
int64_t refused_load_peak(const std::string& path) {
    int report[2];
    if (::pipe(report) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        FILE* quiet = std::tmpfile();
        fbxsdk::fbx_bridge_set_console(quiet);
        fbxsdk::fbx_bridge_init();
        const int64_t before = peak_resident_bytes();
        asset_cache::FBXSceneData s = fbxsdk::fbx_bridge_load(path.c_str());
        const int64_t growth = s.ok == 0 && *fbxsdk::fbx_bridge_last_error() ? peak_resident_bytes() - before : -1;
        const bool written = ::write(report[1], &growth, sizeof growth) == ssize_t(sizeof growth);
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    int64_t growth = -1;
    if (pid < 0 || ::read(report[0], &growth, sizeof growth) != ssize_t(sizeof growth)) growth = -1;
    ::close(report[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return growth;
}

// `bytes` of zeros as one zlib stream, made a piece at a time.
std::string zlib_zeros(size_t bytes) {
    z_stream z{};
    deflateInit(&z, 9);
    const std::string piece(size_t(1) << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t done = 0; done <= bytes;) {
        const size_t n = std::min(piece.size(), bytes - done);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = uInt(n);
        done += n;
        const int flush = done == bytes ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

// A cube of six quads (24 polygon corners) under one model.
Fbx_Scene cube() {
    Fbx_Scene s;
    s.models = {{"Cube", Model_Kind::Mesh, -1}};
    Fbx_Mesh m;
    m.points = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    m.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    s.meshes = {m};
    return s;
}

Fbx_Binary_Options vertices_claim(std::function<void(Fbx_Binary_Array&)> lie) {
    Fbx_Binary_Options o;
    o.version = 7500;
    o.adjust_array = [lie](const std::string& key, Fbx_Binary_Array& a) {
        if (key == "Vertices") lie(a);
    };
    return o;
}

// Arrays that claim more than the file holds are refused by the check
// before the library sizes anything from them, with the figure, and in
// memory that grows with the file, not with the claim.
TEST(Scene_Limits, ArraysClaimingMoreThanTheFileHoldsAreRefused) {
    std::string ascii = fbx_ascii(cube());
    ascii.replace(ascii.find("PolygonVertexIndex: *24"), 23, "PolygonVertexIndex: *2147483647");
    const std::string bomb = zlib_zeros(size_t(64) << 20);
    struct Case {
        std::string what, bytes, refusal;
    };
    const std::vector<Case> cases = {
        {"2147483646 doubles over 64 compressed bytes",
         fbx_binary(cube(), vertices_claim([](Fbx_Binary_Array& a) {
             a.count = 2'147'483'646;
             a.encoding = 1;
             a.data = std::string(64, 'x');
         })),
         "the FBX file's array \"Vertices\" at byte"},
        {"... named with its figures", fbx_binary(cube(), vertices_claim([](Fbx_Binary_Array& a) {
             a.count = 2'147'483'646;
             a.encoding = 1;
             a.data = std::string(64, 'x');
         })),
         "claims 2147483646 doubles (17179869168 bytes) from 64 compressed bytes"},
        {"a plain array claiming more than its bytes", fbx_binary(cube(), vertices_claim([](Fbx_Binary_Array& a) {
             a.count = 100'000'000;
         })),
         "claims 100000000 doubles (800000000 bytes) but holds 192 bytes"},
        {"a real zlib stream of 64 MB of zeros", fbx_binary(cube(), vertices_claim([&](Fbx_Binary_Array& a) {
             a.count = uint32_t((size_t(64) << 20) / 8);
             a.encoding = 1;
             a.data = bomb;
         })),
         "the file's compressed arrays claim to unpack to 64.0 MB, more than 32 times the file's 0.1 MB"},
        {"an ASCII count over 24 values", ascii, "\"PolygonVertexIndex\" at line 42 claims 2147483647 values but lists 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto load = load_text("claims.fbx", c.bytes);
        EXPECT_EQ(load->scene.ok, 0);
        const std::string why = fbxsdk::fbx_bridge_last_error();
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        EXPECT_TRUE(load->printed(" -------------------- BRIDGE END -------------------- "));
        ASSERT_TRUE(write_text_file(load->path, c.bytes));
        const int64_t peak = refused_load_peak(load->path);
        EXPECT_GE(peak, 0) << "the child's load was not refused";
        EXPECT_LT(peak, int64_t(8 << 20) + 4 * int64_t(c.bytes.size())) << c.bytes.size() << " bytes";
    }
}

// One geometry that many models show is made once for each of them, so its
// corners count once for each in the scene's budget, refused before the
// library converts anything; a geometry with a blend shape or a vertex
// cache counts again for every frame sampled (the cache's file is never
// opened: the records refuse the scene first).
TEST(Scene_Limits, SharedGeometryCountsOnceForEveryNodeShowingIt) {
    enum class Deformed { Blend_Shape, Vertex_Cache }; // over `seconds` > 0
    auto shared = [](int models, int triangles, double seconds, Deformed deformed = Deformed::Blend_Shape) {
        Fbx_Scene s;
        Fbx_Mesh m;
        m.model = 0;
        m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        m.polygons.assign(size_t(triangles), {0, 1, 2});
        s.meshes = {m};
        for (int k = 0; k < models; k++) {
            s.models.push_back({"M" + std::to_string(k), Model_Kind::Mesh, -1});
            if (k) s.shared_geometry.push_back({0, k});
        }
        if (seconds > 0 && deformed == Deformed::Blend_Shape) {
            s.blend_shapes = {{0, "Lift", {0}, {{0, 0, 1}}}};
            s.stacks = {{"Take", 0, seconds, {}, {{0, {{0, 0}, {seconds, 100}}}}, {}}};
        }
        if (seconds > 0 && deformed == Deformed::Vertex_Cache) {
            Fbx_Vertex_Cache cache;
            cache.relative_file = "lift.pc2";
            s.vertex_caches = {cache};
            s.stacks = {{"Take", 0, seconds, {}, {}, {}}};
        }
        return s;
    };
    struct Case {
        std::string what;
        Fbx_Scene scene;
        std::string refusal; // empty: loads
    };
    const std::vector<Case> cases = {
        {"two models", shared(2, 20'000, 0), ""},
        {"300 models", shared(300, 20'000, 0),
         "1 frames of 300 nodes, 0 skinned bones, 0 blend-shape points and 0 vertex-cache points, and 18000000 mesh "
         "corners"},
        {"a blend shape over ten minutes, 50 models", shared(50, 200, 600),
         "18000 frames of 50 nodes, 0 skinned bones, 30000 blend-shape points and 0 vertex-cache points"},
        {"a vertex cache over ten minutes, 50 models", shared(50, 200, 600, Deformed::Vertex_Cache),
         "18000 frames of 50 nodes, 0 skinned bones, 0 blend-shape points and 30000 vertex-cache points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = fbx_ascii(c.scene);
        auto load = load_text("shared.fbx", bytes);
        const std::string why = fbxsdk::fbx_bridge_last_error();
        if (c.refusal.empty()) {
            ASSERT_EQ(load->scene.ok, 1) << why;
            ASSERT_EQ(load->scene.meshes.count, 2);
            EXPECT_EQ(load->scene.meshes.data[1].indices.count, 60'000);
            continue;
        }
        EXPECT_EQ(load->scene.ok, 0);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        // Refused from the records: the library never made the meshes.
        EXPECT_EQ(load->console.find("Initializing mesh list"), std::string::npos);
        ASSERT_TRUE(write_text_file(load->path, bytes));
        const int64_t peak = refused_load_peak(load->path);
        EXPECT_GE(peak, 0) << "the child's load was not refused";
        EXPECT_LT(peak, int64_t(8 << 20) + 4 * int64_t(bytes.size()));
    }
}

} // namespace
