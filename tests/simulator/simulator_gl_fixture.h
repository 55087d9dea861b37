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

} // namespace simulator_test
