// The GPU monitor: adapter detection, per-frame figures, and the Linux
// backend over sysfs, procfs and NVX_gpu_memory_info.
//
// [SECTION] Monitor
// [SECTION] Linux backend

#include "platform/monitor/gpu_monitor.h"

#include <dirent.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>

#include "base/context.h"
#include "base/hash.h"
#include "platform/platform.h"

namespace platform {

// [SECTION] Monitor

namespace {

// The casts match %llu and %llx, since uint64_t is unsigned long on 64-bit Linux.
void log_device(int index, const Gpu_Device& d) {
    LOG_DEBUG("%d: {name: \"%s\", path: \"%s\", id: %016llx, used: %llu, capacity: %llu}", index, d.name.c_str(),
              d.path.c_str(), (unsigned long long)d.id, (unsigned long long)d.used, (unsigned long long)d.capacity);
}

// Finds the GL context's adapter by its effect: records each device's used memory, makes
// GPU_PROBE_BYTES resident through the backend, and returns the first device in list order that
// grew by at least that much. With a baseline of 1 GiB, a reading of 1.25 GiB or more is a hit.
// Returns -1 when no attempt finds one.
int detect_by_probe(Gpu_Monitor& m) {
    for (int attempt = 0; attempt < GPU_FALLBACK_ATTEMPTS; attempt++) {
        LOG_DEBUG("Device fallback attempt %d", attempt);
        // Nothing to measure: no memory is made resident for nobody to see.
        if (m.devices.empty() || !m.backend.upload_probe) continue;
        std::vector<uint64_t> baseline;
        for (Gpu_Device& d : m.devices) {
            update_device(m, d);
            // Index i here belongs to m.devices[i]. Where memory cannot be read, `used` keeps its
            // old value, so that device shows no growth and cannot be chosen.
            baseline.push_back(d.used);
        }
        m.backend.upload_probe(m.backend.data, GPU_PROBE_BYTES);
        int found = -1;
        for (size_t i = 0; i < m.devices.size() && found < 0; i++) {
            update_device(m, m.devices[i]);
            // The first test keeps the unsigned subtraction from wrapping: memory that shrank
            // meanwhile would otherwise look like enormous growth.
            if (m.devices[i].used >= baseline[i] && m.devices[i].used - baseline[i] >= GPU_PROBE_BYTES) found = int(i);
        }
        // Released before the result is looked at, so a hit leaves no probe memory behind and a
        // miss starts the next attempt with a fresh upload.
        if (m.backend.release_probe) m.backend.release_probe(m.backend.data);
        if (found >= 0) return found;
    }
    return -1;
}

} // namespace

void init_gpu_monitor(Gpu_Monitor& m, const Gpu_Backend& backend) {
    // Starting from a fresh record also sets frequency to 0, which makes the next usage update
    // take new starting samples.
    m = Gpu_Monitor{};
    m.backend = backend;
    if (backend.list_devices) backend.list_devices(backend.data, m.devices);

    uint64_t gl_id = 0;
    if (backend.gl_device_id && backend.gl_device_id(backend.data, gl_id)) {
        for (size_t i = 0; i < m.devices.size(); i++)
            if (m.devices[i].id == gl_id) {
                m.detected = int(i);
                break;
            }
    }
    // Reached with -1 both when the driver gives no identifier and when its identifier matches no
    // listed device.
    if (m.detected < 0) m.detected = detect_by_probe(m);

    for (size_t i = 0; i < m.devices.size(); i++) log_device(int(i), m.devices[i]);
    if (m.detected >= 0) LOG_INFO("Detected Device: \"%s\".", m.devices[size_t(m.detected)].name.c_str());
    else LOG_INFO("Could not detect device.");
}

// The upper bound matters if `devices` is changed after detection; gpu_monitor_step relies on this
// check before it indexes.
bool gpu_monitor_active(const Gpu_Monitor& m) { return m.detected >= 0 && m.detected < int(m.devices.size()); }

// Memory and usage are refreshed independently, so a missing source leaves only its own figures
// unchanged. Usage is the growth of engine time divided by the growth of the counter since the
// previous call. Those samples live in the monitor and not in the device, so updates of different
// devices share them.
void update_device(Gpu_Monitor& m, Gpu_Device& d) {
    const Gpu_Backend& b = m.backend;
    uint64_t used = d.used, capacity = d.capacity;
    if (b.query_memory && b.query_memory(b.data, d, used, capacity)) {
        // The unsigned difference converts to a signed change: from 500 to 300 bytes gives -200.
        // An unchanged reading leaves the previous diff in place.
        if (used != d.used) d.diff = int64_t(used - d.used);
        d.used = used;
        d.capacity = capacity;
    }

    // Usage needs this process's engine time and a counter; without them
    // the figures keep their last values.
    uint64_t running = 0;
    if (!b.query_engine_time || !b.counter || !b.frequency || !b.query_engine_time(b.data, d, running)) return;
    int64_t counter = b.counter(b.data);
    // Zero marks that no sample exists yet. The first call only stores the starting points,
    // because a rate needs two samples; the lower limit of 1 on the frequency keeps this branch
    // from being taken again.
    if (m.frequency == 0) {
        m.frequency = std::max<int64_t>(b.frequency(b.data), 1);
        m.last_counter = m.window_counter = counter;
        m.last_running = m.window_running = running;
        d.current_usage = d.average_usage = 0;
        return;
    }
    // At 1,000,000,000 ticks per second this is 100 ticks per unit. If running grows by 50,000
    // units (5 ms) while the counter advances 10,000,000 ticks (10 ms), usage is 50,000 * 100 /
    // 10,000,000 = 0.5.
    double ticks_per_unit = double(m.frequency) / 1e7; // running time is in 100 ns units
    int64_t elapsed = counter - m.last_counter;
    // Keeps the divisor positive when two updates fall on the same counter value.
    if (elapsed < 2) elapsed = 1;
    d.current_usage = double(int64_t(running - m.last_running)) * ticks_per_unit / double(elapsed);
    // The average changes only when more than one second of ticks has passed since the window
    // began; then a new window starts at this sample.
    if (counter - m.window_counter > m.frequency) {
        d.average_usage =
            double(int64_t(running - m.window_running)) * ticks_per_unit / double(counter - m.window_counter);
        m.window_counter = counter;
        m.window_running = running;
    }
    m.last_counter = counter;
    m.last_running = running;
}

// Returns a default snapshot, with valid false, while no device is detected. Otherwise valid is
// true even if a source could not be read this time, and the figures are then the last known ones.
Gpu_Snapshot gpu_monitor_step(Gpu_Monitor& m) {
    Gpu_Snapshot s;
    if (!gpu_monitor_active(m)) return s;
    Gpu_Device& d = m.devices[size_t(m.detected)];
    update_device(m, d);
    s.name = d.name;
    s.used = d.used;
    s.capacity = d.capacity;
    s.diff = d.diff;
    s.current_usage = d.current_usage;
    s.average_usage = d.average_usage;
    s.valid = true;
    return s;
}

// [SECTION] Linux backend

namespace {

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Reads a file holding one number, decimal or with a "0x" prefix: "0x1002\n" gives 4098. Empty
// text, trailing characters and overflow return false.
bool read_u64_file(const std::string& path, uint64_t& out) {
    std::string text;
    if (!read_entire_file(path, text)) return false;
    std::string_view t = trim_line(text);
    int base = 10;
    if (t.starts_with("0x")) {
        t.remove_prefix(2);
        base = 16;
    }
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), out, base);
    return error == std::errc() && end == t.data() + t.size() && !t.empty();
}

// The value of "KEY=" in a uevent text.
std::string uevent_value(std::string_view text, std::string_view key) {
    // Goes line by line and requires '=' right after the key, so "DRIVER" does not match a line
    // such as "DRIVER_X=1". An absent key gives an empty string, the same as an empty value.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        start = end + 1;
    }
    return {};
}

// Accepts "card0" but not connector entries such as "card0-DP-1". The bare "card" is refused
// separately, because all_of is true for an empty range.
bool is_card_name(std::string_view name) {
    if (!name.starts_with("card") || name.size() == 4) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void linux_list_devices(void* data, std::vector<Gpu_Device>& out) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    std::string root = d->sys_root + "/class/drm";
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        LOG_DEBUG("No DRM devices: %s cannot be read", root.c_str());
        return;
    }
    std::vector<std::string> cards;
    while (dirent* e = readdir(dir))
        if (is_card_name(e->d_name)) cards.push_back(e->d_name);
    closedir(dir);
    // Shorter names first gives numeric order: card2 comes before card10, which plain text order
    // would reverse. readdir promises no order of its own.
    std::sort(cards.begin(), cards.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& card : cards) {
        Gpu_Device device;
        device.path = root + "/" + card;
        std::string uevent;
        if (!read_entire_file(device.path + "/device/uevent", uevent)) continue;
        device.pci_slot = uevent_value(uevent, "PCI_SLOT_NAME");
        if (device.pci_slot.empty()) continue; // not a PCI adapter (a virtual or firmware display)
        std::string driver = uevent_value(uevent, "DRIVER");
        // The read results are ignored on purpose of naming only: a missing file leaves 0, and the
        // adapter is still listed.
        uint64_t vendor = 0, id = 0;
        read_u64_file(device.path + "/device/vendor", vendor);
        read_u64_file(device.path + "/device/device", id);
        device.vendor = uint32_t(vendor);
        device.name = base::format("%s %04llx:%04llx (%s)", driver.empty() ? card.c_str() : driver.c_str(),
                                   (unsigned long long)vendor, (unsigned long long)id, device.pci_slot.c_str());
        device.id = base::fnv1a_64(device.pci_slot);
        out.push_back(std::move(device));
    }
}

// A core profile has no single extension string, so the names are asked for one by one. The count
// stays 0 if the query fails.
bool has_gl_extension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::string_view(e) == name) return true;
    }
    return false;
}

// Logs which extensions are present and returns false on every path, which sends init_gpu_monitor
// on to the probe.
bool linux_gl_device_id(void* data, uint64_t&) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    if (!d->use_gl) return false;
    // The device-identifier query of these extensions names Windows adapters;
    // Linux drivers do not report a PCI slot through GL, so detection goes
    // by the probe upload.
    for (const char* name : {"GL_EXT_external_objects", "GL_EXT_semaphore", "GL_EXT_memory_object_win32",
                             "GL_EXT_semaphore_win32"})
        LOG_DEBUG("%s: %s", name, has_gl_extension(name) ? "true" : "false");
    return false;
}

constexpr uint32_t VENDOR_NVIDIA = 0x10de;
constexpr GLenum GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX = 0x9048;
constexpr GLenum GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX = 0x9049;

bool linux_query_memory(void* data, const Gpu_Device& device, uint64_t& used, uint64_t& capacity) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    // Read into locals so that the caller's values stay untouched when only one of the two files
    // can be read.
    uint64_t u = 0, t = 0;
    if (read_u64_file(device.path + "/device/mem_info_vram_used", u) &&
        read_u64_file(device.path + "/device/mem_info_vram_total", t)) { // amdgpu
        used = u;
        capacity = t;
        return true;
    }
    if (d->use_gl && device.vendor == VENDOR_NVIDIA && epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint total_kib = 0, available_kib = 0;
        glGetIntegerv(GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &total_kib);
        glGetIntegerv(GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &available_kib);
        if (total_kib <= 0) return false;
        // The extension reports KiB, so 8,388,608 becomes 8 GiB in bytes. It gives free memory, so
        // use is total less available, held at 0 or above.
        capacity = uint64_t(total_kib) * 1024;
        used = uint64_t(std::max(0, total_kib - available_kib)) * 1024;
        return true;
    }
    return false;
}

// Adds up the engine time of each open descriptor of this process whose fdinfo names the device's
// PCI slot. False when none does, which leaves the usage figures as they were.
bool linux_query_engine_time(void* data, const Gpu_Device& device, uint64_t& running) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    std::string folder = d->proc_root + "/self/fdinfo";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    uint64_t total_ns = 0;
    bool any = false;
    std::string text;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        text.clear();
        if (!read_entire_file(folder + "/" + e->d_name, text)) continue;
        uint64_t ns = 0;
        if (parse_drm_fdinfo_engine_time(text, device.pci_slot, ns)) {
            total_ns += ns;
            any = true;
        }
    }
    closedir(dir);
    if (!any) return false;
    // Nanoseconds to 100 ns units, divided once after summing so that the remainders of single
    // descriptors are not lost.
    running = total_ns / 100;
    return true;
}

int64_t linux_counter(void*) { return monotonic_ns(); }
int64_t linux_frequency(void*) { return 1'000'000'000; }

// The buffer's name stays in probe_buffer until linux_release_probe deletes it, so each upload
// needs its release before the next.
void linux_upload_probe(void* data, uint64_t bytes) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    if (!d->use_gl) return;
    glGenBuffers(1, &d->probe_buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, d->probe_buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    // Clearing on the GPU makes the memory resident without a 256 MiB
    // block of zeroes on the CPU side.
    glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
    glFlush();
}

void linux_release_probe(void* data) {
    auto* d = static_cast<Linux_Gpu_Backend_Data*>(data);
    if (!d->use_gl || !d->probe_buffer) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glDeleteBuffers(1, &d->probe_buffer);
    // Zero makes a second release do nothing.
    d->probe_buffer = 0;
    glFlush();
}

} // namespace

// The slot is compared only at the end, so the drm-pdev line may come before or after the engine
// lines. `ns` is written only on success.
bool parse_drm_fdinfo_engine_time(std::string_view text, std::string_view pci_slot, uint64_t& ns) {
    bool slot_matches = false;
    bool found = false;
    uint64_t value = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Splitting at the first colon keeps the colons inside a slot such as "0000:03:00.0" in
        // the value.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        std::string_view rest = trim_line(line.substr(colon + 1));
        if (key == "drm-pdev") slot_matches = rest == pci_slot;
        else if (key.starts_with("drm-engine-") && !key.starts_with("drm-engine-capacity-") && !found) {
            // Only whole numbers followed by " ns" count: "1500 ns" gives 1500. A line that fails
            // leaves found false, so a later engine line can still supply the time.
            if (!rest.ends_with(" ns")) continue;
            rest.remove_suffix(3);
            auto [p, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            found = error == std::errc() && p == rest.data() + rest.size();
        }
    }
    if (!slot_matches || !found) return false;
    ns = value;
    return true;
}

// The backend keeps a pointer to `data`, and a monitor copies that pointer, so `data` must outlive
// both.
Gpu_Backend linux_gpu_backend(Linux_Gpu_Backend_Data& data) {
    Gpu_Backend b;
    b.data = &data;
    b.list_devices = linux_list_devices;
    b.gl_device_id = linux_gl_device_id;
    b.query_memory = linux_query_memory;
    b.query_engine_time = linux_query_engine_time;
    b.counter = linux_counter;
    b.frequency = linux_frequency;
    b.upload_probe = linux_upload_probe;
    b.release_probe = linux_release_probe;
    return b;
}

} // namespace platform
