// A mesh's deformers read through the bridge from FBX files the tests write
// (ASCII and binary): in-between blend-shape targets at their channel's full
// weights, and vertex caches (PC2 and Maya) with each way one can fail.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "cache_writer.h"
#include "fbxsdk/vertex_cache.h"

namespace {

using namespace fixture;
using asset_cache::FBXMeshNodeData;
using asset_cache::Float4;
using fbxsdk::Vertex_Cache_Format;

struct Encoding {
    const char* name;
    bool binary;
};
constexpr Encoding encodings[] = {{"ASCII", false}, {"binary", true}};

std::string fbx_text(const Fbx_Scene& s, bool binary) { return binary ? fbx_binary(s) : fbx_ascii(s); }

// The rich scene's "Smile" with an in-between: control point 4 (at y 2)
// reaches y 3 at 50 % and y 5 at 100 %, while the weight goes 0, 100, 150 %
// at 0, 1 and 2 s.
TEST(Deformers, InBetweenTargetsBlendAroundTheChannelsWeight) {
    Fbx_Scene s = rich_scene();
    s.blend_shapes[0].target_points = {{0.5, 3, 0}};
    s.blend_shapes[0].more_targets = {{{0.5, 5, 0}}};
    s.blend_shapes[0].full_weights = {50, 100};
    s.stacks[0].channels = {{0, {{0, 0}, {1, 100}, {2, 150}}}};
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        auto load = load_text("inbetween.fbx", fbx_text(s, e.binary));
        ASSERT_EQ(load->scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
        const FBXMeshNodeData& box = mesh_named(load->scene, "Box");
        EXPECT_TRUE(box.isSkinned); // the skin before the blend shape still runs
        ASSERT_EQ(box.vertices_cache.count, 60 * 5);
        struct Case {
            int64_t frame;
            float y;
        } cases[] = {
            {0, 2.0f},  // weight 0: the base
            {6, 2.4f},  // 20 %: towards the first target
            {15, 3.0f}, // 50 %: the first target
            {24, 4.2f}, // 80 %: between the two
            {30, 5.0f}, // 100 %: the second target
            {45, 2.0f}, // 125 %: past the last full weight, nothing
        };
        for (const Case& c : cases) {
            const Float4& p = box.vertices_cache.data[c.frame * 5 + 4];
            EXPECT_NEAR(p.y, c.y, 1e-4) << "frame " << c.frame;
            EXPECT_NEAR(p.x, 0.5f, 1e-5) << "frame " << c.frame;
            EXPECT_EQ(box.vertices_cache.data[c.frame * 5 + 1].y, 0.0f) << "an untouched point, frame " << c.frame;
        }
    }
}

// [SECTION] Vertex caches

// Point p of sample k of the box's cache: its rest position moved by
// (k (p + 1), 0, k).
Cache_Frames box_cache(const Fbx_Mesh& mesh, size_t samples) {
    Cache_Frames frames(samples);
    for (size_t k = 0; k < samples; k++)
        for (size_t p = 0; p < mesh.points.size(); p++) {
            const auto& r = mesh.points[p];
            frames[k].push_back({r[0] + double(k) * double(p + 1), r[1], r[2] + double(k)});
        }
    return frames;
}

// The rich scene with its box's polygons listed so that the library meets
// its control points out of order, and a vertex cache after the skin and
// the blend shape.
Fbx_Scene cached_scene(const Fbx_Vertex_Cache& cache) {
    Fbx_Scene s = rich_scene();
    s.meshes[0].polygons = {{3, 2, 4}, {0, 1, 2, 3}};
    s.vertex_caches = {cache};
    return s;
}

// The file's control point at the position of the element's point k.
size_t file_point(const Fbx_Mesh& mesh, const FBXMeshNodeData& box, int64_t k) {
    for (size_t p = 0; p < mesh.points.size(); p++)
        if (float(mesh.points[p][0]) == box.vertices.data[k].x && float(mesh.points[p][1]) == box.vertices.data[k].y &&
            float(mesh.points[p][2]) == box.vertices.data[k].z)
            return p;
    ADD_FAILURE() << "point " << k << " is none of the file's";
    return 0;
}

// Each format and layout, found through the relative name under the scene's
// folder (the absolute name is another machine's): the points follow the
// cache at its samples and hold its last sample after it; the cache's frames
// replace the blend shape's.
TEST(Deformers, ACachedMeshFollowsItsCacheFrameByFrame) {
    struct Case {
        const char* what;
        Vertex_Cache_Format format;
        bool one_file, wide, doubles;
        const char* relative;
    } cases[] = {
        {"PC2", Vertex_Cache_Format::Point_Cache_2, true, false, false, "cache/box.pc2"},
        {"Maya, one file", Vertex_Cache_Format::Maya, true, false, false, "box_fpc\\BoxShape.xml"},
        {"Maya, one 64-bit file of doubles per frame", Vertex_Cache_Format::Maya, false, true, true,
         "box_fpc\\BoxShape.xml"},
    };
    for (const Case& c : cases)
        for (const Encoding& e : encodings) {
            SCOPED_TRACE(std::string(c.what) + ", " + e.name);
            Temp_Folder folder;
            Fbx_Vertex_Cache v;
            v.relative_file = c.relative;
            v.absolute_file = std::string("C:\\Users\\someone\\") + c.relative;
            v.file_type = c.format == Vertex_Cache_Format::Maya ? 2 : 1;
            const Fbx_Scene s = cached_scene(v);
            const Fbx_Mesh& mesh = s.meshes[0];
            const Cache_Frames frames = box_cache(mesh, 4);
            std::string cache_path = folder.file(c.relative);
            std::replace(cache_path.begin(), cache_path.end(), '\\', '/');
            std::filesystem::create_directories(std::filesystem::path(cache_path).parent_path());
            if (c.format == Vertex_Cache_Format::Point_Cache_2) {
                ASSERT_TRUE(write_text_file(cache_path, pc2_bytes(frames)));
            } else {
                Maya_Cache m;
                m.one_file = c.one_file;
                m.wide = c.wide;
                m.doubles = c.doubles;
                m.frames = frames;
                ASSERT_TRUE(write_maya_cache(cache_path, m));
            }
            ASSERT_TRUE(write_text_file(folder.file("scene.fbx"), fbx_text(s, e.binary)));
            Bridge_Load load(folder.file("scene.fbx"));
            ASSERT_EQ(load.scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
            EXPECT_STREQ(fbxsdk::fbx_bridge_last_notes(), "");
            EXPECT_TRUE(load.printed("Vertex count : 15"));
            const FBXMeshNodeData& box = mesh_named(load.scene, "Box");
            ASSERT_EQ(box.vertices.count, 5);
            ASSERT_EQ(box.vertices_cache.count, 60 * 5) << "the stack's frames";
            for (const int64_t frame : {0, 1, 2, 3, 10, 59})
                for (int64_t k = 0; k < 5; k++) {
                    const auto& want = frames[size_t(std::min<int64_t>(frame, 3))][file_point(mesh, box, k)];
                    const Float4& got = box.vertices_cache.data[frame * 5 + k];
                    EXPECT_NEAR(got.x, want[0], 1e-5) << "frame " << frame << ", point " << k;
                    EXPECT_NEAR(got.y, want[1], 1e-5) << "frame " << frame << ", point " << k;
                    EXPECT_NEAR(got.z, want[2], 1e-5) << "frame " << frame << ", point " << k;
                    EXPECT_EQ(got.w, 1.0f);
                }
            EXPECT_FLOAT_EQ(load.scene.duration, 2.0f);
        }
}

// A cache that reaches past the stack's stop lengthens the animation to its
// last sample, and its frames with it.
TEST(Deformers, ACacheLongerThanTheStackLengthensTheAnimation) {
    Temp_Folder folder;
    Fbx_Vertex_Cache v;
    v.relative_file = "box.pc2";
    const Fbx_Scene s = cached_scene(v);
    ASSERT_TRUE(write_text_file(folder.file("box.pc2"), pc2_bytes(box_cache(s.meshes[0], 91)))); // 0 to 3 s
    ASSERT_TRUE(write_text_file(folder.file("scene.fbx"), fbx_ascii(s)));
    Bridge_Load load(folder.file("scene.fbx"));
    ASSERT_EQ(load.scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
    EXPECT_FLOAT_EQ(load.scene.duration, 3.0f);
    const FBXMeshNodeData& box = mesh_named(load.scene, "Box");
    ASSERT_EQ(box.vertices_cache.count, 90 * 5);
    const size_t p = file_point(s.meshes[0], box, 0);
    EXPECT_NEAR(box.vertices_cache.data[89 * 5].z, s.meshes[0].points[p][2] + 89, 1e-4);
}

// The load's budget counted a cached mesh's points for the scene's frames;
// the frames a cache adds past them are read only while they fit what is
// left of it. A cache that would outgrow it leaves the mesh undeformed, says
// so, and lengthens the animation no further.
TEST(Deformers, ACacheReachingPastTheBudgetLeavesTheMeshUndeformed) {
    Temp_Folder folder;
    Fbx_Scene s;
    s.models = {{"Strip", Model_Kind::Mesh}};
    Fbx_Mesh strip;
    for (int i = 0; i < 102; i++) strip.points.push_back({double(i), double(i % 2), 0});
    for (int i = 0; i + 2 < 102; i += 3) strip.polygons.push_back({i, i + 1, i + 2});
    s.meshes = {strip};
    Fbx_Vertex_Cache v;
    v.channel_name = "StripShape";
    v.relative_file = "strip.pc2";
    s.vertex_caches = {v};
    const Cache_Frames two(2, strip.points);
    struct Case {
        const char* what;
        float frames_per_sample;
        std::string note; // empty: the cache is read
    } cases[] = {
        {"a hundred frames", 100, ""},
        // The longest animation, 1,000,000 frames of 102 points: 1.5 GB.
        {"a sample a million frames on", 1e6f,
         "its 1000000 frames of 102 points would take 1557 MB past the scene's 1 frames, beyond what the load may "
         "take (1024 MB for all frames)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_text_file(folder.file("strip.pc2"), pc2_bytes(two, 0, c.frames_per_sample)));
        ASSERT_TRUE(write_text_file(folder.file("scene.fbx"), fbx_ascii(s)));
        Bridge_Load load(folder.file("scene.fbx"));
        ASSERT_EQ(load.scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
        const std::string notes = fbxsdk::fbx_bridge_last_notes();
        const FBXMeshNodeData& mesh = mesh_named(load.scene, "Strip");
        ASSERT_EQ(mesh.vertices.count, 102);
        if (c.note.empty()) {
            EXPECT_EQ(notes, "");
            EXPECT_EQ(mesh.vertices_cache.count, 100 * 102);
            EXPECT_NEAR(load.scene.duration, 100.0f / 30.0f, 1e-4);
        } else {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
            EXPECT_EQ(mesh.vertices_cache.count, 0);
            // The animation keeps the scene's own length: it has no stack.
            EXPECT_EQ(load.scene.duration, 0.0f);
        }
    }
}

// Every way a cache can fail leaves the mesh its undeformed points, prints
// the read's lines, and (but for a channel of something other than
// positions) says why in the load's notes.
TEST(Deformers, CacheRefusalsLeaveTheMeshUndeformedAndSayWhy) {
    Temp_Folder folder;
    const Fbx_Mesh mesh = cached_scene({}).meshes[0];
    const std::string good = pc2_bytes(box_cache(mesh, 4));
    ASSERT_TRUE(write_text_file(folder.file("box.pc2"), good));
    ASSERT_TRUE(write_text_file(folder.file("four.pc2"),
                                pc2_bytes(Cache_Frames(3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}))));
    ASSERT_TRUE(write_text_file(folder.file("short.pc2"), good.substr(0, good.size() - 12)));
    std::filesystem::create_directory(folder.file("dir.pc2"));
    Maya_Cache other;
    other.channel = "OtherShape";
    other.frames = box_cache(mesh, 4);
    ASSERT_TRUE(write_maya_cache(folder.file("other.xml"), other));
    ASSERT_TRUE(write_text_file(folder.file("box.abc"), "Ogawa"));

    auto cache = [](const char* file, int type) {
        Fbx_Vertex_Cache v;
        v.relative_file = file;
        v.file_type = type;
        return v;
    };
    Fbx_Vertex_Cache unlinked = cache("box.pc2", 1);
    unlinked.with_cache = false;
    Fbx_Vertex_Cache normals = cache("box.pc2", 1);
    normals.channel_type = 1;
    struct Case {
        const char* what;
        Fbx_Vertex_Cache cache;
        std::string note;    // in the notes; empty: no note
        std::string printed; // a line of every frame's read; empty: none
    } cases[] = {
        {"no such file", cache("gone.pc2", 1), "gone.pc2\" cannot be read: the file does not exist", ""},
        {"a folder", cache("dir.pc2", 1), "it is a folder, not a file", ""},
        {"no cache linked", unlinked, "names no cache", ""},
        {"a cache of another point count", cache("four.pc2", 1), "holds 4 points per sample, the mesh 5",
         "           Can't read cache Internal error : 4"},
        {"no channel of that name", cache("other.xml", 2), "has no channel \"BoxShape\"",
         "           Can't read cache Internal error : 3"},
        {"a file claiming more than it holds", cache("short.pc2", 1), "claims 4 samples of 5 points", ""},
        {"Alembic", cache("box.abc", 3), "is deformed by the Alembic cache", ""},
        {"normals", normals, "", ""},
    };
    for (const Case& c : cases)
        for (const Encoding& e : encodings) {
            SCOPED_TRACE(std::string(c.what) + ", " + e.name);
            ASSERT_TRUE(write_text_file(folder.file("scene.fbx"), fbx_text(cached_scene(c.cache), e.binary)));
            Bridge_Load load(folder.file("scene.fbx"));
            ASSERT_EQ(load.scene.ok, 1) << fbxsdk::fbx_bridge_last_error();
            const std::string notes = fbxsdk::fbx_bridge_last_notes();
            const FBXMeshNodeData& box = mesh_named(load.scene, "Box");
            EXPECT_EQ(box.vertices.count, 5);
            // The blend shape's frames stay: the cache put none in their place.
            EXPECT_EQ(box.vertices_cache.count, 60 * 5);
            for (int64_t k = 0; k < 5; k++)
                if (file_point(mesh, box, k) == 4) {
                    EXPECT_NEAR(box.vertices_cache.data[30 * 5 + k].y, 3.0f, 1e-4);
                }
            if (c.note.empty()) {
                EXPECT_EQ(notes, "");
            } else {
                EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
                EXPECT_NE(notes.find("The mesh keeps its undeformed points."), std::string::npos) << notes;
                EXPECT_NE(notes.find("\"Box\""), std::string::npos) << notes;
            }
            if (!c.printed.empty()) {
                size_t lines = 0;
                for (size_t at = load.console.find(c.printed + "\n"); at != std::string::npos;
                     at = load.console.find(c.printed + "\n", at + 1))
                    lines++;
                EXPECT_EQ(lines, 60u) << "one a frame";
            }
            EXPECT_EQ(load.console.find("Can't read cache") != std::string::npos, !c.printed.empty());
        }
    // The point-count lines of each frame.
    ASSERT_TRUE(write_text_file(folder.file("scene.fbx"), fbx_ascii(cached_scene(cache("four.pc2", 1)))));
    Bridge_Load four(folder.file("scene.fbx"));
    EXPECT_TRUE(four.printed("Length : 12"));
    EXPECT_TRUE(four.printed("Vertex count * 3 : 15"));
}

} // namespace
