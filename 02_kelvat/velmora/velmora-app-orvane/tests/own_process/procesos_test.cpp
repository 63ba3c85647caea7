// Several processes on one store at once: two members' actions from two processes, and the
// community's tool writing a store while the program acts on it. Everything acknowledged is
// stored; nothing is written over another process's change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tuberia.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace velmora_app_orvane::modelo;

constexpr int RONDAS = 4;
constexpr int ASISTENCIAS = 25;

class Procesos : public ::testing::Test {
  protected:
    void SetUp() override {
        char plantilla[] = "/tmp/velmora-procesos-XXXXXX";
        ASSERT_NE(::mkdtemp(plantilla), nullptr);
        raiz = plantilla;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }
    fs::path raiz;
};

using velmora_pruebas::leer_todo;

const std::string ALIAS[] = {"ana", "beto"};

// `hacer(d, alias, fd)` run for ana and beto in two processes that start at the same instant;
// what each acknowledged on its pipe, counted by line.
using Confirmado = std::map<std::string, int>;
using Hacer = void (*)(const fs::path& d, const std::string& alias, int fd);

std::vector<Confirmado> a_la_vez(const fs::path& d, Hacer hacer) {
    std::vector<Confirmado> confirmado(2);
    int arranque[2];
    EXPECT_EQ(::pipe(arranque), 0);
    int tubos[2][2];
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(::pipe(tubos[i]), 0);
        pids[i] = ::fork();
        EXPECT_GE(pids[i], 0);
        if (pids[i] == 0) {
            ::close(arranque[1]);
            ::close(tubos[i][0]);
            char c;
            (void)!::read(arranque[0], &c, 1);  // both start together
            hacer(d, ALIAS[i], tubos[i][1]);
            ::_exit(0);
        }
        ::close(tubos[i][1]);
    }
    ::close(arranque[0]);
    ::close(arranque[1]);  // both read end-of-file at once: the start signal
    for (int i = 0; i < 2; ++i) {
        std::istringstream lineas(leer_todo(tubos[i][0]));
        ::close(tubos[i][0]);
        for (std::string l; std::getline(lineas, l);) ++confirmado[i][l];
        int estado = 0;
        EXPECT_EQ(::waitpid(pids[i], &estado, 0), pids[i]);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    return confirmado;
}

void decir(int fd, const char* l) {
    (void)!::write(fd, l, std::strlen(l));
}

// One member's meeting, as fast as it goes: presence many times over, an open vote, a vote by
// envelope and its opening. A line acknowledges each action that succeeded.
void miembro(const fs::path& d, const std::string& alias, int fd) {
    for (int i = 0; i < ASISTENCIAS; ++i)
        if (asistir(d, alias)) decir(fd, "A\n");
    if (votar(d, alias, "1", 0)) decir(fd, "V\n");
    if (votar(d, alias, "2", 1)) decir(fd, "S\n");
    if (abrir_sobre(d, alias, "2")) decir(fd, "O\n");
}

TEST_F(Procesos, DosMiembrosDesdeDosProcesosNoPierdenNada) {
    for (int ronda = 0; ronda < RONDAS; ++ronda) {
        SCOPED_TRACE("ronda " + std::to_string(ronda));
        const fs::path d = raiz / ("v" + std::to_string(ronda));
        ASSERT_TRUE(velmora_muestra::escribir_muestra(d).has_value());
        const auto confirmado = a_la_vez(d, miembro);
        if (HasFailure()) return;

        velmora_store::Almacen a{d};
        const auto asamblea = a.asamblea(*a.actual());
        ASSERT_TRUE(asamblea) << asamblea.error();
        const auto& votos = asamblea->deliberaciones[0].votacion.abierta()->sufragios;
        const auto& secreta = *asamblea->deliberaciones[1].votacion.secreta();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(ALIAS[i]);
            auto c = confirmado[i];
            // Every action succeeded (none was kept waiting past the lock's bound)...
            EXPECT_EQ(c["A"], ASISTENCIAS);
            EXPECT_EQ(c["V"], 1);
            EXPECT_EQ(c["S"], 1);
            EXPECT_EQ(c["O"], 1);
            // ...and everything acknowledged is stored.
            const auto id = a.keypair(ALIAS[i])->identity_id();
            const auto de = [&](const auto& lista) {
                return std::count_if(lista.begin(), lista.end(),
                                     [&](const auto& x) { return x.votante == id; });
            };
            EXPECT_EQ(
                std::count_if(asamblea->asistencia.sigs.begin(), asamblea->asistencia.sigs.end(),
                              [&](const auto& s) { return s.signer == id; }),
                ASISTENCIAS);
            EXPECT_EQ(de(votos), 1);
            EXPECT_EQ(de(secreta.compromisos), 1);
            EXPECT_EQ(de(secreta.aperturas), 1);
        }
        const Modelo m = cargar_en(d, 2, std::nullopt);
        EXPECT_EQ(m.presentes, 2u);
        EXPECT_EQ(m.puntos[0].a_favor, 2u);
        EXPECT_EQ(m.puntos[1].en_contra, 2u);
        if (HasFailure()) return;
    }
}

// Each member signs the same minutes this many times (repeats are kept) and enters them in
// the book this many times.
constexpr int FIRMAS = 10;
constexpr int ASIENTOS = 3;

void firma(const fs::path& d, const std::string& alias, int fd) {
    for (int i = 0; i < FIRMAS; ++i)
        if (firmar(d, alias)) decir(fd, "F\n");
}

void asienta(const fs::path& d, const std::string& alias, int fd) {
    for (int i = 0; i < ASIENTOS; ++i)
        if (asentar(d, alias)) decir(fd, "L\n");
}

// The minutes signed, then entered in the book, by two members' processes at once: every
// signature and every entry acknowledged is stored, and each entry's head is in the witness.
TEST_F(Procesos, DosMiembrosFirmanYAsientanALaVez) {
    for (int ronda = 0; ronda < RONDAS; ++ronda) {
        SCOPED_TRACE("ronda " + std::to_string(ronda));
        const fs::path d = raiz / ("f" + std::to_string(ronda));
        ASSERT_TRUE(velmora_muestra::escribir_muestra(d).has_value());
        for (const auto& alias : ALIAS) ASSERT_TRUE(asistir(d, alias));
        ASSERT_TRUE(cerrar(d, 0));
        velmora_store::Almacen a{d};
        const auto id = *a.actual();

        const auto firmaron = a_la_vez(d, firma);
        if (HasFailure()) return;
        const auto acta = a.acta(id);
        ASSERT_TRUE(acta) << acta.error();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(ALIAS[i]);
            EXPECT_EQ(firmaron[i].count("F") ? firmaron[i].at("F") : 0, FIRMAS);
            const auto yo = a.keypair(ALIAS[i])->identity_id();
            EXPECT_EQ(std::count_if(acta->firmas.sigs.begin(), acta->firmas.sigs.end(),
                                    [&](const auto& s) { return s.signer == yo; }),
                      FIRMAS);
        }

        const auto entradas = a.libro()->longitud();
        const auto asentaron = a_la_vez(d, asienta);
        if (HasFailure()) return;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(asentaron[i].count("L") ? asentaron[i].at("L") : 0, ASIENTOS) << ALIAS[i];
        const auto libro = a.libro();
        ASSERT_TRUE(libro) << libro.error();
        EXPECT_EQ(libro->longitud(), entradas + 2 * ASIENTOS);
        const auto vistas = cabezas(a);
        ASSERT_EQ(vistas.size(), std::size_t{2 * ASIENTOS});
        EXPECT_EQ(vistas.back().altura, libro->longitud());
        const Modelo m = cargar_en(d, 4, std::nullopt);
        EXPECT_TRUE(m.libro_verde) << m.veredicto_libro;
        EXPECT_TRUE(m.acta_asentada);
        EXPECT_EQ(m.actas.size(), std::size_t{2 * ASIENTOS});
        if (HasFailure()) return;
    }
}

// Runs the community's tool on `d` in the background.
pid_t lanzar_muestra(const fs::path& d) {
    std::vector<std::string> args = {VELMORA_MUESTRA_BIN, d.string()};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acciones);
    return pid;
}

// Two runs of the tool on one new directory while a member keeps marking presence: one run
// writes the store and the other refuses (exit 2: the directory is no longer empty), and no
// presence the program acknowledged is lost to a run that overwrote the assembly.
TEST_F(Procesos, LaMuestraYLaAccionNoSePisan) {
    for (int ronda = 0; ronda < RONDAS; ++ronda) {
        SCOPED_TRACE("ronda " + std::to_string(ronda));
        const fs::path d = raiz / ("w" + std::to_string(ronda));
        const pid_t pids[] = {lanzar_muestra(d), lanzar_muestra(d)};
        int confirmadas = 0;
        int terminados = 0;
        int exitos = 0;
        // Presence until both runs are over, and a few times after.
        for (int despues = 0; despues < 3;) {
            if (asistir(d, "ana")) ++confirmadas;
            if (terminados < 2) {
                for (const pid_t pid : pids) {
                    int estado = 0;
                    const pid_t r = ::waitpid(pid, &estado, WNOHANG);
                    if (r == pid) {
                        ++terminados;
                        ASSERT_TRUE(WIFEXITED(estado));
                        if (WEXITSTATUS(estado) == 0)
                            ++exitos;
                        else
                            EXPECT_EQ(WEXITSTATUS(estado), 2);
                    }
                }
            } else {
                ++despues;
            }
        }
        EXPECT_EQ(exitos, 1);
        velmora_store::Almacen a{d};
        const auto asamblea = a.asamblea(*a.actual());
        ASSERT_TRUE(asamblea) << asamblea.error();
        EXPECT_EQ(asamblea->asistencia.sigs.size(), static_cast<std::size_t>(confirmadas));
        EXPECT_GE(confirmadas, 3);
        if (HasFailure()) return;
    }
}

}  // namespace
