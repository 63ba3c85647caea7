// The fake back end behind the layer's interface: it counts what it is asked and records
// nothing.
#include "../backend.hpp"
#include "fake.hpp"

namespace platform::gpu::detail::fake {
namespace {

// Each override hands its work to a fake:: helper with only the arguments that helper takes,
// dropping counts, coordinates and images the fake has no use for.
class FakeBackend final : public BackendInterface {
  public:
    bool is_surface_supported(const AdapterState&, const Surface& s) const override {
        return fake::is_surface_supported(s);
    }
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const override {
        // While the instance's FakeGpu holds a failure message, every device request fails with it
        // before anything is attached to the device.
        const auto& f = a.inst->fake;
        if (f->fail_request_device) return platform::record::Err(*f->fail_request_device);
        dev->fake = f;
        return fake::request_device(dev);
    }
    SurfaceCapabilities capabilities(const Surface& s, const Adapter&) const override {
        return fake::capabilities(*state_of(s)->inst);
    }
    void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override {
        fake::configure(*state_of(s), dev, c);
    }
    Acquired acquire(SurfaceState& s) const override { return fake::acquire(s); }
    void present(SurfaceState& s, TextureState&, uint32_t) const override { fake::present(*s.dev); }
    void discard(DeviceState& dev) const override { fake::discard(dev); }

    void create_texture(DeviceState& dev, TextureState& t) const override {
        fake::create_texture(dev, t);
    }
    void create_buffer(DeviceState&, BufferState& b) const override { fake::create_buffer(b); }
    bool buffer_ready(const BufferState&) const override { return true; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override { return fake::read_buffer(b); }
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override {
        // Only the code's vulkan SPIR-V is read. If no words come back, the module gets no entry
        // points and no label is recorded.
        auto words = spirv_words(dev, label, code.vulkan);
        if (!words) return;
        m.entry_points = entry_points(*words);
        // The label is appended to the FakeGpu's list, so tests can see which modules were made.
        dev.fake->shader_modules.emplace_back(label);
    }

    void draw(EncoderState& e, uint32_t, uint32_t, uint32_t) const override { fake::draw(*e.dev); }
    void dispatch(EncoderState& e, uint32_t, uint32_t, uint32_t) const override {
        fake::dispatch(*e.dev);
    }

    void write_buffer(const std::shared_ptr<DeviceState>&, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override {
        // An empty write skips the helper entirely.
        if (!data.empty()) fake::write_buffer(b, offset, data);
    }
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture&,
                                     uint32_t, uint32_t, uint32_t bytes_per_row,
                                     Extent size) const override {
        // The staged span is sized as row bytes times height: 256 bytes per row over 64 rows gives
        // 16384. The texture and the origin are not used.
        return fake::stage_texture(*dev, uint64_t(bytes_per_row) * size.height);
    }
    void submit(DeviceState& dev, std::vector<CommandBuffer>&) const override { fake::submit(dev); }
};

}  // namespace
}  // namespace platform::gpu::detail::fake

namespace platform::gpu::detail {
const BackendInterface& fake_backend() {
    // One backend object, constructed on the first call, is returned to every caller.
    static const fake::FakeBackend backend;
    return backend;
}
}  // namespace platform::gpu::detail
