// Instances and adapters: the choice among the back ends' adapters and the device limits a
// request may ask for.
#include <algorithm>

#include "backend.hpp"

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

namespace detail {
// Each back end the instance opened closes its part. This runs only when the last share of the
// state goes, and adapters, devices and surfaces all hold one, so closing comes after every object
// made from the instance is gone.
InstanceState::~InstanceState() {
    for (const auto* b : open_backends) b->close(*this);
}
// A native surface made without an instance does nothing here; otherwise every opened back end is
// asked to destroy its part, including back ends that never added a window to it.
NativeSurface::~NativeSurface() {
    if (inst)
        for (const auto* b : inst->open_backends) b->destroy(*this);
}
}  // namespace detail

namespace {

// Names the first limit asked above what the adapter has, if any.
std::optional<std::string> limit_exceeded(const Limits& want, const Limits& have) {
// PG_MAX refuses a limit asked above the adapter's. PG_MIN is for alignments, where a smaller
// value is stricter: an adapter with alignment 256 refuses a request for 64. Checks run in the
// listed order, and the first failure is the one named.
#define PG_MAX(f) \
    if (want.f > have.f) return std::string(#f);
#define PG_MIN(f) \
    if (want.f < have.f) return std::string(#f);
    PG_MAX(max_texture_dimension_1d)
    PG_MAX(max_texture_dimension_2d)
    PG_MAX(max_texture_dimension_3d)
    PG_MAX(max_texture_array_layers)
    PG_MAX(max_bind_groups)
    PG_MAX(max_bindings_per_bind_group)
    PG_MAX(max_dynamic_uniform_buffers_per_pipeline_layout)
    PG_MAX(max_dynamic_storage_buffers_per_pipeline_layout)
    PG_MAX(max_sampled_textures_per_shader_stage)
    PG_MAX(max_samplers_per_shader_stage)
    PG_MAX(max_storage_buffers_per_shader_stage)
    PG_MAX(max_storage_textures_per_shader_stage)
    PG_MAX(max_uniform_buffers_per_shader_stage)
    PG_MAX(max_uniform_buffer_binding_size)
    PG_MAX(max_storage_buffer_binding_size)
    PG_MAX(max_vertex_buffers)
    PG_MAX(max_buffer_size)
    PG_MAX(max_vertex_attributes)
    PG_MAX(max_vertex_buffer_array_stride)
    PG_MIN(min_uniform_buffer_offset_alignment)
    PG_MIN(min_storage_buffer_offset_alignment)
    PG_MAX(max_inter_stage_shader_components)
    PG_MAX(max_color_attachments)
    PG_MAX(max_color_attachment_bytes_per_sample)
    PG_MAX(max_compute_workgroup_storage_size)
    PG_MAX(max_compute_invocations_per_workgroup)
    PG_MAX(max_compute_workgroup_size_x)
    PG_MAX(max_compute_workgroup_size_y)
    PG_MAX(max_compute_workgroup_size_z)
    PG_MAX(max_compute_workgroups_per_dimension)
    PG_MAX(max_push_constant_size)
    PG_MAX(max_non_sampler_bindings)
#undef PG_MAX
#undef PG_MIN
    return std::nullopt;
}

// A lower rank is preferred. LowPower puts integrated (0) before discrete (1); any other
// preference swaps them. Virtual, other and CPU devices follow in that order. 5 is the rank for a
// value outside the switch.
int preference_rank(DeviceType t, PowerPreference p) {
    switch (t) {
        case DeviceType::DiscreteGpu:
            return p == PowerPreference::LowPower ? 1 : 0;
        case DeviceType::IntegratedGpu:
            return p == PowerPreference::LowPower ? 0 : 1;
        case DeviceType::VirtualGpu:
            return 2;
        case DeviceType::Other:
            return 3;
        case DeviceType::Cpu:
            return 4;
    }
    return 5;
}

}  // namespace

// The back ends are opened last, from a state that already holds the requested back ends and the
// display.
Instance Instance::create(const InstanceDescriptor& d) {
    auto st = std::make_shared<detail::InstanceState>();
    st->backends = d.backends;
    st->display = d.display;
    st->open_backends = detail::open_backends(*st);
    return Instance{st};
}

Backends Instance::backends() const {
    return state->backends;
}

// Each open back end appends its adapters to the same vector in turn, so adapters are listed in
// back-end order.
std::vector<Adapter> Instance::enumerate_adapters() const {
    std::vector<Adapter> out;
    for (const auto* b : state->open_backends) b->enumerate_adapters(state, out);
    return out;
}

// Candidates are filtered first: with force_fallback_adapter only CPU adapters stay, and a given
// surface must be supported. The stable sort keeps listing order among equal ranks, so the earlier
// back end wins ties. Example: with HighPerformance, an integrated GPU listed first (rank 1) loses
// to a later discrete one (rank 0).
std::optional<Adapter> Instance::request_adapter(const RequestAdapterOptions& o) const {
    std::vector<Adapter> cands;
    for (auto& a : enumerate_adapters()) {
        if (o.force_fallback_adapter && state_of(a)->info.device_type != DeviceType::Cpu) continue;
        if (o.compatible_surface && !a.is_surface_supported(*o.compatible_surface)) continue;
        cands.push_back(a);
    }
    if (cands.empty()) return std::nullopt;
    std::stable_sort(cands.begin(), cands.end(), [&](const Adapter& x, const Adapter& y) {
        return preference_rank(state_of(x)->info.device_type, o.power_preference) <
               preference_rank(state_of(y)->info.device_type, o.power_preference);
    });
    return cands.front();
}

AdapterInfo Adapter::info() const {
    return state->info;
}
Limits Adapter::limits() const {
    return state->limits;
}

// The back end that found the adapter answers.
bool Adapter::is_surface_supported(const Surface& s) const {
    return detail::backend_of(*state).is_surface_supported(*state, s);
}

// The device's limits are the ones required, not the adapter's, and they are checked first. The
// device takes a share of the instance and the adapter's back end, which completes the device and
// gives the result.
Result<DeviceAndQueue, std::string> Adapter::request_device(const DeviceDescriptor& d) const {
    if (auto bad = limit_exceeded(d.required_limits, state->limits))
        return Err("el límite " + *bad + " pedido excede lo que ofrece el adaptador");
    auto dev = std::make_shared<detail::DeviceState>();
    dev->inst = state->inst;
    dev->label = d.label;
    dev->limits = d.required_limits;
    dev->retention = retention_for(d.memory_hints);
    dev->backend = &detail::backend_of(*state);
    return dev->backend->request_device(*state, dev);
}

}  // namespace platform::gpu
