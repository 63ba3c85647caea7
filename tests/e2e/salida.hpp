#pragma once
// What a shell command writes to standard output (the tools the end-to-end tests drive).
#include <cstdio>
#include <string>

namespace e2e {

inline std::string salida(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

}  // namespace e2e
