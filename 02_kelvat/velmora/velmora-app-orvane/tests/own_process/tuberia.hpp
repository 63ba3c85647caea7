#pragma once
// What the tests that run children read back from them through a pipe.
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velmora_pruebas {

// Everything the child wrote until it closed its end (or died).
inline std::string leer_todo(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace velmora_pruebas
