// The bridge's bus thread: the session bus for the desktop's accessibility switch, the
// accessibility bus for the registry and the clients, and the hand-over of trees from the
// runtime. All libdbus work happens on this thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

// The well-known name that Embed and Unembed are sent to, at ROOT_PATH.
constexpr const char* REGISTRY = "org.a11y.atspi.Registry";
// Bounds each blocking call made on the bus thread, so a silent service stalls the loop for at
// most this long per call.
constexpr int CALL_TIMEOUT_MS = 3000;  // the longest a call to the desktop's services may take

// The first line of /proc/self/comm, or empty if it cannot be read; it becomes the application
// object's name.
std::string program_name() {
    std::ifstream f("/proc/self/comm");
    std::string s;
    std::getline(f, s);
    return s;
}

// The runtime's thread only calls update_if_active and active; the bus thread does everything
// else. They share only active_, stop_, the wake eventfd, and pending_ under mu_.
class Bridge final : public Adapter {
  public:
    explicit Bridge(EventSink sink) : sink_(std::move(sink)) {
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Without a session bus no desktop can switch accessibility on: nothing to watch.
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // With no eventfd or no session bus address, no thread starts: active() stays false and
        // every tree offer returns at once.
        if (wake_fd_ < 0 || !session || !*session) return;
        dbus_threads_init_default();
        // The thread keeps its own copy of the address and uses this; the destructor joins it
        // before anything it uses goes away.
        thread_ = std::thread([this, dir = std::string(session)] { run(dir); });
    }

    // stop_ is set before the wake so that the loop's next check sees it. The join comes before
    // the eventfd is closed, because the thread polls that descriptor.
    ~Bridge() override {
        stop_.store(true);
        wake();
        if (thread_.joinable()) thread_.join();
        if (wake_fd_ >= 0) close(wake_fd_);
    }

    // Nothing but one load while no assistive technology listens.
    void update_if_active(const TreeBuilder& build) override {
        // This acquire pairs with the release stores in activate and deactivate.
        if (!active_.load(std::memory_order_acquire)) return;
        TreeUpdate t = build();
        {
            std::lock_guard lock(mu_);
            // Only the latest tree is kept: one not yet taken is replaced. The bus thread diffs
            // against what it last served, not against the replaced tree.
            pending_ = std::move(t);
        }
        wake();
    }

    bool active() const override { return active_.load(std::memory_order_acquire); }

  private:
    // Adds one to the eventfd counter so that poll in wait_for_input returns; the result of the
    // write is not checked.
    void wake() {
        if (wake_fd_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wake_fd_, &one, sizeof one);
    }

    // --- the thread ---

    void run(const std::string& address) {
        DBusError err;
        dbus_error_init(&err);
        // A private connection: closing it later touches no connection that libdbus shares with
        // other callers.
        session_ = dbus_connection_open_private(address.c_str(), &err);
        if (!session_ || !dbus_bus_register(session_, &err)) {
            dbus_error_free(&err);
            close_connection(session_);
            return;
        }
        // A lost bus must end this loop, not the process.
        dbus_connection_set_exit_on_disconnect(session_, false);
        dbus_connection_add_filter(session_, &Bridge::session_filter, this, nullptr);
        // The sender here is the well-known name; whether a signal counts is then checked against
        // the current owner by filter_session.
        const std::string properties_rule = std::string("type='signal',sender='") + A11Y_BUS +
                                            "',path='" + A11Y_BUS_PATH +
                                            "',interface='org.freedesktop.DBus.Properties',"
                                            "member='PropertiesChanged'";
        // Only owner changes of org.a11y.Bus, so a restarted launcher is noticed and the status
        // asked for again.
        const std::string owner_rule = std::string(
                                           "type='signal',sender='org.freedesktop.DBus',"
                                           "interface='org.freedesktop.DBus',"
                                           "member='NameOwnerChanged',arg0='") +
                                       A11Y_BUS + "'";
        dbus_bus_add_match(session_, properties_rule.c_str(), nullptr);
        dbus_bus_add_match(session_, owner_rule.c_str(), nullptr);
        // The first reading; later ones happen only when a filter sets recheck.
        ask_status();

        // Each turn dispatches both buses, re-reads the switch if asked, brings the accessibility
        // connection in line with the switch, serves the latest tree, flushes, and then sleeps.
        while (!stop_.load()) {
            // The handlers run here: they answer calls and may move the switch.
            drain(session_);
            if (a11y_) drain(a11y_);
            if (switch_.recheck) ask_status();
            const bool wanted = switch_.wanted();
            // Either a switch turned off or a dropped accessibility bus leads to unembedding and a
            // posted Deactivated. If the switch still wants accessibility, the next line
            // reconnects in this same turn.
            if (a11y_ && (!wanted || !dbus_connection_get_is_connected(a11y_))) deactivate(true);
            if (wanted && !a11y_) activate();
            // Without the session bus the switch can no longer be followed, so the thread ends.
            if (!dbus_connection_get_is_connected(session_)) break;
            take_tree();
            dbus_connection_flush(session_);
            if (a11y_) dbus_connection_flush(a11y_);
            // What blocking calls read meanwhile is already in libdbus's hands, not the socket's.
            if (has_pending(session_) || (a11y_ && has_pending(a11y_)) || switch_.recheck) continue;
            wait_for_input();
        }
        deactivate(false);
        close_connection(session_);
    }

    // Takes the pointer by reference and nulls it, so session_ or a11y_ reads null afterwards; a
    // null connection is left alone.
    static void close_connection(DBusConnection*& c) {
        if (!c) return;
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }

    // Runs the handlers of everything already read, and sends everything queued.
    static void drain(DBusConnection* c) {
        // Dispatches one message per call until libdbus reports nothing more is queued.
        while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        dbus_connection_flush(c);
    }

    static bool has_pending(DBusConnection* c) {
        return dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS;
    }

    void wait_for_input() {
        // A descriptor of -1 is ignored by poll, which covers the case with no accessibility bus.
        pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        int fd = -1;
        if (dbus_connection_get_unix_fd(session_, &fd)) fds[1].fd = fd;
        if (a11y_ && dbus_connection_get_unix_fd(a11y_, &fd)) fds[2].fd = fd;
        // While enabled without a bus (the registry did not answer), try again now and then.
        const int timeout = switch_.wanted() && !a11y_ ? 5000 : -1;
        // When poll fails for a reason other than an interrupt, nothing is read and the loop goes
        // on.
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            std::uint64_t n = 0;
            // Reading resets the eventfd counter so the next poll blocks again.
            [[maybe_unused]] const auto r = read(wake_fd_, &n, sizeof n);
        }
        // A timeout of 0 reads what has arrived without blocking; the next turn's drain dispatches
        // it.
        if (fds[1].revents) dbus_connection_read_write(session_, 0);
        if (a11y_ && fds[2].revents) dbus_connection_read_write(a11y_, 0);
    }

    // --- the desktop's switch ---

    // Who owns org.a11y.Bus now: the only client besides the daemon whose word on the switch
    // counts. Empty when nobody does (or the daemon does not answer).
    std::string bus_owner() {
        DBusMessage* m = dbus_message_new_method_call(DBUS_DAEMON, "/org/freedesktop/DBus",
                                                      DBUS_DAEMON, "GetNameOwner");
        if (!m) return {};
        const char* name = A11Y_BUS;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusMessage* r =
            dbus_connection_send_with_reply_and_block(session_, m, CALL_TIMEOUT_MS, nullptr);
        dbus_message_unref(m);
        std::string out;
        // An error reply, for instance when the name has no owner, fails the signature check and
        // leaves the result empty.
        if (is_reply(r, "s")) {
            const char* d = nullptr;
            dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &d, DBUS_TYPE_INVALID);
            out = d;
        }
        if (r) dbus_message_unref(r);
        return out;
    }

    // Asks the bus launcher, without starting it: no launcher, no assistive technology.
    void ask_status() {
        // The switch reads off until a reply says otherwise, so a missing or silent launcher keeps
        // accessibility off.
        switch_.enabled = switch_.screen_reader = false;
        switch_.recheck = false;
        switch_.owner = bus_owner();
        if (switch_.owner.empty()) return;
        // The call goes to the owner's unique name, the same client whose signals filter_session
        // accepts.
        DBusMessage* m = dbus_message_new_method_call(switch_.owner.c_str(), A11Y_BUS_PATH,
                                                      "org.freedesktop.DBus.Properties", "GetAll");
        if (!m) return;
        const char* iface = I_STATUS;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
        // Without auto-start, the call fails instead of launching the bus launcher.
        dbus_message_set_auto_start(m, false);
        DBusMessage* r =
            dbus_connection_send_with_reply_and_block(session_, m, CALL_TIMEOUT_MS, nullptr);
        dbus_message_unref(m);
        if (is_reply(r, "a{sv}")) {
            DBusMessageIter it;
            dbus_message_iter_init(r, &it);
            // If the a{sv} is malformed, read_status changes nothing and the switch stays as
            // cleared above.
            read_status(&it, switch_);
        }
        if (r) dbus_message_unref(r);
    }

    static DBusHandlerResult session_filter(DBusConnection*, DBusMessage* m, void* data) {
        auto* p = static_cast<Bridge*>(data);
        // Messages that filter_session does not take are left for other handlers.
        return filter_session(m, p->switch_) ? DBUS_HANDLER_RESULT_HANDLED
                                             : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // --- the accessibility bus ---

    std::string a11y_address() {
        // An environment override wins over asking the launcher.
        if (const char* d = std::getenv("AT_SPI_BUS_ADDRESS"); d && *d) return d;
        DBusMessage* m =
            dbus_message_new_method_call(A11Y_BUS, A11Y_BUS_PATH, A11Y_BUS, "GetAddress");
        DBusMessage* r =
            dbus_connection_send_with_reply_and_block(session_, m, CALL_TIMEOUT_MS, nullptr);
        dbus_message_unref(m);
        std::string out;
        // An error reply carries a string too: only a reply is an address.
        const char* d = nullptr;
        if (is_reply(r, "s") &&
            dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &d, DBUS_TYPE_INVALID))
            out = d;
        if (r) dbus_message_unref(r);
        return out;
    }

    // Connects, registers and embeds, and only then marks the bridge active and asks for the first
    // tree. Any failure leaves a11y_ null, so the loop tries again after wait_for_input's 5 s
    // timeout.
    void activate() {
        const std::string dir = a11y_address();
        if (dir.empty()) return;
        DBusError err;
        dbus_error_init(&err);
        a11y_ = dbus_connection_open_private(dir.c_str(), &err);
        if (!a11y_ || !dbus_bus_register(a11y_, &err)) {
            dbus_error_free(&err);
            close_connection(a11y_);
            return;
        }
        dbus_connection_set_exit_on_disconnect(a11y_, false);
        // Every path, ours or not, goes to the one dispatcher: each call gets its answer.
        static const DBusObjectPathVTable vtable{
            nullptr, &Bridge::on_object, nullptr, nullptr, nullptr, nullptr};
        // A fallback on "/" reaches every object path on this connection, so each method call, to
        // any path, is answered through answer and send_answer.
        dbus_connection_register_fallback(a11y_, "/", &vtable, this);
        // Reset for each connection: a new unique name, no desktop yet, id back to -1. The served
        // tree is emptied so the first tree diffs as all new.
        app_ = AppObject{};
        app_.name = program_name();
        app_.bus = dbus_bus_get_unique_name(a11y_);
        tree_.clear();

        // Embedding puts the application under the registry's desktop.
        DBusMessage* m =
            dbus_message_new_method_call(REGISTRY, ROOT_PATH, "org.a11y.atspi.Socket", "Embed");
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        append_ref(&it, app_.bus, ROOT_PATH);
        DBusMessage* r =
            dbus_connection_send_with_reply_and_block(a11y_, m, CALL_TIMEOUT_MS, nullptr);
        dbus_message_unref(m);
        // The desktop that embeds us, as (bus name, object path).
        if (!is_reply(r, "(so)")) {
            if (r) dbus_message_unref(r);
            close_connection(a11y_);
            return;
        }
        DBusMessageIter ri, s;
        const char *bus = nullptr, *path = nullptr;
        dbus_message_iter_init(r, &ri);
        // The signature was checked as (so), so the struct holds a string followed by an object
        // path.
        dbus_message_iter_recurse(&ri, &s);
        dbus_message_iter_get_basic(&s, &bus);
        dbus_message_iter_next(&s);
        dbus_message_iter_get_basic(&s, &path);
        app_.desktop_bus = bus;
        app_.desktop_path = path;
        dbus_message_unref(r);
        // The release happens before posting, so the runtime already sees active() as true when it
        // answers InitialTreeRequested with a tree.
        active_.store(true, std::memory_order_release);
        if (sink_) sink_(InitialTreeRequested{});
    }

    // Leaves the registry's desktop (when the bus is still there to tell) and the bus.
    void deactivate(bool notify) {
        // Does nothing when not connected, so calling it on every exit path of the loop is
        // harmless.
        if (!a11y_) return;
        // Cleared first so update_if_active stops storing trees; a pending tree belongs to the
        // closing connection and is dropped.
        active_.store(false, std::memory_order_release);
        {
            std::lock_guard lock(mu_);
            pending_.reset();
        }
        // Unembed is sent one-way and flushed before the close; a connection already gone is sent
        // nothing.
        if (dbus_connection_get_is_connected(a11y_)) {
            DBusMessage* m = dbus_message_new_method_call(REGISTRY, ROOT_PATH,
                                                          "org.a11y.atspi.Socket", "Unembed");
            DBusMessageIter it;
            dbus_message_iter_init_append(m, &it);
            append_ref(&it, app_.bus, ROOT_PATH);
            dbus_message_set_no_reply(m, true);
            dbus_connection_send(a11y_, m, nullptr);
            dbus_message_unref(m);
            dbus_connection_flush(a11y_);
        }
        close_connection(a11y_);
        tree_.clear();
        // Shutdown passes false, so leaving the loop posts no Deactivated; the switch or a lost
        // bus passes true.
        if (notify && sink_) sink_(Deactivated{});
    }

    static DBusHandlerResult on_object(DBusConnection* c, DBusMessage* m, void* data) {
        auto* p = static_cast<Bridge*>(data);
        // Signals and replies that arrive through the fallback are left unhandled.
        if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        return send_answer(c, m, answer(m, p->tree_, p->app_, p->sink_));
    }

    // --- trees and their events ---

    void take_tree() {
        std::optional<TreeUpdate> t;
        {
            std::lock_guard lock(mu_);
            // Swapping under the lock keeps the lock held only briefly: the diff and the sends
            // happen after it is released.
            t.swap(pending_);
        }
        // A tree handed over after the accessibility bus closed is discarded.
        if (!t || !a11y_) return;
        // The diff must come before set, because changes needs the old tree, which set replaces.
        const auto events = changes(tree_.tree(), *t);
        tree_.set(std::move(*t));
        for (const Change& c : events) emit(c);
    }

    // Gone becomes a RemoveAccessible signal on the cache path carrying the object's reference.
    // Every other kind becomes an event on the source's path with the body (detail, two ints, a
    // variant, an empty a{sv}).
    void emit(const Change& c) {
        using K = Change::Kind;
        if (c.kind == K::Gone) {
            // Clients drop what they kept of the object.
            DBusMessage* s =
                dbus_message_new_signal(CACHE_PATH, "org.a11y.atspi.Cache", "RemoveAccessible");
            DBusMessageIter it;
            dbus_message_iter_init_append(s, &it);
            append_ref(&it, app_.bus, object_path(c.source));
            dbus_connection_send(a11y_, s, nullptr);
            dbus_message_unref(s);
            return;
        }
        const char* iface =
            c.kind == K::Focus ? "org.a11y.atspi.Event.Focus" : "org.a11y.atspi.Event.Object";
        const char* member = "";
        std::string detail;
        std::int32_t d1 = 0;
        switch (c.kind) {
            case K::ChildAdded:
            case K::ChildRemoved:
                member = "ChildrenChanged";
                detail = c.kind == K::ChildAdded ? "add" : "remove";
                // For children changes, the first int carries the child's index.
                d1 = c.index;
                break;
            case K::Name:
            case K::Description:
                member = "PropertyChange";
                detail = c.kind == K::Name ? "accessible-name" : "accessible-description";
                break;
            case K::State:
                member = "StateChanged";
                detail = state_name(c.state);
                // For example, focus being cleared gives the state's name as detail and 0.
                d1 = c.on ? 1 : 0;
                break;
            case K::Focus:
                member = "Focus";
                break;
            case K::Gone:
                break;
        }
        const std::string path = object_path(c.source);
        DBusMessage* s = dbus_message_new_signal(path.c_str(), iface, member);
        DBusMessageIter it, v, arr;
        dbus_message_iter_init_append(s, &it);
        const char* d = detail.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &d);
        dbus_int32_t one = d1, two = 0;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &one);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &two);
        // The variant holds the child's reference for children changes, the new text for name and
        // description changes, and an int 0 otherwise.
        if (c.kind == K::ChildAdded || c.kind == K::ChildRemoved) {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "(so)", &v);
            append_ref(&v, app_.bus, object_path(c.child));
        } else if (c.kind == K::Name || c.kind == K::Description) {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
            append_text(&v, c.text);
        } else {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
            dbus_int32_t zero = 0;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
        }
        dbus_message_iter_close_container(&it, &v);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &arr);
        dbus_message_iter_close_container(&it, &arr);
        dbus_connection_send(a11y_, s, nullptr);
        dbus_message_unref(s);
    }

    EventSink sink_;
    int wake_fd_ = -1;
    // True from a completed embed until deactivate; read by the runtime's thread.
    std::atomic<bool> active_{false};
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    // The latest tree offered and not yet taken, guarded by mu_.
    std::optional<TreeUpdate> pending_;
    std::thread thread_;

    // The thread's own.
    DBusConnection* session_ = nullptr;
    // Null whenever no accessibility connection is open; tested throughout the loop to decide what
    // to drain, poll and serve.
    DBusConnection* a11y_ = nullptr;
    // Touched only on the bus thread, including by session_filter, which dispatch runs there.
    A11ySwitch switch_;
    ServedTree tree_;
    AppObject app_;
};

}  // namespace

// Each call builds its own bridge, and a bridge starts its thread only when a session bus address
// is set.
std::unique_ptr<Adapter> bridge(EventSink sink) {
    return std::make_unique<Bridge>(std::move(sink));
}

}  // namespace platform::a11y::atspi
