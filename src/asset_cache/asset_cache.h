#pragma once
// The asset cache: turns a file path into a small integer handle and loads
// the file's data on a worker thread, so main-thread code can ask for a file
// every frame and poll until its data is there. Process-wide, created empty,
// never torn down: entries, their paths and data live until the process ends
// (other parts keep pointers into loaded data).
//
// Called on the main thread. Each load runs on a new detached thread, outside
// every lock; the cache never waits for one. An entry has at most one load
// at a time.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace asset_cache {

// Index into the asset table; 0 is no asset (slot 0 is a zero placeholder).
using Handle = uint64_t;

enum class Asset_State : int64_t { None = 0, Loading = 1, Loaded = 2, Failed = 3 };

// The procedure pair that loads and unloads one kind of asset. `load`
// returns the loaded data, or null when the load failed.
struct Asset_Loader {
    void* (*load)(std::string_view path, bool reload, void* user_data) = nullptr;
    void (*unload)(void* data, void* user_data) = nullptr;
    double expiry_seconds = 0.0; // kept with the entry; nothing evicts
};

struct Asset_Entry {
    Asset_Loader loader;
    std::string path;              // normalised full path, the path map's key
    std::atomic<void*> data{nullptr}; // last result of `load`
    void* user_data = nullptr;
    double last_access = 0.0; // wall-clock seconds; under the cache lock
    std::atomic<Asset_State> state{Asset_State::None};
    // Under the cache lock: a loader thread runs for the entry, and a reload
    // came while it ran (it loads again once its load ends).
    bool load_running = false;
    bool reload_waiting = false;
};

// The loader every new entry gets. Scene files use the animation loader;
// until a scene importer is installed with `set_asset_loader`, every load
// fails (state Failed, no data).
Asset_Loader default_asset_loader();
void set_asset_loader(const Asset_Loader& loader);

struct Load_Result {
    Handle handle = 0;
    bool ok = false; // false only when the path cannot be made a full path (handle 0)
};

// The handle of the file, starting its load when the file is new. With
// `reload` a known file is loaded again; the entry keeps its previous data
// until the new load ends. A reload while a load still runs supersedes it:
// that load's result is released (`unload`) without reaching the entry,
// and the file is loaded again after it, so the entry ends with the data of
// a load begun after the last reload. Data a finished load stored is never
// released (other parts keep pointers into it). Spellings that
// normalise alike ("a/./b", "a//b", "a\\b", relative against the current
// directory) are one asset; letter case counts.
Load_Result load_asset(std::string_view path, bool reload);

struct Asset_Data {
    void* data = nullptr;
    Asset_State state = Asset_State::None;
};

// The entry's data and state. Handle 0 gives (null, None) and touches
// nothing; an entry still in None starts loading. A handle the cache never
// gave out stops the program ("Invalid asset handle (%v)").
Asset_Data get_asset_data_with_state(Handle handle);

// For the statistics panel: "Asset Count" (the table, slot 0 included) and
// "Loaded Count" (entries with data).
struct Asset_Cache_Stats {
    int64_t asset_count = 0;
    int64_t loaded_count = 0;
};
Asset_Cache_Stats asset_cache_stats();

// Lexically cleaned full path: '/' and '\' both separate, empty and "."
// elements are dropped, ".." removes the element before it. Relative paths
// are taken against the current directory. Empty on failure (empty path, a
// NUL byte, no current directory).
std::string normalize_full_path(std::string_view path);

} // namespace asset_cache
