#pragma once
// The objects behind the handles. A state holds shares of what it was made from, so that the
// Vulkan objects are destroyed child first.
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "fake/fake_state.hpp"
#include "gl/gl_state.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_gpu/gpu.hpp"
#include "vulkan/vulkan_state.hpp"

namespace platform::gpu::detail {

class BackendInterface;

// The layer reads the object behind a handle through state_of.
struct Access {
    template <class State>
    static const std::shared_ptr<State>& state(const Handle<State>& h) {
        return h.state;
    }
};
template <class State>
const std::shared_ptr<State>& state_of(const Handle<State>& h) {
    return Access::state(h);
}

// What one back end keeps for a device beside what they all share (vulkan::DeviceObjects,
// gl::Context, fake::DeviceObjects); only that back end looks inside.
struct BackendDevice {
    virtual ~BackendDevice() = default;
};

struct InstanceState {
    Backends backends;
    std::shared_ptr<Window> display;
    // The back ends the instance opened, in the order their adapters are listed.
    std::vector<const BackendInterface*> open_backends;
    // Each back end's part, when it is open.
    std::shared_ptr<gpu::fake::FakeGpu> fake;
    vulkan::InstanceObjects vk;
    std::shared_ptr<gl::Display> egl;
    ~InstanceState();
};

struct AdapterState {
    std::shared_ptr<InstanceState> inst;
    const BackendInterface* backend = nullptr;  // the one that found the adapter
    AdapterInfo info;
    Limits limits;
    vulkan::AdapterObjects vk;
};

struct BufferState;

struct DeviceState {
    // The back end that makes and runs the device's objects (backend.hpp).
    const BackendInterface* backend = nullptr;
    std::shared_ptr<InstanceState> inst;
    std::string label;
    Limits limits;
    Retention retention = retention_for(MemoryHints::Performance);

    struct Scope {
        ErrorFilter filter;
        std::optional<Error> error;
    };
    std::mutex mu;
    std::vector<Scope> scopes;
    std::function<void(const Error&)> uncaptured;
    std::function<void(DeviceLostReason, std::string)> lost_cb;
    std::atomic<bool> lost{false};

    // The back end's own part; last, so that it goes first, while the rest is still there.
    std::unique_ptr<BackendDevice> backend_device;

    ~DeviceState();
    // Routes an error to the innermost open scope of its kind, else to the uncaptured callback.
    void raise(Error e);
    void mark_lost(DeviceLostReason reason, const std::string& message);
};

struct SwapchainHolder;

struct TextureState {
    std::shared_ptr<DeviceState> dev;
    TextureDescriptor desc;
    bool ok = false;
    vulkan::TextureObjects vk;
    gl::TextureObjects gl;
    ~TextureState();
};

struct ViewState {
    std::shared_ptr<TextureState> tex;
    vulkan::ViewObjects vk;
    ~ViewState();
};

struct SamplerState {
    std::shared_ptr<DeviceState> dev;
    vulkan::SamplerObjects vk;
    gl::SamplerObjects gl;
    ~SamplerState();
};

struct BufferState {
    std::shared_ptr<DeviceState> dev;
    BufferDescriptor desc;
    vulkan::BufferObjects vk;
    fake::BufferObjects fake;
    gl::BufferObjects gl;
    // The last submission that may read or write the buffer on the device: a host write
    // before it has finished goes through the queue instead.
    uint64_t last_use = 0;
    uint64_t recorded_in = 0;  // the encoder that listed it last
    ~BufferState();
};

// An entry point of a SPIR-V module: its execution model, name and, for compute, the size
// of its workgroups.
struct EntryPoint {
    uint32_t model = 0;
    std::string name;
    std::array<uint32_t, 3> local_size{1, 1, 1};
};
inline constexpr uint32_t SPIRV_VERTEX = 0, SPIRV_FRAGMENT = 4, SPIRV_COMPUTE = 5;
std::vector<EntryPoint> entry_points(std::span<const uint32_t> words);
// The module's entry point of that name and model; a validation error when it has none.
std::optional<EntryPoint> find_entry_point(DeviceState& dev, const ShaderModule& m,
                                           const std::string& name, uint32_t model,
                                           const std::string& label);

struct ShaderState {
    std::shared_ptr<DeviceState> dev;
    std::vector<EntryPoint> entry_points;
    vulkan::ShaderObjects vk;
    gl::ShaderObjects gl;
    ~ShaderState();
};

struct BindGroupLayoutState {
    std::shared_ptr<DeviceState> dev;
    std::vector<BindGroupLayoutEntry> entries;
    vulkan::BindGroupLayoutObjects vk;
    ~BindGroupLayoutState();
};

struct PipelineLayoutState {
    std::shared_ptr<DeviceState> dev;
    std::vector<BindGroupLayout> layouts;
    vulkan::PipelineLayoutObjects vk;
    ~PipelineLayoutState();
};

struct BindGroupState {
    std::shared_ptr<DeviceState> dev;
    std::vector<std::shared_ptr<void>> keep;
    vulkan::BindGroupObjects vk;
    std::shared_ptr<BindGroupLayoutState> layout;
    std::vector<BindGroupEntry> entries;  // what OpenGL binds at each draw
    std::vector<BufferState*> buffers;    // its buffers (kept alive by `keep`)
    uint64_t recorded_in = 0;             // the encoder that listed it last
    ~BindGroupState();
};

struct PipelineState {
    std::shared_ptr<DeviceState> dev;
    PipelineLayout layout;
    TextureFormat format;
    bool compute = false;
    std::array<uint32_t, 3> workgroup_size{1, 1, 1};
    vulkan::PipelineObjects vk;
    gl::PipelineObjects gl;
    std::optional<BlendState> blend;
    ~PipelineState();
};

struct EncoderState {
    std::shared_ptr<DeviceState> dev;
    std::vector<std::shared_ptr<void>> keep;
    // Buffers its commands use (kept alive by `keep`), each once, marked at submission.
    uint64_t id = 0;
    std::vector<BufferState*> buffers;
    void uses(BufferState* b);
    void uses(BindGroupState& g);
    std::shared_ptr<PipelineState> current;
    std::map<uint32_t, std::shared_ptr<BindGroupState>> groups;  // set in the open pass
    bool in_pass = false;
    bool finished = false;
    uint32_t pass_w = 0, pass_h = 0;
    vulkan::EncoderObjects vk;
    gl::EncoderObjects gl;
    ~EncoderState();
};

struct NativeSurface {
    std::shared_ptr<InstanceState> inst;
    vulkan::WindowObjects vk;
    gl::WindowObjects gl;
    ~NativeSurface();
};

struct SurfaceState {
    std::shared_ptr<InstanceState> inst;
    std::shared_ptr<Window> window;
    std::shared_ptr<NativeSurface> native;
    std::shared_ptr<DeviceState> dev;  // the configured device
    SurfaceConfiguration config;
    bool configured = false;
    vulkan::SurfaceObjects vk;
    gl::SurfaceObjects gl;
    ~SurfaceState();
};

// What an acquire gave: the image's texture and index when there is one.
struct Acquired {
    AcquireStatus status = AcquireStatus::Success;
    std::shared_ptr<TextureState> texture;
    uint32_t index = 0;
};
// The texture of one acquired image of that size, in the configured format.
std::shared_ptr<TextureState> surface_image(const SurfaceState& s, uint32_t width, uint32_t height);
// The mode a configuration asks for, the automatic ones resolved against what is offered;
// none when it is not offered.
std::optional<PresentMode> present_mode_for(PresentMode asked,
                                            const std::vector<PresentMode>& offered);
// The mode a configuration gets from what the surface offers the device; none, with a
// validation error, when the surface offers no such format or mode.
std::optional<PresentMode> offered_mode(DeviceState& dev, const SurfaceCapabilities& caps,
                                        const SurfaceConfiguration& c);
bool has(const auto& v, const auto& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// A buffer after the layer's checks of its size, made by the device's back end.
std::shared_ptr<BufferState> make_buffer(const std::shared_ptr<DeviceState>& dev,
                                         const BufferDescriptor& d);
bool buffer_ok(const BufferState* b);
// The formats WebGPU lets shaders write as storage textures, of those the layer knows.
bool storage_format_ok(TextureFormat f);

// Checks a copy between a texture's region and a buffer of `buffer_size` bytes; false (with a
// validation error when it is out of bounds) when there is nothing to copy.
bool copy_ok(DeviceState& dev, const Texture& t, uint32_t x, uint32_t y, Extent s,
             uint64_t buffer_size, uint64_t offset, uint32_t bytes_per_row);

// Sets a group in the open pass of either kind, for the pipeline set before it.
void bind_group(EncoderState& e, uint32_t index, const BindGroup& g, bool compute);

}  // namespace platform::gpu::detail
