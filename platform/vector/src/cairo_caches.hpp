#pragma once
// The cairo reference's caches, kept across renders (cairo_caches.cpp): font faces opened
// through FreeType, by font and variation coordinates; premultiplied copies of images, by blob,
// dropped when left unused for a while.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform_vector/glyph.hpp"
#include "platform_vector/paint.hpp"

namespace platform::vector::reference {

constexpr int MAX_SIDE = 32767;  // cairo's largest image surface side

// The FreeType library, shared with the faces cairo may hold on to after the caches are gone.
struct FtLibrary;

struct FaceEntry {
    std::uint64_t blob_id;
    std::uint32_t index;
    std::vector<std::int16_t> coords;
    cairo_font_face_t* face;  // null when the font could not be opened
};

struct ImageEntry {
    cairo_surface_t* surface = nullptr;  // premultiplied copy
    std::uint32_t width = 0, height = 0;
    Blob keep;
    std::uint64_t last_used = 0;  // render count when last drawn
};

// Decoded images and opened font faces, kept across renders.
struct Caches {
    std::shared_ptr<FtLibrary> ft;
    std::unordered_multimap<std::uint64_t, FaceEntry> faces;
    std::unordered_map<std::uint64_t, ImageEntry> images;
    cairo_font_options_t* unhinted = nullptr;
    cairo_font_options_t* hinted = nullptr;
    std::vector<cairo_glyph_t> glyph_buf;
    std::uint64_t renders = 0;

    Caches();
    ~Caches();
    Caches(const Caches&) = delete;
    Caches& operator=(const Caches&) = delete;
    // Called once a render: forgets images left unused for a while.
    void end_render();
    void clear();
    // The face of the font at the variation coordinates; null when it cannot be opened.
    cairo_font_face_t* font_face(const Font& font, const std::int16_t* coords, std::size_t n);
    // A premultiplied surface of the image, or null when its bytes do not fit its size.
    cairo_surface_t* image_surface(const Image& img);
};

}  // namespace platform::vector::reference
