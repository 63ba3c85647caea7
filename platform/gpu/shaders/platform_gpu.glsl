// One GLSL source for both back ends. Vulkan keeps (set, binding) and separate textures and
// samplers. OpenGL has one binding space per kind of resource: group g, binding b becomes
// g * 16 + b; it samples through combined samplers, one per texture at the texture's unit,
// whose uniform location carries the binding of the sampler it is paired with
// ((unit * 16) + sampler binding), so that the back end can bind that sampler to the unit.
//
//   PG_SAMPLER(0, 1, smp);               a sampler at group 0, binding 1
//   PG_TEXTURE2D(0, 0, 1, src);          a 2-D texture at binding 0, sampled with binding 1
//   texture(PG_SAMPLER2D(src, smp), uv)
//   layout(PG_BIND(0, 2)) uniform U {...};  buffers keep one line for both
#ifdef VULKAN
#define PG_BIND(g, b) set = g, binding = b
#define PG_SAMPLER(g, b, s) layout(set = g, binding = b) uniform sampler s
#define PG_TEXTURE2D(g, b, sb, t) layout(set = g, binding = b) uniform texture2D t
#define PG_SAMPLER2D(t, s) sampler2D(t, s)
#define PG_VERTEX_INDEX gl_VertexIndex
#else
#define PG_BIND(g, b) binding = (g) * 16 + (b)
#define PG_SAMPLER(g, b, s) const int pg_sampler_##s = (g) * 16 + (b)
#define PG_TEXTURE2D(g, b, sb, t)                                                     \
    layout(binding = (g) * 16 + (b), location = ((g) * 16 + (b)) * 16 + (sb)) uniform \
        sampler2D t
#define PG_SAMPLER2D(t, s) t
#define PG_VERTEX_INDEX gl_VertexID
#endif
