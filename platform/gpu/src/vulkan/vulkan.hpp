#pragma once
// The Vulkan back end. Images stay in the GENERAL layout and a full barrier separates the
// commands, which is all the synchronisation the layer needs; the queue does not wait for its
// work, and what a submission uses is released once its fence has signalled.
#include "../backend.hpp"
#include "../staging.hpp"
#include "vulkan_device.hpp"

// Vulkan create-info records are filled field by field after naming their type.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace platform::gpu::detail {

// A surface's swap chain, shared by the images it handed out.
struct SwapchainHolder {
    std::shared_ptr<DeviceState> dev;
    std::shared_ptr<NativeSurface> native;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> images;  // owned by the swap chain
    // One per image: signalled when the work before its present has finished.
    std::vector<VkSemaphore> ready;
    VkExtent2D extent{0, 0};
    ~SwapchainHolder();
};

}  // namespace platform::gpu::detail

namespace platform::gpu::detail::vulkan {

class VulkanBackend final : public BackendInterface {
  public:
    // Instances, adapters and devices (vulkan_instance.cpp).
    bool open(InstanceState& inst) const override;
    void close(InstanceState& inst) const override;
    void enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                            std::vector<Adapter>& out) const override;
    bool is_surface_supported(const AdapterState& a, const Surface& s) const override;
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const override;

    // The device's own objects, and what waits for the queue (vulkan_device.cpp,
    // submission.cpp).
    void destroy(DeviceState& dev) const override;
    void wait_idle(DeviceState& dev) const override;
    QueueLoad queue_load(DeviceState& dev) const override;

    // Objects (vulkan_resources.cpp, vulkan_pipelines.cpp), each after the layer's own
    // validation.
    void create_texture(DeviceState& dev, TextureState& t) const override;
    void create_view(const TextureState& t, ViewState& v) const override;
    bool view_ready(const ViewState& v) const override { return v.vk.view != VK_NULL_HANDLE; }
    void create_sampler(DeviceState& dev, SamplerState& s,
                        const SamplerDescriptor& d) const override;
    void create_buffer(DeviceState& dev, BufferState& b) const override;
    bool buffer_ready(const BufferState& b) const override { return b.vk.mapped != nullptr; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override;
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override;
    void create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const override;
    void create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const override;
    void create_bind_group(DeviceState& dev, BindGroupState& g, const BindGroupLayoutState& layout,
                           std::vector<BindGroupEntry>&& entries) const override;
    void create_render_pipeline(DeviceState& dev, PipelineState& p,
                                const RenderPipelineDescriptor& d) const override;
    void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                 const ComputePipelineDescriptor& d) const override;
    bool pipeline_ready(const PipelineState& p) const override { return p.vk.pipeline != nullptr; }
    // Destroys the object once the queued work that may use it has finished.
    void release(TextureState& t) const override;
    void release(ViewState& v) const override;
    void release(SamplerState& s) const override;
    void release(BufferState& b) const override;
    void release(ShaderState& m) const override;
    void release(BindGroupLayoutState& l) const override;
    void release(PipelineLayoutState& p) const override;
    void release(BindGroupState& g) const override;
    void release(PipelineState& p) const override;
    void release(EncoderState& e) const override;

    // Encoders and passes (vulkan_encoder.cpp).
    void create_command_encoder(DeviceState& dev, EncoderState& e) const override;
    bool begin_render_pass(EncoderState& e, const TextureView& target,
                           std::optional<Color> clear) const override;
    void set_render_pipeline(EncoderState& e,
                             const std::shared_ptr<PipelineState>& p) const override;
    void set_bind_group(EncoderState& e, uint32_t index, const std::shared_ptr<BindGroupState>& g,
                        bool compute) const override;
    void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h) const override;
    void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
              uint32_t first_vertex) const override;
    void end_render_pass(EncoderState& e) const override;
    void begin_compute_pass(EncoderState& e) const override;
    void set_compute_pipeline(EncoderState& e,
                              const std::shared_ptr<PipelineState>& p) const override;
    void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const override;
    void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                                Extent size) const override;
    void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                                Extent size, const Buffer& dst, uint64_t offset,
                                uint32_t bytes_per_row) const override;
    void finish(EncoderState& e) const override;

    // The queue (vulkan_queue.cpp).
    void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override;
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                     uint32_t x, uint32_t y, uint32_t bytes_per_row,
                                     Extent size) const override;
    void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const override;

    // Surfaces and swap chains (vulkan_surface.cpp, xlib_surface.cpp).
    bool draws_in_windows(const InstanceState&) const override { return true; }
    // Makes the Vulkan surface of an X11 window; the reason when it cannot.
    std::optional<std::string> add_window(InstanceState& inst, NativeSurface& n, void* x_display,
                                          uint64_t x_window) const override;
    void destroy(NativeSurface& n) const override;
    void destroy(SurfaceState& s) const override;
    SurfaceCapabilities capabilities(const Surface& s, const Adapter& a) const override;
    void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override;
    bool occluded(const SurfaceState& s) const override;
    Acquired acquire(SurfaceState& s) const override;
    void present(SurfaceState& s, TextureState& image, uint32_t index) const override;
};

// A copy between a buffer laid out in rows of `bytes_per_row` and a region of the texture.
VkBufferImageCopy copy_region(const Texture& t, uint64_t offset, uint32_t bytes_per_row, uint32_t x,
                              uint32_t y, Extent s);

// Formats and barriers (formats.cpp).
VkFormat vk_format(TextureFormat f);
std::optional<TextureFormat> from_vk_format(VkFormat f);
// One barrier that orders every earlier command before every later one.
void full_barrier(VkCommandBuffer cb);
void image_to_general(VkCommandBuffer cb, VkImage image, VkImageLayout from);

}  // namespace platform::gpu::detail::vulkan
