#include "asset_cache/loader_animation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace asset_cache {

namespace {

// A counting semaphore on one 32-bit word: a wait takes a unit by
// compare-and-exchange, sleeping on the word's address while it is 0; a post
// adds a unit and wakes one sleeper.
struct Semaphore {
    std::atomic<uint32_t> count{0};
};

void semaphore_wait(Semaphore& s) {
    uint32_t n = s.count.load();
    for (;;) {
        while (n == 0) {
            s.count.wait(0);
            n = s.count.load();
        }
        if (s.count.compare_exchange_weak(n, n - 1)) return;
    }
}

void semaphore_post(Semaphore& s) {
    s.count.fetch_add(1);
    s.count.notify_one();
}

struct Mailbox {
    std::mutex lock; // around `asset` and `command` only; never with the cache's lock
    Animation_Asset* asset = nullptr;
    Animation_Command command = Animation_Command::Load;
    Semaphore slot_free;
    Semaphore request_ready;
};

struct Loader_Thread {
    Mailbox mailbox;
    // Requests accepted into the mailbox and not yet carried out: counted
    // from the post, so a frame that posts a load already sees the loader
    // busy before the thread has taken it up.
    std::atomic<uint32_t> in_flight{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false}; // from the start until the body returns (also when left behind)
    std::mutex control; // start and stop
    std::thread thread;
    Scene_Bridge bridge;
    base::Logger logger;
};

Loader_Thread& loader() {
    static Loader_Thread* l = new Loader_Thread(); // posters may outlive main
    return *l;
}

// [SECTION] Commands

void load_record(const Scene_Bridge& bridge, Animation_Asset& asset) {
    LOG_INFO("animation load: %s", asset.path.c_str());
    FBXSceneData result = bridge.load(asset.path.c_str());
    if (!result.ok) {
        // Nothing of a failed load is kept; the record stays as it was and
        // says why, so pollers stop waiting for it.
        bridge.free(&result);
        const char* why = bridge.last_error ? bridge.last_error() : nullptr;
        asset.error = why && *why ? why : "the file could not be imported";
        asset.failed.store(true, std::memory_order_release);
        return;
    }
    asset.scene = result;
    asset.notes.clear();
    if (const char* notes = bridge.last_notes ? bridge.last_notes() : nullptr) {
        for (std::string_view rest(notes); !rest.empty();) {
            const size_t line = rest.find('\n');
            if (line != 0) asset.notes.emplace_back(rest.substr(0, line));
            rest.remove_prefix(line == std::string_view::npos ? rest.size() : line + 1);
        }
    }
    asset.cameras_by_name.reserve(size_t(std::max<int64_t>(0, result.cameras.count)) * 2);
    build_camera_map(asset);
    asset.loaded.store(true, std::memory_order_release);
}

void release_record(const Scene_Bridge& bridge, Animation_Asset& asset) {
    LOG_INFO("animation unload: %s", asset.path.c_str());
    // The keys and views belong to the scene; only the map's own storage goes.
    std::unordered_map<std::string_view, Animation_Camera>().swap(asset.cameras_by_name);
    asset.notes.clear();
    if (asset.loaded.load(std::memory_order_relaxed)) {
        bridge.free(&asset.scene);
        asset.loaded.store(false, std::memory_order_release);
    }
}

void carry_out(const Scene_Bridge& bridge, Animation_Asset* asset, Animation_Command command) {
    switch (command) {
    case Animation_Command::Load: load_record(bridge, *asset); break;
    case Animation_Command::Unload:
        release_record(bridge, *asset);
        delete asset;
        break;
    case Animation_Command::Clean_Load:
        LOG_INFO("animation clean load: %s", asset->path.c_str());
        release_record(bridge, *asset);
        load_record(bridge, *asset);
        break;
    }
    // Any other command value does nothing.
}

// [SECTION] Thread body

void run_animation_thread(Loader_Thread* l) {
    base::context().logger = l->logger;
    l->bridge.init();
    Mailbox& m = l->mailbox;
    for (;;) {
        semaphore_post(m.slot_free); // the slot is open
        semaphore_wait(m.request_ready);
        Animation_Asset* asset = nullptr;
        Animation_Command command{};
        {
            std::lock_guard guard(m.lock);
            command = m.command;
            asset = m.asset;
            m.asset = nullptr;
        }
        if (asset) {
            carry_out(l->bridge, asset, command);
            l->in_flight.fetch_sub(1);
        }
        if (l->stop.load()) break;
    }
    l->running.store(false);
}

} // namespace

bool start_animation_thread(const Scene_Bridge& bridge, const base::Logger& logger) {
    Loader_Thread& l = loader();
    std::lock_guard guard(l.control);
    if (l.thread.joinable() || l.running.load() || !bridge.init || !bridge.load || !bridge.free) return false;
    l.bridge = bridge;
    l.logger = logger;
    l.stop.store(false);
    // The slot stays closed until the thread opens it.
    l.mailbox.slot_free.count.store(0);
    l.mailbox.request_ready.count.store(0);
    l.running.store(true);
    try {
        l.thread = std::thread(run_animation_thread, &l);
    } catch (const std::system_error&) {
        l.running.store(false);
        return false;
    }
    return true;
}

bool stop_animation_thread() {
    Loader_Thread& l = loader();
    std::lock_guard guard(l.control);
    if (!l.thread.joinable()) return !l.running.load();
    l.stop.store(true);
    // A wake-up without a request: an idle thread finds the slot empty and
    // ends at once, a command about to end ends. A thread still inside a
    // command after a short grace (a load may take the library minutes) is
    // not waited for: it is left to finish or to end with the process. It
    // touches only its own record, the heap and this never-freed state.
    semaphore_post(l.mailbox.request_ready);
    constexpr auto grace = std::chrono::milliseconds(250);
    const auto started = std::chrono::steady_clock::now();
    while (l.running.load() && std::chrono::steady_clock::now() - started < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (l.running.load()) {
        l.thread.detach();
        return false;
    }
    l.thread.join();
    return true;
}

bool animation_thread_busy() { return loader().in_flight.load() != 0; }

void post_animation_request(Animation_Asset* asset, Animation_Command command) {
    Loader_Thread& l = loader();
    Mailbox& m = l.mailbox;
    semaphore_wait(m.slot_free);
    // The thread counts down only the requests that carry a record.
    if (asset) l.in_flight.fetch_add(1);
    {
        std::lock_guard guard(m.lock);
        m.asset = asset;
        m.command = command;
    }
    semaphore_post(m.request_ready);
}

void* animation_asset_load(std::string_view path, bool reload, void*) {
    auto* asset = new Animation_Asset();
    asset->path = std::string(path);
    post_animation_request(asset, reload ? Animation_Command::Load : Animation_Command::Clean_Load);
    return asset;
}

void animation_asset_unload(void* data, void*) {
    if (data) post_animation_request(static_cast<Animation_Asset*>(data), Animation_Command::Unload);
}

Asset_Loader animation_loader() { return Asset_Loader{animation_asset_load, animation_asset_unload, 60.0}; }

} // namespace asset_cache
