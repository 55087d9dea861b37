#pragma once
// One simulator context per test process, initialised once on the headless
// GL context (the utility programs compiled, every chain created), with a
// small particle pool. Also: a throwing assertion handler for failure paths and a
// recording profiler.

#include <memory>
#include <string>
#include <vector>

#include "simulator/context.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace simulator_test {

// What an assertion or panic would have ended the program with.
struct Fatal {
    std::string prefix;
    std::string message;
};

// Makes assertion failures of this thread throw Fatal while in scope.
struct Throwing_Assertions {
    base::Assertion_Failure_Proc previous;
    Throwing_Assertions();
    ~Throwing_Assertions();
};

struct Zone_Event {
    bool begin;
    std::string name;
};

struct Recording_Profiler {
    std::vector<Zone_Event> events;
    simulator::Profiler_Interface interface();
};

class Simulator_Gl_Test : public test_support::Gl_Test {
protected:
    // Initialises the shared context on first use, inside a test, so GL
    // errors during start-up fail that test.
    void SetUp() override;
    static simulator::Simulator_Context& ctx() { return *shared; }

    static inline std::unique_ptr<simulator::Simulator_Context> shared;
    static inline std::vector<test_support::Log_Entry> init_log;
    static inline std::vector<double> init_progress;
};

// A small particle pool and only the kernels the tests dispatch, so each
// test process starts quickly; the full table is compiled by its own test.
simulator::Context_Options test_context_options();

// A context that shares the GL context but has its own shader cache (the
// given files) and an empty program table.
std::unique_ptr<simulator::Simulator_Context> make_custom_context(
    const std::vector<std::pair<std::string, std::string>>& files, std::string base = "/nonexistent-shader-root");

// Compiles `body` (a compute shader that includes shared files) through the
// shader cache of the built-in tree, so the probe sees exactly what the
// programs see, into the table entry `slot` of a context of its own. The
// shape limit `shape_limit` replaces COOL_COMPILE_TIME_CONSTANT0.
std::unique_ptr<simulator::Simulator_Context> compile_probe(const std::string& body, simulator::Program_Type slot,
                                                            int64_t shape_limit = simulator::shape_limit_small);

// A shader-storage buffer bound at `binding`, filled from `data`.
struct Probe_Storage {
    uint32_t buffer = 0;
    Probe_Storage(uint32_t binding, const void* data, size_t bytes);
    ~Probe_Storage();
    Probe_Storage(const Probe_Storage&) = delete;
    Probe_Storage& operator=(const Probe_Storage&) = delete;
    void read(void* data, size_t bytes) const;
};

} // namespace simulator_test
