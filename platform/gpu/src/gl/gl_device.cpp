// OpenGL objects, encoders and the queue. An encoder records closures that run, in order, when
// it is submitted; OpenGL orders the work itself, and a full memory barrier before each pass
// covers what shaders write to images and buffers.
#include <cstring>

#include "gl.hpp"

namespace platform::gpu::detail::gl {

namespace {

// Group g, binding b of the shared binding model (platform_gpu.glsl).
GLuint unit(uint32_t group, uint32_t binding) {
    // Example: group 2, binding 3 gives unit 35; bindings stay below 16
    // (create_bind_group_layout), so units of different groups never collide.
    return GLuint(group * 16 + binding);
}

GLenum gl_filter(FilterMode m) {
    return m == FilterMode::Linear ? GL_LINEAR : GL_NEAREST;
}
// GL has no separate mipmap filter: the min filter and the mipmap filter combine into one of four
// GL_*_MIPMAP_* modes.
GLenum gl_min_filter(FilterMode min, FilterMode mip) {
    if (min == FilterMode::Linear)
        return mip == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mip == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}
// Any mode other than the two repeats clamps to the edge.
GLenum gl_address(AddressMode m) {
    switch (m) {
        case AddressMode::Repeat:
            return GL_REPEAT;
        case AddressMode::MirrorRepeat:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}
// A factor outside the four listed falls back to GL_ONE.
GLenum gl_blend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// The combined samplers of an OpenGL SPIR-V module: variables that carry both a binding (the
// texture unit) and a location (unit * 16 + the sampler's binding, see platform_gpu.glsl).
std::vector<std::pair<uint32_t, uint32_t>> combined_samplers(const std::vector<uint32_t>& w) {
    // SPIR-V opcodes, decorations and the storage class these scans match.
    constexpr uint32_t OP_DECORATE = 71, DEC_LOCATION = 30, DEC_BINDING = 33;
    constexpr uint32_t OP_VARIABLE = 59, SC_UNIFORM_CONSTANT = 0;
    std::map<uint32_t, uint32_t> binding, location;
    std::vector<uint32_t> uniform_constants;
    // Word 5 is the first instruction after the SPIR-V header. Each instruction's first word holds
    // its opcode in the low 16 bits and its word count in the high 16.
    for (size_t i = 5; i < w.size();) {
        uint32_t op = w[i] & 0xffff, n = w[i] >> 16;
        // A zero count would loop forever and an overrun would read past the end, so the scan
        // stops at either.
        if (n == 0 || i + n > w.size()) break;
        // OpDecorate: target id at i+1, decoration at i+2, its literal at i+3.
        if (op == OP_DECORATE && n >= 4) {
            if (w[i + 2] == DEC_BINDING) binding[w[i + 1]] = w[i + 3];
            if (w[i + 2] == DEC_LOCATION) location[w[i + 1]] = w[i + 3];
        } else if (op == OP_VARIABLE && n >= 4 && w[i + 3] == SC_UNIFORM_CONSTANT) {
            uniform_constants.push_back(w[i + 2]);
        }
        i += n;
    }
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t id : uniform_constants) {
        auto b = binding.find(id);
        auto l = location.find(id);
        // The location modulo 16 is the sampler's binding. Example: binding 5 and location 82 (5 *
        // 16 + 2) give (5, 2).
        if (b != binding.end() && l != location.end()) out.push_back({b->second, l->second % 16});
    }
    return out;
}

std::string shader_log(GLuint s) {
    GLint n = 0;
    fns().GetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    // At least one byte, so the buffer is writable even when the log is empty.
    std::string log(size_t(std::max(n, 1)), '\0');
    fns().GetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    // Rebuilding from c_str drops the terminating zero and anything after it.
    return log.c_str();
}
std::string program_log(GLuint p) {
    GLint n = 0;
    fns().GetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    std::string log(size_t(std::max(n, 1)), '\0');
    fns().GetProgramInfoLog(p, GLsizei(log.size()), nullptr, log.data());
    return log.c_str();
}

}  // namespace

// Binds every group recorded in the pass, then the samplers of the pipeline's combined samplers;
// it runs at each draw and dispatch, since groups may change between them.
void bind_groups(const Pass& pass) {
    const Functions& f = fns();
    for (auto& [index, group] : pass.groups) {
        for (auto& e : group->entries) {
            // An entry whose binding the layout lacks is treated as a sampled texture.
            BindingType type = BindingType::SampledTexture;
            for (auto& l : group->layout->entries)
                if (l.binding == e.binding) type = l.type;
            if (auto* v = std::get_if<TextureView>(&e.resource)) {
                const auto& tex = *state_of(*v)->tex;
                // Storage textures go to image units (level 0, not layered, write-only, in the
                // texture's own format); every other view goes to a texture unit.
                if (type == BindingType::StorageTexture)
                    f.BindImageTexture(unit(index, e.binding), tex.gl.texture, 0, GL_FALSE, 0,
                                       GL_WRITE_ONLY, format_info(tex.desc.format).internal);
                else
                    f.BindTextureUnit(unit(index, e.binding), tex.gl.texture);
            } else if (auto* b = std::get_if<BufferBinding>(&e.resource)) {
                // Size 0 means the rest of the buffer. Example: a 256-byte buffer at offset 64
                // binds 192 bytes.
                uint64_t size = b->size ? b->size : b->buffer.size() - b->offset;
                // Uniform bindings use the uniform target; every other buffer binding is a shader
                // storage buffer.
                const GLenum target = type == BindingType::UniformBuffer ? GL_UNIFORM_BUFFER
                                                                         : GL_SHADER_STORAGE_BUFFER;
                f.BindBufferRange(target, unit(index, e.binding), state_of(b->buffer)->gl.buffer,
                                  GLintptr(b->offset), GLsizeiptr(size));
            }
        }
    }
    // Without a pipeline there is no list of combined samplers to bind.
    if (!pass.pipeline) return;
    // Each combined sampler takes the sampler its texture is paired with in the shader.
    for (auto [u, sampler_binding] : pass.pipeline->gl.samplers) {
        // The unit's group is u / 16: unit 35 looks in group 2 for the entry at the sampler's
        // binding.
        auto g = pass.groups.find(u / 16);
        if (g == pass.groups.end()) continue;
        for (auto& e : g->second->entries)
            if (auto* s = std::get_if<Sampler>(&e.resource); s && e.binding == sampler_binding)
                f.BindSampler(u, state_of(*s)->gl.sampler);
    }
}

// Creates immutable storage for every mip level; nothing is created when the device's context
// cannot be made current.
void GlBackend::create_texture(DeviceState& dev, TextureState& t) const {
    if (!context_of(dev).use()) return;
    const Functions& f = fns();
    const auto& d = t.desc;
    FormatInfo fi = format_info(d.format);
    f.CreateTextures(GL_TEXTURE_2D, 1, &t.gl.texture);
    f.TextureStorage2D(t.gl.texture, GLsizei(d.mip_level_count), fi.internal, GLsizei(d.size.width),
                       GLsizei(d.size.height));
    // New textures start transparent black, as in WebGPU.
    for (uint32_t level = 0; level < d.mip_level_count; ++level)
        f.ClearTexImage(t.gl.texture, GLint(level), fi.format, fi.type, nullptr);
    // t.ok records whether GL reported an error; callers such as surface configuration stop on a
    // false value.
    t.ok = check(dev, "glTextureStorage2D");
}

void GlBackend::create_sampler(DeviceState& dev, SamplerState& s,
                               const SamplerDescriptor& d) const {
    if (!context_of(dev).use()) return;
    const Functions& f = fns();
    f.CreateSamplers(1, &s.gl.sampler);
    f.SamplerParameteri(s.gl.sampler, GL_TEXTURE_MAG_FILTER, GLint(gl_filter(d.mag_filter)));
    f.SamplerParameteri(s.gl.sampler, GL_TEXTURE_MIN_FILTER,
                        GLint(gl_min_filter(d.min_filter, d.mipmap_filter)));
    f.SamplerParameteri(s.gl.sampler, GL_TEXTURE_WRAP_S, GLint(gl_address(d.address_u)));
    f.SamplerParameteri(s.gl.sampler, GL_TEXTURE_WRAP_T, GLint(gl_address(d.address_v)));
    f.SamplerParameteri(s.gl.sampler, GL_TEXTURE_WRAP_R, GLint(gl_address(d.address_w)));
    // The LOD clamps bound which mip levels the sampler may reach.
    f.SamplerParameterf(s.gl.sampler, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
    f.SamplerParameterf(s.gl.sampler, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
    check(dev, "glCreateSamplers");
}

void GlBackend::create_buffer(DeviceState& dev, BufferState& b) const {
    if (!context_of(dev).use()) return;
    const Functions& f = fns();
    f.CreateBuffers(1, &b.gl.buffer);
    // Buffers start zeroed, as in WebGPU.
    std::vector<uint8_t> zero(b.desc.size, 0);
    f.NamedBufferData(b.gl.buffer, GLsizeiptr(b.desc.size), zero.data(), GL_DYNAMIC_DRAW);
    if (!check(dev, "glNamedBufferData")) {
        // On failure the name is deleted and reset to 0, so release skips it.
        f.DeleteBuffers(1, &b.gl.buffer);
        b.gl.buffer = 0;
    }
}

std::vector<uint8_t> GlBackend::read_buffer(BufferState& b) const {
    // When the context cannot be made current, the caller still gets desc.size bytes, all zero.
    std::vector<uint8_t> out(b.desc.size);
    if (!context_of(*b.dev).use()) return out;
    fns().GetNamedBufferSubData(b.gl.buffer, 0, GLsizeiptr(out.size()), out.data());
    return out;
}

void GlBackend::write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b,
                             uint64_t offset, std::span<const uint8_t> d) const {
    // Empty writes issue no GL call.
    if (d.empty() || !context_of(*dev).use()) return;
    fns().NamedBufferSubData(b.gl.buffer, GLintptr(offset), GLsizeiptr(d.size()), d.data());
}

void GlBackend::create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                              const ShaderCode& code) const {
    const std::span<const uint8_t> spirv = code.gl;
    // Below 20 bytes there is not even the 5-word header, and SPIR-V is a whole number of 32-bit
    // words.
    if (spirv.size() < 20 || spirv.size() % 4 != 0) {
        dev.raise(Error{ErrorFilter::Validation,
                        "el módulo «" + std::string(label) + "» no tiene SPIR-V para OpenGL"});
        return;
    }
    // Words are copied out so the module outlives the caller's code bytes; samplers and entry
    // points come from these words.
    m.gl.words.resize(spirv.size() / 4);
    std::memcpy(m.gl.words.data(), spirv.data(), spirv.size());
    m.gl.samplers = combined_samplers(m.gl.words);
    m.entry_points = entry_points(m.gl.words);
}

void GlBackend::create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const {
    // Every binding of 16 or more raises its own error; the layout is still kept.
    for (auto& e : l.entries)
        if (e.binding >= 16)
            dev.raise(Error{ErrorFilter::Validation, "OpenGL admite enlaces 0 a 15 por grupo, no " +
                                                         std::to_string(e.binding)});
}

// Creates one shader per stage from the module's SPIR-V, specialized at the stage's entry point,
// then links them; only the first failure's log is reported.
void link_program(DeviceState& dev, PipelineState& p, const std::string& label,
                  std::initializer_list<Stage> stages) {
    if (!context_of(dev).use()) return;
    const Functions& f = fns();
    GLuint program = f.CreateProgram();
    std::vector<GLuint> shaders;
    std::string error;
    for (const Stage& st : stages) {
        GLuint s = f.CreateShader(st.kind);
        shaders.push_back(s);
        const auto& w = state_of(*st.module)->gl.words;
        f.ShaderBinary(1, &s, GL_SHADER_BINARY_FORMAT_SPIR_V, w.data(),
                       GLsizei(w.size() * sizeof(uint32_t)));
        f.SpecializeShader(s, st.entry->c_str(), 0, nullptr, nullptr);
        GLint ok = GL_FALSE;
        f.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        // Later stages are still attached after a failure, so every shader created lands in
        // shaders and is deleted below.
        if (!ok && error.empty()) error = shader_log(s);
        f.AttachShader(program, s);
        // Each stage's combined samplers are appended to the pipeline's list, which bind_groups
        // reads.
        for (auto pair : state_of(*st.module)->gl.samplers) p.gl.samplers.push_back(pair);
    }
    // Linking is skipped when any stage failed to compile.
    if (error.empty()) {
        f.LinkProgram(program);
        GLint ok = GL_FALSE;
        f.GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) error = program_log(program);
    }
    // The shaders can go once the link is done; the program keeps what it linked.
    for (GLuint s : shaders) f.DeleteShader(s);
    if (!error.empty()) {
        // On failure p.gl.program stays 0, and draw skips a pipeline without a program.
        f.DeleteProgram(program);
        dev.raise(Error{ErrorFilter::Validation, "la tubería «" + label + "» no enlaza: " + error});
        return;
    }
    p.gl.program = program;
    check(dev, "glLinkProgram");
}

void GlBackend::create_render_pipeline(DeviceState& dev, PipelineState& p,
                                       const RenderPipelineDescriptor& d) const {
    // Each module must exist and carry OpenGL SPIR-V, and the layout must exist, before any GL
    // object is made.
    if (!state_of(d.vertex_module) || state_of(d.vertex_module)->gl.words.empty() ||
        !state_of(d.fragment_module) || state_of(d.fragment_module)->gl.words.empty() ||
        !state_of(d.layout)) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
        return;
    }
    // Blend is copied before linking because set_render_pipeline reads it from the pipeline when
    // the commands run.
    p.blend = d.blend;
    link_program(dev, p, d.label,
                 {{&d.vertex_module, &d.vertex_entry, GL_VERTEX_SHADER},
                  {&d.fragment_module, &d.fragment_entry, GL_FRAGMENT_SHADER}});
}

void GlBackend::create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const {
    // Storage textures bind to image units, of which the context has fewer than texture units.
    // Example with 8 units: group 0 binding 8 (unit 8) and group 1 binding 0 (unit 16) raise
    // errors.
    const uint32_t image_units = context_of(dev).image_units;
    for (uint32_t g = 0; g < p.layouts.size(); ++g)
        for (auto& e : state_of(p.layouts[g])->entries)
            if (e.type == BindingType::StorageTexture && unit(g, e.binding) >= image_units)
                dev.raise(Error{ErrorFilter::Validation,
                                "OpenGL tiene " + std::to_string(image_units) +
                                    " unidades de imagen: el grupo " + std::to_string(g) +
                                    ", enlace " + std::to_string(e.binding) + " no cabe"});
}

bool GlBackend::begin_render_pass(EncoderState& e, const TextureView& target,
                                  std::optional<Color> clear) const {
    // A fresh Pass per render pass, so pipeline and groups of earlier passes do not carry over.
    e.gl.pass = std::make_shared<Pass>();
    auto tex = state_of(target)->tex;
    e.gl.commands.push_back([tex, clear] {
        const Functions& f = fns();
        // Makes earlier shader writes to images and buffers visible to this pass.
        f.MemoryBarrier(GL_ALL_BARRIER_BITS);
        GLuint fb = framebuffer_of(*tex);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
        const auto w = GLsizei(tex->desc.size.width), h = GLsizei(tex->desc.size.height);
        f.Viewport(0, 0, w, h);
        // Clears obey the scissor test and the color mask, so both are reset before clearing the
        // whole target.
        f.Disable(GL_SCISSOR_TEST);
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (clear) {
            const GLfloat c[4] = {GLfloat(clear->r), GLfloat(clear->g), GLfloat(clear->b),
                                  GLfloat(clear->a)};
            f.ClearNamedFramebufferfv(fb, GL_COLOR, 0, c);
        }
        // The scissor then starts as the full target; set_scissor narrows it.
        f.Enable(GL_SCISSOR_TEST);
        f.Scissor(0, 0, w, h);
    });
    return true;
}

void GlBackend::set_render_pipeline(EncoderState& e,
                                    const std::shared_ptr<PipelineState>& p) const {
    // The pipeline is also stored in the pass, for bind_groups to find its combined samplers.
    e.gl.commands.push_back([pass = e.gl.pass, p] {
        const Functions& f = fns();
        pass->pipeline = p;
        f.UseProgram(p->gl.program);
        if (p->blend) {
            f.Enable(GL_BLEND);
            f.BlendEquation(GL_FUNC_ADD);
            f.BlendFuncSeparate(gl_blend(p->blend->color.src), gl_blend(p->blend->color.dst),
                                gl_blend(p->blend->alpha.src), gl_blend(p->blend->alpha.dst));
        } else {
            f.Disable(GL_BLEND);
        }
    });
}

void GlBackend::set_bind_group(EncoderState& e, uint32_t index,
                               const std::shared_ptr<BindGroupState>& g, bool) const {
    // The group replaces any earlier one at this index when the command runs, so draws after it
    // see it.
    e.gl.commands.push_back([pass = e.gl.pass, index, g] { pass->groups[index] = g; });
}

void GlBackend::set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    // Clip control keeps a texture's first row at window y 0: no flip.
    e.gl.commands.push_back(
        [x, y, w, h] { fns().Scissor(GLint(x), GLint(y), GLsizei(w), GLsizei(h)); });
}

void GlBackend::draw(EncoderState& e, uint32_t vertices, uint32_t instances,
                     uint32_t first_vertex) const {
    e.gl.commands.push_back([pass = e.gl.pass, vertices, instances, first_vertex] {
        // A pass with no pipeline, or one whose link failed, draws nothing.
        if (!pass->pipeline || !pass->pipeline->gl.program) return;
        bind_groups(*pass);
        // gl_VertexID counts from the first vertex, as the Vulkan index does.
        fns().DrawArraysInstanced(GL_TRIANGLES, GLint(first_vertex), GLsizei(vertices),
                                  GLsizei(instances));
    });
}

void GlBackend::copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                       uint32_t bytes_per_row, const Texture& dst, uint32_t x,
                                       uint32_t y, Extent size) const {
    e.gl.commands.push_back([b = state_of(src), t = state_of(dst), offset, bytes_per_row, x, y,
                             size] {
        const Functions& f = fns();
        FormatInfo fi = format_info(t->desc.format);
        // Shader writes to the buffer become visible before the copy reads it.
        f.MemoryBarrier(GL_ALL_BARRIER_BITS);
        // With a buffer bound to the unpack target, the pointer argument is an offset into that
        // buffer.
        f.BindBuffer(GL_PIXEL_UNPACK_BUFFER, b->gl.buffer);
        // Row length is in texels: 1024 bytes per row of a 4-byte format gives 256.
        f.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytes_per_row / bytes_per_texel(t->desc.format)));
        f.TextureSubImage2D(t->gl.texture, 0, GLint(x), GLint(y), GLsizei(size.width),
                            GLsizei(size.height), fi.format, fi.type,
                            reinterpret_cast<const void*>(uintptr_t(offset)));
        // Row length and binding are reset so later uploads read tightly packed host memory.
        f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        f.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    });
}

void GlBackend::copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                                       Extent size, const Buffer& dst, uint64_t offset,
                                       uint32_t bytes_per_row) const {
    e.gl.commands.push_back([t = state_of(src), b = state_of(dst), offset, bytes_per_row, x, y,
                             size] {
        const Functions& f = fns();
        FormatInfo fi = format_info(t->desc.format);
        f.MemoryBarrier(GL_ALL_BARRIER_BITS);
        f.BindBuffer(GL_PIXEL_PACK_BUFFER, b->gl.buffer);
        f.PixelStorei(GL_PACK_ROW_LENGTH, GLint(bytes_per_row / bytes_per_texel(t->desc.format)));
        // The size limit is the bytes from offset to the buffer's end.
        f.GetTextureSubImage(t->gl.texture, 0, GLint(x), GLint(y), 0, GLsizei(size.width),
                             GLsizei(size.height), 1, fi.format, fi.type,
                             GLsizei(b->desc.size - offset),
                             reinterpret_cast<void*>(uintptr_t(offset)));
        f.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        f.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    });
}

std::span<uint8_t> GlBackend::stage_texture(const std::shared_ptr<DeviceState>& dev,
                                            const Texture& t, uint32_t x, uint32_t y,
                                            uint32_t bytes_per_row, Extent size) const {
    Context& c = context_of(*dev);
    // The byte count is computed in 64 bits, so bytes_per_row times height cannot overflow 32
    // bits.
    Upload u{state_of(t),   x,    y,
             bytes_per_row, size, c.staging.take(uint64_t(bytes_per_row) * size.height)};
    // Queued in the context; submit calls flush_uploads before it runs any command.
    c.uploads.push_back(u);
    return u.bytes;
}

// Runs each buffer's closures in order on the device's context.
void GlBackend::submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const {
    if (!context_of(dev).use()) {
        dev.raise(Error{ErrorFilter::Internal, "el contexto OpenGL no se pudo activar"});
        return;
    }
    flush_uploads(dev);
    // A lost device runs nothing, yet its buffers are still emptied below.
    if (!dev.lost) {
        for (auto& b : buffers)
            for (auto& c : state_of(b)->gl.commands) c();
    }
    for (auto& b : buffers) {
        // Clearing the closures and pass frees the state they hold, and makes each command buffer
        // run at most once.
        state_of(b)->gl.commands.clear();
        state_of(b)->gl.pass.reset();
    }
    // Leaves the default framebuffer bound after the last pass.
    fns().BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    check(dev, "la entrega");
}

void GlBackend::release(TextureState& t) const {
    if (!context_of(*t.dev).use()) return;
    // The framebuffer goes first; names still 0 were never made.
    if (t.gl.framebuffer) fns().DeleteFramebuffers(1, &t.gl.framebuffer);
    if (t.gl.texture) fns().DeleteTextures(1, &t.gl.texture);
}
void GlBackend::release(SamplerState& s) const {
    if (s.gl.sampler && context_of(*s.dev).use()) fns().DeleteSamplers(1, &s.gl.sampler);
}
void GlBackend::release(BufferState& b) const {
    if (b.gl.buffer && context_of(*b.dev).use()) fns().DeleteBuffers(1, &b.gl.buffer);
}
void GlBackend::release(PipelineState& p) const {
    if (p.gl.program && context_of(*p.dev).use()) fns().DeleteProgram(p.gl.program);
}

}  // namespace platform::gpu::detail::gl
