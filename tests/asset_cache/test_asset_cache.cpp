/*
 * Drives the asset cache with a fake loader whose loads can be held at a gate, so that states
 * which normally pass in a moment can be checked at leisure. Loads run off the test's thread: a
 * test shuts the gate, asks for an asset, looks at the Loading state, opens the gate and polls
 * with wait_until_settled(). The global `gate` is shared by loader and tests; its counters show
 * how many loads ran and its lists which results were released. The cache itself keeps its entries
 * from test to test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <vector>
#include <mutex>
#include <unistd.h>

#include "asset_cache/asset_cache.h"
#include "platform/platform.h"

namespace {

using asset_cache::Asset_State;

// A loader whose loads wait at a gate until the test opens it; every load
// returns a new record naming its path and how it was asked.
struct Loaded {
    // The path as the cache handed it over, so a test can see which spelling reached the loader.
    std::string path;
    bool reload;
    // The load's place in the order of starting, from 1, since SetUp() sets the counter back to 0.
    int serial;
};

struct Gated_Loads {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by `mutex`; change it through set_gate(), which also wakes the waiting loads.
    bool open = true;
    std::atomic<int> calls{0};
    std::atomic<int> reloads{0};
    std::atomic<bool> fail{false};
    std::atomic<int> inside{0};      // loads running now
    std::atomic<int> most_inside{0}; // the most that ever ran at once
    std::vector<std::unique_ptr<Loaded>> records; // under mutex
    // These pointers stay readable after the release, because `records` is never emptied.
    std::vector<const Loaded*> unloaded;          // under mutex, in order
};
// A global because the loader callbacks find it by name and ignore their void pointer argument.
Gated_Loads gate;

void* gated_load(std::string_view path, bool reload, void*) {
    int serial = ++gate.calls;
    if (reload) gate.reloads++;
    // Counted before the wait, so a non-zero `inside` tells a test that a load has begun and
    // reached the gate.
    const int now = ++gate.inside;
    // Raises the maximum without a lock. A failed exchange puts the current value into `most` and
    // the condition is tested again: if this load saw 2 while another has just stored 3, the loop
    // ends and 3 stays. A plain store could put the smaller number back.
    for (int most = gate.most_inside.load(); now > most && !gate.most_inside.compare_exchange_weak(most, now);) {
    }
    std::unique_lock lock(gate.mutex);
    gate.cv.wait(lock, [] { return gate.open; });
    gate.inside--;
    // Read after the gate opens, so it is the value at that moment that decides. A failed load
    // uses up a serial but leaves no record.
    if (gate.fail) return nullptr;
    // Kept for the whole run, as the cache keeps replaced data.
    gate.records.push_back(std::make_unique<Loaded>(Loaded{std::string(path), reload, serial}));
    // The record is a heap object of its own, so the pointer holds when the vector grows.
    return gate.records.back().get();
}

// Only notes the release and frees nothing, so the tests can still read the serial of a released
// record.
void gated_unload(void* data, void*) {
    std::lock_guard lock(gate.mutex);
    gate.unloaded.push_back(static_cast<const Loaded*>(data));
}

void set_gate(bool open) {
    {
        // The flag changes under the mutex so that a load between testing it and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(gate.mutex);
        gate.open = open;
    }
    gate.cv.notify_all();
}

// Resets the gate and installs the fake loader. The cache is not emptied, so each test works under
// a `dir` of its own, made from the process id and a counter; otherwise an entry left by an
// earlier test would answer without a load. Nothing is created on disk there.
struct Asset_Cache_Test : testing::Test {
    void SetUp() override {
        set_gate(true);
        gate.calls = 0;
        gate.reloads = 0;
        gate.fail = false;
        gate.most_inside = 0;
        {
            std::lock_guard lock(gate.mutex);
            gate.unloaded.clear();
        }
        asset_cache::set_asset_loader({gated_load, gated_unload, 60.0});
        static int counter = 0;
        dir = "/tmp/mv_assets_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    }
    void TearDown() override {
        // Opened first, so that a load still held when a test stops early can finish.
        set_gate(true);
        asset_cache::set_asset_loader(asset_cache::default_asset_loader());
    }
    std::string dir;
};

// Polls as the main thread does until the load is over.
asset_cache::Asset_Data wait_until_settled(asset_cache::Handle h) {
    // Ten seconds in nanoseconds. Past it the state is returned while still Loading, so the
    // caller's check fails instead of the test hanging.
    int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    for (;;) {
        asset_cache::Asset_Data d = asset_cache::get_asset_data_with_state(h);
        if (d.state != Asset_State::Loading || platform::monotonic_ns() > deadline) return d;
        platform::sleep_ms(1);
    }
}

// Works on the text: backslashes become slashes, doubled and trailing slashes go, and ".." at the
// root stays at the root. Letter case is kept. Relative names are joined to the current folder,
// which is why the test changes into a known one first.
TEST(Asset_Paths, NormalisedLexically) {
    std::string cwd = platform::get_app_directory(); // any existing folder
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"/a/b/c.fbx", "/a/b/c.fbx"},
        {"/a//b/./c.fbx", "/a/b/c.fbx"},
        {"/a\\b\\c.fbx", "/a/b/c.fbx"},
        {"/a/b/../c.fbx", "/a/c.fbx"},
        {"/../../c.fbx", "/c.fbx"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"scene.fbx", cwd + "/scene.fbx"},
        {"./x/../scene.fbx", cwd + "/scene.fbx"},
        {"/A/Scene.FBX", "/A/Scene.FBX"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_cache::normalize_full_path(c.in), c.out) << c.in;
    EXPECT_EQ(asset_cache::normalize_full_path(""), "");
    // The explicit length of 4 keeps the zero byte and the "b" in the view; a plain C string would
    // end at "/a". A path holding such a byte gives the empty result.
    EXPECT_EQ(asset_cache::normalize_full_path(std::string_view("/a\0b", 4)), "");
}

TEST_F(Asset_Cache_Test, FirstHandleIsOneAfterThePlaceholder) {
    // Needs a cache nobody used yet: run it in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program anew for this statement, which gives it an unused
    // cache. The verdict returns as the exit code. The count goes from 0 to 2 because the
    // placeholder at handle 0 is counted along with the asset, while only one is loaded.
    EXPECT_EXIT(
        {
            asset_cache::Asset_Cache_Stats before = asset_cache::asset_cache_stats();
            asset_cache::Load_Result r = asset_cache::load_asset(dir + "/first.fbx", false);
            asset_cache::Asset_Data d = wait_until_settled(r.handle);
            asset_cache::Asset_Cache_Stats after = asset_cache::asset_cache_stats();
            bool good = before.asset_count == 0 && r.ok && r.handle == 1 && d.state == Asset_State::Loaded &&
                        after.asset_count == 2 && after.loaded_count == 1;
            _exit(good ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Asset_Cache_Test, SpellingsOfOneFileShareOneEntryAndOneLoad) {
    asset_cache::Load_Result a = asset_cache::load_asset(dir + "/scenes/walk.fbx", false);
    ASSERT_TRUE(a.ok);
    EXPECT_GE(a.handle, 1u);
    for (std::string same : {dir + "/scenes/./walk.fbx", dir + "//scenes\\walk.fbx", dir + "/x/../scenes/walk.fbx"}) {
        asset_cache::Load_Result b = asset_cache::load_asset(same, false);
        EXPECT_TRUE(b.ok);
        EXPECT_EQ(b.handle, a.handle) << same;
    }
    asset_cache::Load_Result other_case = asset_cache::load_asset(dir + "/scenes/Walk.fbx", false);
    EXPECT_NE(other_case.handle, a.handle);

    asset_cache::Asset_Data d = wait_until_settled(a.handle);
    ASSERT_EQ(d.state, Asset_State::Loaded);
    EXPECT_EQ(static_cast<Loaded*>(d.data)->path, dir + "/scenes/walk.fbx");
    EXPECT_FALSE(static_cast<Loaded*>(d.data)->reload);
    // Waited for as well, so that its load is in the count: one call for the four spellings of
    // walk.fbx and one for Walk.fbx.
    wait_until_settled(other_case.handle);
    EXPECT_EQ(gate.calls, 2);
}

TEST_F(Asset_Cache_Test, RelativePathIsTheAbsoluteOne) {
    ASSERT_EQ(chdir("/tmp"), 0);
    // Drops the five characters of "/tmp/", leaving a name that resolves to the same place from
    // the folder just entered.
    std::string name = dir.substr(5) + "_relative.fbx";
    asset_cache::Load_Result rel = asset_cache::load_asset(name, false);
    asset_cache::Load_Result abs = asset_cache::load_asset("/tmp/" + name, false);
    EXPECT_EQ(rel.handle, abs.handle);
    EXPECT_EQ(wait_until_settled(rel.handle).state, Asset_State::Loaded);
    EXPECT_FALSE(asset_cache::load_asset("", false).ok);
    EXPECT_EQ(asset_cache::load_asset("", false).handle, 0u);
}

TEST_F(Asset_Cache_Test, StatesWhileLoadingAndAfter) {
    // Shut before the request, or the load could be over before the first poll.
    set_gate(false);
    asset_cache::Load_Result r = asset_cache::load_asset(dir + "/slow.fbx", false);
    asset_cache::Asset_Data during = asset_cache::get_asset_data_with_state(r.handle);
    EXPECT_EQ(during.state, Asset_State::Loading);
    EXPECT_EQ(during.data, nullptr);
    set_gate(true);
    asset_cache::Asset_Data after = wait_until_settled(r.handle);
    EXPECT_EQ(after.state, Asset_State::Loaded);
    ASSERT_NE(after.data, nullptr);
    // Polling again neither reloads nor changes anything.
    EXPECT_EQ(asset_cache::get_asset_data_with_state(r.handle).data, after.data);
    EXPECT_EQ(asset_cache::load_asset(dir + "/slow.fbx", false).handle, r.handle);
    EXPECT_EQ(gate.calls, 1);

    // Handle 0 is no asset.
    asset_cache::Asset_Data none = asset_cache::get_asset_data_with_state(0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.state, Asset_State::None);
}

TEST_F(Asset_Cache_Test, FailedLoadStaysFailed) {
    gate.fail = true;
    asset_cache::Load_Result r = asset_cache::load_asset(dir + "/broken.fbx", false);
    asset_cache::Asset_Data d = wait_until_settled(r.handle);
    EXPECT_EQ(d.state, Asset_State::Failed);
    EXPECT_EQ(d.data, nullptr);
    // The loader would succeed from here on, yet a plain request gets the failed entry back and
    // starts no load, so the call count stays at 1.
    gate.fail = false;
    EXPECT_EQ(asset_cache::load_asset(dir + "/broken.fbx", false).handle, r.handle);
    EXPECT_EQ(asset_cache::get_asset_data_with_state(r.handle).state, Asset_State::Failed);
    EXPECT_EQ(gate.calls, 1);
}

TEST_F(Asset_Cache_Test, ReloadKeepsThePreviousDataUntilTheNewLoadEnds) {
    asset_cache::Load_Result r = asset_cache::load_asset(dir + "/reload.fbx", false);
    asset_cache::Asset_Data first = wait_until_settled(r.handle);
    ASSERT_EQ(first.state, Asset_State::Loaded);

    set_gate(false);
    asset_cache::Load_Result again = asset_cache::load_asset(dir + "/reload.fbx", true);
    EXPECT_EQ(again.handle, r.handle);
    asset_cache::Asset_Data during = asset_cache::get_asset_data_with_state(r.handle);
    EXPECT_EQ(during.state, Asset_State::Loading);
    // Callers polling through a reload keep the old data to work with, so Loading does not imply a
    // null pointer.
    EXPECT_EQ(during.data, first.data);
    set_gate(true);
    asset_cache::Asset_Data after = wait_until_settled(r.handle);
    EXPECT_EQ(after.state, Asset_State::Loaded);
    ASSERT_NE(after.data, first.data);
    EXPECT_TRUE(static_cast<Loaded*>(after.data)->reload);
    // The old record is not released: parts may still point into it.
    EXPECT_EQ(static_cast<Loaded*>(first.data)->path, dir + "/reload.fbx");
    EXPECT_EQ(gate.reloads, 1);
}

// Reloads asked for while a load still runs (a file picked again, a node
// that asks without waiting for the loader) do not race it: the entry has
// one load at a time, the load they supersede is released unseen, and the
// entry ends with a load begun after the last reload.
TEST_F(Asset_Cache_Test, AReloadDuringALoadSupersedesItAndReleasesItsResult) {
    struct Case {
        const char* name;
        bool loaded_before; // the entry held data when the reloads came
    } const cases[] = {{"first_load", false}, {"reload", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string file = dir + "/busy_" + k.name + ".fbx";
        asset_cache::Load_Result r;
        const void* previous = nullptr;
        if (k.loaded_before) {
            r = asset_cache::load_asset(file, false);
            previous = wait_until_settled(r.handle).data;
            ASSERT_NE(previous, nullptr);
        }
        const int calls_before = gate.calls;
        set_gate(false);
        // In the first row this is the entry's first load, in the second a reload of data already
        // held.
        const asset_cache::Load_Result in_flight = asset_cache::load_asset(file, k.loaded_before);
        if (!k.loaded_before) r = in_flight;
        EXPECT_EQ(in_flight.handle, r.handle);
        // The load in flight now waits at the gate; two more reloads come.
        while (gate.inside.load() == 0) platform::sleep_ms(1);
        // Both requests must come after the load has begun, hence the wait on `inside`; before
        // that there would be no running load to supersede.
        EXPECT_EQ(asset_cache::load_asset(file, true).handle, r.handle);
        EXPECT_EQ(asset_cache::load_asset(file, true).handle, r.handle);
        asset_cache::Asset_Data during = asset_cache::get_asset_data_with_state(r.handle);
        EXPECT_EQ(during.state, Asset_State::Loading);
        EXPECT_EQ(during.data, previous);
        set_gate(true);

        asset_cache::Asset_Data after = wait_until_settled(r.handle);
        ASSERT_EQ(after.state, Asset_State::Loaded);
        const auto* final_record = static_cast<const Loaded*>(after.data);
        ASSERT_NE(final_record, nullptr);
        EXPECT_TRUE(final_record->reload);
        EXPECT_EQ(gate.calls - calls_before, 2) << "the load in flight and one load for both reloads";
        // In the first row load 1 is superseded and load 2 kept. In the second, load 3 gives the
        // earlier data, load 4 is superseded and load 5 kept, so the released serial is
        // calls_before + 1 each time.
        EXPECT_EQ(final_record->serial, gate.calls.load()) << "the last load begun is the one kept";
        EXPECT_EQ(gate.most_inside.load(), 1) << "two loads of one entry ran at once";
        std::lock_guard lock(gate.mutex);
        ASSERT_EQ(gate.unloaded.size(), 1u) << "the superseded result is released, the kept one is not";
        EXPECT_NE(gate.unloaded[0], final_record);
        EXPECT_NE(gate.unloaded[0], previous) << "data a finished load stored stays";
        EXPECT_EQ(gate.unloaded[0]->serial, calls_before + 1);
        // The next row expects exactly one release of its own. The lock ends with this pass of the
        // loop, before that row's loads need the mutex.
        gate.unloaded.clear();
    }
}

// The request itself is accepted and gets a handle; the failure shows only in the state polled
// afterwards.
TEST_F(Asset_Cache_Test, WithoutAnImporterLoadsFail) {
    asset_cache::set_asset_loader(asset_cache::default_asset_loader());
    asset_cache::Load_Result r = asset_cache::load_asset(dir + "/no_importer.fbx", false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(wait_until_settled(r.handle).state, Asset_State::Failed);
}

TEST_F(Asset_Cache_Test, UnknownHandleStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected message is a regular expression, so its parentheses are escaped.
    EXPECT_DEATH(asset_cache::get_asset_data_with_state(1'000'000), "Invalid asset handle \\(1000000\\)");
}

} // namespace
