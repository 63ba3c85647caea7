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

#include "../internal.hpp"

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
struct Context {
    std::shared_ptr<Display> display;
    EGLContext ctx = EGL_NO_CONTEXT;
    uint64_t id = 0;
    GLuint vao = 0;
    bool robust = false;
    uint32_t image_units = 0;  // storage textures: group g, binding b takes unit g * 16 + b
    // Staged texture writes, run ahead of the next submission.
    std::vector<Upload> uploads;

    // Makes the context current (without a window) unless it already is.
    bool use();
    // Forgets what this thread had current, after a window surface was made current.
    static void forget_current();
    ~Context();
};

struct Pass {
    std::shared_ptr<PipelineState> pipeline;
    std::map<uint32_t, std::shared_ptr<BindGroupState>> groups;
};

// The adapter of an instance's display, if it reaches OpenGL 4.5 core with SPIR-V shaders.
std::optional<Adapter> adapter(const std::shared_ptr<InstanceState>& inst);
platform::record::Result<DeviceAndQueue, std::string> request_device(
    const std::shared_ptr<DeviceState>& dev);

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

// Objects (gl_device.cpp), each after the layer's own validation.
void create_texture(DeviceState& dev, TextureState& t);
void create_sampler(DeviceState& dev, SamplerState& s, const SamplerDescriptor& d);
void create_buffer(DeviceState& dev, BufferState& b);
std::vector<uint8_t> read_buffer(BufferState& b);
void write_buffer(DeviceState& dev, BufferState& b, uint64_t offset, std::span<const uint8_t> d);
void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                   std::span<const uint8_t> spirv);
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
void create_render_pipeline(DeviceState& dev, PipelineState& p, const RenderPipelineDescriptor& d);
// Storage textures beyond the driver's image units are refused with the layout.
void check_pipeline_layout(DeviceState& dev, const PipelineLayoutState& p);
// Compute (gl_compute.cpp).
void create_compute_pipeline(DeviceState& dev, PipelineState& p,
                             const ComputePipelineDescriptor& d);
void begin_compute_pass(EncoderState& e);
void set_compute_pipeline(EncoderState& e, const std::shared_ptr<PipelineState>& p);
void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z);
void begin_render_pass(EncoderState& e, const TextureView& target, std::optional<Color> clear);
void set_pipeline(EncoderState& e, const std::shared_ptr<PipelineState>& p);
void set_bind_group(EncoderState& e, uint32_t index, const std::shared_ptr<BindGroupState>& g);
void set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void draw(EncoderState& e, uint32_t vertices, uint32_t instances, uint32_t first_vertex);
void copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                            uint32_t bytes_per_row, const Texture& dst, uint32_t x, uint32_t y,
                            Extent size);
void copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x, uint32_t y,
                            Extent size, const Buffer& dst, uint64_t offset,
                            uint32_t bytes_per_row);
std::span<uint8_t> stage_texture(DeviceState& dev, const Texture& t, uint32_t x, uint32_t y,
                                 uint32_t bytes_per_row, Extent size);
void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers);
// Releases the GL object of a state whose device is OpenGL.
void release(TextureState& t);
void release(SamplerState& s);
void release(BufferState& b);
void release(PipelineState& p);

// Surfaces (x11.cpp): the EGL surface of a native window, made on first configuration.
std::optional<std::string> ensure_window_surface(DeviceState& dev, NativeSurface& n);
void destroy_window_surface(NativeSurface& n);
// The window's size now, if the X server still knows the window.
std::optional<Extent> window_size(const NativeSurface& n);
// The smallest and largest swap interval EGL takes for the window (its configuration's), if
// the window can have an EGL surface on this display.
std::optional<std::pair<int, int>> swap_intervals(const Display& display, const NativeSurface& n);
// Copies the image onto the window and swaps with that swap interval (1 waits for the
// vertical blank, 0 does not); false when the window is gone.
bool present_image(DeviceState& dev, NativeSurface& n, TextureState& image, int interval);
// The surface's side of the layer's calls (gl_surface.cpp).
bool is_surface_supported(const AdapterState& a, const Surface& s);
SurfaceCapabilities capabilities(const Surface& surface, const Adapter& a);
void configure(Surface& surface, const std::shared_ptr<DeviceState>& dev,
               const SurfaceConfiguration& c);
Acquired acquire(SurfaceState& s);
void present(SurfaceState& s, TextureState& image);

}  // namespace platform::gpu::detail::gl
