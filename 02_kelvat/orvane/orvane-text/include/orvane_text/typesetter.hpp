#pragma once
// The typesetter: the font collection with the three embedded fonts, the monospace family
// stack, a two-generation cache of shaped layouts, and text measurement.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform_geom/geom.hpp"
#include "platform_richtext/fonts.hpp"
#include "platform_richtext/layout.hpp"
#include "platform_vector/paint.hpp"

namespace orvane_text {

using Color = platform::vector::Color;
// A laid-out text: lines of glyph runs. Plain layouts carry no brush; rich ones (from
// layout_spans and layout_runs) carry each run's colour (see run_brush).
using Layout = platform::richtext::Layout;

enum class TextAlign : std::uint8_t { Start = 0, Center = 1, End = 2, Justify = 3 };

// The colour a run of a rich layout is drawn with.
struct RunBrush {
    Color color;
    bool operator==(const RunBrush&) const = default;
};
std::optional<RunBrush> run_brush(const platform::richtext::GlyphRun& run);

struct SpanRange {
    std::size_t start = 0;  // UTF-8 byte offsets, end exclusive
    std::size_t end = 0;
    bool operator==(const SpanRange&) const = default;
};

// A style override for a byte range of a rich text; absent fields keep the block's default.
struct TextSpan {
    SpanRange range;
    std::optional<float> size;
    std::optional<float> weight;
    std::optional<bool> italic;
    std::optional<std::string> family;  // used as given (no monospace substitution)
    std::optional<Color> color;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
};

// A coloured byte range for layout_runs.
struct ColoredRun {
    std::size_t start = 0;
    std::size_t end = 0;
    Color color;
};

// Everything a cached plain layout depends on besides its text. Defaults are the neutral
// values: 16 px, no width limit, Start, line height 1.2, upright, sans-serif, weight 400.
struct TextParams {
    float size = 16.0f;
    std::optional<float> max_width;
    TextAlign align = TextAlign::Start;
    float line_height = 1.2f;  // a multiple of the size
    bool italic = false;
    std::optional<std::string_view> family;  // "Liberation Mono" takes the monospace stack
    float weight = 400.0f;
    bool underline = false;
    bool strikethrough = false;
    float letter_spacing = 0.0f;
    float word_spacing = 0.0f;
    bool break_anywhere = false;
    std::string_view features;    // CSS font-feature-settings
    std::string_view variations;  // CSS font-variation-settings
    float width = 100.0f;         // font width percentage
};

// Identifies one cached layout; floats compare by bit pattern (0 and -0 differ).
struct ShapeKey {
    std::string text;
    std::optional<std::string> family;
    std::uint32_t size = 0;
    std::optional<std::uint32_t> max_width;
    TextAlign align = TextAlign::Start;
    std::uint32_t line_height = 0;
    bool italic = false;
    std::uint32_t weight = 0;
    bool underline = false;
    bool strikethrough = false;
    std::uint32_t letter_spacing = 0;
    std::uint32_t word_spacing = 0;
    bool break_anywhere = false;
    std::string features;
    std::string variations;
    std::uint32_t width = 0;

    static ShapeKey from(std::string_view text, const TextParams& p);
    bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
    std::uint64_t seed = 0;
    std::size_t operator()(const ShapeKey& k) const;
};

// Two generations of layouts: a full current generation becomes the previous one (dropping
// the old previous), and a hit in the previous generation moves the entry back.
class ShapeCache {
  public:
    static constexpr std::size_t LIMIT = 512;
    using Map = std::unordered_map<ShapeKey, Layout, ShapeKeyHash>;

    ShapeCache();
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }
    std::size_t current_size() const { return current_.size(); }
    std::size_t previous_size() const { return previous_.size(); }

    const Layout* get(const ShapeKey& key);        // counts a hit when found
    void put(ShapeKey key, const Layout& layout);  // counts a miss
    void clear();                                  // both generations; counters stay

  private:
    Map current_;
    Map previous_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

// The monospace family stack from the collection's family names: "Liberation Mono", then the
// first installed icon-patched family ("Nerd Font Mono" names first, then "Nerd Font").
std::string monospace_stack_of(const std::vector<std::string>& families);

// The family list a block family becomes: exactly "Liberation Mono" (byte for byte) takes the
// monospace stack; anything else stays as given.
std::string requested_family(std::string_view family, const std::string& stack);

class Typesetter {
  public:
    // Registers Inter (first sans-serif family), DejaVu Sans (fallback for the Common script)
    // and Liberation Mono, over the installed fonts.
    Typesetter();
    Typesetter(Typesetter&&) noexcept = default;
    Typesetter& operator=(Typesetter&&) noexcept = default;

    // The cached plain layout the runtime uses for selectable text.
    Layout layout(std::string_view text, float size, std::optional<float> max_width,
                  TextAlign align, float line_height, bool italic,
                  std::optional<std::string_view> family, float weight, bool underline,
                  bool strikethrough, float letter_spacing, float word_spacing);
    // The cached plain layout with every setting.
    Layout layout_inner(std::string_view text, const TextParams& params);
    // At most `max_lines` lines (none or 0: no limit); with `ellipsis` the last kept line
    // ends in "…".
    Layout layout_clamped(std::string_view text, const TextParams& params,
                          std::optional<std::size_t> max_lines, bool ellipsis);
    // A rich layout (not cached): defaults for the whole text, then the spans in order.
    Layout layout_spans(std::string_view text, float size, Color default_color, float weight,
                        float line_height, bool italic, std::optional<std::string_view> family,
                        bool underline, bool strikethrough, std::span<const TextSpan> spans,
                        std::optional<float> max_width, TextAlign align);
    // A coloured layout (not cached) with no width limit.
    Layout layout_runs(std::string_view text, float size, Color default_color,
                       std::span<const ColoredRun> runs, TextAlign align, float line_height,
                       float weight, bool underline, bool strikethrough,
                       std::optional<std::string_view> family);

    bool hay_familia(std::string_view name) const;          // ASCII case does not matter
    std::vector<std::string> familias_disponibles() const;  // sorted, distinct
    bool hay_fuente_de_emoji() const;
    // Empties the shape cache (the counters stay) and hands out the collection.
    platform::richtext::FontCollection& font_context_mut();

    const std::string& monospace_stack() const { return mono_stack_; }
    const ShapeCache& shape_cache() const { return cache_; }

  private:
    Layout build_plain(std::string_view text, const TextParams& p);

    platform::richtext::FontCollection fonts_;
    std::string mono_stack_;
    ShapeCache cache_;
};

// A self-contained text request.
struct TextBlock {
    std::string_view text;
    std::optional<std::string_view> family;
    float size = 16.0f;
    float line_height = 1.2f;
    std::optional<float> max_width;
    TextAlign align = TextAlign::Start;
    bool italic = false;
    Color color;
    platform::geom::Point position;  // where draw_block puts the layout's origin
};

struct TextSize {
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const TextSize&) const = default;
};

Layout layout_block(Typesetter& ts, const TextBlock& block);
TextSize measure(Typesetter& ts, const TextBlock& block);

// Layout width with no width limit and neutral settings; 0 for an empty text.
float text_width_with(Typesetter& ts, std::string_view text, float size);
// The same on this thread's measuring typesetter.
float text_width(std::string_view text, float size);

// The measuring typesetter of the calling thread, made on first use and kept until the thread
// ends. A measurement must not start another one on the same thread.
extern thread_local Typesetter MEASURE_TS;

}  // namespace orvane_text
