// Surfaces: the checks every back end shares before a configuration, and the handing out of
// acquired images.
#include <algorithm>

#include "backend.hpp"

namespace platform::gpu {
namespace detail {

// Only a surface that has a device asks its back end to destroy it.
SurfaceState::~SurfaceState() {
    if (dev) dev->backend->destroy(*this);
}

// Wraps an acquired image as a texture with one mip, one sample, depth 1, RENDER_ATTACHMENT usage
// only and the configured format; ok is set here because it does not go through
// Device::create_texture.
std::shared_ptr<TextureState> surface_image(const SurfaceState& s, uint32_t w, uint32_t h) {
    auto t = std::make_shared<TextureState>();
    t->dev = s.dev;
    t->desc =
        TextureDescriptor{"surface", {w, h, 1}, 1, 1, s.config.format, usage::RENDER_ATTACHMENT};
    t->ok = true;
    return t;
}

// AutoVsync becomes Fifo, and AutoNoVsync takes the first offered of Immediate, Mailbox, Fifo; the
// resolved mode must itself be offered. For example, AutoNoVsync with only Fifo offered gives
// Fifo, while Mailbox asked with only Fifo offered gives none.
std::optional<PresentMode> present_mode_for(PresentMode asked,
                                            const std::vector<PresentMode>& offered) {
    PresentMode mode = asked;
    if (mode == PresentMode::AutoVsync) mode = PresentMode::Fifo;
    if (mode == PresentMode::AutoNoVsync)
        mode = has(offered, PresentMode::Immediate) ? PresentMode::Immediate
               : has(offered, PresentMode::Mailbox) ? PresentMode::Mailbox
                                                    : PresentMode::Fifo;
    if (!has(offered, mode)) return std::nullopt;
    return mode;
}

std::optional<PresentMode> offered_mode(DeviceState& dev, const SurfaceCapabilities& caps,
                                        const SurfaceConfiguration& c) {
    std::string why;
    auto mode = present_mode_for(c.present_mode, caps.present_modes);
    // Only the first failure is reported, in this order: no formats, format not offered, mode not
    // offered.
    if (caps.formats.empty())
        why = "la superficie no se puede usar con este dispositivo";
    else if (!has(caps.formats, c.format))
        why = "formato " + std::string(format_name(c.format)) + " no ofrecido";
    else if (!mode)
        why = "modo de presentación no ofrecido";
    if (why.empty()) return mode;
    dev.raise(Error{ErrorFilter::Validation, std::move(why)});
    return std::nullopt;
}

}  // namespace detail

using namespace detail;

SurfaceCapabilities Surface::capabilities(const Adapter& a) const {
    return backend_of(*state_of(a)).capabilities(*this, a);
}

// The checks run in order; the first failure raises a Validation error and returns without
// reaching the back end.
void Surface::configure(const Device& d, const SurfaceConfiguration& c) {
    auto& dev = state_of(d);
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    if (!state->native) return fail("la superficie ya no existe");
    if (dev->inst != state->inst) return fail("la superficie es de otra instancia");
    // Each side must lie in 1..max_texture_dimension_2d, the same bound textures get.
    if (c.width == 0 || c.height == 0 || c.width > dev->limits.max_texture_dimension_2d ||
        c.height > dev->limits.max_texture_dimension_2d)
        return fail("tamaño de superficie no válido: " + std::to_string(c.width) + "x" +
                    std::to_string(c.height));
    // Usage must be exactly RENDER_ATTACHMENT, the only usage surface_image gives acquired images.
    if (c.usage != usage::RENDER_ATTACHMENT)
        return fail("la superficie solo admite el uso de destino de dibujo");
    if (!c.view_formats.empty()) return fail("la superficie no admite formatos de vista");

    dev->backend->configure(*this, dev, c);
}

CurrentTexture Surface::get_current_texture() {
    CurrentTexture out;
    // An unconfigured surface, or one whose native surface is gone, gets status Validation and no
    // texture, without raising an error.
    if (!state->configured || !state->native) {
        out.status = AcquireStatus::Validation;
        return out;
    }
    auto& dev = state->dev;
    if (state->window) {
        auto size = state->window->physical_size();
        // A minimised or hidden window, or one with a zero side, counts as occluded, and nothing
        // is acquired.
        if (state->window->minimized() || size.width == 0 || size.height == 0) {
            out.status = AcquireStatus::Occluded;
            return out;
        }
    } else if (dev->backend->occluded(*state)) {
        // Raw handles: the window's extent is all there is to tell.
        out.status = AcquireStatus::Occluded;
        return out;
    }
    // The back end's status is passed on unchanged; a texture is handed out only when the back end
    // produced one.
    Acquired a = dev->backend->acquire(*state);
    out.status = a.status;
    if (a.texture) {
        SurfaceTexture st;
        st.texture = Texture{a.texture};
        // The surface state and image index travel with the texture so that present can name the
        // image to the back end.
        st.surface_ = state;
        st.index_ = a.index;
        out.texture = std::move(st);
    }
    return out;
}

void SurfaceTexture::present() {
    // Presents at most once; later calls, or a SurfaceTexture with no surface, do nothing.
    if (done_ || !surface_) return;
    done_ = true;
    auto& dev = surface_->dev;
    dev->backend->present(*surface_, *state_of(texture), index_);
}

// Only an image that was neither presented nor left empty reaches discard, and only while the
// surface still has a device.
SurfaceTexture::~SurfaceTexture() {
    if (done_ || !surface_) return;
    // Dropped without presenting: the image is discarded.
    if (surface_->dev) surface_->dev->backend->discard(*surface_->dev);
}

}  // namespace platform::gpu
