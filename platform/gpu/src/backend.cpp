// The back ends, and which of them an instance has: the installed fake stands in for all the
// others.
#include "backend.hpp"

#include "fake/fake.hpp"
#include "gl/gl.hpp"
#include "vulkan/vulkan.hpp"

namespace platform::gpu::detail {

namespace {
// Back ends keep no state of their own: one object of each serves every instance.
template <class B>
const BackendInterface& single() {
    static const B backend;
    return backend;
}
}  // namespace

const BackendInterface& vulkan_backend() {
    return single<vulkan::VulkanBackend>();
}
const BackendInterface& gl_backend() {
    return single<gl::GlBackend>();
}
const BackendInterface& fake_backend() {
    return single<fake::FakeBackend>();
}

std::vector<const BackendInterface*> open_backends(InstanceState& inst) {
    if (fake_backend().open(inst)) return {&fake_backend()};
    // EGL's display opens before the Vulkan instance; Vulkan's adapters are listed first.
    const bool gl = gl_backend().open(inst);
    const bool vk = vulkan_backend().open(inst);
    std::vector<const BackendInterface*> out;
    if (vk) out.push_back(&vulkan_backend());
    if (gl) out.push_back(&gl_backend());
    return out;
}

const BackendInterface& backend_of(const AdapterState& a) {
    return *a.backend;
}

}  // namespace platform::gpu::detail
