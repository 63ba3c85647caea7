// Compute on OpenGL: one program of a compute shader, dispatched with the pass's groups bound.
// Barriers on both sides of each dispatch make its writes visible to the next dispatch, to the
// passes and copies after it, and to the host's reads of buffers.
#include "gl.hpp"

namespace platform::gpu::detail::gl {

void GlBackend::create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                        const ComputePipelineDescriptor& d) const {
    if (state_of(d.module)->gl.words.empty()) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la tubería «" + d.label + "» no tiene un módulo para OpenGL"});
        return;
    }
    link_program(dev, p, d.label, {{&d.module, &d.entry_point, GL_COMPUTE_SHADER}});
}

void GlBackend::begin_compute_pass(EncoderState& e) const {
    e.gl.pass = std::make_shared<Pass>();
}

void GlBackend::set_compute_pipeline(EncoderState& e,
                                     const std::shared_ptr<PipelineState>& p) const {
    e.gl.commands.push_back([pass = e.gl.pass, p] { pass->pipeline = p; });
}

void GlBackend::dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const {
    e.gl.commands.push_back([pass = e.gl.pass, x, y, z] {
        const Functions& f = fns();
        f.UseProgram(pass->pipeline->gl.program);
        bind_groups(*pass);
        f.MemoryBarrier(GL_ALL_BARRIER_BITS);
        f.DispatchCompute(x, y, z);
        f.MemoryBarrier(GL_ALL_BARRIER_BITS);
    });
}

}  // namespace platform::gpu::detail::gl
