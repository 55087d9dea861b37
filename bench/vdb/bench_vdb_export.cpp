// Seconds to export one 128^3 frame with all seven grids: read-back of the
// half-float scalar and velocity textures, axis order, visibility cut and
// the VDB file written with compression. The volume is a soft smoke ball
// filling about half of the domain, the rest empty, as a typical frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <unistd.h>

#include "graph/node_export_vdb.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/texture.h"
#include "vdb/bindings.h"
#include "vdb/frame_export.h"

namespace {

// Edge of the cubic volume in voxels; the ball's size and place follow from it, while the
// benchmark's name carries the 128 as text.
constexpr int n = 128;

bool ensure_gl() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    return ready;
}

// Makes the chain for `name` and writes the ball into the texture at `slot` alone; the other
// textures of the chain get no data here.
void fill_chain(simulator::Simulator_Context& ctx, simulator::Texture_Name name, int64_t slot, bool velocity) {
    simulator::Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    c = simulator::make_texture_chain(name, simulator::Internal_Texture_Format::RGBA16F, n, n, n,
                                      simulator::Swap_Chain_Size::Triple, true,
                                      simulator::Texture_Addressing_Mode::Border, false);
    // Four floats for each voxel: 128 * 128 * 128 * 4 is 8,388,608 values, or 32 MiB.
    std::vector<float> rgba(size_t(n) * n * n * 4);
    size_t i = 0;
    for (int z = 0; z < n; z++)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++, i += 4) {
                // The centre lies at (64, 64, 42.7), so the ball sits nearer to one end of the z
                // axis and is cut off a little there.
                double dx = x - n / 2.0, dy = y - n / 2.0, dz = z - n / 3.0;
                // Distance in units of the ball's radius, 0.4 * 128 = 51.2 voxels, so r is 1 at
                // the surface.
                double r = std::sqrt(dx * dx + dy * dy + dz * dz) / (n * 0.4);
                // Falls from the centre to 0 at the surface, times a ripple between 0.5 and 1, so
                // d stays within 0..1 and is exactly 0 outside the ball.
                double d = r < 1 ? (1 - r) * (0.75 + 0.25 * std::sin(x * 0.3) * std::cos(y * 0.2 + z * 0.1)) : 0;
                if (velocity) {
                    rgba[i] = float(d * std::sin(z * 0.05)), rgba[i + 1] = float(d), rgba[i + 2] = float(-d * 0.5);
                } else {
                    // The alpha channel is non-zero only in the core where d exceeds 0.6: d = 0.8
                    // gives 0.2, d = 0.5 gives 0.
                    rgba[i] = float(d), rgba[i + 1] = float(300 * d), rgba[i + 2] = float(d * 0.5),
                    rgba[i + 3] = float(d > 0.6 ? d - 0.6 : 0);
                }
            }
    // x runs fastest, then y, then z, which is the order the upload reads; GL converts the floats
    // to the texture's half floats.
    glTextureSubImage3D(GLuint(simulator::get_texture_chain_handle(c, slot)), 0, 0, 0, 0, n, n, n, GL_RGBA, GL_FLOAT,
                        rgba.data());
}

void BM_Export_Vdb_Frame_128(benchmark::State& state) {
    if (!ensure_gl()) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    base::context().logger.lowest_level = base::Logger_Level::Fatal;
    vdb::vdb_init();
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    fill_chain(*ctx, simulator::Texture_Name::Advection, 1, false);
    fill_chain(*ctx, simulator::Texture_Name::Velocity, 0, true);

    graph::Node_Export_VDB node;
    node.export_density = node.export_temperature = node.export_fuel = node.export_flames = true;
    node.export_velocity = true;
    node.density_name = "density", node.temperature_name = "temperature", node.fuel_name = "fuel";
    node.flames_name = "flames", node.velocity_x_name = "vel.x", node.velocity_y_name = "vel.y";
    node.velocity_z_name = "vel.z";
    node.threshold = 0.002;
    node.use_compression = true;
    // The argument of the registration below, 3 or 1, is the enumerator's number.
    node.coordinate_system = graph::CoordinateSystem(state.range(0));
    vdb::Frame_Export_Settings settings;
    settings.voxel_size = 0.05f;
    settings.version = {0, 7, 5, 11};

    char tmpl[] = "/tmp/mv_bench_vdb_XXXXXX";
    // mkdtemp replaces the X's in tmpl itself, so tmpl then holds the new folder's name; when it
    // fails, the file goes straight into /tmp.
    std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    std::string path = dir + "/frame.vdb";
    for (auto _ : state) {
        // Every round writes to the same path, so from the second round on an existing file is
        // replaced.
        if (!vdb::dump_vdb(*ctx, settings, node, path)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    // Read after the timed loop, so the size reported is that of the last file and the reading
    // costs no measured time.
    std::string bytes;
    platform::read_entire_file(path, bytes);
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    // The file goes first because rmdir removes empty folders only.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
    // A length of 0 marks a chain that was not made; only the two filled chains have textures to
    // give back.
    for (simulator::Texture_Swap_Chain& c : ctx->textures)
        if (c.length) simulator::delete_texture_chain(c);
}
// 3: Z_Up_Right_Handed (texture order, no staging); 1: Y_Up_Right_Handed
// (every voxel rearranged).
BENCHMARK(BM_Export_Vdb_Frame_128)->Arg(3)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
