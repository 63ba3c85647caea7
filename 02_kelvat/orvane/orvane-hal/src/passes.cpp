/*
 * Builds and records full-target GPU passes over an Rgba8Unorm texture: a separable blur, a
 * colour-matrix filter, and an overlay that draws a source texture into a rectangle of the target.
 * Each compositor builds its bind group layout, pipeline and sampler once in its constructor
 * through pass_parts and sampler. Blur and colour filter ping-pong through a scratch texture the
 * size of the target, rebuilt only when that size changes, with new uniform buffers on every call.
 * The overlay rewrites one 16-byte uniform with the rectangle in NDC before each draw. The free
 * helpers turn pixel rectangles into scissors or NDC and pick a blur radius.
 */
#include "orvane_hal/passes.hpp"

#include <cmath>
#include <cstring>

#include "env.hpp"

// Declares the shader blobs named by PLATFORM_GPU_SHADER below. The fullscreen vertex stage serves
// both blur and colour filter.
PLATFORM_GPU_SHADER_DECL(oh_fullscreen_vert);
PLATFORM_GPU_SHADER_DECL(oh_blur_frag);
PLATFORM_GPU_SHADER_DECL(oh_color_filter_frag);
PLATFORM_GPU_SHADER_DECL(oh_overlay_vert);
PLATFORM_GPU_SHADER_DECL(oh_overlay_frag);

namespace orvane_hal {

namespace gpu = platform::gpu;

namespace {

// Float to unsigned 32-bit as a saturating cast: NaN and negatives give 0.
uint32_t a_u32(float v) {
    // The negated test also catches NaN, because every comparison with NaN is false.
    if (!(v > 0.0f)) return 0;
    // 4294967296 is 2^32, just past UINT32_MAX; casting anything at or beyond it would overflow.
    if (v >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(v);
}

// The two objects a compositor keeps; the pipeline layout and shader modules are not stored
// separately.
struct PassParts {
    gpu::BindGroupLayout layout;
    gpu::RenderPipeline pipeline;
};

// The pass's objects, labelled `base` and a suffix; its shader modules bear `shader`, and its
// stages enter at "vs" and "fs".
PassParts pass_parts(gpu::Device& device, const std::string& base, const std::string& shader,
                     const gpu::ShaderCode& vs, const gpu::ShaderCode& fs, uint32_t uniform_stage,
                     std::optional<gpu::BlendState> blend) {
    PassParts p;
    // Bindings 0 and 1 are the source texture and its sampler, for the fragment stage. Binding 2,
    // the uniforms, goes to the stage the caller names: fragment for blur and colour filter,
    // vertex for the overlay.
    p.layout = device.create_bind_group_layout(
        base + "-bgl", {{0, gpu::stage::FRAGMENT, gpu::BindingType::SampledTexture},
                        {1, gpu::stage::FRAGMENT, gpu::BindingType::Sampler},
                        {2, uniform_stage, gpu::BindingType::UniformBuffer}});
    gpu::RenderPipelineDescriptor d;
    d.label = base + "-pipe";
    d.layout = device.create_pipeline_layout(base + "-pl", {p.layout});
    d.vertex_module = device.create_shader_module(shader, vs);
    d.vertex_entry = "vs";
    d.fragment_module = device.create_shader_module(shader, fs);
    d.fragment_entry = "fs";
    // Every pass renders to Rgba8Unorm, the format of the intermediate and scratch textures.
    d.target_format = gpu::TextureFormat::Rgba8Unorm;
    // With no blend state the pass overwrites the pixels it draws.
    d.blend = blend;
    p.pipeline = device.create_render_pipeline(d);
    return p;
}

gpu::Sampler sampler(gpu::Device& device, const char* label, gpu::FilterMode f) {
    gpu::SamplerDescriptor d;
    d.label = label;
    // Only the magnification and minification filter varies between samplers. Mip selection is
    // always nearest, clamped to levels 0–32.
    d.mag_filter = d.min_filter = f;
    d.mipmap_filter = gpu::FilterMode::Nearest;
    d.lod_min_clamp = 0.0f;
    d.lod_max_clamp = 32.0f;
    return device.create_sampler(d);
}

void ensure_scratch(gpu::Device& device, std::optional<BlurScratch>& s, const char* label,
                    uint32_t w, uint32_t h) {
    // The scratch texture is reused while the target keeps its size. Any change in width or height
    // replaces the old texture with a new one.
    if (s && s->width == w && s->height == h) return;
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    // Sampled in one pass and rendered into in the other, the two roles of a ping-pong buffer.
    d.usage = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT;
    BlurScratch n;
    n.texture = device.create_texture(d);
    n.view = n.texture.create_view();
    n.width = w;
    n.height = h;
    s = std::move(n);
}

// Makes a new buffer on each call, sized exactly to `values` and filled with their bytes through
// the queue.
gpu::Buffer uniform_values(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                           std::span<const float> values) {
    gpu::Buffer b = device.create_buffer(
        {label, values.size_bytes(), gpu::buffer_usage::UNIFORM | gpu::buffer_usage::COPY_DST});
    queue.write_buffer(b, 0,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(values.data()),
                                                values.size_bytes()));
    return b;
}

// One scissored full-target draw from `source` into `dest`.
void run_pass(gpu::Device& device, gpu::CommandEncoder& enc, const PassParts& p,
              const gpu::Sampler& smp, const std::string& label, const std::string& bg_label,
              const gpu::TextureView& source, const gpu::TextureView& dest, const gpu::Buffer& ubo,
              const Scissor& rc) {
    gpu::BindGroup bg = device.create_bind_group(
        bg_label, p.layout, {{0, source}, {1, smp}, {2, gpu::BufferBinding{ubo, 0, 0}}});
    // The pipeline and bind group are set on a pass that renders into `dest`. The scissor limits
    // drawing to `rc`.
    gpu::RenderPass rp = enc.begin_render_pass(label, dest);
    rp.set_pipeline(p.pipeline);
    rp.set_bind_group(0, bg);
    rp.set_scissor_rect(rc.x, rc.y, rc.width, rc.height);
    // Draws one triangle of three vertices and one instance, with no vertex buffer bound.
    rp.draw(3, 1);
    rp.end();
}

}  // namespace

// Clamps to the target and truncates edges toward zero. With r {x -5.5, y 10, w 20, h 1000} on
// 100x50: x0 0, x1 14 (14.5 truncated), y0 10, y1 50, giving {0, 10, 14, 40}. An empty rectangle,
// or one wholly outside the target, gives nothing.
std::optional<Scissor> scissor_for(Rect r, uint32_t target_w, uint32_t target_h) {
    const float W = float(target_w), H = float(target_h);
    uint32_t x0 = a_u32(std::fmax(r.x, 0.0f));
    uint32_t x1 = a_u32(std::fmax(std::fmin(r.x + r.width, W), 0.0f));
    uint32_t y0 = a_u32(std::fmax(r.y, 0.0f));
    uint32_t y1 = a_u32(std::fmax(std::fmin(r.y + r.height, H), 0.0f));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Scissor{x0, y0, x1 - x0, y1 - y0};
}

// Three sigma covers nearly all of a Gaussian's weight. Sigma 2.5 gives ceil(7.5) = 8. Any sigma
// above 32/3 is capped at 32, and NaN gives 0.
uint32_t blur_radius(float sigma) {
    float r = std::ceil(3.0f * sigma);
    return std::min<uint32_t>(a_u32(r), 32);
}

std::array<float, 4> rect_a_ndc(Rect r, uint32_t target_w, uint32_t target_h) {
    // A zero size counts as 1, avoiding division by zero. Pixel y grows downward while NDC y grows
    // upward, so the order is left, top, right, bottom. On 200x100, {50, 25, 100, 50} gives {-0.5,
    // 0.5, 0.5, -0.5}.
    const float W = float(target_w == 0 ? 1 : target_w), H = float(target_h == 0 ? 1 : target_h);
    return {2.0f * r.x / W - 1.0f, 1.0f - 2.0f * r.y / H, 2.0f * (r.x + r.width) / W - 1.0f,
            1.0f - 2.0f * (r.y + r.height) / H};
}

// Read anew on each call. Only the value "straight", after trimming and lowering, selects straight
// alpha.
bool overlay_blend_straight() {
    auto v = env::lookup("ORVANE_OVERLAY_BLEND");
    return v && *v == "straight";
}

// ---- blur ---------------------------------------------------------------------------------

BlurCompositor::BlurCompositor(gpu::Device& device) {
    PassParts p = pass_parts(device, "orvane-blur", "orvane-blur-shader",
                             PLATFORM_GPU_SHADER(oh_fullscreen_vert),
                             PLATFORM_GPU_SHADER(oh_blur_frag), gpu::stage::FRAGMENT, std::nullopt);
    layout_ = p.layout;
    pipeline_ = p.pipeline;
    sampler_ = sampler(device, "orvane-blur-sampler", gpu::FilterMode::Linear);
}

void BlurCompositor::blur(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                          const gpu::TextureView& target, uint32_t width, uint32_t height,
                          Rect rect, float sigma) {
    // A zero-sized target, or a sigma that is zero, negative or NaN, draws nothing.
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    auto rc = scissor_for(rect, width, height);
    if (!rc) return;
    ensure_scratch(device, scratch_, "orvane-blur-scratch", width, height);
    const float radius = float(blur_radius(sigma));
    // The size of one texel in normalised texture coordinates.
    const float px = 1.0f / float(width), py = 1.0f / float(height);
    // Eight floats, 32 bytes. The first pair is the only part that differs between the passes,
    // (1,0) here and (0,1) in `v`. Then come texel size, sigma, radius and two zeros.
    const float h[8] = {1, 0, px, py, sigma, radius, 0, 0};
    const float v[8] = {0, 1, px, py, sigma, radius, 0, 0};
    // Separate buffers, so each pass keeps its own values even though both are recorded into the
    // same encoder.
    gpu::Buffer ubo_h = uniform_values(device, queue, "orvane-blur-ubo-h", h);
    gpu::Buffer ubo_v = uniform_values(device, queue, "orvane-blur-ubo-v", v);
    PassParts p{layout_, pipeline_};
    // The horizontal pass samples the target into scratch. The vertical pass samples scratch back
    // into the target, so the result ends where it began, within the same scissor.
    run_pass(device, encoder, p, sampler_, "orvane-blur-pass-h", "orvane-blur-bg-h", target,
             scratch_->view, ubo_h, *rc);
    run_pass(device, encoder, p, sampler_, "orvane-blur-pass-v", "orvane-blur-bg-v", scratch_->view,
             target, ubo_v, *rc);
}

// ---- colour filter ----------------------------------------------------------------------

ColorFilterCompositor::ColorFilterCompositor(gpu::Device& device) {
    PassParts p =
        pass_parts(device, "orvane-color-filter", "orvane-color-filter-shader",
                   PLATFORM_GPU_SHADER(oh_fullscreen_vert),
                   PLATFORM_GPU_SHADER(oh_color_filter_frag), gpu::stage::FRAGMENT, std::nullopt);
    layout_ = p.layout;
    pipeline_ = p.pipeline;
    sampler_ = sampler(device, "orvane-color-filter-sampler", gpu::FilterMode::Nearest);
}

void ColorFilterCompositor::apply(gpu::Device& device, gpu::Queue& queue,
                                  gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                  uint32_t width, uint32_t height, Rect rect,
                                  const ColorMatrix& m) {
    // There is no identity shortcut: any matrix still runs both passes.
    if (width == 0 || height == 0) return;
    auto rc = scissor_for(rect, width, height);
    if (!rc) return;
    ensure_scratch(device, scratch_, "orvane-color-filter-scratch", width, height);
    // Four rows of weights, then the four constants.
    float apply[20];
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) apply[row * 4 + k] = m[size_t(row * 5 + k)];
        apply[16 + row] = m[size_t(row * 5 + 4)];
    }
    // With the same pipeline, an identity matrix and zero constants make the second pass a plain
    // copy from scratch back to the target.
    const float identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    gpu::Buffer ubo_a = uniform_values(device, queue, "orvane-color-filter-ubo-apply", apply);
    gpu::Buffer ubo_c = uniform_values(device, queue, "orvane-color-filter-ubo-copy", identity);
    PassParts p{layout_, pipeline_};
    // Filters into scratch and then copies back, because a pass cannot sample the texture it is
    // rendering into.
    run_pass(device, encoder, p, sampler_, "orvane-color-filter-pass-apply",
             "orvane-color-filter-bg-apply", target, scratch_->view, ubo_a, *rc);
    run_pass(device, encoder, p, sampler_, "orvane-color-filter-pass-copy",
             "orvane-color-filter-bg-copy", scratch_->view, target, ubo_c, *rc);
}

// ---- overlay ------------------------------------------------------------------------------

OverlayCompositor::OverlayCompositor(gpu::Device& device) : straight_(overlay_blend_straight()) {
    gpu::BlendState blend;
    // Straight sources have their colour scaled by source alpha. Premultiplied sources are added
    // with factor one. Alpha always blends as one plus destination times one minus source alpha.
    blend.color = {straight_ ? gpu::BlendFactor::SrcAlpha : gpu::BlendFactor::One,
                   gpu::BlendFactor::OneMinusSrcAlpha};
    blend.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
    PassParts p = pass_parts(device, "orvane-overlay", "orvane-overlay-composite",
                             PLATFORM_GPU_SHADER(oh_overlay_vert),
                             PLATFORM_GPU_SHADER(oh_overlay_frag), gpu::stage::VERTEX, blend);
    layout_ = p.layout;
    pipeline_ = p.pipeline;
    sampler_ = sampler(device, "orvane-overlay-sampler", gpu::FilterMode::Nearest);
    // 16 bytes holds exactly the four floats of one rectangle. The same buffer is rewritten by
    // every composite call.
    uniforms_ = device.create_buffer(
        {"orvane-overlay-uniforms", 16, gpu::buffer_usage::UNIFORM | gpu::buffer_usage::COPY_DST});
}

void OverlayCompositor::composite_rect(gpu::Device& device, gpu::Queue& queue,
                                       gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                       const gpu::TextureView& source, Rect rect, uint32_t width,
                                       uint32_t height) {
    // Converts the pixel rectangle to NDC against width x height, then takes the common drawing
    // path.
    composite_ndc(device, queue, encoder, target, source, rect_a_ndc(rect, width, height));
}

void OverlayCompositor::composite_ndc(gpu::Device& device, gpu::Queue& queue,
                                      gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                      const gpu::TextureView& source, std::array<float, 4> ndc) {
    // Writes left, top, right, bottom in NDC into the shared uniform buffer before recording the
    // draw.
    queue.write_buffer(uniforms_, 0,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ndc.data()), 16));
    gpu::BindGroup bg = device.create_bind_group(
        "orvane-overlay-bg", layout_,
        {{0, source}, {1, sampler_}, {2, gpu::BufferBinding{uniforms_, 0, 0}}});
    gpu::RenderPass rp = encoder.begin_render_pass("orvane-overlay-composite-pass", target);
    rp.set_pipeline(pipeline_);
    rp.set_bind_group(0, bg);
    // Six vertices for the quad. No scissor is set, so the rectangle alone bounds the draw.
    rp.draw(6, 1);
    rp.end();
}

void OverlayCompositor::composite(gpu::Device& device, gpu::Queue& queue,
                                  gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                  const gpu::TextureView& source) {
    // The whole target: left -1, top 1, right 1, bottom -1.
    composite_ndc(device, queue, encoder, target, source, {-1.0f, 1.0f, 1.0f, -1.0f});
}

}  // namespace orvane_hal
