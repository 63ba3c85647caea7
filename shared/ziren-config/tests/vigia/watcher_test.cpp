// The change watcher: inotify on the configuration directory, the debounce thread, and the
// debounce loop under a scripted clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ziren_config/warnings.hpp"
#include "ziren_config/watcher.hpp"

namespace zc = ziren_config;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The known folders are fixed for the whole process before any watcher thread exists.
const fs::path& root() {
    // The lambda runs once, on the first call. mkdtemp swaps the six X's for a unique name and
    // creates the directory. Both XDG variables then point inside it, so the configuration and
    // data folders the library resolves fall under this temporary tree and not under the user's
    // own.
    static const fs::path r = [] {
        char tmpl[] = "/tmp/ziren-watcher-test-XXXXXX";
        const fs::path made = ::mkdtemp(tmpl);
        ::setenv("XDG_CONFIG_HOME", (made / "cfg").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
        return made;
    }();
    return r;
}
// This is evaluated during static initialisation, so the environment is already set when the first
// test runs; each test asserts on it instead of calling root() itself.
const bool ROOT_READY = !root().empty();

fs::path dir() {
    // SetUp deletes this directory before each fixture test, and BurstOfWrites expects the watcher
    // to create it again.
    return root() / "cfg" / "ziren" / "config";
}

void write(const char* name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the full expression, so the file is
    // complete on disk when write returns.
    std::ofstream(dir() / name, std::ios::binary) << text;
}

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Clock::time_point, zc::ZirenConfig>> calls;

    // The lambda copies the shared_ptr, so whoever holds the callback keeps the recorder alive;
    // ThreadCarriesItsName uses this to see when the watcher thread has dropped its callback.
    static zc::ConfigCallback callback(const std::shared_ptr<Recorder>& r) {
        return [r](zc::ZirenConfig c) {
            std::lock_guard lock(r->mutex);
            r->calls.emplace_back(Clock::now(), std::move(c));
            r->changed.notify_all();
        };
    }
    bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wakeups; false means fewer than n calls had
        // arrived when the limit ran out.
        return changed.wait_for(lock, limit, [&] { return calls.size() >= n; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

class Vigia : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ROOT_READY);
        fs::remove_all(dir());
    }
    zc::ConfigWatcher spawn(std::chrono::milliseconds quiet) {
        // The quiet period goes in the same slot as the debounce tests below, with nullptr where
        // those tests pass a ScriptedClock.
        auto w = zc::ConfigWatcher::spawn(Recorder::callback(recorder), {quiet, nullptr});
        EXPECT_TRUE(w) << (w ? "" : w.error().display());
        return std::move(*w);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Signals arrive at scripted instants; waiting for one moves time to it or to the deadline.
class ScriptedClock final : public zc::DebounceClock {
  public:
    explicit ScriptedClock(std::deque<std::chrono::milliseconds> at) : signals_(std::move(at)) {}
    Clock::time_point now() override { return Clock::time_point(t_); }
    zc::RecvStatus wait(zc::ChangeReceiver&, std::optional<Clock::time_point> deadline) override {
        // A signal at or before the deadline (or any signal when there is no deadline) is
        // delivered, and time jumps to it; std::max keeps time from going backwards when a
        // scripted instant is already past.
        if (!signals_.empty() && (!deadline || Clock::time_point(signals_.front()) <= *deadline)) {
            t_ = std::max(t_, signals_.front());
            signals_.pop_front();
            return zc::RecvStatus::Signal;
        }
        // With the script exhausted, an idle wait (no deadline) reports Closed and ends the loop.
        // closes_mid_burst makes a pending deadline end the same way, as if the sender went away
        // during a burst.
        if (signals_.empty() && (!deadline || closes_mid_burst)) return zc::RecvStatus::Closed;
        // Otherwise time jumps to the deadline. For example, with the last signal at 150 ms and a
        // deadline of 350 ms, the next scripted signal at 1000 ms is too late, so this returns
        // Timeout at 350.
        t_ = std::chrono::duration_cast<std::chrono::milliseconds>(deadline->time_since_epoch());
        return zc::RecvStatus::Timeout;
    }
    bool closes_mid_burst = false;

  private:
    std::deque<std::chrono::milliseconds> signals_;
    // Starts at the clock's epoch, so every time_point is the epoch plus a scripted number of
    // milliseconds.
    std::chrono::milliseconds t_{0};
};

}  // namespace

// First in the file, while no watcher thread reads the environment.
TEST(Spawn, WithoutConfigDirStartsNothing) {
    ASSERT_TRUE(ROOT_READY);
    // Each entry under /proc/self/task is one thread of this process, so the count shows whether
    // spawn started a thread.
    auto threads = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    // This is never null here, because root() set it during static initialisation.
    const std::string cfg = ::getenv("XDG_CONFIG_HOME");
    const char* home = ::getenv("HOME");
    const std::optional<std::string> saved_home =
        home ? std::optional<std::string>(home) : std::nullopt;
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const auto before = threads();
    auto w = zc::ConfigWatcher::spawn([](zc::ZirenConfig) {});
    const auto after = threads();
    ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, zc::ConfigError::Kind::NoConfigDir);
    EXPECT_EQ(after, before);
}

TEST(Debounce, OneReloadAQuietPeriodAfterTheLastSignal) {
    fs::remove_all(dir());
    fs::create_directories(dir());
    write("config.json", R"({"lang": "en"})");
    auto clock = std::make_shared<ScriptedClock>(
        std::deque<std::chrono::milliseconds>{0ms, 50ms, 100ms, 150ms, 1000ms, 1199ms});
    std::vector<std::pair<std::chrono::milliseconds, std::string>> calls;
    // The sender stays alive for the whole run and the scripted wait never reads the receiver, so
    // only the script decides when the loop ends.
    auto [sender, receiver] = zc::change_channel();
    // This runs synchronously on the test thread and returns once the clock reports Closed.
    zc::debounce_loop(std::move(receiver),
                      [&](zc::ZirenConfig c) {
                          calls.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 clock->now().time_since_epoch()),
                                             c.lang);
                      },
                      {200ms, clock});
    ASSERT_EQ(calls.size(), 2u);
    // The signals at 0, 50, 100 and 150 ms each come within 200 ms of the previous one, so this is
    // one burst, reloaded at 150 + 200.
    EXPECT_EQ(calls[0].first, 350ms);
    // The signal at 1199 ms falls inside the window opened at 1000 ms, so the reload waits until
    // 1199 + 200.
    EXPECT_EQ(calls[1].first, 1399ms);
    EXPECT_EQ(calls[0].second, "en");
}

TEST(Debounce, ClosingDuringABurstEndsWithoutReload) {
    // After the signal at 10 ms the deadline is 210 ms, but no signals remain and closes_mid_burst
    // is set, so the loop ends before that reload.
    auto clock = std::make_shared<ScriptedClock>(std::deque<std::chrono::milliseconds>{0ms, 10ms});
    clock->closes_mid_burst = true;
    int calls = 0;
    auto [sender, receiver] = zc::change_channel();
    zc::debounce_loop(std::move(receiver), [&](zc::ZirenConfig) { ++calls; }, {200ms, clock});
    EXPECT_EQ(calls, 0);
}

TEST(Channel, ClosesWithTheLastSenderAfterPendingSignals) {
    auto [sender, receiver] = zc::change_channel();
    // A second sender, so the channel stays open until both are gone.
    zc::ChangeSender copy = sender;
    EXPECT_TRUE(copy.send());
    { auto gone = std::move(sender); }
    // The signal sent before the first sender was dropped is still delivered; the copy keeps the
    // channel open, so the next wait times out rather than closing.
    EXPECT_EQ(receiver.recv_until(Clock::now() + 1ms), zc::RecvStatus::Signal);
    EXPECT_EQ(receiver.recv_until(Clock::now() + 1ms), zc::RecvStatus::Timeout);
    { auto gone = std::move(copy); }
    // With the last sender gone and nothing queued, a wait with no deadline returns Closed instead
    // of blocking.
    EXPECT_EQ(receiver.recv(), zc::RecvStatus::Closed);
}

TEST(Handler, FiltersByNameAndKind) {
    auto [sender, receiver] = zc::change_channel();
    auto handler = zc::change_handler(sender, "config.json");
    // The two that pass are Modify events carrying config.json, in the second case after a .tmp
    // path. The rest show that Access and Other kinds, a name differing only in case, an empty
    // path list and another file's name all send nothing.
    const zc::WatchEvent events[] = {
        {zc::WatchEventKind::Modify, {"/d/config.json"}},                        // passes
        {zc::WatchEventKind::Modify, {"/d/config.json.tmp", "/d/config.json"}},  // passes
        {zc::WatchEventKind::Access, {"/d/config.json"}},
        {zc::WatchEventKind::Other, {"/d/config.json"}},
        {zc::WatchEventKind::Create, {"/d/Config.json"}},
        {zc::WatchEventKind::Remove, {}},
        {zc::WatchEventKind::Remove, {"/d/credenciales.json"}},
    };
    // Every call here has an event and no error.
    for (const auto& e : events) handler(&e, nullptr);
    int signals = 0;
    while (receiver.recv_until(Clock::now()) == zc::RecvStatus::Signal) ++signals;
    EXPECT_EQ(signals, 2);

    std::vector<zc::Warning> warnings;
    zc::set_warning_sink([&](const zc::Warning& w) { warnings.push_back(w); });
    const std::string error = "desbordado";
    handler(nullptr, &error);
    zc::set_warning_sink({});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "ziren-config: watcher error");
    EXPECT_EQ(warnings[0].fields[0], (std::pair<std::string, std::string>{"error", "desbordado"}));
    EXPECT_EQ(receiver.recv_until(Clock::now()), zc::RecvStatus::Timeout);
}

TEST(LayerWatcher, PathErrors) {
    auto [sender, receiver] = zc::change_channel();
    auto no_parent = zc::spawn_layer_watcher("config.json", sender, true);
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().display(), "io: config path sin parent");
    auto absent = zc::spawn_layer_watcher(root() / "no-existe" / "x.json", sender, false);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().display(), "io: directorio de capa de sistema ausente");
    EXPECT_EQ(absent.error().code, std::errc::no_such_file_or_directory);
}

// SetUp has removed the directory, so the watcher starts with it absent.
TEST_F(Vigia, BurstOfWritesGivesOneCallbackAfterTheQuietPeriod) {
    auto watcher = spawn(200ms);
    EXPECT_TRUE(fs::is_directory(dir()));  // created by the watcher
    EXPECT_TRUE(watcher.has_thread());
    EXPECT_EQ(watcher.directory_watchers(), 2u);
    // Taken before each write begins, so that no event of the write can precede it.
    Clock::time_point last;
    // Five writes 20 ms apart all fall within one 200 ms quiet period, so they form a single
    // burst.
    for (int i = 0; i < 5; ++i) {
        last = Clock::now();
        write("config.json", "{\"lang\": \"l" + std::to_string(i) + "\"}");
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(recorder->wait_for(1, 5s));
    // Twice the quiet period after the first callback, long enough for any second one to show up.
    std::this_thread::sleep_for(400ms);
    std::lock_guard lock(recorder->mutex);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_GE(recorder->calls[0].first - last, 200ms);
    // The reload reads the file as it was after the last write.
    EXPECT_EQ(recorder->calls[0].second.lang, "l4");
}

// The layer files' filters on the watcher's own thread: the events of other names send no
// signal. A marker file written after them is the event that proves they were all handled.
TEST_F(Vigia, CredentialsAndOtherNamesGiveNone) {
    fs::create_directories(dir());
    auto [sender, receiver] = zc::change_channel();
    const zc::WatchHandler capas[] = {zc::change_handler(sender, "config.json"),
                                      zc::change_handler(sender, "context.json")};
    std::promise<void> marca;
    auto vista = marca.get_future();
    // dada keeps set_value from running twice; a second call on a std::promise throws.
    bool dada = false;
    // The watcher is declared after capas, marca and dada, so it is destroyed before the locals
    // its callback refers to.
    auto watcher = zc::DirWatcher::create([&](const zc::WatchEvent* e, const std::string* error) {
        for (const auto& capa : capas) capa(e, error);
        if (e && !dada && !e->paths.empty() && e->paths.back().filename() == "marca") {
            dada = true;
            marca.set_value();
        }
    });
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(dir()));
    // None of these names matches config.json or context.json exactly, and notas.txt is also
    // removed.
    write("credenciales.json", R"({"token": "t"})");
    write("Config.json", "{}");
    write("config.json.tmp", "{}");
    write("notas.txt", "x");
    fs::remove(dir() / "notas.txt");
    write("marca", "x");
    ASSERT_EQ(vista.wait_for(5s), std::future_status::ready);
    // A signal from any earlier event would be queued by now.
    EXPECT_EQ(receiver.recv_until(Clock::now()), zc::RecvStatus::Timeout);
}

TEST_F(Vigia, SaveThroughRenameIsSeen) {
    auto watcher = spawn(30ms);
    zc::ZirenConfig c;
    c.lang = "en";
    ASSERT_TRUE(c.save());
    ASSERT_TRUE(recorder->wait_for(1, 5s));
    // Five quiet periods with no second callback show that the save's events made a single burst.
    std::this_thread::sleep_for(150ms);
    std::lock_guard lock(recorder->mutex);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].second.lang, "en");
}

TEST_F(Vigia, RemovingTheContextFileReloadsWithoutIt) {
    fs::create_directories(dir());
    write("context.json", R"({"accent": "rojo"})");
    auto watcher = spawn(30ms);
    fs::remove(dir() / "context.json");
    ASSERT_TRUE(recorder->wait_for(1, 5s));
    std::lock_guard lock(recorder->mutex);
    // This is the value a reload gives once context.json is absent.
    EXPECT_EQ(recorder->calls[0].second.accent, "tolmer");
}

// Watcher errors as the installed sink receives them.
struct Avisos {
    std::mutex mutex;
    std::vector<std::string> errors;
    Avisos() {
        // Only the error field of watcher-error warnings is kept. The sink captures this, so the
        // destructor uninstalls it.
        zc::set_warning_sink([this](const zc::Warning& w) {
            std::lock_guard lock(mutex);
            for (const auto& [k, v] : w.fields)
                if (w.message == "ziren-config: watcher error" && k == "error") errors.push_back(v);
        });
    }
    ~Avisos() { zc::set_warning_sink(nullptr); }
    bool any(const std::string& part) {
        std::lock_guard lock(mutex);
        for (const auto& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Vigia, ARemovedDirectoryIsWatchedAgainWhenItComesBack) {
    Avisos avisos;
    auto watcher = spawn(30ms);
    fs::remove_all(dir());
    // This polls for at most 100 × 10 ms for the warning that the directory disappeared.
    for (int i = 0; i < 100 && !avisos.any("desaparecido"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(avisos.any("desaparecido"));
    // The removal may already have produced callbacks, so the count the watcher must get past is
    // taken here.
    const std::size_t antes = recorder->count();
    fs::create_directories(dir());
    write("config.json", R"({"lang": "vuelto"})");
    ASSERT_TRUE(recorder->wait_for(antes + 1, 5s));
    {
        std::lock_guard lock(recorder->mutex);
        EXPECT_EQ(recorder->calls.back().second.lang, "vuelto");
    }
    // And later changes are seen too.
    std::this_thread::sleep_for(100ms);
    const std::size_t despues = recorder->count();
    write("config.json", R"({"lang": "otra"})");
    ASSERT_TRUE(recorder->wait_for(despues + 1, 5s));
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->calls.back().second.lang, "otra");
}

TEST_F(Vigia, AFailedWaitIsReportedAndTheWatchGoesOn) {
    Avisos avisos;
    zc::prueba::fallar_esperas(2);
    auto watcher = spawn(30ms);
    // The watcher is expected to report a failed poll and then keep watching, which the write
    // below checks.
    for (int i = 0; i < 100 && !avisos.any("poll"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(avisos.any("poll"));
    write("config.json", R"({"lang": "sigue"})");
    ASSERT_TRUE(recorder->wait_for(1, 5s));
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->calls.back().second.lang, "sigue");
}

TEST_F(Vigia, ThreadCarriesItsNameAndEndsWhenDropped) {
    // The weak_ptr observes the recorder without keeping it alive.
    std::weak_ptr<Recorder> held = recorder;
    {
        auto watcher = spawn(30ms);
        // The thread names itself once it runs.
        bool named = false;
        const auto limit = Clock::now() + 5s;
        while (!named && Clock::now() < limit) {
            for (const auto& task : fs::directory_iterator("/proc/self/task")) {
                std::ifstream comm(task.path() / "comm");
                std::string name;
                std::getline(comm, name);
                // Linux keeps at most 15 characters of a thread's name in comm, so the name is
                // matched as it is stored there.
                named = named || name == "ziren-config-de";
            }
            if (!named) std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(named);
    }
    // Once the watcher is gone and this reference is dropped, expiry shows that the thread
    // released the callback and its copy of the recorder.
    recorder.reset();  // the callback, on the thread, holds the last reference
    const auto limit = Clock::now() + 5s;
    while (!held.expired() && Clock::now() < limit) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(held.expired());
}
