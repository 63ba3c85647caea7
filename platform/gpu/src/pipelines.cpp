// Shader modules, bind groups and render pipelines: WebGPU's rules for them, checked before the
// back end sees them.
#include <algorithm>

#include "backend.hpp"

namespace platform::gpu {
namespace detail {

// Each object holds a share of its device, so the back end releases its objects while the device
// is still alive. A state without a device skips the release.
ShaderState::~ShaderState() {
    if (dev) dev->backend->release(*this);
}
BindGroupLayoutState::~BindGroupLayoutState() {
    if (dev) dev->backend->release(*this);
}
PipelineLayoutState::~PipelineLayoutState() {
    if (dev) dev->backend->release(*this);
}
BindGroupState::~BindGroupState() {
    if (dev) dev->backend->release(*this);
}
PipelineState::~PipelineState() {
    if (dev) dev->backend->release(*this);
}

// A match needs both the model and the name. A module with no state has no entry points, so it
// also ends in the validation error and an empty result.
std::optional<EntryPoint> find_entry_point(DeviceState& dev, const ShaderModule& m,
                                           const std::string& name, uint32_t model,
                                           const std::string& label) {
    if (state_of(m))
        for (auto& e : state_of(m)->entry_points)
            if (e.model == model && e.name == name) return e;
    dev.raise(Error{ErrorFilter::Validation, "la tubería «" + label +
                                                 "» nombra el punto de entrada «" + name +
                                                 "», que su módulo no tiene para esa etapa"});
    return std::nullopt;
}

}  // namespace detail

using namespace detail;

// The back end builds the module from the code; it gets the device state and the new module to
// fill in.
ShaderModule Device::create_shader_module(std::string_view label, const ShaderCode& code) {
    auto m = std::make_shared<ShaderState>();
    m->dev = state;
    state->backend->create_shader(*state, *m, label, code);
    return ShaderModule{m};
}

// An entry that breaks a rule raises its own validation error, but the layout is still made and
// passed to the back end. The label is ignored.
BindGroupLayout Device::create_bind_group_layout(std::string_view,
                                                 std::vector<BindGroupLayoutEntry> entries) {
    auto l = std::make_shared<BindGroupLayoutState>();
    l->dev = state;
    l->entries = std::move(entries);
    for (auto& e : l->entries) {
        const bool writes =
            e.type == BindingType::WritableStorageBuffer || e.type == BindingType::StorageTexture;
        // WebGPU's rules: vertex shaders write nothing, storage textures have a storage format.
        if ((writes && (e.visibility & stage::VERTEX)) ||
            (e.type == BindingType::StorageTexture && !storage_format_ok(e.storage_format)))
            state->raise(Error{ErrorFilter::Validation,
                               "el enlace " + std::to_string(e.binding) +
                                   " no admite esa escritura, etapa o formato de almacenamiento"});
    }
    state->backend->create_bind_group_layout(*state, *l);
    return BindGroupLayout{l};
}

// Too many groups raises an error, for example 5 layouts against a limit of 4, but the layout is
// still built.
PipelineLayout Device::create_pipeline_layout(std::string_view,
                                              std::vector<BindGroupLayout> layouts) {
    auto p = std::make_shared<PipelineLayoutState>();
    p->dev = state;
    p->layouts = std::move(layouts);
    if (p->layouts.size() > state->limits.max_bind_groups)
        state->raise(Error{ErrorFilter::Validation,
                           "la disposición pide " + std::to_string(p->layouts.size()) +
                               " grupos; el dispositivo admite " +
                               std::to_string(state->limits.max_bind_groups)});
    state->backend->create_pipeline_layout(*state, *p);
    return PipelineLayout{p};
}

// The `keep` vector holds the layout and every accepted resource, so they outlive the group. Each
// entry is matched by binding number to the first layout entry with that number. A uniform binding
// needs a UNIFORM buffer, and both storage kinds need STORAGE. A storage texture view must have
// STORAGE_BINDING usage, the layout's format and a single mip level.
BindGroup Device::create_bind_group(std::string_view label, const BindGroupLayout& layout,
                                    std::vector<BindGroupEntry> entries) {
    auto g = std::make_shared<BindGroupState>();
    g->dev = state;
    g->keep.push_back(state_of(layout));
    // Every entry must name a binding of the layout with a resource of its type.
    for (auto& e : entries) {
        auto it =
            std::find_if(state_of(layout)->entries.begin(), state_of(layout)->entries.end(),
                         [&](const BindGroupLayoutEntry& l) { return l.binding == e.binding; });
        bool ok = it != state_of(layout)->entries.end();
        if (ok) {
            switch (it->type) {
                case BindingType::SampledTexture: {
                    auto* v = std::get_if<TextureView>(&e.resource);
                    ok = v && v->valid();
                    if (ok) g->keep.push_back(state_of(*v));
                    break;
                }
                case BindingType::StorageTexture: {
                    auto* v = std::get_if<TextureView>(&e.resource);
                    ok = v && v->valid() &&
                         (state_of(*v)->tex->desc.usage & usage::STORAGE_BINDING) &&
                         v->format() == it->storage_format &&
                         state_of(*v)->tex->desc.mip_level_count == 1;
                    if (ok) g->keep.push_back(state_of(*v));
                    break;
                }
                case BindingType::Sampler: {
                    auto* s = std::get_if<Sampler>(&e.resource);
                    ok = s && state_of(*s);
                    if (ok) g->keep.push_back(state_of(*s));
                    break;
                }
                case BindingType::UniformBuffer:
                case BindingType::StorageBuffer:
                case BindingType::WritableStorageBuffer: {
                    auto* b = std::get_if<BufferBinding>(&e.resource);
                    const uint32_t need = it->type == BindingType::UniformBuffer
                                              ? buffer_usage::UNIFORM
                                              : buffer_usage::STORAGE;
                    ok = b && b->buffer.valid() && (state_of(b->buffer)->desc.usage & need);
                    if (ok) {
                        g->keep.push_back(state_of(b->buffer));
                        // A raw pointer, kept alive by `keep`; it lets an encoder list the group's
                        // buffers.
                        g->buffers.push_back(state_of(b->buffer).get());
                    }
                    break;
                }
            }
        }
        if (!ok) {
            state->raise(Error{ErrorFilter::Validation, "el grupo «" + std::string(label) +
                                                            "» tiene un recurso no válido en " +
                                                            std::to_string(e.binding)});
            // At the first bad entry the group is returned without a layout, and the back end
            // never sees it.
            return BindGroup{g};
        }
    }
    // The layout is set only once every entry has passed.
    g->layout = state_of(layout);
    state->backend->create_bind_group(*state, *g, *state_of(layout), std::move(entries));
    return BindGroup{g};
}

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) {
    auto p = std::make_shared<PipelineState>();
    p->dev = state;
    p->layout = d.layout;
    p->format = d.target_format;
    // The checks short-circuit: a missing vertex entry point raises one error, and the fragment
    // one is not looked up. On failure the pipeline has no back-end objects.
    if (!find_entry_point(*state, d.vertex_module, d.vertex_entry, SPIRV_VERTEX, d.label) ||
        !find_entry_point(*state, d.fragment_module, d.fragment_entry, SPIRV_FRAGMENT, d.label))
        return RenderPipeline{p};
    state->backend->create_render_pipeline(*state, *p, d);
    return RenderPipeline{p};
}

}  // namespace platform::gpu
