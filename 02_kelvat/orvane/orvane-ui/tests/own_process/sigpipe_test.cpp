// A line to a standard error whose reader is gone must not end the process: SIGPIPE is
// ignored process-wide, so that the lines libraries write straight to standard error (not
// through the warning writer, which guards its own) fail with EPIPE instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/app.hpp"

namespace {

// Runs in a child whose standard error is a pipe with no reader; its exit status.
int with_closed_stderr(bool ignore) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int p[2];
        if (::pipe(p) != 0) ::_exit(10);
        ::close(p[0]);
        ::dup2(p[1], 2);
        // Whatever this test was started with, the default first.
        ::signal(SIGPIPE, SIG_DFL);
        if (ignore) orvane_ui::eventloop::ignore_sigpipe();
        std::fputs("[over] una línea sin lector\n", stderr);
        std::fflush(stderr);
        orvane_hal::aviso::escribir("orvane-ui · y otra");
        ::_exit(0);
    }
    int state = 0;
    ::waitpid(pid, &state, 0);
    return state;
}

TEST(Sigpipe, AClosedStderrDoesNotEndTheProcess) {
    const int without = with_closed_stderr(false);
    ASSERT_TRUE(WIFSIGNALED(without) && WTERMSIG(without) == SIGPIPE)
        << "el caso sin arreglo no muere";
    const int with = with_closed_stderr(true);
    ASSERT_TRUE(WIFEXITED(with));
    EXPECT_EQ(WEXITSTATUS(with), 0);
}

}  // namespace
