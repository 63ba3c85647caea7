#include "orvane_raster/huella.hpp"

#include <bit>

namespace orvane_raster::huella {

using platform::vector::Encoding;
using platform::vector::Resources;
using platform::vector::Transform;

__extension__ typedef unsigned __int128 U128;

std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const U128 p = static_cast<U128>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

void Hasher::push(std::uint64_t v) {
    if (filled_ == 2) {
        acc_ = fold(slots_[0] ^ acc_, slots_[1] ^ PLIEGUE);
        filled_ = 0;
    }
    slots_[filled_++] = v;
}

void Hasher::write_f32(float v) {
    push(std::bit_cast<std::uint32_t>(v));
}

std::uint64_t Hasher::finish() const {
    if (filled_ == 0) return acc_;
    const std::uint64_t high = filled_ == 2 ? slots_[1] : 0;
    return fold(slots_[0] ^ acc_, high ^ PLIEGUE);
}

void hash_transform(Hasher& h, const Transform& t) {
    for (float m : t.matrix) h.write_f32(m);
    for (float tr : t.translation) h.write_f32(tr);
}

ImageKey image_key(const platform::vector::Image& img) {
    return {img.data.id(),
            {static_cast<std::uint8_t>(img.format), img.width, img.height,
             static_cast<std::uint8_t>(img.x_extend), static_cast<std::uint8_t>(img.y_extend),
             static_cast<std::uint8_t>(img.quality), std::bit_cast<std::uint32_t>(img.alpha)}};
}

void hash_image(Hasher& h, const platform::vector::Image& img) {
    const ImageKey k = image_key(img);
    h.write_u64(k.id);
    for (std::uint32_t w : k.words) h.write_u32(w);
}

namespace {

void hash_opt_transform(Hasher& h, const std::optional<Transform>& t) {
    h.write_u8(t ? 1 : 0);
    if (t) hash_transform(h, *t);
}

void hash_element_streams(Hasher& h, const Encoding& e) {
    h.write_len(e.path_tags.size());
    for (std::uint8_t t : e.path_tags) h.write_u8(t);
    h.write_len(e.path_data.size());
    for (std::uint32_t w : e.path_data) h.write_u32(w);
    h.write_len(e.draw_tags.size());
    for (std::uint32_t t : e.draw_tags) h.write_u32(t);
    h.write_len(e.draw_data.size());
    for (std::uint32_t w : e.draw_data) h.write_u32(w);
}

}  // namespace

void hash_resources(Hasher& h, const Resources& r) {
    h.write_len(r.patches.size());
    for (const auto& p : r.patches) {
        h.write_u8(static_cast<std::uint8_t>(p.kind));
        h.write_u32(p.draw_data_offset);
        h.write_u32(p.first);
        h.write_u32(p.count);
        if (p.kind == platform::vector::PatchKind::Image && p.first < r.images.size()) {
            hash_image(h, r.images[p.first]);
        }
    }
    h.write_len(r.color_stops.size());
    for (const auto& s : r.color_stops) {
        h.write_f32(s.offset);
        h.write_f32(s.color.r);
        h.write_f32(s.color.g);
        h.write_f32(s.color.b);
        h.write_f32(s.color.a);
    }
    h.write_len(r.glyphs.size());
    for (const auto& g : r.glyphs) {
        h.write_u32(g.id);
        h.write_f32(g.x);
        h.write_f32(g.y);
    }
    h.write_len(r.glyph_runs.size());
    for (const auto& run : r.glyph_runs) {
        h.write_u64(run.font.data.id());
        h.write_u32(run.font.index);
        hash_transform(h, run.transform);
        hash_opt_transform(h, run.glyph_transform);
        hash_opt_transform(h, run.brush_transform);
        h.write_f32(run.font_size);
        h.write_u8(run.hint ? 1 : 0);
        h.write_u32(run.style.flags_and_miter_limit);
        h.write_f32(run.style.line_width);
        h.write_u32(run.glyphs_begin);
        h.write_u32(run.glyphs_end);
        h.write_u32(run.coords_begin);
        h.write_u32(run.coords_end);
    }
    h.write_len(r.normalized_coords.size());
    for (std::int16_t c : r.normalized_coords) h.write_i16(c);
}

std::optional<std::uint64_t> huella_escena(const platform::vector::Scene& scene) {
    const Encoding& e = scene.encoding();
    Hasher h;
    hash_element_streams(h, e);
    h.write_len(e.transforms.size());
    for (const auto& t : e.transforms) hash_transform(h, t);
    h.write_len(e.styles.size());
    for (const auto& s : e.styles) {
        h.write_u32(s.flags_and_miter_limit);
        h.write_f32(s.line_width);
    }
    hash_resources(h, e.resources);
    h.write_u32(e.n_paths);
    h.write_u32(e.n_path_segments);
    h.write_u32(e.n_clips);
    h.write_u32(e.n_open_clips);
    h.write_u32(e.flags);
    return h.finish();
}

std::array<StreamFingerprint, 6> huella_por_tramo(const platform::vector::Scene& scene) {
    const Encoding& e = scene.encoding();
    Hasher path_tags, path_data, draw_tags, draw_data, transforms, resources;
    for (std::uint8_t t : e.path_tags) path_tags.write_u8(t);
    for (std::uint32_t w : e.path_data) path_data.write_u32(w);
    for (std::uint32_t t : e.draw_tags) draw_tags.write_u32(t);
    for (std::uint32_t w : e.draw_data) draw_data.write_u32(w);
    for (const auto& t : e.transforms) hash_transform(transforms, t);
    hash_resources(resources, e.resources);
    return {{{"path_tags", path_tags.finish()},
             {"path_data", path_data.finish()},
             {"draw_tags", draw_tags.finish()},
             {"draw_data", draw_data.finish()},
             {"transforms", transforms.finish()},
             {"resources", resources.finish()}}};
}

std::vector<float> coords_de_paths(const platform::vector::Scene& scene) {
    const auto& words = scene.encoding().path_data;
    std::vector<float> out;
    out.reserve(words.size());
    for (std::uint32_t w : words) out.push_back(std::bit_cast<float>(w));
    return out;
}

}  // namespace orvane_raster::huella
