// The OpenGL back end behind the layer's interface. OpenGL binds textures themselves and runs
// an encoder's commands when it is submitted, so views and encoders need nothing of it.
#include "../backend.hpp"
#include "gl.hpp"

namespace platform::gpu::detail::gl {
namespace {

// Each interface method either forwards to a gl free function or does its own small check first.
// The class sits in an anonymous namespace and is reached only through gl_backend().
class GlBackend final : public BackendInterface {
  public:
    bool is_surface_supported(const AdapterState& a, const Surface& s) const override {
        return gl::is_surface_supported(a, s);
    }
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState&, const std::shared_ptr<DeviceState>& dev) const override {
        // The adapter is ignored; the device is built from the device state alone.
        return gl::request_device(dev);
    }
    SurfaceCapabilities capabilities(const Surface& s, const Adapter& a) const override {
        return gl::capabilities(s, a);
    }
    void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override {
        gl::configure(s, dev, c);
    }
    Acquired acquire(SurfaceState& s) const override { return gl::acquire(s); }
    void present(SurfaceState& s, TextureState& image, uint32_t) const override {
        // The image index is not used; only the surface and the image are passed on.
        gl::present(s, image);
    }

    void destroy(DeviceState& dev) const override {
        // Only the pending uploads are dropped, and only when the device has OpenGL state.
        if (dev.gl) dev.gl->uploads.clear();
    }

    void create_texture(DeviceState& dev, TextureState& t) const override {
        gl::create_texture(dev, t);
    }
    void create_sampler(DeviceState& dev, SamplerState& s,
                        const SamplerDescriptor& d) const override {
        gl::create_sampler(dev, s, d);
    }
    void create_buffer(DeviceState& dev, BufferState& b) const override {
        gl::create_buffer(dev, b);
    }
    bool buffer_ready(const BufferState& b) const override { return b.gl.buffer != 0; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override { return gl::read_buffer(b); }
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override {
        // The shader is made from the OpenGL code. Its entry points are then read from m.gl.words
        // after gl::create_shader has returned.
        gl::create_shader(dev, m, label, code.gl);
        m.entry_points = entry_points(m.gl.words);
    }
    void create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const override {
        // OpenGL gives each group 16 units of each kind (platform_gpu.glsl).
        for (auto& e : l.entries)
            if (e.binding >= 16)
                dev.raise(Error{
                    ErrorFilter::Validation,
                    "OpenGL admite enlaces 0 a 15 por grupo, no " + std::to_string(e.binding)});
    }
    void create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const override {
        gl::check_pipeline_layout(dev, p);
    }
    void create_bind_group(DeviceState&, BindGroupState& g, const BindGroupLayoutState&,
                           std::vector<BindGroupEntry>&& entries) const override {
        // The entries are stored as given and bound at each draw or dispatch.
        g.entries = std::move(entries);
    }
    void create_render_pipeline(DeviceState& dev, PipelineState& p,
                                const RenderPipelineDescriptor& d) const override {
        // Both modules must exist and hold OpenGL words, and the layout must exist. Otherwise a
        // validation error is raised and no program is made, so pipeline_ready stays false.
        if (!state_of(d.vertex_module) || state_of(d.vertex_module)->gl.words.empty() ||
            !state_of(d.fragment_module) || state_of(d.fragment_module)->gl.words.empty() ||
            !state_of(d.layout)) {
            dev.raise(Error{ErrorFilter::Validation,
                            "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
            return;
        }
        gl::create_render_pipeline(dev, p, d);
    }
    void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                 const ComputePipelineDescriptor& d) const override {
        // Only a module with no OpenGL words is refused here.
        if (state_of(d.module)->gl.words.empty()) {
            dev.raise(Error{ErrorFilter::Validation,
                            "la tubería «" + d.label + "» no tiene un módulo para OpenGL"});
            return;
        }
        gl::create_compute_pipeline(dev, p, d);
    }
    bool pipeline_ready(const PipelineState& p) const override { return p.gl.program != 0; }

    void release(TextureState& t) const override { gl::release(t); }
    void release(SamplerState& s) const override { gl::release(s); }
    void release(BufferState& b) const override { gl::release(b); }
    void release(PipelineState& p) const override { gl::release(p); }

    bool begin_render_pass(EncoderState& e, const TextureView& target,
                           std::optional<Color> clear) const override {
        // The pass is always reported as begun.
        gl::begin_render_pass(e, target, clear);
        return true;
    }
    void set_render_pipeline(EncoderState& e,
                             const std::shared_ptr<PipelineState>& p) const override {
        gl::set_pipeline(e, p);
    }
    void set_bind_group(EncoderState& e, uint32_t index, const std::shared_ptr<BindGroupState>& g,
                        bool) const override {
        gl::set_bind_group(e, index, g);
    }
    void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h) const override {
        gl::set_scissor(e, x, y, w, h);
    }
    void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
              uint32_t first_vertex) const override {
        gl::draw(e, vertices, instances, first_vertex);
    }
    void begin_compute_pass(EncoderState& e) const override { gl::begin_compute_pass(e); }
    void set_compute_pipeline(EncoderState& e,
                              const std::shared_ptr<PipelineState>& p) const override {
        gl::set_compute_pipeline(e, p);
    }
    void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const override {
        gl::dispatch(e, x, y, z);
    }
    void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                                Extent size) const override {
        gl::copy_buffer_to_texture(e, src, offset, bytes_per_row, dst, x, y, size);
    }
    void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                                Extent size, const Buffer& dst, uint64_t offset,
                                uint32_t bytes_per_row) const override {
        gl::copy_texture_to_buffer(e, src, x, y, size, dst, offset, bytes_per_row);
    }

    void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override {
        gl::write_buffer(*dev, b, offset, data);
    }
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                     uint32_t x, uint32_t y, uint32_t bytes_per_row,
                                     Extent size) const override {
        // The device is passed on by reference; the texture, origin, row pitch and size go
        // unchanged to gl::stage_texture.
        return gl::stage_texture(*dev, t, x, y, bytes_per_row, size);
    }
    void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const override {
        gl::submit(dev, buffers);
    }
};

}  // namespace
}  // namespace platform::gpu::detail::gl

namespace platform::gpu::detail {
const BackendInterface& gl_backend() {
    // The back end is made on the first call, and the same object is returned by reference on
    // every call after that.
    static const gl::GlBackend backend;
    return backend;
}
}  // namespace platform::gpu::detail
