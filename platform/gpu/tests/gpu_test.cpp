#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform_gpu/fake.hpp"
#include "platform_gpu/gpu.hpp"
#include "support/xvfb.hpp"

using namespace platform::gpu;

PLATFORM_GPU_SHADER_DECL(pg_test_quads_vert);
PLATFORM_GPU_SHADER_DECL(pg_test_quads_frag);

namespace {

struct Gpu {
    Instance instance;
    Adapter adapter;
    Device device;
    Queue queue;
};

std::optional<Gpu> on(Backend b) {
    Instance i = Instance::create({Backends::of(b), nullptr});
    auto a = i.request_adapter({});
    if (!a) return std::nullopt;
    auto dq = a->request_device({"prueba", Limits::webgpu_default(), MemoryHints::Performance});
    if (!dq) return std::nullopt;
    return Gpu{i, *a, dq->device, dq->queue};
}

std::vector<uint8_t> read_back(Gpu& g, const Texture& t) {
    uint32_t row = t.width() * bytes_per_texel(t.format());
    Buffer b = g.device.create_buffer(
        {"lectura", uint64_t(row) * t.height(), buffer_usage::MAP_READ | buffer_usage::COPY_DST});
    auto enc = g.device.create_command_encoder("lectura");
    enc.copy_texture_to_buffer(t, 0, 0, {t.width(), t.height(), 1}, b, 0, row);
    g.queue.submit({enc.finish()});
    return b.read();
}

Texture target(Gpu& g, uint32_t w, uint32_t h, TextureFormat f = TextureFormat::Rgba8Unorm) {
    return g.device.create_texture(
        {"destino",
         {w, h, 1},
         1,
         1,
         f,
         usage::RENDER_ATTACHMENT | usage::TEXTURE_BINDING | usage::COPY_SRC | usage::COPY_DST});
}

// Every device test runs on both back ends: lavapipe and llvmpipe are enough.
class Dispositivo : public testing::TestWithParam<Backend> {
  protected:
    std::optional<Gpu> gpu() { return on(GetParam()); }
};

std::string nombre(const testing::TestParamInfo<Backend>& i) {
    return std::string(backend_name(i.param));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PorBackEnd, Dispositivo, testing::Values(Backend::Vulkan, Backend::Gl),
                         nombre);

TEST_P(Dispositivo, BringUpFindsAnAdapterWithItsLimits) {
    auto g = gpu();
    ASSERT_TRUE(g) << "no device on " << backend_name(GetParam());
    AdapterInfo info = g->adapter.info();
    EXPECT_EQ(info.backend, GetParam());
    EXPECT_EQ(info.device_type, DeviceType::Cpu);
    EXPECT_FALSE(info.name.empty());
    EXPECT_GE(g->adapter.limits().max_texture_dimension_2d, 4096u);
    EXPECT_EQ(g->device.limits(), Limits::webgpu_default());
}

// Each set finds its own back ends; the full set offers Vulkan first.
TEST(Conjuntos, EachSetFindsItsOwnBackEnds) {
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
    auto a = Instance::create({Backends::all(), nullptr}).request_adapter({});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->info().backend, Backend::Vulkan);
}

TEST_P(Dispositivo, RequestingMoreThanTheAdapterHasFails) {
    Instance i = Instance::create({Backends::of(GetParam()), nullptr});
    auto a = i.request_adapter({});
    ASSERT_TRUE(a);
    Limits l = Limits::webgpu_default();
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
    EXPECT_EQ(read_back(*g, t), std::vector<uint8_t>(4 * 3 * 4, 0));  // starts cleared
    std::vector<uint8_t> px(2 * 2 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(10 + i);
    g->queue.write_texture(t, 1, 1, px, 8, {2, 2, 1});
    g->queue.submit({});
    auto out = read_back(*g, t);
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 10);
    EXPECT_EQ(out[(2 * 4 + 2) * 4 + 3], 10 + 15);
    EXPECT_EQ(out[0], 0);
}

TEST_P(Dispositivo, ClearPassAndBlitConvertFormats) {
    auto g = gpu();
    ASSERT_TRUE(g);
    Texture src = target(*g, 8, 8);
    Texture dst = target(*g, 8, 8, TextureFormat::Bgra8Unorm);
    std::vector<uint8_t> px(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint8_t* p = &px[(y * 8 + x) * 4];
            p[0] = uint8_t(x * 30);
            p[1] = uint8_t(y * 30);
            p[2] = 200;
            p[3] = 255;
        }
    g->queue.write_texture(src, 0, 0, px, 32, {8, 8, 1});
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
    Texture t = target(*g, 8, 4);
    const float quads[] = {
        0, 0, 4, 4, 1, 0, 0, 1,  // red left half
        4, 0, 8, 2, 0, 1, 0, 1,  // green top right
        4, 2, 8, 4, 0, 0, 1, 1,  // blue bottom right
    };
    const float size[] = {8, 4, 0, 0};
    Buffer records = g->device.create_buffer(
        {"quads", sizeof quads, buffer_usage::STORAGE | buffer_usage::COPY_DST});
    Buffer target_size = g->device.create_buffer(
        {"size", sizeof size, buffer_usage::UNIFORM | buffer_usage::COPY_DST});
    g->queue.write_buffer(records, 0, {reinterpret_cast<const uint8_t*>(quads), sizeof quads});
    g->queue.write_buffer(target_size, 0, {reinterpret_cast<const uint8_t*>(size), sizeof size});
    BindGroupLayout bgl = g->device.create_bind_group_layout(
        "quads", {{0, stage::VERTEX | stage::FRAGMENT, BindingType::StorageBuffer},
                  {1, stage::VERTEX, BindingType::UniformBuffer}});
    RenderPipelineDescriptor pd;
    pd.label = "quads";
    pd.layout = g->device.create_pipeline_layout("quads", {bgl});
    pd.vertex_module =
        g->device.create_shader_module("quads.vert", PLATFORM_GPU_SHADER(pg_test_quads_vert));
    pd.fragment_module =
        g->device.create_shader_module("quads.frag", PLATFORM_GPU_SHADER(pg_test_quads_frag));
    g->device.push_error_scope(ErrorFilter::Validation);
    RenderPipeline pipe = g->device.create_render_pipeline(pd);
    BindGroup group = g->device.create_bind_group(
        "quads", bgl, {{0, BufferBinding{records}}, {1, BufferBinding{target_size}}});
    auto enc = g->device.create_command_encoder("quads");
    {
        auto pass = enc.begin_render_pass("quads", t.create_view(), Color{0, 0, 0, 0});
        pass.set_pipeline(pipe);
        pass.set_bind_group(0, group);
        pass.draw(6, 1);      // the first record only
        pass.draw(6, 1, 12);  // the third
        pass.end();
    }
    g->queue.submit({enc.finish()});
    EXPECT_FALSE(g->device.pop_error_scope());
    auto px = read_back(*g, t);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * 8 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(6, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(6, 0), (std::array<int, 4>{0, 0, 0, 0}));  // the second record was not drawn

    // A uniform buffer is refused where a storage buffer is bound.
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.create_bind_group("mal", bgl,
                                {{0, BufferBinding{target_size}}, {1, BufferBinding{target_size}}});
    EXPECT_TRUE(g->device.pop_error_scope());
}

TEST_P(Dispositivo, ErrorScopesCatchOversizedTextures) {
    auto g = gpu();
    ASSERT_TRUE(g);
    std::vector<std::string> uncaptured;
    g->device.set_uncaptured_error_callback(
        [&](const Error& e) { uncaptured.push_back(e.message); });
    g->device.push_error_scope(ErrorFilter::Validation);
    Texture t = target(*g, 9000, 4);
    auto e = g->device.pop_error_scope();
    EXPECT_FALSE(t.valid());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, ErrorFilter::Validation);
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
    g->device.destroy();
    g->device.destroy();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], DeviceLostReason::Destroyed);
    EXPECT_TRUE(g->device.is_lost());
}

TEST(Fake, AdaptersFollowTheBackendSet) {
    auto fg = std::make_shared<fake::FakeGpu>();
    fg->adapters = {fake::FakeAdapter{{"gl", Backend::Gl, DeviceType::IntegratedGpu}, {}}};
    fake::install(fg);
    EXPECT_FALSE(Instance::create({Backends::primary(), nullptr}).request_adapter({}));
    auto a = Instance::create({Backends::all(), nullptr}).request_adapter({});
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
    fg->acquire_answers = {AcquireStatus::Timeout, AcquireStatus::Outdated};
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Timeout);
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Outdated);
    auto ok = s->get_current_texture();
    ASSERT_TRUE(ok.texture);
    ok.texture->present();
    EXPECT_EQ(fg->presents, 1);
    win->is_minimized = true;
    EXPECT_EQ(s->get_current_texture().status, AcquireStatus::Occluded);
    int lost = 0;
    dq->device.set_device_lost_callback([&](DeviceLostReason, std::string) { ++lost; });
    fg->lose_devices(DeviceLostReason::Unknown, "simulado");
    EXPECT_EQ(lost, 1);
    fake::uninstall();
}

// A window surface on the real driver, under a private X server: what is presented is what
// the X server shows.
TEST_P(Dispositivo, PresentedColoursReachTheXServer) {
    prueba::Xvfb x;
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("prueba", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    auto win = std::make_shared<SdlWindow>(w);
    {
        Instance i = Instance::create({Backends::of(GetParam()), win});
        auto s = i.create_surface(win);
        ASSERT_TRUE(s) << s.error();
        auto a = i.request_adapter({PowerPreference::None, false, &*s});
        ASSERT_TRUE(a);
        auto dq = a->request_device({"w", Limits::webgpu_default(), MemoryHints::Performance});
        ASSERT_TRUE(dq);
        auto caps = s->capabilities(*a);
        ASSERT_FALSE(caps.formats.empty());
        SurfaceConfiguration c;
        c.format = caps.formats.front();
        c.width = 64;
        c.height = 48;
        c.present_mode = PresentMode::Fifo;
        dq->device.push_error_scope(ErrorFilter::Validation);
        s->configure(dq->device, c);
        auto err = dq->device.pop_error_scope();
        ASSERT_FALSE(err) << err->message;
        auto cur = s->get_current_texture();
        ASSERT_TRUE(cur.texture) << acquire_status_name(cur.status);
        auto enc = dq->device.create_command_encoder("f");
        {
            auto p = enc.begin_render_pass("clear", cur.texture->texture.create_view(),
                                           Color{1, 0, 0, 1});
        }
        dq->queue.submit({enc.finish()});
        cur.texture->present();
        SDL_Delay(50);
        auto px = x.capture(10, 10, 1, 1);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_EQ(px[0], 0xff0000u) << std::hex << px[0];
        // A size the window no longer has is not an error: the images keep the window's size.
        c.width = 50;
        c.height = 40;
        dq->device.push_error_scope(ErrorFilter::Validation);
        s->configure(dq->device, c);
        err = dq->device.pop_error_scope();
        EXPECT_FALSE(err) << err->message;
        auto otra = s->get_current_texture();
        ASSERT_TRUE(otra.texture) << acquire_status_name(otra.status);
        EXPECT_EQ(otra.texture->texture.width(), 64u);
        EXPECT_EQ(otra.texture->texture.height(), 48u);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
}
