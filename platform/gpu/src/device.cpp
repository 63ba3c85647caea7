#include <algorithm>
#include <cstring>

#include "gl/gl.hpp"
#include "internal.hpp"

namespace platform::gpu {
namespace detail {

DeviceState::~DeviceState() {
    if (gl) gl->uploads.clear();
    if (!dev) return;
    vkDeviceWaitIdle(dev);
    // Every object is gone but for what waited on the queue; nothing runs any more.
    for (auto& d : deferred) d.destroy();
    deferred.clear();
    auto destroy_staging = [&](const Staging& st) {
        vkDestroyBuffer(dev, st.buffer, nullptr);
        vkFreeMemory(dev, st.memory, nullptr);
    };
    for (auto& f : in_flight) {
        for (auto& st : f.staging) destroy_staging(st);
        vkDestroyFence(dev, f.fence, nullptr);
    }
    for (auto* list : {&staging_busy, &staging_free})
        for (auto& st : *list) destroy_staging(st);
    for (VkFence f : free_fences) vkDestroyFence(dev, f, nullptr);
    for (auto& [k, rp] : render_passes) vkDestroyRenderPass(dev, rp, nullptr);
    if (pipeline_cache) {
        if (pipeline_cache_grew) save_pipeline_cache(dev, pipeline_cache, pipeline_cache_file);
        vkDestroyPipelineCache(dev, pipeline_cache, nullptr);
    }
    // The pool takes its command buffers with it: pending, in flight and free.
    if (pool) vkDestroyCommandPool(dev, pool, nullptr);
    vkDestroyDevice(dev, nullptr);
}

void DeviceState::raise(Error e) {
    std::function<void(const Error&)> cb;
    {
        std::lock_guard lk(mu);
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            if (it->filter != e.kind) continue;
            if (!it->error) it->error = std::move(e);
            return;
        }
        cb = uncaptured;
    }
    if (cb) cb(e);
}

void DeviceState::mark_lost(DeviceLostReason reason, const std::string& message) {
    if (lost.exchange(true)) return;
    std::function<void(DeviceLostReason, std::string)> cb;
    {
        std::lock_guard lk(mu);
        cb = lost_cb;
    }
    if (cb) cb(reason, message);
}

bool DeviceState::check(VkResult r, std::string_view what) {
    if (r == VK_SUCCESS) return true;
    if (r == VK_ERROR_DEVICE_LOST) {
        mark_lost(DeviceLostReason::Unknown, std::string(what) + ": el dispositivo se perdió");
        return false;
    }
    bool oom = r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY;
    raise(Error{oom ? ErrorFilter::OutOfMemory : ErrorFilter::Internal,
                std::string(what) + " devolvió " + std::to_string(int(r))});
    return false;
}

uint32_t DeviceState::memory_type(uint32_t bits, VkMemoryPropertyFlags props) const {
    for (uint32_t i = 0; i < mem.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & props) == props) return i;
    return UINT32_MAX;
}

VkCommandBuffer DeviceState::pending_cmd() {
    if (!pending) pending = begin_command_buffer();
    return pending;
}

VkCommandBuffer DeviceState::begin_command_buffer() {
    VkCommandBuffer cb = VK_NULL_HANDLE;
    {
        std::lock_guard lk(deferred_mu);
        if (!free_cbs.empty()) {
            cb = free_cbs.back();
            free_cbs.pop_back();
        }
    }
    if (!cb) {
        VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        if (!check(vkAllocateCommandBuffers(dev, &ai, &cb), "vkAllocateCommandBuffers"))
            return VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    return cb;
}

void DeviceState::recycle(VkCommandBuffer cb) {
    // It may still be recording (an encoder never finished); a reset makes it new again.
    vkResetCommandBuffer(cb, 0);
    std::lock_guard lk(deferred_mu);
    free_cbs.push_back(cb);
}

void DeviceState::release(std::function<void()> destroy) {
    {
        std::lock_guard lk(deferred_mu);
        // Pending transfers belong to the next submission; else the last one may use it.
        const uint64_t serial = pending ? next_serial : next_serial - 1;
        if (serial > completed) {
            deferred.push_back({serial, std::move(destroy)});
            return;
        }
    }
    destroy();
}

VkRenderPass DeviceState::render_pass(VkFormat f, bool clear) {
    auto key = std::make_pair(f, clear);
    if (auto it = render_passes.find(key); it != render_passes.end()) return it->second;
    VkAttachmentDescription a{};
    a.format = f;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_GENERAL};
    VkSubpassDescription sp{};
    sp.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sp.colorAttachmentCount = 1;
    sp.pColorAttachments = &ref;
    VkRenderPassCreateInfo ci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    ci.attachmentCount = 1;
    ci.pAttachments = &a;
    ci.subpassCount = 1;
    ci.pSubpasses = &sp;
    VkRenderPass rp = VK_NULL_HANDLE;
    if (!check(vkCreateRenderPass(dev, &ci, nullptr, &rp), "vkCreateRenderPass")) return rp;
    render_passes[key] = rp;
    return rp;
}

// Vulkan objects go once the queued work that may use them has finished (release).
TextureState::~TextureState() {
    if (dev && dev->gl) {
        gl::release(*this);
        return;
    }
    if (!dev || !dev->dev || swapchain || (!image && !memory)) return;
    dev->release([d = dev->dev, i = image, m = memory] {
        if (i) vkDestroyImage(d, i, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}
ViewState::~ViewState() {
    if (view)
        tex->dev->release([d = tex->dev->dev, v = view] { vkDestroyImageView(d, v, nullptr); });
}
SamplerState::~SamplerState() {
    if (dev && dev->gl) {
        gl::release(*this);
        return;
    }
    if (sampler) dev->release([d = dev->dev, x = sampler] { vkDestroySampler(d, x, nullptr); });
}
BufferState::~BufferState() {
    if (dev && dev->gl) {
        gl::release(*this);
        return;
    }
    if (!dev || !dev->dev || (!buffer && !memory)) return;
    dev->release([d = dev->dev, b = buffer, m = memory] {
        if (b) vkDestroyBuffer(d, b, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}
ShaderState::~ShaderState() {
    if (module) vkDestroyShaderModule(dev->dev, module, nullptr);
}
BindGroupLayoutState::~BindGroupLayoutState() {
    if (layout)
        dev->release([d = dev->dev, x = layout] { vkDestroyDescriptorSetLayout(d, x, nullptr); });
}
PipelineLayoutState::~PipelineLayoutState() {
    if (layout)
        dev->release([d = dev->dev, x = layout] { vkDestroyPipelineLayout(d, x, nullptr); });
}
BindGroupState::~BindGroupState() {
    if (pool) dev->release([d = dev->dev, x = pool] { vkDestroyDescriptorPool(d, x, nullptr); });
}
PipelineState::~PipelineState() {
    if (dev && dev->gl) {
        gl::release(*this);
        return;
    }
    if (pipeline) dev->release([d = dev->dev, x = pipeline] { vkDestroyPipeline(d, x, nullptr); });
}
EncoderState::~EncoderState() {
    if (!dev || !dev->dev || (!cb && framebuffers.empty())) return;
    dev->release([d = dev.get(), c = cb, fbs = std::move(framebuffers)] {
        for (auto fb : fbs) vkDestroyFramebuffer(d->dev, fb, nullptr);
        if (c) d->recycle(c);
    });
}

void EncoderState::uses(BufferState* b) {
    if (b->recorded_in == id) return;
    b->recorded_in = id;
    buffers.push_back(b);
}
void EncoderState::uses(BindGroupState& g) {
    if (g.recorded_in == id) return;
    g.recorded_in = id;
    for (BufferState* b : g.buffers) uses(b);
}

namespace {
std::shared_ptr<BufferState> make_buffer(const std::shared_ptr<DeviceState>& dev,
                                         const BufferDescriptor& d) {
    auto b = std::make_shared<BufferState>();
    b->dev = dev;
    b->desc = d;
    if (d.size == 0 || d.size > dev->limits.max_buffer_size) {
        dev->raise(Error{ErrorFilter::Validation,
                         "el búfer «" + d.label + "» mide " + std::to_string(d.size) + " bytes"});
        b->dev = nullptr;
        return b;
    }
    if (dev->is_fake()) {
        b->fake_bytes.assign(d.size, 0);
        return b;
    }
    if (dev->is_gl()) {
        gl::create_buffer(*dev, *b);
        return b;
    }
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = d.size;
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (d.usage & buffer_usage::UNIFORM) ci.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (d.usage & buffer_usage::STORAGE) ci.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (d.usage & buffer_usage::VERTEX) ci.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (d.usage & buffer_usage::INDEX) ci.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!dev->check(vkCreateBuffer(dev->dev, &ci, nullptr, &b->buffer), "vkCreateBuffer")) {
        b->buffer = VK_NULL_HANDLE;
        return b;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dev->dev, b->buffer, &req);
    // Every buffer is host visible: the queue writes into it in place while no queued work
    // uses it.
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex =
        dev->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (ai.memoryTypeIndex == UINT32_MAX ||
        !dev->check(vkAllocateMemory(dev->dev, &ai, nullptr, &b->memory), "vkAllocateMemory")) {
        b->memory = VK_NULL_HANDLE;
        return b;
    }
    vkBindBufferMemory(dev->dev, b->buffer, b->memory, 0);
    void* p = nullptr;
    vkMapMemory(dev->dev, b->memory, 0, VK_WHOLE_SIZE, 0, &p);
    b->mapped = static_cast<uint8_t*>(p);
    // Buffers start zeroed, as in WebGPU; the driver's memory holds whatever it held.
    if (b->mapped) std::memset(b->mapped, 0, d.size);
    return b;
}

bool buffer_ok(const BufferState* b) {
    return b && b->dev && (b->dev->is_fake() || b->mapped != nullptr || b->gl_buffer != 0);
}

// Staging memory of `bytes` for a transfer of the pending command buffer.
std::optional<DeviceState::Staging> staging_for(const std::shared_ptr<DeviceState>& dev,
                                                uint64_t bytes) {
    // The smallest free one that holds it, so that large ones stay for large writes.
    auto& free = dev->staging_free;
    auto best = free.end();
    for (auto it = free.begin(); it != free.end(); ++it)
        if (it->size >= bytes && (best == free.end() || it->size < best->size)) best = it;
    DeviceState::Staging st;
    if (best != free.end()) {
        st = *best;
        free.erase(best);
    } else {
        auto b = make_buffer(dev, {"staging", bytes, buffer_usage::COPY_SRC});
        if (!buffer_ok(b.get())) return std::nullopt;
        st = DeviceState::Staging{b->buffer, b->memory, b->mapped, bytes};
        b->buffer = VK_NULL_HANDLE;
        b->memory = VK_NULL_HANDLE;
    }
    dev->staging_busy.push_back(st);
    return st;
}

VkFilter vk_filter(FilterMode m) {
    return m == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}
VkSamplerAddressMode vk_address(AddressMode m) {
    switch (m) {
        case AddressMode::Repeat:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}
VkBlendFactor vk_blend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::One:
            return VK_BLEND_FACTOR_ONE;
        case BlendFactor::SrcAlpha:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}
VkShaderStageFlags vk_stages(uint32_t v) {
    VkShaderStageFlags s = 0;
    if (v & stage::VERTEX) s |= VK_SHADER_STAGE_VERTEX_BIT;
    if (v & stage::FRAGMENT) s |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (v & stage::COMPUTE) s |= VK_SHADER_STAGE_COMPUTE_BIT;
    return s;
}
VkDescriptorType vk_descriptor(BindingType t) {
    switch (t) {
        case BindingType::SampledTexture:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingType::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindingType::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingType::StorageBuffer:
        case BindingType::WritableStorageBuffer:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case BindingType::StorageTexture:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
}

// The formats WebGPU lets shaders write as storage textures, of those the layer knows.
bool storage_format_ok(TextureFormat f) {
    return f == TextureFormat::Rgba8Unorm || f == TextureFormat::Rgba16Float;
}

}  // namespace

std::optional<EntryPoint> find_entry_point(DeviceState& dev, const ShaderModule& m,
                                           const std::string& name, uint32_t model,
                                           const std::string& label) {
    if (m.state)
        for (auto& e : m.state->entry_points)
            if (e.model == model && e.name == name) return e;
    dev.raise(Error{ErrorFilter::Validation, "la tubería «" + label +
                                                 "» nombra el punto de entrada «" + name +
                                                 "», que su módulo no tiene para esa etapa"});
    return std::nullopt;
}

}  // namespace detail

using namespace detail;

// ---- textures, views, buffers ---------------------------------------------------------

bool Texture::valid() const {
    return state && state->ok;
}
uint32_t Texture::width() const {
    return state->desc.size.width;
}
uint32_t Texture::height() const {
    return state->desc.size.height;
}
TextureFormat Texture::format() const {
    return state->desc.format;
}
uint32_t Texture::usage() const {
    return state->desc.usage;
}
std::string_view Texture::label() const {
    return state->desc.label;
}

TextureView Texture::create_view() const {
    auto v = std::make_shared<ViewState>();
    v->tex = state;
    // OpenGL binds the texture itself.
    if (!valid() || state->dev->is_fake() || state->dev->is_gl()) return TextureView{v};
    VkImageViewCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    ci.image = state->image;
    ci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    ci.format = vk_format(state->desc.format);
    ci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, state->desc.mip_level_count, 0, 1};
    if (!state->dev->check(vkCreateImageView(state->dev->dev, &ci, nullptr, &v->view),
                           "vkCreateImageView"))
        v->view = VK_NULL_HANDLE;
    return TextureView{v};
}

bool TextureView::valid() const {
    return state && state->tex && state->tex->ok &&
           (state->view || state->tex->dev->is_fake() || state->tex->dev->is_gl());
}
uint32_t TextureView::width() const {
    return state->tex->desc.size.width;
}
uint32_t TextureView::height() const {
    return state->tex->desc.size.height;
}
TextureFormat TextureView::format() const {
    return state->tex->desc.format;
}
Texture TextureView::texture() const {
    return Texture{state->tex};
}

bool Buffer::valid() const {
    return buffer_ok(state.get());
}
uint64_t Buffer::size() const {
    return state->desc.size;
}
std::vector<uint8_t> Buffer::read() const {
    if (!valid()) return {};
    if (state->dev->is_fake()) return state->fake_bytes;
    if (state->dev->is_gl()) return gl::read_buffer(*state);
    state->dev->wait_for(state->last_use);
    return std::vector<uint8_t>(state->mapped, state->mapped + state->desc.size);
}

// ---- device ---------------------------------------------------------------------------

std::string_view Device::label() const {
    return state->label;
}
Limits Device::limits() const {
    return state->limits;
}
bool Device::is_lost() const {
    return state->lost.load();
}

void Device::set_device_lost_callback(std::function<void(DeviceLostReason, std::string)> cb) {
    std::lock_guard lk(state->mu);
    state->lost_cb = std::move(cb);
}
void Device::set_uncaptured_error_callback(std::function<void(const Error&)> cb) {
    std::lock_guard lk(state->mu);
    state->uncaptured = std::move(cb);
}
void Device::push_error_scope(ErrorFilter filter) {
    std::lock_guard lk(state->mu);
    state->scopes.push_back({filter, std::nullopt});
}
std::optional<Error> Device::pop_error_scope() {
    std::lock_guard lk(state->mu);
    if (state->scopes.empty())
        return Error{ErrorFilter::Validation, "no hay ámbito de errores abierto"};
    auto e = std::move(state->scopes.back().error);
    state->scopes.pop_back();
    return e;
}

void Device::destroy() {
    if (state->dev) state->wait_idle();
    state->mark_lost(DeviceLostReason::Destroyed, "el dispositivo fue destruido");
}

QueueLoad Device::queue_load() const {
    QueueLoad l;
    if (!state->dev) return l;
    state->retire(false);
    l.submissions = uint32_t(state->in_flight.size());
    l.staging_buffers = uint32_t(state->staging_busy.size() + state->staging_free.size());
    for (auto& f : state->in_flight) l.staging_buffers += uint32_t(f.staging.size());
    return l;
}

Texture Device::create_texture(const TextureDescriptor& d) {
    auto t = std::make_shared<TextureState>();
    t->dev = state;
    t->desc = d;
    const uint32_t max2d = state->limits.max_texture_dimension_2d;
    if (d.size.width == 0 || d.size.height == 0 || d.size.width > max2d || d.size.height > max2d ||
        d.size.depth != 1) {
        state->raise(Error{ErrorFilter::Validation,
                           "la textura «" + d.label + "» mide " + std::to_string(d.size.width) +
                               "x" + std::to_string(d.size.height) +
                               "; el dispositivo admite hasta " + std::to_string(max2d)});
        return Texture{t};
    }
    if (d.usage == 0 || d.mip_level_count == 0 || d.sample_count != 1) {
        state->raise(Error{ErrorFilter::Validation,
                           "la textura «" + d.label + "» pide usos, mips o muestras no válidos"});
        return Texture{t};
    }
    if ((d.usage & usage::STORAGE_BINDING) && !storage_format_ok(d.format)) {
        state->raise(Error{ErrorFilter::Validation, "el formato " +
                                                        std::string(format_name(d.format)) +
                                                        " no sirve de almacenamiento a los "
                                                        "sombreadores («" +
                                                        d.label + "»)"});
        return Texture{t};
    }
    if (state->is_fake()) {
        if (state->fake->fail_texture_creation) {
            state->raise(Error{ErrorFilter::Validation,
                               "la textura «" + d.label + "» no se pudo crear (simulado)"});
            return Texture{t};
        }
        t->ok = true;
        return Texture{t};
    }
    if (state->is_gl()) {
        gl::create_texture(*state, *t);
        return Texture{t};
    }
    VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = vk_format(d.format);
    ci.extent = {d.size.width, d.size.height, 1};
    ci.mipLevels = d.mip_level_count;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.usage & usage::TEXTURE_BINDING) ci.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & usage::STORAGE_BINDING) ci.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (d.usage & usage::RENDER_ATTACHMENT) ci.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageFormatProperties fp;
    if (vkGetPhysicalDeviceImageFormatProperties(state->pd, ci.format, ci.imageType, ci.tiling,
                                                 ci.usage, 0, &fp) != VK_SUCCESS) {
        state->raise(Error{ErrorFilter::Validation,
                           "el formato " + std::string(format_name(d.format)) +
                               " no admite los usos pedidos para «" + d.label + "»"});
        return Texture{t};
    }
    if (!state->check(vkCreateImage(state->dev, &ci, nullptr, &t->image), "vkCreateImage")) {
        t->image = VK_NULL_HANDLE;
        return Texture{t};
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(state->dev, t->image, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex =
        state->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (ai.memoryTypeIndex == UINT32_MAX)
        ai.memoryTypeIndex = state->memory_type(req.memoryTypeBits, 0);
    if (!state->check(vkAllocateMemory(state->dev, &ai, nullptr, &t->memory), "vkAllocateMemory")) {
        t->memory = VK_NULL_HANDLE;
        return Texture{t};
    }
    vkBindImageMemory(state->dev, t->image, t->memory, 0);
    // New textures start transparent black, as in WebGPU.
    VkCommandBuffer cb = state->pending_cmd();
    image_to_general(cb, t->image, VK_IMAGE_LAYOUT_UNDEFINED);
    VkClearColorValue zero{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, d.mip_level_count, 0, 1};
    vkCmdClearColorImage(cb, t->image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    full_barrier(cb);
    t->ok = true;
    return Texture{t};
}

Sampler Device::create_sampler(const SamplerDescriptor& d) {
    auto s = std::make_shared<SamplerState>();
    s->dev = state;
    if (state->is_fake()) return Sampler{s};
    if (state->is_gl()) {
        gl::create_sampler(*state, *s, d);
        return Sampler{s};
    }
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = vk_filter(d.mag_filter);
    ci.minFilter = vk_filter(d.min_filter);
    ci.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                          : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = vk_address(d.address_u);
    ci.addressModeV = vk_address(d.address_v);
    ci.addressModeW = vk_address(d.address_w);
    ci.minLod = d.lod_min_clamp;
    ci.maxLod = d.lod_max_clamp;
    if (!state->check(vkCreateSampler(state->dev, &ci, nullptr, &s->sampler), "vkCreateSampler"))
        s->sampler = VK_NULL_HANDLE;
    return Sampler{s};
}

Buffer Device::create_buffer(const BufferDescriptor& d) {
    return Buffer{make_buffer(state, d)};
}

ShaderModule Device::create_shader_module(std::string_view label, const ShaderCode& code) {
    auto m = std::make_shared<ShaderState>();
    m->dev = state;
    if (state->is_gl()) {
        gl::create_shader(*state, *m, label, code.gl);
        m->entry_points = entry_points(m->gl_words);
        return ShaderModule{m};
    }
    std::span<const uint8_t> spirv = code.vulkan;
    if (spirv.size() < 20 || spirv.size() % 4 != 0) {
        state->raise(
            Error{ErrorFilter::Validation, "el módulo «" + std::string(label) + "» no es SPIR-V"});
        return ShaderModule{m};
    }
    std::vector<uint32_t> words(spirv.size() / 4);
    std::memcpy(words.data(), spirv.data(), spirv.size());
    m->entry_points = entry_points(words);
    if (state->is_fake()) return ShaderModule{m};
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = spirv.size();
    ci.pCode = words.data();
    if (!state->check(vkCreateShaderModule(state->dev, &ci, nullptr, &m->module),
                      "vkCreateShaderModule"))
        m->module = VK_NULL_HANDLE;
    return ShaderModule{m};
}

BindGroupLayout Device::create_bind_group_layout(std::string_view,
                                                 std::vector<BindGroupLayoutEntry> entries) {
    auto l = std::make_shared<BindGroupLayoutState>();
    l->dev = state;
    l->entries = std::move(entries);
    for (auto& e : l->entries) {
        const bool writes =
            e.type == BindingType::WritableStorageBuffer || e.type == BindingType::StorageTexture;
        // WebGPU's rules: vertex shaders write nothing, storage textures have a storage format.
        if ((writes && (e.visibility & stage::VERTEX)) ||
            (e.type == BindingType::StorageTexture && !storage_format_ok(e.storage_format)))
            state->raise(Error{ErrorFilter::Validation,
                               "el enlace " + std::to_string(e.binding) +
                                   " no admite esa escritura, etapa o formato de almacenamiento"});
    }
    if (state->is_fake()) return BindGroupLayout{l};
    if (state->is_gl()) {
        // OpenGL gives each group 16 units of each kind (platform_gpu.glsl).
        for (auto& e : l->entries)
            if (e.binding >= 16)
                state->raise(Error{
                    ErrorFilter::Validation,
                    "OpenGL admite enlaces 0 a 15 por grupo, no " + std::to_string(e.binding)});
        return BindGroupLayout{l};
    }
    std::vector<VkDescriptorSetLayoutBinding> bs;
    for (auto& e : l->entries)
        bs.push_back({e.binding, vk_descriptor(e.type), 1, vk_stages(e.visibility), nullptr});
    VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    ci.bindingCount = uint32_t(bs.size());
    ci.pBindings = bs.data();
    if (!state->check(vkCreateDescriptorSetLayout(state->dev, &ci, nullptr, &l->layout),
                      "vkCreateDescriptorSetLayout"))
        l->layout = VK_NULL_HANDLE;
    return BindGroupLayout{l};
}

PipelineLayout Device::create_pipeline_layout(std::string_view,
                                              std::vector<BindGroupLayout> layouts) {
    auto p = std::make_shared<PipelineLayoutState>();
    p->dev = state;
    p->layouts = std::move(layouts);
    if (p->layouts.size() > state->limits.max_bind_groups)
        state->raise(Error{ErrorFilter::Validation,
                           "la disposición pide " + std::to_string(p->layouts.size()) +
                               " grupos; el dispositivo admite " +
                               std::to_string(state->limits.max_bind_groups)});
    if (state->is_gl()) gl::check_pipeline_layout(*state, *p);
    if (state->is_fake() || state->is_gl()) return PipelineLayout{p};
    std::vector<VkDescriptorSetLayout> ls;
    for (auto& l : p->layouts) ls.push_back(l.state->layout);
    VkPipelineLayoutCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    ci.setLayoutCount = uint32_t(ls.size());
    ci.pSetLayouts = ls.data();
    if (!state->check(vkCreatePipelineLayout(state->dev, &ci, nullptr, &p->layout),
                      "vkCreatePipelineLayout"))
        p->layout = VK_NULL_HANDLE;
    return PipelineLayout{p};
}

BindGroup Device::create_bind_group(std::string_view label, const BindGroupLayout& layout,
                                    std::vector<BindGroupEntry> entries) {
    auto g = std::make_shared<BindGroupState>();
    g->dev = state;
    g->keep.push_back(layout.state);
    // Every entry must name a binding of the layout with a resource of its type.
    for (auto& e : entries) {
        auto it =
            std::find_if(layout.state->entries.begin(), layout.state->entries.end(),
                         [&](const BindGroupLayoutEntry& l) { return l.binding == e.binding; });
        bool ok = it != layout.state->entries.end();
        if (ok) {
            switch (it->type) {
                case BindingType::SampledTexture: {
                    auto* v = std::get_if<TextureView>(&e.resource);
                    ok = v && v->valid();
                    if (ok) g->keep.push_back(v->state);
                    break;
                }
                case BindingType::StorageTexture: {
                    auto* v = std::get_if<TextureView>(&e.resource);
                    ok = v && v->valid() && (v->state->tex->desc.usage & usage::STORAGE_BINDING) &&
                         v->format() == it->storage_format &&
                         v->state->tex->desc.mip_level_count == 1;
                    if (ok) g->keep.push_back(v->state);
                    break;
                }
                case BindingType::Sampler: {
                    auto* s = std::get_if<Sampler>(&e.resource);
                    ok = s && s->state;
                    if (ok) g->keep.push_back(s->state);
                    break;
                }
                case BindingType::UniformBuffer:
                case BindingType::StorageBuffer:
                case BindingType::WritableStorageBuffer: {
                    auto* b = std::get_if<BufferBinding>(&e.resource);
                    const uint32_t need = it->type == BindingType::UniformBuffer
                                              ? buffer_usage::UNIFORM
                                              : buffer_usage::STORAGE;
                    ok = b && b->buffer.valid() && (b->buffer.state->desc.usage & need);
                    if (ok) {
                        g->keep.push_back(b->buffer.state);
                        g->buffers.push_back(b->buffer.state.get());
                    }
                    break;
                }
            }
        }
        if (!ok) {
            state->raise(Error{ErrorFilter::Validation, "el grupo «" + std::string(label) +
                                                            "» tiene un recurso no válido en " +
                                                            std::to_string(e.binding)});
            return BindGroup{g};
        }
    }
    g->layout = layout.state;
    if (state->is_fake()) return BindGroup{g};
    if (state->is_gl()) {
        g->entries = std::move(entries);
        return BindGroup{g};
    }
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto& e : layout.state->entries) sizes.push_back({vk_descriptor(e.type), 1});
    VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pi.maxSets = 1;
    pi.poolSizeCount = uint32_t(sizes.size());
    pi.pPoolSizes = sizes.data();
    if (!state->check(vkCreateDescriptorPool(state->dev, &pi, nullptr, &g->pool),
                      "vkCreateDescriptorPool")) {
        g->pool = VK_NULL_HANDLE;
        return BindGroup{g};
    }
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = g->pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &layout.state->layout;
    if (!state->check(vkAllocateDescriptorSets(state->dev, &ai, &g->set),
                      "vkAllocateDescriptorSets"))
        return BindGroup{g};
    std::vector<VkDescriptorImageInfo> images(entries.size());
    std::vector<VkDescriptorBufferInfo> buffers(entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < entries.size(); ++i) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = g->set;
        w.dstBinding = entries[i].binding;
        w.descriptorCount = 1;
        auto it = std::find_if(
            layout.state->entries.begin(), layout.state->entries.end(),
            [&](const BindGroupLayoutEntry& l) { return l.binding == entries[i].binding; });
        w.descriptorType = vk_descriptor(it->type);
        if (auto* v = std::get_if<TextureView>(&entries[i].resource)) {
            images[i] = {VK_NULL_HANDLE, v->state->view, VK_IMAGE_LAYOUT_GENERAL};
            w.pImageInfo = &images[i];
        } else if (auto* s = std::get_if<Sampler>(&entries[i].resource)) {
            images[i] = {s->state->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            w.pImageInfo = &images[i];
        } else {
            auto& b = std::get<BufferBinding>(entries[i].resource);
            buffers[i] = {b.buffer.state->buffer, b.offset, b.size ? b.size : VK_WHOLE_SIZE};
            w.pBufferInfo = &buffers[i];
        }
        writes.push_back(w);
    }
    vkUpdateDescriptorSets(state->dev, uint32_t(writes.size()), writes.data(), 0, nullptr);
    return BindGroup{g};
}

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) {
    auto p = std::make_shared<PipelineState>();
    p->dev = state;
    p->layout = d.layout;
    p->format = d.target_format;
    if (!find_entry_point(*state, d.vertex_module, d.vertex_entry, SPIRV_VERTEX, d.label) ||
        !find_entry_point(*state, d.fragment_module, d.fragment_entry, SPIRV_FRAGMENT, d.label))
        return RenderPipeline{p};
    if (state->is_fake()) return RenderPipeline{p};
    if (state->is_gl()) {
        if (!d.vertex_module.state || d.vertex_module.state->gl_words.empty() ||
            !d.fragment_module.state || d.fragment_module.state->gl_words.empty() ||
            !d.layout.state) {
            state->raise(
                Error{ErrorFilter::Validation,
                      "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
            return RenderPipeline{p};
        }
        gl::create_render_pipeline(*state, *p, d);
        return RenderPipeline{p};
    }
    if (!d.vertex_module.state || !d.vertex_module.state->module || !d.fragment_module.state ||
        !d.fragment_module.state->module || !d.layout.state || !d.layout.state->layout) {
        state->raise(Error{ErrorFilter::Validation,
                           "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
        return RenderPipeline{p};
    }
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = d.vertex_module.state->module;
    stages[0].pName = d.vertex_entry.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = d.fragment_module.state->module;
    stages[1].pName = d.fragment_entry.c_str();
    VkPipelineVertexInputStateCreateInfo vi{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo ia{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState ba{};
    ba.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    if (d.blend) {
        ba.blendEnable = VK_TRUE;
        ba.srcColorBlendFactor = vk_blend(d.blend->color.src);
        ba.dstColorBlendFactor = vk_blend(d.blend->color.dst);
        ba.colorBlendOp = VK_BLEND_OP_ADD;
        ba.srcAlphaBlendFactor = vk_blend(d.blend->alpha.src);
        ba.dstAlphaBlendFactor = vk_blend(d.blend->alpha.dst);
        ba.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo cbs{
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cbs.attachmentCount = 1;
    cbs.pAttachments = &ba;
    VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    ds.dynamicStateCount = 2;
    ds.pDynamicStates = dyn;
    VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    ci.stageCount = 2;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pColorBlendState = &cbs;
    ci.pDynamicState = &ds;
    ci.layout = d.layout.state->layout;
    ci.renderPass = state->render_pass(vk_format(d.target_format), false);
    if (!state->check(vkCreateGraphicsPipelines(state->dev, state->pipeline_cache, 1, &ci, nullptr,
                                                &p->pipeline),
                      "vkCreateGraphicsPipelines"))
        p->pipeline = VK_NULL_HANDLE;
    else if (state->pipeline_cache)
        state->pipeline_cache_grew = true;
    return RenderPipeline{p};
}

CommandEncoder Device::create_command_encoder(std::string_view) {
    static std::atomic<uint64_t> encoders{0};
    auto e = std::make_shared<EncoderState>();
    e->dev = state;
    e->id = ++encoders;
    if (state->is_fake() || state->is_gl()) return CommandEncoder{e};
    e->cb = state->begin_command_buffer();
    return CommandEncoder{e};
}

// ---- encoder and passes ---------------------------------------------------------------

RenderPass CommandEncoder::begin_render_pass(std::string_view label, const TextureView& target,
                                             std::optional<Color> clear) {
    RenderPass pass;
    auto& dev = state->dev;
    if (state->in_pass || state->finished) {
        dev->raise(Error{ErrorFilter::Validation,
                         "pase «" + std::string(label) + "» abierto en un codificador ocupado"});
        return pass;
    }
    if (!target.valid() || !(target.state->tex->desc.usage & usage::RENDER_ATTACHMENT)) {
        dev->raise(Error{ErrorFilter::Validation,
                         "el pase «" + std::string(label) + "» no tiene un destino dibujable"});
        return pass;
    }
    state->in_pass = true;
    state->current.reset();
    state->groups.clear();
    state->keep.push_back(target.state);
    pass.enc_ = state;
    state->pass_w = target.width();
    state->pass_h = target.height();
    if (dev->is_gl()) {
        gl::begin_render_pass(*state, target, clear);
        return pass;
    }
    if (dev->is_fake() || !state->cb) return pass;
    VkRenderPass rp = dev->render_pass(vk_format(target.format()), clear.has_value());
    VkFramebufferCreateInfo fi{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fi.renderPass = rp;
    fi.attachmentCount = 1;
    fi.pAttachments = &target.state->view;
    fi.width = target.width();
    fi.height = target.height();
    fi.layers = 1;
    VkFramebuffer fb = VK_NULL_HANDLE;
    if (!dev->check(vkCreateFramebuffer(dev->dev, &fi, nullptr, &fb), "vkCreateFramebuffer")) {
        pass.enc_.reset();
        state->in_pass = false;
        return pass;
    }
    state->framebuffers.push_back(fb);
    full_barrier(state->cb);
    VkClearValue cv{};
    if (clear) cv.color = {{float(clear->r), float(clear->g), float(clear->b), float(clear->a)}};
    VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    bi.renderPass = rp;
    bi.framebuffer = fb;
    bi.renderArea = {{0, 0}, {fi.width, fi.height}};
    bi.clearValueCount = 1;
    bi.pClearValues = &cv;
    vkCmdBeginRenderPass(state->cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
    // A flipped viewport keeps WebGPU's convention: clip y = +1 is the top row.
    VkViewport vp{0, float(fi.height), float(fi.width), -float(fi.height), 0, 1};
    vkCmdSetViewport(state->cb, 0, 1, &vp);
    VkRect2D sc{{0, 0}, {fi.width, fi.height}};
    vkCmdSetScissor(state->cb, 0, 1, &sc);
    return pass;
}

RenderPass::RenderPass(RenderPass&& o) noexcept : enc_(std::move(o.enc_)) {}
RenderPass& RenderPass::operator=(RenderPass&& o) noexcept {
    if (this != &o) {
        end();
        enc_ = std::move(o.enc_);
    }
    return *this;
}
RenderPass::~RenderPass() {
    end();
}

void RenderPass::set_pipeline(const RenderPipeline& p) {
    if (!enc_) return;
    enc_->current = p.state;
    enc_->keep.push_back(p.state);
    if (enc_->dev->is_gl()) return gl::set_pipeline(*enc_, p.state);
    if (enc_->cb && p.state->pipeline)
        vkCmdBindPipeline(enc_->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p.state->pipeline);
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& g) {
    if (enc_) bind_group(*enc_, index, g, VK_PIPELINE_BIND_POINT_GRAPHICS);
}

namespace detail {
void bind_group(EncoderState& e, uint32_t index, const BindGroup& g, VkPipelineBindPoint point) {
    if (!e.current) {
        e.dev->raise(Error{ErrorFilter::Validation, "grupo fijado sin tubería"});
        return;
    }
    e.keep.push_back(g.state);
    e.groups[index] = g.state;
    e.uses(*g.state);
    if (e.dev->is_gl()) return gl::set_bind_group(e, index, g.state);
    if (e.cb && g.state->set && e.current->layout.state->layout)
        vkCmdBindDescriptorSets(e.cb, point, e.current->layout.state->layout, index, 1,
                                &g.state->set, 0, nullptr);
}
}  // namespace detail

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (!enc_) return;
    if (uint64_t(x) + w > enc_->pass_w || uint64_t(y) + h > enc_->pass_h) {
        enc_->dev->raise(Error{ErrorFilter::Validation, "recorte fuera del destino"});
        return;
    }
    if (enc_->dev->is_gl()) return gl::set_scissor(*enc_, x, y, w, h);
    if (!enc_->cb) return;
    VkRect2D sc{{int32_t(x), int32_t(y)}, {w, h}};
    vkCmdSetScissor(enc_->cb, 0, 1, &sc);
}

void RenderPass::draw(uint32_t vertices, uint32_t instances, uint32_t first_vertex) {
    if (!enc_) return;
    if (!enc_->current) {
        enc_->dev->raise(Error{ErrorFilter::Validation, "dibujo sin tubería"});
        return;
    }
    if (enc_->dev->is_fake()) {
        ++enc_->dev->fake->draws;
        return;
    }
    if (enc_->dev->is_gl()) return gl::draw(*enc_, vertices, instances, first_vertex);
    if (enc_->cb && enc_->current->pipeline)
        vkCmdDraw(enc_->cb, vertices, instances, first_vertex, 0);
}

void RenderPass::end() {
    if (!enc_) return;
    if (enc_->cb) vkCmdEndRenderPass(enc_->cb);
    enc_->in_pass = false;
    enc_.reset();
}

namespace {
bool region_fits(const Texture& t, uint32_t x, uint32_t y, Extent s) {
    return t.valid() && s.depth == 1 && uint64_t(x) + s.width <= t.width() &&
           uint64_t(y) + s.height <= t.height();
}
VkBufferImageCopy copy_region(const Texture& t, uint64_t offset, uint32_t bytes_per_row, uint32_t x,
                              uint32_t y, Extent s) {
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    r.bufferRowLength = bytes_per_row / bytes_per_texel(t.format());
    r.bufferImageHeight = s.height;
    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    r.imageOffset = {int32_t(x), int32_t(y), 0};
    r.imageExtent = {s.width, s.height, 1};
    return r;
}
bool copy_ok(DeviceState& dev, const Texture& t, uint32_t x, uint32_t y, Extent s,
             uint64_t buffer_size, uint64_t offset, uint32_t bytes_per_row) {
    uint32_t bpt = t.valid() ? bytes_per_texel(t.format()) : 1;
    bool ok = region_fits(t, x, y, s) && bytes_per_row % bpt == 0 &&
              uint64_t(bytes_per_row) >= uint64_t(s.width) * bpt &&
              offset + uint64_t(bytes_per_row) * s.height <= buffer_size;
    if (!ok) dev.raise(Error{ErrorFilter::Validation, "copia fuera de la textura o del búfer"});
    return ok && s.width > 0 && s.height > 0;
}
}  // namespace

void CommandEncoder::copy_buffer_to_texture(const Buffer& src, uint64_t offset,
                                            uint32_t bytes_per_row, const Texture& dst, uint32_t x,
                                            uint32_t y, Extent size) {
    if (!src.valid() || !copy_ok(*state->dev, dst, x, y, size, src.size(), offset, bytes_per_row))
        return;
    state->keep.push_back(src.state);
    state->keep.push_back(dst.state);
    state->uses(src.state.get());
    if (state->dev->is_gl())
        return gl::copy_buffer_to_texture(*state, src, offset, bytes_per_row, dst, x, y, size);
    if (!state->cb) return;
    full_barrier(state->cb);
    auto r = copy_region(dst, offset, bytes_per_row, x, y, size);
    vkCmdCopyBufferToImage(state->cb, src.state->buffer, dst.state->image, VK_IMAGE_LAYOUT_GENERAL,
                           1, &r);
}

void CommandEncoder::copy_texture_to_buffer(const Texture& src, uint32_t x, uint32_t y, Extent size,
                                            const Buffer& dst, uint64_t offset,
                                            uint32_t bytes_per_row) {
    if (!dst.valid() || !copy_ok(*state->dev, src, x, y, size, dst.size(), offset, bytes_per_row))
        return;
    state->keep.push_back(src.state);
    state->keep.push_back(dst.state);
    state->uses(dst.state.get());
    if (state->dev->is_gl())
        return gl::copy_texture_to_buffer(*state, src, x, y, size, dst, offset, bytes_per_row);
    if (!state->cb) return;
    full_barrier(state->cb);
    auto r = copy_region(src, offset, bytes_per_row, x, y, size);
    vkCmdCopyImageToBuffer(state->cb, src.state->image, VK_IMAGE_LAYOUT_GENERAL, dst.state->buffer,
                           1, &r);
}

CommandBuffer CommandEncoder::finish() {
    if (state->cb && !state->finished) {
        full_barrier(state->cb);
        // Buffers are read on the host once the submission is done.
        VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_MEMORY_WRITE_BIT,
                          VK_ACCESS_HOST_READ_BIT};
        vkCmdPipelineBarrier(state->cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &b, 0, nullptr, 0, nullptr);
        vkEndCommandBuffer(state->cb);
    }
    state->finished = true;
    return CommandBuffer{state};
}

// ---- queue ----------------------------------------------------------------------------

void Queue::write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) {
    if (!b.valid() || offset + data.size() > b.size()) {
        state->raise(Error{ErrorFilter::Validation, "escritura fuera del búfer"});
        return;
    }
    if (state->is_gl()) return gl::write_buffer(*state, *b.state, offset, data);
    if (data.empty()) return;
    if (state->is_fake()) {
        std::memcpy(b.state->fake_bytes.data() + offset, data.data(), data.size());
        return;
    }
    BufferState& dst = *b.state;
    if (dst.last_use > state->completed) state->retire(false);
    if (dst.last_use <= state->completed) {
        // No queued work touches it: the host writes it in place.
        std::memcpy(dst.mapped + offset, data.data(), data.size());
        return;
    }
    // Queued work still reads it: the copy runs in queue order, after that work.
    auto staging = staging_for(state, data.size());
    if (!staging) return;
    std::memcpy(staging->mapped, data.data(), data.size());
    VkCommandBuffer cb = state->pending_cmd();
    full_barrier(cb);
    VkBufferCopy r{0, offset, data.size()};
    vkCmdCopyBuffer(cb, staging->buffer, dst.buffer, 1, &r);
    full_barrier(cb);
    dst.last_use = state->next_serial;
}

std::span<uint8_t> Queue::write_texture_staged(const Texture& t, uint32_t x, uint32_t y,
                                               uint32_t bytes_per_row, Extent size) {
    const uint64_t bytes = uint64_t(bytes_per_row) * size.height;
    if (!copy_ok(*state, t, x, y, size, bytes, 0, bytes_per_row)) return {};
    if (state->is_fake()) {
        state->fake_staging.assign(bytes, 0);
        return state->fake_staging;
    }
    if (state->is_gl()) return gl::stage_texture(*state, t, x, y, bytes_per_row, size);
    auto staging = staging_for(state, bytes);
    if (!staging) return {};
    VkCommandBuffer cb = state->pending_cmd();
    full_barrier(cb);
    auto r = copy_region(t, 0, bytes_per_row, x, y, size);
    vkCmdCopyBufferToImage(cb, staging->buffer, t.state->image, VK_IMAGE_LAYOUT_GENERAL, 1, &r);
    full_barrier(cb);
    return {staging->mapped, size_t(bytes)};
}

void Queue::write_texture(const Texture& t, uint32_t x, uint32_t y, std::span<const uint8_t> data,
                          uint32_t bytes_per_row, Extent size) {
    if (data.size() < uint64_t(bytes_per_row) * size.height) {
        state->raise(Error{ErrorFilter::Validation, "faltan datos para la textura"});
        return;
    }
    auto dst = write_texture_staged(t, x, y, bytes_per_row, size);
    if (!dst.empty()) std::memcpy(dst.data(), data.data(), dst.size());
}

void Queue::submit(std::vector<CommandBuffer> buffers) {
    for (auto& b : buffers) {
        if (!b.state->finished) {
            state->raise(Error{ErrorFilter::Validation, "se envió un codificador sin terminar"});
            return;
        }
    }
    if (state->is_fake()) {
        ++state->fake->submits;
        return;
    }
    if (state->is_gl()) return gl::submit(*state, buffers);
    std::vector<VkCommandBuffer> cbs;
    for (auto& b : buffers) {
        if (b.state->cb) cbs.push_back(b.state->cb);
        // Host writes wait for this submission from now on.
        for (BufferState* buf : b.state->buffers) buf->last_use = state->next_serial;
    }
    state->submit_work(cbs, VK_NULL_HANDLE);
}

namespace detail {

bool DeviceState::submit_work(std::span<const VkCommandBuffer> cbs, VkSemaphore signal) {
    retire(false);
    InFlight f;
    f.transfers = pending;
    f.staging = std::move(staging_busy);
    staging_busy.clear();
    pending = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> all;
    if (f.transfers) {
        vkEndCommandBuffer(f.transfers);
        all.push_back(f.transfers);
    }
    all.insert(all.end(), cbs.begin(), cbs.end());
    auto drop = [&] {
        if (f.transfers) recycle(f.transfers);
        for (auto& st : f.staging) staging_free.push_back(st);
        if (f.fence) free_fences.push_back(f.fence);
        return false;
    };
    if ((all.empty() && !signal) || lost) return drop();
    while (in_flight.size() >= QueueLoad::MAX_SUBMISSIONS && !lost)
        wait_for(in_flight.front().serial);
    if (lost) return drop();
    if (!free_fences.empty()) {
        f.fence = free_fences.back();
        free_fences.pop_back();
    } else {
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (!check(vkCreateFence(dev, &fi, nullptr, &f.fence), "vkCreateFence")) {
            f.fence = VK_NULL_HANDLE;
            return drop();
        }
    }
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = uint32_t(all.size());
    si.pCommandBuffers = all.data();
    si.signalSemaphoreCount = signal ? 1 : 0;
    si.pSignalSemaphores = &signal;
    if (!check(vkQueueSubmit(queue, 1, &si, f.fence), "vkQueueSubmit")) return drop();
    {
        std::lock_guard lk(deferred_mu);
        f.serial = next_serial++;
    }
    in_flight.push_back(std::move(f));
    return true;
}

void DeviceState::retire(bool block) {
    while (!in_flight.empty()) {
        InFlight& f = in_flight.front();
        VkResult r = block ? vkWaitForFences(dev, 1, &f.fence, VK_TRUE, UINT64_MAX)
                           : vkGetFenceStatus(dev, f.fence);
        if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
        if (r != VK_SUCCESS) {
            // A lost device finishes nothing more: once idle, its work counts as done.
            check(r, "vkWaitForFences");
            vkDeviceWaitIdle(dev);
        }
        finish_oldest();
    }
    destroy_deferred();
}

void DeviceState::finish_oldest() {
    InFlight& f = in_flight.front();
    vkResetFences(dev, 1, &f.fence);
    free_fences.push_back(f.fence);
    if (f.transfers) recycle(f.transfers);
    for (auto& st : f.staging) staging_free.push_back(st);
    {
        std::lock_guard lk(deferred_mu);
        completed = f.serial;
    }
    in_flight.pop_front();
    // Keep the few most recently freed for reuse; the rest go back to the system.
    while (staging_free.size() > QueueLoad::MAX_IDLE_STAGING) {
        vkDestroyBuffer(dev, staging_free.front().buffer, nullptr);
        vkFreeMemory(dev, staging_free.front().memory, nullptr);
        staging_free.erase(staging_free.begin());
    }
}

void DeviceState::destroy_deferred() {
    // Destroy what only finished work used, outside the lock: a destructor may release more.
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lk(deferred_mu);
        while (!deferred.empty() && deferred.front().serial <= completed) {
            ready.push_back(std::move(deferred.front().destroy));
            deferred.pop_front();
        }
    }
    for (auto& d : ready) d();
}

void DeviceState::wait_for(uint64_t serial) {
    if (serial >= next_serial) {
        // Pending transfers (a staged write) are part of the next submission: send them.
        if (pending) submit_work({}, VK_NULL_HANDLE);
        serial = std::min(serial, next_serial - 1);
    }
    while (completed < serial && !in_flight.empty()) {
        VkResult r = vkWaitForFences(dev, 1, &in_flight.front().fence, VK_TRUE, UINT64_MAX);
        if (r != VK_SUCCESS) {
            check(r, "vkWaitForFences");
            vkDeviceWaitIdle(dev);
        }
        finish_oldest();
    }
    retire(false);
}

void DeviceState::wait_idle() {
    if (pending) submit_work({}, VK_NULL_HANDLE);
    retire(true);
}

}  // namespace detail

}  // namespace platform::gpu
