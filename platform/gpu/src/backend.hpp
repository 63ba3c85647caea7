#pragma once
// The one interface the back ends (vulkan/, gl/, fake/) implement. The shared sources check
// what the caller asked for, then hand the work to the back end of the adapter or device; each
// back end is one stateless object, so a command costs one indirect call. What a back end has
// no use for (Vulkan's views and encoders on OpenGL, anything on the fake) it leaves undone.
#include "internal.hpp"

namespace platform::gpu::detail {

class BackendInterface {
  public:
    virtual ~BackendInterface() = default;

    // Instances.
    // Opens the back end for a new instance when the instance asks for it and it is there.
    virtual bool open(InstanceState& inst) const = 0;
    virtual void close(InstanceState&) const {}
    virtual void enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                                    std::vector<Adapter>& out) const = 0;
    // A surface of the back end's own for a window (null: raw handles) when it stands in for
    // the window system (the fake); none when it draws on the window's native surface.
    virtual std::optional<platform::record::Result<Surface, std::string>> stand_in_surface(
        const std::shared_ptr<InstanceState>&, const std::shared_ptr<Window>&) const {
        return std::nullopt;
    }
    // Whether it draws in X11 windows on this instance; then add_window gives the window's
    // native surface its part, or says why it could not.
    virtual bool draws_in_windows(const InstanceState&) const { return false; }
    virtual std::optional<std::string> add_window(InstanceState&, NativeSurface&, void*,
                                                  uint64_t) const {
        return std::nullopt;
    }
    virtual void destroy(NativeSurface&) const {}

    // Adapters and surfaces.
    virtual bool is_surface_supported(const AdapterState& a, const Surface& s) const = 0;
    virtual platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const = 0;
    virtual SurfaceCapabilities capabilities(const Surface& s, const Adapter& a) const = 0;
    virtual void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                           const SurfaceConfiguration& c) const = 0;
    // True when a surface of raw handles has no area to draw on.
    virtual bool occluded(const SurfaceState&) const { return false; }
    virtual Acquired acquire(SurfaceState& s) const = 0;
    virtual void present(SurfaceState& s, TextureState& image, uint32_t index) const = 0;
    // An acquired image dropped without being presented.
    virtual void discard(DeviceState&) const {}

    // The device.
    virtual void destroy(DeviceState&) const {}
    // The surface's own objects, when it is destroyed while configured.
    virtual void destroy(SurfaceState&) const {}
    // Waits for the device's work before it is destroyed on purpose.
    virtual void wait_idle(DeviceState&) const {}
    virtual QueueLoad queue_load(DeviceState& dev) const = 0;

    // Objects, each after the layer's own checks.
    virtual void create_texture(DeviceState& dev, TextureState& t) const = 0;
    virtual void create_view(const TextureState&, ViewState&) const {}
    // Whether a view of a valid texture can be bound and drawn into.
    virtual bool view_ready(const ViewState&) const { return true; }
    virtual void create_sampler(DeviceState&, SamplerState&, const SamplerDescriptor&) const {}
    virtual void create_buffer(DeviceState& dev, BufferState& b) const = 0;
    // Whether the back end made the buffer's memory.
    virtual bool buffer_ready(const BufferState& b) const = 0;
    virtual std::vector<uint8_t> read_buffer(BufferState& b) const = 0;
    virtual void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                               const ShaderCode& code) const = 0;
    virtual void create_bind_group_layout(DeviceState&, BindGroupLayoutState&) const {}
    virtual void create_pipeline_layout(DeviceState&, PipelineLayoutState&) const {}
    virtual void create_bind_group(DeviceState&, BindGroupState&, const BindGroupLayoutState&,
                                   std::vector<BindGroupEntry>&&) const {}
    virtual void create_render_pipeline(DeviceState&, PipelineState&,
                                        const RenderPipelineDescriptor&) const {}
    virtual void create_compute_pipeline(DeviceState&, PipelineState&,
                                         const ComputePipelineDescriptor&) const {}
    // Whether the back end made the pipeline.
    virtual bool pipeline_ready(const PipelineState&) const { return true; }

    // Releases what the back end made for the object (its state is being destroyed).
    virtual void release(TextureState&) const {}
    virtual void release(ViewState&) const {}
    virtual void release(SamplerState&) const {}
    virtual void release(BufferState&) const {}
    virtual void release(ShaderState&) const {}
    virtual void release(BindGroupLayoutState&) const {}
    virtual void release(PipelineLayoutState&) const {}
    virtual void release(BindGroupState&) const {}
    virtual void release(PipelineState&) const {}
    virtual void release(EncoderState&) const {}

    // Encoders and passes.
    virtual void create_command_encoder(DeviceState&, EncoderState&) const {}
    // False when the pass could not be opened (the error is raised).
    virtual bool begin_render_pass(EncoderState&, const TextureView&, std::optional<Color>) const {
        return true;
    }
    virtual void set_render_pipeline(EncoderState&, const std::shared_ptr<PipelineState>&) const {}
    virtual void set_bind_group(EncoderState&, uint32_t, const std::shared_ptr<BindGroupState>&,
                                bool /*compute*/) const {}
    virtual void set_scissor(EncoderState&, uint32_t, uint32_t, uint32_t, uint32_t) const {}
    virtual void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
                      uint32_t first_vertex) const = 0;
    virtual void end_render_pass(EncoderState&) const {}
    virtual void begin_compute_pass(EncoderState&) const {}
    virtual void set_compute_pipeline(EncoderState&, const std::shared_ptr<PipelineState>&) const {}
    virtual void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const = 0;
    virtual void copy_buffer_to_texture(EncoderState&, const Buffer&, uint64_t, uint32_t,
                                        const Texture&, uint32_t, uint32_t, Extent) const {}
    virtual void copy_texture_to_buffer(EncoderState&, const Texture&, uint32_t, uint32_t, Extent,
                                        const Buffer&, uint64_t, uint32_t) const {}
    virtual void finish(EncoderState&) const {}

    // The queue.
    virtual void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b,
                              uint64_t offset, std::span<const uint8_t> data) const = 0;
    virtual std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev,
                                             const Texture& t, uint32_t x, uint32_t y,
                                             uint32_t bytes_per_row, Extent size) const = 0;
    virtual void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const = 0;
};

// The back end of each kind; the fake one answers as the installed FakeGpu says.
const BackendInterface& vulkan_backend();
const BackendInterface& gl_backend();
const BackendInterface& fake_backend();
// Opens the back ends of a new instance: the installed fake alone, else those of the set that
// are there.
std::vector<const BackendInterface*> open_backends(InstanceState& inst);
// The back end that found an adapter.
const BackendInterface& backend_of(const AdapterState& a);

// The SPIR-V words of a module's Vulkan code; none, with a validation error, when it is not
// SPIR-V.
std::optional<std::vector<uint32_t>> spirv_words(DeviceState& dev, std::string_view label,
                                                 std::span<const uint8_t> spirv);

}  // namespace platform::gpu::detail
