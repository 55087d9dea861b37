// The program's side of the VDB bridge: vdb_init and vdb_export load the
// bridge's module on first use (bridge_module.h) and call through its table.

#include "vdb/bridge_module.h"

#include <dlfcn.h>

#include <cerrno>
#include <mutex>

#include "base/context.h"
#include "platform/platform.h"

namespace vdb {

namespace {

static_assert(VDB_BRIDGE_LOG_WARNING == int32_t(base::Logger_Level::Warning) &&
              VDB_BRIDGE_LOG_ERROR == int32_t(base::Logger_Level::Error));

void host_log(int32_t level, const char* text) {
    base::log_at(base::Logger_Level(level), MV_HERE, "%s", text ? text : "");
}

const Vdb_Bridge_Host bridge_host{host_log};

// RTLD_DEEPBIND: the module and its libraries find their symbols in their
// own scope first instead of after every library the program links (some
// seventy). The VDB library's tens of thousands of relocations then take
// half the time (about 50 ms instead of 100), and the loader's lock, which
// the GL driver needs to link the programs of an export's first frames,
// is held that much less. Nothing crosses the bridge but its C table, the
// log callback and the caller's settings, so the module may bind to other
// copies of a symbol than the program does (libc's malloc rather than a
// preloaded allocator's, say): each side frees only what it allocated. The
// address and thread sanitizers' runtimes refuse the flag (GCC names them
// with macros, Clang with __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MV_VDB_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MV_VDB_SANITIZER_RUNTIME 1
#endif
#endif
#ifdef MV_VDB_SANITIZER_RUNTIME
constexpr int module_binding_flags = 0;
#else
constexpr int module_binding_flags = RTLD_DEEPBIND;
#endif

// The program's bridge, loaded and initialised once; null with `error` set
// when no module could be loaded.
struct Program_Bridge {
    std::once_flag once;
    const Vdb_Bridge_Vtable* table = nullptr;
    std::string error;
};

Program_Bridge& program_bridge() {
    static Program_Bridge b;
    return b;
}

const Vdb_Bridge_Vtable* ensure_program_bridge() {
    Program_Bridge& b = program_bridge();
    std::call_once(b.once, [&b] {
        std::string tried;
        for (const std::string& path : vdb_bridge_paths()) {
            Vdb_Bridge_Load load = load_vdb_bridge(path);
            if (load.table) {
                b.table = load.table;
                b.table->init();
                return;
            }
            tried += (tried.empty() ? "" : "; ") + load.error;
        }
        b.error = tried;
        LOG_ERROR("The VDB library could not be loaded, so no VDB file can be written: %s", b.error.c_str());
    });
    return b.table;
}

} // namespace

Vdb_Bridge_Load load_vdb_bridge(const std::string& path) {
    Vdb_Bridge_Load out;
    // RTLD_NOW: a module that needs a symbol its libraries lack fails here,
    // with the loader's message; bound lazily, the first call to it would
    // end the process. (A missing library fails here either way.)
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | module_binding_flags);
    if (!module) {
        const char* why = dlerror();
        out.error = why ? why : path + ": cannot be loaded";
        return out;
    }
    auto open = reinterpret_cast<Vdb_Bridge_Open>(dlsym(module, VDB_BRIDGE_ENTRY));
    const Vdb_Bridge_Vtable* table = open ? open(&bridge_host) : nullptr;
    if (!table) {
        out.error = path + ": not the VDB bridge (no " + VDB_BRIDGE_ENTRY + ")";
    } else if (table->interface_version != VDB_BRIDGE_INTERFACE_VERSION || table->table_size != sizeof(Vdb_Bridge_Vtable) ||
               !table->init || !table->export_frame) {
        out.error = path + ": a VDB bridge of another build (interface " + std::to_string(table->interface_version) +
                    ", this program needs " + std::to_string(VDB_BRIDGE_INTERFACE_VERSION) + ")";
    } else {
        out.table = table;
        return out;
    }
    dlclose(module);
    return out;
}

std::vector<std::string> vdb_bridge_paths() {
    const std::string& program = platform::get_app_directory();
    return {program + "/" + VDB_BRIDGE_MODULE_FILE, program + "/" + VDB_BRIDGE_INSTALLED_MODULE};
}

void vdb_init() { ensure_program_bridge(); }

bool vdb_export(const VDB_Export_Settings* settings) {
    const Vdb_Bridge_Vtable* table = ensure_program_bridge();
    if (!table) {
        LOG_ERROR("VDB export to %s failed: the VDB library is not loaded (%s)",
                  settings && settings->path ? settings->path : "", program_bridge().error.c_str());
        errno = ELIBACC;
        return false;
    }
    return table->export_frame(settings);
}

} // namespace vdb
