// The desk's outputs pinned by hand: the persisted state "estado.dastrel" as it lies on disk,
// the receipt token of a known receipt, and the whole printable ticket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dastrel_core/tipos.hpp"
#include "dastrel_mesa/persist.hpp"
#include "dastrel_mesa/qr.hpp"
#include "dastrel_mesa/ticket.hpp"
#include "directorio.hpp"
#include "platform_crypto/crypto.hpp"
#include "prueba/bytes_fijos.hpp"
#include "qr/qr.hpp"

using prueba::fijos::h;
using prueba::fijos::iguales;
using prueba::fijos::lleno;
using prueba::fijos::x;
namespace persist = dastrel_mesa::persist;

namespace {

using BytesFijos = prueba::ConDirectorio;

// A receipt whose bytes are known: serie "a", seq 1, hash, no proof steps, and its head
// (serie "a", altura 2, raiz, cabeza_log, fecha 5, autoridad 00 01 .. 1f, firma).
dastrel_core::tipos::Constancia constancia() {
    std::array<std::uint8_t, 32> autoridad{};
    for (std::size_t i = 0; i < autoridad.size(); ++i) autoridad[i] = static_cast<std::uint8_t>(i);
    return {"a", 1, lleno<32>(0xfb), {},
            {"a", 2, lleno<32>(0x11), lleno<32>(0x22), 5, autoridad, lleno<64>(0xff)}};
}
const std::string CONSTANCIA = "01 61  01" + x(0xfb, 32) + "00  01 61  02" + x(0x11, 32) +
                               x(0x22, 32) + "05" +
                               "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f" +
                               x(0xff, 64);
// URL-safe base64 of those 200 bytes, with its padding.
const std::string TOKEN =
    "AWEB-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_sAAWECERERERERERERERERERERERERERERERERERERER"
    "EREREiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIgUAAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0e"
    "H_____________________________________________________________________________________8=";

}  // namespace

TEST_F(BytesFijos, EstadoDastrelOnDisk) {
    persist::EstadoRegistro e;
    e.semilla = persist::SemillaCadena(lleno<32>(0x11));
    e.serie = "asamblea";
    e.genesis = lleno<32>(0x22);
    e.entradas = {{0, lleno<32>(0x00), {0x03, 0x04}, lleno<64>(0x55)},
                  {300, lleno<32>(0x33), {}, lleno<64>(0x66)}};
    ASSERT_TRUE(persist::escribir_estado(dir, e));
    // semilla, serie, genesis, two entries: seq, prev, datos with its length, firma raw.
    const std::string esperado = x(0x11, 32) + "08 6173616d626c6561" + x(0x22, 32) + "02" +
                                 "00" + x(0x00, 32) + "02 0304" + x(0x55, 64) + "ac02" +
                                 x(0x33, 32) + "00" + x(0x66, 64);
    iguales(leer(dir / "estado.dastrel"), esperado);

    auto leido = persist::leer_estado(dir);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->semilla.bytes(), lleno<32>(0x11));
    EXPECT_EQ(leido->serie, "asamblea");
    EXPECT_EQ(leido->genesis, lleno<32>(0x22));
    EXPECT_EQ(leido->entradas, e.entradas);
}

TEST(BytesFijosToken, ReceiptBytesAndToken) {
    auto b = constancia().serializar();
    ASSERT_TRUE(b);
    iguales(*b, CONSTANCIA);
    auto t = dastrel_mesa::qr::constancia_token(constancia());
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, TOKEN);
    auto leida = dastrel_mesa::qr::desde_token(TOKEN);
    ASSERT_TRUE(leida);
    EXPECT_EQ(*leida, constancia());
}

TEST(BytesFijosTicket, WholeDocument) {
    // The image is the QR library's PNG of the raw receipt bytes (pinned elsewhere), in the
    // standard base64 alphabet; everything else is the document as it must read.
    auto m = qr::matriz(h(CONSTANCIA));
    ASSERT_TRUE(m);
    auto png = qr::png(*m, 2, 4);
    ASSERT_TRUE(png);
    std::string imagen = platform::crypto::base64url_encode(*png);
    std::replace(imagen.begin(), imagen.end(), '-', '+');
    std::replace(imagen.begin(), imagen.end(), '_', '/');
    const std::string lado = std::to_string(2 * (m->ancho + 8));

    const std::string esperado =
        "<!doctype html>\n"
        "<html lang=\"es\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>Constancia — a · acto 1</title>\n"
        "<style>\n"
        "body { font-family: monospace; max-width: 34em; margin: 2em auto; color: #111 }\n"
        ".caja { border: 2px solid #111; padding: 1.2em 1.5em }\n"
        "h1 { font-size: 1.1em; letter-spacing: .08em; margin: 0 0 .8em }\n"
        "table { border-collapse: collapse; width: 100% }\n"
        "td { padding: .15em .4em .15em 0; vertical-align: top }\n"
        "td.k { color: #444; white-space: nowrap }\n"
        "img { display: block; margin: 1em auto; image-rendering: pixelated }\n"
        ".token { word-break: break-all; font-size: .72em; color: #333; border-top: 1px dashed "
        "#999; padding-top: .8em; margin-top: .8em }\n"
        ".pie { font-size: .8em; color: #444; margin-top: 1em }\n"
        "@media print { body { margin: 0 auto } }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<div class=\"caja\">\n"
        "<h1>CONSTANCIA DE ASIENTO — REGISTRO PÚBLICO</h1>\n"
        "<table>\n"
        "<tr><td class=\"k\">serie</td><td>a</td></tr>\n"
        "<tr><td class=\"k\">acto Nº (seq)</td><td>1</td></tr>\n"
        "<tr><td class=\"k\">fecha del ancla</td><td>5</td></tr>\n"
        "<tr><td class=\"k\">altura de cabeza</td><td>2</td></tr>\n"
        "<tr><td class=\"k\">autoridad</td><td style=\"word-break: break-all\">"
        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f</td></tr>\n"
        "</table>\n"
        "<img src=\"data:image/png;base64," +
        imagen + "\" alt=\"QR de la constancia\" width=\"" + lado + "\" height=\"" + lado +
        "\">\n"
        "<div class=\"token\">token (si el QR no escanea, pegue este texto):<br>" +
        TOKEN +
        "</div>\n"
        "<div class=\"pie\">Este recibo prueba que el acto está incluido en el registro\n"
        "público bajo la autoridad indicada. Verifíquelo usted mismo — sin cuenta, sin\n"
        "internet, sin permiso del emisor: <b>dastrel verify &lt;constancia&gt;\n"
        "--authority 0001020304050607… --witness &lt;testigo&gt;</b>. VERDE = incluido y\n"
        "respaldado por testigo independiente; ROJO = no verificable (con el motivo).</div>\n"
        "</div>\n"
        "</body>\n"
        "</html>\n";
    auto html = dastrel_mesa::ticket::ticket_html(constancia(), 2);
    ASSERT_TRUE(html);
    EXPECT_EQ(*html, esperado);
}
