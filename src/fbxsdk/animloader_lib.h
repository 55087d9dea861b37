#pragma once
// The scene bridge: plain C entry points over the flat result records of
// asset_cache/scene_records.h, built on the assimp import library (which no
// other package includes). It reads FBX and OBJ files; every other file
// type is refused.
//
// Calling order: `fbx_bridge_init` once, then `fbx_bridge_load` and
// `fbx_bridge_free` for each file, all on one thread (the animation loader
// thread); `fbx_bridge_set_flag` may come from any thread. No exception
// leaves an entry point. Every name and array of a result is allocated by
// the bridge and released only by `fbx_bridge_free`.
//
// Each load writes a fixed report to the console stream (standard output
// unless `fbx_bridge_set_console` chose another): " ---- BRIDGE START ----",
// the file, the units ("Units are : ", "Scale factor is cm: ", ...), the box,
// the frame rate, the walk and the deformers, " ---- BRIDGE END ----".

#include <cstdio>

#include "asset_cache/loader_animation.h"
#include "asset_cache/scene_records.h"

namespace fbxsdk {

// C linkage: the names are the same whatever the caller's language.
extern "C" {

// Prepares the bridge once; later calls do nothing.
void fbx_bridge_init(void);

// Imports the file at `path` (zero-terminated). `ok` is 1 when the file was
// read; 0 when it could not be (missing, unreadable, not an FBX or OBJ file,
// or the library refused it), and then the record holds no elements.
asset_cache::FBXSceneData fbx_bridge_load(const char* path);

// Releases every name and array of `scene` and zeroes the pointers and
// counts it released; `ok`, `fps`, `duration`, the box and `meters_per_unit`
// stay. Null does nothing.
void fbx_bridge_free(asset_cache::FBXSceneData* scene);

// Stores the Import node's convert-units setting; no load reads it.
void fbx_bridge_set_flag(unsigned char convert_units);

// Why the calling thread's last load failed ("" after a successful one).
const char* fbx_bridge_last_error(void);

// What the calling thread's last load read but could not use, in words for
// the user, one line each ("" when it used everything): a vertex cache that
// could not be read, for one, leaves its mesh undeformed and says why here.
const char* fbx_bridge_last_notes(void);

// Where the console report goes (null: standard output).
void fbx_bridge_set_console(FILE* stream);

} // extern "C"

// The entry points as the animation loader thread takes them.
asset_cache::Scene_Bridge fbx_scene_bridge();

} // namespace fbxsdk
