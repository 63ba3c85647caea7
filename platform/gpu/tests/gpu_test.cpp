/*
 * Exercises the platform::gpu layer on a real device, on a fake back end and on an X11 window.
 * Most tests are parameterised over the Vulkan and OpenGL back ends. The helpers `on`, `target`
 * and `read_back` bring up an instance, adapter, device and queue, make render targets, and copy a
 * texture into a mappable buffer to compare its bytes. `draw_quads`, `OneQuad` and `Calculo` build
 * the render and compute stacks that several tests share. Tests put the calls whose validation
 * errors they inspect between `push_error_scope` and `pop_error_scope`, and the fake tests install
 * a FakeGpu before creating any instance and uninstall it afterwards.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <span>

#include "platform_gpu/fake.hpp"
#include "platform_gpu/gpu.hpp"
#include "support/xvfb.hpp"

using namespace platform::gpu;

// These four names are what PLATFORM_GPU_SHADER later hands to create_shader_module: the quads
// pair serves the render tests and the two compute ones serve Calculo and the validation cases.
PLATFORM_GPU_SHADER_DECL(pg_test_quads_vert);
PLATFORM_GPU_SHADER_DECL(pg_test_quads_frag);
PLATFORM_GPU_SHADER_DECL(pg_test_fill_comp);
PLATFORM_GPU_SHADER_DECL(pg_test_twice_comp);

namespace {

// Holds the four objects of one bring-up together, so a test keeps the instance and adapter for as
// long as it uses the device and queue.
struct Gpu {
    Instance instance;
    Adapter adapter;
    Device device;
    Queue queue;
};

// Returns nullopt when no adapter is found or the device request fails, so callers only need to
// assert on the result. The device always asks for exactly the default limits, and `hints` reaches
// request_device unchanged, which the staging test relies on.
std::optional<Gpu> on(Backend b, MemoryHints hints = MemoryHints::Performance) {
    // Backends::of restricts the instance to the one back end, and the null second field means it
    // is created without a window.
    Instance i = Instance::create({Backends::of(b), nullptr});
    auto a = i.request_adapter({});
    if (!a) return std::nullopt;
    auto dq = a->request_device({"prueba", Limits::webgpu_default(), hints});
    if (!dq) return std::nullopt;
    return Gpu{i, *a, dq->device, dq->queue};
}

// Rows are packed tightly: a 4 × 3 Rgba8Unorm texture gives a 16-byte row and a 48-byte buffer.
// The whole of level 0 from origin (0,0) is copied, submitted, and then read through the MAP_READ
// buffer; the tests count on the returned bytes already holding the copy.
std::vector<uint8_t> read_back(Gpu& g, const Texture& t) {
    uint32_t row = t.width() * bytes_per_texel(t.format());
    Buffer b = g.device.create_buffer(
        {"lectura", uint64_t(row) * t.height(), buffer_usage::MAP_READ | buffer_usage::COPY_DST});
    auto enc = g.device.create_command_encoder("lectura");
    enc.copy_texture_to_buffer(t, 0, 0, {t.width(), t.height(), 1}, b, 0, row);
    g.queue.submit({enc.finish()});
    return b.read();
}

// The usage lets a texture be drawn into, sampled, copied from by read_back and written by
// write_texture. The format defaults to Rgba8Unorm, which is what the four-bytes-per-texel
// arithmetic in the tests assumes.
Texture target(Gpu& g, uint32_t w, uint32_t h, TextureFormat f = TextureFormat::Rgba8Unorm) {
    return g.device.create_texture(
        {"destino",
         {w, h, 1},
         1,
         1,
         f,
         usage::RENDER_ATTACHMENT | usage::TEXTURE_BINDING | usage::COPY_SRC | usage::COPY_DST});
}

// The test shaders' pipeline: quads read from a storage buffer (binding 0), in a target whose
// size a uniform buffer gives (binding 1).
BindGroupLayout quads_layout(Gpu& g) {
    // draw_quads and OneQuad build their bind groups in this order. The refusal check in
    // StorageBufferRecordsDrawnInRanges depends on binding 0 being a storage buffer.
    return g.device.create_bind_group_layout(
        "quads", {{0, stage::VERTEX | stage::FRAGMENT, BindingType::StorageBuffer},
                  {1, stage::VERTEX, BindingType::UniformBuffer}});
}

// No vertex buffers are set, so draws reach a record only through the vertex index. With six
// vertices per quad, first vertex 12 selects record 12 / 6 = 2, the third record, as
// StorageBufferRecordsDrawnInRanges expects. The pipeline layout has the one group layout, so
// set_bind_group(0, …) needs a group built on `bgl`.
RenderPipeline quads_pipeline(Gpu& g, const BindGroupLayout& bgl) {
    RenderPipelineDescriptor pd;
    pd.label = "quads";
    pd.layout = g.device.create_pipeline_layout("quads", {bgl});
    pd.vertex_module =
        g.device.create_shader_module("quads.vert", PLATFORM_GPU_SHADER(pg_test_quads_vert));
    pd.fragment_module =
        g.device.create_shader_module("quads.frag", PLATFORM_GPU_SHADER(pg_test_quads_frag));
    return g.device.create_render_pipeline(pd);
}

// Draws `quads` (records of eight floats: x0 y0 x1 y1 r g b a) into a new w × h target through
// the test pipeline, one record for each first vertex in `firsts`, and reads the target back.
struct QuadsDrawn {
    std::vector<uint8_t> pixels;
    // Empty when nothing between the push and the pop of draw_quads' scope raised an error.
    std::optional<Error> error;  // the first validation error on the way
    // Returned with target_size so a caller can build further bind groups against the same layout.
    BindGroupLayout layout;
    Buffer target_size;
};

QuadsDrawn draw_quads(Gpu& g, uint32_t w, uint32_t h, std::span<const float> quads,
                      std::initializer_list<uint32_t> firsts) {
    QuadsDrawn d;
    Texture t = target(g, w, h);
    // Padded to four floats, 16 bytes, which is the size of the uniform buffer created from it.
    const float size[] = {float(w), float(h), 0, 0};
    // Three records of eight floats make 96 bytes, and the buffer is sized by quads.size_bytes()
    // whatever the count.
    Buffer records = g.device.create_buffer(
        {"quads", quads.size_bytes(), buffer_usage::STORAGE | buffer_usage::COPY_DST});
    d.target_size = g.device.create_buffer(
        {"size", sizeof size, buffer_usage::UNIFORM | buffer_usage::COPY_DST});
    g.queue.write_buffer(records, 0,
                         {reinterpret_cast<const uint8_t*>(quads.data()), quads.size_bytes()});
    g.queue.write_buffer(d.target_size, 0, {reinterpret_cast<const uint8_t*>(size), sizeof size});
    d.layout = quads_layout(g);
    // The scope is opened only after the buffers and the layout exist, so errors from those calls
    // are not caught by it. Errors from the pipeline, the bind group, the pass and the submission
    // are.
    g.device.push_error_scope(ErrorFilter::Validation);
    RenderPipeline pipe = quads_pipeline(g, d.layout);
    BindGroup group = g.device.create_bind_group(
        "quads", d.layout, {{0, BufferBinding{records}}, {1, BufferBinding{d.target_size}}});
    auto enc = g.device.create_command_encoder("quads");
    {
        // The pass clears to transparent black, so any pixel no drawn record covers reads back as
        // 0,0,0,0.
        auto pass = enc.begin_render_pass("quads", t.create_view(), Color{0, 0, 0, 0});
        pass.set_pipeline(pipe);
        pass.set_bind_group(0, group);
        // Each entry of `firsts` gives one draw of six vertices and one instance, starting at that
        // vertex.
        for (uint32_t first : firsts) pass.draw(6, 1, first);
        pass.end();
    }
    g.queue.submit({enc.finish()});
    // Popped after submit, so errors raised by the submission are also caught. The readback that
    // follows falls outside the scope.
    d.error = g.device.pop_error_scope();
    d.pixels = read_back(g, t);
    return d;
}

// Every device test runs on both back ends: lavapipe and llvmpipe are enough.
class Dispositivo : public testing::TestWithParam<Backend> {
  protected:
    // Each call brings up a fresh instance and device on the back end of the current parameter.
    std::optional<Gpu> gpu() { return on(GetParam()); }
};

// Names each instantiation after the back end, so test names show which one failed.
std::string nombre(const testing::TestParamInfo<Backend>& i) {
    return std::string(backend_name(i.param));
}

}  // namespace

// Every TEST_P of Dispositivo runs twice, once on Vulkan and once on OpenGL.
INSTANTIATE_TEST_SUITE_P(PorBackEnd, Dispositivo, testing::Values(Backend::Vulkan, Backend::Gl),
                         nombre);

TEST_P(Dispositivo, BringUpFindsAnAdapterWithItsLimits) {
    auto g = gpu();
    ASSERT_TRUE(g) << "no device on " << backend_name(GetParam());
    AdapterInfo info = g->adapter.info();
    EXPECT_EQ(info.backend, GetParam());
    // The test adapters are software rasterisers, hence Cpu.
    EXPECT_EQ(info.device_type, DeviceType::Cpu);
    EXPECT_FALSE(info.name.empty());
    EXPECT_GE(g->adapter.limits().max_texture_dimension_2d, 4096u);
    // The device reports the limits it was asked for, not the adapter's larger ones.
    EXPECT_EQ(g->device.limits(), Limits::webgpu_default());
}

// Each set finds its own back ends; the full set offers Vulkan first.
TEST(Conjuntos, EachSetFindsItsOwnBackEnds) {
    // Lists the back end of each adapter an instance built with `set` enumerates, in enumeration
    // order.
    auto backends = [](Backends set) {
        std::vector<Backend> out;
        for (auto& a : Instance::create({set, nullptr}).enumerate_adapters())
            out.push_back(a.info().backend);
        return out;
    };
    EXPECT_EQ(backends(Backends::gl()), std::vector<Backend>{Backend::Gl});
    EXPECT_EQ(backends(Backends::vulkan()), std::vector<Backend>{Backend::Vulkan});
    EXPECT_EQ(backends(Backends::primary()), std::vector<Backend>{Backend::Vulkan});
    EXPECT_EQ(backends(Backends::all()), (std::vector<Backend>{Backend::Vulkan, Backend::Gl}));
    // With default options over the full set, request_adapter takes Vulkan, the first back end
    // enumerated.
    auto a = Instance::create({Backends::all(), nullptr}).request_adapter({});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->info().backend, Backend::Vulkan);
}

TEST_P(Dispositivo, RequestingMoreThanTheAdapterHasFails) {
    Instance i = Instance::create({Backends::of(GetParam()), nullptr});
    auto a = i.request_adapter({});
    ASSERT_TRUE(a);
    Limits l = Limits::webgpu_default();
    // One above the adapter's own maximum is enough to make the request fail, and the error
    // message must name the limit.
    l.max_texture_dimension_2d = a->limits().max_texture_dimension_2d + 1;
    auto r = a->request_device({"demasiado", l, MemoryHints::Performance});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("max_texture_dimension_2d"), std::string::npos);
}

TEST_P(Dispositivo, WriteTextureAndReadBack) {
    auto g = gpu();
    ASSERT_TRUE(g);
    Texture t = target(*g, 4, 3);
    ASSERT_TRUE(t.valid());
    // A new texture reads back as zero: 4 × 3 texels of four bytes, 48 bytes in all.
    EXPECT_EQ(read_back(*g, t), std::vector<uint8_t>(4 * 3 * 4, 0));  // starts cleared
    std::vector<uint8_t> px(2 * 2 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(10 + i);
    // Writes a 2 × 2 block at (1,1) with 8 bytes a row, two texels of four bytes. Since px[i] = 10
    // + i, the first texel lands at (1,1), byte (1·4+1)·4 = 20, holding 10. The last alpha, px[15]
    // = 25, lands at (2,2), byte (2·4+2)·4+3 = 43.
    g->queue.write_texture(t, 1, 1, px, 8, {2, 2, 1});
    g->queue.submit({});
    auto out = read_back(*g, t);
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 10);
    EXPECT_EQ(out[(2 * 4 + 2) * 4 + 3], 10 + 15);
    // Texel (0,0) is outside the written block and stays cleared.
    EXPECT_EQ(out[0], 0);
}

TEST_P(Dispositivo, ClearPassAndBlitConvertFormats) {
    auto g = gpu();
    ASSERT_TRUE(g);
    Texture src = target(*g, 8, 8);
    // The destination has the other byte order, so the blit has to reorder channels, not just copy
    // bytes.
    Texture dst = target(*g, 8, 8, TextureFormat::Bgra8Unorm);
    std::vector<uint8_t> px(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint8_t* p = &px[(y * 8 + x) * 4];
            // x·30 and y·30 reach at most 7·30 = 210, so the gradients fit in a byte without
            // wrapping.
            p[0] = uint8_t(x * 30);
            p[1] = uint8_t(y * 30);
            p[2] = 200;
            p[3] = 255;
        }
    // 32 bytes a row for 8 texels of four bytes.
    g->queue.write_texture(src, 0, 0, px, 32, {8, 8, 1});
    // The blitter is built for the destination's format, Bgra8Unorm.
    TextureBlitter blit(g->device, TextureFormat::Bgra8Unorm);
    auto enc = g->device.create_command_encoder("blit");
    blit.copy(g->device, enc, src.create_view(), dst.create_view());
    g->queue.submit({enc.finish()});
    auto out = read_back(*g, dst);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* p = &out[(y * 8 + x) * 4];
            ASSERT_EQ(p[2], x * 30) << x << "," << y;  // red sits third in bgra
            ASSERT_EQ(p[1], y * 30);
            ASSERT_EQ(p[0], 200);
        }
}

// Records in a storage buffer place and colour quads in both shader stages; two draws over
// ranges of the same buffer reach their own records through the first vertex.
TEST_P(Dispositivo, StorageBufferRecordsDrawnInRanges) {
    auto g = gpu();
    ASSERT_TRUE(g);
    const float quads[] = {
        0, 0, 4, 4, 1, 0, 0, 1,  // red left half
        4, 0, 8, 2, 0, 1, 0, 1,  // green top right
        4, 2, 8, 4, 0, 0, 1, 1,  // blue bottom right
    };
    // The first record only, then the third.
    QuadsDrawn d = draw_quads(*g, 8, 4, quads, {0, 12});
    EXPECT_FALSE(d.error);
    auto at = [&](int x, int y) {
        // Offset for the 8-wide target: (y·8 + x)·4.
        const uint8_t* p = &d.pixels[(size_t(y) * 8 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(6, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(6, 0), (std::array<int, 4>{0, 0, 0, 0}));  // the second record was not drawn

    // A uniform buffer is refused where a storage buffer is bound.
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.create_bind_group(
        "mal", d.layout, {{0, BufferBinding{d.target_size}}, {1, BufferBinding{d.target_size}}});
    EXPECT_TRUE(g->device.pop_error_scope());
}

// The test pipeline drawing one quad over a whole w × h target; the quad's record is written
// again for each draw.
struct OneQuad {
    uint32_t w, h;
    Buffer records, sizes;
    BindGroupLayout layout;
    RenderPipeline pipe;
    BindGroup group;

    // Made once per target size. Only `records` changes between draws, while `sizes` is written
    // here a single time.
    OneQuad(Gpu& g, uint32_t w_, uint32_t h_) : w(w_), h(h_) {
        const float size[] = {float(w), float(h), 0, 0};
        // 32 bytes hold exactly one record of eight floats.
        records = g.device.create_buffer({"quads", 32, buffer_usage::STORAGE});
        sizes = g.device.create_buffer({"size", sizeof size, buffer_usage::UNIFORM});
        g.queue.write_buffer(sizes, 0, {reinterpret_cast<const uint8_t*>(size), sizeof size});
        layout = quads_layout(g);
        pipe = quads_pipeline(g, layout);
        group = g.device.create_bind_group(
            "quads", layout, {{0, BufferBinding{records}}, {1, BufferBinding{sizes}}});
    }

    // One submission: the quad in `rgba` into t, then t copied into `readback` when given.
    void draw(Gpu& g, const Texture& t, std::array<float, 4> rgba, const Buffer* readback) {
        // A record spanning (0,0)–(w,h), so one quad covers the whole target.
        const float quad[] = {0, 0, float(w), float(h), rgba[0], rgba[1], rgba[2], rgba[3]};
        // Every draw rewrites the same buffer without waiting.
        // WritesBetweenSubmitsReachOnlyTheLaterOnes checks that each submission still sees its own
        // record.
        g.queue.write_buffer(records, 0, {reinterpret_cast<const uint8_t*>(quad), sizeof quad});
        auto enc = g.device.create_command_encoder("quads");
        {
            auto pass = enc.begin_render_pass("quads", t.create_view(), Color{0, 0, 0, 0});
            pass.set_pipeline(pipe);
            pass.set_bind_group(0, group);
            pass.draw(6, 1);
        }
        // The copy is recorded after the pass in the same encoder, so it follows the draw within
        // one submission. The row of w·4 bytes assumes the four-byte texels of Rgba8Unorm.
        if (readback) enc.copy_texture_to_buffer(t, 0, 0, {w, h, 1}, *readback, 0, w * 4);
        g.queue.submit({enc.finish()});
    }
};

// Four bytes a texel, so 64 × 32 gives 8192 bytes.
Buffer readback_buffer(Gpu& g, uint32_t w, uint32_t h) {
    return g.device.create_buffer(
        {"lectura", uint64_t(w) * h * 4, buffer_usage::MAP_READ | buffer_usage::COPY_DST});
}

// `pixels` copies of one texel: filled(2, {1,2,3,4}) gives 1,2,3,4,1,2,3,4.
std::vector<uint8_t> filled(size_t pixels, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < pixels; ++i) v.insert(v.end(), rgba.begin(), rgba.end());
    return v;
}

TEST_P(Dispositivo, WhatACallerDropsAfterSubmitStillServesTheDevice) {
    auto g = gpu();
    ASSERT_TRUE(g);
    // This scope spans the whole test, so an error from any of the dropped or fresh objects makes
    // the final pop fail.
    g->device.push_error_scope(ErrorFilter::Validation);
    Buffer readback = readback_buffer(*g, 64, 32);
    {
        // Target, buffers, bind group and pipeline all go as soon as the draw is submitted.
        Texture t = target(*g, 64, 32);
        // The temporary OneQuad is destroyed at the end of this statement, and t at the closing
        // brace, both before anything waits on the submission.
        OneQuad(*g, 64, 32).draw(*g, t, {0, 1, 0, 1}, &readback);
    }
    // Fresh objects may take the memory the dropped ones had.
    for (int i = 0; i < 4; ++i) {
        Buffer b = g->device.create_buffer({"otro", 64 * 32 * 4, buffer_usage::STORAGE});
        // Each fresh buffer is filled with 0xAB, so a readback that shared their memory would show
        // that byte instead of green.
        g->queue.write_buffer(b, 0, std::vector<uint8_t>(64 * 32 * 4, 0xAB));
        (void)target(*g, 64, 32);
    }
    // The draw's colour 0,1,0,1 comes back as 0,255,0,255 in every texel.
    EXPECT_EQ(readback.read(), filled(64 * 32, {0, 255, 0, 255}));
    EXPECT_FALSE(g->device.pop_error_scope());
}

TEST_P(Dispositivo, WritesBetweenSubmitsReachOnlyTheLaterOnes) {
    auto g = gpu();
    ASSERT_TRUE(g);
    OneQuad quad(*g, 16, 8);
    const std::array<std::array<uint8_t, 4>, 4> colours{
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    // Each round rewrites the one buffer its draw reads, with no wait in between.
    std::vector<Buffer> readbacks;
    for (auto c : colours) {
        readbacks.push_back(readback_buffer(*g, 16, 8));
        // A temporary target for each round, dropped right after its draw. All four rounds are
        // submitted before any buffer is read.
        quad.draw(*g, target(*g, 16, 8), {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1},
                  &readbacks.back());
    }
    // Each round's colour is made of 0 and 255 only, so c/255 converts back to the same bytes
    // exactly.
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(readbacks[i].read(), filled(16 * 8, colours[i])) << "ronda " << i;
}

TEST_P(Dispositivo, MapReadAfterAQueuedCopyHasTheCopiedBytes) {
    auto g = gpu();
    ASSERT_TRUE(g);
    Texture t = target(*g, 8, 8);
    Buffer out = readback_buffer(*g, 8, 8);
    // Two rounds into the same buffer: each read waits for its own copy.
    for (uint8_t round = 1; round <= 2; ++round) {
        std::vector<uint8_t> px(8 * 8 * 4);
        // The round number shifts every byte, so stale bytes from round 1 would fail the
        // comparison in round 2. i·7 + round wraps modulo 256.
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + round);
        g->queue.write_texture(t, 0, 0, px, 8 * 4, {8, 8, 1});
        auto enc = g->device.create_command_encoder("lectura");
        enc.copy_texture_to_buffer(t, 0, 0, {8, 8, 1}, out, 0, 8 * 4);
        g->queue.submit({enc.finish()});
        // The read follows the submit on the same buffer; round 2 reuses `out` that round 1 has
        // already mapped and read.
        EXPECT_EQ(out.read(), px) << "ronda " << int(round);
    }
}

// The memory hint decides how much of the staging memory of finished writes the device keeps.
TEST_P(Dispositivo, TheMemoryHintBoundsTheStagingKeptForReuse) {
    struct Caso {
        MemoryHints hints;
        uint32_t kept;
    };
    // Performance is expected to keep four idle staging buffers and MemoryUsage one.
    for (const Caso c : {Caso{MemoryHints::Performance, 4}, Caso{MemoryHints::MemoryUsage, 1}}) {
        auto g = on(GetParam(), c.hints);
        ASSERT_TRUE(g);
        // retention_for is expected to derive the same setting the device reports.
        EXPECT_EQ(g->device.retention(), retention_for(c.hints));
        Texture t = target(*g, 256, 256);
        // 256 × 256 × 4 = 262144 bytes for each write.
        const std::vector<uint8_t> texels(256 * 256 * 4, 9);  // 256 KiB a write
        // Four writes are queued before any submission, each with its own staging.
        for (int i = 0; i < 4; ++i) g->queue.write_texture(t, 0, 0, texels, 256 * 4, {256, 256, 1});
        EXPECT_EQ(read_back(*g, t), texels);  // submits the writes and waits for them
        const QueueLoad l = g->device.queue_load();
        EXPECT_EQ(l.idle_staging, c.kept) << int(c.hints);
        // For Performance this is 4 × 262144 = 1048576 bytes, and for MemoryUsage 262144.
        EXPECT_EQ(l.idle_staging_bytes, uint64_t(c.kept) * texels.size()) << int(c.hints);
    }
}

// Vulkan only: the OpenGL driver queues its own work, out of the layer's sight.
TEST(Cola, ManySubmitsWithoutWaitsStayWithinTheBound) {
    auto g = on(Backend::Vulkan);
    ASSERT_TRUE(g);
    Texture t = target(*g, 128, 128);
    OneQuad quad(*g, 128, 128);
    const std::vector<uint8_t> texels(32 * 32 * 4, 7);
    // Two staged writes a submission: the busy record buffer and a texture region.
    const uint32_t staging_bound =
        QueueLoad::MAX_IDLE_STAGING + 2 * (QueueLoad::MAX_SUBMISSIONS + 1);
    uint32_t most_in_flight = 0;
    // Sixty rounds, each a texture write and a draw with no readback, so nothing waits between
    // them.
    for (int i = 0; i < 60; ++i) {
        g->queue.write_texture(t, 0, 0, texels, 32 * 4, {32, 32, 1});
        // Even rounds draw green and odd rounds red. The last round, i = 59, is odd, so it draws
        // red.
        const float red = float(i % 2);
        quad.draw(*g, t, {red, 1 - red, 0, 1}, nullptr);
        QueueLoad load = g->device.queue_load();
        // Checked after every round: the layer must keep in-flight submissions within its limit on
        // its own.
        ASSERT_LE(load.submissions, QueueLoad::MAX_SUBMISSIONS) << "envío " << i;
        ASSERT_LE(load.staging_buffers, staging_bound) << "envío " << i;
        most_in_flight = std::max(most_in_flight, load.submissions);
    }
    // The queue did not wait for each submission.
    EXPECT_GE(most_in_flight, 1u);
    // The last round (odd) drew red over the whole target.
    EXPECT_EQ(read_back(*g, t), filled(128 * 128, {255, 0, 0, 255}));
    // Once read_back has waited, no submission is left in flight.
    EXPECT_EQ(g->device.queue_load().submissions, 0u);
}

// The compute stack of one device: a pass that fills a buffer and a storage texture, and one
// that reads the buffer back into another.
struct Calculo {
    BindGroupLayout fill_layout, twice_layout;
    ComputePipeline fill, twice;
    Buffer params, values, doubled;
    Texture image;
    BindGroup fill_group, twice_group;

    // W = 16 and H = 8, so N = 128 elements and texels.
    static constexpr uint32_t W = 16, H = 8, N = W * H;

    explicit Calculo(Device& d) {
        // `params` is read as a uniform, `values` is written, and `image` is written as a storage
        // texture.
        fill_layout = d.create_bind_group_layout(
            "llenar", {{0, stage::COMPUTE, BindingType::UniformBuffer},
                       {1, stage::COMPUTE, BindingType::WritableStorageBuffer},
                       {2, stage::COMPUTE, BindingType::StorageTexture}});
        // Reads `values` as a read-only storage buffer and writes `doubled`, so this pass depends
        // on the fill pass.
        twice_layout = d.create_bind_group_layout(
            "doblar", {{0, stage::COMPUTE, BindingType::StorageBuffer},
                       {1, stage::COMPUTE, BindingType::WritableStorageBuffer}});
        fill = d.create_compute_pipeline(
            {"llenar", d.create_pipeline_layout("llenar", {fill_layout}),
             d.create_shader_module("fill.comp", PLATFORM_GPU_SHADER(pg_test_fill_comp)), "main"});
        twice = d.create_compute_pipeline(
            {"doblar", d.create_pipeline_layout("doblar", {twice_layout}),
             d.create_shader_module("twice.comp", PLATFORM_GPU_SHADER(pg_test_twice_comp)),
             "main"});
        // 16 bytes, four uint32 words; the tests write {40, 3, 0, 0}.
        params = d.create_buffer({"params", 16, buffer_usage::UNIFORM | buffer_usage::COPY_DST});
        // N·4 = 512 bytes, one uint32 per element. MAP_READ lets words() read the buffer with no
        // copy.
        values =
            d.create_buffer({"valores", N * 4, buffer_usage::STORAGE | buffer_usage::MAP_READ});
        doubled =
            d.create_buffer({"dobles", N * 4, buffer_usage::STORAGE | buffer_usage::MAP_READ});
        // STORAGE_BINDING lets the fill shader write the image, and COPY_SRC lets read_back copy
        // it out.
        image = d.create_texture({"imagen",
                                  {W, H, 1},
                                  1,
                                  1,
                                  TextureFormat::Rgba8Unorm,
                                  usage::STORAGE_BINDING | usage::COPY_SRC});
        fill_group = d.create_bind_group(
            "llenar", fill_layout,
            {{0, BufferBinding{params}}, {1, BufferBinding{values}}, {2, image.create_view()}});
        twice_group = d.create_bind_group(
            "doblar", twice_layout, {{0, BufferBinding{values}}, {1, BufferBinding{doubled}}});
    }
};

// Reinterprets the mapped bytes as host-order uint32 words; trailing bytes short of a whole word
// are dropped. 512 bytes give 128 words.
std::vector<uint32_t> words(const Buffer& b) {
    auto bytes = b.read();
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Two dispatches in one pass, the second reading what the first wrote, and a copy of the
// storage texture after the pass.
TEST_P(Dispositivo, ComputeWritesABufferAndAStorageTexture) {
    auto g = gpu();
    ASSERT_TRUE(g);
    g->device.push_error_scope(ErrorFilter::Validation);
    Calculo c(g->device);
    // With base 40 and step 3, element i must be 40 + 3i and its double 2(40 + 3i) + 1. For i = 2
    // that gives 46 and 93.
    const uint32_t params[4] = {40, 3, 0, 0};
    g->queue.write_buffer(c.params, 0, {reinterpret_cast<const uint8_t*>(params), sizeof params});
    auto enc = g->device.create_command_encoder("calculo");
    {
        auto pass = enc.begin_compute_pass("calculo");
        pass.set_pipeline(c.fill);
        pass.set_bind_group(0, c.fill_group);
        // 16/8 by 8/4, a 2 × 2 grid of workgroups, which must reach every texel and element
        // checked below.
        pass.dispatch_workgroups(Calculo::W / 8, Calculo::H / 4);
        // The second dispatch runs in the same pass and must see what the first wrote, since
        // `doubled` is derived from `values`.
        pass.set_pipeline(c.twice);
        pass.set_bind_group(0, c.twice_group);
        // 128/64 = 2 workgroups.
        pass.dispatch_workgroups(Calculo::N / 64);
        pass.end();
    }
    g->queue.submit({enc.finish()});
    auto px = read_back(*g, c.image);
    // Popped after read_back, so its copy is inside the scope too.
    EXPECT_FALSE(g->device.pop_error_scope());

    auto values = words(c.values), doubled = words(c.doubled);
    ASSERT_EQ(values.size(), Calculo::N);
    ASSERT_EQ(doubled.size(), Calculo::N);
    for (uint32_t i = 0; i < Calculo::N; ++i) {
        ASSERT_EQ(values[i], 40 + 3 * i) << i;
        ASSERT_EQ(doubled[i], 2 * (40 + 3 * i) + 1) << i;
    }
    ASSERT_EQ(px.size(), size_t(Calculo::N) * 4);
    for (uint32_t y = 0; y < Calculo::H; ++y)
        for (uint32_t x = 0; x < Calculo::W; ++x) {
            const uint8_t* p = &px[(y * Calculo::W + x) * 4];
            // The texel at (15,7), for example, must read 255, 224, 40, 255.
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<int, 4>{int(x * 17), int(y * 32), 40, 255}))
                << x << "," << y;
        }
}

// What a compute pass refuses, each caught by its own error scope; a refused dispatch runs
// nothing.
TEST_P(Dispositivo, ComputeValidationErrorsGoToTheScope) {
    auto g = gpu();
    ASSERT_TRUE(g);
    Calculo c(g->device);
    Device& d = g->device;
    // Proves a new buffer starts at zero, so the all-zero check at the end shows that no refused
    // dispatch wrote.
    ASSERT_EQ(words(c.doubled), std::vector<uint32_t>(Calculo::N, 0)) << "a new buffer is zeroed";
    // Reading the device's own limit makes most + 1 exceed it on either back end.
    const uint32_t most = d.limits().max_compute_workgroups_per_dimension;
    struct Caso {
        const char* what;
        std::function<void()> run;
    };
    const Caso casos[] = {
        {"an entry point the module lacks",
         [&] {
             d.create_compute_pipeline(
                 {"sin-entrada", d.create_pipeline_layout("l", {c.twice_layout}),
                  d.create_shader_module("twice.comp", PLATFORM_GPU_SHADER(pg_test_twice_comp)),
                  "principal"});
         }},
        {"a vertex stage's module as compute",
         [&] {
             d.create_compute_pipeline(
                 {"vertice", d.create_pipeline_layout("l", {c.twice_layout}),
                  d.create_shader_module("quads.vert", PLATFORM_GPU_SHADER(pg_test_quads_vert)),
                  "main"});
         }},
        {"a storage texture that was not made for storage",
         [&] {
             Texture t = target(*g, 16, 8);
             d.create_bind_group("sin-uso", c.fill_layout,
                                 {{0, BufferBinding{c.params}},
                                  {1, BufferBinding{c.values}},
                                  {2, t.create_view()}});
         }},
        {"a storage texture of a format shaders cannot store",
         [&] {
             d.create_bind_group_layout("bgra", {{0, stage::COMPUTE, BindingType::StorageTexture,
                                                  TextureFormat::Bgra8Unorm}});
         }},
        {"a writable buffer seen by the vertex stage",
         [&] {
             d.create_bind_group_layout("vertice",
                                        {{0, stage::VERTEX, BindingType::WritableStorageBuffer}});
         }},
        {"a dispatch without the pipeline's group",
         [&] {
             auto enc = d.create_command_encoder("sin-grupo");
             auto pass = enc.begin_compute_pass("sin-grupo");
             pass.set_pipeline(c.twice);
             pass.dispatch_workgroups(2);
             pass.end();
             g->queue.submit({enc.finish()});
         }},
        {"a dispatch beyond the workgroup count limit",
         [&] {
             auto enc = d.create_command_encoder("demasiados");
             auto pass = enc.begin_compute_pass("demasiados");
             pass.set_pipeline(c.twice);
             pass.set_bind_group(0, c.twice_group);
             pass.dispatch_workgroups(most + 1);
             pass.end();
             g->queue.submit({enc.finish()});
         }},
        {"a dispatch without a pipeline",
         [&] {
             auto enc = d.create_command_encoder("sin-tuberia");
             auto pass = enc.begin_compute_pass("sin-tuberia");
             pass.dispatch_workgroups(1);
             pass.end();
             g->queue.submit({enc.finish()});
         }},
    };
    // Each case gets its own scope, so an error has to come from that case. ASSERT stops at the
    // first case that raises nothing.
    for (const Caso& caso : casos) {
        d.push_error_scope(ErrorFilter::Validation);
        caso.run();
        auto e = d.pop_error_scope();
        ASSERT_TRUE(e) << caso.what;
        EXPECT_EQ(e->kind, ErrorFilter::Validation) << caso.what;
    }
    // None of the refused dispatches wrote anything.
    EXPECT_EQ(words(c.doubled), std::vector<uint32_t>(Calculo::N, 0));
}

TEST_P(Dispositivo, ErrorScopesCatchOversizedTextures) {
    auto g = gpu();
    ASSERT_TRUE(g);
    std::vector<std::string> uncaptured;
    g->device.set_uncaptured_error_callback(
        [&](const Error& e) { uncaptured.push_back(e.message); });
    g->device.push_error_scope(ErrorFilter::Validation);
    // A width of 9000 is above the two-dimensional limit the device was requested with. The
    // texture comes back invalid rather than missing, and the error goes to the open scope.
    Texture t = target(*g, 9000, 4);
    auto e = g->device.pop_error_scope();
    EXPECT_FALSE(t.valid());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, ErrorFilter::Validation);
    // A caught error does not also reach the callback.
    EXPECT_TRUE(uncaptured.empty());
    // Outside a scope the error goes to the callback.
    Texture z = target(*g, 0, 4);
    EXPECT_FALSE(z.valid());
    ASSERT_EQ(uncaptured.size(), 1u);
    EXPECT_NE(uncaptured[0].find("0x4"), std::string::npos);
}

TEST_P(Dispositivo, DestroyedDeviceCallsTheLostCallback) {
    auto g = gpu();
    ASSERT_TRUE(g);
    std::vector<DeviceLostReason> reasons;
    g->device.set_device_lost_callback(
        [&](DeviceLostReason r, std::string) { reasons.push_back(r); });
    // Destroying twice must call the lost callback only once, with Destroyed as the reason.
    g->device.destroy();
    g->device.destroy();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], DeviceLostReason::Destroyed);
    EXPECT_TRUE(g->device.is_lost());
}

TEST(Fake, AdaptersFollowTheBackendSet) {
    auto fg = std::make_shared<fake::FakeGpu>();
    // The only adapter the fake offers is an OpenGL one.
    fg->adapters = {fake::FakeAdapter{{"gl", Backend::Gl, DeviceType::IntegratedGpu}, {}}};
    fake::install(fg);
    // The primary set finds no adapter here, while the full set finds the OpenGL one.
    EXPECT_FALSE(Instance::create({Backends::primary(), nullptr}).request_adapter({}));
    auto a = Instance::create({Backends::all(), nullptr}).request_adapter({});
    // Uninstalled before the ASSERT, so a failed assertion cannot return with the fake still
    // installed.
    fake::uninstall();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->info().name, "gl");
}

TEST(Fake, AcquireAnswersAndDeviceLoss) {
    auto fg = std::make_shared<fake::FakeGpu>();
    fake::install(fg);
    Instance i = Instance::create({});
    auto a = i.request_adapter({});
    ASSERT_TRUE(a);
    auto dq = a->request_device({"f", Limits::webgpu_default(), MemoryHints::Performance});
    ASSERT_TRUE(dq);
    auto win = std::make_shared<FakeWindow>(10, 10);
    auto s = i.create_surface(win);
    ASSERT_TRUE(s);
    SurfaceConfiguration c;
    c.format = TextureFormat::Bgra8Unorm;
    c.width = c.height = 10;
    s->configure(dq->device, c);
    // Answers are used in order: Timeout, then Outdated, and after that a texture is returned.
    fg->acquire_answers = {AcquireStatus::Timeout, AcquireStatus::Outdated};
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Timeout);
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Outdated);
    auto ok = s->get_current_texture();
    ASSERT_TRUE(ok.texture);
    ok.texture->present();
    // Each present of an acquired texture adds one to the fake's count.
    EXPECT_EQ(fg->presents, 1);
    win->is_minimized = true;
    // A minimised window gives Occluded whatever answers remain.
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Occluded);
    int lost = 0;
    dq->device.set_device_lost_callback([&](DeviceLostReason, std::string) { ++lost; });
    // Simulated loss runs the device's lost callback once.
    fg->lose_devices(DeviceLostReason::Unknown, "simulado");
    EXPECT_EQ(lost, 1);
    fake::uninstall();
}

// The fake back end checks a compute pass as the real ones do and counts what it would run.
TEST(Fake, ComputeDispatchesAreCheckedAndCounted) {
    auto fg = std::make_shared<fake::FakeGpu>();
    fake::install(fg);
    auto a = Instance::create({}).request_adapter({});
    ASSERT_TRUE(a);
    auto dq = a->request_device({"f", Limits::webgpu_default(), MemoryHints::Performance});
    ASSERT_TRUE(dq);
    Device& d = dq->device;
    d.push_error_scope(ErrorFilter::Validation);
    Calculo c(d);
    auto enc = d.create_command_encoder("f");
    {
        auto pass = enc.begin_compute_pass("f");
        pass.set_pipeline(c.fill);
        pass.set_bind_group(0, c.fill_group);
        // A 2 × 2 dispatch counts as one dispatch, while the zero-sized one after it runs nothing
        // and is not counted.
        pass.dispatch_workgroups(2, 2);
        pass.dispatch_workgroups(0);  // nothing to run
    }
    dq->queue.submit({enc.finish()});
    EXPECT_FALSE(d.pop_error_scope());
    EXPECT_EQ(fg->dispatches, 1);
    d.push_error_scope(ErrorFilter::Validation);
    auto enc2 = d.create_command_encoder("f");
    {
        auto pass = enc2.begin_compute_pass("f");
        pass.set_pipeline(c.fill);
        // The group was made for twice_layout, not fill's layout, so the dispatch is refused while
        // the pass is recorded. The count stays at 1 even though enc2 is never submitted.
        pass.set_bind_group(0, c.twice_group);  // a group of another layout
        pass.dispatch_workgroups(1);
    }
    EXPECT_TRUE(d.pop_error_scope());
    EXPECT_EQ(fg->dispatches, 1);
    fake::uninstall();
}

// A window on a private X server, and a device of one back end that can present to it.
struct EnVentana {
    // Declared first, so the X server starts before the constructor body runs and, as the last
    // member destroyed, stops only after the destructor body.
    test_support::Xvfb x;
    SDL_Window* window = nullptr;
    std::optional<Instance> instance;
    std::optional<Surface> surface;
    std::optional<Adapter> adapter;
    std::optional<DeviceAndQueue> dq;
    std::string error;

    // Each failed step writes `error` and returns, leaving the later optionals empty. Tests check
    // `error` is empty before touching them.
    EnVentana(Backend b, int w, int h) {
        if (!x.ok()) {
            error = "sin Xvfb";
            return;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        window = SDL_CreateWindow("prueba", 0, 0, w, h, SDL_WINDOW_SHOWN);
        if (!window) {
            error = SDL_GetError();
            return;
        }
        // The same window object is handed to the instance and to the surface.
        auto win = std::make_shared<SdlWindow>(window);
        instance = Instance::create({Backends::of(b), win});
        auto s = instance->create_surface(win);
        if (!s) {
            error = s.error();
            return;
        }
        surface = *s;
        // The adapter request carries a pointer to the surface, which must already exist.
        adapter = instance->request_adapter({PowerPreference::None, false, &*surface});
        if (!adapter) {
            error = "sin adaptador";
            return;
        }
        auto r = adapter->request_device({"w", Limits::webgpu_default(), MemoryHints::Performance});
        if (!r) {
            error = r.error();
            return;
        }
        dq = *r;
    }
    // Releases in reverse order of creation: device and queue, adapter, surface, instance, then
    // the SDL window, then SDL itself.
    ~EnVentana() {
        dq.reset();
        adapter.reset();
        surface.reset();
        instance.reset();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // The validation error of configuring the surface so, if any.
    std::optional<Error> configure(const SurfaceConfiguration& c) {
        // Only the configure call is inside this scope, so the returned error belongs to it alone.
        dq->device.push_error_scope(ErrorFilter::Validation);
        surface->configure(dq->device, c);
        return dq->device.pop_error_scope();
    }
};

// A window surface on the real driver, under a private X server: what is presented is what
// the X server shows.
TEST_P(Dispositivo, PresentedColoursReachTheXServer) {
    EnVentana v(GetParam(), 64, 48);
    ASSERT_TRUE(v.error.empty()) << v.error;
    auto& dq = v.dq;
    auto caps = v.surface->capabilities(*v.adapter);
    ASSERT_FALSE(caps.formats.empty());
    SurfaceConfiguration c;
    // Takes the first format the surface offers, so the test runs whatever the driver prefers.
    c.format = caps.formats.front();
    c.width = 64;
    c.height = 48;
    c.present_mode = PresentMode::Fifo;
    auto err = v.configure(c);
    ASSERT_FALSE(err) << err->message;
    auto cur = v.surface->get_current_texture();
    ASSERT_TRUE(cur.texture) << acquire_status_name(cur.status);
    auto enc = dq->device.create_command_encoder("f");
    {
        // The pass only clears to red and draws nothing.
        auto p =
            enc.begin_render_pass("clear", cur.texture->texture.create_view(), Color{1, 0, 0, 1});
    }
    dq->queue.submit({enc.finish()});
    cur.texture->present();
    // Gives the X server time to show the presented image before the capture.
    SDL_Delay(50);
    // Captures a single pixel at (10,10), well inside the 64 × 48 window.
    auto px = v.x.capture(10, 10, 1, 1);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_EQ(px[0], 0xff0000u) << std::hex << px[0];
    // A size the window no longer has is not an error: the images keep the window's size.
    c.width = 50;
    c.height = 40;
    err = v.configure(c);
    EXPECT_FALSE(err) << err->message;
    auto otra = v.surface->get_current_texture();
    ASSERT_TRUE(otra.texture) << acquire_status_name(otra.status);
    EXPECT_EQ(otra.texture->texture.width(), 64u);
    EXPECT_EQ(otra.texture->texture.height(), 48u);
}

// A surface offers the present modes its window system really has, and a configuration
// takes exactly those (the automatic ones resolved against them).
TEST_P(Dispositivo, PresentModesAreWhatTheWindowSystemHas) {
    EnVentana v(GetParam(), 32, 32);
    ASSERT_TRUE(v.error.empty()) << v.error;
    auto caps = v.surface->capabilities(*v.adapter);
    ASSERT_FALSE(caps.formats.empty());
    auto has = [&](PresentMode m) {
        return std::find(caps.present_modes.begin(), caps.present_modes.end(), m) !=
               caps.present_modes.end();
    };
    if (GetParam() == Backend::Gl) {
        // EGL has a swap interval only; Mesa's software path on Xvfb fixes it at 1.
        EXPECT_EQ(caps.present_modes, std::vector<PresentMode>{PresentMode::Fifo});
    } else {
        EXPECT_TRUE(has(PresentMode::Fifo));  // every Vulkan surface has it
    }
    SurfaceConfiguration c;
    c.format = caps.formats.front();
    c.width = c.height = 32;
    // Each explicit mode must configure exactly when the surface lists it. A refused mode's
    // message must carry "modo de presentación", and an accepted one must acquire and present one
    // frame.
    for (PresentMode m : {PresentMode::Fifo, PresentMode::FifoRelaxed, PresentMode::Immediate,
                          PresentMode::Mailbox}) {
        c.present_mode = m;
        auto err = v.configure(c);
        EXPECT_EQ(!err, has(m)) << int(m);
        if (err) {
            EXPECT_NE(err->message.find("modo de presentación"), std::string::npos);
            continue;
        }
        auto cur = v.surface->get_current_texture();
        ASSERT_TRUE(cur.texture) << acquire_status_name(cur.status);
        cur.texture->present();
    }
    // The automatic modes are resolved to an offered mode, so configuring with them never fails.
    for (PresentMode m : {PresentMode::AutoVsync, PresentMode::AutoNoVsync}) {
        c.present_mode = m;
        EXPECT_FALSE(v.configure(c)) << int(m);
    }
}
