#pragma once
// The frame's fills flattened and binned ahead of the walk, path by path on the worker pool:
// a first pass over the streams takes each fill's path with the bounds its layers give it,
// and the walk then takes each one's records in order, as if it had binned them itself.
#include <cstdint>
#include <set>
#include <vector>

#include "outline.hpp"
#include "platform_geom/geom.hpp"
#include "platform_vector/encoding.hpp"
#include "tiles.hpp"
#include "worker_pool.hpp"

namespace platform::vector::path_jobs {

// Device-space lines of a path drawn with `style` under `xf`.
void lines_of(const geom::BezPath& path, const Style& style, const geom::Affine& xf,
              std::vector<outline::Line>& out);

// Bounds a layer's clip gives what it holds: the lines' box cut to the parent's bounds.
tiles::Bounds clip_bounds(const std::vector<outline::Line>& lines, const tiles::Bounds& parent);

class Jobs {
  public:
    // Takes the fills of `enc` in order, as a walk of a w × h target meets them.
    void plan(const Encoding& enc, std::uint32_t w, std::uint32_t h);
    // Bins every fill taken, on the pool and the calling thread.
    void run(WorkerPool& pool);
    // Appends the records of the k-th fill (counting every fill of the scene) to `out`,
    // painted with `paint`, and says so; false when it was not binned for these bounds.
    bool take(std::size_t k, const tiles::Bounds& bounds, std::uint32_t paint,
              tiles::Buffers& out) const;
    // Layers (in the order they begin) holding a layer blended with its backdrop, which must
    // see their content alone.
    const std::set<std::size_t>& backdrops() const { return backdrops_; }

  private:
    struct Job {
        bool binned = false;
        geom::BezPath path;
        Style style;
        geom::Affine xf;
        tiles::Bounds bounds;
        // Where its output lies in its chunk's buffers.
        std::uint32_t chunk = 0;
        std::uint32_t rec[2] = {0, 0}, seg[2] = {0, 0}, rows[2] = {0, 0}, parts[2] = {0, 0};
    };
    struct Chunk {
        tiles::Tiler tiler;
        tiles::Buffers buf;
        std::vector<outline::Line> lines;
    };
    std::vector<Job> jobs_;  // kept across frames for their paths' memory
    std::size_t count_ = 0;
    std::vector<Chunk> chunks_;
    std::set<std::size_t> backdrops_;
};

}  // namespace platform::vector::path_jobs
