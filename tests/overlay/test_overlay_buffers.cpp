/*
 * Checks that the overlay's vertex data reaches the GPU unchanged. One overlay state is built on
 * the CPU only, while a second is generated and uploaded; both buffers of the second are then read
 * back and compared byte for byte with the first. This relies on the two builds giving identical
 * vertices, and on the GL fixture for a current context.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "support/gl_test.h"
#include "overlay/vertex_shapes.h"

namespace {

class Overlay_Buffers : public test_support::Gl_Test {};

std::vector<overlay::Vertex> read_buffer(uint32_t id, GLint64 bytes) {
    std::vector<overlay::Vertex> out(size_t(bytes) / sizeof(overlay::Vertex));
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, out.data());
    return out;
}

TEST_F(Overlay_Buffers, UploadHoldsTheCpuArrays) {
    overlay::Overlay_State state;
    overlay::Vertex_Array lines;
    ASSERT_TRUE(overlay::build_vertex_shapes(state, lines));
    overlay::Overlay_State uploaded;
    ASSERT_TRUE(overlay::generate_vertex_shapes(uploaded));
    overlay::upload_overlay_vertices(uploaded);

    struct Case {
        const char* name;
        uint32_t id;
        int64_t recorded;
        GLint64 bytes;
        const std::vector<overlay::Vertex>* cpu;
    };
    const Case cases[] = {
        {"Vertices", uploaded.vertex_buffer.id, uploaded.vertex_buffer.size, 349344, &state.vertices},
        {"Line_Vertices", uploaded.line_vertex_buffer.id, uploaded.line_vertex_buffer.size, 46176, &lines},
    };
    // The size is checked three ways, against the driver, the recorded value and the expected
    // number, before the bytes are compared. The assertion on equal counts keeps `memcmp` within
    // both arrays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.id, 0u);
        GLint64 size = 0;
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, c.id);
        glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, c.bytes);
        EXPECT_EQ(c.recorded, c.bytes);
        const std::vector<overlay::Vertex> gpu = read_buffer(c.id, size);
        ASSERT_EQ(gpu.size(), c.cpu->size());
        EXPECT_EQ(0, std::memcmp(gpu.data(), c.cpu->data(), size_t(size)));
    }
    EXPECT_NE(uploaded.vertex_array, 0u);
    // The test deletes the GL objects itself, after the last read.
    glDeleteVertexArrays(1, &uploaded.vertex_array);
    glDeleteBuffers(1, &uploaded.vertex_buffer.id);
    glDeleteBuffers(1, &uploaded.line_vertex_buffer.id);
}

} // namespace
