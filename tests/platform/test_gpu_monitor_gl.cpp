// The GPU monitor's Linux backend on the test's GL context (llvmpipe here:
// no adapter, so nothing is detected and nothing is uploaded).

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "platform/monitor/gpu_monitor.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

using Gpu_Monitor_Gl_Test = test_support::Gl_Test;

int uploads = 0;
platform::Gpu_Backend real;

TEST_F(Gpu_Monitor_Gl_Test, SoftwareRendererIsNotDetected) {
    platform::Linux_Gpu_Backend_Data data;
    real = platform::linux_gpu_backend(data);
    std::vector<platform::Gpu_Device> listed;
    real.list_devices(real.data, listed);
    if (!listed.empty()) GTEST_SKIP() << "this machine has a DRM adapter";

    platform::Gpu_Backend counting = real;
    counting.upload_probe = [](void* d, uint64_t bytes) {
        uploads++;
        real.upload_probe(d, bytes);
    };
    platform::Gpu_Monitor monitor;
    test_support::Log_Capture log;
    platform::init_gpu_monitor(monitor, counting);
    EXPECT_EQ(uploads, 0);
    // Each extension line reports what the context itself lists.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    std::set<std::string> listed_extensions;
    for (GLint i = 0; i < count; i++)
        listed_extensions.insert(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
    for (const char* name : {"GL_EXT_external_objects", "GL_EXT_semaphore", "GL_EXT_memory_object_win32",
                             "GL_EXT_semaphore_win32"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(log.contains(std::string(name) + (listed_extensions.count(name) ? ": true" : ": false")));
    }
    EXPECT_TRUE(log.contains("Device fallback attempt 0"));
    EXPECT_TRUE(log.contains("Could not detect device."));
    EXPECT_FALSE(platform::gpu_monitor_step(monitor).valid);
}

TEST_F(Gpu_Monitor_Gl_Test, ProbeUploadLeavesNoGlError) {
    platform::Linux_Gpu_Backend_Data data;
    platform::Gpu_Backend b = platform::linux_gpu_backend(data);
    b.upload_probe(b.data, 1 << 20); // small here: the probe's GL path, not its size
    EXPECT_NE(data.probe_buffer, 0u);
    b.release_probe(b.data);
    EXPECT_EQ(data.probe_buffer, 0u);
}

} // namespace
