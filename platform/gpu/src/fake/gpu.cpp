// The fake GPU tests install, and its instances, adapters and devices.
#include "fake.hpp"

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

namespace fake {
namespace {
// The installed FakeGpu is process-wide and guarded by g_mu; instances read it when they open.
std::mutex g_mu;
std::shared_ptr<FakeGpu> g_fake;
}  // namespace

FakeGpu::FakeGpu() {
    // A new FakeGpu starts with one default adapter, offers two formats, Fifo and Mailbox
    // presenting, and opaque alpha only.
    adapters.push_back(FakeAdapter{});
    capabilities.formats = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
    capabilities.present_modes = {PresentMode::Fifo, PresentMode::Mailbox};
    capabilities.alpha_modes = {CompositeAlphaMode::Opaque};
}
FakeGpu::~FakeGpu() = default;

void FakeGpu::add_device(const std::weak_ptr<detail::DeviceState>& d) {
    std::lock_guard lk(mu_);
    devices_.push_back(d);
}

// Live devices are gathered under the lock but marked lost only after it is released, so a lost
// callback that calls back into this FakeGpu, such as add_device, does not deadlock. Devices
// already destroyed are skipped.
void FakeGpu::lose_devices(DeviceLostReason reason, const std::string& message) {
    std::vector<std::shared_ptr<detail::DeviceState>> live;
    {
        std::lock_guard lk(mu_);
        for (auto& w : devices_)
            if (auto d = w.lock()) live.push_back(d);
    }
    for (auto& d : live) d->mark_lost(reason, message);
}

void install(std::shared_ptr<FakeGpu> gpu) {
    std::lock_guard lk(g_mu);
    g_fake = std::move(gpu);
}
void uninstall() {
    std::lock_guard lk(g_mu);
    g_fake.reset();
}
std::shared_ptr<FakeGpu> installed() {
    std::lock_guard lk(g_mu);
    return g_fake;
}
}  // namespace fake

namespace detail::fake {

bool FakeBackend::open(InstanceState& inst) const {
    // Opening takes the FakeGpu installed at that moment; installing another later does not change
    // this instance, and with none installed the open fails.
    inst.fake = gpu::fake::installed();
    return inst.fake != nullptr;
}

void FakeBackend::enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                                     std::vector<Adapter>& out) const {
    for (auto& fa : inst->fake->adapters) {
        // Adapters whose backend the instance was not asked for are skipped.
        if (!inst->backends.contains(fa.info.backend)) continue;
        auto a = std::make_shared<AdapterState>();
        a->inst = inst;
        a->backend = this;
        a->info = fa.info;
        a->limits = fa.limits;
        out.push_back(Adapter{a});
    }
}

std::optional<Result<Surface, std::string>> FakeBackend::stand_in_surface(
    const std::shared_ptr<InstanceState>& inst, const std::shared_ptr<Window>& window) const {
    // A nonzero fail_create_surface fails that many surface requests, counting down, and a failed
    // request is not counted as a created surface.
    if (inst->fake->fail_create_surface > 0) {
        --inst->fake->fail_create_surface;
        return Err(std::string("la ventana no admite una superficie (simulado)"));
    }
    ++inst->fake->surfaces_created;
    auto st = std::make_shared<SurfaceState>();
    st->inst = inst;
    st->window = window;
    // The native surface is what is_surface_supported checks for.
    st->native = std::make_shared<NativeSurface>();
    st->native->inst = inst;
    return Surface{st};
}

bool FakeBackend::is_surface_supported(const AdapterState&, const Surface& s) const {
    return state_of(s) && state_of(s)->native != nullptr;
}

Result<DeviceAndQueue, std::string> FakeBackend::request_device(
    const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const {
    const auto& f = a.inst->fake;
    if (f->fail_request_device) return Err(*f->fail_request_device);
    auto objects = std::make_unique<DeviceObjects>();
    objects->gpu = f;
    dev->backend_device = std::move(objects);
    // Only a weak reference is kept, so the FakeGpu does not keep devices alive; lose_devices
    // reaches only those still alive.
    f->add_device(dev);
    return DeviceAndQueue{Device{dev}, Queue{dev}};
}

}  // namespace detail::fake

}  // namespace platform::gpu
