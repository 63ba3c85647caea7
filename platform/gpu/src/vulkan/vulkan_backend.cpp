// The Vulkan back end behind the layer's interface.
#include "../backend.hpp"
#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {
namespace {

class VulkanBackend final : public BackendInterface {
  public:
    bool is_surface_supported(const AdapterState& a, const Surface& s) const override {
        return vulkan::is_surface_supported(a, s);
    }
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const override {
        return vulkan::request_device(a, dev);
    }
    SurfaceCapabilities capabilities(const Surface& s, const Adapter& a) const override {
        return vulkan::capabilities(s, a);
    }
    void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override {
        vulkan::configure(s, dev, c);
    }
    bool occluded(const SurfaceState& s) const override { return vulkan::occluded(s); }
    Acquired acquire(SurfaceState& s) const override { return vulkan::acquire(s); }
    void present(SurfaceState& s, TextureState& image, uint32_t index) const override {
        vulkan::present(s, image, index);
    }

    // Forwards only when the Vulkan device handle exists; a device whose creation failed has a
    // null handle and nothing to tear down.
    void destroy(DeviceState& dev) const override {
        if (dev.vk.dev) vulkan::destroy(dev);
    }
    void destroy(SurfaceState& s) const override {
        // The swapchain is let go of before the surface's own objects are destroyed, the order
        // Vulkan requires of a swapchain and the surface it was made for.
        s.vk.swapchain.reset();
        vulkan::destroy(s);
    }
    void wait_idle(DeviceState& dev) const override {
        // The same guard as destroy: without a Vulkan device there is no queue to wait on.
        if (dev.vk.dev) dev.wait_idle();
    }
    QueueLoad queue_load(DeviceState& dev) const override { return vulkan::queue_load(dev); }

    void create_texture(DeviceState& dev, TextureState& t) const override {
        vulkan::create_texture(dev, t);
    }
    void create_view(const TextureState& t, ViewState& v) const override {
        vulkan::create_view(t, v);
    }
    // A view is ready once its Vulkan image view handle is non-null; the layer asks this rather
    // than keeping its own flag.
    bool view_ready(const ViewState& v) const override { return v.vk.view != VK_NULL_HANDLE; }
    void create_sampler(DeviceState& dev, SamplerState& s,
                        const SamplerDescriptor& d) const override {
        vulkan::create_sampler(dev, s, d);
    }
    void create_buffer(DeviceState& dev, BufferState& b) const override {
        vulkan::create_buffer(dev, b);
    }
    // Readiness of a buffer is judged by its host mapping, not by the VkBuffer handle, so a buffer
    // whose memory was never mapped is not ready.
    bool buffer_ready(const BufferState& b) const override { return b.vk.mapped != nullptr; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override {
        return vulkan::read_buffer(b);
    }
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override {
        // The SPIR-V words come from the Vulkan part of the shader code; an empty result returns
        // at once, leaving the shader state with neither entry points nor a module.
        auto words = spirv_words(dev, label, code.vulkan);
        if (!words) return;
        // Entry points are read from the same words before the module is made, so they are set
        // even if module creation then fails.
        m.entry_points = entry_points(*words);
        vulkan::create_shader(dev, m, *words);
    }
    void create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const override {
        vulkan::create_bind_group_layout(dev, l);
    }
    void create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const override {
        vulkan::create_pipeline_layout(dev, p);
    }
    void create_bind_group(DeviceState& dev, BindGroupState& g, const BindGroupLayoutState& layout,
                           std::vector<BindGroupEntry>&& entries) const override {
        vulkan::create_bind_group(dev, g, layout, entries);
    }
    void create_render_pipeline(DeviceState& dev, PipelineState& p,
                                const RenderPipelineDescriptor& d) const override {
        vulkan::create_render_pipeline(dev, p, d);
    }
    void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                 const ComputePipelineDescriptor& d) const override {
        vulkan::create_compute_pipeline(dev, p, d);
    }
    // A pipeline is ready only when its Vulkan pipeline handle was created.
    bool pipeline_ready(const PipelineState& p) const override { return p.vk.pipeline != nullptr; }

    void release(TextureState& t) const override { vulkan::release(t); }
    void release(ViewState& v) const override { vulkan::release(v); }
    void release(SamplerState& s) const override { vulkan::release(s); }
    void release(BufferState& b) const override { vulkan::release(b); }
    void release(ShaderState& m) const override { vulkan::release(m); }
    void release(BindGroupLayoutState& l) const override { vulkan::release(l); }
    void release(PipelineLayoutState& p) const override { vulkan::release(p); }
    void release(BindGroupState& g) const override { vulkan::release(g); }
    void release(PipelineState& p) const override { vulkan::release(p); }
    void release(EncoderState& e) const override { vulkan::release(e); }

    void create_command_encoder(DeviceState& dev, EncoderState& e) const override {
        vulkan::create_command_encoder(dev, e);
    }
    bool begin_render_pass(EncoderState& e, const TextureView& target,
                           std::optional<Color> clear) const override {
        return vulkan::begin_render_pass(e, target, clear);
    }
    void set_render_pipeline(EncoderState& e,
                             const std::shared_ptr<PipelineState>& p) const override {
        // The shared pointer is dereferenced without a check, so callers must pass a live
        // pipeline.
        vulkan::set_render_pipeline(e, *p);
    }
    void set_bind_group(EncoderState& e, uint32_t index, const std::shared_ptr<BindGroupState>& g,
                        bool compute) const override {
        // As with pipelines, the bind group pointer must be non-null.
        vulkan::set_bind_group(e, index, *g, compute);
    }
    void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h) const override {
        vulkan::set_scissor(e, x, y, w, h);
    }
    void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
              uint32_t first_vertex) const override {
        vulkan::draw(e, vertices, instances, first_vertex);
    }
    void end_render_pass(EncoderState& e) const override { vulkan::end_render_pass(e); }
    void begin_compute_pass(EncoderState& e) const override { vulkan::begin_compute_pass(e); }
    void set_compute_pipeline(EncoderState& e,
                              const std::shared_ptr<PipelineState>& p) const override {
        vulkan::set_compute_pipeline(e, *p);
    }
    void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const override {
        vulkan::dispatch(e, x, y, z);
    }
    void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                                Extent size) const override {
        vulkan::copy_buffer_to_texture(e, src, offset, bytes_per_row, dst, x, y, size);
    }
    void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                                Extent size, const Buffer& dst, uint64_t offset,
                                uint32_t bytes_per_row) const override {
        vulkan::copy_texture_to_buffer(e, src, x, y, size, dst, offset, bytes_per_row);
    }
    void finish(EncoderState& e) const override { vulkan::finish(e); }

    void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override {
        // Zero-byte writes stop here, so no staging memory or transfer is queued for them.
        if (!data.empty()) vulkan::write_buffer(dev, b, offset, data);
    }
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                     uint32_t x, uint32_t y, uint32_t bytes_per_row,
                                     Extent size) const override {
        // The returned span is staging memory the caller fills with texel rows; the copy into the
        // texture is recorded by the backend side.
        return vulkan::stage_texture(dev, t, x, y, bytes_per_row, size);
    }
    void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const override {
        vulkan::submit(dev, buffers);
    }
};

}  // namespace
}  // namespace platform::gpu::detail::vulkan

namespace platform::gpu::detail {
const BackendInterface& vulkan_backend() {
    // A function-local static: built once on first call, with thread-safe initialisation, and
    // shared by every caller since the backend holds no state.
    static const vulkan::VulkanBackend backend;
    return backend;
}
}  // namespace platform::gpu::detail
