#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "qr/qr.hpp"

using namespace qr;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct Rgba {
    std::uint32_t ancho = 0, alto = 0;
    std::vector<std::uint8_t> px;
};

Rgba decodificar(const std::vector<std::uint8_t>& archivo) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    Rgba out;
    if (!png_image_begin_read_from_memory(&img, archivo.data(), archivo.size())) return out;
    img.format = PNG_FORMAT_RGBA;
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) return {};
    out.ancho = img.width;
    out.alto = img.height;
    return out;
}

std::vector<std::uint8_t> escribir(png_uint_32 lado, png_uint_32 formato,
                                   const std::vector<std::uint8_t>& px,
                                   const std::vector<std::uint8_t>& paleta = {}) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = img.height = lado;
    img.format = formato;
    img.colormap_entries = static_cast<png_uint_32>(paleta.size() / 3);
    png_alloc_size_t tam = 0;
    const void* mapa = paleta.empty() ? nullptr : paleta.data();
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &tam, 0, px.data(), 0, mapa));
    std::vector<std::uint8_t> out(tam);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &tam, 0, px.data(), 0, mapa));
    out.resize(tam);
    return out;
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// A PNG made of the signature and a valid IHDR chunk, nothing else.
std::vector<std::uint8_t> solo_cabecera(std::uint32_t ancho, std::uint32_t alto,
                                        std::uint8_t profundidad, std::uint8_t tipo) {
    std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    be32(v, 13);
    const std::size_t inicio = v.size();
    for (char c : std::string("IHDR")) v.push_back(static_cast<std::uint8_t>(c));
    be32(v, ancho);
    be32(v, alto);
    v.insert(v.end(), {profundidad, tipo, 0, 0, 0});
    be32(v, crc32(v.data() + inicio, v.size() - inicio));
    // An empty IDAT, so that the header can be read to its end.
    be32(v, 0);
    const std::uint8_t idat[] = {'I', 'D', 'A', 'T'};
    v.insert(v.end(), idat, idat + 4);
    be32(v, crc32(idat, 4));
    return v;
}

std::vector<std::uint8_t> gris_de(const QrMatriz& m, std::uint32_t escala, std::uint32_t borde,
                                  std::uint32_t& lado) {
    lado = static_cast<std::uint32_t>((m.ancho + 2 * borde) * escala);
    std::vector<std::uint8_t> g(static_cast<std::size_t>(lado) * lado, 255);
    for (std::size_t y = 0; y < lado; ++y)
        for (std::size_t x = 0; x < lado; ++x) {
            const std::size_t r = y / escala, c = x / escala;
            if (r >= borde && c >= borde && r - borde < m.ancho && c - borde < m.ancho &&
                m.oscuro(r - borde, c - borde))
                g[y * lado + x] = 0;
        }
    return g;
}

// The square picture `g` of side `lado` turned a quarter clockwise `cuartos` times.
std::vector<std::uint8_t> girar(std::vector<std::uint8_t> g, std::uint32_t lado, int cuartos) {
    for (int k = 0; k < cuartos; ++k) {
        std::vector<std::uint8_t> r(g.size());
        for (std::size_t y = 0; y < lado; ++y)
            for (std::size_t x = 0; x < lado; ++x) r[x * lado + (lado - 1 - y)] = g[y * lado + x];
        g = std::move(r);
    }
    return g;
}

// Two pictures of the same height side by side, `a` on the left.
std::vector<std::uint8_t> lado_a_lado(const std::vector<std::uint8_t>& a, std::uint32_t ancho_a,
                                      const std::vector<std::uint8_t>& b, std::uint32_t ancho_b,
                                      std::uint32_t alto) {
    const std::uint32_t ancho = ancho_a + ancho_b;
    std::vector<std::uint8_t> g(static_cast<std::size_t>(ancho) * alto);
    for (std::uint32_t y = 0; y < alto; ++y) {
        std::copy_n(&a[y * ancho_a], ancho_a, &g[y * ancho]);
        std::copy_n(&b[y * ancho_b], ancho_b, &g[y * ancho + ancho_a]);
    }
    return g;
}

// A code of forty letters whose data is mostly inverted, away from the finder, timing and
// format modules: it is found, and its error correction cannot mend it.
QrMatriz danado() {
    auto m = *matriz(bytes(std::string(40, 'z')));
    for (std::size_t r = 9; r < 15; ++r)
        for (std::size_t c = 9; c < 20; ++c) m.modulos[r * m.ancho + c] ^= 1;
    return m;
}

const std::string CHECKSUM = "hay un código pero está dañado y no se pudo leer: ChecksumError";

}  // namespace

TEST(QrMatriz, FortyLettersAreVersionThree) {
    auto m = matriz(bytes(std::string(40, 'a')));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->ancho, 29u);
    EXPECT_EQ(m->modulos.size(), 29u * 29u);
    // Finder pattern: the top-left corner is dark, its separator light.
    EXPECT_TRUE(m->oscuro(0, 0));
    EXPECT_FALSE(m->oscuro(7, 7));

    auto p = png(*m, 4, 4);
    ASSERT_TRUE(p) << p.error();
    Rgba img = decodificar(*p);
    EXPECT_EQ(img.ancho, 148u);
    EXPECT_EQ(img.alto, 148u);
    // Quiet zone white, first module black.
    EXPECT_EQ(img.px[0], 255);
    const std::size_t esquina = (16 * 148 + 16) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(img.px.begin() + esquina, img.px.begin() + esquina + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(QrMatriz, ScaleZeroAndNoBorder) {
    auto m = *matriz(bytes("hola"));
    Rgba uno = decodificar(*png(m, 1, 0));
    EXPECT_EQ(*png(m, 0, 0), *png(m, 1, 0));
    ASSERT_EQ(uno.ancho, m.ancho);
    EXPECT_EQ(uno.px[0], 0);
    EXPECT_EQ(uno.px[3], 255);
}

TEST(QrMatriz, TooMuchData) {
    std::vector<std::uint8_t> mucho(2400, 0x80);  // binary: byte mode, beyond 2331 at level M
    auto m = matriz(mucho);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "qr: no codifica (DataTooLong) — 2400 bytes, demasiado");
    EXPECT_EQ(matriz(std::vector<std::uint8_t>(100000, 'a')).error(),
              "qr: no codifica (DataTooLong) — 100000 bytes, demasiado");
}

TEST(QrMatriz, ImageSizeLimits) {
    auto m = *matriz(bytes("x"));
    EXPECT_FALSE(png(m, 1000, 4));
    EXPECT_FALSE(png(m, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(png(m, 1, 0xFFFFFFFFu).error(),
              "qr: la imagen tendría más de 16384 píxeles por lado");
    QrMatriz rota = m;
    rota.modulos.pop_back();
    EXPECT_FALSE(png(rota, 1, 1));
}

TEST(QrLectura, RoundTripThroughPngAndGrey) {
    const std::string texto = "Constancia de prueba: ñandú 123";
    auto m = matriz(bytes(texto));
    ASSERT_TRUE(m);
    auto leidos = leer_png(*png(*m, 4, 4));
    ASSERT_TRUE(leidos) << leidos.error().texto();
    EXPECT_EQ(*leidos, std::vector<std::string>{texto});

    std::uint32_t lado = 0;
    auto g = gris_de(*m, 3, 4, lado);
    g.push_back(7);  // extra bytes are ignored
    auto por_gris = leer_gris(lado, lado, g);
    ASSERT_TRUE(por_gris);
    EXPECT_EQ(*por_gris, std::vector<std::string>{texto});
}

TEST(QrLectura, EveryCodeInThePicture) {
    auto a = *matriz(bytes("primero"));
    auto b = *matriz(bytes("segundo"));
    std::uint32_t la = 0, lb = 0;
    auto ga = gris_de(a, 4, 4, la);
    auto gb = gris_de(b, 4, 4, lb);
    ASSERT_EQ(la, lb);
    auto r = leer_gris(la * 2, la, lado_a_lado(ga, la, gb, lb, la));
    ASSERT_TRUE(r) << r.error().texto();
    auto textos = *r;
    std::sort(textos.begin(), textos.end());
    EXPECT_EQ(textos, (std::vector<std::string>{"primero", "segundo"}));
}

TEST(QrLectura, Refusals) {
    std::vector<std::uint8_t> ocho(8, 255);
    auto r = leer_gris(3, 3, ocho);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texto(), "no se pudo abrir la imagen: 3×3 no cierra con 8 bytes");
    EXPECT_EQ(leer_gris(0, 3, ocho).error().tipo, ErrorLectura::Tipo::Abrir);

    std::vector<std::uint8_t> blanco(100 * 100, 255);
    EXPECT_EQ(leer_gris(100, 100, blanco).error().texto(), "no hay ningún código en esta imagen");
    EXPECT_EQ(leer_png(escribir(100, PNG_FORMAT_GRAY, blanco)).error().tipo,
              ErrorLectura::Tipo::SinCodigo);

    // A palette image and a 16-bit image.
    std::vector<std::uint8_t> indices(16 * 16, 0);
    std::vector<std::uint8_t> paleta = {255, 255, 255, 0, 0, 0};
    EXPECT_EQ(leer_png(escribir(16, PNG_FORMAT_RGB_COLORMAP, indices, paleta)).error().texto(),
              "no se pudo abrir la imagen: tipo de color no soportado: Indexed");
    std::vector<std::uint8_t> dieciseis(16 * 16 * 2, 0xFF);
    EXPECT_EQ(leer_png(escribir(16, PNG_FORMAT_LINEAR_Y, dieciseis)).error().texto(),
              "no se pudo abrir la imagen: profundidad Sixteen: sólo 8 bits por canal");

    // Not a PNG, a cut PNG, and a header that declares more than memory can hold.
    EXPECT_EQ(leer_png(bytes("no soy un png")).error().tipo, ErrorLectura::Tipo::Abrir);
    auto bueno = escribir(100, PNG_FORMAT_GRAY, blanco);
    bueno.resize(bueno.size() / 2);
    EXPECT_EQ(leer_png(bueno).error().tipo, ErrorLectura::Tipo::Abrir);
    EXPECT_EQ(leer_png(solo_cabecera(1000000, 1000000, 16, 6)).error().texto(),
              "no se pudo abrir la imagen: la imagen declara un tamaño que no entra en memoria");
    // A sane header with no image data behind it.
    EXPECT_EQ(leer_png(solo_cabecera(10, 10, 8, 0)).error().tipo, ErrorLectura::Tipo::Abrir);
    EXPECT_EQ(leer_png(solo_cabecera(10, 10, 1, 0)).error().tipo, ErrorLectura::Tipo::Abrir);
}

TEST(QrLectura, GreyFromColourImages) {
    auto m = *matriz(bytes("rgb"));
    std::uint32_t lado = 0;
    auto g = gris_de(m, 4, 4, lado);
    std::vector<std::uint8_t> rgb, ga;
    for (auto v : g) {
        // Dark modules in deep blue, light ones in pale yellow.
        if (v == 0)
            rgb.insert(rgb.end(), {0, 0, 120});
        else
            rgb.insert(rgb.end(), {250, 250, 180});
        ga.insert(ga.end(), {v, 17});
    }
    auto r = leer_png(escribir(lado, PNG_FORMAT_RGB, rgb));
    ASSERT_TRUE(r) << r.error().texto();
    EXPECT_EQ(*r, std::vector<std::string>{"rgb"});
    auto s = leer_png(escribir(lado, PNG_FORMAT_GA, ga));
    ASSERT_TRUE(s) << s.error().texto();
    EXPECT_EQ(*s, std::vector<std::string>{"rgb"});
}

TEST(QrLectura, DamagedCodeInAnyQuarterTurn) {
    std::uint32_t lado = 0;
    const auto g = gris_de(danado(), 4, 4, lado);
    for (int cuartos = 0; cuartos < 4; ++cuartos) {
        auto r = leer_gris(lado, lado, girar(g, lado, cuartos));
        ASSERT_FALSE(r) << cuartos;
        EXPECT_EQ(r.error().texto(), CHECKSUM) << cuartos;
    }
}

// A damaged code spoils the whole reading, wherever it stands among good ones: the texts
// already read are not handed over as if the picture held nothing else.
TEST(QrLectura, DamagedCodeBesideGoodOnes) {
    std::uint32_t ld = 0, lb = 0;
    const auto d = gris_de(danado(), 4, 4, ld);
    const std::string bueno = "constancia buena " + std::string(23, 'b');  // as large a code
    const auto b = gris_de(*matriz(bytes(bueno)), 4, 4, lb);
    ASSERT_EQ(ld, lb);
    for (int cuartos = 0; cuartos < 4; cuartos += 3) {
        const auto dg = girar(d, ld, cuartos);
        for (const auto& g : {lado_a_lado(dg, ld, b, lb, ld), lado_a_lado(b, lb, dg, ld, ld)}) {
            auto r = leer_gris(ld + lb, ld, g);
            ASSERT_FALSE(r) << cuartos << " " << r->size();
            EXPECT_EQ(r.error().texto(), CHECKSUM) << cuartos;
        }
    }
    // Undamaged, the same pictures read both texts.
    const auto a = gris_de(*matriz(bytes(std::string(40, 'z'))), 4, 4, ld);
    auto r = leer_gris(ld + lb, ld, lado_a_lado(a, ld, b, lb, ld));
    ASSERT_TRUE(r) << r.error().texto();
    auto textos = *r;
    std::sort(textos.begin(), textos.end());
    EXPECT_EQ(textos, (std::vector<std::string>{bueno, std::string(40, 'z')}));
}

// Four codes in a square: the finder patterns of neighbouring codes also stand in right
// angles, around grids that are none; each code is read once and nothing else is reported.
TEST(QrLectura, FourCodesInASquare) {
    const std::string textos[] = {"norte", "este", "sur", "oeste"};
    std::vector<std::vector<std::uint8_t>> g;
    std::uint32_t lado = 0;
    for (const auto& t : textos) g.push_back(gris_de(*matriz(bytes(t)), 3, 2, lado));
    const auto arriba = lado_a_lado(g[0], lado, g[1], lado, lado);
    auto todo = lado_a_lado(g[2], lado, g[3], lado, lado);
    todo.insert(todo.begin(), arriba.begin(), arriba.end());
    auto r = leer_gris(2 * lado, 2 * lado, todo);
    ASSERT_TRUE(r) << r.error().texto();
    auto leidos = *r;
    std::sort(leidos.begin(), leidos.end());
    EXPECT_EQ(leidos, (std::vector<std::string>{"este", "norte", "oeste", "sur"}));
}

// Damaged files end in an error value: no crash, no leak, whatever the decoder meets.
TEST(QrLectura, MangledPngFiles) {
    const auto bueno = *png(*matriz(bytes("frágil")), 2, 2);
    ASSERT_TRUE(leer_png(bueno));
    std::uint32_t estado = 2463534242u;
    auto azar = [&] {
        estado ^= estado << 13;
        estado ^= estado >> 17;
        estado ^= estado << 5;
        return estado;
    };
    for (int i = 0; i < 400; ++i) {
        auto malo = bueno;
        const int cambios = 1 + static_cast<int>(azar() % 4);
        for (int k = 0; k < cambios; ++k)
            malo[azar() % malo.size()] = static_cast<std::uint8_t>(azar());
        if (azar() % 3 == 0) malo.resize(azar() % malo.size());
        (void)leer_png(malo);
    }
    // Any cut before the image data ends fails; the 12-byte IEND trailer is not needed.
    for (std::size_t n = 0; n + 12 < bueno.size(); n += 7)
        EXPECT_FALSE(leer_png(std::span(bueno).first(n))) << n;
}

// Bytes that are not UTF-8, or a NUL, take byte mode for themselves only; the rest of the
// input is split as any text is, and the reader gives back every byte as it was.
TEST(QrMatriz, BinaryBytesAreSplitLikeText) {
    const std::string digitos(200, '7');
    struct Caso {
        std::string datos;
        std::size_t ancho;
    };
    const Caso casos[] = {
        {"x" + digitos, 41},
        {"\x80" + digitos, 41},
        {std::string(1, '\0') + digitos, 41},
        {digitos + std::string(1, '\0'), 41},
        {"\xff\xfe" + digitos + "\x80", 41},
        {std::string("hola\0mundo \xc3(", 12), 21},
        {"CONSTANCIA 42: " + digitos, 41},
    };
    for (const auto& c : casos) {
        auto m = matriz(bytes(c.datos));
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->ancho, c.ancho) << c.datos.size();
        auto leidos = leer_png(*png(*m, 2, 4));
        ASSERT_TRUE(leidos) << leidos.error().texto();
        EXPECT_EQ(*leidos, std::vector<std::string>{c.datos});
    }
}

TEST(QrMatriz, EmptyInputIsTheSmallestCode) {
    auto m = matriz({});
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->ancho, 21u);
    auto leidos = leer_png(*png(*m, 4, 4));
    ASSERT_TRUE(leidos) << leidos.error().texto();
    EXPECT_EQ(*leidos, std::vector<std::string>{""});
}

TEST(QrLectura, AHugeDeclaredPictureIsRefusedBeforeDecoding) {
    // A blank grey 16384 × 16384 picture would take half a gigabyte and seconds to search.
    auto r = leer_png(solo_cabecera(16384, 16384, 8, PNG_COLOR_TYPE_GRAY));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().tipo, ErrorLectura::Tipo::Abrir);
    EXPECT_NE(r.error().texto().find("16384×16384"), std::string::npos) << r.error().texto();
    // Within the limit the header alone is read and the missing data reported.
    auto dentro = leer_png(solo_cabecera(4000, 4000, 8, PNG_COLOR_TYPE_GRAY));
    ASSERT_FALSE(dentro);
    EXPECT_EQ(dentro.error().texto().find("demasiado grande"), std::string::npos);
}
