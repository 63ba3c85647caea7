#pragma once
// The OpenGL back end: desktop OpenGL 4.5 core over EGL, shaders as OpenGL SPIR-V
// (ARB_gl_spirv). Every GL entry point is loaded through eglGetProcAddress, so the back end
// links EGL alone. Rendering keeps WebGPU's conventions: clip control puts clip y = +1 on a
// texture's first row, so rows, scissors and uv (0, 0) mean the same as on Vulkan.
// Xlib stays out of every file but x11.cpp.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include "../backend.hpp"
#include "../staging.hpp"

namespace platform::gpu::detail::gl {

#define PG_GL_FUNCTIONS(X)                                             \
    X(PFNGLGETERRORPROC, GetError)                                     \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                               \
    X(PFNGLGETINTEGERI_VPROC, GetIntegeri_v)                           \
    X(PFNGLGETSTRINGPROC, GetString)                                   \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                 \
    X(PFNGLGETGRAPHICSRESETSTATUSPROC, GetGraphicsResetStatus)         \
    X(PFNGLENABLEPROC, Enable)                                         \
    X(PFNGLDISABLEPROC, Disable)                                       \
    X(PFNGLVIEWPORTPROC, Viewport)                                     \
    X(PFNGLSCISSORPROC, Scissor)                                       \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                               \
    X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                 \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                 \
    X(PFNGLCREATETEXTURESPROC, CreateTextures)                         \
    X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                     \
    X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                   \
    X(PFNGLCLEARTEXIMAGEPROC, ClearTexImage)                           \
    X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                 \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                         \
    X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                 \
    X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                 \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                       \
    X(PFNGLBLITNAMEDFRAMEBUFFERPROC, BlitNamedFramebuffer)             \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, NamedFramebufferDrawBuffer) \
    X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, ClearNamedFramebufferfv)       \
    X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                         \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                   \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                   \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                         \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                               \
    X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                       \
    X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                           \
    X(PFNGLNAMEDBUFFERDATAPROC, NamedBufferData)                       \
    X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                 \
    X(PFNGLGETNAMEDBUFFERSUBDATAPROC, GetNamedBufferSubData)           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                 \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                               \
    X(PFNGLCREATESHADERPROC, CreateShader)                             \
    X(PFNGLSHADERBINARYPROC, ShaderBinary)                             \
    X(PFNGLSPECIALIZESHADERPROC, SpecializeShader)                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                           \
    X(PFNGLATTACHSHADERPROC, AttachShader)                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                             \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                   \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                           \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                 \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                   \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                   \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)               \
    X(PFNGLMEMORYBARRIERPROC, MemoryBarrier)                           \
    X(PFNGLDISPATCHCOMPUTEPROC, DispatchCompute)                       \
    X(PFNGLBINDIMAGETEXTUREPROC, BindImageTexture)

struct Functions {
#define PG_GL_MEMBER(type, name) type name = nullptr;
    PG_GL_FUNCTIONS(PG_GL_MEMBER)
#undef PG_GL_MEMBER
    bool complete = false;
};
// Loaded once per process; complete is false when some entry point is missing.
const Functions& fns();

// An initialised EGL display, shared by the instance, its devices and its surfaces.
struct Display {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    bool windows = false;  // X11: window surfaces can be made on it
    virtual ~Display() = default;
};

// Opens the display of an instance: on the X server of the window when it has one, else of
// DISPLAY, else a surfaceless one. Null when EGL offers none.
std::shared_ptr<Display> open_display(const std::shared_ptr<Window>& source);

struct Upload {
    std::shared_ptr<TextureState> texture;
    uint32_t x = 0, y = 0, bytes_per_row = 0;
    Extent size;
    std::span<uint8_t> bytes;  // a block of the device's host staging
};

// One GL context: a device. Its calls need it current on the calling thread (use()).
struct Context final : BackendDevice {
    std::shared_ptr<Display> display;
    EGLContext ctx = EGL_NO_CONTEXT;
    uint64_t id = 0;
    GLuint vao = 0;
    bool robust = false;
    uint32_t image_units = 0;  // storage textures: group g, binding b takes unit g * 16 + b
    // Staged texture writes, run ahead of the next submission, and the blocks they fill.
    std::vector<Upload> uploads;
    HostStaging staging;

    // Makes the context current (without a window) unless it already is.
    bool use();
    // Forgets what this thread had current, after a window surface was made current.
    static void forget_current();
    ~Context() override;
};
inline Context& context_of(DeviceState& dev) {
    return static_cast<Context&>(*dev.backend_device);
}

struct Pass {
    std::shared_ptr<PipelineState> pipeline;
    std::map<uint32_t, std::shared_ptr<BindGroupState>> groups;
};

struct FormatInfo {
    GLenum internal, format, type;
};
FormatInfo format_info(TextureFormat f);

// Raises the GL errors of the last calls on the device; false when there were any.
bool check(DeviceState& dev, std::string_view what);
// Runs the staged uploads now.
void flush_uploads(DeviceState& dev);
// The framebuffer that draws into a texture, made on first use.
GLuint framebuffer_of(TextureState& t);

// Links the stages into the pipeline's program; a stage or link failure is a validation error.
struct Stage {
    const ShaderModule* module;
    const std::string* entry;
    GLenum kind;
};
void link_program(DeviceState& dev, PipelineState& p, const std::string& label,
                  std::initializer_list<Stage> stages);
// Binds every resource of the pass's groups for the next draw or dispatch.
void bind_groups(const Pass& pass);

// Surfaces (x11.cpp): the EGL surface of a native window, made on first configuration.
std::optional<std::string> ensure_window_surface(DeviceState& dev, NativeSurface& n);
// The window's size now, if the X server still knows the window.
std::optional<Extent> window_size(const NativeSurface& n);
// The smallest and largest swap interval EGL takes for the window (its configuration's), if
// the window can have an EGL surface on this display.
std::optional<std::pair<int, int>> swap_intervals(const Display& display, const NativeSurface& n);
// Copies the image onto the window and swaps with that swap interval (1 waits for the
// vertical blank, 0 does not); false when the window is gone.
bool present_image(DeviceState& dev, NativeSurface& n, TextureState& image, int interval);

// OpenGL binds textures themselves and runs an encoder's commands when it is submitted, so
// views and encoders need nothing of it.
class GlBackend final : public BackendInterface {
  public:
    // Instances, adapters and devices (context.cpp).
    bool open(InstanceState& inst) const override;
    // The adapter of the instance's display, if it reaches OpenGL 4.5 core with SPIR-V shaders.
    void enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                            std::vector<Adapter>& out) const override;
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const override;
    void destroy(DeviceState& dev) const override;

    // Objects (gl_device.cpp, gl_compute.cpp), each after the layer's own validation.
    void create_texture(DeviceState& dev, TextureState& t) const override;
    void create_sampler(DeviceState& dev, SamplerState& s,
                        const SamplerDescriptor& d) const override;
    void create_buffer(DeviceState& dev, BufferState& b) const override;
    bool buffer_ready(const BufferState& b) const override { return b.gl.buffer != 0; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override;
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override;
    // OpenGL gives each group 16 units of each kind (platform_gpu.glsl).
    void create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const override;
    // Storage textures beyond the driver's image units are refused with the layout.
    void create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const override;
    // OpenGL binds the entries themselves at each draw.
    void create_bind_group(DeviceState&, BindGroupState& g, const BindGroupLayoutState&,
                           std::vector<BindGroupEntry>&& entries) const override {
        g.entries = std::move(entries);
    }
    void create_render_pipeline(DeviceState& dev, PipelineState& p,
                                const RenderPipelineDescriptor& d) const override;
    void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                 const ComputePipelineDescriptor& d) const override;
    bool pipeline_ready(const PipelineState& p) const override { return p.gl.program != 0; }
    // Releases the GL object of a state whose device is OpenGL.
    void release(TextureState& t) const override;
    void release(SamplerState& s) const override;
    void release(BufferState& b) const override;
    void release(PipelineState& p) const override;

    // Encoders record their commands; submit runs them (gl_device.cpp, gl_compute.cpp).
    bool begin_render_pass(EncoderState& e, const TextureView& target,
                           std::optional<Color> clear) const override;
    void set_render_pipeline(EncoderState& e,
                             const std::shared_ptr<PipelineState>& p) const override;
    void set_bind_group(EncoderState& e, uint32_t index, const std::shared_ptr<BindGroupState>& g,
                        bool compute) const override;
    void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h) const override;
    void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
              uint32_t first_vertex) const override;
    void begin_compute_pass(EncoderState& e) const override;
    void set_compute_pipeline(EncoderState& e,
                              const std::shared_ptr<PipelineState>& p) const override;
    void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const override;
    void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                                Extent size) const override;
    void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                                Extent size, const Buffer& dst, uint64_t offset,
                                uint32_t bytes_per_row) const override;

    // The queue (gl_device.cpp).
    void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override;
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                     uint32_t x, uint32_t y, uint32_t bytes_per_row,
                                     Extent size) const override;
    void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const override;
    QueueLoad queue_load(DeviceState& dev) const override { return context_of(dev).staging.load(); }

    // Surfaces (gl_surface.cpp, x11.cpp). OpenGL makes a window's EGL surface when a device
    // configures it; until then the window's handles are all it keeps.
    bool draws_in_windows(const InstanceState& inst) const override {
        return inst.egl && inst.egl->windows;
    }
    std::optional<std::string> add_window(InstanceState& inst, NativeSurface& n, void* x_display,
                                          uint64_t x_window) const override;
    void destroy(NativeSurface& n) const override;
    bool is_surface_supported(const AdapterState& a, const Surface& s) const override;
    SurfaceCapabilities capabilities(const Surface& surface, const Adapter& a) const override;
    void configure(Surface& surface, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override;
    Acquired acquire(SurfaceState& s) const override;
    void present(SurfaceState& s, TextureState& image, uint32_t index) const override;
};

}  // namespace platform::gpu::detail::gl
