#pragma once
// A square texture filled shelf by shelf, with its pixels kept on the CPU so that what was
// placed since the last upload goes up as one band of rows.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform::vector {

class ShelfAtlas {
  public:
    ShelfAtlas(int side, int bytes_per_pixel) : side_(side), bpp_(bytes_per_pixel) {}

    int side() const { return side_; }
    int bytes_per_pixel() const { return bpp_; }

    // A free w × h place (kept one pixel apart from its neighbours), or none when full.
    std::optional<std::pair<int, int>> place(int w, int h) {
        if (w <= 0 || h <= 0 || w > side_ || h > side_) return std::nullopt;
        for (Shelf& s : shelves_) {
            if (h <= s.h && s.x + w <= side_) {
                const auto at = std::make_pair(s.x, s.y);
                s.x += w + 1;
                return at;
            }
        }
        if (next_y_ + h > side_) return std::nullopt;
        shelves_.push_back({next_y_, h, w + 1});
        const auto at = std::make_pair(0, next_y_);
        next_y_ += h + 1;
        return at;
    }

    // Copies rows of w × bpp bytes, `stride` apart, to (x, y).
    void write(int x, int y, int w, int h, const std::uint8_t* src, std::size_t stride) {
        hold_rows(y + h);
        for (int r = 0; r < h; ++r)
            std::copy(src + r * stride, src + r * stride + std::size_t(w) * bpp_,
                      pixels_.begin() + (std::size_t(y + r) * side_ + x) * bpp_);
        dirty_y0_ = std::min(dirty_y0_, y);
        dirty_y1_ = std::max(dirty_y1_, y + h);
    }

    // Everything placed so far goes up again (into a new texture).
    void mark_all_dirty() {
        if (pixels_.empty()) return;
        dirty_y0_ = 0;
        dirty_y1_ = std::min(next_y_, side_);
        hold_rows(dirty_y1_);
    }

    void reset() {
        shelves_.clear();
        next_y_ = 0;
    }

    // The rows written since the last call, [y0, y1), or none.
    std::optional<std::pair<int, int>> take_dirty() {
        if (dirty_y1_ <= dirty_y0_) return std::nullopt;
        const auto d = std::make_pair(dirty_y0_, dirty_y1_);
        dirty_y0_ = side_;
        dirty_y1_ = 0;
        return d;
    }
    const std::uint8_t* row(int y) const { return pixels_.data() + std::size_t(y) * side_ * bpp_; }

  private:
    // The CPU copy reaches only as far down as the shelves do, zeros below what was written:
    // zeroing the whole square up front cost the first frame tens of milliseconds.
    void hold_rows(int rows) {
        const std::size_t bytes = std::size_t(rows) * side_ * bpp_;
        if (pixels_.size() < bytes) pixels_.resize(bytes, 0);
    }

    struct Shelf {
        int y, h, x;
    };
    int side_, bpp_;
    std::vector<Shelf> shelves_;
    int next_y_ = 0;
    std::vector<std::uint8_t> pixels_;
    int dirty_y0_ = 1 << 30, dirty_y1_ = 0;
};

}  // namespace platform::vector
