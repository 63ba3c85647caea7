// The six actions against a sample store: their refusals (each leaving the store as it was),
// the envelopes, closing, signing, and entering minutes in the book.
#include <functional>

#include "../src/modelo_interno.hpp"
#include "comun.hpp"
#include "dastrel_core/verify.hpp"
#include "dastrel_keloma/puente.hpp"
#include "format/cable.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"

namespace {

using namespace prueba_modelo;
using namespace velmora_app_orvane::modelo;
using dastrel_core::tipos::Cabeza;
using velmora_core::voto::Sentido;

// Shared tail of every refusal for a point key or alias that is not a plain file name; the tests
// put it after the opening quote and the rejected name, as in "la clave del punto «" + clave +
// NO_LLANO.
const std::string NO_LLANO =
    "» no sirve de nombre de archivo (vacio, \".\", \"..\", o con /, \\ o caracteres de control)";

// A failed ASSERT here returns only from this helper, so callers that go on check HasFatalFailure
// before running the action under test.
void presentes(const fs::path& dir, std::initializer_list<const char*> quienes) {
    for (const char* a : quienes) ASSERT_TRUE(asistir(dir, a).has_value()) << a;
}

// Two members present meets the quorum of 2 that the refusal texts quote, so the close with zero
// notice goes through.
void cerrada(const fs::path& dir) {
    presentes(dir, {"ana", "beto"});
    ASSERT_TRUE(cerrar(dir, 0).has_value());
}

// Two signatures reach the threshold of 2 that asentar requires; signing order is beto then ana.
void firmada(const fs::path& dir) {
    cerrada(dir);
    for (const char* a : {"beto", "ana"}) ASSERT_TRUE(firmar(dir, a).has_value()) << a;
}

// A secret deliberation under `clave`, as a convener could have written it.
void con_punto_secreto(const fs::path& dir, const std::string& clave) {
    // Copies the deliberation at index 1, the one the other tests vote on secretly as point «2»,
    // and appends it under the new key, so the added point carries the same proposal and vote
    // mode.
    auto asamblea = asamblea_actual(dir);
    auto d = asamblea.deliberaciones[1];
    d.clave = clave;
    asamblea.deliberaciones.push_back(d);
    // Saved straight through the store rather than through an action, as a convener's own write
    // would be.
    ASSERT_TRUE(velmora_store::Almacen{dir}.guardar_asamblea(asamblea).has_value());
}

// The pointer is dereferenced unchecked, so this is only called on stores with a current assembly;
// the result names the minutes file under actas, and its first 12 characters prefix envelope
// names.
std::string hex_actual(const fs::path& d) {
    return velmora_store::hex(*velmora_store::Almacen{d}.actual());
}

class ModeloAcciones : public ConTemporal {};

// Each case gets a fresh store, is prepared, then snapshotted; the action must return the expected
// text and leave the snapshot unchanged.
TEST_F(ModeloAcciones, CadaRechazoDejaElAlmacenComoEstaba) {
    using Paso = std::function<void(const fs::path&)>;
    using Accion = std::function<Resultado<void>(const fs::path&)>;
    // For cases where the untouched sample already yields the refusal.
    const Paso nada = [](const fs::path&) {};
    const struct {
        const char* caso;
        Paso preparar;
        Accion accion;
        std::string texto;  // "{dir}" stands for the store directory
    } casos[] = {
        {"asistir sin asamblea en curso", [](const fs::path& d) { fs::remove(d / "actual"); },
         [](const fs::path& d) { return asistir(d, "ana"); },
         "no hay asamblea en curso (convoca una)"},
        {"asistir con el puntero roto",
         [](const fs::path& d) {
             // A two-byte pointer file exists but cannot be parsed, so the store must call it
             // corrupt and not absent.
             escribir(d / "actual", Bytes{'x', 'y'});
         },
         [](const fs::path& d) { return asistir(d, "ana"); }, "el puntero «actual» esta corrupto"},
        {"asistir sin semilla", nada, [](const fs::path& d) { return asistir(d, "dora"); },
         "no conozco a «dora» (no hay claves/dora.seed)"},
        {"asistir con un alias que es una ruta", nada,
         [](const fs::path& d) { return asistir(d, "../claves/ana"); },
         "el alias «../claves/ana" + NO_LLANO},
        {"asistir con una semilla corta",
         [](const fs::path& d) { escribir(d / "claves" / "corta.seed", Bytes(31, 1)); },
         [](const fs::path& d) { return asistir(d, "corta"); },
         "la semilla de «corta» no mide 32 bytes"},
        {"votar un punto sin propuesta", nada,
         [](const fs::path& d) { return votar(d, "ana", "3", 0); },
         "el punto «3» no tiene propuesta todavía"},
        {"votar un punto que no existe", nada,
         [](const fs::path& d) { return votar(d, "ana", "9", 0); },
         "el punto «9» no tiene propuesta todavía"},
        {"votar con un sentido que no existe", nada,
         [](const fs::path& d) { return votar(d, "ana", "1", 3); },
         "el sentido 3 no existe (0 a favor, 1 en contra, 2 abstención)"},
        {"votar sin semilla", nada, [](const fs::path& d) { return votar(d, "dora", "1", 0); },
         "no conozco a «dora» (no hay claves/dora.seed)"},
        {"abrir un sobre que no está", nada,
         [](const fs::path& d) { return abrir_sobre(d, "beto", "2"); },
         "no tengo el sobre de «beto» en este equipo"},
        {"abrir un sobre de 32 bytes",
         [](const fs::path& d) {
             // The vote runs first so the point holds a commitment; only then is the envelope cut
             // to 32 bytes, one short of TAM_SOBRE (32 salt bytes plus one choice byte).
             ASSERT_TRUE(votar(d, "beto", "2", 0).has_value());
             escribir(ruta_sobre(d, "2", "beto"), Bytes(32, 1));
         },
         [](const fs::path& d) { return abrir_sobre(d, "beto", "2"); },
         "el sobre guardado está corrupto"},
        {"abrir un sobre de 34 bytes",
         [](const fs::path& d) {
             // The same commitment, but an envelope of 34 bytes, one over TAM_SOBRE; any length
             // other than 33 is refused.
             ASSERT_TRUE(votar(d, "beto", "2", 0).has_value());
             escribir(ruta_sobre(d, "2", "beto"), Bytes(34, 1));
         },
         [](const fs::path& d) { return abrir_sobre(d, "beto", "2"); },
         "el sobre guardado está corrupto"},
        {"abrir un sobre vacío",
         [](const fs::path& d) {
             // No vote ran, so the envelope directory is made by hand; an empty file is refused as
             // corrupt just like a wrong length.
             fs::create_directory(d / "secretos");
             escribir(ruta_sobre(d, "2", "beto"), Bytes{});
         },
         [](const fs::path& d) { return abrir_sobre(d, "beto", "2"); },
         "el sobre guardado está corrupto"},
        {"abrir un sobre de un punto a mano alzada",
         [](const fs::path& d) {
             // A well-sized 33-byte envelope on point «1», which votes by show of hands: the size
             // passes and the point's mode is what refuses it.
             fs::create_directory(d / "secretos");
             escribir(ruta_sobre(d, "1", "beto"), Bytes(33, 1));
         },
         [](const fs::path& d) { return abrir_sobre(d, "beto", "1"); },
         "ese punto se votó a mano alzada"},
        {"abrir un sobre de un punto sin propuesta",
         [](const fs::path& d) {
             // Point «9» has no proposal, so even a well-formed envelope on it is refused before
             // its bytes matter.
             fs::create_directory(d / "secretos");
             escribir(ruta_sobre(d, "9", "beto"), Bytes(33, 1));
         },
         [](const fs::path& d) { return abrir_sobre(d, "beto", "9"); },
         "ese punto no tiene propuesta"},
        {"cerrar sin quorum", [](const fs::path& d) { presentes(d, {"ana"}); },
         [](const fs::path& d) { return cerrar(d, 0); }, "sin quorum: asistieron 1, hacen falta 2"},
        {"cerrar sin nadie", nada, [](const fs::path& d) { return cerrar(d, 0); },
         "sin quorum: asistieron 0, hacen falta 2"},
        {"cerrar sin constitución",
         [](const fs::path& d) {
             // Quorum is met, so the refusal can only come from the removed constitution; its text
             // holds the store path, filled in below.
             presentes(d, {"ana", "beto"});
             fs::remove(d / "constitucion.acta");
         },
         [](const fs::path& d) { return cerrar(d, 0); },
         "no hay constitucion en {dir}/constitucion.acta"},
        {"firmar antes de cerrar", nada, [](const fs::path& d) { return firmar(d, "ana"); },
         "todavía no hay acta: cerrá la asamblea primero"},
        {"firmar sin asamblea en curso", [](const fs::path& d) { fs::remove(d / "actual"); },
         [](const fs::path& d) { return firmar(d, "ana"); },
         "no hay asamblea en curso (convoca una)"},
        {"firmar sin semilla", cerrada, [](const fs::path& d) { return firmar(d, "dora"); },
         "no conozco a «dora» (no hay claves/dora.seed)"},
        {"asentar antes de cerrar", nada, [](const fs::path& d) { return asentar(d, "ana"); },
         "no hay acta cerrada"},
        {"asentar sin asamblea en curso", [](const fs::path& d) { fs::remove(d / "actual"); },
         [](const fs::path& d) { return asentar(d, "ana"); },
         "no hay asamblea en curso (convoca una)"},
        {"asentar sin firmas", cerrada, [](const fs::path& d) { return asentar(d, "ana"); },
         "el acta la firmaron 0; el umbral es 2"},
        {"asentar con una sola firma",
         [](const fs::path& d) {
             // One signature of the two the threshold needs.
             cerrada(d);
             ASSERT_TRUE(firmar(d, "beto").has_value());
         },
         [](const fs::path& d) { return asentar(d, "ana"); },
         "el acta la firmaron 1; el umbral es 2"},
        {"asentar con firmas repetidas",
         [](const fs::path& d) {
             // beto signs twice; the expected count stays 1, so a repeated signer is counted once
             // toward the threshold.
             cerrada(d);
             ASSERT_TRUE(firmar(d, "beto").has_value());
             ASSERT_TRUE(firmar(d, "beto").has_value());
         },
         [](const fs::path& d) { return asentar(d, "ana"); },
         "el acta la firmaron 1; el umbral es 2"},
        {"asentar con una semilla de ceros",
         [](const fs::path& d) {
             // The seed has the right length of 32 bytes, so this refusal is about its content and
             // not its size.
             firmada(d);
             escribir(d / "claves" / "cero.seed", Bytes(32, 0));
         },
         [](const fs::path& d) { return asentar(d, "cero"); },
         "la semilla toda ceros no es una identidad"},
        {"asentar sin semilla", firmada, [](const fs::path& d) { return asentar(d, "dora"); },
         "no conozco a «dora» (no hay claves/dora.seed)"},
        {"asentar sin libro",
         [](const fs::path& d) {
             // Minutes signed and ready, but the book file is gone.
             firmada(d);
             fs::remove(d / "libro.estado");
         },
         [](const fs::path& d) { return asentar(d, "ana"); }, "no hay libro en {dir}/libro.estado"},
    };
    // n names each case's store v0, v1, …, so no preparation leaks into a later case.
    int n = 0;
    for (const auto& c : casos) {
        const fs::path dir = muestra("v" + std::to_string(n++));
        c.preparar(dir);
        // A failed ASSERT inside preparar only leaves that lambda; stopping here keeps the action
        // from running on a half-prepared store.
        if (HasFatalFailure()) return;
        // Taken after preparation, so only writes made by the action itself would show as a
        // difference.
        const auto antes = contenido(dir);
        std::string esperado = c.texto;
        // Only the first "{dir}" is replaced, and 5 is its length: "no hay libro en
        // {dir}/libro.estado" becomes "no hay libro en " + dir + "/libro.estado".
        if (auto p = esperado.find("{dir}"); p != std::string::npos)
            esperado.replace(p, 5, dir.string());
        EXPECT_EQ(texto_de(c.accion(dir)), esperado) << c.caso;
        EXPECT_EQ(contenido(dir), antes) << c.caso;
    }
}

TEST_F(ModeloAcciones, AsistirDosVecesCuentaUnaPresencia) {
    const fs::path dir = muestra();
    // caro attends twice; each attendance is kept as a signature, but the loaded model counts one
    // presence.
    presentes(dir, {"caro", "caro"});
    EXPECT_EQ(asamblea_actual(dir).asistencia.sigs.size(), 2u);
    EXPECT_EQ(cargar_en(dir, 2, "caro").presentes, 1u);
    EXPECT_TRUE(cargar_en(dir, 2, "caro").yo_presente());
}

TEST_F(ModeloAcciones, VotoAManoAlzada) {
    const fs::path dir = muestra();
    presentes(dir, {"ana", "beto"});
    // Sentido codes follow the refusal text above: 0 a favor, 1 en contra, 2 abstención; here ana
    // is for, beto abstains.
    ASSERT_TRUE(votar(dir, "ana", "1", 0).has_value());
    ASSERT_TRUE(votar(dir, "beto", "1", 2).has_value());
    // A second ballot is refused and writes nothing.
    const auto antes = contenido(dir);
    // beto tries to change to en contra; a member's first ballot on a point is final.
    const auto segundo = votar(dir, "beto", "1", 1);
    ASSERT_FALSE(segundo.has_value());
    EXPECT_EQ(segundo.error(), "«beto» ya votó en el punto «1»: un voto por miembro");
    EXPECT_EQ(contenido(dir), antes);
    const auto asamblea = asamblea_actual(dir);
    const auto& s = asamblea.deliberaciones[0].votacion.abierta()->sufragios;
    ASSERT_EQ(s.size(), 2u);
    // The second stored ballot is still beto's abstention, not the refused en contra.
    EXPECT_EQ(s[1].sentido, Sentido::Abstencion);
    const Modelo m = cargar_en(dir, 2, std::nullopt);
    // Two ballots tallied as 1 for, 0 against, 1 abstention.
    EXPECT_EQ(m.puntos[0].estado_dicho(), "1 a favor · 0 en contra · 1 abstenciones");
    // A show-of-hands vote never creates the envelope directory.
    EXPECT_FALSE(fs::exists(dir / "secretos"));
}

TEST_F(ModeloAcciones, VotoSecretoDejaUnSobre) {
    const fs::path dir = muestra();
    // beto votes 1 (en contra) on the secret point «2».
    ASSERT_TRUE(votar(dir, "beto", "2", 1).has_value());
    const auto asamblea = asamblea_actual(dir);
    const auto id = asamblea.convocatoria.convocatoria.sello();
    // Envelope name: first 12 hex characters of the convocation's seal, then "-", the point key,
    // "-", the alias.
    const fs::path sobre = dir / "secretos" / (velmora_store::hex(id).substr(0, 12) + "-2-beto");
    ASSERT_TRUE(fs::exists(sobre));
    EXPECT_EQ(ruta_sobre(dir, "2", "beto"), sobre);
    const Bytes b = leer(sobre);
    ASSERT_EQ(b.size(), 33u);
    // The last byte is the choice plus one: en contra is 1, stored as 2.
    EXPECT_EQ(b[32], 2);
    // The envelope is readable only by its owner, and so is its directory.
    EXPECT_EQ(modo(sobre), 0600u);
    EXPECT_EQ(modo(dir / "secretos"), 0700u);
    const auto& d = asamblea.deliberaciones[1];
    const auto& secreta = *d.votacion.secreta();
    // A secret vote only commits; nothing is opened until abrir_sobre.
    ASSERT_EQ(secreta.compromisos.size(), 1u);
    EXPECT_TRUE(secreta.aperturas.empty());
    // The envelope's salt and choice open the recorded commitment.
    velmora_core::voto::Apertura a;
    // The opening is rebuilt by hand from the envelope: voter from the commitment, en contra, and
    // the first 32 bytes as salt.
    a.votante = secreta.compromisos[0].votante;
    a.sentido = Sentido::EnContra;
    std::copy(b.begin(), b.begin() + 32, a.sal.begin());
    EXPECT_TRUE(a.abre(d.propuesta, secreta.compromisos[0].compromiso));
    // Nothing but the envelope in the directory: no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "secretos"), fs::directory_iterator()), 1);

    // Voting again is refused: a second commitment would leave the first envelope unopenable.
    const auto antes = contenido(dir);
    // The refusal keeps the first envelope, which is the only way to open the first commitment.
    const auto otra = votar(dir, "beto", "2", 0);
    ASSERT_FALSE(otra.has_value());
    EXPECT_EQ(otra.error(), "«beto» ya votó en el punto «2»: un voto por miembro");
    EXPECT_EQ(contenido(dir), antes);
}

// The salt of the envelope at `sobre` opens the member's recorded commitment on point "2".
void el_sobre_abre_su_compromiso(const fs::path& dir, const fs::path& sobre) {
    const Bytes b = leer(sobre);
    ASSERT_EQ(b.size(), 33u);
    const auto asamblea = asamblea_actual(dir);
    const auto& d = asamblea.deliberaciones[1];
    const auto& secreta = *d.votacion.secreta();
    ASSERT_EQ(secreta.compromisos.size(), 1u);
    velmora_core::voto::Apertura a;
    a.votante = secreta.compromisos[0].votante;
    // Undoes the plus one the writer adds: a stored 2 gives index 1, en contra.
    a.sentido = static_cast<Sentido>(b[32] - 1);
    std::copy(b.begin(), b.begin() + 32, a.sal.begin());
    EXPECT_TRUE(a.abre(d.propuesta, secreta.compromisos[0].compromiso));
}

TEST_F(ModeloAcciones, UnSobreSinSuVotoEnLaAsambleaSeReemplaza) {
    // An envelope whose commitment never reached the assembly (a vote cut short between the
    // two writes) opens nothing: the next vote replaces it instead of being blocked by it.
    const fs::path dir = muestra();
    fs::create_directory(dir / "secretos");
    // Seven-filled bytes with no matching commitment in the assembly, as if a vote stopped after
    // writing the envelope.
    escribir(ruta_sobre(dir, "2", "beto"), Bytes(33, 7));
    ASSERT_TRUE(votar(dir, "beto", "2", 0).has_value());
    el_sobre_abre_su_compromiso(dir, ruta_sobre(dir, "2", "beto"));
    // The stale bytes were overwritten: the new choice 0 (a favor) is stored as 1.
    EXPECT_EQ(leer(ruta_sobre(dir, "2", "beto"))[32], 1);
    ASSERT_TRUE(abrir_sobre(dir, "beto", "2").has_value());
    EXPECT_EQ(cargar_en(dir, 2, "beto").puntos[1].no_cuentan, 1u);  // beto is not present
}

TEST_F(ModeloAcciones, DosVotosSecretosNuncaCompartenSobre) {
    // Point "2" with "x-ana" and point "2-x" with "ana" name one envelope file. Whichever votes
    // second is refused with nothing written, and the first vote is still opened and counted.
    // "x-ana" is caro's key under another alias, so that both are members.
    const auto prefijo = [](const fs::path& d) { return hex_actual(d).substr(0, 12); };
    // The clashing name is the same in every case: key «2» with alias «x-ana» and key «2-x» with
    // alias «ana» both give prefix + "-2-x-ana".
    const auto choque = [&](const fs::path& d, const std::string& yo, const std::string& clave,
                            const std::string& fin) {
        return "«" + yo + "» no puede votar en secreto en el punto «" + clave +
               "» desde este equipo: su sobre se llamaría «" + prefijo(d) + "-2-x-ana», " + fin;
    };
    // Moves x-ana's seed out of claves, so the first voter has no key on this machine while the
    // second vote is tried.
    const auto sin_semilla = [](const fs::path& d) {
        fs::rename(d / "claves" / "x-ana.seed", d / "otra.seed");
    };
    // Puts the seed back before the first envelope is opened.
    const auto con_semilla = [](const fs::path& d) {
        fs::rename(d / "otra.seed", d / "claves" / "x-ana.seed");
    };
    const std::function<void(const fs::path&)> nada = [](const fs::path&) {};
    // primero votes on su_clave first; segundo then tries otra_clave; entre runs between the
    // votes, despues before the opening.
    const struct {
        const char* caso;
        std::string primero, su_clave, segundo, otra_clave;
        std::function<void(const fs::path&)> entre, despues;
        std::function<std::string(const fs::path&)> rechazo;
    } casos[] = {
        {"x-ana primero", "x-ana", "2", "ana", "2-x", nada, nada,
         [&](const fs::path& d) {
             return choque(d, "ana", "2-x",
                           "como el de «x-ana» en el punto «2», y borraría su voto");
         }},
        {"ana primero", "ana", "2-x", "x-ana", "2", nada, nada,
         [&](const fs::path& d) {
             return choque(d, "x-ana", "2",
                           "como el de «ana» en el punto «2-x», y borraría su voto");
         }},
        // Whoever cast it, an envelope that opens a stored commitment keeps a vote.
        {"x-ana sin clave en este equipo", "x-ana", "2", "ana", "2-x", sin_semilla, con_semilla,
         [&](const fs::path& d) {
             return choque(d, "ana", "2-x",
                           "y ese archivo ya guarda un voto del punto «2» que borraría");
         }},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = muestra("v" + std::to_string(n++));
        // Adds point «2-x» so both colliding keys exist in the assembly.
        con_punto_secreto(dir, "2-x");
        // x-ana gets caro's seed, so it signs as an existing member under a different alias.
        fs::rename(dir / "claves" / "caro.seed", dir / "claves" / "x-ana.seed");
        // Both present, so their secret votes count and are not left in no_cuentan.
        presentes(dir, {"ana", "x-ana"});
        ASSERT_TRUE(votar(dir, c.primero, c.su_clave, 0).has_value());
        const auto sobre = ruta_sobre(dir, c.su_clave, c.primero);
        // The premise: the two votes map to one file name.
        ASSERT_EQ(sobre, ruta_sobre(dir, c.otra_clave, c.segundo));
        c.entre(dir);
        const auto antes = contenido(dir);
        // The second voter tries en contra (1); the refusal text depends on who voted first and
        // whether that key is on this machine.
        EXPECT_EQ(texto_de(votar(dir, c.segundo, c.otra_clave, 1)), c.rechazo(dir));
        EXPECT_EQ(contenido(dir), antes);
        c.despues(dir);
        // The first envelope, untouched by the refused vote, still opens.
        ASSERT_TRUE(abrir_sobre(dir, c.primero, c.su_clave).has_value());
        const Modelo m = cargar_en(dir, 2, c.primero);
        const auto fila = std::find_if(m.puntos.begin(), m.puntos.end(),
                                       [](const FilaPunto& p) { return p.clave == "2"; });
        ASSERT_NE(fila, m.puntos.end());
        if (c.su_clave == "2") {  // "2-x" is no agenda point: only "2" has a row
            EXPECT_EQ(fila->a_favor, 1u);
            EXPECT_EQ(fila->no_cuentan, 0u);
        }
        const auto asamblea = asamblea_actual(dir);
        const auto& d = *std::find_if(
            asamblea.deliberaciones.begin(), asamblea.deliberaciones.end(),
            [&](const velmora_core::Deliberacion& x) { return x.clave == c.su_clave; });
        const auto& secreta = *d.votacion.secreta();
        // One commitment and one matching opening: the refused vote added neither.
        ASSERT_EQ(secreta.compromisos.size(), 1u);
        ASSERT_EQ(secreta.aperturas.size(), 1u);
        EXPECT_TRUE(secreta.aperturas[0].abre(d.propuesta, secreta.compromisos[0].compromiso));
    }
    // Names that do not meet are not held back: "2" with "ana" and "2-x" with "x-ana".
    const fs::path dir = muestra("libres");
    // Same setup, but «2» with ana and «2-x» with x-ana give prefix-2-ana and prefix-2-x-x-ana,
    // which differ.
    con_punto_secreto(dir, "2-x");
    fs::rename(dir / "claves" / "caro.seed", dir / "claves" / "x-ana.seed");
    ASSERT_TRUE(votar(dir, "ana", "2", 0).has_value());
    ASSERT_TRUE(votar(dir, "x-ana", "2-x", 1).has_value());
    ASSERT_TRUE(abrir_sobre(dir, "ana", "2").has_value());
    ASSERT_TRUE(abrir_sobre(dir, "x-ana", "2-x").has_value());
}

TEST_F(ModeloAcciones, SiLaAsambleaNoSeGuardaElSobreSeBorra) {
    const fs::path dir = muestra();
    // Clears the injected failure when the test leaves, even by a failed ASSERT, so no later test
    // inherits it.
    struct Restaurar {
        ~Restaurar() { velmora_store::prueba::fijar_fallo_antes_de_renombrar(nullptr); }
    } restaurar;
    // Fails only writes whose target sits in a directory named asambleas, the assembly save, while
    // other writes proceed.
    velmora_store::prueba::fijar_fallo_antes_de_renombrar(
        [](const fs::path& destino) { return destino.parent_path().filename() == "asambleas"; });
    const auto antes = contenido(dir);
    // beto's secret en contra vote; the envelope is written before the assembly save that fails.
    const std::string texto = texto_de(votar(dir, "beto", "2", 1));
    EXPECT_NE(texto.find("fallo simulado antes de renombrar"), std::string::npos) << texto;
    // No commitment, so no envelope: nothing but the (empty) envelope directory is new.
    EXPECT_FALSE(fs::exists(ruta_sobre(dir, "2", "beto")));
    // The whole store matches the snapshot, so the envelope written before the failed save did not
    // survive.
    EXPECT_EQ(contenido(dir), antes);
    // Cleared early so the retry below runs without the failure.
    velmora_store::prueba::fijar_fallo_antes_de_renombrar(nullptr);
    ASSERT_TRUE(votar(dir, "beto", "2", 1).has_value());
    el_sobre_abre_su_compromiso(dir, ruta_sobre(dir, "2", "beto"));
}

TEST_F(ModeloAcciones, UnEnlaceEnLugarDelSobreNoSeSigueAlEscribir) {
    const fs::path dir = muestra();
    // A file under raiz, outside the store, that a followed link would overwrite.
    const fs::path fuera = raiz / "fuera.txt";
    escribir(fuera, Bytes{'n', 'o'});
    fs::create_directory(dir / "secretos");
    // The envelope path holds a link to the outside file before any vote.
    fs::create_symlink(fuera, ruta_sobre(dir, "2", "beto"));
    // The link is replaced by the envelope, never written through.
    ASSERT_TRUE(votar(dir, "beto", "2", 0).has_value());
    // The outside file keeps its two bytes.
    EXPECT_EQ(leer(fuera), (Bytes{'n', 'o'}));
    // symlink_status inspects the path itself, so this proves the link was replaced and not
    // followed.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(ruta_sobre(dir, "2", "beto"))));
    el_sobre_abre_su_compromiso(dir, ruta_sobre(dir, "2", "beto"));
}

TEST_F(ModeloAcciones, TrasElActaNoSeAsisteNiSeVota) {
    // Once the minutes exist their tally is final: whatever came later would show on the
    // meeting tab and never count. Refused with nothing written, however far the minutes went.
    using Paso = std::function<void(const fs::path&)>;
    // caro votes secretly before the close, so there is an envelope to try opening afterward.
    const Paso con_sobre = [](const fs::path& d) {
        ASSERT_TRUE(votar(d, "caro", "2", 0).has_value());
        firmada(d);
    };
    // Signed and entered in the book: the furthest the minutes go.
    const Paso asentada = [](const fs::path& d) {
        firmada(d);
        ASSERT_TRUE(asentar(d, "ana").has_value());
    };
    const struct {
        const char* caso;
        Paso preparar;
        std::function<Resultado<void>(const fs::path&)> accion;
        std::string texto;
    } casos[] = {
        {"asistir tras cerrar", cerrada, [](const fs::path& d) { return asistir(d, "caro"); },
         "ya no se marca presencia"},
        {"votar a mano alzada tras cerrar", cerrada,
         [](const fs::path& d) { return votar(d, "ana", "1", 1); }, "ya no se vota"},
        {"votar en secreto tras cerrar", cerrada,
         [](const fs::path& d) { return votar(d, "ana", "2", 1); }, "ya no se vota"},
        {"abrir un sobre tras cerrar", con_sobre,
         [](const fs::path& d) { return abrir_sobre(d, "caro", "2"); }, "ya no se abren sobres"},
        {"asistir con el acta asentada", asentada,
         [](const fs::path& d) { return asistir(d, "caro"); }, "ya no se marca presencia"},
        {"votar con el acta asentada", asentada,
         [](const fs::path& d) { return votar(d, "caro", "1", 0); }, "ya no se vota"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = muestra("v" + std::to_string(n++));
        c.preparar(dir);
        if (HasFatalFailure()) return;
        const auto antes = contenido(dir);
        // Every late action gets the same prefix, then a text naming what it would have done.
        EXPECT_EQ(texto_de(c.accion(dir)), "la asamblea ya se cerró y tiene acta: " + c.texto);
        EXPECT_EQ(contenido(dir), antes);
    }
}

// The ways the minutes' place can hold something that cannot be read, each as the store names
// it: the directory "actas" a link or a plain file, or the minutes file itself damaged.
struct ActaIlegible {
    const char* caso;
    // Works on a store whose current assembly already exists, since the minutes path is built from
    // it.
    std::function<void(const fs::path&)> romper;
    std::function<std::string(const fs::path&)> por_que;  // the store's text
};

// Built once and shared by two tests; the caller below copies it before adding its own case.
const std::vector<ActaIlegible>& actas_ilegibles() {
    static const std::vector<ActaIlegible> lista = {
        {"actas es un enlace",
         [](const fs::path& d) {
             // The link target is a sibling of the store directory, so it points outside the
             // store.
             fs::create_directories(d.parent_path() / "otras-actas");
             fs::remove_all(d / "actas");
             fs::create_directory_symlink(d.parent_path() / "otras-actas", d / "actas");
         },
         [](const fs::path& d) {
             // The store names the minutes path, then the actas path and why it cannot be used.
             return "no hay acta en " + (d / "actas" / hex_actual(d)).string() + ": " +
                    (d / "actas").string() + ": es un enlace simbólico y no se sigue";
         }},
        {"actas es un archivo",
         [](const fs::path& d) {
             // A one-byte file where the directory should be.
             fs::remove_all(d / "actas");
             escribir(d / "actas", Bytes{1});
         },
         [](const fs::path& d) {
             return "no hay acta en " + (d / "actas" / hex_actual(d)).string() + ": " +
                    (d / "actas").string() + ": no es un directorio (es un archivo)";
         }},
        {"acta dañada",
         [](const fs::path& d) {
             // Three bytes at the minutes' own file name; the store reports only "acta corrupto",
             // without a path.
             fs::create_directories(d / "actas");
             escribir(d / "actas" / hex_actual(d), Bytes{1, 2, 3});
         },
         [](const fs::path&) { return std::string("acta corrupto"); }},
    };
    return lista;
}

TEST_F(ModeloAcciones, UnLugarDelActaIlegibleSeNombraAlRechazar) {
    // No minutes can be read, so none is said to exist: the refusal names what is there.
    const struct {
        std::function<Resultado<void>(const fs::path&)> accion;
        std::string texto;
    } acciones[] = {
        {[](const fs::path& d) { return asistir(d, "caro"); }, "ya no se marca presencia"},
        {[](const fs::path& d) { return votar(d, "caro", "1", 0); }, "ya no se vota"},
        {[](const fs::path& d) { return abrir_sobre(d, "caro", "2"); }, "ya no se abren sobres"},
        // Not the missing-minutes texts, which send the member to a close that is refused.
        {[](const fs::path& d) { return firmar(d, "caro"); }, "no se firma"},
        {[](const fs::path& d) { return asentar(d, "ana"); }, "no se asienta"},
    };
    // A copy, so the push_back leaves the shared static list alone.
    auto casos = actas_ilegibles();
    casos.push_back({"acta firmada y cortada en 20 bytes",
                     [](const fs::path& d) {
                         // Real signed minutes, truncated by 20 bytes so they no longer decode.
                         firmada(d);
                         const fs::path acta = d / "actas" / hex_actual(d);
                         fs::resize_file(acta, fs::file_size(acta) - 20);
                     },
                     [](const fs::path&) { return std::string("acta corrupto"); }});
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = muestra("v" + std::to_string(n++));
        // caro votes secretly first, so abrir_sobre finds its envelope and its refusal is about
        // the minutes, not a missing envelope.
        ASSERT_TRUE(votar(dir, "caro", "2", 0).has_value());
        c.romper(dir);
        const auto antes = contenido(dir);
        // One snapshot serves every action: any write by one refusal would also fail the
        // comparisons after it.
        for (const auto& a : acciones) {
            EXPECT_EQ(texto_de(a.accion(dir)), "donde va el acta hay algo que no se puede leer (" +
                                                   c.por_que(dir) + "): " + a.texto);
            EXPECT_EQ(contenido(dir), antes);
        }
    }
}

TEST_F(ModeloAcciones, ElUltimoByteDelSobreDecideElSentido) {
    const struct {
        std::uint8_t byte;
        Sentido sentido;
    } casos[] = {{1, Sentido::AFavor},     {2, Sentido::EnContra},   {3, Sentido::Abstencion},
                 {0, Sentido::Abstencion}, {9, Sentido::Abstencion}, {255, Sentido::Abstencion}};
    int n = 0;
    for (const auto& c : casos) {
        const fs::path dir = muestra("v" + std::to_string(n++));
        // Voted as abstention (2); the last byte is then overwritten, so the opening may not match
        // the commitment.
        ASSERT_TRUE(votar(dir, "beto", "2", 2).has_value());
        const auto sobre = ruta_sobre(dir, "2", "beto");
        Bytes b = leer(sobre);
        b[32] = c.byte;
        escribir(sobre, b);
        // Opening succeeds whatever the byte; whether it matches the commitment is judged later,
        // when counting.
        ASSERT_TRUE(abrir_sobre(dir, "beto", "2").has_value()) << int(c.byte);
        const auto asamblea = asamblea_actual(dir);
        const auto& aperturas = asamblea.deliberaciones[1].votacion.secreta()->aperturas;
        ASSERT_EQ(aperturas.size(), 1u);
        EXPECT_EQ(aperturas[0].sentido, c.sentido) << int(c.byte);
        // The salt in the opening is the envelope's first 32 bytes, unchanged.
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + 32, aperturas[0].sal.begin()));
        EXPECT_TRUE(fs::exists(sobre));  // the envelope stays
    }
}

TEST_F(ModeloAcciones, AbrirDosVecesCuentaLaPrimeraQueCoincide) {
    const fs::path dir = muestra();
    presentes(dir, {"beto"});
    // beto's true vote is en contra (1), stored as byte 2.
    ASSERT_TRUE(votar(dir, "beto", "2", 1).has_value());
    const auto sobre = ruta_sobre(dir, "2", "beto");
    const Bytes bueno = leer(sobre);
    Bytes malo = bueno;
    malo[32] = 1;  // "a favor": does not match the commitment
    escribir(sobre, malo);
    // The mismatching opening is still recorded.
    ASSERT_TRUE(abrir_sobre(dir, "beto", "2").has_value());
    escribir(sobre, bueno);
    ASSERT_TRUE(abrir_sobre(dir, "beto", "2").has_value());
    ASSERT_TRUE(abrir_sobre(dir, "beto", "2").has_value());
    // Three openings are stored: the bad one, then the good one twice.
    EXPECT_EQ(asamblea_actual(dir).deliberaciones[1].votacion.secreta()->aperturas.size(), 3u);
    const Modelo m = cargar_en(dir, 2, "beto");
    // Only the first opening that matches counts: 0 for, 1 against, and beto is marked as having
    // voted.
    EXPECT_EQ(m.puntos[1].a_favor, 0u);
    EXPECT_EQ(m.puntos[1].en_contra, 1u);
    EXPECT_TRUE(m.puntos[1].ya_vote);
}

TEST_F(ModeloAcciones, ClavesYAliasQueNoSonNombresDeArchivo) {
    const std::string malas[] = {
        "", ".", "..", "../fuera", "a/b", "a\\b", "a\nb", std::string("a\0b", 3), "\x7f"};
    int n = 0;
    for (const auto& clave : malas) {
        const fs::path dir = muestra("v" + std::to_string(n++));
        // The bad key is written into the assembly directly, since no action would create it.
        con_punto_secreto(dir, clave);
        const auto antes = contenido(dir);
        EXPECT_EQ(texto_de(votar(dir, "beto", clave, 0)),
                  "la clave del punto «" + clave + NO_LLANO);
        EXPECT_EQ(texto_de(abrir_sobre(dir, "beto", clave)),
                  "la clave del punto «" + clave + NO_LLANO);
        EXPECT_EQ(contenido(dir), antes);
        // Checked before any write, so the envelope directory is never made.
        EXPECT_FALSE(fs::exists(dir / "secretos"));
    }
    // The same checks guard the envelope writer itself.
    const fs::path dir = muestra("w");
    velmora_store::Almacen a{dir};
    // These values do not matter: the names are refused before id or salt are used.
    const Hash32 id{}, sal{};
    EXPECT_EQ(texto_de(guardar_sobre(a, id, "../x", "beto", 0, sal)),
              "la clave del punto «../x" + NO_LLANO);
    EXPECT_EQ(texto_de(guardar_sobre(a, id, "2", "..", 0, sal)), "el alias «.." + NO_LLANO);
    EXPECT_FALSE(fs::exists(dir / "secretos"));
    // An ordinary key with hyphens and accents is a plain name.
    con_punto_secreto(dir, "punto-ñ");
    ASSERT_TRUE(votar(dir, "beto", "punto-ñ", 1).has_value());
    ASSERT_TRUE(abrir_sobre(dir, "beto", "punto-ñ").has_value());
}

TEST_F(ModeloAcciones, GuardarSobreEnUnAlmacenSinSecretos) {
    // Neither nuevo nor almacen exists yet; the write creates the envelope directory under them.
    const fs::path dir = raiz / "nuevo" / "almacen";
    Hash32 id{}, sal{};
    // Twelve hex characters of 0x11 bytes give the prefix "111111111111" in the file name checked
    // below.
    id.fill(0x11);
    sal.fill(0x22);
    ASSERT_TRUE(guardar_sobre(velmora_store::Almacen{dir}, id, "k", "ana", 2, sal).has_value());
    const Bytes b = leer(dir / "secretos" / "111111111111-k-ana");
    ASSERT_EQ(b.size(), 33u);
    EXPECT_EQ(b[0], 0x22);
    // Choice 2 (abstención) stored as 3.
    EXPECT_EQ(b[32], 3);
    EXPECT_EQ(modo(dir / "secretos"), 0700u);
    EXPECT_EQ(modo(dir / "secretos" / "111111111111-k-ana"), 0600u);
}

TEST_F(ModeloAcciones, CerrarDosVecesSinFirmasDejaUnActaSinFirmas) {
    const fs::path dir = muestra();
    cerrada(dir);
    velmora_store::Almacen a{dir};
    const auto primera = a.acta(*a.actual());
    ASSERT_TRUE(primera.has_value());
    // A second close is accepted when the first minutes carry no signatures.
    ASSERT_TRUE(cerrar(dir, 0).has_value());
    const auto segunda = a.acta(*a.actual());
    ASSERT_TRUE(segunda.has_value());
    EXPECT_TRUE(segunda->firmas.sigs.empty());
    // The tally cannot have changed since the first close.
    EXPECT_EQ(segunda->cuerpo.resultados, primera->cuerpo.resultados);
    EXPECT_EQ(segunda->cuerpo.presentes, primera->cuerpo.presentes);
    const Modelo m = cargar_en(dir, 3, std::nullopt);
    EXPECT_TRUE(m.hay_acta);
    EXPECT_EQ(m.firmantes_validos, 0u);
    for (const auto& f : m.miembros) EXPECT_FALSE(f.firmo);
}

// A close from a window that has not reloaded since the meeting was closed elsewhere: whatever
// the minutes went through meanwhile, nothing a member signed, nothing in the book and nothing
// that cannot be read is replaced; the store stays as it was, byte for byte.
TEST_F(ModeloAcciones, CerrarNuncaDestruyeLoFirmado) {
    using Paso = std::function<void(const fs::path&)>;
    // Prefix of every refusal for minutes that already exist; the others add why closing again is
    // refused.
    const std::string CERRADA = "la asamblea ya se cerró y tiene acta: ";
    const std::string FIRMAS = CERRADA + "el acta lleva firmas, y cerrar de nuevo las borraría";
    struct Caso {
        std::string caso;
        Paso preparar;
        std::function<std::string(const fs::path&)> texto;
    };
    // Wraps a fixed text in the per-store function the table expects.
    const auto fijo = [](std::string t) { return [t](const fs::path&) { return t; }; };
    std::vector<Caso> casos = {
        {"firmada por uno",
         [](const fs::path& d) {
             cerrada(d);
             ASSERT_TRUE(firmar(d, "beto").has_value());
         },
         fijo(FIRMAS)},
        {"firmada por un ajeno",
         [](const fs::path& d) {
             cerrada(d);
             // A seed of sevens for an alias outside the member list: even an outsider's signature
             // refuses a new close.
             escribir(d / "claves" / "ajeno.seed", Bytes(32, 7));
             ASSERT_TRUE(firmar(d, "ajeno").has_value());
         },
         fijo(FIRMAS)},
        {"firmada y asentada",
         [](const fs::path& d) {
             firmada(d);
             ASSERT_TRUE(asentar(d, "ana").has_value());
         },
         fijo(FIRMAS)},
        {"asentada y sin firmas",
         [](const fs::path& d) {
             // The signatures lost by other means: the book still holds these minutes.
             firmada(d);
             ASSERT_TRUE(asentar(d, "ana").has_value());
             // Signatures removed straight through the store after the minutes were entered.
             velmora_store::Almacen a{d};
             auto acta = a.acta(*a.actual());
             acta->firmas.sigs.clear();
             ASSERT_TRUE(a.guardar_acta(*acta).has_value());
         },
         fijo(CERRADA + "el acta ya está en el libro, y cerrar de nuevo la reemplazaría")},
        {"sin firmas y el libro ilegible",
         [](const fs::path& d) {
             // Unsigned minutes, but a three-byte book: whether the minutes are entered cannot be
             // checked, so the close is refused.
             cerrada(d);
             escribir(d / "libro.estado", Bytes{1, 2, 3});
         },
         fijo(CERRADA + "no se sabe si ya está en el libro, que no se puede leer (libro "
                        "corrupto)")},
        {"firmada y cortada en 20 bytes",
         [](const fs::path& d) {
             firmada(d);
             const fs::path ruta = d / "actas" / hex_actual(d);
             const Bytes b = leer(ruta);
             ASSERT_GT(b.size(), 20u);
             // Rewritten without its last 20 bytes, so the signed minutes no longer decode.
             escribir(ruta, Bytes(b.begin(), b.end() - 20));
         },
         fijo("donde va el acta hay algo que no se puede leer (acta corrupto): cerrar de nuevo "
              "lo reemplazaría")},
    };
    // Reuses the unreadable-place cases with quorum met first, so only the damage can refuse the
    // close.
    for (const auto& c : actas_ilegibles())
        casos.push_back({c.caso,
                         [romper = c.romper](const fs::path& d) {
                             presentes(d, {"ana", "beto"});
                             romper(d);
                         },
                         [por_que = c.por_que](const fs::path& d) {
                             return "donde va el acta hay algo que no se puede leer (" +
                                    por_que(d) + "): cerrar de nuevo lo reemplazaría";
                         }});
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = muestra("v" + std::to_string(n++));
        c.preparar(dir);
        if (HasFatalFailure()) return;
        const auto antes = contenido(dir);
        EXPECT_EQ(texto_de(cerrar(dir, 0)), c.texto(dir));
        EXPECT_EQ(contenido(dir), antes);
    }
}

TEST_F(ModeloAcciones, CerrarExigeLaAntelacionPedida) {
    const fs::path dir = muestra();
    presentes(dir, {"ana", "beto"});
    // The sample gives ten days of notice.
    EXPECT_FALSE(cerrar(dir, 11 * 86400).has_value());
    EXPECT_FALSE(
        fs::exists(dir / "actas" / velmora_store::hex(*velmora_store::Almacen{dir}.actual())));
    // Exactly ten days is enough: equal notice passes.
    EXPECT_TRUE(cerrar(dir, 10 * 86400).has_value());
}

TEST_F(ModeloAcciones, AsentarDosVecesDosActosYDosCabezas) {
    const fs::path dir = muestra();
    firmada(dir);
    // Two entries of the same minutes by two members; each adds a head to the witness.
    ASSERT_TRUE(asentar(dir, "ana").has_value());
    ASSERT_TRUE(asentar(dir, "beto").has_value());
    velmora_store::Almacen a{dir};
    const auto vistas = cabezas(a);
    ASSERT_EQ(vistas.size(), 2u);
    // Heights 5 and 6; the first entry of these minutes is book entry 4, the next 5.
    EXPECT_EQ(vistas[0].altura, 5u);
    EXPECT_EQ(vistas[1].altura, 6u);
    // The witness file is world-readable, unlike the envelopes.
    EXPECT_EQ(modo(dir / "testigo.pc"), 0644u);
    const Modelo m = cargar_en(dir, 4, std::nullopt);
    ASSERT_TRUE(m.libro_verde) << m.veredicto_libro;
    ASSERT_EQ(m.actas.size(), 2u);
    EXPECT_TRUE(m.actas[0].token && m.actas[1].token);
    EXPECT_EQ(m.actas_asentadas, 2u);
    EXPECT_EQ(m.seleccion, 5u);
    // Both entries hold the same minutes.
    auto libro = a.libro();
    // Entries 4 and 5 are the two acts just added.
    auto c4 = dastrel_core::tipos::Carga::deserializar(libro->entradas()[4].datos);
    auto c5 = dastrel_core::tipos::Carga::deserializar(libro->entradas()[5].datos);
    EXPECT_EQ(std::get<dastrel_core::tipos::ActoAsentado>(c4->valor).acto.contenido,
              std::get<dastrel_core::tipos::ActoAsentado>(c5->valor).acto.contenido);
    // The minutes' encoding is in the content store under its hash.
    auto acta = a.acta(*a.actual());
    auto cuerpo = velmora_libro::cuerpo_para_cas(*acta);
    // The content file is named by the hash of the minutes' encoding.
    EXPECT_TRUE(fs::exists(dir / "cas" / velmora_store::hex(format::cable::hash(*cuerpo))));
}

TEST_F(ModeloAcciones, UnTestigoIlegibleSeReemplazaPorLaCabezaNueva) {
    const fs::path dir = muestra();
    firmada(dir);
    // Two bytes the witness reader cannot decode; the entry discards them and keeps only the new
    // head.
    escribir(dir / "testigo.pc", Bytes{0x03, 0x01});
    ASSERT_TRUE(asentar(dir, "ana").has_value());
    const auto vistas = cabezas(velmora_store::Almacen{dir});
    ASSERT_EQ(vistas.size(), 1u);
    EXPECT_EQ(vistas[0].altura, 5u);
    EXPECT_EQ(vistas[0].serie, "asamblea");
    EXPECT_EQ(leer(dir / "testigo.pc"),
              dastrel_core::tipos::serializar_cabezas(std::vector<Cabeza>{vistas[0]}));
}

// A witness of `tam` bytes holding one head of another series: what its reader takes, and no
// audit of the book's own series looks at it.
Bytes testigo_de_tam(std::size_t tam) {
    Cabeza ajena;
    // Serializes one head whose series is largo copies of 'x'.
    const auto con = [&](std::size_t largo) {
        ajena.serie.assign(largo, 'x');
        return dastrel_core::tipos::serializar_cabezas(std::vector{ajena});
    };
    // From 2 MiB on the series' length prefix has its final width.
    constexpr std::size_t MEDIDA = std::size_t{1} << 21;
    // Overhead is the serialized size minus the series length; subtracting it from tam gives the
    // series length that yields exactly tam bytes.
    const Bytes b = con(tam - (con(MEDIDA).size() - MEDIDA));
    EXPECT_EQ(b.size(), tam);
    return b;
}

// The witness takes heads up to what its reader takes, and not one byte more: an entry whose
// head would not fit is refused with nothing written, the book and the content store included.
TEST_F(ModeloAcciones, ElTestigoCreceHastaSuLimiteYNoMas) {
    const fs::path dir = muestra();
    firmada(dir);
    velmora_store::Almacen a{dir};
    // What the entry's head will take in the file (the head count keeps its one byte).
    const std::size_t cabeza =
        dastrel_core::tipos::serializar_cabezas(std::vector{a.libro()->anclar(ahora())}).size() - 1;
    // One byte too many: with the new head the file would be MAX_TESTIGO + 1 bytes.
    escribir(dir / "testigo.pc", testigo_de_tam(MAX_TESTIGO - cabeza + 1));
    ASSERT_EQ(cabezas(a).size(), 1u);
    const auto antes = contenido(dir);
    // The refusal quotes both sizes, MAX_TESTIGO + 1 and MAX_TESTIGO.
    EXPECT_EQ(texto_de(asentar(dir, "ana")),
              "el acta no se asienta: el testigo de este equipo no admite otra cabeza (" +
                  (dir / "testigo.pc").string() + ": " + std::to_string(MAX_TESTIGO + 1) +
                  " bytes pasan de " + std::to_string(MAX_TESTIGO) +
                  ", lo más que se lee; no se escribe)");
    EXPECT_EQ(contenido(dir), antes);

    // With exactly the room the head takes, the entry is made and the witness is full.
    escribir(dir / "testigo.pc", testigo_de_tam(MAX_TESTIGO - cabeza));
    ASSERT_TRUE(asentar(dir, "ana").has_value());
    EXPECT_EQ(fs::file_size(dir / "testigo.pc"), MAX_TESTIGO);
    const auto vistas = cabezas(a);
    ASSERT_EQ(vistas.size(), 2u);
    EXPECT_EQ(vistas[1].serie, "asamblea");
    EXPECT_EQ(vistas[1].altura, 5u);
}

TEST_F(ModeloAcciones, UnTestigoQueNoSePuedeEscribirDejaElAsientoSinCabeza) {
    const fs::path dir = muestra();
    firmada(dir);
    // A directory at the witness path, so writing it fails only after the book entry is made.
    fs::create_directory(dir / "testigo.pc");
    // The system's text, after the file it is about.
    EXPECT_EQ(texto_de(asentar(dir, "ana")), (dir / "testigo.pc").string() + ": Is a directory");
    const Modelo m = cargar_en(dir, 4, std::nullopt);
    // The entry stands (5 entries, green, minutes entered), but no witness holds its head and the
    // minutes carry no token.
    EXPECT_EQ(m.entradas_libro, 5u);
    EXPECT_TRUE(m.libro_verde && m.acta_asentada);
    EXPECT_FALSE(m.hay_testigos);
    ASSERT_EQ(m.actas.size(), 1u);
    EXPECT_FALSE(m.actas[0].token);
}

// The book of the sample with every member delegated but caro.
void libro_sin_caro(const fs::path& dir) {
    // Rebuilds the sample's book from its constitution and roll, signed and guarded by ana and
    // beto.
    velmora_store::Almacen a{dir};
    auto c = a.constitucion();
    auto padron = a.padron();
    ASSERT_TRUE(c && padron);
    std::vector<keloma_core::identity::Keypair> firmantes;
    std::vector<dastrel_core::Par> guardianes;
    for (const char* g : {"ana", "beto"}) {
        firmantes.push_back(
            keloma_core::identity::Keypair::from_seed(velmora_muestra::semilla_fija(g)));
        guardianes.push_back(*dastrel_keloma::par_de_identidad(velmora_muestra::semilla_fija(g)));
    }
    // Fixed seed and opening date, so the rebuilt book is deterministic.
    auto libro = velmora_libro::abrir_libro(velmora_muestra::semilla_fija("libro"), c->constitucion,
                                            *padron, firmantes, velmora_muestra::LIBRO_ABIERTO_EN);
    ASSERT_TRUE(libro.has_value());
    // Each signer is delegated on the book's series from opening, without end; caro, never a
    // signer, gets no delegation.
    for (const auto& p : firmantes) {
        dastrel_core::tipos::Delegacion d;
        d.llave = p.public_key();
        d.serie = velmora_libro::SERIE;
        d.desde = velmora_muestra::LIBRO_ABIERTO_EN;
        d.hasta = dastrel_core::tipos::SIN_FIN;
        libro->delegar_autorizada(d.firmar(guardianes));
    }
    // Saved over the sample's own book.
    ASSERT_TRUE(a.guardar_libro(velmora_muestra::semilla_fija("libro"), *libro).has_value());
}

TEST_F(ModeloAcciones, UnMiembroSinDelegacionNoAsientaYElLibroSigueVerde) {
    const fs::path dir = muestra();
    libro_sin_caro(dir);
    firmada(dir);
    const auto antes = contenido(dir);
    // caro's act would be entry 3 and lacks a delegation, so it is refused with nothing written.
    EXPECT_EQ(texto_de(asentar(dir, "caro")),
              "el libro no admite este asiento: ActoSinDelegacion { seq: 3 }");
    EXPECT_EQ(contenido(dir), antes);
    Modelo m = cargar_en(dir, 4, std::nullopt);
    EXPECT_TRUE(m.libro_verde);
    // Still the three entries the rebuilt book began with.
    EXPECT_EQ(m.entradas_libro, 3u);
    EXPECT_FALSE(m.acta_asentada);
    // A delegated member enters the same minutes.
    ASSERT_TRUE(asentar(dir, "beto").has_value());
    m = cargar_en(dir, 4, std::nullopt);
    EXPECT_TRUE(m.libro_verde);
    EXPECT_TRUE(m.acta_asentada);
    EXPECT_EQ(m.actas.size(), 1u);
}

TEST_F(ModeloAcciones, UnRelojAtrasadoNoAsienta) {
    const fs::path dir = muestra();
    firmada(dir);
    velmora_store::Almacen a{dir};
    // A head this machine saw, dated a day ahead of the clock.
    const Cabeza futura = a.libro()->anclar(ahora() + 86400);
    escribir(dir / "testigo.pc", dastrel_core::tipos::serializar_cabezas(std::vector{futura}));
    const auto antes = contenido(dir);
    const std::string texto = texto_de(asentar(dir, "ana"));
    // rfind at position 0 tests that the text starts with this prefix; the timestamp after it
    // varies with the clock.
    EXPECT_EQ(texto.rfind("el libro no admite este asiento: Antedatacion { seq: 4, timestamp: ", 0),
              0u)
        << texto;
    // The limit quoted is the future head's date.
    EXPECT_NE(texto.find(", tope: " + std::to_string(futura.fecha) + " }"), std::string::npos);
    EXPECT_EQ(contenido(dir), antes);
    EXPECT_TRUE(cargar_en(dir, 4, std::nullopt).libro_verde);
}

TEST_F(ModeloAcciones, UnLibroYaRojoNoImpideAsentar) {
    const fs::path dir = muestra();
    libro_sin_caro(dir);
    firmada(dir);
    // caro's act entered by other means turns the book red at entry 3.
    {
        // Appended through the library directly, without the delegation check, and saved; the book
        // then fails at entry 3.
        velmora_store::Almacen a{dir};
        auto libro = a.libro();
        auto acta = a.acta(*a.actual());
        auto c = a.constitucion();
        auto caro = dastrel_keloma::par_de_identidad(velmora_muestra::semilla_fija("caro"));
        ASSERT_TRUE(velmora_libro::asentar_acta(*libro, *caro, *acta, c->constitucion, {}, ahora())
                        .has_value());
        ASSERT_TRUE(a.guardar_libro(velmora_muestra::semilla_fija("libro"), *libro).has_value());
    }
    EXPECT_EQ(cargar_en(dir, 4, std::nullopt).veredicto_libro, "ActoSinDelegacion { seq: 3 }");
    // An already red book does not block ana's delegated entry.
    ASSERT_TRUE(asentar(dir, "ana").has_value());
    const Modelo m = cargar_en(dir, 4, std::nullopt);
    // Entries 3 and 4 are the two acts; the verdict still names seq 3 and the witness now has a
    // head.
    EXPECT_EQ(m.entradas_libro, 5u);
    EXPECT_EQ(m.veredicto_libro, "ActoSinDelegacion { seq: 3 }");
    EXPECT_TRUE(m.hay_testigos);
}

}  // namespace
