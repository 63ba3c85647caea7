// Command encoders, render passes and copies: the checks of each command, then the back end
// records it.
#include "backend.hpp"

namespace platform::gpu {
namespace detail {

EncoderState::~EncoderState() {
    if (dev) dev->backend->release(*this);
}

// Each buffer is listed at most once per encoder: recorded_in holds the id of the last encoder
// that listed it, so a repeat use in the same encoder returns early. Use in another encoder
// overwrites that mark.
void EncoderState::uses(BufferState* b) {
    if (b->recorded_in == id) return;
    b->recorded_in = id;
    buffers.push_back(b);
}
// A bind group already counted in this encoder is skipped whole; otherwise each of its buffers
// goes through the buffer overload above.
void EncoderState::uses(BindGroupState& g) {
    if (g.recorded_in == id) return;
    g.recorded_in = id;
    for (BufferState* b : g.buffers) uses(b);
}

void bind_group(EncoderState& e, uint32_t index, const BindGroup& g, bool compute) {
    // Binding needs a pipeline set earlier in the same pass, because beginning a pass clears
    // current.
    if (!e.current) {
        e.dev->raise(Error{ErrorFilter::Validation, "grupo fijado sin tubería"});
        return;
    }
    // keep holds the group alive as long as the encoder, and groups maps the slot to it for the
    // layout check in dispatch_workgroups. Binding the same index again replaces the mapping.
    e.keep.push_back(state_of(g));
    e.groups[index] = state_of(g);
    e.uses(*state_of(g));
    e.dev->backend->set_bind_group(e, index, state_of(g), compute);
}

namespace {
// Sums are taken in 64 bits so a large origin plus size cannot wrap. Only flat regions are
// accepted, because depth must be 1.
bool region_fits(const Texture& t, uint32_t x, uint32_t y, Extent s) {
    return t.valid() && s.depth == 1 && uint64_t(x) + s.width <= t.width() &&
           uint64_t(y) + s.height <= t.height();
}
}  // namespace

bool copy_ok(DeviceState& dev, const Texture& t, uint32_t x, uint32_t y, Extent s,
             uint64_t buffer_size, uint64_t offset, uint32_t bytes_per_row) {
    // An invalid texture uses 1 byte per texel only to keep the arithmetic defined, since
    // region_fits already fails for it.
    uint32_t bpt = t.valid() ? bytes_per_texel(t.format()) : 1;
    // Example: a 100x10 Rgba8Unorm copy needs bytes_per_row to be a multiple of 4 and at least
    // 400. With 512 and offset 0, the buffer must hold at least 5120 bytes.
    bool ok = region_fits(t, x, y, s) && bytes_per_row % bpt == 0 &&
              uint64_t(bytes_per_row) >= uint64_t(s.width) * bpt &&
              offset + uint64_t(bytes_per_row) * s.height <= buffer_size;
    if (!ok) dev.raise(Error{ErrorFilter::Validation, "copia fuera de la textura o del búfer"});
    // An empty region raises nothing but returns false, so callers record no copy.
    return ok && s.width > 0 && s.height > 0;
}

}  // namespace detail

using namespace detail;

CommandEncoder Device::create_command_encoder(std::string_view) {
    // A process-wide counter gives each encoder a distinct id starting at 1, which uses relies on
    // to tell encoders apart.
    static std::atomic<uint64_t> encoders{0};
    auto e = std::make_shared<EncoderState>();
    e->dev = state;
    e->id = ++encoders;
    state->backend->create_command_encoder(*state, *e);
    return CommandEncoder{e};
}

RenderPass CommandEncoder::begin_render_pass(std::string_view label, const TextureView& target,
                                             std::optional<Color> clear) {
    RenderPass pass;
    auto& dev = state->dev;
    if (state->in_pass || state->finished) {
        dev->raise(Error{ErrorFilter::Validation,
                         "pase «" + std::string(label) + "» abierto en un codificador ocupado"});
        return pass;
    }
    // The target must be valid, and its texture must have been created with RENDER_ATTACHMENT
    // usage.
    if (!target.valid() || !(state_of(target)->tex->desc.usage & usage::RENDER_ATTACHMENT)) {
        dev->raise(Error{ErrorFilter::Validation,
                         "el pase «" + std::string(label) + "» no tiene un destino dibujable"});
        return pass;
    }
    state->in_pass = true;
    state->current.reset();
    state->groups.clear();
    state->keep.push_back(state_of(target));
    pass.enc_ = state;
    // The target's size is stored so that set_scissor_rect can check rectangles against it.
    state->pass_w = target.width();
    state->pass_h = target.height();
    // If the back end cannot begin the pass, the returned pass is empty, every call on it returns
    // early, and the encoder is free for another pass.
    if (!dev->backend->begin_render_pass(*state, target, clear)) {
        pass.enc_.reset();
        state->in_pass = false;
    }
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
    enc_->current = state_of(p);
    enc_->keep.push_back(state_of(p));
    enc_->dev->backend->set_render_pipeline(*enc_, state_of(p));
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& g) {
    if (enc_) bind_group(*enc_, index, g, false);
}

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (!enc_) return;
    // Example: on an 800x600 target, x 700 with w 200 sums to 900 and is rejected. The sum is
    // taken in 64 bits to avoid wrap.
    if (uint64_t(x) + w > enc_->pass_w || uint64_t(y) + h > enc_->pass_h) {
        enc_->dev->raise(Error{ErrorFilter::Validation, "recorte fuera del destino"});
        return;
    }
    enc_->dev->backend->set_scissor(*enc_, x, y, w, h);
}

void RenderPass::draw(uint32_t vertices, uint32_t instances, uint32_t first_vertex) {
    if (!enc_) return;
    if (!enc_->current) {
        enc_->dev->raise(Error{ErrorFilter::Validation, "dibujo sin tubería"});
        return;
    }
    enc_->dev->backend->draw(*enc_, vertices, instances, first_vertex);
}

void RenderPass::end() {
    if (!enc_) return;
    // The back end closes the pass before in_pass is cleared. A moved-from or already-ended pass
    // has no enc_ and skips this step.
    enc_->dev->backend->end_render_pass(*enc_);
    enc_->in_pass = false;
    enc_.reset();
}

void CommandEncoder::copy_buffer_to_texture(const Buffer& src, uint64_t offset,
                                            uint32_t bytes_per_row, const Texture& dst, uint32_t x,
                                            uint32_t y, Extent size) {
    if (!src.valid() || !copy_ok(*state->dev, dst, x, y, size, src.size(), offset, bytes_per_row))
        return;
    state->keep.push_back(state_of(src));
    state->keep.push_back(state_of(dst));
    // Only the buffer goes into the used list; the texture is held alive through keep alone.
    state->uses(state_of(src).get());
    state->dev->backend->copy_buffer_to_texture(*state, src, offset, bytes_per_row, dst, x, y,
                                                size);
}

void CommandEncoder::copy_texture_to_buffer(const Texture& src, uint32_t x, uint32_t y, Extent size,
                                            const Buffer& dst, uint64_t offset,
                                            uint32_t bytes_per_row) {
    if (!dst.valid() || !copy_ok(*state->dev, src, x, y, size, dst.size(), offset, bytes_per_row))
        return;
    state->keep.push_back(state_of(src));
    state->keep.push_back(state_of(dst));
    state->uses(state_of(dst).get());
    state->dev->backend->copy_texture_to_buffer(*state, src, x, y, size, dst, offset,
                                                bytes_per_row);
}

CommandBuffer CommandEncoder::finish() {
    state->dev->backend->finish(*state);
    // finished blocks any new pass, and the returned CommandBuffer shares this same encoder state.
    state->finished = true;
    return CommandBuffer{state};
}

}  // namespace platform::gpu
