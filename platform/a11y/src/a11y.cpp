/*
 * Implements the tree lookup and the test adapter pair. The TestBridge plays assistive technology:
 * it posts requests into the loop's sink and keeps every tree offered while it is active. The
 * TestAdapter installs that sink on the bridge when it is built and clears it when it is
 * destroyed. The sink, the recorded trees and the active flag are all guarded by the bridge's
 * mutex.
 */
#include "platform_a11y/a11y.hpp"

namespace platform::a11y {

// A linear search over the nodes; with a duplicated id, the first entry wins.
const Node* TreeUpdate::find(NodeId id) const {
    for (const auto& [i, n] : nodes)
        if (i == id) return &n;
    return nullptr;
}

void TestBridge::post(Event e) {
    EventSink sink;
    {
        std::lock_guard lock(mu_);
        sink = sink_;
    }
    // Outside the lock: the sink may run the loop's code, which may push an update back.
    if (sink) sink(std::move(e));
}

void TestBridge::request_initial_tree() {
    {
        std::lock_guard lock(mu_);
        active_ = true;
    }
    post(InitialTreeRequested{});
}

void TestBridge::request_action(NodeId target, Action action, std::optional<std::string> data) {
    post(ActionRequested{target, action, std::move(data)});
}

void TestBridge::deactivate() {
    {
        std::lock_guard lock(mu_);
        active_ = false;
    }
    post(Deactivated{});
}

std::vector<TreeUpdate> TestBridge::updates() const {
    std::lock_guard lock(mu_);
    return updates_;
}

bool TestBridge::active() const {
    std::lock_guard lock(mu_);
    return active_;
}

TestAdapter::TestAdapter(std::shared_ptr<TestBridge> bridge, EventSink sink)
    : bridge_(std::move(bridge)) {
    std::lock_guard lock(bridge_->mu_);
    bridge_->sink_ = std::move(sink);
}

TestAdapter::~TestAdapter() {
    // Requests after the adapter is gone go nowhere.
    std::lock_guard lock(bridge_->mu_);
    bridge_->sink_ = nullptr;
}

// The builder runs outside the lock because it runs the loop's code. An inactive bridge records
// nothing.
void TestAdapter::update_if_active(const TreeBuilder& build) {
    if (!bridge_->active()) return;
    TreeUpdate t = build();
    std::lock_guard lock(bridge_->mu_);
    bridge_->updates_.push_back(std::move(t));
}

bool TestAdapter::active() const {
    return bridge_->active();
}

}  // namespace platform::a11y
