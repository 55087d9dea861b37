#pragma once
// One simulator context per test process on the headless GL context, with
// only the utility kernels compiled and a small particle pool.

#include <array>
#include <memory>
#include <utility>

#include "simulator/context.h"
#include "support/gl_test.h"

namespace renderer_test {

class Renderer_Gl_Test : public test_support::Gl_Test {
protected:
    void SetUp() override;
    static simulator::Simulator_Context& ctx() { return *shared; }

    static inline std::unique_ptr<simulator::Simulator_Context> shared;
};

// A sphere shape (a final leaf of the shape list) at `centre`, in voxels.
simulator::DistanceOp sphere_op(std::array<float, 3> centre, float radius);

// What `run` gives with the table's builds and then with the builds of the
// settings (Simulator_Context::program_variants off, then on), to compare.
template <class Run> auto table_and_built(simulator::Simulator_Context& c, Run run) {
    c.program_variants = false;
    auto table = run();
    c.program_variants = true;
    auto built = run();
    return std::pair{std::move(table), std::move(built)};
}

// RGBA8 texels of a 2D texture.
std::vector<uint8_t> read_rgba8(uint32_t texture, int32_t width, int32_t height);

} // namespace renderer_test
