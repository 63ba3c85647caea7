// Textures, views, samplers and buffers: the checks of their descriptors, then the back end.
#include "backend.hpp"

namespace platform::gpu {
namespace detail {

// Each of these destructors hands its state to the back end's release only while the state still
// has a device.
TextureState::~TextureState() {
    if (dev) dev->backend->release(*this);
}
// A view reaches its device through its texture, so a view with no texture, or whose texture has
// no device, releases nothing.
ViewState::~ViewState() {
    if (tex && tex->dev) tex->dev->backend->release(*this);
}
SamplerState::~SamplerState() {
    if (dev) dev->backend->release(*this);
}
BufferState::~BufferState() {
    if (dev) dev->backend->release(*this);
}

// Always returns a state, even for a rejected descriptor, so the caller gets a Buffer whose
// valid() reports false; the reason goes to the device's raise as a Validation error.
std::shared_ptr<BufferState> make_buffer(const std::shared_ptr<DeviceState>& dev,
                                         const BufferDescriptor& d) {
    auto b = std::make_shared<BufferState>();
    b->dev = dev;
    b->desc = d;
    // Size must lie in 1..max_buffer_size: with a 256 MiB limit, a 0-byte request or a request of
    // 256 MiB plus one byte is refused before the back end sees it.
    if (d.size == 0 || d.size > dev->limits.max_buffer_size) {
        dev->raise(Error{ErrorFilter::Validation,
                         "el búfer «" + d.label + "» mide " + std::to_string(d.size) + " bytes"});
        // Clearing dev keeps the back end out of it: buffer_ok then fails, and ~BufferState skips
        // release.
        b->dev = nullptr;
        return b;
    }
    dev->backend->create_buffer(*dev, *b);
    return b;
}

// Valid means a state that still has a device and that the back end reports ready; the Vulkan back
// end counts a buffer as ready when its memory is mapped.
bool buffer_ok(const BufferState* b) {
    return b && b->dev && b->dev->backend->buffer_ready(*b);
}

// The formats WebGPU lets shaders write as storage textures, of those the layer knows.
bool storage_format_ok(TextureFormat f) {
    // Only these two formats pass, so any texture asking for STORAGE_BINDING in another format is
    // refused by create_texture.
    return f == TextureFormat::Rgba8Unorm || f == TextureFormat::Rgba16Float;
}

}  // namespace detail

using namespace detail;

bool Texture::valid() const {
    return state && state->ok;
}
// This accessor and the ones below read the stored descriptor without checking state, so they need
// a non-empty handle, but they also answer for an invalid texture.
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

// A view state is always made and linked to its texture, but the back end builds it only for a
// valid texture.
TextureView Texture::create_view() const {
    auto v = std::make_shared<ViewState>();
    v->tex = state;
    if (valid()) state->dev->backend->create_view(*state, *v);
    return TextureView{v};
}

bool TextureView::valid() const {
    // The texture's ok is tested before view_ready, so the back end is never asked about a view of
    // an invalid texture.
    return state && state->tex && state->tex->ok && state->tex->dev->backend->view_ready(*state);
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
// An invalid buffer reads as an empty vector, the same as an empty result.
std::vector<uint8_t> Buffer::read() const {
    if (!valid()) return {};
    return state->dev->backend->read_buffer(*state);
}

Texture Device::create_texture(const TextureDescriptor& d) {
    auto t = std::make_shared<TextureState>();
    t->dev = state;
    t->desc = d;
    // Both sides must lie in 1..max_texture_dimension_2d and depth must be exactly 1: with a limit
    // of 8192, 8192x1 passes, while 8193x1 and 16x16x2 are refused.
    const uint32_t max2d = state->limits.max_texture_dimension_2d;
    if (d.size.width == 0 || d.size.height == 0 || d.size.width > max2d || d.size.height > max2d ||
        d.size.depth != 1) {
        state->raise(Error{ErrorFilter::Validation,
                           "la textura «" + d.label + "» mide " + std::to_string(d.size.width) +
                               "x" + std::to_string(d.size.height) +
                               "; el dispositivo admite hasta " + std::to_string(max2d)});
        // A rejected texture is still returned with its device set, but the back end's
        // create_texture is never called for it.
        return Texture{t};
    }
    // A texture needs at least one usage bit, at least one mip level and exactly one sample.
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
    // Only a texture that passes size, then usage/mips/samples, then storage format reaches the
    // back end; the first failing check is the only one reported.
    state->backend->create_texture(*state, *t);
    return Texture{t};
}

// Samplers get no check in the layer; the descriptor goes straight to the back end.
Sampler Device::create_sampler(const SamplerDescriptor& d) {
    auto s = std::make_shared<SamplerState>();
    s->dev = state;
    state->backend->create_sampler(*state, *s, d);
    return Sampler{s};
}

Buffer Device::create_buffer(const BufferDescriptor& d) {
    return Buffer{make_buffer(state, d)};
}

}  // namespace platform::gpu
