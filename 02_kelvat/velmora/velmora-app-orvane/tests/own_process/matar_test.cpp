// A child process performs actions on a store without pause and is killed with SIGKILL at a
// random moment, hundreds of times over: first while the assembly is open (presence, an open
// vote, votes by envelope of one member after another, content-store bodies), then once its
// minutes exist (signatures, book entries, and presence and votes that must be refused). After
// each kill the store loads cleanly, every file decodes, everything the child acknowledged (it
// writes one line to a pipe after each action that returned success) is still there, and a
// member can vote again on a point exactly when the assembly holds no ballot of theirs on it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "format/cable.hpp"
#include "tuberia.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora_app_orvane::modelo;

constexpr int MUERTES_POR_FASE = 250;
// Voters by envelope, one after another, so that votes go on being cast (and cut short) all
// through the first phase; seeds are kept this many ahead of the votes stored.
constexpr std::size_t VOTANTES_POR_DELANTE = 64;

std::string votante(std::size_t k) {
    return "m" + std::to_string(k);
}

// What the store holds of each kind of change.
struct Cuenta {
    std::size_t asistencias = 0, firmas = 0, entradas = 0, cabezas = 0;
};

void decir(int fd, const std::string& linea) {
    // One short line is one atomic write to a pipe.
    (void)!::write(fd, linea.data(), linea.size());
}

void guardar_cuerpo(const fs::path& d, int fd, unsigned semilla, unsigned vuelta) {
    const std::string cuerpo = "cuerpo " + std::to_string(semilla) + "/" + std::to_string(vuelta);
    auto h = velmora_store::Almacen{d}.cas_guardar(platform::record::ByteView(
        reinterpret_cast<const std::uint8_t*>(cuerpo.data()), cuerpo.size()));
    if (h) decir(fd, "C " + velmora_store::hex(*h) + "\n");
}

// The child while the assembly is open: the actions in turn, from a point of the round its
// seed picks, forever. Only a member's first vote on a point is taken; later ones are refused.
// The envelope voters take turns from the first who has no commitment stored yet.
[[noreturn]] void hijo_abierta(const fs::path& d, int fd, unsigned semilla) {
    std::size_t siguiente = 0;
    {
        velmora_store::Almacen a{d};
        if (auto asamblea = a.asamblea(*a.actual()))
            siguiente = asamblea->deliberaciones[1].votacion.secreta()->compromisos.size();
    }
    for (unsigned vuelta = semilla;; ++vuelta) {
        switch (vuelta % 4) {
            case 0:
                if (asistir(d, "caro")) decir(fd, "A\n");
                break;
            case 1:
                if (votar(d, "caro", "1", static_cast<std::uint8_t>(vuelta % 3))) decir(fd, "V\n");
                break;
            case 2:
                if (votar(d, votante(siguiente), "2", static_cast<std::uint8_t>(vuelta % 3))) {
                    ++siguiente;
                    decir(fd, "E\n");
                }
                break;
            default:
                guardar_cuerpo(d, fd, semilla, vuelta);
        }
    }
}

// The child once the minutes exist; presence and votes must be refused ("X" if not).
[[noreturn]] void hijo_cerrada(const fs::path& d, int fd, unsigned semilla) {
    for (unsigned vuelta = semilla;; ++vuelta) {
        switch (vuelta % 5) {
            case 0:
                if (firmar(d, "caro")) decir(fd, "F\n");
                break;
            case 1:
                guardar_cuerpo(d, fd, semilla, vuelta);
                break;
            case 2:
                // Entering the book is the slowest action: every other round.
                if (vuelta % 10 == 2 && asentar(d, "ana")) decir(fd, "S\n");
                break;
            case 3:
                if (asistir(d, "caro")) decir(fd, "X\n");
                break;
            default:
                if (votar(d, "caro", "2", 0)) decir(fd, "X\n");
        }
    }
}

using velmora_pruebas::leer_todo;

// Starts a child, lets it get one action acknowledged, kills it at a random moment of the
// next ones and returns what it acknowledged. Waiting for the first acknowledgement, however
// long it takes, is what makes every child's work count: on a slow or loaded machine a fixed
// delay could kill every child before its first fsync.
std::string matar_uno(const std::function<void(int)>& hijo, std::mt19937& azar) {
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        ::close(tubo[0]);
        hijo(tubo[1]);
        ::_exit(0);
    }
    ::close(tubo[1]);
    pollfd espera{tubo[0], POLLIN, 0};
    EXPECT_EQ(::poll(&espera, 1, 120000), 1) << "the child acknowledged nothing in two minutes";
    ::usleep(static_cast<useconds_t>(azar() % 10000));
    EXPECT_EQ(::kill(pid, SIGKILL), 0);
    int estado = 0;
    EXPECT_EQ(::waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
    std::string lineas = leer_todo(tubo[0]);
    ::close(tubo[0]);
    return lineas;
}

// Every content-store file decodes, and every acknowledged body is there.
void cuerpos_enteros(const velmora_store::Almacen& a, const std::set<std::string>& cuerpos) {
    for (const auto& nombre :
         platform::archivo::listar(a.base, "cas").value_or(std::vector<std::string>{})) {
        if (nombre.front() == '.') continue;  // a temporary file the kill left behind
        const auto h = velmora_store::deshex(nombre);
        ASSERT_TRUE(h) << nombre;
        EXPECT_TRUE(a.cas_leer(*h)) << nombre;
    }
    for (const auto& hx : cuerpos) EXPECT_TRUE(a.cas_leer(*velmora_store::deshex(hx))) << hx;
}

class Matar : public ::testing::Test {
  protected:
    void SetUp() override {
        char plantilla[] = "/tmp/velmora-matar-XXXXXX";
        ASSERT_NE(::mkdtemp(plantilla), nullptr);
        raiz = plantilla;
        d = raiz / "v";
        ASSERT_TRUE(velmora_muestra::escribir_muestra(d, 0).has_value());
        caro = velmora_store::Almacen{d}.keypair("caro")->identity_id();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }

    std::size_t votos_de_caro(const velmora_core::Asamblea& a) const {
        const auto& s = a.deliberaciones[0].votacion.abierta()->sufragios;
        return static_cast<std::size_t>(
            std::count_if(s.begin(), s.end(), [&](const auto& x) { return x.votante == caro; }));
    }

    // What a vote reads, copied aside so that the children's rounds go on undisturbed: the
    // pointer, the assembly, the envelopes and the voters' seeds.
    fs::path copia_para_votar(std::initializer_list<std::string> votantes) {
        const fs::path copia = raiz / "copia";
        std::error_code ec;
        fs::remove_all(copia, ec);
        fs::create_directories(copia / "claves");
        fs::copy(d / "actual", copia / "actual");
        fs::copy(d / "asambleas", copia / "asambleas", fs::copy_options::recursive);
        if (fs::exists(d / "secretos"))
            fs::copy(d / "secretos", copia / "secretos", fs::copy_options::recursive);
        for (const auto& v : votantes)
            fs::copy(d / "claves" / (v + ".seed"), copia / "claves" / (v + ".seed"),
                     fs::copy_options::overwrite_existing);
        return copia;
    }

    // `alias` can vote on `clave` exactly when `ya_voto` is false.
    static void vota_si_y_solo_si_no_voto(const fs::path& copia, const std::string& alias,
                                          const char* clave, bool ya_voto) {
        const auto r = votar(copia, alias, clave, 1);
        if (!ya_voto) {
            EXPECT_TRUE(r.has_value()) << alias << " en " << clave << ": " << r.error();
        } else {
            ASSERT_FALSE(r.has_value()) << alias << " en " << clave;
            EXPECT_EQ(r.error(), "«" + alias + "» ya votó en el punto «" + std::string(clave) +
                                     "»: un voto por miembro");
        }
    }

    // Seeds for the envelope voters up to `n` (made as they are needed: every seed file
    // costs each load a key pair).
    void votantes_hasta(std::size_t n) {
        velmora_store::Almacen a{d};
        for (std::size_t k = ids.size(); k < n; ++k) {
            const auto semilla = format::cable::hash(votante(k));
            ASSERT_TRUE(a.guardar_semilla(votante(k), semilla).has_value());
            ids.push_back(keloma_core::identity::Keypair::from_seed(semilla).identity_id());
        }
    }

    fs::path raiz, d;
    keloma_core::identity::IdentityId caro{};
    std::vector<keloma_core::identity::IdentityId> ids;  // of the envelope voters, in turn
};

TEST_F(Matar, TrasCadaSigkillElVastryCargaYNoFaltaNadaConfirmado) {
    std::mt19937 azar(20261213);
    std::set<std::string> cuerpos;
    Cuenta confirmado;
    bool voto_confirmado = false;
    std::size_t sobres_confirmados = 0, sobres_sin_voto = 0;

    // The assembly open.
    votantes_hasta(VOTANTES_POR_DELANTE);
    for (int muerte = 0; muerte < MUERTES_POR_FASE; ++muerte) {
        SCOPED_TRACE("abierta, muerte " + std::to_string(muerte));
        std::istringstream lineas(
            matar_uno([&](int fd) { hijo_abierta(d, fd, static_cast<unsigned>(muerte)); }, azar));
        for (std::string l; std::getline(lineas, l);) {
            if (l == "A") ++confirmado.asistencias;
            if (l == "V") voto_confirmado = true;
            if (l == "E") ++sobres_confirmados;
            if (l.rfind("C ", 0) == 0) cuerpos.insert(l.substr(2));
        }
        const Modelo m = cargar_en(d, 2, std::nullopt);
        ASSERT_EQ(m.estado, "");
        ASSERT_TRUE(m.hay_asamblea && m.hay_libro && m.libro_verde && !m.hay_acta);

        velmora_store::Almacen a{d};
        const auto id = *a.actual();
        const auto asamblea = a.asamblea(id);
        ASSERT_TRUE(asamblea) << asamblea.error();
        EXPECT_GE(asamblea->asistencia.sigs.size(), confirmado.asistencias);
        // One open ballot at most, whatever was cut short.
        const std::size_t votos = votos_de_caro(*asamblea);
        EXPECT_LE(votos, 1u);

        // The commitments are those of the envelope voters in turn, each once, at least as
        // many as acknowledged; each has its envelope, which opens it.
        const auto& d2 = asamblea->deliberaciones[1];
        const auto& compromisos = d2.votacion.secreta()->compromisos;
        const std::size_t n = compromisos.size();
        ASSERT_GE(n, sobres_confirmados);
        ASSERT_LT(n, ids.size()) << "a child ran out of seeded voters";
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(compromisos[k].votante, ids[k]) << k;
            auto sobre = platform::archivo::leer(
                d, fs::path("secretos") / nombre_sobre(id, "2", votante(k)), 33);
            ASSERT_TRUE(sobre && sobre->size() == 33) << k;
            velmora_core::voto::Apertura ap;
            ap.votante = ids[k];
            ap.sentido = static_cast<velmora_core::voto::Sentido>((*sobre)[32] - 1);
            std::copy(sobre->begin(), sobre->begin() + 32, ap.sal.begin());
            EXPECT_TRUE(ap.abre(d2.propuesta, compromisos[k].compromiso)) << k;
        }
        // caro votes again on "1" exactly when there is no ballot of theirs. The last envelope
        // voter cannot vote again; the next one can, even when a vote of theirs was cut short
        // between its envelope and the assembly.
        if (platform::archivo::existe(d, fs::path("secretos") / nombre_sobre(id, "2", votante(n))))
            ++sobres_sin_voto;
        const fs::path copia =
            copia_para_votar({"caro", votante(n), n > 0 ? votante(n - 1) : votante(n)});
        vota_si_y_solo_si_no_voto(copia, "caro", "1", votos == 1);
        if (n > 0) vota_si_y_solo_si_no_voto(copia, votante(n - 1), "2", true);
        vota_si_y_solo_si_no_voto(copia, votante(n), "2", false);
        votantes_hasta(n + VOTANTES_POR_DELANTE);
        cuerpos_enteros(a, cuerpos);
        if (::testing::Test::HasFailure()) return;
    }
    // The children got work done: presence and envelopes acknowledged, and caro's open vote
    // stored (acknowledged or not: a child may die between storing its vote and saying so,
    // and a member votes once).
    std::printf("sobres confirmados: %zu; sobres sin su voto encontrados: %zu\n",
                sobres_confirmados, sobres_sin_voto);
    EXPECT_GT(confirmado.asistencias, 0u);
    EXPECT_GT(sobres_confirmados, 0u);
    {
        velmora_store::Almacen a{d};
        EXPECT_EQ(votos_de_caro(*a.asamblea(*a.actual())), 1u);
    }
    (void)voto_confirmado;

    // The minutes exist: from here on the assembly is never written again.
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(asistir(d, alias));
    ASSERT_TRUE(cerrar(d, 0));
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(firmar(d, alias));
    velmora_store::Almacen inicial{d};
    const auto id = *inicial.actual();
    const auto asamblea_cerrada = platform::archivo::leer(
        d, fs::path("asambleas") / velmora_store::hex(id), velmora_store::MAX_REGISTRO);
    ASSERT_TRUE(asamblea_cerrada);
    confirmado.firmas = inicial.acta(id)->firmas.sigs.size();
    confirmado.entradas = inicial.libro()->longitud();
    const Cuenta al_cerrar = confirmado;

    for (int muerte = 0; muerte < MUERTES_POR_FASE; ++muerte) {
        SCOPED_TRACE("cerrada, muerte " + std::to_string(muerte));
        std::istringstream lineas(
            matar_uno([&](int fd) { hijo_cerrada(d, fd, static_cast<unsigned>(muerte)); }, azar));
        for (std::string l; std::getline(lineas, l);) {
            EXPECT_NE(l, "X") << "a presence or a vote was taken after the minutes";
            if (l == "F") ++confirmado.firmas;
            if (l == "S") ++confirmado.entradas, ++confirmado.cabezas;
            if (l.rfind("C ", 0) == 0) cuerpos.insert(l.substr(2));
        }
        const Modelo m = cargar_en(d, 2, std::nullopt);
        ASSERT_EQ(m.estado, "");
        ASSERT_TRUE(m.hay_asamblea && m.hay_acta && m.hay_libro && m.libro_verde);

        velmora_store::Almacen a{d};
        ASSERT_TRUE(a.constitucion());
        ASSERT_TRUE(a.padron());
        EXPECT_EQ(platform::archivo::leer(d, fs::path("asambleas") / velmora_store::hex(id),
                                          velmora_store::MAX_REGISTRO)
                      .value_or(velmora_store::Bytes{}),
                  *asamblea_cerrada);
        const auto acta = a.acta(id);
        ASSERT_TRUE(acta) << acta.error();
        EXPECT_GE(acta->firmas.sigs.size(), confirmado.firmas);
        const auto libro = a.libro();
        ASSERT_TRUE(libro) << libro.error();
        EXPECT_GE(libro->longitud(), confirmado.entradas);
        std::string fallo;
        EXPECT_GE(cabezas(a, &fallo).size(), confirmado.cabezas);
        EXPECT_EQ(fallo, "");
        cuerpos_enteros(a, cuerpos);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(confirmado.firmas, al_cerrar.firmas);
    EXPECT_GT(confirmado.entradas, al_cerrar.entradas);
    EXPECT_FALSE(cuerpos.empty());
}

}  // namespace
