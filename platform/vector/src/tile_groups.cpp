// Grouping a path's records for the device: a small path becomes one GROUP over its bounding
// box; a large one keeps its boxes and has each row of neighbouring edge tiles grouped.
#include <algorithm>

#include "tiles.hpp"

namespace platform::vector::tiles {

namespace {

// A path's bounding box up to this many pixels (and this wide) is one record.
constexpr long SMALL_AREA = 16384;
constexpr int SMALL_WIDTH = 256;
// Rows of edge tiles are cut at this width.
constexpr int RUN_WIDTH = 1024;

Record group_of(Buffers& b, const Record* parts, std::size_t n) {
    int x0 = parts[0].x, y0 = parts[0].y, x1 = x0 + parts[0].w, y1 = y0 + parts[0].h;
    for (std::size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, parts[i].x);
        y0 = std::min(y0, parts[i].y);
        x1 = std::max(x1, parts[i].x + parts[i].w);
        y1 = std::max(y1, parts[i].y + parts[i].h);
    }
    Record g{x0,
             y0,
             x1 - x0,
             y1 - y0,
             std::uint32_t(b.parts.size()),
             std::uint32_t(n),
             parts[0].paint,
             kind::GROUP,
             0,
             0,
             0,
             0};
    b.parts.insert(b.parts.end(), parts, parts + n);
    return g;
}

}  // namespace

void group(Buffers& b, std::size_t first) {
    const std::size_t n = b.records.size() - first;
    if (n == 0) return;
    const std::vector<Record> own(b.records.begin() + std::ptrdiff_t(first), b.records.end());
    int x0 = own[0].x, y0 = own[0].y, x1 = x0 + own[0].w, y1 = y0 + own[0].h;
    bool all_boxes = true;
    for (const Record& r : own) {
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
        all_boxes = all_boxes && (r.flags & 15u) == kind::BOX;
    }
    if (all_boxes) return;
    b.records.resize(first);
    if (x1 - x0 <= SMALL_WIDTH && long(x1 - x0) * (y1 - y0) <= SMALL_AREA) {
        b.records.push_back(group_of(b, own.data(), own.size()));
        return;
    }
    for (std::size_t i = 0; i < own.size();) {
        if ((own[i].flags & 15u) != kind::TILE) {
            b.records.push_back(own[i++]);
            continue;
        }
        std::size_t j = i + 1;
        while (j < own.size() && (own[j].flags & 15u) == kind::TILE && own[j].y == own[i].y &&
               own[j].h == own[i].h && own[j].x == own[j - 1].x + own[j - 1].w &&
               own[j].x + own[j].w - own[i].x <= RUN_WIDTH)
            ++j;
        b.records.push_back(group_of(b, own.data() + i, j - i));
        i = j;
    }
}

}  // namespace platform::vector::tiles
