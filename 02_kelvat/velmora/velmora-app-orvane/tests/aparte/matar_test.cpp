// A child process performs actions on a store without pause and is killed with SIGKILL at a
// random moment, hundreds of times over. After each kill the store loads cleanly, every file
// decodes, and everything the child acknowledged (it writes one line to a pipe after each
// action that returned success) is still there.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "format/cable.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora_app_orvane::modelo;

constexpr int MUERTES = 500;

// What the store holds of each kind of change.
struct Cuenta {
    std::size_t asistencias = 0, sufragios = 0, firmas = 0, entradas = 0, cabezas = 0;
};

void decir(int fd, const std::string& linea) {
    // One short line is one atomic write to a pipe.
    (void)!::write(fd, linea.data(), linea.size());
}

// The child: the actions in turn, from a point of the round its seed picks, forever; killed
// from outside.
[[noreturn]] void hijo(const fs::path& d, int fd, unsigned semilla) {
    for (unsigned vuelta = semilla;; ++vuelta) {
        switch (vuelta % 5) {
            case 0:
                if (asistir(d, "caro")) decir(fd, "A\n");
                break;
            case 1:
                // Only the first vote of a member on a point is taken; later ones are refused.
                if (votar(d, "caro", "1", static_cast<std::uint8_t>(vuelta % 3))) decir(fd, "V\n");
                break;
            case 2:
                if (firmar(d, "caro")) decir(fd, "F\n");
                break;
            case 3: {
                std::string cuerpo =
                    "cuerpo " + std::to_string(semilla) + "/" + std::to_string(vuelta);
                velmora_store::Almacen a{d};
                auto h = a.cas_guardar(platform::record::ByteView(
                    reinterpret_cast<const std::uint8_t*>(cuerpo.data()), cuerpo.size()));
                if (h) decir(fd, "C " + velmora_store::hex(*h) + "\n");
                break;
            }
            default:
                // Entering the book is the slowest action: every other round.
                if (vuelta % 10 == 4 && asentar(d, "ana")) decir(fd, "S\n");
                break;
        }
    }
}

std::string leer_todo(int fd) {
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

TEST(Matar, TrasCadaSigkillElVastryCargaYNoFaltaNadaConfirmado) {
    char plantilla[] = "/tmp/velmora-matar-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    const fs::path raiz = plantilla;
    const fs::path d = raiz / "v";
    ASSERT_TRUE(velmora_muestra::escribir_muestra(d, 0).has_value());
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(asistir(d, a));
    ASSERT_TRUE(cerrar(d, 0));
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(firmar(d, a));

    Cuenta confirmado;
    {
        velmora_store::Almacen a{d};
        const auto id = *a.actual();
        confirmado.asistencias = a.asamblea(id)->asistencia.sigs.size();
        confirmado.firmas = a.acta(id)->firmas.sigs.size();
        confirmado.entradas = a.libro()->longitud();
    }
    const Cuenta al_empezar = confirmado;
    std::set<std::string> cuerpos;
    std::mt19937 azar(20261213);

    for (int muerte = 0; muerte < MUERTES; ++muerte) {
        SCOPED_TRACE("muerte " + std::to_string(muerte));
        int tubo[2];
        ASSERT_EQ(::pipe(tubo), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(tubo[0]);
            hijo(d, tubo[1], static_cast<unsigned>(muerte));
        }
        ::close(tubo[1]);
        // Once the child has got one action done, it dies at a random moment of the next ones:
        // on a slow disk a fixed delay could kill every child before its first fsync.
        pollfd espera{tubo[0], POLLIN, 0};
        (void)::poll(&espera, 1, 10000);
        ::usleep(static_cast<useconds_t>(azar() % 10000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int estado = 0;
        ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);

        std::istringstream lineas(leer_todo(tubo[0]));
        ::close(tubo[0]);
        for (std::string l; std::getline(lineas, l);) {
            if (l == "A") ++confirmado.asistencias;
            if (l == "V") ++confirmado.sufragios;
            if (l == "F") ++confirmado.firmas;
            if (l == "S") ++confirmado.entradas, ++confirmado.cabezas;
            if (l.rfind("C ", 0) == 0) cuerpos.insert(l.substr(2));
        }

        // The store loads as a whole, with nothing to report.
        const Modelo m = cargar_en(d, 2, std::nullopt);
        ASSERT_EQ(m.estado, "");
        ASSERT_TRUE(m.hay_asamblea && m.hay_acta && m.hay_libro && m.libro_verde);

        // Every file decodes, and holds at least what was acknowledged.
        velmora_store::Almacen a{d};
        ASSERT_TRUE(a.constitucion());
        ASSERT_TRUE(a.padron());
        const auto id = a.actual();
        ASSERT_TRUE(id);
        const auto asamblea = a.asamblea(*id);
        ASSERT_TRUE(asamblea) << asamblea.error();
        EXPECT_GE(asamblea->asistencia.sigs.size(), confirmado.asistencias);
        EXPECT_GE(asamblea->deliberaciones[0].votacion.abierta()->sufragios.size(),
                  confirmado.sufragios);
        const auto acta = a.acta(*id);
        ASSERT_TRUE(acta) << acta.error();
        EXPECT_GE(acta->firmas.sigs.size(), confirmado.firmas);
        const auto libro = a.libro();
        ASSERT_TRUE(libro) << libro.error();
        EXPECT_GE(libro->longitud(), confirmado.entradas);
        std::string fallo;
        EXPECT_GE(cabezas(a, &fallo).size(), confirmado.cabezas);
        EXPECT_EQ(fallo, "");
        for (const auto& nombre :
             platform::archivo::listar(d, "cas").value_or(std::vector<std::string>{})) {
            if (nombre.front() == '.') continue;  // a temporary file the kill left behind
            const auto h = velmora_store::deshex(nombre);
            ASSERT_TRUE(h) << nombre;
            EXPECT_TRUE(a.cas_leer(*h)) << nombre;
        }
        for (const auto& hx : cuerpos) EXPECT_TRUE(a.cas_leer(*velmora_store::deshex(hx))) << hx;
        if (::testing::Test::HasFailure()) break;
    }
    // The children did get work done between the kills.
    EXPECT_GT(confirmado.asistencias, al_empezar.asistencias);
    EXPECT_GT(confirmado.sufragios, al_empezar.sufragios);
    EXPECT_GT(confirmado.firmas, al_empezar.firmas);
    EXPECT_GT(confirmado.entradas, al_empezar.entradas);
    EXPECT_FALSE(cuerpos.empty());
    std::error_code ec;
    fs::remove_all(raiz, ec);
}

}  // namespace
