#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "orvane_compositor/paint.hpp"
#include "orvane_compositor/repaint_cache.hpp"

namespace orvane_compositor::render::cache {

namespace pg = platform::geom;
namespace hu = orvane_raster::huella;

namespace {

std::uint64_t random_seed() {
    std::random_device rd;
    return (std::uint64_t(rd()) << 32) ^ rd();
}

// Pairs 32-bit values (and bytes) into one 64-bit hasher slot: the same values in the same
// order with half the folds of writing them one by one.
class Feed {
  public:
    explicit Feed(hu::Hasher& h) : h_(h) {}
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;
    ~Feed() { flush(); }

    void u32(std::uint32_t v) {
        if (half_) {
            h_.write_u64(pending_ | (std::uint64_t(v) << 32));
            half_ = false;
        } else {
            pending_ = v;
            half_ = true;
        }
    }
    void u8(std::uint8_t v) { u32(v); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v) {
        flush();
        h_.write_u64(v);
    }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void color(const Color& c) {
        f32(c.r);
        f32(c.g);
        f32(c.b);
        f32(c.a);
    }
    // The text's bytes eight to a word, after its length so that zero padding cannot make two
    // texts alike, and then the end byte 0xFF.
    void text(const std::string& t) {
        u64(t.size());
        std::size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, t.data() + i, 8);
            u64(w);
        }
        if (i < t.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, t.data() + i, t.size() - i);
            u64(w);
        }
        u8(0xFF);
    }
    void flush() {
        if (!half_) return;
        h_.write_u32(static_cast<std::uint32_t>(pending_));
        half_ = false;
    }

  private:
    hu::Hasher& h_;
    std::uint64_t pending_ = 0;
    bool half_ = false;
};

void hash_gradient(Feed& h, const platform::vector::Gradient& g) {
    h.u8(static_cast<std::uint8_t>(g.kind));
    switch (g.kind) {
        case platform::vector::GradientKind::Linear:
            h.f64(g.p0.x), h.f64(g.p0.y), h.f64(g.p1.x), h.f64(g.p1.y);
            break;
        case platform::vector::GradientKind::Radial:
            h.f64(g.p0.x), h.f64(g.p0.y), h.f32(g.r0);
            h.f64(g.p1.x), h.f64(g.p1.y), h.f32(g.r1);
            break;
        case platform::vector::GradientKind::Sweep:
            h.f64(g.p0.x), h.f64(g.p0.y), h.f32(g.start_angle);
            h.f32(g.end_angle);
            break;
    }
    h.u8(static_cast<std::uint8_t>(g.extend));
    h.u64(g.stops.size());
    for (const auto& s : g.stops) {
        h.f32(s.offset);
        h.color(s.color);
    }
}

// Something in [index, end) changes every frame or paints outside the recorded transform.
bool paints_directly(NodeSeq nodes, std::size_t index, std::size_t end,
                     std::optional<std::size_t> hover, std::optional<std::size_t> drop_target) {
    if (hover && index <= *hover && *hover < end) return true;
    if (drop_target && index <= *drop_target && *drop_target < end) return true;
    for (std::size_t j = index; j < end; ++j) {
        const MountedBase& n = nodes[j];
        if (n.paint_with || n.gpu_painter || n.over_painter || n.mask_image || n.anim ||
            (n.ripple && n.ripple->duration) || (n.hero && n.hero->duration))
            return true;
    }
    return false;
}

struct Candidate {
    std::size_t index, end;
    std::uint64_t key;
};

}  // namespace

std::size_t KeyHash::operator()(std::uint64_t key) const {
    return static_cast<std::size_t>(hu::fold(key ^ seed, hu::PLIEGUE));
}

RepaintCache::RepaintCache()
    : entries_(0, KeyHash{random_seed()}), used_(0, KeyHash{random_seed()}) {}

void RepaintCache::begin_frame() {
    used_.clear();
}

void RepaintCache::gc() {
    std::erase_if(entries_, [&](const auto& kv) { return used_.count(kv.first) == 0; });
}

void RepaintCache::clear() {
    entries_.clear();
    used_.clear();
}

void hash_color(const Color& c, hu::Hasher& h) {
    Feed(h).color(c);
}

bool wraps_subtree(const MountedBase& n) {
    return n.clip || n.opacity || n.blend || n.transform || n.translate_pct || n.mask_image ||
           n.sticky || n.over_layer || n.clip_inset || n.clip_ellipse || n.clip_polygon ||
           n.clip_svg || n.clip_box_inset;
}

std::uint64_t boundary_hash(NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                            std::size_t start, std::size_t end, float ox, float oy) {
    hu::Hasher hasher;
    Feed h(hasher);
    h.u64(end > start ? end - start : 0);
    for (std::size_t i = start; i < end; ++i) {
        const MountedBase& n = nodes[i];
        if (auto r = layout.get(n.layout_node)) {
            h.f32(r->x - ox);
            h.f32(r->y - oy);
            h.f32(r->width);
            h.f32(r->height);
        } else {
            h.u32(0xFFFFFFFFu);
        }
        h.u8(n.background ? 1 : 0);
        if (n.background) h.color(*n.background);
        h.f64(n.radius);
        if (n.radius_corners)
            for (double v : *n.radius_corners) h.f64(v);
        if (n.border) {
            h.f64(n.border->width);
            h.color(n.border->color);
        }
        if (n.shadow) {
            h.color(n.shadow->color);
            h.f64(n.shadow->blur);
            h.f64(n.shadow->spread);
            h.f64(n.shadow->offset_x);
            h.f64(n.shadow->offset_y);
        }
        if (n.opacity) h.f32(*n.opacity);
        h.u8(n.clip ? 1 : 0);
        if (n.transform)
            for (double v : n.transform->coeffs()) h.f64(v);
        if (n.translate_pct) {
            h.f64(n.translate_pct->first);
            h.f64(n.translate_pct->second);
        }
        if (n.gradient) hash_gradient(h, *n.gradient);
        if (n.image) {
            const hu::ImageKey k = hu::image_key(*n.image);
            h.u64(k.id);
            for (std::uint32_t w : k.words) h.u32(w);
            h.u8(n.image_fit != 4 ? 1 : 0);
            if (n.image_fit != 4) h.u8(n.image_fit);
        }
        if (n.text) {
            const TextSpec& t = *n.text;
            h.text(t.content);
            h.f32(t.size);
            h.color(t.color);
            h.f32(t.weight);
            h.f32(t.line_height);
            h.u8(t.italic ? 1 : 0);
            h.u8(t.align);
        }
    }
    h.flush();
    return hasher.finish();
}

void paint_cached(platform::vector::Scene& scene, NodeSeq nodes,
                  const orvane_layout::ComputedLayout& layout, orvane_text::Typesetter& ts,
                  std::optional<std::size_t> hover, std::optional<std::size_t> drop_target,
                  RepaintCache& cache) {
    cache.begin_frame();
    const std::size_t count = nodes.size();
    std::vector<Candidate> candidates;
    std::vector<std::size_t> wrappers;
    for (std::size_t i = 0; i < count; ++i) {
        const MountedBase& n = nodes[i];
        while (!wrappers.empty() && wrappers.back() <= i) wrappers.pop_back();
        if (wrappers.empty() && n.repaint_boundary)
            candidates.push_back({i, n.subtree_end, *n.repaint_boundary});
        if (wraps_subtree(n)) wrappers.push_back(n.subtree_end);
    }
    auto paint = [&](std::size_t from, std::size_t to) {
        pg::Affine m;
        rango::paint_range(scene, nodes, layout, ts, hover, drop_target, from, to, m);
    };
    // A stretch between boundaries is part of the main scene: a range that began at an
    // over-layer would paint it (ranges starting at one are the over pass's), so its leading
    // over-layer subtrees are passed over here.
    auto paint_stretch = [&](std::size_t from, std::size_t to) {
        while (from < to && nodes[from].over_layer)
            from = std::max(nodes[from].subtree_end, from + 1);
        if (from < to) paint(from, to);
    };
    if (candidates.empty()) {
        cache.gc();
        paint_stretch(0, count);
        return;
    }
    std::size_t painted = 0;
    for (const Candidate& c : candidates) {
        if (c.index < painted) continue;
        if (c.index > painted) paint_stretch(painted, c.index);
        float ox = 0.0f, oy = 0.0f;
        if (auto r = layout.get(nodes[c.index].layout_node)) {
            ox = r->x;
            oy = r->y;
        }
        if (paints_directly(nodes, c.index, c.end, hover, drop_target)) {
            paint(c.index, c.end);
            painted = c.end;
            continue;
        }
        const std::uint64_t hash = boundary_hash(nodes, layout, c.index, c.end, ox, oy);
        auto it = cache.entries_.find(c.key);
        if (it != cache.entries_.end() && it->second.hash == hash) {
            ++cache.hits_;
        } else {
            ++cache.misses_;
            CacheEntry e{hash, {}};
            pg::Affine m = pg::Affine::translate(-double(ox), -double(oy));
            rango::paint_range(e.scene, nodes, layout, ts, hover, drop_target, c.index, c.end, m);
            it = cache.entries_.insert_or_assign(c.key, std::move(e)).first;
        }
        cache.used_.insert(c.key);
        scene.append(it->second.scene, pg::Affine::translate(ox, oy));
        painted = c.end;
    }
    if (painted < count) paint_stretch(painted, count);
    cache.gc();
}

}  // namespace orvane_compositor::render::cache
