#pragma once
// A look at a scene file before the import library reads it: one streaming
// pass (bounded memory, no library involved) that takes the figures deciding
// whether the library can read the file at all on a bounded stack, in
// bounded time and memory. The library recurses once per nesting level of
// an FBX file's records and once per level of its node tree, converts a
// model under every parent it is linked to (so a model linked under two
// parents is made twice, and a chain of such links doubles at every level),
// makes one node and one mesh of a fixed size for every OBJ object, group
// and material switch, and looks each OBJ object name up among all earlier
// ones. The figures here bound all of that before any of it runs.
//
// FBX files are read by the record reader (fbx_records.h) in the same pass:
// the figures come from its records, and the records are kept for the
// bridge, which reads from them what the library drops. Models are the
// "Model" entries of the top-level "Objects" scopes; the node tree is the
// "OO" links of the "Connections" scopes from model to model or to the root
// (id 0).

#include <cstdint>
#include <string>
#include <vector>

#include "fbxsdk/bridge_math.h"

namespace fbxsdk {

struct Fbx_Records;

// What the bridge reads at most. A file beyond any of these is refused
// before the library sees it, with a message naming the figure.
struct Scene_Limits {
    int64_t record_nesting = 1'000; // FBX: records (braces) inside records
    int64_t node_depth = 20'000;    // levels of the node tree under the root
    int64_t nodes = 250'000;        // nodes the library would make
    int64_t obj_objects = 20'000;   // OBJ "o" statements (each is looked up among the earlier ones)
    // FBX: the compressed arrays of a file unpack to at most this many times
    // the file's size, or `unpacked_floor` bytes for a smaller file (the
    // library unpacks every array whole into memory).
    int64_t unpacked_ratio = 32;
    int64_t unpacked_floor = int64_t(16) << 20;
};
inline constexpr Scene_Limits scene_limits{};

// Bytes of a file, [begin, end).
struct Byte_Range {
    uint64_t begin = 0, end = 0;
};

enum class Scene_File_Kind { Fbx_Ascii, Fbx_Binary, Obj };

struct Scene_File_Facts {
    Scene_File_Kind kind = Scene_File_Kind::Obj;
    int64_t record_nesting = 0; // FBX: deepest nesting of records
    int64_t models = 0;         // FBX: model entries
    int64_t node_depth = 0;     // FBX: levels of the deepest node the library would make (its children of the root are level 1)
    int64_t nodes = 0;          // nodes the library would make below the root; counting stops past the limit
    int64_t obj_objects = 0;    // OBJ: "o" statements
    bool cycle = false;         // FBX: a model reachable from the root is its own ancestor
    uint64_t file_bytes = 0;
    uint64_t unpacked_bytes = 0; // FBX: bytes the compressed arrays unpack to, all together
    // FBX: the scene's one budget as the records give it: frames of the
    // stack the load samples, every node the library would make, and every
    // visible mesh node's corners (a geometry once for each node showing it).
    Scene_Budget budget;
    // OBJ: the bodies of long comment lines (all but the '#' and the last two
    // bytes before the line break), which the library would copy into one
    // line buffer only to skip.
    std::vector<Byte_Range> hidden;
};

// Scans the regular file open as `fd` (read with pread from offset 0, so the
// descriptor's own position is left alone). `obj` chooses the OBJ reading;
// otherwise the file is FBX, binary or ASCII by its first bytes, and its
// records go to `records` when given. False with `error` when the file
// cannot be read or its records are broken or claim more than they hold;
// figures beyond the limits are not an error here (see
// `scene_limit_refusal`). A scan stops early once a figure is past its
// limit: the figures then name at least that much.
bool scan_scene_file(int fd, bool obj, Scene_File_Facts& out, std::string& error,
                     const Scene_Limits& limits = scene_limits, Fbx_Records* records = nullptr);

// Why a file with these facts is not read ("" when it is within the limits).
std::string scene_limit_refusal(const Scene_File_Facts& facts, const Scene_Limits& limits = scene_limits);

} // namespace fbxsdk
