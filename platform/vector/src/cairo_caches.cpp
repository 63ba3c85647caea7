// The cairo reference's caches: FreeType faces made into cairo font faces, and premultiplied
// image surfaces, with what keeps them alive and when they are let go.
#include "cairo_caches.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <mutex>

namespace platform::vector::reference {

struct FtLibrary {
    FT_Library lib = nullptr;
    std::mutex mutex;
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

namespace {

// Owned by the cairo font face; freed when cairo lets go of the face (possibly later than the
// rasteriser, from cairo's own cache), so it keeps the library and the font bytes alive.
struct FaceHolder {
    std::shared_ptr<FtLibrary> lib;
    Blob blob;
    FT_Face face = nullptr;
};

const cairo_user_data_key_t FACE_KEY{};

void destroy_face_holder(void* p) {
    auto* h = static_cast<FaceHolder*>(p);
    if (h->face) {
        std::lock_guard<std::mutex> lock(h->lib->mutex);
        FT_Done_Face(h->face);
    }
    delete h;
}

// Images not drawn in this many renders are dropped, so that a stream of new images (an
// animation, a changing photo) does not pile up decoded copies.
constexpr std::uint64_t IMAGE_KEEP_RENDERS = 8;

}  // namespace

Caches::Caches() : ft(std::make_shared<FtLibrary>()) {
    unhinted = cairo_font_options_create();
    cairo_font_options_set_hint_style(unhinted, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(unhinted, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(unhinted, CAIRO_ANTIALIAS_GRAY);
    hinted = cairo_font_options_create();
    cairo_font_options_set_hint_style(hinted, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(hinted, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(hinted, CAIRO_ANTIALIAS_GRAY);
}

Caches::~Caches() {
    clear();
    cairo_font_options_destroy(unhinted);
    cairo_font_options_destroy(hinted);
}

void Caches::end_render() {
    ++renders;
    for (auto it = images.begin(); it != images.end();) {
        if (renders - it->second.last_used > IMAGE_KEEP_RENDERS) {
            cairo_surface_destroy(it->second.surface);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
}

void Caches::clear() {
    for (auto& [k, e] : faces)
        if (e.face) cairo_font_face_destroy(e.face);
    faces.clear();
    for (auto& [k, e] : images) cairo_surface_destroy(e.surface);
    images.clear();
}

cairo_font_face_t* Caches::font_face(const Font& font, const std::int16_t* coords, std::size_t n) {
    std::uint64_t key = font.data.id() * 0x9e3779b97f4a7c15ull ^ font.index;
    for (std::size_t i = 0; i < n; ++i)
        key = (key ^ static_cast<std::uint16_t>(coords[i])) * 0x100000001b3ull;
    auto [it, end] = faces.equal_range(key);
    for (; it != end; ++it) {
        const FaceEntry& e = it->second;
        if (e.blob_id == font.data.id() && e.index == font.index && e.coords.size() == n &&
            std::equal(coords, coords + n, e.coords.begin()))
            return e.face;
    }
    FaceEntry entry{font.data.id(), font.index, std::vector<std::int16_t>(coords, coords + n),
                    nullptr};
    FT_Face face = nullptr;
    if (!font.data.empty()) {
        std::lock_guard<std::mutex> lock(ft->mutex);
        if (FT_New_Memory_Face(ft->lib, font.data.data(), static_cast<FT_Long>(font.data.size()),
                               static_cast<FT_Long>(font.index), &face) != 0)
            face = nullptr;
        if (face && n > 0 && FT_HAS_MULTIPLE_MASTERS(face)) {
            std::vector<FT_Fixed> fixed(n);
            // F2Dot14 to 16.16.
            for (std::size_t i = 0; i < n; ++i) fixed[i] = static_cast<FT_Fixed>(coords[i]) * 4;
            FT_Set_Var_Blend_Coordinates(face, static_cast<FT_UInt>(n), fixed.data());
        }
    }
    if (face) {
        cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
        auto* holder = new FaceHolder{ft, font.data, face};
        if (cairo_font_face_set_user_data(cf, &FACE_KEY, holder, destroy_face_holder) !=
            CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(cf);
            destroy_face_holder(holder);
            cf = nullptr;
        }
        entry.face = cf;
    }
    cairo_font_face_t* result = entry.face;
    faces.emplace(key, std::move(entry));
    return result;
}

cairo_surface_t* Caches::image_surface(const Image& img) {
    auto it = images.find(img.data.id());
    if (it != images.end() && it->second.width == img.width && it->second.height == img.height) {
        it->second.last_used = renders;
        return it->second.surface;
    }
    if (img.width == 0 || img.height == 0 || img.width > MAX_SIDE || img.height > MAX_SIDE ||
        img.data.size() / 4 / img.width < img.height)
        return nullptr;
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const std::uint8_t* src = img.data.data();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t* in = src + static_cast<std::size_t>(y) * img.width * 4;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = in[4 * x + 3];
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] =
                (a << 24) | (pm(in[4 * x]) << 16) | (pm(in[4 * x + 1]) << 8) | pm(in[4 * x + 2]);
        }
    }
    cairo_surface_mark_dirty(s);
    if (it != images.end()) {
        cairo_surface_destroy(it->second.surface);
        images.erase(it);
    }
    images.emplace(img.data.id(), ImageEntry{s, img.width, img.height, img.data, renders});
    return s;
}

}  // namespace platform::vector::reference
