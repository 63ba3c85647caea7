// The change channel, the inotify directory watcher and the debounce thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "interno.hpp"
#include "ziren_config/watcher.hpp"

namespace ziren_config {

namespace fs = std::filesystem;
using platform::record::Err;
using platform::record::Ok;

namespace detail {

// Shared by every sender and the single receiver, always under the mutex. Signals carry no data:
// three sends before a recv leave pending at 3, and each recv takes one. `senders` counts live
// sender handles so the receiver can tell when none remain. `receiver_alive` is cleared by the
// receiver's destructor, after which sends fail.
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t pending = 0;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

// ---- channel -----------------------------------------------------------------------------

ChangeSender::ChangeSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
    // Every sender counts itself under the mutex because recv's wait predicate reads this count.
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

// A moved-from source has a null state_, so the copy is also empty and counts nothing.
ChangeSender::ChangeSender(const ChangeSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

// The temporary raises the count before the move releases this side. With two handles on one
// channel the count goes 2, 3, 2 and never touches zero, which would wake a blocked recv as
// Closed.
ChangeSender& ChangeSender::operator=(const ChangeSender& other) {
    if (this != &other) {
        ChangeSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// This side gives up its own hold first, then takes the other's state. The other is left null, so
// its destructor does nothing.
ChangeSender& ChangeSender::operator=(ChangeSender&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

ChangeSender::~ChangeSender() {
    release();
}

// The decrement happens under the mutex. When it reaches zero, notify_all wakes a receiver blocked
// in recv so it can report Closed. state_ is reset only after the lock scope because the lock
// refers to state_->mutex, which the reset may destroy.
void ChangeSender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) state_->ready.notify_all();
    }
    state_.reset();
}

// Returns false for an empty handle or once the receiver is gone. Otherwise it adds one pending
// signal and wakes the receiver.
bool ChangeSender::send() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    ++state_->pending;
    state_->ready.notify_one();
    return true;
}

ChangeReceiver::ChangeReceiver(std::shared_ptr<detail::ChannelState> state)
    : state_(std::move(state)) {}

// Marking the channel dead makes later sends return false, and pending signals are dropped. A
// moved-from receiver has no state and skips this.
ChangeReceiver::~ChangeReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->pending = 0;
}

// Blocks until a signal arrives or no senders remain. Pending signals are drained before Closed is
// reported: with pending 2 and senders 0, two calls return Signal and the third returns Closed.
// state_ is not checked, so the receiver must not be moved-from.
RecvStatus ChangeReceiver::recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->pending > 0 || state_->senders == 0; });
    if (state_->pending == 0) return RecvStatus::Closed;
    --state_->pending;
    return RecvStatus::Signal;
}

// wait_until returns the predicate's value, so a signal arriving at the deadline still counts as a
// wake. Only a false predicate gives Timeout.
RecvStatus ChangeReceiver::recv_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    const bool woke = state_->ready.wait_until(
        lock, deadline, [&] { return state_->pending > 0 || state_->senders == 0; });
    if (!woke) return RecvStatus::Timeout;
    if (state_->pending == 0) return RecvStatus::Closed;
    --state_->pending;
    return RecvStatus::Signal;
}

// Both ends share one state. Building the sender raises senders to 1, and copies made while
// forming the pair are balanced by their destructors.
std::pair<ChangeSender, ChangeReceiver> change_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {ChangeSender(state), ChangeReceiver(state)};
}

// ---- inotify directory watcher -----------------------------------------------------------

namespace {
// Number of upcoming waits in run that fail with ENOMEM instead of polling. It is shared by every
// watcher thread in the process.
std::atomic<int> esperas_fallidas{0};
}  // namespace

namespace prueba {
void fallar_esperas(int n) {
    esperas_fallidas.store(n);
}
}  // namespace prueba

// Owns the inotify descriptor and an eventfd used only to stop the thread. dirs_mutex guards both
// dirs and lost, because the watcher thread and watch() on the caller's thread both touch them.
struct DirWatcher::Impl {
    int inotify_fd = -1;
    int stop_fd = -1;
    WatchHandler handler;
    std::mutex dirs_mutex;
    std::map<int, fs::path> dirs;  // watch descriptor -> directory
    std::vector<fs::path> lost;    // watched directories that were removed, to watch again
    std::thread thread;

    // IN_ONLYDIR makes adding a watch fail on a non-directory. The two SELF events are what let
    // dispatch notice the watched directory going away.
    static constexpr std::uint32_t MASK = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_CLOSE_WRITE |
                                          IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;
    // While a directory is lost, how often it is looked for again.
    static constexpr int RETRY_MS = 100;

    // Writing to the eventfd makes poll return so run exits. The join happens before the
    // descriptors are closed, so the thread never polls a closed descriptor. If create failed
    // before the thread started, only the opened descriptors are closed.
    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_fd, &one, sizeof one);
            thread.join();
        }
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (stop_fd >= 0) ::close(stop_fd);
    }

    // The first matching test wins. IN_CLOSE_WRITE is classed as Access, so change_handler ignores
    // it. An overflow mask matches none of the tests and gives Other.
    static WatchEventKind kind_of(std::uint32_t mask) {
        if (mask & IN_CREATE) return WatchEventKind::Create;
        if (mask & (IN_DELETE | IN_DELETE_SELF)) return WatchEventKind::Remove;
        if (mask & (IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) {
            return WatchEventKind::Modify;
        }
        if (mask & (IN_ACCESS | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
            return WatchEventKind::Access;
        }
        return WatchEventKind::Other;
    }

    // Errors and notices go through the handler's error argument with a null event.
    void report(const std::string& text) { handler(nullptr, &text); }

    // The kernel drops a watch whose directory is removed (or moved away): the directory is
    // looked for again until it comes back.
    void forget(int wd) {
        // An unknown wd returns early. When the kernel sends IN_IGNORED after a SELF event for the
        // same wd, the directory is therefore queued in lost only once. The watch is removed
        // outside the lock.
        fs::path dir;
        {
            std::lock_guard lock(dirs_mutex);
            const auto it = dirs.find(wd);
            if (it == dirs.end()) return;
            dir = it->second;
            dirs.erase(it);
            lost.push_back(dir);
        }
        (void)::inotify_rm_watch(inotify_fd, wd);
        report("directorio vigilado desaparecido, se vigilará cuando vuelva: " + dir.string());
    }

    // Watches the lost directories that exist again; what they hold already counts as created,
    // since it may have been written before the watch was back.
    void rewatch() {
        // A directory whose watch still cannot be added stays in lost for the next try. The
        // listing runs after the lock is released. An iteration error just ends that listing, and
        // an empty directory produces no event.
        std::vector<fs::path> back;
        {
            std::lock_guard lock(dirs_mutex);
            for (auto it = lost.begin(); it != lost.end();) {
                const int wd = ::inotify_add_watch(inotify_fd, it->c_str(), MASK);
                if (wd < 0) {
                    ++it;
                    continue;
                }
                dirs[wd] = *it;
                back.push_back(*it);
                it = lost.erase(it);
            }
        }
        for (const auto& dir : back) {
            report("directorio vigilado de nuevo: " + dir.string());
            WatchEvent created;
            created.kind = WatchEventKind::Create;
            std::error_code ec;
            for (auto e = fs::directory_iterator(dir, ec); !ec && e != fs::directory_iterator();
                 e.increment(ec))
                created.paths.push_back(e->path());
            if (!created.paths.empty()) handler(&created, nullptr);
        }
    }

    // run uses this to pick its poll timeout.
    bool any_lost() {
        std::lock_guard lock(dirs_mutex);
        return !lost.empty();
    }

    // SELF and IGNORED events reach the handler only as the notice from forget. An overflow event
    // has no usable wd, so its paths stay empty. An empty name means the event concerns the
    // directory itself.
    void dispatch(const inotify_event& ev, const std::string& name) {
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            forget(ev.wd);
            return;
        }
        WatchEvent out;
        out.kind = kind_of(ev.mask);
        if (!(ev.mask & IN_Q_OVERFLOW)) {
            std::lock_guard lock(dirs_mutex);
            const auto it = dirs.find(ev.wd);
            if (it != dirs.end())
                out.paths.push_back(name.empty() ? it->second : it->second / name);
        }
        handler(&out, nullptr);
    }

    // While any directory is lost, poll wakes every RETRY_MS so rewatch is retried; otherwise it
    // blocks with no timeout. A stop request ends the loop before any pending inotify events are
    // read.
    void run() {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            int ready;
            // Testing fetch_sub's old value keeps racing threads from failing more than n waits in
            // total, even if the counter briefly goes below zero.
            if (esperas_fallidas.load() > 0 && esperas_fallidas.fetch_sub(1) > 0) {
                ready = -1;
                errno = ENOMEM;
            } else {
                ready = ::poll(fds, 2, any_lost() ? RETRY_MS : -1);
            }
            if (ready < 0) {
                if (errno == EINTR) continue;
                // A failed wait is said and waited out; the watch goes on.
                report(std::string("poll: ") + std::strerror(errno));
                (void)::poll(nullptr, 0, RETRY_MS);
                continue;
            }
            // Any readiness on the eventfd ends the loop, and unread inotify events are abandoned.
            if (fds[1].revents) return;
            if (any_lost()) rewatch();
            if (!(fds[0].revents & POLLIN)) continue;
            // The descriptor is non-blocking, so a wake with nothing to read gives EAGAIN and the
            // loop polls again.
            const ssize_t n = ::read(inotify_fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                const std::string e = std::strerror(errno);
                handler(nullptr, &e);
                continue;
            }
            // Each record is a fixed header followed by ev.len name bytes. The header is copied
            // into an aligned local before its fields are read.
            for (ssize_t off = 0; off < n;) {
                inotify_event ev;
                std::memcpy(&ev, buf + off, sizeof ev);
                // The name follows the fixed part; the kernel pads it with NULs.
                std::string name(buf + off + sizeof ev, ev.len);
                // This drops the padding: a name field of 16 bytes holding "a.json" shrinks to 6
                // characters.
                name.resize(std::strlen(name.c_str()));
                dispatch(ev, name);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            }
        }
    }
};

DirWatcher::DirWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirWatcher::~DirWatcher() = default;

// If eventfd or the thread fails, the Impl is destroyed. Its destructor sees no joinable thread
// and closes only what was opened. The thread holds a raw Impl pointer, which is valid because
// Impl lives on the heap and its destructor joins the thread first.
platform::record::Result<std::unique_ptr<DirWatcher>, std::string> DirWatcher::create(
    WatchHandler handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify_fd < 0) return Err(std::string("inotify: ") + std::strerror(errno));
    impl->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->stop_fd < 0) return Err(std::string("eventfd: ") + std::strerror(errno));
    try {
        impl->thread = std::thread([raw = impl.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        return Err(std::string(e.what()));
    }
    return std::unique_ptr<DirWatcher>(new DirWatcher(std::move(impl)));
}

// The lock is held across adding the watch and recording it, so an event for the new wd that
// dispatch handles concurrently finds its path. Watching the same directory twice gets the same wd
// from inotify and overwrites the entry.
platform::record::Result<void, std::string> DirWatcher::watch(const fs::path& dir) {
    std::lock_guard lock(impl_->dirs_mutex);
    const int wd = ::inotify_add_watch(impl_->inotify_fd, dir.c_str(), Impl::MASK);
    if (wd < 0) return Err(std::string(std::strerror(errno)) + ": " + dir.string());
    impl_->dirs[wd] = dir;
    return Ok{};
}

// ---- the layer watchers and the debounce thread ------------------------------------------

WatchHandler change_handler(ChangeSender sender, std::optional<std::string> file_name) {
    // When a file name is given, an event passes only if one of its paths ends in that name, so
    // events without paths (overflow) are dropped. Create, Modify and Remove send one signal. A
    // failed send after the receiver has gone is ignored.
    return [sender = std::move(sender), name = std::move(file_name)](const WatchEvent* event,
                                                                     const std::string* error) {
        if (error) {
            detail::warn("ziren-config: watcher error", {{"error", *error}});
            return;
        }
        if (name) {
            bool about_file = false;
            for (const auto& p : event->paths) about_file = about_file || p.filename() == *name;
            if (!about_file) return;
        }
        switch (event->kind) {
            case WatchEventKind::Create:
            case WatchEventKind::Modify:
            case WatchEventKind::Remove:
                (void)sender.send();
                break;
            default:
                break;
        }
    };
}

namespace {

// Without a deadline the wait blocks in recv until a signal arrives or the channel closes.
class SteadyDebounceClock final : public DebounceClock {
  public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    RecvStatus wait(ChangeReceiver& receiver,
                    std::optional<std::chrono::steady_clock::time_point> deadline) override {
        return deadline ? receiver.recv_until(*deadline) : receiver.recv();
    }
};

}  // namespace

std::shared_ptr<DebounceClock> steady_debounce_clock() {
    return std::make_shared<SteadyDebounceClock>();
}

// After the first signal, each further signal restarts the quiet period. Config is loaded only
// when a whole quiet period passes with no signal. With quiet at 200 ms and signals at 0, 50 and
// 120 ms, the load happens near 320 ms. Closed, even in the middle of a burst, ends the loop
// without a callback.
void debounce_loop(ChangeReceiver receiver, ConfigCallback callback, DebounceOptions options) {
    const auto clock = options.clock ? options.clock : steady_debounce_clock();
    for (;;) {
        if (clock->wait(receiver, std::nullopt) == RecvStatus::Closed) break;
        RecvStatus drained;
        do {
            drained = clock->wait(receiver, clock->now() + options.quiet);
        } while (drained == RecvStatus::Signal);
        if (drained == RecvStatus::Closed) break;
        callback(ZirenConfig::load());
    }
    callback = nullptr;  // the callback goes before the receiving end
}

// The parent directory is watched rather than the file, so creating or replacing the file is seen.
// For "/x/ziren/config/config.json" the watched directory is "/x/ziren/config" and the filter name
// is "config.json".
platform::record::Result<std::unique_ptr<DirWatcher>, ConfigError> spawn_layer_watcher(
    const fs::path& path, ChangeSender sender, bool create) {
    if (!path.has_parent_path()) {
        return Err(ConfigError::io(std::make_error_code(std::errc::invalid_argument),
                                   "config path sin parent"));
    }
    const fs::path dir = path.parent_path();
    std::error_code ec;
    // With create, missing directories are made. Otherwise the directory must already exist.
    if (create) {
        fs::create_directories(dir, ec);
        if (ec) return Err(ConfigError::io(ec, detail::io_text(ec) + ": " + dir.string()));
    } else {
        (void)fs::status(dir, ec);
        if (ec || !fs::exists(dir)) {
            return Err(ConfigError::io(std::make_error_code(std::errc::no_such_file_or_directory),
                                       "directorio de capa de sistema ausente"));
        }
    }
    std::optional<std::string> name;
    if (path.has_filename()) name = path.filename().string();
    auto watcher = DirWatcher::create(change_handler(std::move(sender), std::move(name)));
    if (!watcher) return Err(ConfigError::watch(watcher.error()));
    auto watched = (*watcher)->watch(dir);
    if (!watched) return Err(ConfigError::watch(watched.error()));
    return std::move(*watcher);
}

// Each layer watcher gets its own copy of the sender, and the local copy ends at return. The
// channel therefore closes only when every watcher is destroyed, and the debounce thread then ends
// on Closed. If the context layer fails, the user watcher already in out is destroyed with out.
platform::record::Result<ConfigWatcher, ConfigError> ConfigWatcher::spawn(ConfigCallback callback,
                                                                          DebounceOptions options) {
    auto [sender, receiver] = change_channel();
    const auto user = user_config_path();
    if (!user) return Err(ConfigError::no_config_dir());
    ConfigWatcher out;
    auto user_watcher = spawn_layer_watcher(*user, sender, true);
    if (!user_watcher) return Err(user_watcher.error());
    out.watchers_.push_back(std::move(*user_watcher));
    if (const auto context = context_config_path()) {
        auto context_watcher = spawn_layer_watcher(*context, sender, true);
        if (!context_watcher) return Err(context_watcher.error());
        out.watchers_.push_back(std::move(*context_watcher));
    }
    try {
        // The detached thread owns the receiver, the callback and the options. It runs until the
        // channel closes.
        std::thread thread([receiver = std::move(receiver), callback = std::move(callback),
                            options = std::move(options)]() mutable {
            // Linux keeps the first 15 characters of the name.
            ::prctl(PR_SET_NAME, "ziren-config-debounce", 0, 0, 0);
            debounce_loop(std::move(receiver), std::move(callback), std::move(options));
        });
        thread.detach();
        // If the thread cannot start, thread_started_ stays false and the watchers are still
        // returned.
        out.thread_started_ = true;
    } catch (const std::system_error&) {
        // Without the thread the handlers signal into a channel nobody reads.
    }
    return out;
}

}  // namespace ziren_config
