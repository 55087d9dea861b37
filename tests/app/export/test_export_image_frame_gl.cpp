// The image export frame on the GPU: output textures, channel packing,
// PNG, TGA and EXR files read back, and whole export runs through the
// application's driver with a stand-in renderer that draws known patterns.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/export/export_image_frame.h"
#include "app/export/export_writer.h"
#include "app/shell.h"
#include "base/half.h"
#include "exr/exr.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/raymarch_volume.h"
#include "simulator/render_chain.h"
#include "simulator/shader_programs.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

// Several suites of the binary need the registry; it completes once.
void init_registry_once() {
    if (!graph::global_registry().completed) graph::init_registry();
}

using namespace app;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;
using Rgba = std::array<float, 4>;

// [SECTION] Fixture

// What the stand-in passes saw, and the frame counter they draw.
struct Pass_Log {
    int render_calls = 0;
    std::vector<graph::Capture_Type> types;
    std::vector<std::array<int32_t, 2>> sizes;
    std::vector<std::array<float, 2>> offsets;
    std::vector<int64_t> chain_lengths;
    std::vector<std::pair<bool, int32_t>> lighting; // normal flag, part
    std::vector<simulator::Vec2> lighting_cells;     // the cell size each lighting capture got
};
Pass_Log pass_log;

void upload(const simulator::Texture_Swap_Chain& chain, const std::vector<float>& rgba) {
    glTextureSubImage2D(GLuint(simulator::get_texture_chain_handle(chain, 0)), 0, 0, 0, GLsizei(chain.size[0]),
                        GLsizei(chain.size[1]), GL_RGBA, GL_FLOAT, rgba.data());
}

// Pixel (x, y) of render number k: (x, y, 10 k, 128) / 255; y counts from
// the picture's bottom row, as GL does.
Rgba pattern(int x, int y, int k) { return {float(x) / 255, float(y) / 255, float(10 * k) / 255, 128.0f / 255}; }

void fake_render_image(simulator::Simulator_Context& ctx, simulator::Texture_Name target, graph::Capture_Type type,
                       graph::Export_Blending_Mode, simulator::Int2 size, simulator::Vec2, simulator::Vec2 offset,
                       double) {
    const simulator::Texture_Swap_Chain& chain = ctx.textures[size_t(target)];
    pass_log.types.push_back(type);
    pass_log.sizes.push_back({size[0], size[1]});
    pass_log.offsets.push_back({offset[0], offset[1]});
    pass_log.chain_lengths.push_back(chain.length);
    EXPECT_EQ(chain.size, (std::array<uint32_t, 3>{uint32_t(size[0]), uint32_t(size[1]), 0}));
    std::vector<float> pixels;
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
            for (float v : pattern(x, y, pass_log.render_calls)) pixels.push_back(v);
    upload(chain, pixels);
    pass_log.render_calls++;
}

// Six-point part 0 holds components 0 to 2, part 1 components 3 to 5; each
// component k is the flat value (10 + k) / 255.
void fake_capture_lighting(simulator::Simulator_Context& ctx, simulator::Texture_Name target, simulator::Int2 size,
                           simulator::Vec2 cell, simulator::Vec2, bool normal, int32_t part) {
    const simulator::Texture_Swap_Chain& chain = ctx.textures[size_t(target)];
    pass_log.lighting.emplace_back(normal, part);
    pass_log.lighting_cells.push_back(cell);
    pass_log.chain_lengths.push_back(chain.length);
    const float base = float(10 + 3 * part);
    std::vector<float> pixels;
    for (int i = 0; i < size[0] * size[1]; ++i)
        for (float v : {base / 255, (base + 1) / 255, (base + 2) / 255, 0.0f}) pixels.push_back(v);
    upload(chain, pixels);
}

struct Export_Image_Gl : test_support::Gl_Test {
    static inline std::unique_ptr<simulator::Simulator_Context> ctx;
    static inline simulator::Render_Passes passes;
    fs::path folder;

    static void SetUpTestSuite() {
        Gl_Test::SetUpTestSuite();
        init_registry_once();
    }
    void SetUp() override {
        Gl_Test::SetUp();
        char pattern[] = "/tmp/mv-image-gl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        pass_log = {};
        if (ctx) return;
        ctx = std::make_unique<simulator::Simulator_Context>();
        ctx->shader_base_path = "/nonexistent-shader-root";
        simulator::Context_Options options;
        options.emission_capacity = 4096;
        options.pool_granularity = 256;
        options.only_programs = {simulator::Program_Type::Init2D, simulator::Program_Type::Image_Pack,
                                 simulator::Program_Type::Init, simulator::Program_Type::Vorticles_Init,
                                 simulator::Program_Type::Particles_Init};
        simulator::init_context(*ctx, options);
        passes = simulator::Render_Passes{};
        passes.render_image = fake_render_image;
        passes.capture_lighting = fake_capture_lighting;
        ctx->render_passes = &passes;
    }
    void TearDown() override {
        fs::remove_all(folder);
        Gl_Test::TearDown();
    }

    static Output_Image make_output(int32_t w, int32_t h, std::array<bool, 4> connected, Rgba fill) {
        Output_Image image;
        image.connected = connected;
        image.fill_color = fill;
        init_output_texture(*ctx, image, w, h);
        return image;
    }
    static void set_pixels(const Output_Image& image, const std::vector<Rgba>& texels) {
        std::vector<float> flat;
        for (const Rgba& t : texels) flat.insert(flat.end(), t.begin(), t.end());
        upload(*image.chain, flat);
    }
    static std::vector<Rgba> pixels(const Output_Image& image) {
        const auto& size = image.chain->size;
        std::vector<Rgba> out(size_t(size[0]) * size[1]);
        glGetTextureImage(GLuint(image.chain->current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * 16),
                          out.data());
        return out;
    }
    static void release(Output_Image& image) {
        destroy_output_texture(image);
        delete image.chain;
        image.chain = nullptr;
    }
};

void expect_rgba(const Rgba& got, const Rgba& want, const char* what) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 2e-3) << what << " channel " << c;
}

// [SECTION] Output textures and channel packing

// The output texture: made at the node's size, reused while the size holds,
// cleared at every preparation.
TEST_F(Export_Image_Gl, OutputTextureMadeReusedAndClearedByThePinsLinked) {
    app::Output_Image image;
    image.fill_color = {1, 1, 1, 1};
    app::init_output_texture(*ctx, image, 5, 3);
    ASSERT_NE(image.chain, nullptr);
    EXPECT_EQ(image.chain->name, simulator::Texture_Name::External);
    EXPECT_EQ(image.chain->internal, simulator::Internal_Texture_Format::RGBA16F);
    EXPECT_EQ(image.chain->size, (std::array<uint32_t, 3>{5, 3, 0}));
    for (size_t i = 0; i < 15; ++i) {
        std::vector<Rgba> p = pixels(image);
        ASSERT_EQ(p[i][0], 0.0f);
        ASSERT_EQ(p[i][3], 1.0f) << "no A pin: opaque black";
    }

    simulator::Handle first = image.chain->current_handle;
    image.connected[3] = true;
    app::init_output_texture(*ctx, image, 5, 3);
    EXPECT_EQ(image.chain->current_handle, first) << "an unchanged size keeps the texture";
    std::vector<Rgba> p = pixels(image);
    EXPECT_EQ(p[0][3], 0.0f);
    EXPECT_EQ(p[14][3], 0.0f) << "the A pin linked: transparent black";

    app::init_output_texture(*ctx, image, 8, 2);
    EXPECT_EQ(image.chain->size, (std::array<uint32_t, 3>{8, 2, 0}));
    EXPECT_EQ(pixels(image).size(), 16u);

    app::destroy_output_texture(image);
    EXPECT_EQ(image.chain->current_handle, 0u);
    delete image.chain;
}


TEST_F(Export_Image_Gl, PackingMapsFillsKeepsAndFlips) {
    // A 3 x 2 render: texel (x, y) = (x, y, 7, 9) / 16.
    simulator::Texture_Swap_Chain source =
        simulator::make_texture_chain(simulator::Texture_Name::External, simulator::Internal_Texture_Format::RGBA16F,
                                      3, 2, 0, simulator::Swap_Chain_Size::Triple, true,
                                      simulator::Texture_Addressing_Mode::Border, false);
    std::vector<float> render;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (float v : {float(x) / 16, float(y) / 16, 7.0f / 16, 9.0f / 16}) render.push_back(v);
    upload(source, render);
    auto src = [](int x, int y) { return Rgba{float(x) / 16, float(y) / 16, 7.0f / 16, 9.0f / 16}; };
    const Rgba old{0.25f, 0.5f, 0.75f, 1.0f};
    const Rgba fill{0.125f, 0.375f, 0.625f, 0.875f};

    struct Row {
        const char* what;
        std::array<bool, 4> connected;
        std::array<int32_t, 4> mapping;
        Rgba (*expected)(Rgba source, Rgba old, Rgba fill);
    } rows[] = {
        {"all channels, all linked", {true, true, true, true}, {0, 1, 2, 3}, [](Rgba s, Rgba, Rgba) { return s; }},
        {"R from blue, only R linked", {true, false, false, false}, {2, -1, -1, -1},
         [](Rgba s, Rgba, Rgba f) { return Rgba{s[2], f[1], f[2], f[3]}; }},
        {"only B from red, all linked", {true, true, true, true}, {-1, -1, 0, -1},
         [](Rgba s, Rgba o, Rgba) { return Rgba{o[0], o[1], s[0], o[3]}; }},
    };
    for (const Row& row : rows) {
        Output_Image image = make_output(8, 4, row.connected, fill);
        set_pixels(image, std::vector<Rgba>(32, old));
        Image_Copy copy;
        copy.output_offset = {4, 1};
        copy.output_image = &image;
        copy_image(*ctx, source, copy, row.mapping, {3, 2});
        std::vector<Rgba> got = pixels(image);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 4 && x < 7 && y >= 1 && y < 3;
                // The render's bottom row lands in the rectangle's last row.
                Rgba want = inside ? row.expected(src(x - 4, 1 - (y - 1)), old, fill) : old;
                expect_rgba(got[size_t(y * 8 + x)], want, row.what);
            }
        release(image);
    }

    // An RGBA node without an A pin gets the default fill's alpha 1 wherever a copy lands.
    Output_Image image = make_output(3, 2, {true, true, true, false}, {0, 0, 0, 1});
    Image_Copy copy;
    copy.output_image = &image;
    copy_image(*ctx, source, copy, {0, 1, 2, -1}, {3, 2});
    for (const Rgba& p : pixels(image)) EXPECT_EQ(p[3], 1.0f);
    release(image);
    simulator::delete_texture_chain(source);
}

// [SECTION] Image files

struct Loaded {
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> bytes;
};
Loaded load(const fs::path& path) {
    Loaded l;
    unsigned char* data = stbi_load(path.c_str(), &l.w, &l.h, &l.channels, 0);
    if (!data) return l;
    l.bytes.assign(data, data + size_t(l.w) * l.h * l.channels);
    stbi_image_free(data);
    return l;
}

TEST_F(Export_Image_Gl, WritesPngTgaAndExrRowsTopToBottom) {
    // 3 x 2; texture row 0 holds the example texel first.
    const std::vector<Rgba> texels = {{1.5f, 0.25f, -0.2f, 1.0f}, {0.0f, 1.0f, 0.5f, 0.0f}, {0.2f, 0.4f, 0.6f, 0.8f},
                                      {1.0f, 0.0f, 0.0f, 1.0f},   {0.0f, 0.0f, 1.0f, 0.5f}, {0.1f, 0.3f, 0.7f, 0.9f}};
    Output_Image image = make_output(3, 2, {true, true, true, true}, {0, 0, 0, 1});
    set_pixels(image, texels);
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };

    struct Row {
        const char* name;
        int32_t components;
    } rows[] = {{"a.png", 1}, {"b.png", 2}, {"c.png", 3}, {"out/d.png", 4}, {"e.tga", 1}, {"f.tga", 3}, {"g.tga", 4}};
    for (const Row& row : rows) {
        const fs::path path = folder / row.name;
        ASSERT_TRUE(write_image(path.string(), image, row.components)) << row.name;
        Loaded l = load(path);
        ASSERT_EQ(l.w, 3) << row.name;
        ASSERT_EQ(l.h, 2);
        ASSERT_EQ(l.channels, row.components) << row.name;
        for (size_t p = 0; p < 6; ++p)
            for (int c = 0; c < row.components; ++c)
                EXPECT_NEAR(l.bytes[p * size_t(row.components) + size_t(c)], byte(texels[p][size_t(c)]), 1)
                    << row.name << " pixel " << p << " channel " << c;
        // The example texel exactly: clamped, scaled, rounded.
        const uint8_t example[] = {255, 64, 0, 255};
        for (int c = 0; c < row.components; ++c) EXPECT_EQ(l.bytes[size_t(c)], example[c]) << row.name;
    }

    for (int32_t n = 1; n <= 4; ++n) {
        const fs::path path = folder / ("h" + std::to_string(n) + ".exr");
        ASSERT_TRUE(write_image(path.string(), image, n));
        int32_t w = 0, h = 0, channels = 0;
        uint16_t* halves = exr::exr_read(path.c_str(), &w, &h, &channels);
        ASSERT_NE(halves, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(channels, n) << "an R export is a file with the single channel R";
        for (size_t p = 0; p < 6; ++p)
            for (int32_t c = 0; c < n; ++c)
                EXPECT_NEAR(base::f16_to_f32(halves[p * size_t(n) + size_t(c)]), texels[p][size_t(c)], 1e-3)
                    << "half floats unchanged, also above 1 and below 0";
        std::free(halves);
    }

    // An existing file is overwritten.
    const fs::path old = folder / "old.png";
    std::ofstream(old) << std::string(5000, 'x');
    ASSERT_TRUE(write_image(old.string(), image, 4));
    EXPECT_EQ(load(old).w, 3);

    // A device under the name is refused, never replaced by a file.
    fs::create_symlink("/dev/full", folder / "full.exr");
    EXPECT_FALSE(write_image((folder / "full.exr").string(), image, 4));

    // So is a link planted under a frame's name: nothing outside the
    // export's folder is written, in any format.
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    for (const char* name : {"output_00001.png", "output_00001.tga", "output_00001.exr"}) {
        const fs::path victim = elsewhere / (std::string("victim_") + name);
        std::ofstream(victim) << "keep";
        fs::create_symlink(victim, folder / name);
        std::string reason;
        EXPECT_FALSE(write_image((folder / name).string(), image, 4, &reason)) << name;
        EXPECT_NE(reason, "") << name;
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep") << name;
        EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
    }
    release(image);
}

// Lowers this process's file-size limit (SIGXFSZ ignored, so a write past
// it fails with EFBIG as on a full disk) for the scope.
struct File_Size_Limit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit File_Size_Limit(rlim_t bytes) {
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

TEST_F(Export_Image_Gl, AFailedWriteKeepsTheEarlierFileAndSaysWhy) {
    Output_Image image = make_output(16, 16, {true, true, true, true}, {0, 0, 0, 1});
    std::vector<Rgba> noise(256);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = {float(i % 7) / 7, float(i % 11) / 11, float(i % 13) / 13, 1.0f};
    set_pixels(image, noise);
    for (const char* name : {"old.png", "old.tga", "old.exr"}) {
        SCOPED_TRACE(name);
        const fs::path path = folder / name;
        const std::string earlier(5000, 'x');
        std::ofstream(path, std::ios::binary) << earlier;
        std::string reason;
        bool written = true;
        {
            File_Size_Limit limit(200); // each encoded 16 x 16 image is larger
            written = write_image(path.string(), image, 4, &reason);
        }
        EXPECT_FALSE(written) << "a short write is a failure, not a success";
        EXPECT_EQ(reason, std::strerror(EFBIG));
        std::string now;
        ASSERT_TRUE(platform::read_entire_file(path.string(), now));
        EXPECT_EQ(now, earlier) << "the earlier file is as it was";
    }
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << "no temporary left: " << e.path();
    release(image);
}

// The GL calls of a read-back, in order: barriers (their bits) and reads (0).
std::vector<GLbitfield> read_back_calls;
decltype(epoxy_glMemoryBarrier) real_memory_barrier = nullptr;
decltype(epoxy_glGetTexImage) real_get_tex_image = nullptr;
void EPOXY_CALLSPEC recording_memory_barrier(GLbitfield bits) {
    read_back_calls.push_back(bits);
    real_memory_barrier(bits);
}
void EPOXY_CALLSPEC recording_get_tex_image(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    read_back_calls.push_back(0);
    real_get_tex_image(target, level, format, type, pixels);
}

TEST_F(Export_Image_Gl, TheReadBackWaitsForTheFramesCopies) {
    Output_Image image = make_output(4, 4, {true, true, true, true}, {0, 0, 0, 1});
    // One write first, so the library has resolved both entry points: its
    // stubs call through the pointers they would find replaced.
    ASSERT_TRUE(write_image((folder / "a.png").string(), image, 4));
    real_memory_barrier = epoxy_glMemoryBarrier;
    real_get_tex_image = epoxy_glGetTexImage;
    epoxy_glMemoryBarrier = recording_memory_barrier;
    epoxy_glGetTexImage = recording_get_tex_image;
    read_back_calls.clear();
    const bool written = write_image((folder / "a.png").string(), image, 4);
    epoxy_glMemoryBarrier = real_memory_barrier;
    epoxy_glGetTexImage = real_get_tex_image;
    EXPECT_TRUE(written);
    ASSERT_EQ(read_back_calls.size(), 2u);
    EXPECT_NE(read_back_calls[0] & GL_TEXTURE_UPDATE_BARRIER_BIT, 0u) << "the texture-update barrier first";
    EXPECT_EQ(read_back_calls[1], 0u) << "then the read";
    release(image);
}

// [SECTION] Whole runs

// A project with a Simulation node, a Render node with a camera and image
// nodes, exported through the application's environment and frame stage.
struct Export_Run : Export_Image_Gl {
    Project* project = nullptr;
    Config config;
    App_State app;
    Node* render = nullptr;

    void SetUp() override {
        Export_Image_Gl::SetUp();
        project = new_project_with_graph(graph::new_context());
        config.export_warn_on_overwrite = false;
        app.project = project;
        app.config = &config;
        app.simulator = ctx.get();
        auto* sim = graph::node_cast<graph::Node_Simulation>(add(Node_Kind::Simulation));
        sim->timestep = 60;
        add(Node_Kind::Volume);
        render = add(Node_Kind::Capture);
        graph::node_cast<graph::Node_Capture>(render)->capture_type_set.bits = (1ull << graph::capture_type_count) - 1;
        graph::node_capture_update(render);
        Node* camera = add(Node_Kind::Camera);
        for (graph::Output_Pin* out : camera->outputs)
            for (graph::Input_Pin* in : render->inputs)
                if (in->links.empty() && graph::can_link_pins(out, in, false).allowed) {
                    graph::link_pin(out, in);
                    goto linked;
                }
        ADD_FAILURE() << "no camera pin";
    linked:
        pending_dialog() = {};
        export_simulation_frame() = {};
    }
    void TearDown() override {
        Export_State& state = export_state();
        state.image_nodes.clear();
        state.vdb_nodes.clear();
        for (auto& [id, image] : state.output_images) {
            destroy_output_texture(*image);
            delete image->chain;
            delete image;
        }
        state.output_images.clear();
        delete_project(project);
        pending_dialog() = {};
        Export_Image_Gl::TearDown();
    }
    Node* add(Node_Kind kind) {
        Node* node = graph::add_node_without_selecting(project->graph, kind);
        node->on = true;
        return node;
    }
    graph::Node_Export_Image* image_node(const char* file, graph::Export_Image_Mode mode, double frames) {
        auto* node = graph::node_cast<graph::Node_Export_Image>(add(Node_Kind::Export_Image));
        node->export_mode = mode;
        node->export_component_mode = graph::Export_Component_Mode::RGBA;
        node->first_frame.value = 0;
        node->stride_frames.value = 1;
        node->unbounded_num_frames.value = frames;
        node->filepath = (folder / file).string();
        return node;
    }
    void link(std::string_view label, graph::Node_Export_Image* to, size_t pin) {
        for (graph::Output_Pin* out : render->outputs)
            if (out->info && out->info->label == label) {
                graph::link_pin(out, to->node.inputs[pin]);
                return;
            }
        ADD_FAILURE() << "no pin " << label;
    }
    void start(std::vector<Node*> nodes) {
        Export_Environment environment = application_export_environment(app);
        export_init(export_state(), environment, nodes, false, true);
        ASSERT_FALSE(pending_dialog().pending) << pending_dialog().detail;
        ASSERT_TRUE(export_running(export_state()));
    }
    // One render callback's export stage after a simulation step to `frame`.
    void frame(int64_t simulation_frame) {
        export_state().setup_ran = true;
        ctx->settings.loop.frame = simulation_frame;
        ctx->settings.requests = {};
        ctx->settings.requests.step = true;
        export_update_stage(app, base::context());
        // The frame's files are on disk (or failed) once the writer thread
        // has them; a failure is left for the next frame to collect.
        wait_for_export_writes(export_writer());
    }
};

TEST_F(Export_Run, SequenceWritesOneNumberedUprightFilePerFrame) {
    auto* node = image_node("seq.png", graph::Export_Image_Mode::Sequence, 3);
    node->sizes.sprite_size.v[0].value = 4;
    node->sizes.sprite_size.v[1].value = 3;
    node->fill_color = {{0, 0, 0, 1}};
    link("Render R", node, 0);
    link("Render G", node, 1);
    link("Render B", node, 2);
    start({&node->node});
    for (int64_t f = 0; f < 4; ++f) frame(f);
    EXPECT_FALSE(export_running(export_state())) << "the run ends after its three frames";
    EXPECT_EQ(app.running_exports, 0);
    EXPECT_FALSE(project->playing);
    EXPECT_EQ(pass_log.render_calls, 3);
    EXPECT_EQ(pass_log.types, std::vector<graph::Capture_Type>(3, graph::Capture_Type::Render_Combined));
    EXPECT_EQ(pass_log.chain_lengths, std::vector<int64_t>(3, 3)) << "three textures for a plain capture";

    for (int k = 0; k < 3; ++k) {
        Loaded l = load(folder / ("seq_000" + std::to_string(k) + ".png"));
        ASSERT_EQ(l.w, 4) << k;
        ASSERT_EQ(l.h, 3);
        ASSERT_EQ(l.channels, 4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const uint8_t* p = &l.bytes[size_t((r * 4 + c) * 4)];
                // The file's top row is the picture's top row.
                EXPECT_EQ(p[0], c);
                EXPECT_EQ(p[1], 2 - r) << "upright";
                EXPECT_EQ(p[2], 10 * k) << "frame " << k << " holds render " << k;
                EXPECT_EQ(p[3], 255) << "the A pin is not linked: the fill colour's alpha";
            }
    }
    EXPECT_FALSE(fs::exists(folder / "seq_0003.png"));
    EXPECT_FALSE(fs::exists(folder / "seq.png"));
}

TEST_F(Export_Run, FlipbookFillsCellsAndWritesTheSheetOnce) {
    auto* node = image_node("sheet_$(capture_type).png", graph::Export_Image_Mode::Flipbook, 3);
    node->sizes.flipbook_size.v[0].value = 8;
    node->sizes.flipbook_size.v[1].value = 8;
    node->sizes.flipbook_columns.value = 2;
    node->sizes.flipbook_rows.value = 2;
    node->fill_color = {{0, 0, 0, 0.6}};
    link("Render R", node, 0);
    link("Render G", node, 1);
    link("Render B", node, 2);
    start({&node->node});
    const fs::path sheet = folder / "sheet_render.png";
    frame(0);
    frame(1);
    EXPECT_FALSE(fs::exists(sheet)) << "written once, after the last cell";
    frame(2);
    ASSERT_TRUE(fs::exists(sheet));
    frame(3);
    EXPECT_FALSE(export_running(export_state()));
    EXPECT_EQ(pass_log.sizes, (std::vector<std::array<int32_t, 2>>(3, {4, 4})));

    Loaded l = load(sheet);
    ASSERT_EQ(l.w, 8);
    ASSERT_EQ(l.h, 8);
    ASSERT_EQ(l.channels, 4);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint8_t* p = &l.bytes[size_t((r * 8 + c) * 4)];
            const int cell = (r / 4) * 2 + c / 4; // left to right, then top to bottom
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            if (cell == 3) {
                EXPECT_EQ(p[0] + p[1] + p[2], 0);
                EXPECT_EQ(p[3], 255) << "the cell no frame reached keeps the clear value";
                continue;
            }
            EXPECT_EQ(p[0], c % 4);
            EXPECT_EQ(p[1], 3 - r % 4) << "upright in its cell";
            EXPECT_EQ(p[2], 10 * cell);
            EXPECT_EQ(p[3], 153) << "the fill colour's alpha";
        }
}

TEST_F(Export_Run, SixPointComponentsComeFromTheirPass) {
    auto* node = image_node("six.png", graph::Export_Image_Mode::Sequence, 1);
    node->sizes.sprite_size.v[0].value = 2;
    node->sizes.sprite_size.v[1].value = 2;
    link("Six Point Right", node, 0);  // component 0, pass 0
    link("Six Point Front", node, 1);  // component 5, pass 1
    link("Six Point Top", node, 2);    // component 2, pass 0
    link("Six Point Bottom", node, 3); // component 3, pass 1
    start({&node->node});
    frame(0);
    EXPECT_EQ(pass_log.render_calls, 0) << "six-point captures never reach the image chain";
    EXPECT_EQ(pass_log.lighting, (std::vector<std::pair<bool, int32_t>>{{false, 0}, {false, 1}}));
    EXPECT_EQ(pass_log.chain_lengths, (std::vector<int64_t>{7, 7}));
    Loaded l = load(folder / "six.png");
    ASSERT_EQ(l.channels, 4) << "a single-frame sequence has no number";
    for (size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(l.bytes[p * 4 + 0], 10);
        EXPECT_EQ(l.bytes[p * 4 + 1], 15);
        EXPECT_EQ(l.bytes[p * 4 + 2], 12);
        EXPECT_EQ(l.bytes[p * 4 + 3], 13);
    }
}

TEST_F(Export_Run, LightingCapturesGetTheFloatCellSize) {
    // A 10 x 8 sheet of 3 x 2 cells: a cell is 3.333 pixels wide, as the
    // image chain gets it; rounding would shift the camera per cell.
    auto* node = image_node("normals.png", graph::Export_Image_Mode::Flipbook, 1);
    node->sizes.flipbook_size.v[0].value = 10;
    node->sizes.flipbook_size.v[1].value = 8;
    node->sizes.flipbook_columns.value = 3;
    node->sizes.flipbook_rows.value = 2;
    link("Normal R", node, 0);
    start({&node->node});
    frame(0);
    ASSERT_EQ(pass_log.lighting_cells.size(), 1u);
    EXPECT_EQ(pass_log.lighting_cells[0], (simulator::Vec2{10.0f / 3.0f, 4.0f}));
}

// [SECTION] The export's camera

// What the real volume raymarch drew for the last job: Render R of each
// pixel, rows from the bottom.
struct Drawn {
    int32_t width = 0, height = 0;
    std::vector<float> red;
};
Drawn drawn;

// The render pass of these tests: the real volume raymarch of whatever the
// volume holds, through the camera the shading record holds when the
// export calls it, over a black background.
void raymarch_render_image(simulator::Simulator_Context& ctx, simulator::Texture_Name target, graph::Capture_Type,
                           graph::Export_Blending_Mode, simulator::Int2 size, simulator::Vec2 size_f,
                           simulator::Vec2 offset, double) {
    using namespace simulator;
    const Texture_Swap_Chain& chain = ctx.textures[size_t(target)];
    glClearTexImage(GLuint(get_texture_chain_handle(chain, 1)), 0, GL_RGBA, GL_FLOAT, nullptr);
    Raymarch_Volume_Args a;
    a.program = Program_Type::Raytrace_Raymarch_Combustion;
    a.image_size_full = size_f;
    a.camera_pixel_offset = offset;
    a.target = target;
    a.background_slot = 1;
    a.output_slot = 0;
    a.composite_background = 0.0f;
    do_raymarch_volume(ctx, a);
    std::vector<float> rgba(size_t(size[0]) * size[1] * 4);
    get_texture_slot_data(chain, 0, {reinterpret_cast<uint8_t*>(rgba.data()), rgba.size() * 4}, Texture_Format::RGBA,
                          Texture_Type::Float);
    drawn.width = size[0];
    drawn.height = size[1];
    drawn.red.clear();
    for (size_t i = 0; i < rgba.size(); i += 4) drawn.red.push_back(rgba[i]);
}

// A ball of smoke 9 voxels across at the centre of a 32^3 domain, lit
// evenly, seen by the Render node's camera from 100 voxels away along +y
// with a 30 degree field of view, while the shading record holds another
// camera (as the viewport's set-up left it: 30 voxels to the side, for a
// square picture). Each export renders through its own camera: the ball
// sits in the middle of the picture, and with the horizontal field of view
// kept it is as many pixels tall as wide, the same in a 256 x 144, a
// 256 x 256 and a 144 x 256 picture of the same width.
TEST_F(Export_Run, EachExportRendersThroughItsRenderNodesCameraAtItsOwnAspect) {
    using namespace simulator;
    using N = Texture_Name;
    Simulator_Context& c = *ctx;
    constexpr Program_Type program = Program_Type::Raytrace_Raymarch_Combustion;
    if (!c.programs[size_t(program)].is_ready) {
        c.programs[size_t(program)] = make_program_table()[size_t(program)];
        ASSERT_TRUE(build_program(c, program)) << latest_compile_message();
    }
    constexpr int32_t side = 32;
    for (N n : {N::Advection, N::Shadow, N::Mip0, N::Mip1, N::Velocity, N::Mip0_Adv})
        texture_change_size(c.textures, n, side, side, side, MV_HERE);
    auto fill = [&](N name, int64_t slot, auto&& texel) {
        std::vector<float> data(size_t(side) * side * side * 4);
        for (int z = 0; z < side; z++)
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++) {
                    const Vec4 v = texel(x, y, z);
                    std::copy(v.begin(), v.end(), data.begin() + ((size_t(z) * side + y) * side + x) * 4);
                }
        const Texture_Swap_Chain& ch = c.textures[size_t(name)];
        glTextureSubImage3D(GLuint(get_texture_chain_handle(ch, slot)), 0, 0, 0, 0, side, side, side, GL_RGBA, GL_FLOAT,
                            data.data());
    };
    fill(N::Advection, 1, [](int x, int y, int z) {
        const int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16) + (z - 16) * (z - 16);
        return Vec4{d2 <= 16 ? 40.0f : 0.0f, 0, 0, 0};
    });
    fill(N::Shadow, 0, [](int, int, int) { return Vec4{1, 1, 1, 0}; });
    for (N n : {N::Mip0, N::Mip1, N::Velocity}) fill(n, 0, [](int, int, int) { return Vec4{0, 0, 0, 0}; });
    fill(N::Mip0_Adv, 0, [](int, int, int) { return Vec4{1, 1, 1, 1}; });

    Simulation_Settings_Block& st = c.settings;
    const Simulation_Settings_Block saved = st;
    st.num_voxels = {side, side, side};
    st.domain.voxel_size = 0.1f;
    for (float& z : st.domain.zero_position_in_units) z = 1.6f; // the world origin at the domain's centre
    st.upscaling = Upscaler_Setting::None;
    st.render_chain = {};
    Shading_Uniforms& sh = st.shading;
    sh = {};
    sh.scaling = 1;
    sh.raymarch_step_len = 0.25f;
    sh.element_smoke_level = sh.element_flames_level = sh.element_fuel_level = 1;
    sh.color_dense_smoke = {1, 1, 1, 1};
    // The other camera, as a square viewport's set-up leaves it.
    const float t = std::tan(15.0f * 3.14159265f / 180.0f);
    sh.cam_f = {0, 1, 0};
    sh.cam_r = {t, 0, 0};
    sh.cam_u = {0, 0, t};
    sh.cam_pos = {30, -100, 0};

    graph::Node_Camera* camera = nullptr;
    for (Node* n : project->graph->nodes)
        if (auto* cam = graph::node_try_cast<graph::Node_Camera>(n)) camera = cam;
    ASSERT_NE(camera, nullptr);
    camera->exposed.position = {0, -10, 0};
    camera->exposed.yaw = camera->exposed.pitch = camera->exposed.roll = 0;
    camera->exposed.field_of_view = 30;
    camera->exposed.projection = graph::Camera_Projection::Perspective;
    passes.render_image = raymarch_render_image;

    // The ball's angular radius asin(5 / 100) (the dense smoke's edge lies
    // where the filtered density ends, a texel past its last voxel, the
    // texel at the domain's centre in the middle), in pixels of a picture
    // whose width spans tan(15 degrees) each side.
    const double across = std::tan(std::asin(0.05)) / double(t);
    struct Case {
        int32_t width, height;
    };
    for (const Case& k : {Case{256, 256}, Case{256, 144}, Case{144, 256}}) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
        camera->display_resolution.v[0].value = k.width;
        camera->display_resolution.v[1].value = k.height;
        auto* node = image_node("ball.png", graph::Export_Image_Mode::Sequence, 1);
        node->sizes.sprite_size.v[0].value = k.width;
        node->sizes.sprite_size.v[1].value = k.height;
        link("Render R", node, 0);
        start({&node->node});
        drawn = {};
        frame(0);
        ASSERT_EQ(drawn.width, k.width);
        ASSERT_EQ(drawn.height, k.height);
        const float peak = *std::max_element(drawn.red.begin(), drawn.red.end());
        ASSERT_GT(peak, 0.0f) << "the ball is in the picture";
        // The ball's extent at half its peak, and its centre.
        int32_t left = k.width, right = -1, bottom = k.height, top = -1;
        for (int32_t y = 0; y < k.height; y++)
            for (int32_t x = 0; x < k.width; x++)
                if (drawn.red[size_t(y) * k.width + x] > 0.5f * peak) {
                    left = std::min(left, x), right = std::max(right, x);
                    bottom = std::min(bottom, y), top = std::max(top, y);
                }
        const int32_t wide = right - left + 1, tall = top - bottom + 1;
        EXPECT_NEAR(0.5 * (left + right + 1), 0.5 * k.width, 1.0) << "centred across";
        EXPECT_NEAR(0.5 * (bottom + top + 1), 0.5 * k.height, 1.0) << "centred up and down";
        EXPECT_NEAR(tall, wide, 1) << "round";
        EXPECT_NEAR(wide, across * k.width, 0.1 * across * k.width) << "the horizontal field of view kept";
        export_state().image_nodes.clear();
    }
    passes.render_image = fake_render_image;
    st = saved;
}

TEST_F(Export_Run, FailedWriteStopsTheRunWithThePopup) {
    fs::create_symlink("/dev/full", folder / "full.exr");
    auto* failing = image_node("full.exr", graph::Export_Image_Mode::Sequence, 1);
    auto* later = image_node("later.png", graph::Export_Image_Mode::Sequence, 1);
    for (auto* node : {failing, later}) {
        node->sizes.sprite_size.v[0].value = 2;
        node->sizes.sprite_size.v[1].value = 2;
        link("Render R", node, 0);
    }
    start({&failing->node, &later->node});
    test_support::Log_Capture log;
    // The run's one frame is its last: its end waits for the writer
    // thread, which failed, and ends the run with the failure.
    frame(0);
    EXPECT_FALSE(export_running(export_state()));
    EXPECT_EQ(pending_dialog().title, "Export Error");
    EXPECT_EQ(pending_dialog().message, "Failed to export image");
    EXPECT_NE(pending_dialog().detail.find("Could not write \"" + (folder / "full.exr").string() + "\": " +
                                           std::strerror(EINVAL)),
              std::string::npos)
        << "the file and the reason: " << pending_dialog().detail;
    // The later node's frame was handed over with the failing one, and the
    // writer drops every file after a failure.
    EXPECT_FALSE(fs::exists(folder / "later.png"));
    EXPECT_EQ(failing->node.export_progress, 0);
}

TEST_F(Export_Run, AMissingRenderPassOrCameraWritesNoFile) {
    auto* node = image_node("never.png", graph::Export_Image_Mode::Sequence, 1);
    node->sizes.sprite_size.v[0].value = 2;
    node->sizes.sprite_size.v[1].value = 2;
    link("Render R", node, 0);
    start({&node->node});
    passes.render_image = nullptr;
    test_support::Log_Capture log;
    frame(0);
    passes.render_image = fake_render_image;
    EXPECT_TRUE(log.contains("The image export cannot render capture type Render: its render pass is not available"))
        << testing::PrintToString(log.messages());
    EXPECT_EQ(pending_dialog().message, "Failed to export image");
    EXPECT_FALSE(export_running(export_state()));
    EXPECT_FALSE(fs::exists(folder / "never.png"));

    // The camera unlinked under the running export: no render from a missing camera.
    pending_dialog() = {};
    start({&node->node});
    for (graph::Input_Pin* in : render->inputs)
        while (!in->links.empty()) graph::unlink_pin(in->links[0], in);
    frame(0);
    EXPECT_TRUE(log.contains("A Render node of the image export has no Camera node any more; the export stops"));
    EXPECT_EQ(pass_log.render_calls, 0);
    EXPECT_EQ(pending_dialog().message, "Failed to export image");
    EXPECT_FALSE(fs::exists(folder / "never.png"));
}

} // namespace
