#pragma once
// The VDB bridge's module: vdb_bridge.cpp is built as a shared object of its
// own (VDB_BRIDGE_MODULE_FILE, beside the executable) and loaded, with
// OpenVDB and what it needs, at the first VDB export. Linking OpenVDB into
// the program made every start wait for its 61,000 symbol bindings (about
// 40 ms, before main), also the starts that never write a VDB file; loaded
// on first use, a command-line export binds them on the writer thread while
// the first steps run.
//
// The module has one entry point, VDB_BRIDGE_ENTRY, of type
// Vdb_Bridge_Open: handed the host's logger it returns its procedure table.
// It links no package of the program, so its log lines go through the host.

#include <cstdint>
#include <string>
#include <vector>

#include "vdb/bindings.h"

namespace vdb {

inline constexpr const char* VDB_BRIDGE_MODULE_FILE = "libmirevale_vdb.so";
// Where an install puts the module, from the executable's folder ("bin").
inline constexpr const char* VDB_BRIDGE_INSTALLED_MODULE = "../lib/mirevale/libmirevale_vdb.so";
inline constexpr const char* VDB_BRIDGE_ENTRY = "mirevale_vdb_bridge_open";
// Raised whenever the table or the record changes, so that a module left
// from another build is refused rather than called.
inline constexpr uint32_t VDB_BRIDGE_INTERFACE_VERSION = 1;

// The levels of the module's log lines: the values of base::Logger_Level
// (checked where the host logs them).
inline constexpr int32_t VDB_BRIDGE_LOG_WARNING = 20, VDB_BRIDGE_LOG_ERROR = 30;

struct Vdb_Bridge_Host {
    // `level` is VDB_BRIDGE_LOG_WARNING or _ERROR; `text` one line without a line feed.
    void (*log)(int32_t level, const char* text) = nullptr;
};

struct Vdb_Bridge_Vtable {
    uint32_t interface_version = 0;
    uint32_t table_size = 0; // sizeof(Vdb_Bridge_Vtable) of the module's build
    void (*init)() = nullptr;
    bool (*export_frame)(const VDB_Export_Settings* settings) = nullptr;
};

using Vdb_Bridge_Open = const Vdb_Bridge_Vtable* (*)(const Vdb_Bridge_Host* host);

// The loaded module's table, or why there is none.
struct Vdb_Bridge_Load {
    const Vdb_Bridge_Vtable* table = nullptr;
    std::string error; // empty when `table` is set
};

// Loads the module at `path` and checks its table (interface version and
// size); the library's own initialisation is left to the caller. A module
// once loaded stays loaded. Any thread.
Vdb_Bridge_Load load_vdb_bridge(const std::string& path);

// Where the program's bridge is looked for, in order: beside the executable
// (where the build puts it), then where an install puts it. Only the
// program's own folder counts: a copy of the program without its module
// writes no VDB file, whatever build folder it came from.
std::vector<std::string> vdb_bridge_paths();

} // namespace vdb
