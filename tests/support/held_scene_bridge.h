#pragma once
// A scene bridge whose loads keep the scene loader thread inside them until
// `hold` is cleared: a test makes the loader busy with it for as long as it
// needs, then lets it go.

#include <atomic>

#include "asset_cache/loader_animation.h"
#include "platform/platform.h"

namespace test_support {

struct Held_Scene_Bridge {
    static inline std::atomic<bool> hold{true};
    static void init() {}
    static asset_cache::FBXSceneData load(const char*) {
        while (hold.load()) platform::sleep_ms(1);
        return {};
    }
    static void free(asset_cache::FBXSceneData*) {}
    static asset_cache::Scene_Bridge bridge() { return {init, load, free, nullptr}; }
};

// Starts the loader thread on the held bridge and posts it a load of a
// record that stays the thread's own (busy from the post on); false when
// the thread does not start or is not busy.
inline bool start_held_loader() {
    Held_Scene_Bridge::hold = true;
    if (!asset_cache::start_animation_thread(Held_Scene_Bridge::bridge(), base::Logger{})) return false;
    static asset_cache::Animation_Asset elsewhere; // never freed: the thread's own work
    elsewhere.path = "/elsewhere.fbx";
    asset_cache::post_animation_request(&elsewhere, asset_cache::Animation_Command::Load);
    return asset_cache::animation_thread_busy();
}

} // namespace test_support
