#include <algorithm>
#include <cstring>

#include "gl/gl.hpp"
#include "internal.hpp"

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

namespace fake {
namespace {
std::mutex g_mu;
std::shared_ptr<FakeGpu> g_fake;
}  // namespace

FakeGpu::FakeGpu() {
    adapters.push_back(FakeAdapter{});
    capabilities.formats = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
    capabilities.present_modes = {PresentMode::Fifo, PresentMode::Mailbox};
    capabilities.alpha_modes = {CompositeAlphaMode::Opaque};
}
FakeGpu::~FakeGpu() = default;

void FakeGpu::add_device(const std::weak_ptr<detail::DeviceState>& d) {
    std::lock_guard lk(mu_);
    devices_.push_back(d);
}

void FakeGpu::lose_devices(DeviceLostReason reason, const std::string& message) {
    std::vector<std::shared_ptr<detail::DeviceState>> live;
    {
        std::lock_guard lk(mu_);
        for (auto& w : devices_)
            if (auto d = w.lock()) live.push_back(d);
    }
    for (auto& d : live) d->mark_lost(reason, message);
}

void install(std::shared_ptr<FakeGpu> gpu) {
    std::lock_guard lk(g_mu);
    g_fake = std::move(gpu);
}
void uninstall() {
    std::lock_guard lk(g_mu);
    g_fake.reset();
}
std::shared_ptr<FakeGpu> installed() {
    std::lock_guard lk(g_mu);
    return g_fake;
}
}  // namespace fake

namespace detail {
Result<Surface, std::string> fake_surface(const std::shared_ptr<InstanceState>& inst,
                                          std::shared_ptr<Window> window) {
    if (inst->fake->fail_create_surface > 0) {
        --inst->fake->fail_create_surface;
        return Err(std::string("la ventana no admite una superficie (simulado)"));
    }
    ++inst->fake->surfaces_created;
    auto st = std::make_shared<SurfaceState>();
    st->inst = inst;
    st->window = std::move(window);
    st->native = std::make_shared<NativeSurface>();
    st->native->inst = inst;
    return Surface{st};
}

InstanceState::~InstanceState() {
    if (instance) vkDestroyInstance(instance, nullptr);
}
NativeSurface::~NativeSurface() {
    gl::destroy_window_surface(*this);
    if (surface) vkDestroySurfaceKHR(inst->instance, surface, nullptr);
}
}  // namespace detail

namespace {

DeviceType device_type_of(VkPhysicalDeviceType t) {
    switch (t) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return DeviceType::IntegratedGpu;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return DeviceType::DiscreteGpu;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return DeviceType::VirtualGpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return DeviceType::Cpu;
        default:
            return DeviceType::Other;
    }
}

// What Vulkan reports, in WebGPU's terms; the limits Vulkan has no word for keep WebGPU's
// defaults.
Limits limits_of(const VkPhysicalDeviceLimits& l) {
    Limits o = Limits::webgpu_default();
    o.max_texture_dimension_1d = l.maxImageDimension1D;
    o.max_texture_dimension_2d = l.maxImageDimension2D;
    o.max_texture_dimension_3d = l.maxImageDimension3D;
    o.max_texture_array_layers = l.maxImageArrayLayers;
    o.max_bind_groups = std::min<uint32_t>(l.maxBoundDescriptorSets, 8);
    o.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
    o.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
    o.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
    o.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
    o.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
    o.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
    o.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
    o.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
    o.max_storage_buffer_binding_size = l.maxStorageBufferRange;
    o.max_vertex_buffers = l.maxVertexInputBindings;
    o.max_buffer_size = std::max<uint64_t>(l.maxStorageBufferRange, o.max_buffer_size);
    o.max_vertex_attributes = l.maxVertexInputAttributes;
    o.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
    o.min_uniform_buffer_offset_alignment =
        std::max<uint32_t>(uint32_t(l.minUniformBufferOffsetAlignment), 32);
    o.min_storage_buffer_offset_alignment =
        std::max<uint32_t>(uint32_t(l.minStorageBufferOffsetAlignment), 32);
    o.max_inter_stage_shader_components = l.maxVertexOutputComponents;
    o.max_color_attachments = std::min<uint32_t>(l.maxColorAttachments, 8);
    o.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
    o.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
    o.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
    o.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
    o.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
    o.max_compute_workgroups_per_dimension = l.maxComputeWorkGroupCount[0];
    o.max_push_constant_size = l.maxPushConstantsSize;
    o.max_non_sampler_bindings = 1'000'000;
    return o;
}

// Names the first limit asked above what the adapter has, if any.
std::optional<std::string> limit_exceeded(const Limits& want, const Limits& have) {
#define PG_MAX(f) \
    if (want.f > have.f) return std::string(#f);
#define PG_MIN(f) \
    if (want.f < have.f) return std::string(#f);
    PG_MAX(max_texture_dimension_1d)
    PG_MAX(max_texture_dimension_2d)
    PG_MAX(max_texture_dimension_3d)
    PG_MAX(max_texture_array_layers)
    PG_MAX(max_bind_groups)
    PG_MAX(max_bindings_per_bind_group)
    PG_MAX(max_dynamic_uniform_buffers_per_pipeline_layout)
    PG_MAX(max_dynamic_storage_buffers_per_pipeline_layout)
    PG_MAX(max_sampled_textures_per_shader_stage)
    PG_MAX(max_samplers_per_shader_stage)
    PG_MAX(max_storage_buffers_per_shader_stage)
    PG_MAX(max_storage_textures_per_shader_stage)
    PG_MAX(max_uniform_buffers_per_shader_stage)
    PG_MAX(max_uniform_buffer_binding_size)
    PG_MAX(max_storage_buffer_binding_size)
    PG_MAX(max_vertex_buffers)
    PG_MAX(max_buffer_size)
    PG_MAX(max_vertex_attributes)
    PG_MAX(max_vertex_buffer_array_stride)
    PG_MIN(min_uniform_buffer_offset_alignment)
    PG_MIN(min_storage_buffer_offset_alignment)
    PG_MAX(max_inter_stage_shader_components)
    PG_MAX(max_color_attachments)
    PG_MAX(max_color_attachment_bytes_per_sample)
    PG_MAX(max_compute_workgroup_storage_size)
    PG_MAX(max_compute_invocations_per_workgroup)
    PG_MAX(max_compute_workgroup_size_x)
    PG_MAX(max_compute_workgroup_size_y)
    PG_MAX(max_compute_workgroup_size_z)
    PG_MAX(max_compute_workgroups_per_dimension)
    PG_MAX(max_push_constant_size)
    PG_MAX(max_non_sampler_bindings)
#undef PG_MAX
#undef PG_MIN
    return std::nullopt;
}

int preference_rank(DeviceType t, PowerPreference p) {
    switch (t) {
        case DeviceType::DiscreteGpu:
            return p == PowerPreference::LowPower ? 1 : 0;
        case DeviceType::IntegratedGpu:
            return p == PowerPreference::LowPower ? 0 : 1;
        case DeviceType::VirtualGpu:
            return 2;
        case DeviceType::Other:
            return 3;
        case DeviceType::Cpu:
            return 4;
    }
    return 5;
}

// The loader unloads a driver with its last instance, and some drivers keep process-wide
// state across loads; one instance that lives as long as the process keeps the driver loaded.
void keep_driver_loaded() {
    static VkInstance anchor = [] {
        VkInstanceCreateInfo ci{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        VkInstance i = VK_NULL_HANDLE;
        if (vkCreateInstance(&ci, nullptr, &i) != VK_SUCCESS) i = VK_NULL_HANDLE;
        if (i) {
            uint32_t n = 0;
            vkEnumeratePhysicalDevices(i, &n, nullptr);
        }
        return i;
    }();
    (void)anchor;
}

}  // namespace

namespace {
void enumerate_vulkan(const std::shared_ptr<detail::InstanceState>& state,
                      std::vector<Adapter>& out);
}  // namespace

Instance Instance::create(const InstanceDescriptor& d) {
    auto st = std::make_shared<detail::InstanceState>();
    st->backends = d.backends;
    st->display = d.display;
    st->fake = fake::installed();
    if (st->fake) return Instance{st};
    if (d.backends.contains(Backend::Gl)) st->egl = detail::gl::open_display(d.display);
    if (!d.backends.contains(Backend::Vulkan)) return Instance{st};
    keep_driver_loaded();

    uint32_t n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> avail(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, avail.data());
    std::vector<const char*> exts;
    // Every window-system extension there is, so that surfaces can be made for any window.
    for (const char* want : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                             "VK_KHR_wayland_surface"}) {
        for (auto& e : avail)
            if (std::strcmp(e.extensionName, want) == 0) exts.push_back(want);
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "velmora";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ci{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = uint32_t(exts.size());
    ci.ppEnabledExtensionNames = exts.data();
    if (vkCreateInstance(&ci, nullptr, &st->instance) != VK_SUCCESS) st->instance = nullptr;
    return Instance{st};
}

Backends Instance::backends() const {
    return state->backends;
}

std::vector<Adapter> Instance::enumerate_adapters() const {
    std::vector<Adapter> out;
    if (state->fake) {
        for (auto& fa : state->fake->adapters) {
            if (!state->backends.contains(fa.info.backend)) continue;
            auto a = std::make_shared<detail::AdapterState>();
            a->inst = state;
            a->info = fa.info;
            a->limits = fa.limits;
            out.push_back(Adapter{a});
        }
        return out;
    }
    if (state->instance) enumerate_vulkan(state, out);
    if (auto a = detail::gl::adapter(state)) out.push_back(*a);
    return out;
}

namespace {
void enumerate_vulkan(const std::shared_ptr<detail::InstanceState>& state,
                      std::vector<Adapter>& out) {
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(state->instance, &n, nullptr);
    std::vector<VkPhysicalDevice> pds(n);
    vkEnumeratePhysicalDevices(state->instance, &n, pds.data());
    for (auto pd : pds) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(pd, &p);
        if (p.apiVersion < VK_API_VERSION_1_1) continue;
        uint32_t nf = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, nullptr);
        std::vector<VkQueueFamilyProperties> fams(nf);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, fams.data());
        std::optional<uint32_t> family;
        for (uint32_t i = 0; i < nf && !family; ++i)
            if (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) family = i;
        if (!family) continue;
        auto a = std::make_shared<detail::AdapterState>();
        a->inst = state;
        a->info = AdapterInfo{p.deviceName, Backend::Vulkan, device_type_of(p.deviceType)};
        a->limits = limits_of(p.limits);
        a->pd = pd;
        a->family = *family;
        out.push_back(Adapter{a});
    }
}
}  // namespace

std::optional<Adapter> Instance::request_adapter(const RequestAdapterOptions& o) const {
    std::vector<Adapter> cands;
    for (auto& a : enumerate_adapters()) {
        if (o.force_fallback_adapter && a.state->info.device_type != DeviceType::Cpu) continue;
        if (o.compatible_surface && !a.is_surface_supported(*o.compatible_surface)) continue;
        cands.push_back(a);
    }
    if (cands.empty()) return std::nullopt;
    std::stable_sort(cands.begin(), cands.end(), [&](const Adapter& x, const Adapter& y) {
        return preference_rank(x.state->info.device_type, o.power_preference) <
               preference_rank(y.state->info.device_type, o.power_preference);
    });
    return cands.front();
}

AdapterInfo Adapter::info() const {
    return state->info;
}
Limits Adapter::limits() const {
    return state->limits;
}

bool Adapter::is_surface_supported(const Surface& s) const {
    if (state->inst->fake) return s.state && s.state->native != nullptr;
    if (state->is_gl())
        return s.state && s.state->native && s.state->native->x_window &&
               s.state->inst == state->inst && state->inst->egl && state->inst->egl->windows;
    if (!s.state || !s.state->native || !s.state->native->surface) return false;
    if (s.state->inst->instance != state->inst->instance) return false;
    VkBool32 ok = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(state->pd, state->family, s.state->native->surface, &ok);
    return ok == VK_TRUE;
}

Result<DeviceAndQueue, std::string> Adapter::request_device(const DeviceDescriptor& d) const {
    if (auto bad = limit_exceeded(d.required_limits, state->limits))
        return Err("el límite " + *bad + " pedido excede lo que ofrece el adaptador");
    auto dev = std::make_shared<detail::DeviceState>();
    dev->inst = state->inst;
    dev->label = d.label;
    dev->limits = d.required_limits;
    if (auto& f = state->inst->fake) {
        if (f->fail_request_device) return Err(*f->fail_request_device);
        dev->fake = f;
        f->add_device(dev);
        return DeviceAndQueue{Device{dev}, Queue{dev}};
    }
    if (state->is_gl()) return detail::gl::request_device(dev);
    dev->pd = state->pd;
    dev->family = state->family;
    float prio = 1.0f;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = state->family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prio;
    uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(state->pd, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> avail(n);
    vkEnumerateDeviceExtensionProperties(state->pd, nullptr, &n, avail.data());
    std::vector<const char*> exts;
    for (auto& e : avail)
        if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0)
            exts.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo ci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = uint32_t(exts.size());
    ci.ppEnabledExtensionNames = exts.data();
    VkResult r = vkCreateDevice(state->pd, &ci, nullptr, &dev->dev);
    if (r != VK_SUCCESS) {
        dev->dev = VK_NULL_HANDLE;
        return Err("vkCreateDevice devolvió " + std::to_string(int(r)));
    }
    vkGetDeviceQueue(dev->dev, state->family, 0, &dev->queue);
    vkGetPhysicalDeviceMemoryProperties(state->pd, &dev->mem);
    VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = state->family;
    if (vkCreateCommandPool(dev->dev, &pi, nullptr, &dev->pool) != VK_SUCCESS)
        return Err(std::string("no se pudo preparar la cola del dispositivo"));
    return DeviceAndQueue{Device{dev}, Queue{dev}};
}

}  // namespace platform::gpu
