#include "orvane_compositor/anim.hpp"

#include <algorithm>

#include "anim_keys.hpp"

namespace orvane_compositor::anim {

namespace pv = platform::vector;
namespace pg = platform::geom;

using detail::contains;
using detail::forget_missing;
using detail::lerp;
using detail::seconds_f32;

namespace {

// Exact comparison, so that a NaN always differs and retargets.
bool same_values(const AnimValues& a, const AnimValues& b) {
    if (!(a.radius == b.radius)) return false;
    if (a.background.has_value() != b.background.has_value()) return false;
    if (a.background && !(*a.background == *b.background)) return false;
    if (a.opacity.has_value() != b.opacity.has_value()) return false;
    if (a.opacity && !(*a.opacity == *b.opacity)) return false;
    if (a.transform.has_value() != b.transform.has_value()) return false;
    if (a.transform && !(*a.transform == *b.transform)) return false;
    return true;
}

AnimValues values_of(const MountedBase& n) {
    return {n.transform, n.opacity, n.radius, n.background};
}

void write_values(MountedBase& n, const AnimValues& v) {
    n.transform = v.transform;
    n.opacity = v.opacity;
    n.radius = v.radius;
    n.background = v.background;
}

Ghost ghost_from(LiveExit&& live, Instant start) {
    Ghost g;
    g.exit_to = live.exit_to;
    g.scene = std::move(live.scene);
    g.start = start;
    g.duration = live.duration;
    g.easing = live.easing;
    g.pivot_x = live.pivot_x;
    g.pivot_y = live.pivot_y;
    g.ghost_under = live.ghost_under;
    g.ghost_hold = live.ghost_hold;
    return g;
}

// A layer of normal blending at `alpha` (limited to [0, 1]) clipped to the rectangle, holding
// the ghost's scene under its transform.
void draw_ghost(pv::Scene& scene, const Ghost& g, float alpha, const pg::Rect& clip, Instant now) {
    scene.push_layer(pv::BlendMode{}, std::clamp(alpha, 0.0f, 1.0f), pg::Affine{}, clip);
    scene.append(g.scene, g.xf(now));
    scene.pop_layer();
}

}  // namespace

Duration elapsed_since(Instant start, Instant now) {
    return now > start ? std::chrono::duration_cast<Duration>(now - start) : Duration::zero();
}

bool is_done(Instant start, Duration duration, Instant now) {
    return elapsed_since(start, now) >= duration;
}

float progress(Instant start, Duration duration, Instant now) {
    if (duration <= Duration::zero()) return 1.0f;
    const float t = seconds_f32(elapsed_since(start, now)) / seconds_f32(duration);
    return std::min(t, 1.0f);
}

float eased(Easing easing, Instant start, Duration duration, Instant now) {
    if (duration <= Duration::zero()) return 1.0f;
    return easing(progress(start, duration, now));
}

AnimValues AnimEntry::value(Instant now) const {
    const float u = eased(easing, start, duration, now);
    const double ud = u;
    AnimValues v;
    if (from.transform || to.transform)
        v.transform = lerp(from.transform.value_or(Affine{}), to.transform.value_or(Affine{}), ud);
    if (from.opacity || to.opacity) {
        const float a = from.opacity.value_or(1.0f);
        const float b = to.opacity.value_or(1.0f);
        v.opacity = a + (b - a) * u;
    }
    v.radius = from.radius + (to.radius - from.radius) * ud;
    if (from.background && to.background) {
        const Color& a = *from.background;
        const Color& b = *to.background;
        v.background = Color{a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u,
                             a.a + (b.a - a.a) * u};
    } else {
        v.background = to.background;
    }
    return v;
}

std::optional<Affine> Ghost::xf(Instant now) const {
    if (!exit_to) return std::nullopt;
    const double u = eased(easing, start, duration, now);
    const Affine m = lerp(Affine{}, *exit_to, u);
    const double px = pivot_x, py = pivot_y;
    return Affine::translate(px, py) * m * Affine::translate(-px, -py);
}

float Ghost::alpha(Instant now) const {
    if (ghost_hold) return done(now) ? 0.0f : 1.0f;
    return 1.0f - eased(easing, start, duration, now);
}

bool AnimRegistry::reconcile(NodesMut nodes, Instant now) {
    std::vector<std::uint64_t> present, tracked, returning;
    bool moving = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        MountedBase& n = nodes[i];
        if (!n.anim) continue;
        const TransitionSpec& spec = *n.anim;
        const std::uint64_t key = spec.key;
        present.push_back(key);

        bool restart = false;
        if (spec.animate_exit) {
            tracked.push_back(key);
            returning.push_back(key);
        } else if (spec.content_key) {
            tracked.push_back(key);
            auto [it, fresh] = content_keys_.try_emplace(key, *spec.content_key);
            if (!fresh && it->second != *spec.content_key) {
                it->second = *spec.content_key;
                // The old content leaves as a ghost of its last picture.
                if (auto live = live_exits_.find(key); live != live_exits_.end()) {
                    Ghost g = ghost_from(std::move(live->second), now);
                    live_exits_.erase(live);
                    g.exit_to = spec.exit_to;
                    g.ghost_under = spec.ghost_under;
                    g.ghost_hold = spec.ghost_hold;
                    ghosts_.insert_or_assign(key, std::move(g));
                }
                restart = true;
            }
        }

        const AnimValues own = values_of(n);
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            AnimEntry e;
            e.to = own;
            e.from = own;
            e.start = now;
            if (spec.animate_enter) {
                e.from.opacity = 0.0f;
                if (spec.enter_from) e.from.transform = spec.enter_from;
                e.duration = spec.duration;
                e.easing = spec.easing;
            }
            it = entries_.emplace(key, std::move(e)).first;
        }
        AnimEntry& e = it->second;
        if (restart) {
            e.from = own;
            if (spec.fade_in_on_change) e.from.opacity = 0.0f;
            if (spec.enter_from) e.from.transform = spec.enter_from;
            e.to = own;
            e.start = now;
            e.duration = spec.duration;
            e.easing = spec.easing;
        } else if (!same_values(own, e.to)) {
            // From what is on screen now, not from the old start or target.
            e.from = e.value(now);
            e.to = own;
            e.start = now;
            e.duration = spec.duration;
            e.easing = spec.easing;
        }

        const bool done = e.done(now);
        write_values(n, done ? e.to : e.value(now));
        if (!done) moving = true;
    }

    forget_missing(entries_, present);
    forget_missing(content_keys_, present, false);
    for (auto live = live_exits_.begin(); live != live_exits_.end();) {
        if (contains(tracked, live->first)) {
            ++live;
            continue;
        }
        ghosts_.insert_or_assign(live->first, ghost_from(std::move(live->second), now));
        live = live_exits_.erase(live);
    }
    for (std::uint64_t key : returning) ghosts_.erase(key);
    std::erase_if(ghosts_, [&](const auto& kv) { return kv.second.done(now); });
    return moving || !ghosts_.empty();
}

void AnimRegistry::prepare_underlays(NodesMut nodes, Instant now) {
    underlay_keys_.clear();
    if (ghosts_.empty()) return;
    constexpr double FAR = 1'000'000.0;
    const pg::Rect everywhere{-FAR, -FAR, FAR, FAR};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        MountedBase& n = nodes[i];
        if (!n.anim || !n.anim->content_key) continue;
        const auto it = ghosts_.find(n.anim->key);
        if (it == ghosts_.end() || !it->second.ghost_under) continue;
        const float alpha = it->second.alpha(now);
        if (!(alpha > 0.0f)) continue;
        pv::Scene under;
        draw_ghost(under, it->second, alpha, everywhere, now);
        n.underlay = std::move(under);
        underlay_keys_.push_back(n.anim->key);
    }
}

std::vector<LiveExitNode> AnimRegistry::live_exit_nodes(NodeSeq nodes) {
    std::vector<LiveExitNode> out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const MountedBase& n = nodes[i];
        if (n.anim && (n.anim->content_key || n.anim->animate_exit))
            out.push_back({i, n.subtree_end, n.anim->key});
    }
    return out;
}

void AnimRegistry::store_live_exit(std::uint64_t key, pv::Scene scene, float pivot_x, float pivot_y,
                                   const TransitionSpec& spec) {
    LiveExit live;
    live.exit_to = spec.exit_to;
    live.scene = std::move(scene);
    live.duration = spec.duration;
    live.easing = spec.easing;
    live.pivot_x = pivot_x;
    live.pivot_y = pivot_y;
    live.ghost_under = spec.ghost_under;
    live.ghost_hold = spec.ghost_hold;
    live_exits_.insert_or_assign(key, std::move(live));
}

bool AnimRegistry::replay_ghosts(pv::Scene& scene, Instant now, double width, double height) const {
    const pg::Rect viewport{0.0, 0.0, width, height};
    for (const auto& [key, g] : ghosts_) {
        if (contains(underlay_keys_, key)) continue;
        float alpha = 1.0f;
        if (g.ghost_hold) {
            if (g.done(now)) continue;
        } else {
            alpha = 1.0f - eased(g.easing, g.start, g.duration, now);
            if (!(alpha > 0.0f)) continue;
        }
        draw_ghost(scene, g, alpha, viewport, now);
    }
    return !ghosts_.empty();
}

const AnimEntry* AnimRegistry::entry(std::uint64_t key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

const LiveExit* AnimRegistry::live_exit(std::uint64_t key) const {
    const auto it = live_exits_.find(key);
    return it == live_exits_.end() ? nullptr : &it->second;
}

const Ghost* AnimRegistry::ghost(std::uint64_t key) const {
    const auto it = ghosts_.find(key);
    return it == ghosts_.end() ? nullptr : &it->second;
}

namespace detail {

pv::Scene paint_live_exit(NodesMut nodes, NodeSeq seq, const orvane_layout::ComputedLayout& layout,
                          orvane_text::Typesetter& ts, std::size_t index, std::size_t end) {
    std::optional<pv::Scene> under = std::move(nodes[index].underlay);
    nodes[index].underlay.reset();
    pv::Scene scene;
    pg::Affine m;
    render::rango::paint_range(scene, seq, layout, ts, std::nullopt, std::nullopt, index, end, m);
    nodes[index].underlay = std::move(under);
    return scene;
}

std::pair<float, float> exit_pivot(const MountedBase& node,
                                   const orvane_layout::ComputedLayout& layout) {
    if (const auto r = layout.get(node.layout_node))
        return {r->x + r->width * 0.5f, r->y + r->height * 0.5f};
    return {0.0f, 0.0f};
}

}  // namespace detail

std::pair<float, float> SizeAnimEntry::value(Instant now) const {
    const float u = eased(easing, start, duration, now);
    return {from_w + (to_w - from_w) * u, from_h + (to_h - from_h) * u};
}

bool SizeAnimRegistry::is_animating(std::uint64_t key, Instant now) const {
    const auto it = entries_.find(key);
    return it != entries_.end() && !it->second.done(now);
}

const SizeAnimEntry* SizeAnimRegistry::entry(std::uint64_t key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

bool SizeAnimRegistry::step(const RareAttrs* rare, Style& style, Instant now,
                            std::vector<std::uint64_t>& seen) {
    using platform::flex::Dimension;
    using platform::flex::Unit;
    if (!rare || !rare->size_anim || !rare->size_anim->duration) return false;
    if (style.size.width.unit != Unit::Points || style.size.height.unit != Unit::Points)
        return false;
    const SizeAnimSpec& spec = *rare->size_anim;
    const float w = style.size.width.value;
    const float h = style.size.height.value;
    seen.push_back(spec.key);
    auto it = entries_.find(spec.key);
    if (it == entries_.end()) {
        // A first appearance is not animated.
        SizeAnimEntry e;
        e.from_w = e.to_w = w;
        e.from_h = e.to_h = h;
        e.easing = spec.easing;
        e.start = now;
        it = entries_.emplace(spec.key, e).first;
    }
    SizeAnimEntry& e = it->second;
    if (!(e.to_w == w) || !(e.to_h == h)) {
        const auto [cw, ch] = e.value(now);
        e.from_w = cw;
        e.from_h = ch;
        e.to_w = w;
        e.to_h = h;
        e.start = now;
        e.duration = *spec.duration;
        e.easing = spec.easing;
    }
    const bool done = e.done(now);
    const auto [cw, ch] = done ? std::pair{e.to_w, e.to_h} : e.value(now);
    style.size.width = Dimension::points(cw);
    style.size.height = Dimension::points(ch);
    return !done;
}

void SizeAnimRegistry::forget_unseen(const std::vector<std::uint64_t>& seen) {
    forget_missing(entries_, seen);
}

}  // namespace orvane_compositor::anim
