/*
 * Draws a QrMatriz as an RGBA PNG through libpng's simplified writer, and reads a PNG from memory
 * back into a grey picture for leer_gris. Reading runs in two stages: decodificar is C-style code
 * under setjmp that fills a Decodificado with the header and calloc'd rows and reports how far it
 * got as a Paso. leer_png then takes ownership of those buffers, turns each Paso into an Abrir
 * error, and refuses palette images and any depth other than 8. Accepted pixels are converted to
 * one grey byte each.
 */
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qr/qr.hpp"

namespace qr {

using platform::record::Err;

Result<std::vector<std::uint8_t>, std::string> png(const QrMatriz& m, std::uint32_t escala,
                                                   std::uint32_t borde) {
    if (m.modulos.size() != m.ancho * m.ancho)
        return Err(std::string("qr: la matriz no es cuadrada"));
    // An escala of 0 is drawn as 1 pixel a module.
    const std::uint64_t s = escala == 0 ? 1 : escala;
    // Computed in 64 bits: neither factor can overflow there, and the limit keeps the
    // allocation sane before anything is allocated.
    const std::uint64_t modulos_lado = static_cast<std::uint64_t>(m.ancho) + 2ull * borde;
    // Example: a 25-module matrix with borde 4 is 33 modules a side, so at escala 10 the image is
    // 330 pixels a side.
    if (modulos_lado > LADO_MAXIMO || s * modulos_lado > LADO_MAXIMO)
        return Err("qr: la imagen tendría más de " + std::to_string(LADO_MAXIMO) +
                   " píxeles por lado");
    const std::size_t lado = static_cast<std::size_t>(s * modulos_lado);
    // Every byte starts at 255, giving an opaque white picture. Dark modules then clear only R, G
    // and B, so alpha stays 255.
    std::vector<std::uint8_t> pixeles(lado * lado * 4, 255);
    for (std::size_t r = 0; r < m.ancho; ++r) {
        for (std::size_t c = 0; c < m.ancho; ++c) {
            if (!m.oscuro(r, c)) continue;
            // Example: with borde 4 and s 10, module (r 0, c 2) starts at pixel x0 60, y0 40.
            const std::size_t x0 = (borde + c) * s, y0 = (borde + r) * s;
            for (std::size_t y = y0; y < y0 + s; ++y) {
                std::uint8_t* p = &pixeles[(y * lado + x0) * 4];
                for (std::size_t x = 0; x < s; ++x, p += 4) p[0] = p[1] = p[2] = 0;
            }
        }
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(lado);
    img.height = static_cast<png_uint_32>(lado);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t tam = 0;
    // With a null buffer, this first call only stores the size the PNG needs in tam. A row stride
    // of 0 means the rows are packed tightly.
    if (!png_image_write_to_memory(&img, nullptr, &tam, 0, pixeles.data(), 0, nullptr))
        return Err(std::string(img.message));
    std::vector<std::uint8_t> out(tam);
    if (!png_image_write_to_memory(&img, out.data(), &tam, 0, pixeles.data(), 0, nullptr))
        return Err(std::string(img.message));
    // The second call sets tam to the bytes it actually wrote, which may be fewer than the first
    // call asked for.
    out.resize(tam);
    return out;
}

namespace {

// A decoded frame wider than this many bytes is refused instead of allocated.
constexpr std::uint64_t MAXIMO_MARCO = 256ull << 20;
// Nor is a picture of more pixels than a large camera photo decoded: a few hundred bytes of
// PNG may declare a blank image that takes seconds and half a gigabyte to inflate and search.
constexpr std::uint64_t MAXIMO_PIXELES = 32ull << 20;

// Read cursor over the caller's bytes; leer_memoria advances pos and keeps it no larger than tam.
struct Memoria {
    const std::uint8_t* datos;
    std::size_t tam;
    std::size_t pos;
};

struct Decodificado {
    png_uint_32 ancho = 0, alto = 0;
    int profundidad = 0, tipo_color = 0;
    std::size_t bytes_fila = 0;
    std::uint8_t* marco = nullptr;  // calloc'd: plain C memory survives a longjmp
    png_bytep* filas = nullptr;
    char mensaje[256] = {};
};

enum class Paso { Bien, Cabecera, Desborde, Grande, Marco };

void leer_memoria(png_structp p, png_bytep out, png_size_t n) {
    auto* m = static_cast<Memoria*>(png_get_io_ptr(p));
    // The check subtracts rather than adds, so pos + n cannot overflow. png_error does not return:
    // it reaches al_error, which longjmps.
    if (m->tam - m->pos < n) png_error(p, "datos PNG truncados");
    std::memcpy(out, m->datos + m->pos, n);
    m->pos += n;
}

void al_error(png_structp p, png_const_charp msg) {
    auto* d = static_cast<Decodificado*>(png_get_error_ptr(p));
    // Messages longer than 255 characters are truncated.
    std::snprintf(d->mensaje, sizeof d->mensaje, "%s", msg);
    png_longjmp(p, 1);
}

// libpng warnings are dropped; only errors end the read.
void al_aviso(png_structp, png_const_charp) {}

// Plain C style on purpose: libpng reports errors by longjmp, which must not cross any C++
// object with a destructor. Only `d` (caller-owned) and volatile locals change after setjmp.
Paso decodificar(Memoria* mem, Decodificado* d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, al_error, al_aviso);
    if (png == nullptr) return Paso::Cabecera;
    png_infop info = png_create_info_struct(png);
    // This is volatile so that the Marco value stored after setjmp is still seen once a longjmp
    // returns here.
    volatile Paso paso = Paso::Cabecera;
    // A nonzero setjmp means al_error jumped back. paso then says whether the failure came before
    // or after the frame was sized.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return paso;
    }
    png_set_read_fn(png, mem, leer_memoria);
    png_read_info(png, info);
    d->ancho = png_get_image_width(png, info);
    d->alto = png_get_image_height(png, info);
    d->profundidad = png_get_bit_depth(png, info);
    d->tipo_color = png_get_color_type(png, info);
    const std::uint64_t bits_fila =
        static_cast<std::uint64_t>(d->ancho) * png_get_channels(png, info) * d->profundidad;
    const std::uint64_t bytes_fila = (bits_fila + 7) / 8;
    // The test divides instead of multiplying, so it cannot overflow. Example: 1000 RGBA pixels
    // make 4000 bytes a row, which allows at most 67108 rows.
    if (bytes_fila != 0 && d->alto > MAXIMO_MARCO / bytes_fila) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Paso::Desborde;
    }
    if (static_cast<std::uint64_t>(d->ancho) * d->alto > MAXIMO_PIXELES) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Paso::Grande;
    }
    d->bytes_fila = static_cast<std::size_t>(bytes_fila);
    paso = Paso::Marco;
    // This makes png_read_image return whole, de-interlaced rows. No other transform is set, so
    // bytes_fila still matches the row size.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d->marco = static_cast<std::uint8_t*>(std::calloc(d->alto, d->bytes_fila));
    d->filas = static_cast<png_bytep*>(std::calloc(d->alto, sizeof(png_bytep)));
    // If either calloc fails, the jump returns Marco, and any buffer that was allocated stays in d
    // for leer_png to free.
    if (d->marco == nullptr || d->filas == nullptr) png_error(png, "sin memoria para la imagen");
    for (png_uint_32 y = 0; y < d->alto; ++y) d->filas[y] = d->marco + y * d->bytes_fila;
    png_read_image(png, d->filas);
    png_destroy_read_struct(&png, &info, nullptr);
    return Paso::Bien;
}

const char* nombre_profundidad(int p) {
    switch (p) {
        case 1:
            return "One";
        case 2:
            return "Two";
        case 4:
            return "Four";
        case 16:
            return "Sixteen";
        default:
            return "Eight";
    }
}

ErrorLectura abrir(std::string detalle) {
    return ErrorLectura{ErrorLectura::Tipo::Abrir, std::move(detalle)};
}

}  // namespace

Result<std::vector<std::string>, ErrorLectura> leer_png(std::span<const std::uint8_t> bytes) {
    Memoria mem{bytes.data(), bytes.size(), 0};
    Decodificado d;
    const Paso paso = decodificar(&mem, &d);
    // Owns the C buffers from here on, whatever happened.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> marco(d.marco, &std::free);
    std::unique_ptr<png_bytep, decltype(&std::free)> filas(d.filas, &std::free);
    switch (paso) {
        case Paso::Cabecera:
        case Paso::Marco:
            return Err(abrir(d.mensaje));
        case Paso::Desborde:
            return Err(abrir("la imagen declara un tamaño que no entra en memoria"));
        case Paso::Grande:
            return Err(abrir("la imagen es demasiado grande: " + std::to_string(d.ancho) + "×" +
                             std::to_string(d.alto) + " píxeles, el máximo es " +
                             std::to_string(MAXIMO_PIXELES)));
        case Paso::Bien:
            break;
    }
    // No expansion transform was requested, so palette indices and 1-, 2-, 4- or 16-bit samples
    // would be misread as 8-bit channels.
    if (d.tipo_color == PNG_COLOR_TYPE_PALETTE)
        return Err(abrir("tipo de color no soportado: Indexed"));
    if (d.profundidad != 8)
        return Err(abrir("profundidad " + std::string(nombre_profundidad(d.profundidad)) +
                         ": sólo 8 bits por canal"));
    std::size_t bpp = 1;
    switch (d.tipo_color) {
        case PNG_COLOR_TYPE_GRAY:
            bpp = 1;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            bpp = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            bpp = 3;
            break;
        // RGB with alpha falls here.
        default:
            bpp = 4;
            break;
    }
    std::vector<std::uint8_t> gris(static_cast<std::size_t>(d.ancho) * d.alto);
    for (std::size_t y = 0; y < d.alto; ++y) {
        const std::uint8_t* fila = marco.get() + y * d.bytes_fila;
        for (std::size_t x = 0; x < d.ancho; ++x) {
            const std::uint8_t* p = fila + x * bpp;
            // Grey and grey-alpha take their first byte, and alpha is ignored throughout. Colour
            // uses integer 0.299/0.587/0.114 weights; for example, pure red 255 gives 76.
            gris[y * d.ancho + x] =
                bpp <= 2
                    ? p[0]
                    : static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
        }
    }
    // leer_gris checks the dimensions against the buffer once more before searching.
    return leer_gris(d.ancho, d.alto, gris);
}

}  // namespace qr
