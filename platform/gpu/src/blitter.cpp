/*
 * Copies one texture view into another by drawing a single triangle over the target with a
 * pipeline that samples the source. The constructor builds a sampler, a two-entry bind group
 * layout and a pipeline fixed to one target format. Each copy call then checks the destination's
 * format against that format, makes a fresh bind group for the source, and records a single-pass
 * draw.
 */
#include "internal.hpp"

PLATFORM_GPU_SHADER_DECL(pg_fullscreen_vert);
PLATFORM_GPU_SHADER_DECL(pg_blit_frag);

namespace platform::gpu {

ShaderCode fullscreen_vertex_shader() {
    return PLATFORM_GPU_SHADER(pg_fullscreen_vert);
}

ShaderCode copy_fragment_shader() {
    return PLATFORM_GPU_SHADER(pg_blit_frag);
}

TextureBlitter::TextureBlitter(const Device& device, TextureFormat dst_format)
    : format_(dst_format) {
    Device d = device;
    sampler_ = d.create_sampler(SamplerDescriptor{"blit-sampler"});
    layout_ =
        d.create_bind_group_layout("blit-bgl", {{0, stage::FRAGMENT, BindingType::SampledTexture},
                                                {1, stage::FRAGMENT, BindingType::Sampler}});
    RenderPipelineDescriptor pd;
    pd.label = "blit-pipe";
    pd.layout = d.create_pipeline_layout("blit-pl", {layout_});
    pd.vertex_module = d.create_shader_module("blit-vs", fullscreen_vertex_shader());
    pd.fragment_module = d.create_shader_module("blit-fs", copy_fragment_shader());
    pd.target_format = dst_format;
    pipeline_ = d.create_render_pipeline(pd);
}

void TextureBlitter::copy(const Device& device, CommandEncoder& enc, const TextureView& src,
                          const TextureView& dst) const {
    Device d = device;
    // An invalid destination skips the format check and goes on to begin_render_pass, which raises
    // its own error for a target that is not valid.
    if (dst.valid() && dst.format() != format_) {
        state_of(d)->raise(Error{ErrorFilter::Validation,
                                 "el copiador dibuja en " + std::string(format_name(format_)) +
                                     ", no en " + std::string(format_name(dst.format()))});
        return;
    }
    BindGroup bg = d.create_bind_group("blit-bg", layout_, {{0, src}, {1, sampler_}});
    RenderPass pass = enc.begin_render_pass("blit", dst);
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, bg);
    // Three vertices and one instance make the one triangle the fullscreen vertex shader draws.
    pass.draw(3, 1);
    pass.end();
}

}  // namespace platform::gpu
