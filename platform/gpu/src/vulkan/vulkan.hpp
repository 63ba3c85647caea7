#pragma once
// The Vulkan back end. Images stay in the GENERAL layout and a full barrier separates the
// commands, which is all the synchronisation the layer needs; the queue does not wait for its
// work, and what a submission uses is released once its fence has signalled.
#include "../internal.hpp"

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

// Instances and adapters (vulkan_instance.cpp).
void create_instance(InstanceState& inst);
void destroy(InstanceState& inst);
void enumerate_adapters(const std::shared_ptr<InstanceState>& inst, std::vector<Adapter>& out);
bool is_surface_supported(const AdapterState& a, const Surface& s);
platform::record::Result<DeviceAndQueue, std::string> request_device(
    const AdapterState& a, const std::shared_ptr<DeviceState>& dev);

// The device's own objects, and what waits for the queue (vulkan_device.cpp, submission.cpp).
void destroy(DeviceState& dev);
QueueLoad queue_load(DeviceState& dev);

// Objects (vulkan_resources.cpp, vulkan_pipelines.cpp), each after the layer's own validation.
void create_texture(DeviceState& dev, TextureState& t);
void create_view(const TextureState& t, ViewState& v);
void create_sampler(DeviceState& dev, SamplerState& s, const SamplerDescriptor& d);
void create_buffer(DeviceState& dev, BufferState& b);
std::vector<uint8_t> read_buffer(BufferState& b);
void create_shader(DeviceState& dev, ShaderState& m, const std::vector<uint32_t>& words);
void create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l);
void create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p);
void create_bind_group(DeviceState& dev, BindGroupState& g, const BindGroupLayoutState& layout,
                       const std::vector<BindGroupEntry>& entries);
void create_render_pipeline(DeviceState& dev, PipelineState& p, const RenderPipelineDescriptor& d);
void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                             const ComputePipelineDescriptor& d);
// Destroys the object once the queued work that may use it has finished.
void release(TextureState& t);
void release(ViewState& v);
void release(SamplerState& s);
void release(BufferState& b);
void release(ShaderState& m);
void release(BindGroupLayoutState& l);
void release(PipelineLayoutState& p);
void release(BindGroupState& g);
void release(PipelineState& p);
void release(EncoderState& e);

// Encoders and passes (vulkan_encoder.cpp).
void create_command_encoder(DeviceState& dev, EncoderState& e);
// False when the pass could not be opened (the error is raised).
bool begin_render_pass(EncoderState& e, const TextureView& target, std::optional<Color> clear);
void set_render_pipeline(EncoderState& e, const PipelineState& p);
void set_bind_group(EncoderState& e, uint32_t index, const BindGroupState& g, bool compute);
void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void draw(EncoderState& e, uint32_t vertices, uint32_t instances, uint32_t first_vertex);
void end_render_pass(EncoderState& e);
void begin_compute_pass(EncoderState& e);
void set_compute_pipeline(EncoderState& e, const PipelineState& p);
void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z);
void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                            uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                            Extent size);
void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                            Extent size, const Buffer& dst, uint64_t offset,
                            uint32_t bytes_per_row);
void finish(EncoderState& e);
// A copy between a buffer laid out in rows of `bytes_per_row` and a region of the texture.
VkBufferImageCopy copy_region(const Texture& t, uint64_t offset, uint32_t bytes_per_row, uint32_t x,
                              uint32_t y, Extent s);

// The queue (vulkan_queue.cpp).
void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                  std::span<const uint8_t> data);
std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                 uint32_t x, uint32_t y, uint32_t bytes_per_row, Extent size);
void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers);

// Surfaces and swap chains (vulkan_surface.cpp, xlib_surface.cpp).
// Makes the Vulkan surface of an X11 window; the reason when it cannot.
std::optional<std::string> create_surface(InstanceState& inst, NativeSurface& n, void* x_display,
                                          uint64_t x_window);
void destroy(NativeSurface& n);
void destroy(SurfaceState& s);
SurfaceCapabilities capabilities(const Surface& s, const Adapter& a);
void configure(Surface& s, const std::shared_ptr<DeviceState>& dev, const SurfaceConfiguration& c);
// True when the window of raw handles has no area to draw on.
bool occluded(const SurfaceState& s);
Acquired acquire(SurfaceState& s);
void present(SurfaceState& s, TextureState& image, uint32_t index);

// Formats and barriers (formats.cpp).
VkFormat vk_format(TextureFormat f);
std::optional<TextureFormat> from_vk_format(VkFormat f);
// One barrier that orders every earlier command before every later one.
void full_barrier(VkCommandBuffer cb);
void image_to_general(VkCommandBuffer cb, VkImage image, VkImageLayout from);

}  // namespace platform::gpu::detail::vulkan
