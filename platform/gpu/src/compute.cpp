// Compute pipelines and passes: the validation every back end shares, then the back end's
// commands.
#include "backend.hpp"

namespace platform::gpu {

using namespace detail;

// The pipeline state is built first so that every failure path still returns a handle. A failed
// handle never reaches the back end's create_compute_pipeline, which dispatch_workgroups later
// detects through pipeline_ready.
ComputePipeline Device::create_compute_pipeline(const ComputePipelineDescriptor& d) {
    auto p = std::make_shared<PipelineState>();
    p->dev = state;
    p->layout = d.layout;
    p->compute = true;
    auto fail = [&](const std::string& why) {
        state->raise(Error{ErrorFilter::Validation, "la tubería «" + d.label + "» " + why});
        return ComputePipeline{p};
    };
    if (!state_of(d.layout) || !state_of(d.module)) return fail("no tiene módulo o disposición");
    auto entry = find_entry_point(*state, d.module, d.entry_point, SPIRV_COMPUTE, d.label);
    // No error is raised here when no entry point is found; the unbuilt handle is returned as it
    // is.
    if (!entry) return ComputePipeline{p};
    const auto& n = entry->local_size;
    const Limits& l = state->limits;
    // The product is taken in 64 bits, so sizes such as 2048x2048x2048 (2^33) cannot wrap to a
    // small 32-bit value and slip under max_compute_invocations_per_workgroup.
    if (n[0] > l.max_compute_workgroup_size_x || n[1] > l.max_compute_workgroup_size_y ||
        n[2] > l.max_compute_workgroup_size_z ||
        uint64_t(n[0]) * n[1] * n[2] > l.max_compute_invocations_per_workgroup)
        return fail("pide grupos de trabajo de " + std::to_string(n[0]) + "x" +
                    std::to_string(n[1]) + "x" + std::to_string(n[2]) +
                    ", más de lo que admite el dispositivo");
    p->workgroup_size = n;
    state->backend->create_compute_pipeline(*state, *p, d);
    return ComputePipeline{p};
}

ComputePass CommandEncoder::begin_compute_pass(std::string_view label) {
    ComputePass pass;
    auto& dev = state->dev;
    if (state->in_pass || state->finished) {
        dev->raise(Error{ErrorFilter::Validation,
                         "pase «" + std::string(label) + "» abierto en un codificador ocupado"});
        return pass;
    }
    state->in_pass = true;
    // Each pass starts with no pipeline and no bound groups, so a dispatch never uses state set in
    // an earlier pass.
    state->current.reset();
    state->groups.clear();
    pass.enc_ = state;
    dev->backend->begin_compute_pass(*state);
    return pass;
}

ComputePass::ComputePass(ComputePass&& o) noexcept : enc_(std::move(o.enc_)) {}
// The pass this one held is ended first, which clears its encoder's in_pass so the old encoder is
// not left blocked for new passes.
ComputePass& ComputePass::operator=(ComputePass&& o) noexcept {
    if (this != &o) {
        end();
        enc_ = std::move(o.enc_);
    }
    return *this;
}
ComputePass::~ComputePass() {
    end();
}

void ComputePass::set_pipeline(const ComputePipeline& p) {
    if (!enc_) return;
    enc_->current = state_of(p);
    enc_->keep.push_back(state_of(p));
    enc_->dev->backend->set_compute_pipeline(*enc_, state_of(p));
}

void ComputePass::set_bind_group(uint32_t index, const BindGroup& g) {
    if (enc_) bind_group(*enc_, index, g, true);
}

void ComputePass::dispatch_workgroups(uint32_t x, uint32_t y, uint32_t z) {
    if (!enc_) return;
    auto& dev = *enc_->dev;
    auto fail = [&](const std::string& why) {
        dev.raise(Error{ErrorFilter::Validation, "despacho " + why});
    };
    const auto& p = enc_->current;
    if (!p) return fail("sin tubería");
    if (!dev.backend->pipeline_ready(*p)) return fail("con una tubería que no se creó");
    const auto& layouts = state_of(p->layout)->layouts;
    // Each group index the pipeline's layout names, counting from 0, must be bound with that same
    // layout object. A group bound at a higher index than the layout names is not checked.
    for (uint32_t i = 0; i < layouts.size(); ++i) {
        auto g = enc_->groups.find(i);
        if (g == enc_->groups.end() || g->second->layout != state_of(layouts[i]))
            return fail("sin el grupo " + std::to_string(i) + " de la disposición de su tubería");
    }
    const uint32_t most = dev.limits.max_compute_workgroups_per_dimension;
    if (x > most || y > most || z > most)
        return fail("de " + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z) +
                    " grupos; el dispositivo admite " + std::to_string(most) + " por dimensión");
    // Zero in any dimension passes validation but records nothing.
    if (x == 0 || y == 0 || z == 0) return;
    dev.backend->dispatch(*enc_, x, y, z);
}

void ComputePass::end() {
    if (!enc_) return;
    // Clearing in_pass and dropping enc_ lets the encoder open its next pass. A second end, or the
    // destructor after it, returns at the null check.
    enc_->in_pass = false;
    enc_.reset();
}

}  // namespace platform::gpu
