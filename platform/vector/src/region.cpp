#include "region.hpp"

#include <algorithm>

namespace platform::vector::region {

namespace {

tiles::Bounds box_of(const tiles::Record& r) {
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

}  // namespace

std::vector<tiles::Bounds> inner(const tiles::Record* recs, std::size_t n) {
    std::vector<tiles::Bounds> boxes;
    for (std::size_t i = 0; i < n; ++i)
        if ((recs[i].flags & 15u) == tiles::kind::BOX && recs[i].w > 0 && recs[i].h > 0)
            boxes.push_back(box_of(recs[i]));
    std::sort(boxes.begin(), boxes.end(), [](const tiles::Bounds& a, const tiles::Bounds& b) {
        return std::tie(a.x0, a.x1, a.y0) < std::tie(b.x0, b.x1, b.y0);
    });
    std::vector<tiles::Bounds> out;
    for (const tiles::Bounds& b : boxes) {
        if (!out.empty() && out.back().x0 == b.x0 && out.back().x1 == b.x1 && out.back().y1 == b.y0)
            out.back().y1 = b.y1;
        else
            out.push_back(b);
    }
    return out;
}

GroupBox group_box(const tiles::Record& r) {
    if (r.aux3 == 0) return {box_of(r), 0, 0};
    const int dx = int(r.aux2 & 0xffffu), dy = int(r.aux2 >> 16);
    const int w = int(r.aux3 & 0xffffu), h = int(r.aux3 >> 16);
    return {{r.x - dx, r.y - dy, r.x - dx + w, r.y - dy + h}, dx, dy};
}

tiles::Record piece(const tiles::Record& r, const tiles::Bounds& b) {
    tiles::Record p = r;
    p.x = std::max(r.x, b.x0);
    p.y = std::max(r.y, b.y0);
    p.w = std::min(r.x + r.w, b.x1) - p.x;
    p.h = std::min(r.y + r.h, b.y1) - p.y;
    const std::uint32_t dx = std::uint32_t(p.x - r.x), dy = std::uint32_t(p.y - r.y);
    switch (r.flags & 15u) {
        case tiles::kind::MASK:
            p.aux0 += dx;
            p.aux1 += dy;
            break;
        case tiles::kind::GROUP: {
            const GroupBox g = group_box(r);
            const std::uint32_t w = std::uint32_t(g.whole.x1 - g.whole.x0),
                                h = std::uint32_t(g.whole.y1 - g.whole.y0);
            p.aux2 = (std::uint32_t(g.dx) + dx) | ((std::uint32_t(g.dy) + dy) << 16);
            p.aux3 = w | (h << 16);
            break;
        }
        default:
            break;
    }
    return p;
}

void cut(const tiles::Record& r, const std::vector<tiles::Bounds>& region,
         std::vector<tiles::Record>& in, std::vector<tiles::Record>& out) {
    const tiles::Bounds box = box_of(r);
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
    std::vector<tiles::Bounds> hit;
    for (const tiles::Bounds& b : region)
        if (tiles::meets(b, box)) hit.push_back(b);
    if (hit.empty()) {
        out.push_back(r);
        return;
    }
    for (const tiles::Bounds& b : hit) {
        if (b.x0 <= box.x0 && b.y0 <= box.y0 && b.x1 >= box.x1 && b.y1 >= box.y1) {
            in.push_back(r);
            return;
        }
        in.push_back(piece(r, b));
    }
    // What is left, slab by slab between the rows where a region box begins or ends; a slab
    // like the one above it widens that one instead of starting another.
    std::vector<int> ys{box.y0, box.y1};
    for (const tiles::Bounds& b : hit)
        for (int y : {b.y0, b.y1})
            if (y > box.y0 && y < box.y1) ys.push_back(y);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<std::pair<int, int>> spans, covered;
    std::vector<tiles::Bounds> open;  // the last slab's pieces, still growing
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y0 = ys[k], y1 = ys[k + 1];
        covered.clear();
        for (const tiles::Bounds& b : hit)
            if (b.y0 <= y0 && b.y1 >= y1) covered.push_back({b.x0, b.x1});
        std::sort(covered.begin(), covered.end());
        spans.clear();
        int x = box.x0;
        for (const auto& [a, b] : covered) {
            if (a > x) spans.push_back({x, std::min(a, box.x1)});
            x = std::max(x, b);
            if (x >= box.x1) break;
        }
        if (x < box.x1) spans.push_back({x, box.x1});
        std::vector<tiles::Bounds> next;
        for (const auto& span : spans) {
            // Plain names: clang before 16 cannot capture structured bindings in a lambda.
            const int a = span.first, b = span.second;
            auto same = std::find_if(open.begin(), open.end(), [&](const tiles::Bounds& o) {
                return o.x0 == a && o.x1 == b && o.y1 == y0;
            });
            if (same != open.end()) {
                next.push_back({a, same->y0, b, y1});
                same->x0 = same->x1;  // taken
            } else {
                next.push_back({a, y0, b, y1});
            }
        }
        for (const tiles::Bounds& o : open)
            if (o.x0 < o.x1) out.push_back(piece(r, o));
        open = std::move(next);
    }
    for (const tiles::Bounds& o : open) out.push_back(piece(r, o));
}

}  // namespace platform::vector::region
