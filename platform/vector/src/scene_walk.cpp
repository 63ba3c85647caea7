// The walk over a scene's streams that fills a GPU frame's tables: one pass over the draw tags
// (detail::replay_tags), in the order the scene was recorded. In this file, in order:
// - the walk's state: the stack of open layers, and which layers hold layers;
// - brushes into paint records (brush), images into their atlas (image);
// - records into steps: emit picks the paint's stage, route hands records through layers drawn
//   straight into their parent, steps_for and add_step append or extend steps;
// - the draws: fill (a path's records from the path jobs or the tiler), begin_layer (its clip
//   tiled, then the layer drawn straight into its parent, or given a texture by take_texture
//   and clear_texture), end_layer (its composite into the parent, through a copy of the
//   backdrop when it blends), blur_rect (a shadow's mask in the atlas), glyph_run (glyph masks
//   from the atlas, or outlines stroked).
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "cursor.hpp"
#include "outline.hpp"
#include "path_jobs.hpp"
#include "region.hpp"
#include "renderer_state.hpp"
#include "scene_walk.hpp"
#include "shadow.hpp"

namespace platform::vector::gpu_frame {

using detail::usable;
using detail::word_f32;
using geom::Affine;

namespace {

// A path whose wholly covered boxes reach this many pixels draws them apart, without reading
// coverage; smaller ones go in one draw with their edges.
constexpr double SPLIT_AREA = 8192;
// Layer textures kept beyond the layers open at once, so that siblings need no clears.
constexpr std::size_t SPARE_LAYER_TEXTURES = 2;

// One walk over a scene's streams, building the frame's records, paints and steps.
class Walk {
  public:
    // Layers begun in an order found in `keep_layers` are not drawn straight into their parent;
    // nor is any when `keep_all`.
    Walk(GpuRenderer::Impl& r, const Encoding& enc, std::uint32_t w, std::uint32_t h,
         const std::set<std::size_t>& keep_layers, bool keep_all)
        : r_(r), enc_(enc), keep_layers_(keep_layers), keep_all_(keep_all), c_(enc) {
        LayerState base;
        base.bounds = {0, 0, int(w), int(h)};
        layers_.push_back(base);
        r_.layer_formats.clear();
        // Which layers hold other layers, by the order they begin in.
        std::vector<std::size_t> open;
        for (std::uint32_t tag : enc.draw_tags) {
            if (tag == draw_tag::BEGIN_LAYER) {
                if (!open.empty()) holds_layers_[open.back()] = true;
                open.push_back(holds_layers_.size());
                holds_layers_.push_back(false);
            } else if (tag == draw_tag::END_LAYER && !open.empty()) {
                open.pop_back();
            }
        }
    }

    bool atlas_full = false;
    bool failed() const { return c_.failed; }
    bool font_failed = false, image_failed = false, image_too_large = false;
    // A layer blended with its backdrop was met inside a layer drawn straight into its parent,
    // whose content alone it must blend with: the walk stops; it must start again with that
    // layer (in the order layers begin) kept.
    std::optional<std::size_t> must_keep;

    void run() {
        detail::replay_tags(enc_, c_, *this, [this] { return atlas_full || must_keep; });
    }
    void close_open_layers() {
        while (layers_.size() > 1) end_layer();
    }
    template <class R, class Stop>
    friend void detail::replay_tags(const Encoding&, detail::StreamCursor&, R&, Stop);

  private:
    struct LayerState {
        tiles::Bounds bounds;
        bool empty = false;
        // Drawn straight into the parent where its clip covers wholly (`inner`), and into its
        // texture elsewhere (when its clip has edges; else that part is dropped).
        bool elided = false;
        std::vector<tiles::Bounds> inner;
        std::size_t order = 0;  // among the frame's layers, as they begin
        TextureSlot texture = TextureSlot::frame();
        std::uint32_t clip_first = 0, clip_count = 0;
        std::uint32_t paint = 0;
        std::uint32_t blend = 0;
    };

    LayerState& top() { return layers_.back(); }

    // Device-space lines of a path drawn with `style` under `xf`.
    void lines_of(const geom::BezPath& path, const Style& style, const Affine& xf) {
        path_jobs::lines_of(path, style, xf, lines_);
    }

    std::uint32_t add_paint(const PaintRecord& p) {
        r_.paint_records.push_back(p);
        return std::uint32_t(r_.paint_records.size() - 1);
    }

    // Reads a brush from the draw data into a paint; none when nothing is to be drawn with it.
    // `brush_xf` maps brush space to pixels.
    std::optional<std::uint32_t> brush(const Affine& brush_xf) {
        const std::uint32_t head = c_.dd(0);
        const std::uint32_t kind = head & brush_kind::KIND_MASK;
        const std::uint32_t extend = (head >> brush_kind::EXTEND_SHIFT) & 3u;
        PaintRecord p;
        switch (kind) {
            case brush_kind::SOLID: {
                const float c[4] = {word_f32(c_.dd(1)), word_f32(c_.dd(2)), word_f32(c_.dd(3)),
                                    word_f32(c_.dd(4))};
                if (c_.failed) return std::nullopt;
                c_.advance(5);
                const float a = std::clamp(c[3], 0.0f, 1.0f);
                p.head[0] = paint_kind::SOLID;
                for (int i = 0; i < 3; ++i) p.color[i] = std::clamp(c[i], 0.0f, 1.0f) * a;
                p.color[3] = a;
                if (!(a > 0.0f)) return std::nullopt;
                return add_paint(p);
            }
            case brush_kind::LINEAR:
            case brush_kind::RADIAL:
            case brush_kind::SWEEP: {
                const std::size_t n = kind == brush_kind::RADIAL ? 7 : 5;
                float v[6] = {0, 0, 0, 0, 0, 0};
                for (std::size_t k = 1; k < n; ++k) v[k - 1] = word_f32(c_.dd(k));
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return std::nullopt;
                c_.advance(n);
                if (patch->first + std::size_t(patch->count) > enc_.resources.color_stops.size()) {
                    c_.failed = true;
                    return std::nullopt;
                }
                if (patch->count == 0) return std::nullopt;  // no stops: transparent
                const auto inv = brush_xf.inverse();
                if (!inv) return std::nullopt;
                std::vector<ColorStop> stops(
                    enc_.resources.color_stops.begin() + patch->first,
                    enc_.resources.color_stops.begin() + patch->first + patch->count);
                std::stable_sort(
                    stops.begin(), stops.end(),
                    [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
                p.head[0] = kind == brush_kind::LINEAR   ? paint_kind::LINEAR
                            : kind == brush_kind::RADIAL ? paint_kind::RADIAL
                                                         : paint_kind::SWEEP;
                p.head[1] = extend;
                p.head[2] = std::uint32_t(r_.stop_records.size());
                p.head[3] = patch->count;
                for (const ColorStop& s : stops) {
                    const float off =
                        kind == brush_kind::SWEEP ? s.offset : std::clamp(s.offset, 0.0f, 1.0f);
                    r_.stop_records.push_back(
                        {{std::clamp(s.color.r, 0.0f, 1.0f), std::clamp(s.color.g, 0.0f, 1.0f),
                          std::clamp(s.color.b, 0.0f, 1.0f), std::clamp(s.color.a, 0.0f, 1.0f)},
                         {off, 0, 0, 0}});
                }
                std::copy(v, v + 4, p.p0);
                p.p1[0] = v[4];
                p.p1[1] = v[5];
                set_inverse(p, *inv);
                return add_paint(p);
            }
            case brush_kind::IMAGE: {
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return std::nullopt;
                c_.advance(1);
                if (patch->first >= enc_.resources.images.size()) {
                    c_.failed = true;
                    return std::nullopt;
                }
                const Image& img = enc_.resources.images[patch->first];
                const auto place = image(img);
                if (!place || !(img.alpha > 0.0f)) return std::nullopt;
                const auto inv = brush_xf.inverse();
                if (!inv) return std::nullopt;
                p.head[0] = paint_kind::IMAGE;
                p.head[1] = std::uint32_t(img.x_extend) | (std::uint32_t(img.y_extend) << 2) |
                            (std::min<std::uint32_t>(std::uint32_t(img.quality), 2) << 4);
                p.p0[0] = float(place->x);
                p.p0[1] = float(place->y);
                p.p0[2] = float(place->w);
                p.p0[3] = float(place->h);
                p.p1[0] = std::min(img.alpha, 1.0f);
                set_inverse(p, *inv);
                return add_paint(p);
            }
            default:
                c_.failed = true;
                return std::nullopt;
        }
    }

    // The image's place in the atlas, uploading it when it is not there.
    std::optional<ImageEntry> image(const Image& img) {
        auto it = r_.images.find(img.data.id());
        if (it != r_.images.end() && it->second.w == int(img.width) &&
            it->second.h == int(img.height))
            return it->second;
        if (img.width == 0 || img.height == 0 || img.data.size() / 4 / img.width < img.height) {
            image_failed = true;
            return std::nullopt;
        }
        if (img.width > std::uint32_t(r_.image_atlas.side()) ||
            img.height > std::uint32_t(r_.image_atlas.side())) {
            image_too_large = true;
            return std::nullopt;
        }
        const auto at = r_.image_atlas.place(int(img.width), int(img.height));
        if (!at) {
            atlas_full = true;
            return std::nullopt;
        }
        // Premultiplied as the reference premultiplies.
        const std::size_t w = img.width;
        std::vector<std::uint8_t> pm(w * img.height * 4);
        const std::uint8_t* src = img.data.data();
        for (std::size_t i = 0; i < w * img.height; ++i) {
            const std::uint32_t a = src[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                pm[4 * i + c] = std::uint8_t((src[4 * i + c] * a + 127) / 255);
            pm[4 * i + 3] = std::uint8_t(a);
        }
        r_.image_atlas.write(at->first, at->second, int(img.width), int(img.height), pm.data(),
                             w * 4);
        const ImageEntry e{at->first, at->second, int(img.width), int(img.height)};
        r_.images[img.data.id()] = e;
        return e;
    }

    // Steps drawing records [first, end) into `target` with the paint's stage: one reading
    // coverage when any record needs it, with large wholly covered boxes put first in a step
    // of their own that reads none. The records of one path or clip do not overlap, so their
    // order among themselves does not matter.
    void steps_for(TextureSlot target, std::uint32_t first, std::uint32_t end, int base_stage,
                   TextureSlot source = TextureSlot::none(),
                   TextureSlot backdrop = TextureSlot::none()) {
        auto& recs = r_.buf.records;
        auto is_box = [](const tiles::Record& rec) {
            return (rec.flags & 15u) == tiles::kind::BOX;
        };
        double box_area = 0.0;
        bool all_boxes = true;
        for (std::uint32_t i = first; i < end; ++i) {
            if (is_box(recs[i]))
                box_area += double(recs[i].w) * recs[i].h;
            else
                all_boxes = false;
        }
        std::uint32_t boxes_end = first;
        if (all_boxes) {
            boxes_end = end;
        } else if (box_area >= SPLIT_AREA) {
            boxes_end = std::uint32_t(
                std::stable_partition(recs.begin() + first, recs.begin() + end, is_box) -
                recs.begin());
        }
        add_step(target, first, boxes_end, base_stage, source, backdrop);
        add_step(target, boxes_end, end, base_stage + 1, source, backdrop);
    }

    void add_step(TextureSlot target, std::uint32_t first, std::uint32_t end, int st,
                  TextureSlot source, TextureSlot backdrop) {
        if (end <= first) return;
        Step& last = r_.steps.back();
        if (last.target == target && !last.clear && last.stage == st && last.source == source &&
            last.backdrop == backdrop && last.first + last.count == first)
            last.count += end - first;
        else
            r_.steps.push_back({target, false, st, first, end - first, source, backdrop});
    }

    // Records added since `first` are drawn into the current layer with `paint`.
    void emit(std::uint32_t first, std::uint32_t paint) {
        const std::uint32_t kind = r_.paint_records[paint].head[0];
        const int st = kind == paint_kind::SOLID   ? stage::SOLID
                       : kind == paint_kind::IMAGE ? stage::IMAGE
                                                   : stage::GRADIENT;
        route(first, layers_.size() - 1, st, TextureSlot::none());
    }

    // Records from `first` to the end of the list drawn into the layer at `level` of the stack:
    // a layer drawn straight into its parent keeps those outside its wholly covered region and
    // hands the rest on.
    void route(std::uint32_t first, std::size_t level, int base_stage, TextureSlot source) {
        auto& recs = r_.buf.records;
        const LayerState& l = layers_[level];
        if (!l.elided) {
            steps_for(l.texture, first, std::uint32_t(recs.size()), base_stage, source);
            return;
        }
        cut_in_.clear();
        cut_out_.clear();
        for (std::size_t i = first; i < recs.size(); ++i)
            region::cut(recs[i], l.inner, cut_in_, cut_out_);
        recs.resize(first);
        if (l.texture.is_layer()) {
            recs.insert(recs.end(), cut_out_.begin(), cut_out_.end());
            steps_for(l.texture, first, std::uint32_t(recs.size()), base_stage, source);
        }
        const std::uint32_t rest = std::uint32_t(recs.size());
        recs.insert(recs.end(), cut_in_.begin(), cut_in_.end());
        route(rest, level - 1, base_stage, source);
    }

    void fill() {
        const std::size_t k = fills_++;
        const bool ok = c_.read_path(path_);
        if (c_.failed) return;
        const Affine user = c_.transform;
        std::uint32_t head = 0;
        Affine brush_xf;
        if (!c_.read_brush_head(head, brush_xf)) return;
        if (!ok || top().empty) {
            c_.skip_brush(head);
            return;
        }
        const Style style = c_.style;
        const auto paint = brush(brush_xf);
        if (!paint) return;
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        if (!r_.jobs.take(k, top().bounds, *paint, r_.buf)) {
            lines_of(path_, style, user);
            r_.tiler.fill(lines_,
                          !style.is_stroke() && style.fill_rule() == geom::FillRule::EvenOdd,
                          *paint, top().bounds, r_.buf);
            tiles::group(r_.buf, first);
        }
        emit(first, *paint);
    }

    void begin_layer() {
        const bool ok = c_.read_path(path_);
        std::uint32_t blend = 0;
        float alpha = 0.0f;
        if (!c_.read_layer_head(blend, alpha)) return;
        LayerState layer;
        layer.blend = blend;
        layer.order = begun_++;
        const bool over = blend == blend_word(BlendMode{});
        if (!over && top().elided) {
            must_keep = top().order;
            return;
        }
        const bool straight = std::all_of(layers_.begin() + 1, layers_.end(),
                                          [](const LayerState& l) { return l.elided; });
        const gpu::TextureFormat format =
            straight && layer.order < holds_layers_.size() && !holds_layers_[layer.order]
                ? LEAF_LAYER_FORMAT
                : LAYER_FORMAT;
        const LayerState& parent = top();
        layer.empty = !ok || parent.empty;
        layer.texture = TextureSlot::none();
        if (!layer.empty) {
            lines_of(path_, Style::fill(c_.style.fill_rule()), c_.transform);
            const tiles::Bounds b = path_jobs::clip_bounds(lines_, parent.bounds);
            layer.bounds = b;
            layer.empty = b.x1 <= b.x0 || b.y1 <= b.y0;
        }
        if (!layer.empty) {
            PaintRecord p;
            p.head[0] = over ? paint_kind::COMPOSITE_OVER : paint_kind::COMPOSITE;
            p.head[1] = blend;
            p.color[0] = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
            layer.paint = add_paint(p);
            layer.clip_first = std::uint32_t(r_.buf.records.size());
            r_.tiler.fill(lines_, c_.style.fill_rule() == geom::FillRule::EvenOdd, layer.paint,
                          layer.bounds, r_.buf);
            tiles::group(r_.buf, layer.clip_first);
            layer.clip_count = std::uint32_t(r_.buf.records.size()) - layer.clip_first;
            // Over the parent at full opacity, what the layer holds may as well be drawn
            // straight into the parent where the clip covers wholly, saving the texture's
            // clear and the composite there. Only what the clip's edges cut needs the texture.
            if (over && p.color[0] >= 1.0f && !keep_all_ && !keep_layers_.count(layer.order)) {
                layer.elided = true;
                layer.inner = region::inner(&r_.buf.records[layer.clip_first], layer.clip_count);
                const bool edges = std::any_of(
                    r_.buf.records.begin() + layer.clip_first, r_.buf.records.end(),
                    [](const tiles::Record& rec) { return (rec.flags & 15u) != tiles::kind::BOX; });
                if (!edges) {
                    layers_.push_back(std::move(layer));
                    return;
                }
            }
            take_texture(layer, format);
        }
        layers_.push_back(layer);
    }

    // Gives the layer a texture of `format`. The layer starts transparent: its texture is
    // cleared as its pass begins, which costs a software device far less than drawing over its
    // bounds. A texture that layers were drawn into since its last clear is transparent
    // elsewhere, so a layer whose bounds miss theirs (as rows of a list do) takes it without a
    // clear; the frame's steps are then put in an order that draws such siblings in one pass.
    void take_texture(LayerState& layer, gpu::TextureFormat format) {
        const tiles::Bounds& b = layer.bounds;
        auto on_stack = [&](int k) {
            return std::any_of(layers_.begin(), layers_.end(), [k](const LayerState& l) {
                return l.texture == TextureSlot::layer(k);
            });
        };
        auto clean = [&](int k) {
            return used_[k] &&
                   std::none_of(used_[k]->begin(), used_[k]->end(),
                                [&](const tiles::Bounds& u) { return tiles::meets(u, b); });
        };
        auto& formats = r_.layer_formats;
        auto free = [&](int k) { return formats[std::size_t(k - 1)] == format && !on_stack(k); };
        int pick = 0;
        for (int k = 1; k < int(used_.size()) && pick == 0; ++k)
            if (free(k) && clean(k)) pick = k;
        if (pick == 0) {
            // A new texture while there are few of the format, else the first free one
            // cleared again.
            if (std::size_t(std::count(formats.begin(), formats.end(), format)) <
                layers_.size() + SPARE_LAYER_TEXTURES) {
                used_.emplace_back();
                formats.push_back(format);
                pick = int(used_.size()) - 1;
            } else {
                for (int k = 1; k < int(used_.size()) && pick == 0; ++k)
                    if (free(k)) pick = k;
            }
            clear_texture(layer, pick);
        }
        layer.texture = TextureSlot::layer(pick);
        if (auto& used = used_[pick]) used->push_back(b);
    }

    // Clears layer texture `pick` for `layer` to take it.
    void clear_texture(const LayerState& layer, int pick) {
        if (layer.elided) {
            // Only the clip's edges are read back from it: they alone are cleared, and the
            // texture is not known to be transparent anywhere else.
            PaintRecord clear;
            clear.head[0] = paint_kind::REPLACE;
            const std::uint32_t paint = add_paint(clear);
            auto& recs = r_.buf.records;
            const std::uint32_t first = std::uint32_t(recs.size());
            for (std::uint32_t i = layer.clip_first; i < layer.clip_first + layer.clip_count; ++i)
                if ((recs[i].flags & 15u) != tiles::kind::BOX)
                    recs.push_back({recs[i].x, recs[i].y, recs[i].w, recs[i].h, 0, 0, paint,
                                    tiles::kind::BOX, 0, 0, 0, 0});
            add_step(TextureSlot::layer(pick), first, std::uint32_t(recs.size()), stage::REPLACE,
                     TextureSlot::none(), TextureSlot::none());
            used_[pick].reset();
        } else {
            r_.steps.push_back({TextureSlot::layer(pick),
                                true,
                                stage::REPLACE,
                                0,
                                0,
                                TextureSlot::none(),
                                TextureSlot::none(),
                                {0, 0, 0, 0}});
            used_[pick].emplace();
        }
    }

    void end_layer() {
        if (layers_.size() <= 1) return;
        const LayerState layer = std::move(layers_.back());
        layers_.pop_back();
        if (layer.empty || layer.clip_count == 0) return;
        const LayerState& parent = top();
        if (layer.elided || parent.elided) {
            // The clip's records (only its edges, for a layer drawn straight into its parent)
            // go to the end of the list, where they can be cut.
            if (layer.elided && !layer.texture.is_layer()) return;
            auto& recs = r_.buf.records;
            const std::uint32_t first = std::uint32_t(recs.size());
            for (std::uint32_t i = layer.clip_first; i < layer.clip_first + layer.clip_count; ++i)
                if (!layer.elided || (recs[i].flags & 15u) != tiles::kind::BOX)
                    recs.push_back(recs[i]);
            route(first, layers_.size() - 1, stage::LAYER_OVER, layer.texture);
            return;
        }
        if (r_.paint_records[layer.paint].head[0] == paint_kind::COMPOSITE_OVER) {
            steps_for(parent.texture, layer.clip_first, layer.clip_first + layer.clip_count,
                      stage::LAYER_OVER, layer.texture);
            return;
        }
        // What lies below is copied aside, then blended with the layer inside the clip.
        PaintRecord copy;
        copy.head[0] = paint_kind::COPY;
        const std::uint32_t paint = add_paint(copy);
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        const tiles::Bounds& b = layer.bounds;
        r_.buf.records.push_back(
            {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, 0, 0, paint, tiles::kind::BOX, 0, 0, 0, 0});
        r_.steps.push_back({TextureSlot::scratch(), false, stage::COPY, first, 1, parent.texture,
                            TextureSlot::none()});
        steps_for(parent.texture, layer.clip_first, layer.clip_first + layer.clip_count,
                  stage::LAYER_BLEND, layer.texture, TextureSlot::scratch());
    }

    // A box shadow: its mask, computed as the reference computes it, goes into the mask atlas
    // (once for each shape and position within a pixel) and is drawn in its colour.
    void blur_rect() {
        const bool ok = c_.read_path(path_);
        float v[10];
        for (std::size_t k = 0; k < 10; ++k) v[k] = word_f32(c_.dd(k));
        if (c_.failed) return;
        c_.advance(10);
        if (!ok || top().empty || !(v[3] > 0.0f)) return;
        const Affine ctm = c_.transform;
        const tiles::Bounds& b = top().bounds;
        const geom::Rect rect{v[4], v[5], v[6], v[7]};
        const auto box = detail::shadow_box(
            ctm, rect, v[9], geom::Rect{double(b.x0), double(b.y0), double(b.x1), double(b.y1)},
            r_.glyph_atlas.side());
        if (!box) return;
        const geom::Rect r = rect.abs();
        const auto inv = *ctm.inverse();
        const bool axis_aligned = ctm.b == 0.0 && ctm.c == 0.0;
        const ShadowKey key{double(box->w),
                            double(box->h),
                            r.width(),
                            r.height(),
                            std::isfinite(v[8]) ? double(v[8]) : 0.0,
                            double(v[9]),
                            inv.a,
                            inv.d,
                            inv.a * (box->x0 + 0.5) + inv.e - r.x0,
                            inv.d * (box->y0 + 0.5) + inv.f - r.y0};
        std::optional<std::pair<int, int>> at;
        if (axis_aligned) {
            if (auto it = r_.shadows.find(key); it != r_.shadows.end()) at = it->second;
        }
        if (!at) {
            std::vector<std::uint8_t> mask(std::size_t(box->w) * box->h);
            detail::shadow_fill(*box, ctm, rect, v[8], v[9], mask.data(), std::size_t(box->w));
            at = r_.glyph_atlas.place(box->w, box->h);
            if (!at) {
                atlas_full = true;
                return;
            }
            r_.glyph_atlas.write(at->first, at->second, box->w, box->h, mask.data(),
                                 std::size_t(box->w));
            if (axis_aligned) r_.shadows.emplace(key, *at);
        }
        PaintRecord p;
        p.head[0] = paint_kind::SOLID;
        const float alpha = std::min(v[3], 1.0f);
        for (int i = 0; i < 3; ++i) p.color[i] = std::clamp(v[i], 0.0f, 1.0f) * alpha;
        p.color[3] = alpha;
        const std::uint32_t paint = add_paint(p);
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        r_.buf.records.push_back({box->x0, box->y0, box->w, box->h, 0, 0, paint, tiles::kind::MASK,
                                  std::uint32_t(at->first), std::uint32_t(at->second), 0, 0});
        emit(first, paint);
    }

    void glyph_run() {
        const GlyphRunRecord* found = c_.next_glyph_run();
        if (!found) return;
        const GlyphRunRecord& run = *found;
        const auto& res = enc_.resources;
        const std::uint32_t head = c_.dd(0);
        if (c_.failed) return;
        const Affine user = run.transform.to_affine();
        const Affine brush_xf =
            run.brush_transform ? user * run.brush_transform->to_affine() : user;
        const std::span<const std::int16_t> coords(res.normalized_coords.data() + run.coords_begin,
                                                   run.coords_end - run.coords_begin);
        const detail::GlyphPlacement placement = detail::glyph_placement(run);
        const Affine& fm = placement.font_matrix;
        const double gx = placement.dx, gy = placement.dy;
        if (top().empty || !usable(user) || !std::isfinite(run.font_size) ||
            run.font_size <= 0.0f || !usable(fm)) {
            c_.skip_brush(head);
            return;
        }
        const auto paint = brush(brush_xf);
        if (!paint) return;
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        if (run.style.is_stroke()) {
            // Outlines stroked like any path, in the run's space.
            geom::BezPath all;
            for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
                const Glyph& g = res.glyphs[i];
                auto o = r_.masks.outline(run.font, coords, g.id, 1.0);
                if (!o) {
                    font_failed = true;
                    return;
                }
                o->apply(Affine{fm.a, fm.b, fm.c, fm.d, g.x + gx, g.y + gy});
                all.extend(*o);
            }
            lines_of(all, run.style, user);
            r_.tiler.fill(lines_, false, *paint, top().bounds, r_.buf);
            tiles::group(r_.buf, first);
            emit(first, *paint);
            return;
        }
        const Affine scale = user * fm;
        const double m[4] = {scale.a, scale.b, scale.c, scale.d};
        GlyphKey key{run.font.data.id(), 0, run.font.index, 0, {}, run.hint};
        for (std::int16_t c : coords)
            key.coords = (key.coords ^ std::uint16_t(c)) * 0x100000001b3ull;
        for (int i = 0; i < 4; ++i) key.m[i] = std::llround(m[i] * 65536.0);
        const tiles::Bounds& b = top().bounds;
        for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
            const Glyph& g = res.glyphs[i];
            key.glyph = g.id;
            auto it = r_.glyphs.find(key);
            if (it == r_.glyphs.end()) {
                auto mask = r_.masks.mask(run.font, coords, g.id, m, run.hint);
                if (!mask) {
                    font_failed = true;
                    return;
                }
                GlyphEntry e{0, 0, mask->left, mask->top, mask->w, mask->h};
                if (mask->w > 0 && mask->h > 0) {
                    const auto at = r_.glyph_atlas.place(mask->w, mask->h);
                    if (!at) {
                        atlas_full = true;
                        return;
                    }
                    e.x = at->first;
                    e.y = at->second;
                    r_.glyph_atlas.write(e.x, e.y, e.w, e.h, mask->pixels.data(),
                                         std::size_t(mask->w));
                }
                it = r_.glyphs.emplace(key, e).first;
            }
            const GlyphEntry& e = it->second;
            if (e.w <= 0 || e.h <= 0) continue;
            const geom::Point p = user.apply({g.x + gx, g.y + gy});
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e6 ||
                std::fabs(p.y) > 1e6)
                continue;
            const int x = int(std::floor(p.x + 0.5)) + e.left;
            const int y = int(std::floor(p.y + 0.5)) + e.top;
            // Cut to the bounds, moving the mask position with the cut.
            const int x0 = std::max(x, b.x0), y0 = std::max(y, b.y0);
            const int x1 = std::min(x + e.w, b.x1), y1 = std::min(y + e.h, b.y1);
            if (x1 <= x0 || y1 <= y0) continue;
            r_.buf.records.push_back({x0, y0, x1 - x0, y1 - y0, 0, 0, *paint, tiles::kind::MASK,
                                      std::uint32_t(e.x + x0 - x), std::uint32_t(e.y + y0 - y), 0,
                                      0});
        }
        emit(first, *paint);
    }

    GpuRenderer::Impl& r_;
    const Encoding& enc_;
    std::vector<LayerState> layers_;
    // Per layer texture (from 1), the bounds drawn into since its last clear in this frame.
    std::vector<std::optional<std::vector<tiles::Bounds>>> used_{1};
    // Per layer in the order they begin, whether other layers begin inside it.
    std::vector<bool> holds_layers_;
    std::size_t begun_ = 0;
    std::size_t fills_ = 0;  // fills met, as the path jobs count them
    const std::set<std::size_t>& keep_layers_;
    bool keep_all_;
    std::vector<tiles::Record> cut_in_, cut_out_;
    detail::StreamCursor c_;
    geom::BezPath path_;
    std::vector<outline::Line> lines_;
};

}  // namespace

WalkOutcome walk_scene(GpuRenderer::Impl& r, const Encoding& enc, std::uint32_t w, std::uint32_t h,
                       const std::set<std::size_t>& keep_layers, bool keep_all) {
    Walk walk(r, enc, w, h, keep_layers, keep_all);
    walk.run();
    return {walk.atlas_full,  walk.must_keep,    walk.failed(),
            walk.font_failed, walk.image_failed, walk.image_too_large};
}

}  // namespace platform::vector::gpu_frame
