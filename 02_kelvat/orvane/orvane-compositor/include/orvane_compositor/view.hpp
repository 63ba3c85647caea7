#pragma once
// The declarative view tree. A view is a plain value with one owner, built fresh each frame.
// Everything that does not depend on the application's message type lives in plain records
// (NodeAttrs, RareAttrs); View<Msg> and ViewRare<Msg> only add the message-typed parts.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_geom/geom.hpp"
#include "platform_vector/paint.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_compositor {

using Color = platform::vector::Color;
using Affine = platform::geom::Affine;
using LayoutRect = orvane_layout::LayoutRect;
using LayoutNode = orvane_layout::NodeId;
using Style = orvane_layout::Style;
using Duration = std::chrono::nanoseconds;
// Maps progress 0..1 to eased progress.
using Easing = float (*)(float);

namespace anim {
inline float ease_out_cubic(float t) {
    // Callers may pass progress past either end (or NaN); the curve is defined on [0, 1].
    const float c = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    const float u = 1.0f - c;
    return 1.0f - u * u * u;
}
}  // namespace anim

// An immutable closure shared by every copy of the view or node that holds it.
template <class Sig>
using Shared = std::shared_ptr<const std::function<Sig>>;

// A pre-coloured byte range of a text.
struct ColoredRun {
    std::size_t start = 0;
    std::size_t end = 0;
    Color color;
};

// The typography of a text: everything of a TextSpec but its colour and runs, which is what
// the layout engine measures a text leaf with.
struct TextMeasure {
    std::optional<std::uint32_t> max_lines;
    std::string content;
    std::string font_features;
    std::string font_variations;
    std::optional<std::string> family;
    std::optional<std::vector<orvane_text::TextSpan>> spans;
    float size = 16.0f;
    float weight = 400.0f;
    float line_height = 1.2f;
    float letter_spacing = 0.0f;
    float word_spacing = 0.0f;
    float width = 100.0f;
    bool italic = false;
    bool ellipsis = false;
    bool underline = false;
    bool strikethrough = false;
    bool nowrap = false;
    bool break_anywhere = false;
    std::uint8_t align = 1;
};

// One text with its typography: the measured part, plus its colour and pre-coloured runs.
struct TextSpec : TextMeasure {
    std::optional<std::vector<ColoredRun>> runs;  // laid out by run layout, never measured
    Color color;
};

namespace semantics {
using SharedText = std::shared_ptr<const std::string>;

struct SemanticsSpec {
    SharedText aria_label;
    SharedText aria_description;
    SharedText aria_value;
    std::uint8_t role = 32;  // 32: no role
    std::optional<bool> aria_checked;
    std::optional<bool> aria_pressed;
    std::optional<bool> aria_expanded;
    std::optional<bool> aria_disabled;
    std::optional<bool> aria_readonly;
    std::optional<bool> aria_required;
};
}  // namespace semantics

struct Shadow {
    Color color;
    double blur = 0.0;  // standard deviation
    double offset_x = 0.0;
    double offset_y = 0.0;
    double spread = 0.0;
};

// One entry of a node's effect list. An outer shadow (kind 2) is a blurred rounded rectangle
// painted into the scene under the node; a blur (kind 0, `blur` its sigma) and a colour matrix
// (kind 1) run on the GPU over the node's rectangle once the scene is rastered.
struct ShadowLayer {
    static constexpr std::uint8_t BLUR = 0;
    static constexpr std::uint8_t COLOR_MATRIX = 1;
    static constexpr std::uint8_t OUTER = 2;

    std::uint8_t kind = OUTER;
    Color color;
    double blur = 0.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double spread = 0.0;
    // Four rows of five (red, green, blue, alpha weights, then a constant), row-major.
    std::array<float, 20> matrix{};

    static ShadowLayer blur_effect(double sigma) {
        ShadowLayer l;
        l.kind = BLUR;
        l.blur = sigma;
        return l;
    }
    static ShadowLayer color_matrix(const std::array<float, 20>& m) {
        ShadowLayer l;
        l.kind = COLOR_MATRIX;
        l.matrix = m;
        return l;
    }
};

struct Border {
    Color color;
    double width = 0.0;
};

enum class MaskCompose : std::uint8_t { Add = 0, Subtract = 1, Intersect = 2, Exclude = 3 };

struct MaskLength {
    std::uint8_t kind = 0;  // see MaskPlacement
    float value = 0.0f;
};

struct MaskPlacement {
    std::optional<std::array<float, 4>> layer_inset;   // top, right, bottom, left
    std::optional<std::array<float, 4>> origin_inset;  // top, right, bottom, left
    MaskLength position_x;                             // 0 none, 1 pixels, 2 percent
    MaskLength position_y;                             // 0 none, 1 pixels, 2 percent
    MaskLength tile_width;   // 0 auto, 1 px, 2 %, 3 intrinsic, 4 cover, 5 contain
    MaskLength tile_height;  // 0 auto, 1 px, 2 %
    bool repeat_x = false;
    bool repeat_y = false;
    bool alpha_mode = false;
};

// A point relative to the reference box: pixels plus a percentage, per axis.
struct ClipPoint {
    float x_px = 0.0f, x_pct = 0.0f, y_px = 0.0f, y_pct = 0.0f;
};

struct ClipPolygon {
    std::uint8_t fill_rule = 0;  // 0 non-zero, 1 even-odd
    std::vector<ClipPoint> points;
};

struct ClipSvg {
    std::uint8_t fill_rule = 0;
    std::string path;
};

// One radius of an ellipse clip. Its kind, a float truncated toward zero: 0 the length below,
// 1 the nearest of the four box sides, 2 the farthest of them, 3 the nearer side on the
// radius's own axis, anything else the farther side on its own axis. The length is pixels plus
// percentages of the box's width, its height and its diagonal over the square root of two.
struct EllipseRadius {
    static constexpr float LENGTH = 0.0f;
    static constexpr float CLOSEST_SIDE = 1.0f;
    static constexpr float FARTHEST_SIDE = 2.0f;
    static constexpr float CLOSEST_OWN_SIDE = 3.0f;
    static constexpr float FARTHEST_OWN_SIDE = 4.0f;

    float px = 0.0f;
    float pct_width = 0.0f;
    float pct_height = 0.0f;
    float pct_diagonal = 0.0f;
    float kind = CLOSEST_SIDE;
};

struct ClipEllipse {
    float cx_px = 0.0f, cx_pct = 50.0f, cy_px = 0.0f, cy_pct = 50.0f;
    EllipseRadius rx, ry;
};

struct TransformOrigin {
    double offset_x = 0.0, offset_y = 0.0;  // pixels
    double frac_x = 0.5, frac_y = 0.5;      // of the size
};

struct TransitionSpec {
    std::optional<Affine> enter_from;
    std::optional<std::uint64_t> content_key;
    std::optional<Affine> exit_to;
    Duration duration{};
    Easing easing = anim::ease_out_cubic;
    std::uint64_t key = 0;
    bool animate_enter = false;
    bool animate_exit = false;
    bool fade_in_on_change = false;
    bool ghost_under = false;
    bool ghost_hold = false;
};

struct SizeAnimSpec {
    std::uint64_t key = 0;
    Easing easing = anim::ease_out_cubic;
    std::optional<Duration> duration;
};

struct HeroSpec {
    std::uint64_t tag = 0;
    Easing easing = anim::ease_out_cubic;
    std::optional<Duration> duration;
};

struct RippleSpec {
    Color color;
    std::uint64_t key = 0;
    std::optional<Duration> duration;
};

// Custom painting into the node's rectangle.
using PaintFn = void(platform::vector::Scene&, orvane_text::Typesetter&, LayoutRect);
// Painting straight to the GPU after the vector scene; its argument record belongs to the
// over-layer pass that calls it.
struct GpuPaintArgs;
using GpuPaintFn = void(GpuPaintArgs&);

// The attributes most nodes use, shared by views and mounted nodes.
struct NodeAttrs {
    std::optional<TextSpec> text;
    std::optional<float> opacity;
    std::optional<semantics::SemanticsSpec> semantics;
    double radius = 0.0;
    Shared<PaintFn> paint_with;
    std::optional<Color> background;
    std::optional<Color> hover_background;
    bool over_layer = false;
    bool clip = false;
};

// The rarely used attributes that carry no message.
struct RareAttrs {
    std::optional<std::array<double, 4>> radius_corners;  // tl, tr, br, bl
    std::optional<Shadow> shadow;
    std::vector<ShadowLayer> shadows;
    std::optional<Border> border;
    std::optional<platform::vector::Gradient> gradient;
    std::optional<platform::vector::Image> image;
    std::uint8_t image_fit = 4;
    std::optional<float> backdrop_blur;
    std::optional<platform::vector::BlendMode> blend;
    std::optional<platform::vector::Image> mask_image;
    std::vector<std::pair<platform::vector::Image, MaskCompose>> masks;
    std::optional<MaskPlacement> mask_placement;
    std::optional<Color> drop_hover_fill;
    Shared<GpuPaintFn> gpu_painter;
    Shared<PaintFn> over_painter;
    std::optional<std::array<float, 4>> clip_inset;      // top, right, bottom, left
    std::optional<std::array<float, 4>> clip_box_inset;  // top, right, bottom, left
    std::optional<ClipPolygon> clip_polygon;
    std::optional<ClipSvg> clip_svg;
    std::optional<ClipEllipse> clip_ellipse;
    std::optional<Affine> transform;
    std::optional<std::pair<double, double>> translate_pct;
    std::optional<TransformOrigin> transform_origin;
    std::optional<std::array<std::optional<float>, 4>> sticky;  // top, right, bottom, left
    std::optional<std::pair<float, float>> leaf_size;
    std::optional<std::uint64_t> focus_id;
    std::optional<std::uint64_t> selectable;
    std::optional<std::uint64_t> drag_payload;
    bool double_tap_exclusive = false;
    std::optional<std::uint8_t> cursor;  // 0..18
    std::optional<std::string> alt_text;
    std::optional<std::uint64_t> repaint_boundary;
    std::optional<std::uint64_t> key;  // the node's own identity, for the application
    std::optional<TransitionSpec> anim;
    std::optional<SizeAnimSpec> size_anim;
    std::optional<HeroSpec> hero;
    std::optional<RippleSpec> ripple;
};

// What a consuming scroll handler returns: its message and the movement it did not use.
template <class Msg>
struct ScrollRest {
    std::optional<Msg> msg;
    float rest_x = 0.0f;
    float rest_y = 0.0f;
};

// The fixed messages and shared closures of the rare record.
template <class Msg>
struct RareHandlers {
    using OptMsg = std::optional<Msg>;
    // Fixed messages, cloned when they fire.
    OptMsg on_right_click, on_middle_click, on_pointer_enter, on_pointer_leave, on_double_tap,
        on_long_press;
    // (x, y) local to the node, then the node's width and height.
    Shared<OptMsg(float, float, float, float)> on_click_at, on_press_at, on_right_click_at,
        on_double_tap_at, on_long_press_at, on_pointer_move_at;
    // (x, y) in the window, then the node's width and height.
    Shared<OptMsg(float, float, float, float)> on_right_click_screen;
    // The node's rectangle in the window: x, y, width, height.
    Shared<OptMsg(float, float, float, float)> on_click_screen;
    Shared<OptMsg(float, float)> on_drag;                          // delta
    Shared<OptMsg(float, float, float, float)> draggable_at;       // delta, press point
    Shared<OptMsg(float, float, float, float)> on_drag_fling;      // delta, velocity
    Shared<OptMsg(std::uint64_t)> on_drop;                         // the dragged payload
    Shared<OptMsg(float, float)> on_scroll;                        // wheel delta
    Shared<ScrollRest<Msg>(float, float)> on_scroll_consume;       // wheel delta
    Shared<OptMsg(std::uint8_t, float, float, float)> on_zoom;     // phase, factor, local x, y
    Shared<OptMsg(std::uint8_t, float, float, float)> on_gesture;  // phase, value, local x, y
};

template <class Msg>
class View;

template <class Msg>
struct MemoNode {
    Shared<View<Msg>()> builder;  // taken out when memos are collected
    std::uint64_t key = 0;
    std::uint64_t deps = 0;
};

template <class Msg>
struct ViewRare : RareAttrs, RareHandlers<Msg> {
    Shared<View<Msg>(float, float)> layout_builder;
    std::optional<MemoNode<Msg>> memo;
};

template <class Msg>
struct ViewFields : NodeAttrs {
    Style style;
    std::vector<View<Msg>> children;
    std::optional<Msg> on_click;
    std::unique_ptr<ViewRare<Msg>> rare;
};

// A view node. Builders consume the view and hand it back, so they chain on temporaries:
//   View<Msg>{}.text("Hola", 14, c).on_click(Msg::Saludar)
// The fields are reached through fields() (the builders carry the field names).
template <class Msg>
class View : private ViewFields<Msg> {
  public:
    using Fields = ViewFields<Msg>;
    using OptMsg = std::optional<Msg>;

    View() = default;
    View(View&&) noexcept = default;
    // Builders hand back the view itself, so `v = std::move(v).background(c)` assigns a view to
    // itself: that must keep it whole.
    View& operator=(View&& other) noexcept {
        if (this != &other) static_cast<Fields&>(*this) = std::move(static_cast<Fields&>(other));
        return *this;
    }

    Fields& fields() { return *this; }
    const Fields& fields() const { return *this; }
    ViewRare<Msg>& rare_mut() {
        if (!this->rare) this->rare = std::make_unique<ViewRare<Msg>>();
        return *this->rare;
    }

    // Replaces the whole text record: content, size and colour, the rest at its defaults.
    View&& text(std::string content, float size, Color color) && {
        TextSpec t;
        t.content = std::move(content);
        t.size = size;
        t.color = color;
        this->Fields::text = std::move(t);
        return std::move(*this);
    }
    View&& text_spec(TextSpec spec) && { return set(this->Fields::text, std::move(spec)); }
    View&& style(Style s) && { return set(this->Fields::style, std::move(s)); }
    // Grid properties, each replacing one field of the style record.
    View&& display(platform::flex::Display d) && { return set(this->Fields::style.display, d); }
    View&& grid_template_columns(std::vector<platform::flex::TrackGroup> g) && {
        return set(this->Fields::style.grid_template_columns, std::move(g));
    }
    View&& grid_template_rows(std::vector<platform::flex::TrackGroup> g) && {
        return set(this->Fields::style.grid_template_rows, std::move(g));
    }
    View&& grid_template_areas(std::vector<std::string> rows) && {
        return set(this->Fields::style.grid_template_areas, std::move(rows));
    }
    View&& grid_auto_columns(std::vector<platform::flex::TrackSize> t) && {
        return set(this->Fields::style.grid_auto_columns, std::move(t));
    }
    View&& grid_auto_rows(std::vector<platform::flex::TrackSize> t) && {
        return set(this->Fields::style.grid_auto_rows, std::move(t));
    }
    View&& grid_auto_flow(platform::flex::GridAutoFlow f) && {
        return set(this->Fields::style.grid_auto_flow, f);
    }
    View&& grid_row(platform::flex::GridPlacement p) && {
        return set(this->Fields::style.grid_row, std::move(p));
    }
    View&& grid_column(platform::flex::GridPlacement p) && {
        return set(this->Fields::style.grid_column, std::move(p));
    }
    // Places the node in the named area of its grid on both axes.
    View&& grid_area(const std::string& name) && {
        const platform::flex::GridLine l = platform::flex::GridLine::line(0, name);
        this->Fields::style.grid_row = {l, l};
        return set(this->Fields::style.grid_column, platform::flex::GridPlacement{l, l});
    }
    View&& justify_items(platform::flex::AlignItems a) && {
        return set(this->Fields::style.justify_items, a);
    }
    View&& justify_self(platform::flex::AlignItems a) && {
        return set(this->Fields::style.justify_self, a);
    }
    View&& children(std::vector<View> c) && { return set(this->Fields::children, std::move(c)); }
    View&& on_click(Msg m) && { return set(this->Fields::on_click, std::move(m)); }
    View&& opacity(float v) && { return set(this->Fields::opacity, v); }
    View&& radius(double r) && { return set(this->Fields::radius, r); }
    View&& background(Color c) && { return set(this->Fields::background, c); }
    View&& hover_background(Color c) && { return set(this->Fields::hover_background, c); }
    View&& over_layer(bool on = true) && { return set(this->Fields::over_layer, on); }
    View&& clip(bool on = true) && { return set(this->Fields::clip, on); }
    template <class F>
    View&& paint_with(F&& f) && {
        return set(this->Fields::paint_with,
                   std::make_shared<const std::function<PaintFn>>(std::forward<F>(f)));
    }

    // Semantics: created with role 32 and nothing else when absent.
    View&& role(std::uint8_t r) && { return set(sem().role, r); }
    View&& aria_label(std::string label) && {
        return set(sem().aria_label, std::make_shared<const std::string>(std::move(label)));
    }
    View&& aria_description(std::string d) && {
        return set(sem().aria_description, std::make_shared<const std::string>(std::move(d)));
    }
    View&& aria_value(std::string v) && {
        return set(sem().aria_value, std::make_shared<const std::string>(std::move(v)));
    }
    View&& aria_checked(bool v) && { return set(sem().aria_checked, v); }
    View&& aria_pressed(bool v) && { return set(sem().aria_pressed, v); }
    View&& aria_expanded(bool v) && { return set(sem().aria_expanded, v); }
    View&& aria_disabled(bool v) && { return set(sem().aria_disabled, v); }
    View&& aria_readonly(bool v) && { return set(sem().aria_readonly, v); }
    View&& aria_required(bool v) && { return set(sem().aria_required, v); }

    // Rare attributes: the rare record is created once, with its defaults.
    View&& radius_corners(double tl, double tr, double br, double bl) && {
        return set(rare_mut().radius_corners, std::array<double, 4>{tl, tr, br, bl});
    }
    View&& shadow(Shadow s) && { return set(rare_mut().shadow, s); }
    View&& shadows(std::vector<ShadowLayer> s) && { return set(rare_mut().shadows, std::move(s)); }
    // Appends one entry to the effect list.
    View&& effect(ShadowLayer e) && {
        rare_mut().shadows.push_back(std::move(e));
        return std::move(*this);
    }
    View&& border(Color c, double width) && { return set(rare_mut().border, Border{c, width}); }
    View&& gradient(platform::vector::Gradient g) && {
        return set(rare_mut().gradient, std::move(g));
    }
    View&& image(platform::vector::Image i) && { return set(rare_mut().image, std::move(i)); }
    View&& image_fit(std::uint8_t f) && { return set(rare_mut().image_fit, f); }
    // Negative values and NaN are stored as 0.
    View&& backdrop_blur(float sigma) && {
        return set(rare_mut().backdrop_blur, sigma > 0.0f ? sigma : 0.0f);
    }
    View&& blend(platform::vector::BlendMode b) && { return set(rare_mut().blend, b); }
    View&& mask_image(platform::vector::Image i) && {
        return set(rare_mut().mask_image, std::move(i));
    }
    View&& masks(std::vector<std::pair<platform::vector::Image, MaskCompose>> m) && {
        return set(rare_mut().masks, std::move(m));
    }
    View&& mask_placement(MaskPlacement p) && { return set(rare_mut().mask_placement, p); }
    View&& drop_hover_fill(Color c) && { return set(rare_mut().drop_hover_fill, c); }
    template <class F>
    View&& gpu_painter(F&& f) && {
        return set(rare_mut().gpu_painter,
                   std::make_shared<const std::function<GpuPaintFn>>(std::forward<F>(f)));
    }
    template <class F>
    View&& over_painter(F&& f) && {
        return set(rare_mut().over_painter,
                   std::make_shared<const std::function<PaintFn>>(std::forward<F>(f)));
    }
    View&& clip_inset(std::array<float, 4> trbl) && { return set(rare_mut().clip_inset, trbl); }
    View&& clip_box_inset(std::array<float, 4> trbl) && {
        return set(rare_mut().clip_box_inset, trbl);
    }
    View&& clip_polygon(ClipPolygon p) && { return set(rare_mut().clip_polygon, std::move(p)); }
    View&& clip_svg(ClipSvg p) && { return set(rare_mut().clip_svg, std::move(p)); }
    View&& clip_ellipse(ClipEllipse e) && { return set(rare_mut().clip_ellipse, e); }
    View&& transform(Affine t) && { return set(rare_mut().transform, t); }
    View&& translate_pct(double fx, double fy) && {
        return set(rare_mut().translate_pct, std::pair{fx, fy});
    }
    View&& transform_origin(TransformOrigin o) && { return set(rare_mut().transform_origin, o); }
    View&& sticky(std::array<std::optional<float>, 4> trbl) && {
        return set(rare_mut().sticky, trbl);
    }
    View&& leaf_size(float w, float h) && { return set(rare_mut().leaf_size, std::pair{w, h}); }
    View&& focus_id(std::uint64_t id) && { return set(rare_mut().focus_id, id); }
    View&& selectable(std::uint64_t key) && { return set(rare_mut().selectable, key); }
    View&& drag_payload(std::uint64_t p) && { return set(rare_mut().drag_payload, p); }
    View&& double_tap_exclusive() && { return set(rare_mut().double_tap_exclusive, true); }
    View&& cursor(std::uint8_t c) && { return set(rare_mut().cursor, c); }
    View&& alt_text(std::string t) && { return set(rare_mut().alt_text, std::move(t)); }
    View&& repaint_boundary(std::uint64_t key) && { return set(rare_mut().repaint_boundary, key); }
    View&& key(std::uint64_t k) && { return set(rare_mut().key, k); }
    View&& anim(TransitionSpec s) && { return set(rare_mut().anim, s); }
    View&& size_anim(SizeAnimSpec s) && { return set(rare_mut().size_anim, s); }
    View&& hero(HeroSpec s) && { return set(rare_mut().hero, s); }
    View&& ripple(RippleSpec s) && { return set(rare_mut().ripple, s); }

    View&& on_right_click(Msg m) && { return set(rare_mut().on_right_click, std::move(m)); }
    View&& on_middle_click(Msg m) && { return set(rare_mut().on_middle_click, std::move(m)); }
    View&& on_pointer_enter(Msg m) && { return set(rare_mut().on_pointer_enter, std::move(m)); }
    View&& on_pointer_leave(Msg m) && { return set(rare_mut().on_pointer_leave, std::move(m)); }
    View&& on_double_tap(Msg m) && { return set(rare_mut().on_double_tap, std::move(m)); }
    View&& on_long_press(Msg m) && { return set(rare_mut().on_long_press, std::move(m)); }

    // Closure builders wrap the callable into a new shared closure, releasing the old one.
#define ORVANE_CLOSURE_BUILDER(name)                                                        \
    template <class F>                                                                      \
    View&& name(F&& f)&& {                                                                  \
        auto& slot = rare_mut().name;                                                       \
        slot = std::make_shared<const typename std::decay_t<decltype(slot)>::element_type>( \
            std::forward<F>(f));                                                            \
        return std::move(*this);                                                            \
    }
    ORVANE_CLOSURE_BUILDER(on_click_at)
    ORVANE_CLOSURE_BUILDER(on_press_at)
    ORVANE_CLOSURE_BUILDER(on_right_click_at)
    ORVANE_CLOSURE_BUILDER(on_right_click_screen)
    ORVANE_CLOSURE_BUILDER(on_click_screen)
    ORVANE_CLOSURE_BUILDER(on_double_tap_at)
    ORVANE_CLOSURE_BUILDER(on_long_press_at)
    ORVANE_CLOSURE_BUILDER(on_pointer_move_at)
    ORVANE_CLOSURE_BUILDER(on_drag)
    ORVANE_CLOSURE_BUILDER(draggable_at)
    ORVANE_CLOSURE_BUILDER(on_drag_fling)
    ORVANE_CLOSURE_BUILDER(on_drop)
    ORVANE_CLOSURE_BUILDER(on_scroll)
    ORVANE_CLOSURE_BUILDER(on_scroll_consume)
    ORVANE_CLOSURE_BUILDER(on_zoom)
    ORVANE_CLOSURE_BUILDER(on_gesture)
    ORVANE_CLOSURE_BUILDER(layout_builder)
#undef ORVANE_CLOSURE_BUILDER

    // A memoised subtree: built by `builder` only when `deps` or the placeholder's size changes.
    template <class F>
    View&& memo(std::uint64_t key, std::uint64_t deps, F&& builder) && {
        return set(
            rare_mut().memo,
            MemoNode<Msg>{std::make_shared<const std::function<View()>>(std::forward<F>(builder)),
                          key, deps});
    }

  private:
    template <class T, class V>
    View&& set(T& slot, V&& v) {
        slot = std::forward<V>(v);
        return std::move(*this);
    }
    semantics::SemanticsSpec& sem() {
        if (!this->semantics) this->semantics.emplace();
        return *this->semantics;
    }
};

}  // namespace orvane_compositor
