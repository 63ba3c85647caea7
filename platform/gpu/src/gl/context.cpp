// EGL contexts, the OpenGL adapter and its limits.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "gl.hpp"

namespace platform::gpu::detail::gl {

using platform::record::Err;
using platform::record::Result;

namespace {

// The context current on this thread, by id (an address could be reused).
thread_local uint64_t CURRENT = 0;
// Ids start at 1 so that a CURRENT of 0 means no context is current. The counter is atomic so that
// ids stay unique when devices are requested on several threads.
std::atomic<uint64_t> NEXT_ID{1};

// Binds the desktop OpenGL API rather than GLES and asks for a 4.5 core context with no EGL
// config. With robust set, it also asks for robust access with lose-on-reset notification.
EGLContext make_context(EGLDisplay dpy, bool robust) {
    if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    std::vector<EGLint> a = {EGL_CONTEXT_MAJOR_VERSION,       4,
                             EGL_CONTEXT_MINOR_VERSION,       5,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
    if (robust) {
        a.insert(a.end(),
                 {EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE,
                  EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY, EGL_LOSE_CONTEXT_ON_RESET});
    }
    // EGL reads attributes up to EGL_NONE, so it must come last, after the optional robustness
    // pairs.
    a.push_back(EGL_NONE);
    return eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, a.data());
}

// Walks the indexed extension strings and needs a current context. strcmp demands an exact match,
// so a name that is only a prefix of an extension does not count.
bool has_extension(const Functions& f, const char* name) {
    GLint n = 0;
    f.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        auto* e = reinterpret_cast<const char*>(f.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

uint32_t get(const Functions& f, GLenum what) {
    GLint v = 0;
    f.GetIntegerv(what, &v);
    // A negative answer becomes 0 instead of wrapping to a huge unsigned limit.
    return v < 0 ? 0 : uint32_t(v);
}
uint32_t get_i(const Functions& f, GLenum what, GLuint i) {
    GLint v = 0;
    f.GetIntegeri_v(what, i, &v);
    return v < 0 ? 0 : uint32_t(v);
}

// What OpenGL reports, in WebGPU's terms; a group holds at most 16 bindings of each kind.
Limits limits_of(const Functions& f) {
    Limits o = Limits::webgpu_default();
    o.max_texture_dimension_1d = get(f, GL_MAX_TEXTURE_SIZE);
    o.max_texture_dimension_2d = get(f, GL_MAX_TEXTURE_SIZE);
    o.max_texture_dimension_3d = get(f, GL_MAX_3D_TEXTURE_SIZE);
    o.max_texture_array_layers = get(f, GL_MAX_ARRAY_TEXTURE_LAYERS);
    uint32_t units = get(f, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    // Each group takes 16 units, so 80 combined units give 5 groups, capped at 4; 32 units give 2.
    o.max_bind_groups = std::min<uint32_t>(units / 16, 4);
    // Per stage: what the stage that has least of it has (storage textures are never seen by
    // vertex shaders).
    auto least = [&](std::initializer_list<GLenum> per_stage) {
        // Starting at UINT32_MAX lets the first stage's value win, and a stage that reports 0
        // makes the limit 0.
        uint32_t v = UINT32_MAX;
        for (GLenum e : per_stage) v = std::min(v, get(f, e));
        return v;
    };
    o.max_sampled_textures_per_shader_stage =
        least({GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, GL_MAX_TEXTURE_IMAGE_UNITS,
               GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS});
    // In OpenGL a sampler is bound to the same texture unit as its texture, so both limits are the
    // same count.
    o.max_samplers_per_shader_stage = o.max_sampled_textures_per_shader_stage;
    o.max_storage_buffers_per_shader_stage =
        least({GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS,
               GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS});
    o.max_storage_textures_per_shader_stage =
        least({GL_MAX_FRAGMENT_IMAGE_UNIFORMS, GL_MAX_COMPUTE_IMAGE_UNIFORMS});
    o.max_uniform_buffers_per_shader_stage =
        least({GL_MAX_VERTEX_UNIFORM_BLOCKS, GL_MAX_FRAGMENT_UNIFORM_BLOCKS,
               GL_MAX_COMPUTE_UNIFORM_BLOCKS});
    o.max_uniform_buffer_binding_size = get(f, GL_MAX_UNIFORM_BLOCK_SIZE);
    o.max_storage_buffer_binding_size = get(f, GL_MAX_SHADER_STORAGE_BLOCK_SIZE);
    // The default buffer size is kept unless the driver's storage block size is larger.
    o.max_buffer_size = std::max<uint64_t>(o.max_storage_buffer_binding_size, o.max_buffer_size);
    o.max_vertex_buffers = get(f, GL_MAX_VERTEX_ATTRIB_BINDINGS);
    o.max_vertex_attributes = get(f, GL_MAX_VERTEX_ATTRIBS);
    o.max_vertex_buffer_array_stride = get(f, GL_MAX_VERTEX_ATTRIB_STRIDE);
    // The alignment is never below 32, even when the driver reports less; a driver answer of 4
    // gives 32, while 256 stays 256.
    o.min_uniform_buffer_offset_alignment =
        std::max<uint32_t>(get(f, GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT), 32);
    o.min_storage_buffer_offset_alignment =
        std::max<uint32_t>(get(f, GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT), 32);
    o.max_inter_stage_shader_components = get(f, GL_MAX_VERTEX_OUTPUT_COMPONENTS);
    o.max_color_attachments = std::min<uint32_t>(get(f, GL_MAX_COLOR_ATTACHMENTS), 8);
    o.max_compute_workgroup_storage_size = get(f, GL_MAX_COMPUTE_SHARED_MEMORY_SIZE);
    o.max_compute_invocations_per_workgroup = get(f, GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS);
    o.max_compute_workgroup_size_x = get_i(f, GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0);
    o.max_compute_workgroup_size_y = get_i(f, GL_MAX_COMPUTE_WORK_GROUP_SIZE, 1);
    o.max_compute_workgroup_size_z = get_i(f, GL_MAX_COMPUTE_WORK_GROUP_SIZE, 2);
    // Only the x work-group count is read, and it serves as the limit for every dimension.
    o.max_compute_workgroups_per_dimension = get_i(f, GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0);
    // No push constants are offered on OpenGL, and non-sampler bindings get a fixed large ceiling
    // instead of a driver value.
    o.max_push_constant_size = 0;
    o.max_non_sampler_bindings = 1'000'000;
    return o;
}

DeviceType device_type_of(std::string_view renderer) {
    // A renderer string containing a known software rasteriser's name is classed as Cpu; every
    // other renderer is Other.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (renderer.find(soft) != std::string_view::npos) return DeviceType::Cpu;
    return DeviceType::Other;
}

void setup(const Functions& f, Context& c) {
    // Core profile draws need a bound vertex array, so one is made and bound for the context's
    // whole life and deleted in ~Context.
    f.CreateVertexArrays(1, &c.vao);
    f.BindVertexArray(c.vao);
    // WebGPU's conventions: clip y = +1 on a texture's first row, depth 0 to 1.
    f.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    f.Enable(GL_FRAMEBUFFER_SRGB);
    f.Disable(GL_CULL_FACE);
    f.Disable(GL_DEPTH_TEST);
    // Byte alignment for both unpack and pack lets rows of any byte width move tightly, such as a
    // 3-texel R8 row of 3 bytes.
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
}

}  // namespace

const Functions& fns() {
    // The loader runs once per process, on first call. Each entry point is looked up as "gl" plus
    // its name, and one missing pointer leaves complete false, so enumerate_adapters then offers
    // no adapter.
    static const Functions f = [] {
        Functions o;
        bool all = true;
#define PG_GL_LOAD(type, name)                                      \
    o.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
    all = all && o.name != nullptr;
        PG_GL_FUNCTIONS(PG_GL_LOAD)
#undef PG_GL_LOAD
        o.complete = all;
        return o;
    }();
    return f;
}

bool Context::use() {
    // eglMakeCurrent is skipped when this thread's cached id already matches.
    if (CURRENT == id) return true;
    if (!eglMakeCurrent(display->dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) return false;
    CURRENT = id;
    return true;
}

void Context::forget_current() {
    CURRENT = 0;
}

Context::~Context() {
    if (ctx == EGL_NO_CONTEXT) return;
    // The vertex array is deleted only if the context can be made current. The context is then
    // released and CURRENT cleared before destruction, so a later context that gets the same
    // handle is not treated as already current.
    if (use() && vao) fns().DeleteVertexArrays(1, &vao);
    eglMakeCurrent(display->dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    CURRENT = 0;
    eglDestroyContext(display->dpy, ctx);
}

bool GlBackend::open(InstanceState& inst) const {
    // The EGL display is opened only when the OpenGL back end was asked for, and is kept on the
    // instance for its adapters and devices.
    if (!inst.backends.contains(Backend::Gl)) return false;
    inst.egl = open_display(inst.display);
    return inst.egl != nullptr;
}

void GlBackend::enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                                   std::vector<Adapter>& out) const {
    const Functions& f = fns();
    if (!f.complete) return;
    EGLDisplay dpy = inst->egl->dpy;
    // A probe context tells what the driver reaches; each device makes its own.
    EGLContext probe = make_context(dpy, false);
    if (probe == EGL_NO_CONTEXT) return;
    if (eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, probe)) {
        // Making the probe current replaces whatever this thread had current, so the cached id no
        // longer holds.
        CURRENT = 0;
        GLint major = 0, minor = 0;
        f.GetIntegerv(GL_MAJOR_VERSION, &major);
        f.GetIntegerv(GL_MINOR_VERSION, &minor);
        // SPIR-V shaders are core from 4.6 and come by extension on 4.5. An adapter is offered
        // only when both conditions hold, so 4.5 without the extension yields none.
        bool spirv =
            (major > 4 || (major == 4 && minor >= 6)) || has_extension(f, "GL_ARB_gl_spirv");
        if ((major > 4 || (major == 4 && minor >= 5)) && spirv) {
            auto a = std::make_shared<AdapterState>();
            a->inst = inst;
            a->backend = this;
            auto* r = reinterpret_cast<const char*>(f.GetString(GL_RENDERER));
            std::string name = r ? r : "OpenGL";
            a->info = AdapterInfo{name, Backend::Gl, device_type_of(name)};
            a->limits = limits_of(f);
            out.push_back(Adapter{a});
        }
        // The probe is released from the thread before it is destroyed.
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(dpy, probe);
}

Result<DeviceAndQueue, std::string> GlBackend::request_device(
    const AdapterState&, const std::shared_ptr<DeviceState>& dev) const {
    auto c = std::make_unique<Context>();
    c->display = dev->inst->egl;
    c->id = NEXT_ID++;
    const char* exts = eglQueryString(c->display->dpy, EGL_EXTENSIONS);
    // Robustness is requested only when the EGL extension string contains the robustness
    // extension; this is a substring search.
    bool robust_ok = exts && std::strstr(exts, "EGL_EXT_create_context_robustness");
    c->ctx = make_context(c->display->dpy, robust_ok);
    // robust is true only when the robust context was actually made. If that attempt fails, a
    // plain context is tried before giving up.
    c->robust = robust_ok && c->ctx != EGL_NO_CONTEXT;
    if (c->ctx == EGL_NO_CONTEXT) c->ctx = make_context(c->display->dpy, false);
    if (c->ctx == EGL_NO_CONTEXT)
        return Err("eglCreateContext falló (0x" + std::to_string(eglGetError()) + ")");
    // The context must be current before setup issues GL calls.
    if (!c->use()) return Err(std::string("eglMakeCurrent falló"));
    setup(fns(), *c);
    // The image unit count is kept for the pipeline-layout check on storage textures.
    c->image_units = get(fns(), GL_MAX_IMAGE_UNITS);
    dev->backend_device = std::move(c);
    return DeviceAndQueue{Device{dev}, Queue{dev}};
}

void GlBackend::destroy(DeviceState& dev) const {
    // backend_device can be null here, so the pending uploads are dropped only when a context
    // exists.
    if (dev.backend_device) context_of(dev).uploads.clear();
}

FormatInfo format_info(TextureFormat f) {
    // Each case maps a format to its internal format and to the format and type of the bytes moved
    // in and out. Any format not listed falls back to RGBA8.
    switch (f) {
        case TextureFormat::R8Unorm:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8Unorm:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8UnormSrgb:
            return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        // OpenGL keeps BGRA as RGBA: only the bytes that come and go are swizzled.
        case TextureFormat::Bgra8Unorm:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case TextureFormat::Bgra8UnormSrgb:
            return {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgb10a2Unorm:
            return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        case TextureFormat::Rgba16Float:
            return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

bool check(DeviceState& dev, std::string_view what) {
    const Functions& f = fns();
    bool ok = true;
    // GL can hold several error flags, so GetError is drained until it reports none, and each
    // error is raised on its own. A lost context marks the device lost and stops at once.
    for (GLenum e = f.GetError(); e != GL_NO_ERROR; e = f.GetError()) {
        ok = false;
        if (e == GL_CONTEXT_LOST) {
            dev.mark_lost(DeviceLostReason::Unknown, std::string(what) + ": el contexto se perdió");
            return false;
        }
        // GL_OUT_OF_MEMORY is reported under the out-of-memory filter and every other code as
        // internal; the code is printed in hex with at least four digits, as in 0x0502.
        dev.raise(Error{e == GL_OUT_OF_MEMORY ? ErrorFilter::OutOfMemory : ErrorFilter::Internal,
                        std::string(what) + " devolvió el error GL 0x" + [&] {
                            char b[12];  // any 32-bit value, not only the 4-digit codes
                            std::snprintf(b, sizeof b, "%04x", unsigned(e));
                            return std::string(b);
                        }()});
    }
    // The reset status is queried only on a robust context, so a plain context can only see loss
    // through GL_CONTEXT_LOST.
    if (context_of(dev).robust && f.GetGraphicsResetStatus() != GL_NO_ERROR) {
        dev.mark_lost(DeviceLostReason::Unknown, std::string(what) + ": el contexto se reinició");
        return false;
    }
    return ok;
}

void flush_uploads(DeviceState& dev) {
    const Functions& f = fns();
    Context& c = context_of(dev);
    // Moving the list out and clearing the member leaves the context's list empty while the local
    // list is uploaded.
    auto uploads = std::move(c.uploads);
    c.uploads.clear();
    for (auto& u : uploads) {
        FormatInfo fi = format_info(u.texture->desc.format);
        // GL takes the row length in texels, so 1024 bytes per row of RGBA8 gives 256 texels, and
        // any padding past the upload's width is skipped.
        f.PixelStorei(GL_UNPACK_ROW_LENGTH,
                      GLint(u.bytes_per_row / bytes_per_texel(u.texture->desc.format)));
        f.TextureSubImage2D(u.texture->gl.texture, 0, GLint(u.x), GLint(u.y), GLsizei(u.size.width),
                            GLsizei(u.size.height), fi.format, fi.type, u.bytes.data());
    }
    // The row length is reset so later transfers use tight rows. The staging blocks are finished
    // only after every TextureSubImage2D call has read from them.
    f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    c.staging.finished(dev.retention);
}

GLuint framebuffer_of(TextureState& t) {
    // The framebuffer is made on first use and cached on the texture, with mip level 0 as colour
    // attachment 0.
    if (!t.gl.framebuffer) {
        fns().CreateFramebuffers(1, &t.gl.framebuffer);
        fns().NamedFramebufferTexture(t.gl.framebuffer, GL_COLOR_ATTACHMENT0, t.gl.texture, 0);
    }
    return t.gl.framebuffer;
}

}  // namespace platform::gpu::detail::gl
