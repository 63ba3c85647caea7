#include "orvane_text/typesetter.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "orvane_text/emoji.hpp"
#include "platform_richtext/segment.hpp"

extern "C" const unsigned char ORVANE_FONT_INTER[];
extern "C" const unsigned long ORVANE_FONT_INTER_size;
extern "C" const unsigned char ORVANE_FONT_DEJAVU_SANS[];
extern "C" const unsigned long ORVANE_FONT_DEJAVU_SANS_size;
extern "C" const unsigned char ORVANE_FONT_LIBERATION_MONO[];
extern "C" const unsigned long ORVANE_FONT_LIBERATION_MONO_size;

namespace orvane_text {

namespace rt = platform::richtext;

namespace {

constexpr std::string_view LIBERATION_MONO = "Liberation Mono";
constexpr std::string_view ELLIPSIS = "\u2026";

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// One blob per embedded file for the whole process, so renderers open each face once.
const std::shared_ptr<const rt::Blob>& embedded(int which) {
    static const std::shared_ptr<const rt::Blob> blobs[3] = {
        rt::Blob::from_static(ORVANE_FONT_INTER, ORVANE_FONT_INTER_size),
        rt::Blob::from_static(ORVANE_FONT_DEJAVU_SANS, ORVANE_FONT_DEJAVU_SANS_size),
        rt::Blob::from_static(ORVANE_FONT_LIBERATION_MONO, ORVANE_FONT_LIBERATION_MONO_size),
    };
    return blobs[which];
}

std::uint64_t fresh_seed() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng();
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

rt::Alignment to_engine(TextAlign a) {
    switch (a) {
        case TextAlign::Start:
            return rt::Alignment::Start;
        case TextAlign::Center:
            return rt::Alignment::Center;
        case TextAlign::End:
            return rt::Alignment::End;
        case TextAlign::Justify:
            return rt::Alignment::Justify;
    }
    return rt::Alignment::Start;
}

rt::Rgba to_rgba(Color c) {
    return rt::Rgba{c.r, c.g, c.b, c.a};
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes trailing Unicode white space.
void trim_end(std::string& s) {
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && !rt::is_char_boundary(s, start)) --start;
        std::size_t p = start;
        const char32_t c = rt::next_code_point(s, p);
        const bool ws = c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 ||
                        c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                        c == 0x202F || c == 0x205F || c == 0x3000;
        if (!ws) break;
        s.resize(start);
    }
}

void pop_char(std::string& s) {
    if (s.empty()) return;
    std::size_t start = s.size() - 1;
    while (start > 0 && !rt::is_char_boundary(s, start)) --start;
    s.resize(start);
}

}  // namespace

std::optional<RunBrush> run_brush(const rt::GlyphRun& run) {
    if (!run.brush) return std::nullopt;
    return RunBrush{Color{run.brush->r, run.brush->g, run.brush->b, run.brush->a}};
}

ShapeKey ShapeKey::from(std::string_view text, const TextParams& p) {
    ShapeKey k;
    k.text = std::string(text);
    if (p.family) k.family = std::string(*p.family);
    k.size = bits(p.size);
    if (p.max_width) k.max_width = bits(*p.max_width);
    k.align = p.align;
    k.line_height = bits(p.line_height);
    k.italic = p.italic;
    k.weight = bits(p.weight);
    k.underline = p.underline;
    k.strikethrough = p.strikethrough;
    k.letter_spacing = bits(p.letter_spacing);
    k.word_spacing = bits(p.word_spacing);
    k.break_anywhere = p.break_anywhere;
    k.features = std::string(p.features);
    k.variations = std::string(p.variations);
    k.width = bits(p.width);
    return k;
}

std::size_t ShapeKeyHash::operator()(const ShapeKey& k) const {
    std::uint64_t h = mix(seed, std::hash<std::string>{}(k.text));
    h = mix(h, k.family ? std::hash<std::string>{}(*k.family) : 0x51);
    h = mix(h, (std::uint64_t{k.size} << 32) | k.line_height);
    h = mix(h, k.max_width ? (std::uint64_t{*k.max_width} << 1 | 1) : 0);
    h = mix(h, (std::uint64_t{k.weight} << 32) | k.width);
    h = mix(h, (std::uint64_t{k.letter_spacing} << 32) | k.word_spacing);
    h = mix(h, static_cast<std::uint64_t>(k.align) | (std::uint64_t{k.italic} << 8) |
                   (std::uint64_t{k.underline} << 9) | (std::uint64_t{k.strikethrough} << 10) |
                   (std::uint64_t{k.break_anywhere} << 11));
    if (!k.features.empty()) h = mix(h, std::hash<std::string>{}(k.features));
    if (!k.variations.empty()) h = mix(h, std::hash<std::string>{}(k.variations));
    return static_cast<std::size_t>(h);
}

ShapeCache::ShapeCache()
    : current_(0, ShapeKeyHash{fresh_seed()}), previous_(0, ShapeKeyHash{fresh_seed()}) {}

const Layout* ShapeCache::get(const ShapeKey& key) {
    if (!current_.empty()) {
        auto it = current_.find(key);
        if (it != current_.end()) {
            ++hits_;
            return &it->second;
        }
    }
    auto it = previous_.find(key);
    if (it == previous_.end()) return nullptr;
    // Promotion ignores the limit: a layout asked for every frame stays cached.
    auto node = previous_.extract(it);
    auto [pos, inserted, nh] = current_.insert(std::move(node));
    (void)inserted;
    (void)nh;
    ++hits_;
    return &pos->second;
}

void ShapeCache::put(ShapeKey key, const Layout& layout) {
    ++misses_;
    if (current_.size() >= LIMIT) {
        previous_ = std::move(current_);
        current_ = Map(0, ShapeKeyHash{fresh_seed()});
    }
    current_.insert_or_assign(std::move(key), layout);
}

void ShapeCache::clear() {
    current_ = Map(0, ShapeKeyHash{fresh_seed()});
    previous_ = Map(0, ShapeKeyHash{fresh_seed()});
}

std::string monospace_stack_of(const std::vector<std::string>& families) {
    std::vector<std::string> nerd;
    for (const auto& f : families) {
        if (f.find("Nerd Font") != std::string::npos) nerd.push_back(f);
    }
    auto group = [](const std::string& n) {
        if (ends_with(n, "Nerd Font Mono")) return 0;
        if (ends_with(n, "Nerd Font")) return 1;
        return 2;
    };
    std::sort(nerd.begin(), nerd.end(), [&](const std::string& a, const std::string& b) {
        const int ga = group(a), gb = group(b);
        return ga != gb ? ga < gb : a < b;
    });
    std::string stack(LIBERATION_MONO);
    if (!nerd.empty()) stack += ", " + nerd.front();
    return stack;
}

std::string requested_family(std::string_view family, const std::string& stack) {
    return family == LIBERATION_MONO ? stack : std::string(family);
}

Typesetter::Typesetter() : fonts_(true) {
    const auto inter = fonts_.register_fonts(embedded(0));
    if (!inter.empty()) {
        auto sans = fonts_.generic_families(rt::GenericFamily::SansSerif);
        sans.insert(sans.begin(), inter.front());
        fonts_.set_generic_families(rt::GenericFamily::SansSerif, std::move(sans));
    }
    const auto dejavu = fonts_.register_fonts(embedded(1));
    if (!dejavu.empty()) fonts_.append_fallback("Zyyy", dejavu.front());
    fonts_.register_fonts(embedded(2));
    mono_stack_ = monospace_stack_of(fonts_.family_names());
}

Layout Typesetter::layout(std::string_view text, float size, std::optional<float> max_width,
                          TextAlign align, float line_height, bool italic,
                          std::optional<std::string_view> family, float weight, bool underline,
                          bool strikethrough, float letter_spacing, float word_spacing) {
    TextParams p;
    p.size = size;
    p.max_width = max_width;
    p.align = align;
    p.line_height = line_height;
    p.italic = italic;
    p.family = family;
    p.weight = weight;
    p.underline = underline;
    p.strikethrough = strikethrough;
    p.letter_spacing = letter_spacing;
    p.word_spacing = word_spacing;
    return layout_inner(text, p);
}

Layout Typesetter::build_plain(std::string_view text, const TextParams& p) {
    rt::LayoutRequest req;
    req.text = text;
    rt::Style& st = req.defaults;
    st.font_size = p.size;
    st.line_height = p.line_height;
    st.weight = p.weight;
    if (p.italic) st.style = rt::FontStyle::Italic;
    if (p.family) st.family = requested_family(*p.family, mono_stack_);
    st.underline.on = p.underline;
    st.strikethrough.on = p.strikethrough;
    st.letter_spacing = p.letter_spacing;
    st.word_spacing = p.word_spacing;
    if (p.break_anywhere) st.overflow_wrap = rt::OverflowWrap::Anywhere;
    st.features = std::string(p.features);
    st.variations = std::string(p.variations);
    if (std::abs(p.width - 100.0f) > 0.01f) st.width = p.width / 100.0f;
    empujar_familia_emoji(req, text);
    req.max_width = p.max_width;
    req.alignment = to_engine(p.align);
    return rt::layout_text(fonts_, req);
}

Layout Typesetter::layout_inner(std::string_view text, const TextParams& params) {
    ShapeKey key = ShapeKey::from(text, params);
    if (const Layout* hit = cache_.get(key)) return *hit;
    Layout l = build_plain(text, params);
    cache_.put(std::move(key), l);
    return l;
}

Layout Typesetter::layout_clamped(std::string_view text, const TextParams& params,
                                  std::optional<std::size_t> max_lines, bool ellipsis) {
    Layout full = layout_inner(text, params);
    if (!max_lines || *max_lines == 0 || full.lines.size() <= *max_lines) return full;
    const std::size_t n = *max_lines;
    std::size_t cut = std::min(full.lines[n - 1].text_end, text.size());
    while (cut > 0 && !rt::is_char_boundary(text, cut)) --cut;
    std::string kept(text.substr(0, cut));
    trim_end(kept);
    if (!ellipsis) return layout_inner(kept, params);
    Layout last;
    while (true) {
        last = layout_inner(kept + std::string(ELLIPSIS), params);
        if (kept.empty() || last.lines.size() <= n) break;
        pop_char(kept);
        trim_end(kept);
    }
    return last;
}

Layout Typesetter::layout_spans(std::string_view text, float size, Color default_color,
                                float weight, float line_height, bool italic,
                                std::optional<std::string_view> family, bool underline,
                                bool strikethrough, std::span<const TextSpan> spans,
                                std::optional<float> max_width, TextAlign align) {
    rt::LayoutRequest req;
    req.text = text;
    rt::Style& st = req.defaults;
    st.font_size = size;
    st.line_height = line_height;
    st.weight = weight;
    if (italic) st.style = rt::FontStyle::Italic;
    if (family) st.family = requested_family(*family, mono_stack_);
    st.brush = to_rgba(default_color);
    st.underline.on = underline;
    st.strikethrough.on = strikethrough;
    for (const auto& span : spans) {
        if (span.range.start >= span.range.end || span.range.end > text.size()) continue;
        req.edits.push_back({span.range.start, span.range.end, [span](rt::Style& s) {
                                 if (span.size) s.font_size = *span.size;
                                 if (span.weight) s.weight = *span.weight;
                                 if (span.italic) {
                                     s.style = *span.italic ? rt::FontStyle::Italic
                                                            : rt::FontStyle::Normal;
                                 }
                                 if (span.family) s.family = *span.family;
                                 if (span.color) s.brush = to_rgba(*span.color);
                                 if (span.underline) s.underline.on = *span.underline;
                                 if (span.strikethrough) s.strikethrough.on = *span.strikethrough;
                             }});
    }
    empujar_familia_emoji(req, text);
    req.max_width = max_width;
    req.alignment = to_engine(align);
    return rt::layout_text(fonts_, req);
}

Layout Typesetter::layout_runs(std::string_view text, float size, Color default_color,
                               std::span<const ColoredRun> runs, TextAlign align, float line_height,
                               float weight, bool underline, bool strikethrough,
                               std::optional<std::string_view> family) {
    rt::LayoutRequest req;
    req.text = text;
    rt::Style& st = req.defaults;
    if (family) st.family = requested_family(*family, mono_stack_);
    st.font_size = size;
    st.line_height = line_height;
    st.weight = weight;
    st.brush = to_rgba(default_color);
    st.underline.on = underline;
    st.strikethrough.on = strikethrough;
    for (const auto& run : runs) {
        if (run.start >= run.end || run.end > text.size()) continue;
        const rt::Rgba c = to_rgba(run.color);
        req.edits.push_back({run.start, run.end, [c](rt::Style& s) { s.brush = c; }});
    }
    empujar_familia_emoji(req, text);
    req.alignment = to_engine(align);
    return rt::layout_text(fonts_, req);
}

bool Typesetter::hay_familia(std::string_view name) const {
    return fonts_.has_family(name);
}

std::vector<std::string> Typesetter::familias_disponibles() const {
    auto names = fonts_.family_names();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool Typesetter::hay_fuente_de_emoji() const {
    return !fonts_.generic_families(rt::GenericFamily::Emoji).empty();
}

rt::FontCollection& Typesetter::font_context_mut() {
    cache_.clear();
    return fonts_;
}

Layout layout_block(Typesetter& ts, const TextBlock& block) {
    TextParams p;
    p.size = block.size;
    p.max_width = block.max_width;
    p.align = block.align;
    p.line_height = block.line_height;
    p.italic = block.italic;
    p.family = block.family;
    return ts.layout_inner(block.text, p);
}

TextSize measure(Typesetter& ts, const TextBlock& block) {
    const Layout l = layout_block(ts, block);
    return TextSize{l.width, l.height};
}

float text_width_with(Typesetter& ts, std::string_view text, float size) {
    if (text.empty()) return 0.0f;
    TextParams p;
    p.size = size;
    return ts.layout_inner(text, p).width;
}

thread_local Typesetter MEASURE_TS;

float text_width(std::string_view text, float size) {
    if (text.empty()) return 0.0f;
    return text_width_with(MEASURE_TS, text, size);
}

}  // namespace orvane_text
