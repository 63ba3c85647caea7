#pragma once
// Following the settings while a program runs: directory watchers on the user and context
// files' directories signal changes into a channel, and a thread of its own reloads the
// settings once they have been quiet for a while and hands them to the program's callback.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform_record/result.hpp"
#include "ziren_config/config.hpp"
#include "ziren_config/error.hpp"

namespace ziren_config {

namespace detail {
struct ChannelState;
}

// Unbounded channel of unit signals: many senders, one receiver. It closes when the last
// sender is gone.
class ChangeSender {
  public:
    explicit ChangeSender(std::shared_ptr<detail::ChannelState> state);
    ChangeSender(const ChangeSender& other);
    ChangeSender& operator=(const ChangeSender& other);
    ChangeSender(ChangeSender&& other) noexcept = default;
    ChangeSender& operator=(ChangeSender&& other) noexcept;
    ~ChangeSender();

    // Never blocks; false when the receiver is gone.
    bool send() const;

  private:
    void release();
    std::shared_ptr<detail::ChannelState> state_;
};

enum class RecvStatus { Signal, Timeout, Closed };

class ChangeReceiver {
  public:
    explicit ChangeReceiver(std::shared_ptr<detail::ChannelState> state);
    ChangeReceiver(ChangeReceiver&&) noexcept = default;
    ChangeReceiver& operator=(ChangeReceiver&&) noexcept = default;
    ~ChangeReceiver();

    // Waits without a time limit: a signal, or closed once no sender remains.
    RecvStatus recv();
    RecvStatus recv_until(std::chrono::steady_clock::time_point deadline);

  private:
    std::shared_ptr<detail::ChannelState> state_;
};

std::pair<ChangeSender, ChangeReceiver> change_channel();

// What the directory watcher saw.
enum class WatchEventKind { Create, Modify, Remove, Access, Other };

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Other;
    std::vector<std::filesystem::path> paths;
};

// Called on the watcher's own thread with an event, or with the watcher's error text.
using WatchHandler = std::function<void(const WatchEvent* event, const std::string* error)>;

// inotify on directories, non-recursive, read on a thread of its own. Dropping it stops the
// thread and releases the handler. A failed wait is reported to the handler and the watch goes
// on; a watched directory that is removed is reported and watched again once it is back.
class DirWatcher {
  public:
    static platform::record::Result<std::unique_ptr<DirWatcher>, std::string> create(
        WatchHandler handler);
    ~DirWatcher();
    DirWatcher(const DirWatcher&) = delete;
    DirWatcher& operator=(const DirWatcher&) = delete;

    platform::record::Result<void, std::string> watch(const std::filesystem::path& dir);

    struct Impl;

  private:
    explicit DirWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

namespace prueba {
// For tests: the next `n` waits of the directory watchers fail as a failed poll would.
void fallar_esperas(int n);
}  // namespace prueba

// The handler of one layer file: a creation, modification or removal event about a path
// whose last component is `file_name` sends one signal; a watcher error becomes a warning.
WatchHandler change_handler(ChangeSender sender, std::optional<std::string> file_name);

// Time as the debounce loop sees it; tests put a scripted one in place of the steady clock.
class DebounceClock {
  public:
    virtual ~DebounceClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Waits for a signal until the deadline; without one, as long as it takes.
    virtual RecvStatus wait(ChangeReceiver& receiver,
                            std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
};

std::shared_ptr<DebounceClock> steady_debounce_clock();

struct DebounceOptions {
    std::chrono::milliseconds quiet{200};
    std::shared_ptr<DebounceClock> clock;  // none: the steady clock
};

using ConfigCallback = std::function<void(ZirenConfig)>;

// Waits for a change, waits until changes stop for the quiet period, reloads and calls the
// callback; returns when the channel closes.
void debounce_loop(ChangeReceiver receiver, ConfigCallback callback, DebounceOptions options = {});

// Watches the directory of one layer file (created first with `create`).
platform::record::Result<std::unique_ptr<DirWatcher>, ConfigError> spawn_layer_watcher(
    const std::filesystem::path& path, ChangeSender sender, bool create);

class ConfigWatcher {
  public:
    // Watches the user and context files; the callback runs on the thread
    // "ziren-config-debounce" after every settled burst of changes.
    static platform::record::Result<ConfigWatcher, ConfigError> spawn(ConfigCallback callback,
                                                                      DebounceOptions options = {});

    ConfigWatcher(ConfigWatcher&&) noexcept = default;
    ConfigWatcher& operator=(ConfigWatcher&&) noexcept = default;
    ~ConfigWatcher() = default;

    // Whether the debounce thread could be started.
    bool has_thread() const { return thread_started_; }
    std::size_t directory_watchers() const { return watchers_.size(); }

  private:
    ConfigWatcher() = default;
    std::vector<std::unique_ptr<DirWatcher>> watchers_;
    bool thread_started_ = false;
};

}  // namespace ziren_config
