#include "orvane_compositor/hit.hpp"

#include <algorithm>
#include <cmath>

#include "orvane_compositor/paint.hpp"

namespace orvane_compositor::render {

namespace hit {

namespace detail {

std::optional<std::size_t> walk(NodeSeq nodes, const orvane_layout::ComputedLayout& layout, float x,
                                float y, Pred pred, const void* ctx,
                                std::vector<std::size_t>* all) {
    Affine m;
    std::vector<std::pair<std::size_t, Affine>> stack;
    std::size_t over_end = 0;
    std::optional<std::size_t> last, last_over;
    const bool over_rule = all == nullptr;
    for (std::size_t i = 0; i < nodes.size();) {
        while (!stack.empty() && stack.back().first <= i) {
            m = stack.back().second;
            stack.pop_back();
        }
        const MountedBase& n = nodes[i];
        if (over_rule && n.over_layer && i >= over_end) over_end = n.subtree_end;
        const auto r = layout.get(n.layout_node);
        if (!r) {
            ++i;
            continue;
        }
        if (auto t = pintado::resolve_node_transform(n.transform, n.translate_pct,
                                                     n.transform_origin, *r)) {
            stack.emplace_back(n.subtree_end, m);
            m = m * *t;
        }
        double px = x, py = y;
        if (!stack.empty()) {
            const double det = m.a * m.d - m.b * m.c;
            if (std::abs(det) < 1e-9) {
                i = n.subtree_end;
                continue;
            }
            px = (m.d * (x - m.e) - m.c * (y - m.f)) / det;
            py = (m.a * (y - m.f) - m.b * (x - m.e)) / det;
        }
        const float right = r->x + r->width;
        const float bottom = r->y + r->height;
        const bool inside = r->x <= px && px < right && r->y <= py && py < bottom;
        if (!inside) {
            i = n.clip ? n.subtree_end : i + 1;
            continue;
        }
        if (pred(ctx, i)) {
            if (all) {
                all->push_back(i);
            } else if (i < over_end) {
                last_over = i;
            } else {
                last = i;
            }
        }
        ++i;
    }
    return last_over ? last_over : last;
}

}  // namespace detail

std::optional<std::uint8_t> hit_test_cursor(NodeSeq nodes,
                                            const orvane_layout::ComputedLayout& layout, float x,
                                            float y) {
    const auto i = detail::walk(
        nodes, layout, x, y,
        [](const void* c, std::size_t k) {
            return (*static_cast<const NodeSeq*>(c))[k].cursor.has_value();
        },
        &nodes, nullptr);
    if (!i) return std::nullopt;
    return nodes[*i].cursor;
}

std::optional<std::uint64_t> hit_test_focusable(NodeSeq nodes,
                                                const orvane_layout::ComputedLayout& layout,
                                                float x, float y) {
    const auto i = detail::walk(
        nodes, layout, x, y,
        [](const void* c, std::size_t k) {
            return (*static_cast<const NodeSeq*>(c))[k].focus_id.has_value();
        },
        &nodes, nullptr);
    if (!i) return std::nullopt;
    return nodes[*i].focus_id;
}

std::vector<std::uint64_t> focus_order(NodeSeq nodes, const orvane_layout::ComputedLayout& layout) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const MountedBase& n = nodes[i];
        if (n.focus_id && layout.get(n.layout_node)) out.push_back(*n.focus_id);
    }
    return out;
}

float clamp_rest(float rest, float offered) {
    // A NaN remainder lies in no interval: treat it as nothing left to pass on.
    if (std::isnan(rest)) return 0.0f;
    return offered >= 0.0f ? std::clamp(rest, 0.0f, offered) : std::clamp(rest, offered, 0.0f);
}

std::optional<std::uint64_t> next_focus(const std::vector<std::uint64_t>& order,
                                        std::optional<std::uint64_t> current, bool backwards) {
    if (order.empty()) return std::nullopt;
    if (current) {
        const auto it = std::find(order.begin(), order.end(), *current);
        if (it != order.end()) {
            const std::size_t k = static_cast<std::size_t>(it - order.begin());
            if (backwards) return order[k == 0 ? order.size() - 1 : k - 1];
            return order[k + 1 == order.size() ? 0 : k + 1];
        }
    }
    return backwards ? order.back() : order.front();
}

}  // namespace hit

}  // namespace orvane_compositor::render
