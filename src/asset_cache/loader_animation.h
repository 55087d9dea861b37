#pragma once
// The animation loader thread: the one long-lived worker that initialises the
// scene bridge and is its only caller of load and free. Work reaches it
// through a one-slot mailbox (an asset record and a command) guarded by a
// lock and two counting semaphores: `slot_free` (0 or 1, raised by the thread
// each time it is ready) and `request_ready` (posted requests not yet taken).
//
// Mailbox states, as a poster sees them:
//   thread starting or busy    -> slot closed: a post waits
//   thread waiting             -> slot open: a post fills it and returns
//   filled, not yet taken      -> further posts wait
// At most one request is pending; waiting posters are served in no set order.
//
// Posters are the asset cache's loader threads (through
// `animation_asset_load`); the main thread never posts and never waits here.
// The thread writes a record only while `animation_thread_busy()` is true and
// sets the record's `loaded` (or `failed`) last, with release ordering.

#include <cstdint>
#include <string_view>

#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "base/context.h"

namespace asset_cache {

enum class Animation_Command : int32_t { Load = 0, Unload = 1, Clean_Load = 2 };

// The scene bridge as the thread calls it. `last_error` and `last_notes`
// may be null; they return the reason of the last failed load on the calling
// thread, and what its last successful load could not use (one line each).
struct Scene_Bridge {
    void (*init)() = nullptr;
    FBXSceneData (*load)(const char* path) = nullptr;
    void (*free)(FBXSceneData* scene) = nullptr;
    const char* (*last_error)() = nullptr;
    const char* (*last_notes)() = nullptr;
};

// Starts the thread once; it initialises the bridge first and logs through
// `logger` ("animation load: %s", "animation unload: %s", "animation clean
// load: %s" at info level). False when the thread could not be started or
// already runs.
bool start_animation_thread(const Scene_Bridge& bridge, const base::Logger& logger);

// Ends the thread for shutdown (and for tests, between runs) without waiting
// for a long command: the thread is woken, and joined (true) when it ends
// within a quarter of a second; a thread still inside a load then is left
// behind to finish it or to end with the process (false), and the caller must
// end the process without running static destructors (std::_Exit). Requests posted afterwards wait
// forever. True when no thread runs. A new start is refused while a thread
// left behind still runs.
bool stop_animation_thread();

// True from a request's post until the thread has carried it out (read
// without a lock).
bool animation_thread_busy();

// The only way into the mailbox: waits for the free slot, stores the request
// and signals the thread. Returns once the request is accepted.
void post_animation_request(Animation_Asset* asset, Animation_Command command);

// The asset cache's loader for scene files: a new record for `path`, posted
// with Load when `reload` is set and with Clean_Load otherwise. Never null.
void* animation_asset_load(std::string_view path, bool reload, void* user_data);
// Posts `data` (an Animation_Asset) with Unload; null does nothing.
void animation_asset_unload(void* data, void* user_data);

// {animation_asset_load, animation_asset_unload, 60.0}
Asset_Loader animation_loader();

} // namespace asset_cache
