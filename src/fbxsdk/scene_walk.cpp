// The scene bridge's walk of the node tree: node names and kinds, the walk
// order, the nodes skin bones move, the census and the elements stored.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>

#include "fbxsdk/fbx_scene.h"

namespace fbxsdk {

std::string node_name(const aiNode* node, const Load_Context& c) {
    if (node == c.scene->mRootNode) return "RootNode";
    return std::string(node->mName.data, node->mName.length);
}

// [SECTION] Node kinds

namespace {

// An invisible mesh is neither counted nor converted; the walk only says so.
enum class Node_Kind { Mesh, Invisible_Mesh, Camera, Light, Bone, Other };

Node_Kind classify(const Load_Context& c, const aiNode* node) {
    if (node->mNumMeshes > 0)
        return c.walk[size_t(c.walk_index.at(node))].visible ? Node_Kind::Mesh : Node_Kind::Invisible_Mesh;
    const std::string name = node_name(node, c);
    if (c.cameras_by_name.count(name)) return Node_Kind::Camera;
    if (c.light_names.count(name)) return Node_Kind::Light;
    if (c.bone_names.count(name)) return Node_Kind::Bone;
    return Node_Kind::Other;
}

} // namespace

// [SECTION] Census and walk

// The walk order of every node, root first, without recursion: children are
// pushed in reverse so they come off the stack in file order.
void build_walk(Load_Context& c) {
    struct Pending {
        const aiNode* node;
        int64_t parent;
        int depth;
    };
    std::vector<Pending> stack{{c.scene->mRootNode, -1, -1}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const int64_t at = int64_t(c.walk.size());
        Walk_Node w;
        w.node = p.node;
        w.parent = p.parent;
        w.depth = p.depth;
        w.rest = to_m4d(p.node->mTransformation);
        p.node->mTransformation.Decompose(w.rest_scaling, w.rest_rotation, w.rest_position);
        c.walk.push_back(w);
        c.walk_index.emplace(p.node, at);
        c.by_name.emplace(std::string(p.node->mName.data, p.node->mName.length), p.node);
        for (unsigned i = p.node->mNumChildren; i-- > 0;)
            if (p.node->mChildren[i]) stack.push_back({p.node->mChildren[i], at, p.depth + 1});
    }
}

// The file's model of every node. The library makes one node per model it
// reaches from the root, along every "OO" link from a parent to a model
// child in the links' file order, so a node's children and its model's
// child models pair up one by one. Where they do not (a model the library
// could not read), that subtree keeps no models: its nodes count as visible
// and read nothing further from the records.
void map_models(Load_Context& c) {
    const Fbx_Records& r = *c.records;
    std::vector<std::pair<size_t, int64_t>> stack{{0, 0}}; // (walk position, model id; 0 the root)
    while (!stack.empty()) {
        const auto [at, id] = stack.back();
        stack.pop_back();
        const aiNode* node = c.walk[at].node;
        const std::vector<const Fbx_Object*> models = fbx_child_models(r, id);
        if (models.size() != node->mNumChildren) continue;
        for (unsigned i = 0; i < node->mNumChildren; i++) {
            const auto found = c.walk_index.find(node->mChildren[i]);
            if (found == c.walk_index.end()) continue;
            Walk_Node& w = c.walk[size_t(found->second)];
            w.model = models[i];
            w.visible = fbx_visible(r, *models[i]);
            stack.push_back({size_t(found->second), models[i]->id});
        }
    }
}

// The node each skin bone moves, as the library's armature step finds it:
// the bones in walk order of their meshes (the root's own meshes aside), each
// taking the first not yet taken node of its name among the nodes without
// meshes; when every node of the name is taken, all nodes are free again.
// A bone whose name no such node has moves nothing.
void link_bones(Load_Context& c) {
    std::vector<const aiBone*> bones;
    std::unordered_set<const aiBone*> listed;
    std::unordered_map<std::string, std::vector<const aiNode*>> free_nodes;
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        if (n->mNumMeshes == 0) free_nodes[std::string(n->mName.data, n->mName.length)].push_back(n);
        for (unsigned m = 0; m < n->mNumMeshes; m++) {
            if (n->mMeshes[m] >= c.scene->mNumMeshes) continue;
            const aiMesh* mesh = c.scene->mMeshes[n->mMeshes[m]];
            for (unsigned b = 0; b < mesh->mNumBones; b++)
                if (mesh->mBones[b] && listed.insert(mesh->mBones[b]).second) bones.push_back(mesh->mBones[b]);
        }
    }
    if (free_nodes.empty()) return;
    struct Taken {
        uint64_t round = 0;
        size_t count = 0;
    };
    std::unordered_map<std::string, Taken> taken;
    uint64_t round = 0; // all nodes are free again in each new round
    for (const aiBone* bone : bones) {
        const std::string name(bone->mName.data, bone->mName.length);
        const auto nodes = free_nodes.find(name);
        if (nodes == free_nodes.end()) {
            round++;
            continue;
        }
        Taken& t = taken[name];
        if (t.round != round) t = {round, 0};
        if (t.count >= nodes->second.size()) {
            round++;
            t = {round, 0};
        }
        c.bone_links[bone] = nodes->second[t.count++];
    }
}

// Elements stored by the walk, by kind.
void count_nodes(Load_Context& c) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        switch (classify(c, c.walk[i].node)) {
        case Node_Kind::Mesh: c.mesh_count++; break;
        case Node_Kind::Invisible_Mesh: break;
        case Node_Kind::Camera: c.camera_count++; break;
        case Node_Kind::Light: c.light_count++; break;
        case Node_Kind::Bone: c.bone_count++; break;
        case Node_Kind::Other: c.other_count++; break;
        }
    }
}

void fill_bone_list(Load_Context& c) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        if (classify(c, n) != Node_Kind::Bone) continue;
        c.bone_position[n] = int64_t(c.bone_nodes.size());
        c.bone_nodes.push_back(n);
    }
}

void walk_nodes(Load_Context& c, FBXSceneData& out) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* node = c.walk[i].node;
        switch (classify(c, node)) {
        case Node_Kind::Mesh: {
            const std::string indent(size_t(std::min(c.walk[i].depth, 62)) * 4, ' ');
            if (node->mParent)
                std::fprintf(console(), "%s Parent mesh %s\n", node_name(node, c).c_str(),
                             c.walk[size_t(c.walk[i].parent)].visible ? "visible" : "INvisible");
            std::fprintf(console(), "%s Mesh node visible %s \n", indent.c_str(), node_name(node, c).c_str());
            store_mesh(c, node, out);
            break;
        }
        case Node_Kind::Invisible_Mesh: {
            const std::string indent(size_t(std::min(c.walk[i].depth, 62)) * 4, ' ');
            std::fprintf(console(), "%s Mesh node INvisible %s \n", indent.c_str(), node_name(node, c).c_str());
            break;
        }
        case Node_Kind::Camera: sample_camera(c, node, out); break;
        case Node_Kind::Light: sample_light(c, node, out); break;
        case Node_Kind::Bone: sample_skeleton(c, node, out); break;
        case Node_Kind::Other: sample_other(c, node, out); break;
        }
    }
}

} // namespace fbxsdk
