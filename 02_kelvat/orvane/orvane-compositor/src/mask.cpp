#include <algorithm>
#include <cmath>

#include "orvane_compositor/mask.hpp"

namespace orvane_compositor::render::pintado {

namespace pv = platform::vector;
namespace pg = platform::geom;

namespace {

constexpr std::size_t MAX_TILES_PER_AXIS = 4096;

// The rectangle shrunk by insets (top, right, bottom, left); the far corner never passes the
// near one (written so that a NaN keeps the unlimited value).
pg::Rect inset_box(const pg::Rect& r, const std::array<float, 4>& trbl) {
    const auto& [t, rt, b, l] = trbl;
    const double x0 = r.x0 + l, y0 = r.y0 + t;
    double x1 = r.x1 - rt, y1 = r.y1 - b;
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    return {x0, y0, x1, y1};
}

double at_least_one(std::uint32_t v) {
    return v == 0 ? 1.0 : double(v);
}

double position(const MaskLength& p, double extent, double tile) {
    switch (p.kind) {
        case 1:
            return p.value;
        case 2:
            return p.value * (extent - tile) / 100.0;
        default:
            return 0.0;
    }
}

}  // namespace

std::vector<double> tile_positions(double offset, double tile, double extent, bool repeat) {
    if (!repeat) return {offset};
    std::vector<double> out;
    double p = offset;
    // Whole tiles back, so that the first tile covers the box's start.
    if (p > 0.0) p -= std::ceil(p / tile) * tile;
    for (; p < extent && out.size() < MAX_TILES_PER_AXIS; p += tile) out.push_back(p);
    return out;
}

pg::Affine MaskTiling::at(std::size_t k) const {
    const double x = xs[k / ys.size()], y = ys[k % ys.size()];
    return transform * pg::Affine::translate(box_x + x, box_y + y) *
           pg::Affine::scale(scale_x, scale_y);
}

MaskTiling mask_tiling(std::uint32_t image_width, std::uint32_t image_height, const pg::Rect& box,
                       const pg::Affine& transform, const std::optional<MaskPlacement>& placement) {
    const double iw = at_least_one(image_width), ih = at_least_one(image_height);
    const double rx = box.x0, ry = box.y0, rw = box.width(), rh = box.height();
    MaskTiling out;
    out.transform = transform;
    out.box_x = rx;
    out.box_y = ry;
    if (!placement) {
        out.xs = {0.0};
        out.ys = {0.0};
        out.scale_x = rw / iw;
        out.scale_y = rh / ih;
        return out;
    }
    const MaskPlacement& p = *placement;
    double tw = iw, th = ih;
    switch (p.tile_width.kind) {
        case 3:
            break;
        case 4:
        case 5: {
            const double ax = rw / iw, ay = rh / ih;
            // A NaN from the comparison takes the horizontal ratio.
            const double s = p.tile_width.kind == 4 ? (ay > ax ? ay : ax) : (ay < ax ? ay : ax);
            tw = s * iw;
            th = s * ih;
            break;
        }
        default: {
            std::optional<double> gw, gh;
            if (p.tile_width.kind == 1) gw = p.tile_width.value;
            if (p.tile_width.kind == 2) gw = p.tile_width.value * rw / 100.0;
            if (p.tile_height.kind == 1) gh = p.tile_height.value;
            if (p.tile_height.kind == 2) gh = p.tile_height.value * rh / 100.0;
            if (gw && gh) {
                tw = *gw;
                th = *gh;
            } else if (gw) {
                tw = *gw;
                th = tw * ih / iw;
            } else if (gh) {
                th = *gh;
                tw = th * iw / ih;
            }
            break;
        }
    }
    if (!(tw > 0.5 && th > 0.5)) return out;
    out.xs = tile_positions(position(p.position_x, rw, tw), tw, rw, p.repeat_x);
    out.ys = tile_positions(position(p.position_y, rh, th), th, rh, p.repeat_y);
    out.scale_x = tw / iw;
    out.scale_y = th / ih;
    return out;
}

void draw_mask_layer(pv::Scene& scene, const pv::Image& mask, const pg::Rect& draw_box,
                     const pg::Affine& transform, const std::optional<MaskPlacement>& placement) {
    const pg::Rect image_rect{0.0, 0.0, at_least_one(mask.width), at_least_one(mask.height)};
    const MaskTiling tiles = mask_tiling(mask.width, mask.height, draw_box, transform, placement);
    for (std::size_t k = 0; k < tiles.size(); ++k)
        scene.fill(pg::FillRule::NonZero, tiles.at(k), mask, std::nullopt, image_rect);
}

void paint_mask_close(pv::Scene& scene, const pv::Image& primary, const MaskList& further,
                      const pg::Rect& rect, const pg::Affine& transform,
                      const std::optional<MaskPlacement>& placement) {
    pg::Rect clip_box = rect, draw_box = rect;
    bool alpha = false;
    if (placement) {
        if (placement->layer_inset) clip_box = inset_box(rect, *placement->layer_inset);
        if (placement->origin_inset) draw_box = inset_box(rect, *placement->origin_inset);
        alpha = placement->alpha_mode;
    }
    if (alpha) {
        scene.push_layer({pv::Mix::Normal, pv::Compose::DestIn}, 1.0f, transform, clip_box);
    } else {
        scene.push_luminance_mask_layer(1.0f, transform, clip_box);
    }
    draw_mask_layer(scene, primary, draw_box, transform, placement);
    for (const auto& [image, compose] : further) {
        if (compose == MaskCompose::Add) {
            draw_mask_layer(scene, image, draw_box, transform, placement);
            continue;
        }
        // Subtract takes the new mask's shape out of the mask built so far (destination-out:
        // source-out would keep the new mask where the old one is absent instead).
        const pv::Compose c = compose == MaskCompose::Subtract    ? pv::Compose::DestOut
                              : compose == MaskCompose::Intersect ? pv::Compose::SrcIn
                                                                  : pv::Compose::Xor;
        scene.push_layer({pv::Mix::Normal, c}, 1.0f, transform, clip_box);
        draw_mask_layer(scene, image, draw_box, transform, placement);
        scene.pop_layer();
    }
    scene.pop_layer();
}

}  // namespace orvane_compositor::render::pintado
