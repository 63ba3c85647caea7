#include "rejilla.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qr::rejilla {

namespace {

// A picture with less contrast than this between its darkest and lightest pixel has no code
// for this search to find.
constexpr int CONTRASTE_MINIMO = 32;
// Finder patterns kept from one picture; a hostile picture full of look-alikes is cut here,
// and so is the work on the triples of them.
constexpr std::size_t BUSCADORES_MAX = 48;

struct Imagen {
    std::uint32_t ancho = 0, alto = 0;
    std::span<const std::uint8_t> gris;
    int umbral = 128;
    bool oscuro(std::int64_t x, std::int64_t y) const {
        return gris[static_cast<std::size_t>(y) * ancho + static_cast<std::size_t>(x)] < umbral;
    }
};

// Five runs dark, light, dark, light, dark in the proportions 1:1:3:1:1 of a finder pattern
// crossed through its centre, each within half a module.
bool proporcion_de_buscador(const std::array<std::int64_t, 5>& r) {
    std::int64_t total = 0;
    for (auto v : r) {
        if (v <= 0) return false;
        total += v;
    }
    if (total < 7) return false;
    const double modulo = total / 7.0, margen = modulo / 2;
    return std::abs(r[0] - modulo) < margen && std::abs(r[1] - modulo) < margen &&
           std::abs(r[2] - 3 * modulo) < 3 * margen && std::abs(r[3] - modulo) < margen &&
           std::abs(r[4] - modulo) < margen;
}

// The five runs through (x, y), a dark pixel, along (dx, dy), each counted no further than
// the longest a pattern of `total` pixels allows; the centre's position along the line
// comes back in `centro`.
bool cruzar(const Imagen& im, std::int64_t x, std::int64_t y, int dx, int dy, std::int64_t total,
            double& centro, std::int64_t& largo) {
    const std::int64_t tope = total;  // no run of a matching pattern is as long as the whole
    auto dentro = [&](std::int64_t px, std::int64_t py) {
        return px >= 0 && py >= 0 && px < im.ancho && py < im.alto;
    };
    // Runs from the centre outwards: [0] centre part, [1] light, [2] outer dark.
    std::array<std::int64_t, 3> atras{}, adelante{};
    for (int lado = 0; lado < 2; ++lado) {
        auto& runs = lado == 0 ? atras : adelante;
        const int s = lado == 0 ? -1 : 1;
        std::int64_t px = x, py = y;
        if (lado == 1) px += dx, py += dy;
        for (int k = 0; k < 3; ++k) {
            const bool quiero_oscuro = k != 1;
            while (dentro(px, py) && im.oscuro(px, py) == quiero_oscuro && runs[k] <= tope) {
                ++runs[k];
                px += s * dx;
                py += s * dy;
            }
            if (runs[k] > tope) return false;
        }
    }
    const std::array<std::int64_t, 5> r{atras[2], atras[1], atras[0] + adelante[0], adelante[1],
                                        adelante[2]};
    if (!proporcion_de_buscador(r)) return false;
    const std::int64_t inicio = (dx != 0 ? x : y) - atras[0] + 1;
    centro = inicio + r[2] / 2.0;
    largo = r[0] + r[1] + r[2] + r[3] + r[4];
    return true;
}

struct Buscador {
    Punto c;
    double modulo = 0;  // pixels a module, across the pattern along a row or column
    int vistas = 0;
};

void anotar(std::vector<Buscador>& todos, Punto c, double modulo) {
    for (auto& b : todos)
        if (std::abs(b.c.x - c.x) <= b.modulo && std::abs(b.c.y - c.y) <= b.modulo &&
            modulo < b.modulo * 1.5 && b.modulo < modulo * 1.5) {
            const double n = b.vistas;
            b.c = {(b.c.x * n + c.x) / (n + 1), (b.c.y * n + c.y) / (n + 1)};
            b.modulo = (b.modulo * n + modulo) / (n + 1);
            ++b.vistas;
            return;
        }
    if (todos.size() < BUSCADORES_MAX) todos.push_back({c, modulo, 1});
}

// Row by row, every 1:1:3:1:1 run that the column and then the row through its centre confirm.
std::vector<Buscador> buscadores(const Imagen& im) {
    std::vector<Buscador> todos;
    std::vector<std::int64_t> inicios;
    for (std::int64_t y = 0; y < im.alto; ++y) {
        inicios.clear();
        for (std::int64_t x = 0; x < im.ancho; ++x)
            if (x == 0 || im.oscuro(x, y) != im.oscuro(x - 1, y)) inicios.push_back(x);
        inicios.push_back(im.ancho);
        for (std::size_t k = 0; k + 5 < inicios.size(); ++k) {
            if (!im.oscuro(inicios[k], y)) continue;
            std::array<std::int64_t, 5> r;
            for (int j = 0; j < 5; ++j) r[j] = inicios[k + j + 1] - inicios[k + j];
            if (!proporcion_de_buscador(r)) continue;
            const std::int64_t total = inicios[k + 5] - inicios[k];
            const auto cx = static_cast<std::int64_t>(inicios[k + 2] + r[2] / 2.0);
            double cy = 0, cx2 = 0;
            std::int64_t alto_v = 0, ancho_h = 0;
            if (!cruzar(im, cx, y, 0, 1, 2 * total, cy, alto_v)) continue;
            if (!cruzar(im, cx, static_cast<std::int64_t>(cy), 1, 0, 2 * total, cx2, ancho_h))
                continue;
            anotar(todos, {cx2, cy}, (alto_v + ancho_h) / 14.0);
            if (todos.size() == BUSCADORES_MAX) return todos;
        }
    }
    return todos;
}

double distancia(Punto a, Punto b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Three finder patterns that may be the corners of one grid, and the grid's side they give.
struct Trio {
    std::array<std::size_t, 3> i;  // top-left, top-right, bottom-left
    std::size_t lado = 0;
    double largo = 0;
};

std::optional<Trio> como_trio(const std::vector<Buscador>& b, std::size_t i, std::size_t j,
                              std::size_t k) {
    const double mmin = std::min({b[i].modulo, b[j].modulo, b[k].modulo});
    const double mmax = std::max({b[i].modulo, b[j].modulo, b[k].modulo});
    if (mmax > 1.5 * mmin) return std::nullopt;
    // The corner is the pattern opposite the longest side.
    std::array<std::size_t, 3> t{i, j, k};
    const double dij = distancia(b[i].c, b[j].c), dik = distancia(b[i].c, b[k].c),
                 djk = distancia(b[j].c, b[k].c);
    if (dij >= dik && dij >= djk)
        t = {k, i, j};
    else if (dik >= dij && dik >= djk)
        t = {j, i, k};
    const Punto a = b[t[0]].c, p = b[t[1]].c, q = b[t[2]].c;
    const double ux = p.x - a.x, uy = p.y - a.y, vx = q.x - a.x, vy = q.y - a.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu <= 0 || lv <= 0 || std::max(lu, lv) > 1.2 * std::min(lu, lv)) return std::nullopt;
    if (std::abs(ux * vx + uy * vy) > 0.2 * lu * lv) return std::nullopt;
    // Top-right then bottom-left, as the modules run with y downwards.
    if (ux * vy - uy * vx < 0) std::swap(t[1], t[2]);
    // A pattern crossed along a row or column of a turned grid looks wider by the turn.
    const double giro = std::max(std::abs(ux), std::abs(uy)) / lu;
    const double modulo = (b[t[0]].modulo + b[t[1]].modulo + b[t[2]].modulo) / 3 * giro;
    const double estimado = (lu + lv) / 2 / modulo + 7;
    const long lado = 17 + 4 * std::lround((estimado - 17) / 4);
    if (lado < 21 || lado > 177) return std::nullopt;
    return Trio{t, static_cast<std::size_t>(lado), (lu + lv) / 2};
}

// Where the centre of module (fila, columna) of a trio's grid of side n lies in the picture;
// none outside it.
struct Muestreo {
    const Imagen& im;
    Punto a, p, q;
    double paso;

    Muestreo(const Imagen& imagen, Punto a_, Punto p_, Punto q_, std::size_t n)
        : im(imagen), a(a_), p(p_), q(q_), paso(static_cast<double>(n - 7)) {}

    std::optional<bool> oscuro(std::size_t fila, std::size_t columna) const {
        const double u = (columna + 0.5 - 3.5) / paso, v = (fila + 0.5 - 3.5) / paso;
        const double x = a.x + u * (p.x - a.x) + v * (q.x - a.x);
        const double y = a.y + u * (p.y - a.y) + v * (q.y - a.y);
        if (!(x >= 0 && y >= 0 && x < im.ancho && y < im.alto)) return std::nullopt;
        return im.oscuro(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
    }
};

// The fixed parts of a grid: the finder patterns and their separators exactly, the timing
// patterns with at most one module in eight wrong. Only these modules are looked at, so that
// a picture full of look-alike patterns costs little.
bool estructura_entera(const Muestreo& m, std::size_t n) {
    auto es = [&](std::size_t f, std::size_t c, bool oscuro) {
        const auto v = m.oscuro(f, c);
        return v && *v == oscuro;
    };
    for (const auto& [f0, c0] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, n - 7}, {n - 7, 0}})
        for (std::size_t f = 0; f < 7; ++f)
            for (std::size_t c = 0; c < 7; ++c) {
                const std::size_t anillo = std::min({f, c, 6 - f, 6 - c});
                if (!es(f0 + f, c0 + c, anillo != 1)) return false;
            }
    for (std::size_t k = 0; k < 8; ++k)
        if (!es(7, k, false) || !es(k, 7, false) || !es(7, n - 1 - k, false) ||
            !es(k, n - 8, false) || !es(n - 8, k, false) || !es(n - 1 - k, 7, false))
            return false;
    std::size_t errores = 0, total = 0;
    for (std::size_t k = 8; k + 8 < n; ++k) {
        errores += !es(6, k, k % 2 == 0);
        errores += !es(k, 6, k % 2 == 0);
        total += 2;
    }
    return errores * 8 <= total;
}

// Every module of the grid, sampled at its centre; none if one falls outside the picture.
std::optional<std::vector<std::uint8_t>> muestrear(const Muestreo& m, std::size_t n) {
    std::vector<std::uint8_t> modulos(n * n);
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t c = 0; c < n; ++c) {
            const auto v = m.oscuro(f, c);
            if (!v) return std::nullopt;
            modulos[f * n + c] = *v;
        }
    return modulos;
}

}  // namespace

std::vector<Rejilla> buscar(std::uint32_t ancho, std::uint32_t alto,
                            std::span<const std::uint8_t> gris,
                            const std::function<bool(Punto)>& ya_leido) {
    std::vector<Rejilla> out;
    if (ancho == 0 || alto == 0 || gris.size() < static_cast<std::uint64_t>(ancho) * alto)
        return out;
    const auto [menor, mayor] =
        std::minmax_element(gris.begin(), gris.begin() + std::size_t(ancho) * alto);
    if (*mayor - *menor < CONTRASTE_MINIMO) return out;
    const Imagen im{ancho, alto, gris, (*menor + *mayor + 1) / 2};

    const std::vector<Buscador> b = buscadores(im);
    std::vector<bool> usado(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) usado[i] = ya_leido(b[i].c);
    std::vector<Trio> trios;
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = i + 1; j < b.size(); ++j)
            for (std::size_t k = j + 1; k < b.size(); ++k)
                if (auto t = como_trio(b, i, j, k)) trios.push_back(*t);
    // The smallest first: patterns of neighbouring codes can also stand in a right angle,
    // around a larger grid that is none.
    std::stable_sort(trios.begin(), trios.end(),
                     [](const Trio& x, const Trio& y) { return x.largo < y.largo; });
    for (const auto& t : trios) {
        if (usado[t.i[0]] || usado[t.i[1]] || usado[t.i[2]]) continue;
        const Punto a = b[t.i[0]].c, p = b[t.i[1]].c, q = b[t.i[2]].c;
        const Muestreo m(im, a, p, q, t.lado);
        if (!estructura_entera(m, t.lado)) continue;
        auto modulos = muestrear(m, t.lado);
        if (!modulos) continue;
        for (auto i : t.i) usado[i] = true;
        out.push_back({t.lado, std::move(*modulos)});
    }
    return out;
}

std::vector<std::uint8_t> dibujar(const Rejilla& r, std::uint32_t& lado) {
    const std::size_t pixeles = (r.lado + 2 * BORDE) * ESCALA;
    std::vector<std::uint8_t> copia(pixeles * pixeles, 255);
    for (std::size_t f = 0; f < r.lado; ++f)
        for (std::size_t c = 0; c < r.lado; ++c)
            if (r.modulos[f * r.lado + c])
                for (std::size_t y = 0; y < ESCALA; ++y)
                    std::fill_n(&copia[((BORDE + f) * ESCALA + y) * pixeles + (BORDE + c) * ESCALA],
                                ESCALA, std::uint8_t{0});
    lado = static_cast<std::uint32_t>(pixeles);
    return copia;
}

}  // namespace qr::rejilla
