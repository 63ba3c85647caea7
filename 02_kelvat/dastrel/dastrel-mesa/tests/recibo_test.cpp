#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "dastrel_core/registro.hpp"
#include "dastrel_mesa/qr.hpp"
#include "dastrel_mesa/ticket.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"

using namespace dastrel_core;
using namespace dastrel_core::tipos;
using dastrel_mesa::qr::constancia_matriz;
using dastrel_mesa::qr::constancia_token;
using dastrel_mesa::qr::desde_token;
using dastrel_mesa::ticket::ticket_html;

namespace {

std::array<std::uint8_t, 32> b32(std::uint8_t b) {
    std::array<std::uint8_t, 32> a{};
    a.fill(b);
    return a;
}

Constancia recibo(std::string serie = "asamblea", std::uint64_t seq = 3) {
    Registro r = Registro::nuevo(serie, SemillaCadena(b32(1)));
    const Par oficial = Par::from_seed(b32(2));
    r.delegar(oficial.public_key(), 0, SIN_FIN);
    for (std::uint8_t i = 0; i < 5; ++i) {
        Acto a{serie, "acta-asamblea", b32(i), 1783000000u + i, {b32(9)}, {}, {}};
        r.asentar(oficial, a);
    }
    return *r.constancia(seq, r.anclar(1783000100));
}

// The grey bytes of a PNG, through libpng's own conversion.
std::vector<std::uint8_t> gris(const std::vector<std::uint8_t>& archivo, std::uint32_t& ancho,
                               std::uint32_t& alto) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&img, archivo.data(), archivo.size()));
    img.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> g(PNG_IMAGE_SIZE(img));
    EXPECT_TRUE(png_image_finish_read(&img, nullptr, g.data(), 0, nullptr));
    ancho = img.width;
    alto = img.height;
    return g;
}

}  // namespace

TEST(Token, RoundTripThroughTextAndQr) {
    const Constancia c = recibo();
    auto token = constancia_token(c);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->find_first_of("+/"), std::string::npos);
    auto d = desde_token(*token);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(*d, c);
    auto con_blancos = desde_token("  \n" + *token + "\r\n\t ");
    ASSERT_TRUE(con_blancos);
    EXPECT_EQ(*con_blancos->serializar(), *c.serializar());

    const std::vector<std::uint8_t> texto(token->begin(), token->end());
    auto m = ::qr::matriz(texto);
    ASSERT_TRUE(m) << m.error();
    auto png = ::qr::png(*m, 4, 4);
    ASSERT_TRUE(png);
    std::uint32_t ancho = 0, alto = 0;
    const auto g = gris(*png, ancho, alto);
    auto leidos = ::qr::leer_gris(ancho, alto, g);
    ASSERT_TRUE(leidos) << leidos.error().texto();
    ASSERT_EQ(leidos->size(), 1u);
    EXPECT_EQ((*leidos)[0], *token);
    EXPECT_EQ(*desde_token((*leidos)[0]), c);
}

TEST(Token, StrictDecoding) {
    const std::string token = *constancia_token(recibo());
    auto refusa = [](const std::string& t) {
        auto r = desde_token(t);
        return !r && r.error() == "token base64 inválido";
    };
    // The empty text is good base64 of no bytes, and no bytes are no receipt.
    EXPECT_EQ(desde_token("").error(), "dastrel::constancia :: deserializacion fallida");
    EXPECT_EQ(desde_token(" \n ").error(), "dastrel::constancia :: deserializacion fallida");
    EXPECT_TRUE(refusa("YQ"));     // padding missing
    EXPECT_TRUE(refusa("YQ="));    // padding short
    EXPECT_TRUE(refusa("YQ==="));  // padding long
    EXPECT_TRUE(refusa("YR=="));   // non-zero trailing bits
    // Good base64 that is not a receipt gives the receipt decoder's text instead.
    EXPECT_EQ(desde_token("YWE=").error(), "dastrel::constancia :: deserializacion fallida");
    EXPECT_TRUE(refusa("a+b/"));
    EXPECT_TRUE(refusa("Y Q=="));

    // The bytes FB FF: "-_8=" in the URL-safe alphabet is base64, "+/8=" is refused.
    EXPECT_EQ(desde_token("-_8=").error(), "dastrel::constancia :: deserializacion fallida");
    EXPECT_TRUE(refusa("+/8="));
    EXPECT_TRUE(refusa("+_8="));
    EXPECT_TRUE(refusa(token.substr(0, token.size() - 1)));
}

TEST(Token, DecodesOnlyAReceipt) {
    const Bytes b = *recibo().serializar();
    Bytes corto(b.begin(), b.end() - 1);
    EXPECT_EQ(desde_token(platform::crypto::base64url_encode(corto)).error(),
              "dastrel::constancia :: deserializacion fallida");
    Bytes largo = b;
    largo.push_back(1);
    EXPECT_EQ(*desde_token(platform::crypto::base64url_encode(largo)), recibo());
}

TEST(Ticket, ContentAndScale) {
    const Constancia c = recibo();
    auto uno = ticket_html(c, 1);
    ASSERT_TRUE(uno) << uno.error();
    EXPECT_EQ(*ticket_html(c, 0), *uno);

    const auto m = *constancia_matriz(c);
    EXPECT_EQ(m, *::qr::matriz(*c.serializar()));
    const std::string html = *ticket_html(c, 4);
    const std::string lado = std::to_string(4 * (m.ancho + 8));
    EXPECT_NE(html.find("width=\"" + lado + "\" height=\"" + lado + "\""), std::string::npos);

    // The image is the PNG of the raw receipt bytes, in the standard alphabet.
    std::string b64 = platform::crypto::base64url_encode(*::qr::png(m, 4, 4));
    std::replace(b64.begin(), b64.end(), '-', '+');
    std::replace(b64.begin(), b64.end(), '_', '/');
    EXPECT_NE(html.find("src=\"data:image/png;base64," + b64 + "\""), std::string::npos);
    EXPECT_NE(html.find("<br>" + *constancia_token(c) + "</div>"), std::string::npos);

    const std::string hex = platform::record::hex(c.cabeza.autoridad);
    EXPECT_NE(html.find("break-all\">" + hex + "</td>"), std::string::npos);
    EXPECT_NE(html.find("--authority " + hex.substr(0, 16) + "… --witness &lt;testigo&gt;</b>"),
              std::string::npos);
    EXPECT_NE(html.find("<title>Constancia — asamblea · acto 3</title>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"k\">fecha del ancla</td><td>1783000100</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"k\">altura de cabeza</td><td>6</td>"), std::string::npos);
    EXPECT_EQ(html.rfind("<!doctype html>\n<html lang=\"es\">", 0), 0u);
}

TEST(Ticket, EscapesWhatTheReceiptCarries) {
    const std::string serie = "<script>alert(\"x\")</script>&'";
    const std::string html = *ticket_html(recibo(serie, 1), 1);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;"),
              std::string::npos);
}

TEST(Ticket, TooLargeForAQrCode) {
    Constancia c = recibo();
    c.serie = std::string(3000, 's');
    auto t = ticket_html(c, 1);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().rfind("qr: no codifica (DataTooLong)", 0), 0u);
}
