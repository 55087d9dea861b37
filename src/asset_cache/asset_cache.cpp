#include "asset_cache/asset_cache.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "platform/platform.h"

namespace asset_cache {

namespace {

void* unavailable_load(std::string_view, bool, void*) { return nullptr; }

struct Cache {
    std::mutex lock; // guards assets, paths, last_access and loader
    std::vector<Asset_Entry*> assets;
    std::unordered_map<std::string, Handle> paths;
    Asset_Loader loader = default_asset_loader();
};

Cache& cache() {
    static Cache* c = new Cache(); // never torn down: loader threads may outlive main
    return *c;
}

// The loader thread of an entry: one per entry at a time. A reload asked
// for while it loads supersedes that load: its result, which no caller has
// seen, is released, and the file is loaded again on this thread; only the
// last load's result reaches the entry.
void run_load(Asset_Entry* entry, bool reload) {
    Cache& c = cache();
    for (;;) {
        void* result = entry->loader.load ? entry->loader.load(entry->path, reload, entry->user_data) : nullptr;
        std::unique_lock guard(c.lock);
        if (entry->reload_waiting) {
            entry->reload_waiting = false;
            guard.unlock();
            if (result && entry->loader.unload) entry->loader.unload(result, entry->user_data);
            reload = true;
            continue;
        }
        // Data first: a state of Loaded or Failed guarantees the data it came with.
        entry->data.store(result);
        entry->state.store(result ? Asset_State::Loaded : Asset_State::Failed);
        entry->load_running = false;
        return;
    }
}

// Starts the entry's loader thread; the entry is already Loading and marked
// as loading. When no thread can be started the load fails at once instead
// of staying Loading.
void start_load(Asset_Entry* entry, bool reload) {
    try {
        std::thread(run_load, entry, reload).detach();
    } catch (const std::system_error&) {
        std::lock_guard guard(cache().lock);
        entry->reload_waiting = false;
        entry->load_running = false;
        entry->state.store(Asset_State::Failed);
    }
}

// Under the cache lock: marks the entry Loading and says whether a loader
// thread must be started for it (false: one is loading it, and goes on with
// the reload when its load ends).
bool claim_load(Asset_Entry* entry) {
    entry->state.store(Asset_State::Loading);
    if (entry->load_running) {
        entry->reload_waiting = true;
        return false;
    }
    entry->load_running = true;
    return true;
}

} // namespace

Asset_Loader default_asset_loader() { return Asset_Loader{unavailable_load, nullptr, 60.0}; }

void set_asset_loader(const Asset_Loader& loader) {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    c.loader = loader;
}

std::string normalize_full_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return {};
    std::string full;
    if (path[0] != '/' && path[0] != '\\') {
        std::string cwd(4096, '\0');
        if (!::getcwd(cwd.data(), cwd.size())) return {};
        cwd.resize(std::char_traits<char>::length(cwd.c_str()));
        full = cwd + "/";
    }
    full.append(path);

    std::vector<std::string_view> elements;
    std::string_view rest = full;
    while (!rest.empty()) {
        size_t sep = rest.find_first_of("/\\");
        std::string_view element = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!elements.empty()) elements.pop_back();
            continue;
        }
        elements.push_back(element);
    }
    std::string out;
    for (std::string_view e : elements) {
        out += '/';
        out.append(e);
    }
    return out.empty() ? std::string("/") : out;
}

Load_Result load_asset(std::string_view path, bool reload) {
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (c.assets.empty()) c.assets.push_back(new Asset_Entry()); // slot 0: no asset
    }
    std::string full = normalize_full_path(path);
    if (full.empty()) return {0, false};

    Asset_Entry* entry = nullptr;
    Handle handle = 0;
    {
        std::lock_guard guard(c.lock);
        auto found = c.paths.find(full);
        if (found != c.paths.end()) {
            if (!reload) return {found->second, true};
            handle = found->second;
            entry = c.assets[handle];
            if (!claim_load(entry)) return {handle, true};
        } else {
            entry = new Asset_Entry();
            entry->loader = c.loader;
            entry->path = full;
            entry->last_access = platform::unix_time_seconds();
            c.assets.push_back(entry);
            handle = Handle(c.assets.size() - 1);
            c.paths.emplace(entry->path, handle);
            reload = false; // a new entry's first load
            claim_load(entry);
        }
    }
    start_load(entry, reload);
    return {handle, true};
}

Asset_Data get_asset_data_with_state(Handle handle) {
    if (handle == 0) return {};
    Cache& c = cache();
    Asset_Entry* entry = nullptr;
    bool start = false;
    {
        std::lock_guard guard(c.lock);
        MV_ASSERT(handle < c.assets.size(), "Invalid asset handle (%llu)", (unsigned long long)handle);
        if (handle >= c.assets.size()) return {};
        entry = c.assets[handle];
        entry->last_access = platform::unix_time_seconds();
        start = entry->state.load() == Asset_State::None && claim_load(entry);
    }
    if (start) start_load(entry, false);
    // State first: a state of Loaded or Failed guarantees the data it came with.
    Asset_State state = entry->state.load();
    return {entry->data.load(), state};
}

Asset_Cache_Stats asset_cache_stats() {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    Asset_Cache_Stats stats;
    stats.asset_count = int64_t(c.assets.size());
    for (Asset_Entry* e : c.assets)
        if (e->data.load()) stats.loaded_count++;
    return stats;
}

} // namespace asset_cache
