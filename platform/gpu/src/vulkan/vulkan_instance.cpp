// Vulkan instances, adapters and devices.
#include <algorithm>
#include <cstring>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

using platform::record::Err;
using platform::record::Result;

namespace {

// Vulkan types with no WebGPU counterpart map to Other.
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
    // Bind groups and colour attachments are capped at 8 even when the device allows more.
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
    // Never below WebGPU's default buffer size; raised to the storage buffer range when that is
    // larger.
    o.max_buffer_size = std::max<uint64_t>(l.maxStorageBufferRange, o.max_buffer_size);
    o.max_vertex_attributes = l.maxVertexInputAttributes;
    o.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
    // Alignments are at least 32: a device reporting 16 gets 32, one reporting 256 keeps 256.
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
    // Only the X workgroup count is used as the per-dimension limit.
    o.max_compute_workgroups_per_dimension = l.maxComputeWorkGroupCount[0];
    o.max_push_constant_size = l.maxPushConstantsSize;
    o.max_non_sampler_bindings = 1'000'000;
    return o;
}

// The loader unloads a driver with its last instance, and some drivers keep process-wide
// state across loads; one instance that lives as long as the process keeps the driver loaded.
void keep_driver_loaded() {
    // The lambda runs once per process; a failed creation leaves the anchor null and open carries
    // on, and the device count it asks for is ignored.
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

bool VulkanBackend::open(InstanceState& inst) const {
    // Vulkan is opened only when the instance asked for it.
    if (!inst.backends.contains(Backend::Vulkan)) return false;
    keep_driver_loaded();

    uint32_t n = 0;
    // The usual two calls: first the count, then the properties themselves.
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> avail(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, avail.data());
    std::vector<const char*> exts;
    // Every window-system extension there is, so that surfaces can be made for any window.
    for (const char* want : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                             "VK_KHR_wayland_surface"}) {
        // Only extensions the loader reports are requested, so instance creation does not fail on
        // a window system that is absent.
        for (auto& e : avail)
            if (std::strcmp(e.extensionName, want) == 0) exts.push_back(want);
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "velmora";
    // Version 1.1 matches the adapters enumerate_adapters keeps.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ci{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = uint32_t(exts.size());
    ci.ppEnabledExtensionNames = exts.data();
    // On failure the handle is cleared so close skips it and open reports false.
    if (vkCreateInstance(&ci, nullptr, &inst.vk.instance) != VK_SUCCESS) inst.vk.instance = nullptr;
    return inst.vk.instance != VK_NULL_HANDLE;
}

void VulkanBackend::close(InstanceState& inst) const {
    if (inst.vk.instance) vkDestroyInstance(inst.vk.instance, nullptr);
}

void VulkanBackend::enumerate_adapters(const std::shared_ptr<InstanceState>& state,
                                       std::vector<Adapter>& out) const {
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(state->vk.instance, &n, nullptr);
    std::vector<VkPhysicalDevice> pds(n);
    vkEnumeratePhysicalDevices(state->vk.instance, &n, pds.data());
    for (auto pd : pds) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(pd, &p);
        // Devices below Vulkan 1.1 are skipped.
        if (p.apiVersion < VK_API_VERSION_1_1) continue;
        uint32_t nf = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, nullptr);
        std::vector<VkQueueFamilyProperties> fams(nf);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, fams.data());
        std::optional<uint32_t> family;
        // The first family with graphics wins: with families [compute-only, graphics, graphics]
        // the adapter uses 1.
        for (uint32_t i = 0; i < nf && !family; ++i)
            if (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) family = i;
        // Devices with no graphics family give no adapter.
        if (!family) continue;
        auto a = std::make_shared<AdapterState>();
        a->inst = state;
        a->backend = this;
        a->info = AdapterInfo{p.deviceName, Backend::Vulkan, device_type_of(p.deviceType)};
        a->limits = limits_of(p.limits);
        a->vk.pd = pd;
        a->vk.family = *family;
        out.push_back(Adapter{a});
    }
}

bool VulkanBackend::is_surface_supported(const AdapterState& a, const Surface& s) const {
    // False for a surface with no native Vulkan surface.
    if (!state_of(s) || !state_of(s)->native || !state_of(s)->native->vk.surface) return false;
    // A surface made by another instance is never supported, whatever the device reports.
    if (state_of(s)->inst->vk.instance != a.inst->vk.instance) return false;
    VkBool32 ok = VK_FALSE;
    // Support is asked for the one queue family the adapter will use.
    vkGetPhysicalDeviceSurfaceSupportKHR(a.vk.pd, a.vk.family, state_of(s)->native->vk.surface,
                                         &ok);
    return ok == VK_TRUE;
}

Result<DeviceAndQueue, std::string> VulkanBackend::request_device(
    const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const {
    auto objects = std::make_unique<DeviceObjects>(*dev);
    DeviceObjects& vk = *objects;
    // The device objects are attached before anything can fail, so the layer's destroy and
    // wait_idle always find them.
    dev->backend_device = std::move(objects);
    vk.pd = a.vk.pd;
    vk.family = a.vk.family;
    float prio = 1.0f;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = a.vk.family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prio;
    uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(a.vk.pd, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> avail(n);
    vkEnumerateDeviceExtensionProperties(a.vk.pd, nullptr, &n, avail.data());
    std::vector<const char*> exts;
    // The swapchain extension is enabled only when the device has it; devices without it still
    // give a device.
    for (auto& e : avail)
        if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0)
            exts.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo ci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = uint32_t(exts.size());
    ci.ppEnabledExtensionNames = exts.data();
    VkResult r = vkCreateDevice(a.vk.pd, &ci, nullptr, &vk.dev);
    if (r != VK_SUCCESS) {
        // A null dev makes the later destroy return early without touching the pool or device.
        vk.dev = VK_NULL_HANDLE;
        return Err("vkCreateDevice devolvió " + std::to_string(int(r)));
    }
    vkGetDeviceQueue(vk.dev, a.vk.family, 0, &vk.queue);
    vkGetPhysicalDeviceMemoryProperties(a.vk.pd, &vk.mem);
    VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // The reset flag lets recycle reset command buffers one by one.
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = a.vk.family;
    if (vkCreateCommandPool(vk.dev, &pi, nullptr, &vk.pool) != VK_SUCCESS)
        return Err(std::string("no se pudo preparar la cola del dispositivo"));
    return DeviceAndQueue{Device{dev}, Queue{dev}};
}

}  // namespace platform::gpu::detail::vulkan
