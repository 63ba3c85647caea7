// What the back ends share behind the interface: the choice of an adapter's back end, and the
// queue load of the back ends that stage their writes in host memory.
#include "backend.hpp"

namespace platform::gpu::detail {

const BackendInterface& backend_of(const AdapterState& a) {
    if (a.inst && a.inst->fake) return fake_backend();
    return a.info.backend == Backend::Gl ? gl_backend() : vulkan_backend();
}

QueueLoad BackendInterface::queue_load(DeviceState& dev) const {
    const HostStaging& h = dev.host_staging;
    QueueLoad l;
    l.staging_buffers = uint32_t(h.busy.size() + h.idle.size());
    l.idle_staging = uint32_t(h.idle.size());
    l.idle_staging_bytes = h.idle_bytes();
    return l;
}

}  // namespace platform::gpu::detail
