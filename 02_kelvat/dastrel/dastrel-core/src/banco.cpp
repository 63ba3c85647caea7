#include "dastrel_core/banco.hpp"

#include <cstdio>
#include <cstdlib>

#include "dastrel_core/registro.hpp"
#include "dastrel_core/texto.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"

namespace dastrel_core::banco {

namespace rec = platform::record;

namespace {

constexpr const char* SERIE = "mesa-de-partes";
constexpr std::uint64_t FECHA_ACTO = 1783000000;
constexpr std::uint64_t FECHA_ANCLA = 1783000100;

// Public sample values (see the header), 32 ASCII bytes each.
constexpr Hash32 SEMILLA_CADENA = bytes32_de_texto("banco de pruebas: cadena    0001");
constexpr Hash32 SEMILLA_FUNCIONARIO = bytes32_de_texto("banco de pruebas: funcionario 01");
constexpr Hash32 SEMILLA_IMPOSTORA = bytes32_de_texto("banco de pruebas: impostor   001");

constexpr const char* SOLICITUD = "Rosa Quispe Mamani — solicitud de licencia de construcción";
constexpr const char* SOLICITUD_REESCRITA =
    "Rosa Quispe Mamani — solicitud de licencia de demolición";

[[noreturn]] void detener(const char* mensaje) {
    std::fputs(mensaje, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The delegated officer's act of `texto` as entry 1, anchored: the head covers two entries.
Registro libro_con(std::string_view texto) {
    Registro r = Registro::nuevo(SERIE, SemillaCadena(SEMILLA_CADENA));
    const Par funcionario = par_desde_semilla(SemillaCadena(SEMILLA_FUNCIONARIO));
    r.delegar(funcionario.public_key(), 0, tipos::SIN_FIN);
    r.asentar(funcionario, acto_demo(texto));
    return r;
}

}  // namespace

tipos::Acto acto_demo(std::string_view texto) {
    tipos::Acto a;
    a.serie = SERIE;
    a.tipo = "ingreso";
    a.contenido = platform::crypto::blake3(texto);
    a.fecha = FECHA_ACTO;
    return a;
}

BancoDePruebas BancoDePruebas::nuevo() {
    BancoDePruebas b;
    const Registro legitimo = libro_con(SOLICITUD);
    const tipos::Cabeza cabeza_a = legitimo.anclar(FECHA_ANCLA);
    auto constancia = legitimo.constancia(1, cabeza_a);
    if (!constancia) detener("constancia del acto");
    b.constancia = std::move(*constancia);

    verify::Testigo testigo_a;
    if (testigo_a.observar(cabeza_a)) detener("el testigo observa la cabeza legitima");
    b.testigo_legitimo = std::move(testigo_a.cabezas);

    const Registro reescrito = libro_con(SOLICITUD_REESCRITA);
    verify::Testigo testigo_b;
    if (testigo_b.observar(reescrito.anclar(FECHA_ANCLA)))
        detener("el testigo observa la cabeza reescrita");
    b.testigo_reescrito = std::move(testigo_b.cabezas);

    b.autoridad = legitimo.log().autor;
    b.autoridad_impostora = par_desde_semilla(SemillaCadena(SEMILLA_IMPOSTORA)).public_key();
    return b;
}

Entradas BancoDePruebas::entradas(const Escenario& e) const {
    Entradas out{constancia, e.autoridad_correcta ? autoridad : autoridad_impostora, {}};
    if (!e.acto_genuino)
        for (std::size_t i = 0; i < 16; ++i) out.constancia.hash[i] = ~out.constancia.hash[i];
    switch (e.cual_testigo()) {
        case Legitimo:
            out.testigos = testigo_legitimo;
            break;
        case Ninguno:
            break;
        case Reescrito:
            out.testigos = testigo_reescrito;
            break;
    }
    return out;
}

verify::VeredictoConstancia BancoDePruebas::veredicto(const Escenario& e) const {
    const Entradas in = entradas(e);
    return verify::verificar_constancia(in.constancia, in.autoridad, in.testigos);
}

rec::Result<Llave32, std::string> autoridad_desde_hex(std::string_view texto) {
    texto = recortar(texto);
    if (texto.size() != 64)
        return rec::Err("la autoridad debe ser 64 caracteres hex (32 bytes); vinieron " +
                        std::to_string(texto.size()));
    auto llave = rec::from_hex32(texto);
    if (!llave) return rec::Err(std::string("la autoridad tiene caracteres que no son hex"));
    return *llave;
}

rec::Result<verify::Testigo, std::string> testigo_desde_bytes(std::span<const std::uint8_t> bytes) {
    verify::Testigo testigo;
    if (bytes.empty()) return testigo;
    auto cabezas = tipos::deserializar_cabezas(bytes);
    if (!cabezas) return rec::Err(std::string("el archivo de testigo esta corrupto"));
    // A head that would fork is not kept; the fork is not this reader's to report.
    for (auto& c : *cabezas) (void)testigo.observar(std::move(c));
    return testigo;
}

rec::Result<tipos::Constancia, std::string> constancia_desde_bytes(
    std::span<const std::uint8_t> bytes) {
    auto c = tipos::Constancia::deserializar(bytes);
    if (!c) return rec::Err("el archivo no es una constancia valida: " + c.error());
    return std::move(*c);
}

}  // namespace dastrel_core::banco
