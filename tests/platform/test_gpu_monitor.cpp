// The GPU monitor through a fake backend, and the Linux sources over a fake
// sysfs and procfs tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/monitor/gpu_monitor.h"
#include "support/log_capture.h"

namespace {

using namespace platform;

// State of a pretend machine that the backend callbacks read through their data pointer, so a test
// can change a field between two monitor steps and the next query sees it. The entries of used
// pair with listed by index, so both need the same length before memory is queried.
struct Fake_Gpu {
    std::vector<Gpu_Device> listed;
    std::vector<uint64_t> used;      // per listed device
    int gl_device = -1;              // answered by gl_device_id, -1: unknown
    // At -1 an upload is still counted but no device's memory grows.
    int uploads_land_on = -1;        // which device's memory a probe upload grows
    int uploads = 0;
    uint64_t running = 0;            // 100 ns units
    int64_t counter = 0;             // ticks
    bool has_engine_time = true;
};

// The lambdas capture nothing and reach the fake through b.data, which holds its address: f has to
// outlive the backend and any monitor made from it.
Gpu_Backend fake_backend(Fake_Gpu& f) {
    Gpu_Backend b;
    b.data = &f;
    b.list_devices = [](void* d, std::vector<Gpu_Device>& out) { out = static_cast<Fake_Gpu*>(d)->listed; };
    b.gl_device_id = [](void* d, uint64_t& id) {
        auto* f = static_cast<Fake_Gpu*>(d);
        // Tested before the index is used, since -1 cast to size_t would index far past the end of
        // listed.
        if (f->gl_device < 0) return false;
        id = f->listed[size_t(f->gl_device)].id;
        return true;
    };
    b.query_memory = [](void* d, const Gpu_Device& dev, uint64_t& used, uint64_t& capacity) {
        auto* f = static_cast<Fake_Gpu*>(d);
        // Devices are matched by id, not by position or name; an id that is not listed returns
        // false and leaves both outputs as they were.
        for (size_t i = 0; i < f->listed.size(); i++)
            if (f->listed[i].id == dev.id) {
                used = f->used[i];
                capacity = 8ull << 30;
                return true;
            }
        return false;
    };
    b.query_engine_time = [](void* d, const Gpu_Device&, uint64_t& running) {
        auto* f = static_cast<Fake_Gpu*>(d);
        running = f->running;
        return f->has_engine_time;
    };
    b.counter = [](void* d) { return static_cast<Fake_Gpu*>(d)->counter; };
    // With this rate a counter tick equals a unit of running, so usage is simply the growth of
    // running divided by the growth of counter.
    b.frequency = [](void*) { return int64_t(10'000'000); }; // one tick per 100 ns
    b.upload_probe = [](void* d, uint64_t bytes) {
        auto* f = static_cast<Fake_Gpu*>(d);
        f->uploads++;
        if (f->uploads_land_on >= 0) f->used[size_t(f->uploads_land_on)] += bytes;
    };
    // Takes off the fixed GPU_PROBE_BYTES, whatever size was uploaded. The memory returns to its
    // start only if each upload had that size and is paired with one release; an extra release
    // could wrap the unsigned value.
    b.release_probe = [](void* d) {
        auto* f = static_cast<Fake_Gpu*>(d);
        if (f->uploads_land_on >= 0) f->used[size_t(f->uploads_land_on)] -= GPU_PROBE_BYTES;
    };
    return b;
}

Gpu_Device device(const char* name, uint64_t id) {
    Gpu_Device d;
    d.name = name;
    d.id = id;
    return d;
}

// With an empty device list there is nothing whose memory could grow, so the attempts must pass
// without an upload. The capture is made before the init call because the messages are logged
// during it.
TEST(GpuMonitor, NoAdapterMeansTenAttemptsNoUploadAndInactive) {
    Fake_Gpu f;
    Gpu_Monitor m;
    test_support::Log_Capture log;
    init_gpu_monitor(m, fake_backend(f));
    EXPECT_EQ(f.uploads, 0);
    int attempts = 0;
    for (auto& e : log.entries) attempts += e.message.starts_with("Device fallback attempt");
    EXPECT_EQ(attempts, 10);
    EXPECT_TRUE(log.contains("Device fallback attempt 9"));
    EXPECT_TRUE(log.contains("Could not detect device."));
    EXPECT_FALSE(gpu_monitor_active(m));
    EXPECT_FALSE(gpu_monitor_step(m).valid);
}

TEST(GpuMonitor, ProbePicksTheAdapterWhoseMemoryGrows) {
    Fake_Gpu f;
    f.listed = {device("A", 1), device("B", 2)};
    // B starts with far less memory in use than A, so picking the largest amount would give A;
    // only comparing each device before and after the upload gives B.
    f.used = {1ull << 30, 10ull << 20}; // A already holds more than 256 MiB
    f.uploads_land_on = 1;
    Gpu_Monitor m;
    test_support::Log_Capture log;
    init_gpu_monitor(m, fake_backend(f));
    EXPECT_EQ(m.detected, 1);
    EXPECT_EQ(f.uploads, 1);
    EXPECT_TRUE(log.contains("Detected Device: \"B\"."));
    EXPECT_EQ(f.used[1], 10ull << 20); // the probe memory was released

    // Nobody's memory grows: ten attempts, then nothing.
    Fake_Gpu g;
    g.listed = {device("A", 1)};
    g.used = {0};
    init_gpu_monitor(m, fake_backend(g));
    // uploads_land_on stays -1, so each attempt uploads once and finds no growth. The monitor is
    // reused from the first half, which also shows that init clears the device detected there.
    EXPECT_EQ(g.uploads, 10);
    EXPECT_FALSE(gpu_monitor_active(m));
}

TEST(GpuMonitor, DriverIdentifierNeedsNoUpload) {
    Fake_Gpu f;
    f.listed = {device("A", 1), device("B", 2)};
    f.used = {0, 0};
    // The driver's answer, id 2, must be mapped back to index 1. No device grows on an upload
    // here, so probing could not have given this result.
    f.gl_device = 1;
    Gpu_Monitor m;
    init_gpu_monitor(m, fake_backend(f));
    EXPECT_EQ(m.detected, 1);
    EXPECT_EQ(f.uploads, 0);
}

TEST(GpuMonitor, MemoryAndUsageArithmetic) {
    Fake_Gpu f;
    f.listed = {device("A", 1)};
    f.used = {100};
    f.gl_device = 0;
    Gpu_Monitor m;
    init_gpu_monitor(m, fake_backend(f));
    ASSERT_TRUE(gpu_monitor_active(m));

    struct Step {
        uint64_t used;
        int64_t counter;
        uint64_t running;
        int64_t diff;
        double current, average;
    };
    // Frequency 10^7 ticks/s: one tick is one running-time unit.
    const Step steps[] = {
        {100, 1000, 0, 100, 0, 0},                   // first update: usage samples only
        {150, 2000, 500, 50, 0.5, 0},                // half busy
        {150, 3000, 1500, 50, 1.0, 0},               // diff keeps its last non-zero value
        {120, 3001, 1501, -30, 1.0, 0},              // counter difference 1 counts as 1
        {120, 3001, 1502, -30, 1.0, 0},              // difference 0 as well
        {120, 10'001'001, 2'501'000, -30, 0.25, 0.25}, // more than a second: the window closes
        {120, 10'002'001, 2'502'000, -30, 1.0, 0.25},  // the average waits for the next second
    };
    // The order of the steps matters, because the monitor compares each with the one before. Step
    // two: running grows by 500 over 1000 ticks, giving 0.5. Step five: running grows by 1 over 0
    // ticks, divided by 1 instead, giving 1.0. Step six: 2,499,498 over 9,998,000 gives 0.25, and
    // the window since the first step is 10,000,001 ticks, one more than a second, so the average
    // becomes 2,501,000 / 10,000,001.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.counter);
        f.used[0] = s.used;
        f.counter = s.counter;
        f.running = s.running;
        Gpu_Snapshot snap = gpu_monitor_step(m);
        ASSERT_TRUE(snap.valid);
        EXPECT_EQ(snap.name, "A");
        EXPECT_EQ(snap.used, s.used);
        EXPECT_EQ(snap.capacity, 8ull << 30);
        EXPECT_EQ(snap.diff, s.diff);
        // The expected values are rounded, for instance 0.25 for an average of about 0.2501, hence
        // the tolerance.
        EXPECT_NEAR(snap.current_usage, s.current, 1e-3);
        EXPECT_NEAR(snap.average_usage, s.average, 1e-3);
    }

    // Without engine times the usage stays as it was; memory still updates.
    f.has_engine_time = false;
    f.used[0] = 500;
    Gpu_Snapshot snap = gpu_monitor_step(m);
    EXPECT_EQ(snap.used, 500u);
    // Counter and running have not moved since the last step, so using this sample would give 0 /
    // 1 = 0; staying at 1.0 shows that the false return made the monitor skip it.
    EXPECT_NEAR(snap.current_usage, 1.0, 1e-3);
}

TEST(GpuMonitor, DrmFdinfo) {
    const char* amd = "pos:\t0\nflags:\t02100002\ndrm-driver:\tamdgpu\ndrm-pdev:\t0000:03:00.0\n"
                      "drm-client-id:\t7\ndrm-memory-vram:\t1024 KiB\ndrm-engine-gfx:\t123456 ns\n"
                      "drm-engine-compute:\t99 ns\n";
    uint64_t ns = 0;
    EXPECT_TRUE(parse_drm_fdinfo_engine_time(amd, "0000:03:00.0", ns));
    // Only the gfx engine's time is taken; the 99 ns of the compute engine are not added.
    EXPECT_EQ(ns, 123456u);
    // Three refusals follow: a descriptor of an adapter at another PCI address, one with no DRM
    // keys, and a time that is not a number.
    EXPECT_FALSE(parse_drm_fdinfo_engine_time(amd, "0000:04:00.0", ns));
    EXPECT_FALSE(parse_drm_fdinfo_engine_time("pos:\t0\nflags:\t0\n", "0000:03:00.0", ns));
    EXPECT_FALSE(parse_drm_fdinfo_engine_time("drm-pdev:\t0000:03:00.0\ndrm-engine-gfx:\tlots ns\n", "0000:03:00.0", ns));
}

TEST(GpuMonitor, LinuxSourcesOverAFakeTree) {
    char pattern[] = "/tmp/mv-gpu-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array and root
    // is copied from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    auto write = [&](const std::string& path, const std::string& text) {
        // The paths are joined as strings because they start with a slash: joining them with the
        // path operator would drop root and point at the real /sys and /proc.
        std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
        std::ofstream(root + path) << text;
    };
    write("/sys/class/drm/card1/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\nPCI_SLOT_NAME=0000:03:00.0\n");
    write("/sys/class/drm/card1/device/vendor", "0x1002\n");
    write("/sys/class/drm/card1/device/device", "0x73bf\n");
    write("/sys/class/drm/card1/device/mem_info_vram_used", "268435456\n");
    write("/sys/class/drm/card1/device/mem_info_vram_total", "17163091968\n");
    write("/sys/class/drm/card0/device/uevent", "DRIVER=simple-framebuffer\n"); // not PCI: left out
    write("/sys/class/drm/card1-DP-1/status", "connected\n");                   // a connector
    // Two descriptors on the same adapter, whose times are summed: 1000 + 500 = 1500 ns.
    // Descriptor 7 has no DRM keys and adds nothing.
    write("/proc/self/fdinfo/5", "drm-pdev:\t0000:03:00.0\ndrm-engine-gfx:\t1000 ns\n");
    write("/proc/self/fdinfo/6", "drm-pdev:\t0000:03:00.0\ndrm-engine-gfx:\t500 ns\n");
    write("/proc/self/fdinfo/7", "pos:\t0\n");

    Linux_Gpu_Backend_Data data;
    data.sys_root = root + "/sys";
    data.proc_root = root + "/proc";
    // This test makes no GL context, so the backend is told to do without one.
    data.use_gl = false;
    Gpu_Backend b = linux_gpu_backend(data);
    std::vector<Gpu_Device> list;
    b.list_devices(b.data, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "amdgpu 1002:73bf (0000:03:00.0)");
    EXPECT_EQ(list[0].vendor, 0x1002u);
    uint64_t used = 0, capacity = 0, running = 0;
    ASSERT_TRUE(b.query_memory(b.data, list[0], used, capacity));
    EXPECT_EQ(used, 268435456u);
    EXPECT_EQ(capacity, 17163091968u);
    ASSERT_TRUE(b.query_engine_time(b.data, list[0], running));
    EXPECT_EQ(running, 15u); // 1500 ns in 100 ns units
    std::filesystem::remove_all(root);
}

} // namespace
