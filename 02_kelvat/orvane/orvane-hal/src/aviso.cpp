#include "orvane_hal/aviso.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace orvane_hal::aviso {

bool enmudecido() {
    return ENMUDECIDO.load(std::memory_order_relaxed);
}

void escribir(std::string_view message) {
    if (enmudecido()) return;
    std::string line(message);
    line.push_back('\n');
    // A broken pipe must come back as an error, not end the process: hold SIGPIPE for
    // this thread during the write and take away the one it may have raised.
    sigset_t pipe_set, previous_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &previous_mask);

    flockfile(stderr);
    errno = 0;
    size_t written = fwrite_unlocked(line.data(), 1, line.size(), stderr);
    bool broken = false;
    if (written != line.size() || fflush_unlocked(stderr) != 0) broken = errno == EPIPE;
    clearerr_unlocked(stderr);
    funlockfile(stderr);

    if (broken) {
        ENMUDECIDO.store(true, std::memory_order_relaxed);
        if (!already_pending) {
            timespec zero{0, 0};
            sigtimedwait(&pipe_set, nullptr, &zero);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace orvane_hal::aviso
