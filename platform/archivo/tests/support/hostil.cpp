/*
 * Implements the damage cases the header declares and the tools the tests use to observe them.
 * romper turns a file under a root into a FIFO, a link to /dev/zero, a directory, an oversized
 * sparse file, or a truncated or altered copy, or moves its parent directory behind a link. foto
 * records a tree so a test can compare it before and after an operation, and a_tiempo bounds a
 * call that might hang.
 */
#include "support/hostil.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

namespace hostil {

namespace fs = std::filesystem;

namespace {

std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Truncating matters: the Truncado case writes back a shorter string, and without trunc the old
// tail would stay.
void escribir(const fs::path& p, const std::string& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

}  // namespace

const char* nombre(Caso c) {
    switch (c) {
        case Caso::Fifo:
            return "FIFO";
        case Caso::DevZero:
            return "enlace a /dev/zero";
        case Caso::Directorio:
            return "directorio";
        case Caso::Grande:
            return "demasiado grande";
        case Caso::Truncado:
            return "truncado";
        case Caso::ByteCambiado:
            return "byte cambiado";
        case Caso::PadreEnlazado:
            return "directorio enlazado";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

bool romper(const fs::path& raiz, const fs::path& relativa, Caso c, std::size_t maximo,
            const fs::path& fuera) {
    const fs::path p = raiz / relativa;
    switch (c) {
        case Caso::Fifo:
            fs::remove(p);
            EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
            return true;
        case Caso::DevZero:
            fs::remove(p);
            fs::create_symlink("/dev/zero", p);
            return true;
        case Caso::Directorio:
            fs::remove(p);
            fs::create_directories(p / "dentro");
            return true;
        case Caso::Grande: {
            // Without O_TRUNC, ftruncate grows the file to one byte past the limit, e.g. maximo
            // 1024 gives 1025 bytes.
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
            EXPECT_GE(fd, 0) << p;
            EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(maximo + 1)), 0);
            ::close(fd);
            return true;
        }
        case Caso::Truncado: {
            std::string b = leer(p);
            // Halves the length, e.g. 10 bytes become 5; an empty file stays empty.
            b.resize(b.size() / 2);
            escribir(p, b);
            return true;
        }
        case Caso::ByteCambiado: {
            std::string b = leer(p);
            if (b.empty()) return false;
            // Flips bit 0x40 of the middle byte, e.g. 'a' (0x61) becomes '!' (0x21), so the size
            // stays the same.
            b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40);
            escribir(p, b);
            return true;
        }
        case Caso::PadreEnlazado: {
            // The root is where the user put it; only the directories below it count.
            if (!relativa.has_parent_path()) return false;
            const fs::path padre = raiz / relativa.parent_path();
            const fs::path copia = fuera / relativa.parent_path();
            fs::create_directories(copia.parent_path());
            // The copy is made before the removal, so the link then leads to the same contents,
            // now outside raiz.
            fs::copy(padre, copia, fs::copy_options::recursive);
            fs::remove_all(padre);
            fs::create_directory_symlink(copia, padre);
            return true;
        }
    }
    return false;
}

std::map<std::string, std::string> foto(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Any error ends the walk quietly, which is why a missing dir yields an empty map.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // symlink_status records a link by its own kind, not by its target's.
        const auto s = it->symlink_status();
        const std::string k = fs::relative(it->path(), dir).string();
        out[k] = fs::is_regular_file(s) ? leer(it->path())
                                        : "<" + std::to_string(static_cast<int>(s.type())) + ">";
    }
    return out;
}

bool a_tiempo(std::function<void()> f, std::chrono::milliseconds plazo) {
    auto hecho = std::make_shared<std::promise<void>>();
    auto futuro = hecho->get_future();
    // The shared promise keeps the detached thread valid after the wait has given up and returned.
    std::thread([hecho, f = std::move(f)] {
        f();
        hecho->set_value();
    }).detach();
    return futuro.wait_for(plazo) == std::future_status::ready;
}

}  // namespace hostil
