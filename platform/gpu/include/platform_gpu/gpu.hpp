#pragma once
// A small WebGPU-shaped GPU layer over Vulkan and OpenGL (EGL); the fake back end (fake.hpp)
// answers as the tests tell it. Handles are shared: copies refer to the same object.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform_gpu/window.hpp"
#include "platform_record/result.hpp"

namespace platform::gpu {

namespace detail {
struct InstanceState;
struct AdapterState;
struct DeviceState;
struct TextureState;
struct ViewState;
struct SamplerState;
struct BufferState;
struct ShaderState;
struct BindGroupLayoutState;
struct PipelineLayoutState;
struct BindGroupState;
struct PipelineState;
struct EncoderState;
struct SurfaceState;

struct Access;
// What every handle is: a share of the layer's object behind it, which only the layer reads.
// Copies refer to the same object; an empty handle refers to none.
template <class State>
class Handle {
  public:
    Handle() = default;
    Handle(std::shared_ptr<State> state) : state(std::move(state)) {}
    // Whether it refers to an object (one whose creation failed too: see valid()).
    explicit operator bool() const { return state != nullptr; }
    // The same object.
    bool operator==(const Handle&) const = default;
    // Tells the object apart while it lives, without keeping it alive.
    const void* id() const { return state.get(); }

  protected:
    std::shared_ptr<State> state;

  private:
    friend struct Access;
};
}  // namespace detail

enum class Backend : uint8_t { Vulkan, Metal, Dx12, Gl, BrowserWebGpu, Noop };
std::string_view backend_name(Backend b);

struct Backends {
    uint8_t bits = 0;
    static constexpr Backends of(Backend b) { return {uint8_t(1u << unsigned(b))}; }
    static constexpr Backends vulkan() { return of(Backend::Vulkan); }
    static constexpr Backends gl() { return of(Backend::Gl); }
    // Vulkan, Metal, Direct3D 12 and the browser's WebGPU.
    static constexpr Backends primary() {
        return {uint8_t(of(Backend::Vulkan).bits | of(Backend::Metal).bits |
                        of(Backend::Dx12).bits | of(Backend::BrowserWebGpu).bits)};
    }
    static constexpr Backends all() { return {0x3f}; }
    constexpr bool contains(Backend b) const { return (bits & of(b).bits) != 0; }
    constexpr bool operator==(const Backends&) const = default;
};

enum class DeviceType : uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
std::string_view device_type_name(DeviceType t);

enum class PowerPreference : uint8_t { None, LowPower, HighPerformance };
enum class MemoryHints : uint8_t { Performance, MemoryUsage };

// What a device keeps for reuse once its work no longer needs it: the staging memory of the
// queue's writes, up to this many blocks of at most this many bytes in all. Performance keeps
// enough that a frame's uploads find their memory ready; memory usage keeps one small block.
struct Retention {
    uint32_t staging_blocks = 0;
    uint64_t staging_bytes = 0;
    bool operator==(const Retention&) const = default;
};
Retention retention_for(MemoryHints hints);

// The WebGPU limits, plus the two this layer has beyond them.
struct Limits {
    uint32_t max_texture_dimension_1d = 8192;
    uint32_t max_texture_dimension_2d = 8192;
    uint32_t max_texture_dimension_3d = 2048;
    uint32_t max_texture_array_layers = 256;
    uint32_t max_bind_groups = 4;
    uint32_t max_bindings_per_bind_group = 1000;
    uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
    uint32_t max_sampled_textures_per_shader_stage = 16;
    uint32_t max_samplers_per_shader_stage = 16;
    uint32_t max_storage_buffers_per_shader_stage = 8;
    uint32_t max_storage_textures_per_shader_stage = 4;
    uint32_t max_uniform_buffers_per_shader_stage = 12;
    uint32_t max_uniform_buffer_binding_size = 64u << 10;
    uint32_t max_storage_buffer_binding_size = 128u << 20;
    uint32_t max_vertex_buffers = 8;
    uint64_t max_buffer_size = 256u << 20;
    uint32_t max_vertex_attributes = 16;
    uint32_t max_vertex_buffer_array_stride = 2048;
    uint32_t min_uniform_buffer_offset_alignment = 256;
    uint32_t min_storage_buffer_offset_alignment = 256;
    uint32_t max_inter_stage_shader_components = 60;
    uint32_t max_color_attachments = 8;
    uint32_t max_color_attachment_bytes_per_sample = 32;
    uint32_t max_compute_workgroup_storage_size = 16384;
    uint32_t max_compute_invocations_per_workgroup = 256;
    uint32_t max_compute_workgroup_size_x = 256;
    uint32_t max_compute_workgroup_size_y = 256;
    uint32_t max_compute_workgroup_size_z = 64;
    uint32_t max_compute_workgroups_per_dimension = 65535;
    // Not in WebGPU.
    uint32_t max_push_constant_size = 0;
    uint32_t max_non_sampler_bindings = 1'000'000;

    static Limits webgpu_default() { return {}; }
    bool operator==(const Limits&) const = default;
};

struct AdapterInfo {
    std::string name;
    Backend backend = Backend::Vulkan;
    DeviceType device_type = DeviceType::Other;
};

enum class TextureFormat : uint8_t {
    R8Unorm,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Rgb10a2Unorm,
    Rgba16Float,
};
// The WebGPU name: "rgba8unorm", "bgra8unorm-srgb", ...
std::string_view format_name(TextureFormat f);
uint32_t bytes_per_texel(TextureFormat f);

enum class PresentMode : uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode : uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

namespace usage {
// Texture usages.
inline constexpr uint32_t COPY_SRC = 1, COPY_DST = 2, TEXTURE_BINDING = 4, STORAGE_BINDING = 8,
                          RENDER_ATTACHMENT = 16;
}  // namespace usage
namespace buffer_usage {
inline constexpr uint32_t MAP_READ = 1, MAP_WRITE = 2, COPY_SRC = 4, COPY_DST = 8, INDEX = 16,
                          VERTEX = 32, UNIFORM = 64, STORAGE = 128;
}  // namespace buffer_usage

enum class ErrorFilter : uint8_t { Validation, OutOfMemory, Internal };
struct Error {
    ErrorFilter kind = ErrorFilter::Validation;
    std::string message;
    std::string display() const;
};

enum class DeviceLostReason : uint8_t { Unknown, Destroyed };
std::string_view device_lost_reason_name(DeviceLostReason r);

struct Extent {
    uint32_t width = 1, height = 1, depth = 1;
};

struct TextureDescriptor {
    std::string label;
    Extent size;
    uint32_t mip_level_count = 1;
    uint32_t sample_count = 1;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    uint32_t usage = 0;
};

class Texture;
class TextureView : public detail::Handle<detail::ViewState> {
  public:
    using Handle::Handle;
    bool valid() const;
    uint32_t width() const;
    uint32_t height() const;
    TextureFormat format() const;
    // The texture the view shows.
    Texture texture() const;
};

class Texture : public detail::Handle<detail::TextureState> {
  public:
    using Handle::Handle;
    bool valid() const;  // false when creation failed (the error went to the device)
    TextureView create_view() const;
    uint32_t width() const;
    uint32_t height() const;
    TextureFormat format() const;
    uint32_t usage() const;
    std::string_view label() const;
};

enum class FilterMode : uint8_t { Nearest, Linear };
enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
struct SamplerDescriptor {
    std::string label;
    AddressMode address_u = AddressMode::ClampToEdge, address_v = AddressMode::ClampToEdge,
                address_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest, min_filter = FilterMode::Nearest,
               mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f, lod_max_clamp = 32.0f;
};
class Sampler : public detail::Handle<detail::SamplerState> {
  public:
    using Handle::Handle;
};

struct BufferDescriptor {
    std::string label;
    uint64_t size = 0;
    uint32_t usage = 0;
};
class Buffer : public detail::Handle<detail::BufferState> {
  public:
    using Handle::Handle;
    bool valid() const;
    uint64_t size() const;
    // Contents of a buffer made with MAP_READ, after the submitted work that uses it has
    // finished (read waits for it).
    std::vector<uint8_t> read() const;
};

// A shader in the form of each back end: Vulkan SPIR-V and OpenGL SPIR-V, both compiled at
// build time from one GLSL source (velmora_shader, PLATFORM_GPU_SHADER).
struct ShaderCode {
    std::span<const uint8_t> vulkan;
    std::span<const uint8_t> gl;
};

class ShaderModule : public detail::Handle<detail::ShaderState> {
  public:
    using Handle::Handle;
};

namespace stage {
inline constexpr uint32_t VERTEX = 1, FRAGMENT = 2, COMPUTE = 4;
}
// A storage buffer is read-only to the shaders (std430 layout), visible to any stage it names:
// large per-draw tables (tiles, segments) that a uniform buffer's size limit would not hold.
// A writable storage buffer and a storage texture (written, never read, as WebGPU's
// write-only access) are for the fragment and compute stages only.
enum class BindingType : uint8_t {
    SampledTexture,
    Sampler,
    UniformBuffer,
    StorageBuffer,
    WritableStorageBuffer,
    StorageTexture,
};
struct BindGroupLayoutEntry {
    uint32_t binding = 0;
    uint32_t visibility = 0;
    BindingType type = BindingType::SampledTexture;
    // Storage textures: the format the shader declares (rgba8unorm or rgba16float); the view
    // bound must have it.
    TextureFormat storage_format = TextureFormat::Rgba8Unorm;
};
class BindGroupLayout : public detail::Handle<detail::BindGroupLayoutState> {
  public:
    using Handle::Handle;
};
class PipelineLayout : public detail::Handle<detail::PipelineLayoutState> {
  public:
    using Handle::Handle;
};
struct BufferBinding {
    Buffer buffer;
    uint64_t offset = 0;
    uint64_t size = 0;  // 0: to the end
};
struct BindGroupEntry {
    uint32_t binding = 0;
    std::variant<TextureView, Sampler, BufferBinding> resource;
};
class BindGroup : public detail::Handle<detail::BindGroupState> {
  public:
    using Handle::Handle;
};

enum class BlendFactor : uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
struct BlendComponent {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;
};
struct BlendState {
    BlendComponent color, alpha;
};
struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    ShaderModule vertex_module;
    std::string vertex_entry = "main";
    ShaderModule fragment_module;
    std::string fragment_entry = "main";
    TextureFormat target_format = TextureFormat::Rgba8Unorm;
    std::optional<BlendState> blend;  // none: replace
};
class RenderPipeline : public detail::Handle<detail::PipelineState> {
  public:
    using Handle::Handle;
};

struct ComputePipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    ShaderModule module;
    std::string entry_point = "main";
};
class ComputePipeline : public detail::Handle<detail::PipelineState> {
  public:
    using Handle::Handle;
};

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};

class RenderPass {
  public:
    RenderPass() = default;
    RenderPass(RenderPass&&) noexcept;
    RenderPass& operator=(RenderPass&&) noexcept;
    ~RenderPass();
    void set_pipeline(const RenderPipeline& p);
    void set_bind_group(uint32_t index, const BindGroup& g);
    void set_scissor_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    // Vertex indices run from first_vertex (the shader sees them with that offset), so one
    // buffer of records can be drawn in ranges.
    void draw(uint32_t vertices, uint32_t instances, uint32_t first_vertex = 0);
    void end();

  private:
    friend class CommandEncoder;
    std::shared_ptr<detail::EncoderState> enc_;
};

// The dispatches of one pass run in order: what one writes, the next one reads, and so do the
// passes and copies recorded after it.
class ComputePass {
  public:
    ComputePass() = default;
    ComputePass(ComputePass&&) noexcept;
    ComputePass& operator=(ComputePass&&) noexcept;
    ~ComputePass();
    void set_pipeline(const ComputePipeline& p);
    void set_bind_group(uint32_t index, const BindGroup& g);
    // Every group of the pipeline's layout must be set; a count of 0 runs nothing.
    void dispatch_workgroups(uint32_t x, uint32_t y = 1, uint32_t z = 1);
    void end();

  private:
    friend class CommandEncoder;
    std::shared_ptr<detail::EncoderState> enc_;
};

class CommandBuffer : public detail::Handle<detail::EncoderState> {
  public:
    using Handle::Handle;
};

class CommandEncoder : public detail::Handle<detail::EncoderState> {
  public:
    using Handle::Handle;
    // Load keeps the target's content; a clear colour replaces it.
    RenderPass begin_render_pass(std::string_view label, const TextureView& target,
                                 std::optional<Color> clear = std::nullopt);
    ComputePass begin_compute_pass(std::string_view label);
    void copy_buffer_to_texture(const Buffer& src, uint64_t offset, uint32_t bytes_per_row,
                                const Texture& dst, uint32_t x, uint32_t y, Extent size);
    void copy_texture_to_buffer(const Texture& src, uint32_t x, uint32_t y, Extent size,
                                const Buffer& dst, uint64_t offset, uint32_t bytes_per_row);
    CommandBuffer finish();
};

class Queue : public detail::Handle<detail::DeviceState> {
  public:
    using Handle::Handle;
    // Takes effect before the commands of the next submission run.
    void write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data);
    void write_texture(const Texture& t, uint32_t x, uint32_t y, std::span<const uint8_t> data,
                       uint32_t bytes_per_row, Extent size);
    // Like write_texture, but hands out the staging memory to fill in place (size rows of
    // bytes_per_row bytes); valid until the next submission.
    std::span<uint8_t> write_texture_staged(const Texture& t, uint32_t x, uint32_t y,
                                            uint32_t bytes_per_row, Extent size);
    // Hands the buffers to the device in order and returns without waiting for them; what
    // they use stays alive until they have finished. Reading results (Buffer::read) waits.
    void submit(std::vector<CommandBuffer> buffers);
};

// What the queue holds for work the device may not have finished (submissions: Vulkan only;
// OpenGL leaves the queueing to its driver and the fake runs nothing), and the staging memory
// of its writes (every back end).
struct QueueLoad {
    // A submission beyond this many in flight waits for the oldest to finish.
    static constexpr uint32_t MAX_SUBMISSIONS = 3;
    // Staging buffers kept for reuse once their transfers have finished, at most.
    static constexpr uint32_t MAX_IDLE_STAGING = 8;
    uint32_t submissions = 0;      // submitted, not yet seen finished
    uint32_t staging_buffers = 0;  // pending, in flight or kept for reuse
    uint32_t idle_staging = 0;     // of those, kept for reuse
    uint64_t idle_staging_bytes = 0;
};

class Device : public detail::Handle<detail::DeviceState> {
  public:
    using Handle::Handle;
    std::string_view label() const;
    Limits limits() const;
    bool is_lost() const;
    void set_device_lost_callback(std::function<void(DeviceLostReason, std::string)> cb);
    void set_uncaptured_error_callback(std::function<void(const Error&)> cb);
    void push_error_scope(ErrorFilter filter);
    // The first error of the scope's kind raised since the matching push, if any.
    std::optional<Error> pop_error_scope();

    Texture create_texture(const TextureDescriptor& d);
    Sampler create_sampler(const SamplerDescriptor& d);
    Buffer create_buffer(const BufferDescriptor& d);
    ShaderModule create_shader_module(std::string_view label, const ShaderCode& code);
    BindGroupLayout create_bind_group_layout(std::string_view label,
                                             std::vector<BindGroupLayoutEntry> entries);
    PipelineLayout create_pipeline_layout(std::string_view label,
                                          std::vector<BindGroupLayout> layouts);
    BindGroup create_bind_group(std::string_view label, const BindGroupLayout& layout,
                                std::vector<BindGroupEntry> entries);
    RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& d);
    ComputePipeline create_compute_pipeline(const ComputePipelineDescriptor& d);
    CommandEncoder create_command_encoder(std::string_view label);
    // Ends the device on purpose: the lost callback runs with Destroyed.
    void destroy();
    QueueLoad queue_load() const;
    // What it keeps for reuse, from the memory hint it was requested with.
    Retention retention() const;
};

struct DeviceDescriptor {
    std::string label;
    Limits required_limits;
    MemoryHints memory_hints = MemoryHints::Performance;
};

struct DeviceAndQueue {
    Device device;
    Queue queue;
};

class Surface;

class Adapter : public detail::Handle<detail::AdapterState> {
  public:
    using Handle::Handle;
    AdapterInfo info() const;
    Limits limits() const;
    bool is_surface_supported(const Surface& s) const;
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const DeviceDescriptor& d) const;
};

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
};

struct SurfaceConfiguration {
    uint32_t usage = usage::RENDER_ATTACHMENT;
    TextureFormat format = TextureFormat::Bgra8Unorm;
    uint32_t width = 1, height = 1;
    PresentMode present_mode = PresentMode::Fifo;
    uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
    std::vector<TextureFormat> view_formats;
};

enum class AcquireStatus : uint8_t {
    Success,
    Suboptimal,
    Timeout,
    Occluded,
    Outdated,
    Lost,
    Validation
};
std::string_view acquire_status_name(AcquireStatus s);

// One image of the surface; presenting consumes it, dropping it discards it.
class SurfaceTexture {
  public:
    SurfaceTexture() = default;
    SurfaceTexture(SurfaceTexture&&) noexcept = default;
    SurfaceTexture& operator=(SurfaceTexture&&) noexcept = default;
    ~SurfaceTexture();
    Texture texture;
    void present();

  private:
    friend class Surface;
    std::shared_ptr<detail::SurfaceState> surface_;
    uint32_t index_ = 0;
    bool done_ = false;
};

struct CurrentTexture {
    AcquireStatus status = AcquireStatus::Success;
    std::optional<SurfaceTexture> texture;
};

class Surface : public detail::Handle<detail::SurfaceState> {
  public:
    using Handle::Handle;
    SurfaceCapabilities capabilities(const Adapter& a) const;
    // Errors (unsupported format, size, mode) go to the device's error scope.
    void configure(const Device& d, const SurfaceConfiguration& c);
    CurrentTexture get_current_texture();
};

// A native window given by its raw X11 handles: the Display* and the Window id.
struct RawHandles {
    void* display = nullptr;
    uint64_t window = 0;
};

struct InstanceDescriptor {
    Backends backends = Backends::primary();
    // The window, when the instance is made for one (its display source).
    std::shared_ptr<Window> display;
};

struct RequestAdapterOptions {
    PowerPreference power_preference = PowerPreference::None;
    bool force_fallback_adapter = false;
    const Surface* compatible_surface = nullptr;
};

class Instance : public detail::Handle<detail::InstanceState> {
  public:
    using Handle::Handle;
    // A Vulkan instance, or a fake one while a fake back end is installed (fake.hpp).
    static Instance create(const InstanceDescriptor& d);
    Backends backends() const;
    std::vector<Adapter> enumerate_adapters() const;
    std::optional<Adapter> request_adapter(const RequestAdapterOptions& o) const;
    platform::record::Result<Surface, std::string> create_surface(
        std::shared_ptr<Window> window) const;
    // From raw handles; such a surface reports itself occluded while its window has no area.
    platform::record::Result<Surface, std::string> create_surface_raw(RawHandles handles) const;
};

// A vertex stage that draws one triangle over the whole target (three vertices, no buffers)
// and passes uv at location 0, (0, 0) being the target's top-left corner.
ShaderCode fullscreen_vertex_shader();
// A fragment stage that returns the sample of the texture at binding 0 through the sampler at
// binding 1 (group 0), at the uv of location 0.
ShaderCode copy_fragment_shader();

// Copies one texture onto another of the (fixed) destination format by drawing a
// full-target triangle; the source is sampled with nearest filtering.
class TextureBlitter {
  public:
    TextureBlitter(const Device& device, TextureFormat dst_format);
    void copy(const Device& device, CommandEncoder& enc, const TextureView& src,
              const TextureView& dst) const;
    TextureFormat format() const { return format_; }

  private:
    TextureFormat format_;
    Sampler sampler_;
    BindGroupLayout layout_;
    RenderPipeline pipeline_;
};

}  // namespace platform::gpu

// The embedded shader SYM of velmora_shader: declare it at file scope, then take its code.
#define PLATFORM_GPU_SHADER_DECL(sym)                 \
    extern "C" const unsigned char sym[], sym##_gl[]; \
    extern "C" const unsigned long sym##_size, sym##_gl_size
#define PLATFORM_GPU_SHADER(sym)            \
    ::platform::gpu::ShaderCode {           \
        {sym, size_t(sym##_size)}, {        \
            sym##_gl, size_t(sym##_gl_size) \
        }                                   \
    }
