// The scene bridge over assimp.
//
// Files:
//   animloader_lib.cpp    console report, the load worker, entry points
//   scene_load.cpp        loading: the checked file, the records of a scene
//   scene_walk.cpp        node kinds, census and walk
//   element_records.cpp   result storage, samplers
//   mesh_convert.cpp      mesh conversion
//   deformers.cpp         skins, blend shapes and vertex caches
//   deformer_records.cpp  a mesh's deformers from the file's own records
//   vertex_cache.cpp      the PC2 and Maya point-cache readers
//   animation_sample.cpp  transforms over time, frame budget, frames
//   fbx_records.cpp       an FBX file's own records (fbx_records.h)
//   fbx_scene.cpp         what the bridge reads of them (fbx_scene.h)
//   animloader_internal.h the load context and what the files share
//
// How assimp's scene maps onto the records. assimp keeps no node attribute
// types, so each node under the root is classified by this rule, first match
// wins:
//   mesh    the node holds meshes
//   camera  the scene has a camera of the node's name
//   light   the scene has a light of the node's name
//   bone    a skin bone of some mesh is named after the node
//   other   everything else (nulls included)
// Every node of a kind is counted and stored, others too, but for an
// invisible mesh, which is neither. The root is named
// "RootNode" whatever the file calls it (the OBJ reader names it after the
// file). Nodes are visited depth-first, children in file order; the bone list
// is that order's bone nodes.
//
// Settings: pivots are baked into the node transforms, all geometry layers
// are read, bones without weights are kept; polygons are triangulated by the
// library, and what it leaves (none, normally) goes through the triangle fan.
// The library unrolls a mesh into one vertex per polygon corner; the bridge
// welds corners of equal position (and equal skin and shape data) back into
// control points, so colours of one control point merge as the file meant.
// A node with several materials comes as several library meshes and becomes
// one mesh element.
//
// What the library does not give is read from an FBX file's own records
// (fbx_records.h, fbx_scene.h), which the check before the library reads in
// the same pass: node visibility, camera film, aperture and lens with their
// animation (a camera without records, as from an OBJ file, keeps the
// library's horizontal angle of view, constant, and film sizes of 0), and
// the animation stack the load samples (the first, or a later current one)
// with its span. Not given at all: poses (a bone's `world_matrix_pose` is its
// bind matrix from the skin, identity without one) and the stack's start
// time (frames count from the stack's start). Frame rate, units and axis
// system come from the file's global settings (FBX); the library passes time
// modes 0 to 14 on (the later ones, 96 to 119.88 frames per second, arrive as
// the default mode: 30); an OBJ file counts as Y-up centimetres at 30 frames
// per second.
//
// Bounds. Everything the file decides is bounded before it is spent:
//   - only regular files are opened (a named pipe or a folder is refused,
//     never waited on), also for the files a scene names (OBJ materials,
//     vertex caches), and a cache's every count is checked against its
//     file's size before it is read (vertex_cache.h);
//   - the file is checked before the library reads it (scene_check.h: record
//     nesting, node-tree depth and size, OBJ objects, every FBX array's claim
//     against the bytes it holds and the unpacked total against the file's
//     size, the scene's budget from the records), and the library runs
//     on a worker of its own with a large stack, so no accepted file can
//     overflow it; the bridge's own walks keep explicit stacks;
//   - a polygon of more than `max_clipped_corners` corners is cut into a fan
//     before the library's triangulation (which takes time growing with the
//     square of a polygon's corners) sees it;
//   - the frames sampled for the whole scene (every element's matrices, the
//     skinning matrices, the points of the blend shapes and vertex caches)
//     and the corners of every mesh node (a shared geometry once for each
//     node) fit `max_sample_bytes`, checked before anything is allocated for
//     them; the frames a vertex cache adds past the scene's are read only
//     while they fit what is left of it (else its mesh stays undeformed,
//     with a note);
//   - each frame is sampled once for the whole tree (parents before
//     children), each key list is read with a cursor that only moves on;
//   - comment lines of an OBJ file are not copied into the library's line
//     buffer.
// A refusal says what was too large and names the figure.
//
// Vertices that are not finite (NaN, infinities) are kept as control points
// but take no part in a box, and triangles that use one are dropped.
//
// From the FBX file's own records (fbx_records.h) come what the library
// drops of a mesh's deformers: their order, each blend-shape channel's
// targets and full weights (in-between targets), and the vertex-cache
// deformers with their caches (PC2 and Maya caches, read by the bridge
// itself). A cache that cannot be used (missing, cut short, of another point
// count, an Alembic cache) leaves its mesh undeformed and says why in the
// load's notes (`fbx_bridge_last_notes`).
//
// Not supported: additive skin clusters, Alembic files and Alembic caches.

#include "fbxsdk/animloader_lib.h"

#include <pthread.h>

#include <atomic>
#include <string>

#include <assimp/version.h>

#include "base/context.h"
#include "fbxsdk/animloader_internal.h"

namespace fbxsdk {

namespace {

std::atomic<bool> global_has_been_initialized{false};
std::atomic<unsigned char> convert_units_flag{0};
std::atomic<FILE*> console_stream{nullptr};
thread_local std::string last_error;
thread_local std::string last_notes;

} // namespace

// [SECTION] Console report

FILE* console() {
    FILE* f = console_stream.load();
    return f ? f : stdout;
}

void text_line(const char* header, const char* text) { std::fprintf(console(), "%s%s\n", header, text); }

void int_line(const char* header, long long value) { std::fprintf(console(), "%s%lld\n", header, value); }

namespace {

std::string real_text(double v) {
    if (v <= -INFINITY) return "-INFINITY";
    if (v >= INFINITY) return "INFINITY";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", double(float(v)));
    return buf;
}

} // namespace

void real_line(const char* header, double value) { std::fprintf(console(), "%s%s\n", header, real_text(value).c_str()); }

void vector_line(const char* header, const Float4& v) {
    std::fprintf(console(), "%s%s, %s, %s, %s\n", header, real_text(v.x).c_str(), real_text(v.y).c_str(),
                 real_text(v.z).c_str(), real_text(v.w).c_str());
}

namespace {

// One load, run on a worker with a large stack: the library and the bridge
// may recurse once per level of an accepted file.
struct Load_Job {
    const char* path = nullptr;
    FBXSceneData out{};
    std::string error;
    std::vector<std::string> notes;
};

void run_load(Load_Job& job) {
    try {
        Assimp::Importer importer;
        Fbx_Records records;
        const aiScene* scene = load_scene(importer, job.path, records);
        read_scene(scene, job.path, records.objects.empty() ? nullptr : &records, job.out, job.notes);
        job.out.ok = 1;
    } catch (const std::bad_alloc&) {
        job.error = "out of memory";
    } catch (const std::exception& e) {
        job.error = e.what();
    } catch (...) {
        job.error = "the import library failed";
    }
    if (!job.out.ok) {
        free_scene(&job.out);
        job.out = FBXSceneData{};
    }
}

void* load_worker(void* job) {
    run_load(*static_cast<Load_Job*>(job));
    return nullptr;
}

// Runs the job on a thread whose stack holds the deepest file the checks
// accept; false when no such thread can be made.
bool run_on_load_stack(Load_Job& job) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, load_stack_bytes) == 0 &&
                         pthread_create(&thread, &attributes, load_worker, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    pthread_join(thread, nullptr);
    return true;
}

} // namespace

// [SECTION] Entry points

extern "C" {

void fbx_bridge_init(void) {
    if (global_has_been_initialized.exchange(true)) return;
    // The log, not the console report: standard output carries what scripts read.
    LOG_INFO("assimp version %u.%u.%u", aiGetVersionMajor(), aiGetVersionMinor(), aiGetVersionPatch());
}

FBXSceneData fbx_bridge_load(const char* path) {
    last_error.clear();
    last_notes.clear();
    if (!global_has_been_initialized.load()) {
        last_error = "the bridge was not initialised";
        return FBXSceneData{};
    }
    text_line(" -------------------- BRIDGE START -------------------- ");
    std::fprintf(console(), "\n\nFile: %s\n\n\n", path ? path : "");
    Load_Job job;
    job.path = path;
    if (!path) {
        job.error = "no path";
    } else if (!run_on_load_stack(job)) {
        job.error = "out of memory: no room for the import's " + std::to_string(load_stack_bytes >> 20) + " MB stack";
    }
    FBXSceneData out = job.out;
    if (out.ok)
        for (const std::string& note : job.notes) last_notes += note + "\n";
    if (!out.ok) {
        last_error = job.error.empty() ? "the file could not be read" : job.error;
        std::fprintf(console(), "\n\nAn error occurred while loading the scene... %s\n", last_error.c_str());
    }
    text_line(" -------------------- BRIDGE END -------------------- ");
    std::fflush(console());
    return out;
}

void fbx_bridge_free(FBXSceneData* scene) {
    if (scene) free_scene(scene);
}

void fbx_bridge_set_flag(unsigned char convert_units) { convert_units_flag.store(convert_units); }

const char* fbx_bridge_last_error(void) { return last_error.c_str(); }

const char* fbx_bridge_last_notes(void) { return last_notes.c_str(); }

void fbx_bridge_set_console(FILE* stream) { console_stream.store(stream); }

} // extern "C"

asset_cache::Scene_Bridge fbx_scene_bridge() {
    return {fbx_bridge_init, fbx_bridge_load, fbx_bridge_free, fbx_bridge_last_error, fbx_bridge_last_notes};
}

} // namespace fbxsdk
