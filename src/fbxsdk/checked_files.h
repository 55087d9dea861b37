#pragma once
// The scene bridge's file access: only regular files are opened (a named
// pipe or a folder is refused, never waited on), for the scene file and for
// the files a scene names (platform::open_regular_file); the library reads
// the scene file through the descriptor the check saw, without the ranges
// the check hid.

#include <cstdint>
#include <string>
#include <vector>

#include "fbxsdk/scene_check.h"

namespace Assimp {
class IOSystem;
}

namespace fbxsdk {

// The library's file access over the checked descriptor `fd` of `path`
// (`size` bytes, `hidden` ranges left out, sorted and disjoint); other files
// through platform::open_regular_file. Owns `fd`; the importer takes the
// result.
Assimp::IOSystem* make_checked_files(std::string path, int fd, uint64_t size, std::vector<Byte_Range> hidden);

} // namespace fbxsdk
