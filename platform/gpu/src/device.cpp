// Devices: error scopes, loss and what every back end's device shares.
#include "backend.hpp"

namespace platform::gpu {
namespace detail {

DeviceState::~DeviceState() {
    if (backend) backend->destroy(*this);
}

// Scopes are searched from the innermost outward. The first scope of the error's kind keeps only
// its first error, and later ones are dropped. Only when no scope matches does the uncaptured
// callback get the error, and it is called after the lock is released so it can use the scope
// calls itself.
void DeviceState::raise(Error e) {
    std::function<void(const Error&)> cb;
    {
        std::lock_guard lk(mu);
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            if (it->filter != e.kind) continue;
            if (!it->error) it->error = std::move(e);
            return;
        }
        cb = uncaptured;
    }
    if (cb) cb(e);
}

void DeviceState::mark_lost(DeviceLostReason reason, const std::string& message) {
    // exchange makes the loss report only once: a later mark_lost sees true and returns without
    // calling back.
    if (lost.exchange(true)) return;
    std::function<void(DeviceLostReason, std::string)> cb;
    {
        std::lock_guard lk(mu);
        cb = lost_cb;
    }
    if (cb) cb(reason, message);
}

}  // namespace detail

using namespace detail;

Retention retention_for(MemoryHints hints) {
    // MemoryUsage gives 1 and 4u << 20 (4194304); every other hint gives MAX_IDLE_STAGING and
    // UINT64_MAX.
    if (hints == MemoryHints::MemoryUsage) return {1, 4u << 20};
    return {QueueLoad::MAX_IDLE_STAGING, UINT64_MAX};
}

std::string_view Device::label() const {
    return state->label;
}
Limits Device::limits() const {
    return state->limits;
}
bool Device::is_lost() const {
    return state->lost.load();
}

void Device::set_device_lost_callback(std::function<void(DeviceLostReason, std::string)> cb) {
    std::lock_guard lk(state->mu);
    state->lost_cb = std::move(cb);
}
void Device::set_uncaptured_error_callback(std::function<void(const Error&)> cb) {
    std::lock_guard lk(state->mu);
    state->uncaptured = std::move(cb);
}
void Device::push_error_scope(ErrorFilter filter) {
    std::lock_guard lk(state->mu);
    state->scopes.push_back({filter, std::nullopt});
}
std::optional<Error> Device::pop_error_scope() {
    std::lock_guard lk(state->mu);
    // Popping with no scope open returns a Validation error to the caller instead of passing it
    // through raise.
    if (state->scopes.empty())
        return Error{ErrorFilter::Validation, "no hay ámbito de errores abierto"};
    auto e = std::move(state->scopes.back().error);
    state->scopes.pop_back();
    return e;
}

void Device::destroy() {
    // The back end is waited on before the device is marked lost, so the lost callback runs after
    // that wait.
    state->backend->wait_idle(*state);
    state->mark_lost(DeviceLostReason::Destroyed, "el dispositivo fue destruido");
}

QueueLoad Device::queue_load() const {
    return state->backend->queue_load(*state);
}

Retention Device::retention() const {
    return state->retention;
}

}  // namespace platform::gpu
