#pragma once
// The GPU monitor: finds the display adapter the OpenGL context runs on and
// measures, every frame, its video memory in use and available and the
// share of time its first engine spends on this process.
//
// [SECTION] Records
// [SECTION] Backends
// [SECTION] Monitor
//
// On Linux the adapters come from /sys/class/drm, memory from the vendor
// sources that exist (amdgpu's sysfs counters, NVX_gpu_memory_info), and
// usage from the DRM fdinfo engine times of this process. When nothing is
// available (a software renderer such as llvmpipe) no adapter is found and
// the monitor stays inactive.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// [SECTION] Records

struct Gpu_Device {
    std::string name; // "amdgpu 1002:73bf (0000:03:00.0)"
    std::string path; // the adapter's sysfs folder
    uint64_t id = 0;  // identifies the adapter (its PCI slot); compared whole
    int64_t diff = 0; // the last non-zero change of `used` between two updates
    uint64_t used = 0;     // bytes resident in the adapter's own memory
    uint64_t capacity = 0; // bytes of the adapter's own memory
    double current_usage = 0; // busy fraction of engine 0 for this process since the previous update
    double average_usage = 0; // the same over the last window of at least one second
    // Backend-specific: the PCI slot ("0000:03:00.0") and the vendor id.
    std::string pci_slot;
    uint32_t vendor = 0;
};

// What the viewport statistics show; `valid` is false on frames without an update.
struct Gpu_Snapshot {
    std::string name;
    uint64_t used = 0;
    uint64_t capacity = 0;
    int64_t diff = 0;
    double current_usage = 0;
    double average_usage = 0;
    bool valid = false;
};

// [SECTION] Backends
// Where the figures come from. Every procedure may be null (that source is
// then missing).

struct Gpu_Backend {
    void* data = nullptr;
    // Lists the adapters (the monitor fills only name, path, id, pci_slot, vendor).
    void (*list_devices)(void* data, std::vector<Gpu_Device>& out) = nullptr;
    // The identifier of the adapter the GL context runs on, when the driver
    // tells; false otherwise.
    bool (*gl_device_id)(void* data, uint64_t& id) = nullptr;
    // Memory of one adapter; false when it cannot be read.
    bool (*query_memory)(void* data, const Gpu_Device& device, uint64_t& used, uint64_t& capacity) = nullptr;
    // This process's running time on the adapter's engine 0, in 100 ns units.
    bool (*query_engine_time)(void* data, const Gpu_Device& device, uint64_t& running) = nullptr;
    // A counter and its ticks per second.
    int64_t (*counter)(void* data) = nullptr;
    int64_t (*frequency)(void* data) = nullptr;
    // Makes `bytes` of GPU memory resident (and flushes), then releases it.
    void (*upload_probe)(void* data, uint64_t bytes) = nullptr;
    void (*release_probe)(void* data) = nullptr;
};

// The Linux backend over sysfs and procfs under `sys_root` and `proc_root`
// ("/sys" and "/proc" for the system); memory of NVIDIA adapters and the
// probe upload use the GL context current on this thread.
struct Linux_Gpu_Backend_Data {
    std::string sys_root = "/sys";
    std::string proc_root = "/proc";
    bool use_gl = true; // false: no GL calls (tests without a context)
    unsigned probe_buffer = 0;
};
Gpu_Backend linux_gpu_backend(Linux_Gpu_Backend_Data& data);

// Parsers of the Linux sources, for tests.
// The summed time in nanoseconds of the first "drm-engine-*" key of an
// fdinfo text whose "drm-pdev" is `pci_slot`; false when it is another
// adapter's or holds no engine time.
bool parse_drm_fdinfo_engine_time(std::string_view fdinfo, std::string_view pci_slot, uint64_t& ns);

// [SECTION] Monitor

inline constexpr uint64_t GPU_PROBE_BYTES = 268'435'456; // 256 MiB
inline constexpr int GPU_FALLBACK_ATTEMPTS = 10;

struct Gpu_Monitor {
    Gpu_Backend backend;
    std::vector<Gpu_Device> devices;
    int detected = -1; // index into `devices`, -1 when none
    // Usage samples, one set for the process.
    int64_t frequency = 0; // 0 until the first update
    int64_t last_counter = 0;
    uint64_t last_running = 0;
    int64_t window_counter = 0;
    uint64_t window_running = 0;
};

// Lists the adapters and detects the one the GL context runs on: by the
// driver's identifier when it tells, otherwise by making 256 MiB resident and
// seeing whose memory grows (up to ten attempts). Logs the device list and
// "Detected Device: <name>." or "Could not detect device.".
void init_gpu_monitor(Gpu_Monitor& monitor, const Gpu_Backend& backend);
bool gpu_monitor_active(const Gpu_Monitor& monitor);
// Refreshes one device's figures.
void update_device(Gpu_Monitor& monitor, Gpu_Device& device);
// The per-frame step: updates the detected device and returns its snapshot
// (invalid while the monitor is inactive).
Gpu_Snapshot gpu_monitor_step(Gpu_Monitor& monitor);

} // namespace platform
