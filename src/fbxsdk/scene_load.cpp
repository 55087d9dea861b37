// The scene bridge's loading: the checked file into the library's scene,
// and that scene read into the records.

#include "fbxsdk/animloader_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <assimp/config.h>
#include <assimp/postprocess.h>

#include "fbxsdk/checked_files.h"
#include "fbxsdk/fbx_scene.h"
#include "fbxsdk/scene_check.h"
#include "platform/platform.h"

namespace fbxsdk {

// [SECTION] Loading

namespace {

const aiMetadata* metadata(const aiScene* s) { return s->mMetaData; }

template <typename T>
bool meta(const aiScene* s, const char* key, T& value) {
    const aiMetadata* m = metadata(s);
    return m && m->Get(key, value);
}

int meta_int(const aiScene* s, const char* key, int fallback) {
    int32_t v = 0;
    if (meta(s, key, v)) return v;
    return fallback;
}

double meta_real(const aiScene* s, const char* key, double fallback) {
    double d = 0;
    if (meta(s, key, d)) return d;
    float f = 0;
    if (meta(s, key, f)) return double(f);
    return fallback;
}

const char* unit_name(double cm_per_unit) {
    struct Unit {
        double scale;
        const char* name;
    };
    static constexpr Unit units[] = {{100, "meters"},    {0.1, "millimeters"}, {10, "decimeters"},
                                     {1, "centimeters"}, {100000, "kilometers"}, {2.54, "inches"},
                                     {30.48, "feet"},    {160934.4, "miles"},   {91.44, "yards"}};
    // The library hands the factor over as a 32-bit float.
    for (const Unit& u : units)
        if (std::fabs(cm_per_unit - u.scale) <= u.scale * 1e-6) return u.name;
    return "undefined";
}

std::string lower_extension(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    std::string ext(path.substr(dot + 1));
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

// Cuts every polygon of more than `max_clipped_corners` corners into the
// triangle fan (s, s + k + 1, s + k + 2) before the library's triangulation,
// whose time grows with the square of a polygon's corners. Returns the
// number of polygons cut.
int64_t fan_large_polygons(aiScene* scene) {
    int64_t cut = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || !mesh->mFaces) continue;
        size_t large = 0, faces = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const unsigned n = mesh->mFaces[f].mNumIndices;
            if (n > max_clipped_corners) {
                large++;
                faces += n - 2;
            } else {
                faces++;
            }
        }
        if (large == 0) continue;
        if (faces > UINT32_MAX) throw Refusal("a mesh has more than " + std::to_string(UINT32_MAX) + " polygons");
        aiFace* out = new aiFace[faces];
        size_t at = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices <= max_clipped_corners) {
                // The corners move over as they are.
                std::swap(out[at].mIndices, face.mIndices);
                std::swap(out[at].mNumIndices, face.mNumIndices);
                at++;
                continue;
            }
            for (unsigned k = 0; k + 2 < face.mNumIndices; k++) {
                out[at].mNumIndices = 3;
                out[at].mIndices = new unsigned[3]{face.mIndices[0], face.mIndices[k + 1], face.mIndices[k + 2]};
                at++;
            }
        }
        delete[] mesh->mFaces;
        mesh->mFaces = out;
        mesh->mNumFaces = unsigned(faces);
        // The triangulation trusts these flags: a polygon flag left without
        // a polygon stops it.
        unsigned types = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const unsigned n = mesh->mFaces[f].mNumIndices;
            types |= n == 1 ? aiPrimitiveType_POINT : n == 2 ? aiPrimitiveType_LINE : n == 3 ? aiPrimitiveType_TRIANGLE
                                                                                           : aiPrimitiveType_POLYGON;
        }
        mesh->mPrimitiveTypes = types;
        cut += int64_t(large);
    }
    return cut;
}

} // namespace

// The file into `importer`'s scene, or a refusal: only FBX and OBJ, only a
// regular file, only within the scene limits.
const aiScene* load_scene(Assimp::Importer& importer, const char* path, Fbx_Records& records) {
    const std::string ext = lower_extension(path);
    if (ext != "fbx" && ext != "obj") throw Refusal("unsupported file type (only .fbx and .obj files are read)");
    std::string why;
    const int fd = platform::open_regular_file(path, &why);
    if (fd < 0) throw Refusal(why);
    struct stat st{};
    Scene_File_Facts facts;
    if (::fstat(fd, &st) != 0 || !scan_scene_file(fd, ext == "obj", facts, why, scene_limits, &records)) {
        ::close(fd);
        throw Refusal(why.empty() ? "the file could not be read" : why);
    }
    if (std::string refusal = scene_limit_refusal(facts); !refusal.empty()) {
        ::close(fd);
        throw Refusal(refusal);
    }
    // The importer owns (and closes) the file access from here on.
    importer.SetIOHandler(make_checked_files(path, fd, uint64_t(st.st_size), std::move(facts.hidden)));

    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ALL_GEOMETRY_LAYERS, true);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
    // No vertex joining by the library: it drops the colours of corners it
    // joins; the bridge welds corners itself, keeping every colour. The
    // skin bones are linked to their nodes by the bridge (link_bones), in
    // time that grows with the scene rather than with its square.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (scene && scene->mRootNode) {
        const int64_t cut = fan_large_polygons(const_cast<aiScene*>(scene));
        if (cut > 0) {
            std::fprintf(console(), "\nPolygons of more than %u corners cut into fans : %lld\n", max_clipped_corners,
                         (long long)cut);
        }
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    }
    if (!scene || !scene->mRootNode) {
        const char* error = importer.GetErrorString();
        throw Refusal(error && *error ? error : "the file could not be read");
    }
    return scene;
}

void free_scene(FBXSceneData* s) {
    for (int64_t i = 0; s->cameras.data && i < s->cameras.count; i++) release_camera(s->cameras.data[i]);
    for (int64_t i = 0; s->meshes.data && i < s->meshes.count; i++) release_mesh(s->meshes.data[i]);
    for (int64_t i = 0; s->lights.data && i < s->lights.count; i++) release_light(s->lights.data[i]);
    for (int64_t i = 0; s->others.data && i < s->others.count; i++) release_other(s->others.data[i]);
    for (int64_t i = 0; s->bones.data && i < s->bones.count; i++) release_bone(s->bones.data[i]);
    free_array(s->cameras);
    free_array(s->meshes);
    free_array(s->lights);
    free_array(s->others);
    free_array(s->bones);
}

namespace {

// The animation the load samples. An FBX file's own records choose its
// stack (the first, or a later current one) and give its span; the library
// names its animations after the stacks it converts (a stack that moves no
// node has none). Other files: the library's first animation.
void choose_animation(Load_Context& c) {
    const aiScene* scene = c.scene;
    c.stack = c.records ? fbx_chosen_stack(*c.records) : nullptr;
    c.layer = c.stack ? fbx_first_layer(*c.records, *c.stack) : nullptr;
    if (c.stack) {
        const std::string_view name = fbx_text(*c.records, c.stack->name);
        for (unsigned i = 0; i < scene->mNumAnimations && !c.animation; i++)
            if (std::string_view(scene->mAnimations[i]->mName.C_Str()) == name) c.animation = scene->mAnimations[i];
    } else if (!c.records && scene->mNumAnimations > 0) {
        c.animation = scene->mAnimations[0];
    }
    if (c.animation) {
        c.ticks_per_second = c.animation->mTicksPerSecond > 0 ? c.animation->mTicksPerSecond : c.fps;
        const double d = c.animation->mDuration / c.ticks_per_second;
        c.duration = std::isfinite(d) && d > 0 ? d : 0.0;
        // Each node takes the first channel that names it (by the first node
        // of that name in walk order).
        for (unsigned i = 0; i < c.animation->mNumChannels; i++) {
            const aiNodeAnim* ch = c.animation->mChannels[i];
            const auto named = c.by_name.find(std::string(ch->mNodeName.data, ch->mNodeName.length));
            if (named == c.by_name.end()) continue;
            Walk_Node& w = c.walk[size_t(c.walk_index.at(named->second))];
            if (!w.channel) w.channel = ch;
        }
    }
    if (c.stack) {
        // The library times its keys from the stack's start (or from its
        // first key when the stack gives no span).
        const Fbx_Time_Span span = fbx_stack_span(*c.records, *c.stack);
        if (span.start != 0 || span.stop != 0) {
            c.stack_start = span.start;
            const double d = span.stop - span.start;
            c.duration = std::isfinite(d) && d > 0 ? d : 0.0;
        }
    }
}

} // namespace

void read_scene(const aiScene* scene, const char* path, const Fbx_Records* records, FBXSceneData& out,
                std::vector<std::string>& notes) {
    Load_Context c;
    c.scene = scene;
    c.records = records;
    c.path = path;

    Axis_System axes;
    axes.up_axis = meta_int(scene, "UpAxis", 1);
    axes.up_sign = meta_int(scene, "UpAxisSign", 1);
    axes.front_axis = meta_int(scene, "FrontAxis", 2);
    axes.front_sign = meta_int(scene, "FrontAxisSign", 1);
    axes.coord_axis = meta_int(scene, "CoordAxis", 0);
    axes.coord_sign = meta_int(scene, "CoordAxisSign", 1);
    c.axis = axis_conversion(axes);

    if (lower_extension(path) == "obj" && std::string_view(path).ends_with("obj"))
        text_line("Filetype OBJ, skipping units conversion");
    const double cm_per_unit = meta_real(scene, "UnitScaleFactor", 1.0);
    text_line("Units are : ", unit_name(cm_per_unit));
    real_line("Scale factor is cm: ", cm_per_unit);
    real_line("Scale factor is m: ", cm_per_unit * 0.01);
    out.meters_per_unit = float(cm_per_unit * 0.01);

    c.fps = time_mode_frame_rate(meta_int(scene, "FrameRate", 0), meta_real(scene, "CustomFrameRate", -1));
    text_line("\nTriangulation successful ...\n");
    text_line("\nGetting root ...\n");
    text_line("\ngetting animation stack ...\n");
    build_walk(c);
    if (c.records) map_models(c);
    read_deformer_records(c);
    choose_animation(c);
    real_line("Animation duration : ", c.duration);
    c.frames = frame_count(c.duration, c.fps);

    for (unsigned i = 0; i < scene->mNumCameras; i++)
        c.cameras_by_name[std::string(scene->mCameras[i]->mName.C_Str())].push_back(scene->mCameras[i]);
    for (unsigned i = 0; i < scene->mNumLights; i++) c.light_names.insert(scene->mLights[i]->mName.C_Str());
    link_bones(c);
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; b++) {
            const aiBone* bone = scene->mMeshes[m]->mBones[b];
            const aiNode* link = bone_node(c, bone);
            c.bone_names.insert(link ? std::string(link->mName.C_Str()) : std::string(bone->mName.C_Str()));
        }

    // The whole scene's box at rest, in the converted axes, of the finite
    // points only.
    bool any = false;
    std::array<double, 3> lo{}, hi{};
    std::vector<M4d> rest(c.walk.size());
    for (size_t i = 0; i < c.walk.size(); i++) {
        const Walk_Node& w = c.walk[i];
        rest[i] = w.parent < 0 ? w.rest : rest[size_t(w.parent)] * w.rest;
        const aiNode* n = w.node;
        if (!n->mNumMeshes) continue;
        const M4d g = c.axis * rest[i];
        for (unsigned j = 0; j < n->mNumMeshes; j++) {
            if (n->mMeshes[j] >= scene->mNumMeshes) continue;
            const aiMesh* mesh = scene->mMeshes[n->mMeshes[j]];
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                const auto p = transform_point(g, {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
                for (size_t a = 0; a < 3; a++) {
                    lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                    hi[a] = any ? std::max(hi[a], p[a]) : p[a];
                }
                any = true;
            }
        }
    }
    std::vector<M4d>().swap(rest);
    if (any) {
        out.bbox_min = {float(lo[0]), float(lo[1]), float(lo[2]), 0};
        out.bbox_max = {float(hi[0]), float(hi[1]), float(hi[2]), 0};
        out.bbox_center = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2), 0};
    }
    vector_line("Min BBox : ", out.bbox_min);
    vector_line("Max BBox : ", out.bbox_max);
    vector_line("Center BBox : ", out.bbox_center);
    real_line("Frame rate : ", c.fps);

    count_nodes(c);
    fill_bone_list(c);
    check_sample_budget(c);
    int_line("Initializing mesh list for a size of ", (long long)c.mesh_count);
    c.mesh_nodes.assign(size_t(c.mesh_count), nullptr);

    out.cameras = new_array<FBXCameraNodeData>(c.camera_count);
    out.meshes = new_array<FBXMeshNodeData>(c.mesh_count);
    out.lights = new_array<FBXLightNodeData>(c.light_count);
    out.others = new_array<FBXOtherNodeData>(c.other_count);
    out.bones = new_array<FBXSkeletonNodeData>(c.bone_count);
    walk_nodes(c, out);

    int_line("Deformer count: ", (long long)c.mesh_count);
    for (int64_t i = 0; i < c.mesh_count; i++) {
        int_line("Deformer : ", (long long)i);
        read_deformers(c, i, out);
    }
    sample_frames(c);
    out.fps = float(c.fps);
    out.duration = float(c.duration);
    notes = std::move(c.notes);
}

} // namespace fbxsdk
