#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "platform/platform.h"

namespace {

using namespace asset_cache;

// A gate that threads wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    void set(bool o) {
        {
            std::lock_guard lock(mutex);
            open = o;
        }
        cv.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
};

// A fake bridge: scenes by path ("fail" in the path: ok 0; "cams": cameras
// Main, Side, Main; "notes": two notes between empty lines), every load waits at `load_gate`, and events are numbered
// so tests can check what happened before what.
struct Fake_Bridge {
    Gate init_gate, load_gate;
    std::atomic<int> sequence{0};
    std::atomic<int> init_done_at{0};
    std::atomic<int> running{0}, most_running{0};
    std::atomic<int> loads{0}, frees{0};
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> load_ends; // path, sequence number
    std::vector<std::string> log;
    std::string notes; // of the last load
};
Fake_Bridge* fake = nullptr;

void fake_init() {
    fake->init_gate.pass();
    fake->init_done_at = ++fake->sequence;
}

char* copy(const char* s) {
    char* out = new char[std::strlen(s) + 1];
    std::strcpy(out, s);
    return out;
}

FBXSceneData fake_load(const char* path) {
    const int now = ++fake->running;
    for (int seen = fake->most_running; now > seen && !fake->most_running.compare_exchange_weak(seen, now);) {
    }
    fake->loads++;
    fake->load_gate.pass();
    FBXSceneData s{};
    s.fps = 30;
    s.meters_per_unit = 0.01f;
    s.ok = std::strstr(path, "fail") ? 0 : 1;
    fake->notes = std::strstr(path, "notes") ? "\nthe cache of \"Box\" is missing\n\nthe cache of \"Cone\" is short\n" : "";
    if (std::strstr(path, "cams")) {
        const char* names[] = {"Main", "Side", "Main"};
        s.cameras = {new FBXCameraNodeData[3]{}, 3};
        for (int i = 0; i < 3; i++) {
            FBXCameraNodeData& c = s.cameras.data[i];
            c.name = copy(names[i]);
            c.parent_name = copy("none");
            c.values_are_fov = 1;
            c.anim_values = {new float[1]{float(40 + i)}, 1};
            c.anim_world_matrix = {new Matrix[1]{}, 1};
        }
    }
    {
        std::lock_guard lock(fake->mutex);
        fake->load_ends.emplace_back(path, ++fake->sequence);
    }
    fake->running--;
    return s;
}

void fake_free(FBXSceneData* s) {
    fake->frees++;
    for (int64_t i = 0; i < s->cameras.count; i++) {
        FBXCameraNodeData& c = s->cameras.data[i];
        delete[] c.name;
        delete[] c.parent_name;
        delete[] c.anim_values.data;
        delete[] c.anim_world_matrix.data;
    }
    delete[] s->cameras.data;
    s->cameras = {nullptr, 0};
}

const char* fake_error() { return "fake bridge refused the file"; }

const char* fake_notes() { return fake->notes.c_str(); }

void capture_log(void*, base::Logger_Level, std::string_view text, base::Logger_Options, const base::Source_Location&) {
    std::lock_guard lock(fake->mutex);
    fake->log.emplace_back(text);
}

struct Loader_Thread_Test : testing::Test {
    Fake_Bridge bridge;
    std::vector<Animation_Asset*> records;

    void SetUp() override { fake = &bridge; }
    void start() {
        ASSERT_TRUE(start_animation_thread({fake_init, fake_load, fake_free, fake_error, fake_notes},
                                           base::Logger{capture_log, nullptr, base::Logger_Level::Debug, {}}));
    }
    void TearDown() override {
        bridge.init_gate.set(true);
        bridge.load_gate.set(true);
        stop_animation_thread();
        for (Animation_Asset* a : records) {
            if (a->loaded) fake_free(&a->scene);
            delete a;
        }
        fake = nullptr;
    }
    Animation_Asset* load(const std::string& path, bool reload = false) {
        auto* a = static_cast<Animation_Asset*>(animation_asset_load(path, reload, nullptr));
        records.push_back(a);
        return a;
    }
    int end_of(const std::string& path) {
        std::lock_guard lock(bridge.mutex);
        for (auto& [p, seq] : bridge.load_ends)
            if (p == path) return seq;
        return 0;
    }
    std::vector<std::string> log() {
        std::lock_guard lock(bridge.mutex);
        return bridge.log;
    }
};

// Waits, as a poller does, until the thread has finished with `a`.
bool settled(const Animation_Asset* a) {
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    while (!a->loaded.load(std::memory_order_acquire) && !a->failed.load(std::memory_order_acquire)) {
        if (platform::monotonic_ns() > deadline) return false;
        platform::sleep_ms(1);
    }
    return true;
}

TEST_F(Loader_Thread_Test, PostBeforeTheBridgeIsReadyWaitsForIt) {
    bridge.init_gate.set(false);
    start();
    std::atomic<int> posted_at{0};
    std::thread poster([&] {
        load("/scenes/early.fbx");
        posted_at = ++bridge.sequence;
    });
    platform::sleep_ms(20); // room for a wrongly early return
    EXPECT_EQ(posted_at, 0);
    bridge.init_gate.set(true);
    poster.join();
    EXPECT_GT(posted_at, bridge.init_done_at);
    ASSERT_TRUE(settled(records[0]));
    EXPECT_TRUE(records[0]->loaded);
}

TEST_F(Loader_Thread_Test, PostsWaitForTheRunningLoadAndLoadsNeverOverlap) {
    start();
    bridge.load_gate.set(false);
    load("/scenes/first.fbx"); // accepted at once: the slot was open
    // Busy from the post on, before the thread has taken the request up: a
    // frame that posts a load sees it at once.
    EXPECT_TRUE(animation_thread_busy());
    std::atomic<int> second_posted_at{0};
    std::thread poster([&] {
        load("/scenes/second.fbx");
        second_posted_at = ++bridge.sequence;
    });
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    while (!animation_thread_busy() && platform::monotonic_ns() < deadline) platform::sleep_ms(1);
    EXPECT_TRUE(animation_thread_busy());
    platform::sleep_ms(20);
    EXPECT_EQ(second_posted_at, 0);
    bridge.load_gate.set(true);
    poster.join();
    ASSERT_TRUE(settled(records[0]));
    ASSERT_TRUE(settled(records[1]));
    EXPECT_GT(second_posted_at, end_of("/scenes/first.fbx"));
    EXPECT_EQ(bridge.most_running, 1);
    EXPECT_EQ(bridge.loads, 2);
}

// Shutdown never waits for a load still running: the thread is left to
// finish it (or to end with the process), and no second thread starts
// before it has.
TEST_F(Loader_Thread_Test, StopDoesNotWaitForALoadInProgress) {
    const Scene_Bridge fakes{fake_init, fake_load, fake_free, fake_error};
    start();
    bridge.load_gate.set(false);
    Animation_Asset* stuck = load("/scenes/stuck.fbx");
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    while (!animation_thread_busy() && platform::monotonic_ns() < deadline) platform::sleep_ms(1);
    ASSERT_TRUE(animation_thread_busy());
    EXPECT_FALSE(stop_animation_thread()) << "left behind inside its load";
    EXPECT_FALSE(stuck->loaded);
    EXPECT_FALSE(start_animation_thread(fakes, base::Logger{})) << "not while the first one runs";
    bridge.load_gate.set(true);
    ASSERT_TRUE(settled(stuck));
    EXPECT_TRUE(stuck->loaded);
    bool restarted = false;
    while (!restarted && platform::monotonic_ns() < deadline) {
        restarted = start_animation_thread(fakes, base::Logger{});
        if (!restarted) platform::sleep_ms(1);
    }
    EXPECT_TRUE(restarted) << "once the first one has ended";
}

TEST_F(Loader_Thread_Test, CommandsLogInOrder) {
    start();
    Animation_Asset* clean = load("/scenes/clean.fbx", false);
    ASSERT_TRUE(settled(clean));
    Animation_Asset* reload = load("/scenes/reload.fbx", true);
    ASSERT_TRUE(settled(reload));
    // A fresh record has nothing to release: the clean load frees nothing.
    EXPECT_EQ(bridge.frees, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"animation clean load: /scenes/clean.fbx",
                                               "animation unload: /scenes/clean.fbx",
                                               "animation load: /scenes/clean.fbx",
                                               "animation load: /scenes/reload.fbx"}));
}

TEST_F(Loader_Thread_Test, CameraMapKeepsTheLaterOfTwoCamerasWithOneName) {
    start();
    Animation_Asset* with = load("/scenes/cams.fbx");
    Animation_Asset* without = load("/scenes/empty.fbx");
    ASSERT_TRUE(settled(with));
    ASSERT_TRUE(settled(without));
    ASSERT_TRUE(with->loaded);
    ASSERT_EQ(with->cameras_by_name.size(), 2u);
    EXPECT_EQ(with->cameras_by_name.at("Main").anim_values[0], 42.0f);
    EXPECT_EQ(with->cameras_by_name.at("Side").anim_values[0], 41.0f);
    EXPECT_EQ(with->scene.cameras.count, 3);
    EXPECT_TRUE(without->loaded);
    EXPECT_TRUE(without->cameras_by_name.empty());
}

TEST_F(Loader_Thread_Test, FailedLoadIsReleasedAndRecorded) {
    start();
    Animation_Asset* a = load("/scenes/fail.fbx");
    ASSERT_TRUE(settled(a));
    EXPECT_FALSE(a->loaded);
    EXPECT_TRUE(a->failed);
    EXPECT_EQ(a->error, "fake bridge refused the file");
    EXPECT_EQ(bridge.frees, 1);
    EXPECT_FALSE(animation_thread_busy());
    // The thread goes on with the next request.
    Animation_Asset* b = load("/scenes/next.fbx");
    ASSERT_TRUE(settled(b));
    EXPECT_TRUE(b->loaded);
}

// What the bridge could not use of a loaded file reaches the record, a note
// a line; a load the bridge had nothing to say about has none.
TEST_F(Loader_Thread_Test, LoadedRecordsCarryTheBridgesNotes) {
    start();
    Animation_Asset* a = load("/scenes/notes.fbx");
    ASSERT_TRUE(settled(a));
    ASSERT_TRUE(a->loaded);
    EXPECT_EQ(a->notes, (std::vector<std::string>{"the cache of \"Box\" is missing", "the cache of \"Cone\" is short"}));
    Animation_Asset* b = load("/scenes/plain.fbx");
    ASSERT_TRUE(settled(b));
    EXPECT_TRUE(b->notes.empty());
}

TEST_F(Loader_Thread_Test, UnloadReleasesTheSceneAndTheRecord) {
    start();
    auto* a = static_cast<Animation_Asset*>(animation_asset_load("/scenes/cams.fbx", true, nullptr));
    ASSERT_TRUE(settled(a));
    animation_asset_unload(a, nullptr);
    animation_asset_unload(nullptr, nullptr); // nothing to post
    stop_animation_thread();                   // the unload has run once the thread is joined
    EXPECT_EQ(bridge.frees, 1);
    EXPECT_EQ(log().back(), "animation unload: /scenes/cams.fbx");
}

// Through the asset cache, as the Import node reaches it.
TEST_F(Loader_Thread_Test, CacheEntriesCarryTheThreadsRecords) {
    start();
    set_asset_loader(animation_loader());
    // A path of its own per run: the cache keeps its entries for the process.
    static int run = 0;
    const std::string path = "/tmp/mv_loader_" + std::to_string(getpid()) + "_" + std::to_string(++run) + "/cams.fbx";
    const Load_Result r = load_asset(path, false);
    ASSERT_TRUE(r.ok);
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    Asset_Data d = get_asset_data_with_state(r.handle);
    while (d.state == Asset_State::Loading && platform::monotonic_ns() < deadline) {
        platform::sleep_ms(1);
        d = get_asset_data_with_state(r.handle);
    }
    ASSERT_EQ(d.state, Asset_State::Loaded);
    auto* first = static_cast<Animation_Asset*>(d.data);
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(first->path, path);

    // Keep the thread on another file so the reload's post has to wait.
    bridge.load_gate.set(false);
    load("/scenes/busy.fbx");
    while (!animation_thread_busy() && platform::monotonic_ns() < deadline) platform::sleep_ms(1);
    EXPECT_EQ(load_asset(path, true).handle, r.handle);
    Asset_Data during = get_asset_data_with_state(r.handle);
    EXPECT_EQ(during.state, Asset_State::Loading);
    EXPECT_EQ(during.data, first); // the old record until the new one is posted
    bridge.load_gate.set(true);
    Asset_Data after = get_asset_data_with_state(r.handle);
    while ((after.state == Asset_State::Loading || after.data == first) && platform::monotonic_ns() < deadline) {
        platform::sleep_ms(1);
        after = get_asset_data_with_state(r.handle);
    }
    auto* second = static_cast<Animation_Asset*>(after.data);
    ASSERT_NE(second, first);
    ASSERT_TRUE(settled(second));
    // The old record is untouched and still readable.
    EXPECT_TRUE(first->loaded);
    EXPECT_EQ(first->cameras_by_name.size(), 2u);
    EXPECT_EQ(bridge.frees, 0);
    set_asset_loader(default_asset_loader());
    records.push_back(first);
    records.push_back(second);
}

} // namespace
