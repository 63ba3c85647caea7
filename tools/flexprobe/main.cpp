// flexprobe: lays out a tree given as JSON (style properties named as in CSS) and prints the
// absolute rectangle of every node, in pre-order, as JSON.
//
// Input:  {"viewport": [w, h], "root": {"style": {...}, "measure": [w, h], "children": [...]}}
// Grid properties take CSS text ("repeat(auto-fill, minmax(100px, 1fr))", "1 / span 2");
// grid-template-areas takes a list of row strings.
// Output: {"rects": [[x, y, width, height], ...]}
// A node with "measure" is a content-sized leaf whose content is a fixed box of that size.
// --sin-redondeo prints the unrounded rectangles.
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform_flex/flex.hpp"

namespace pf = platform::flex;
using nlohmann::json;

namespace {

// Error raised by the parsing helpers and by layout. main prints its text to stderr and exits with
// 1.
struct Failure {
    std::string text;
};

// Splits at whitespace. A blank string gives an empty vector.
std::vector<std::string> words(const std::string& v) {
    std::istringstream in(v);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Strings accept "auto", "content" (for flex-basis only), "<n>px" and "<n>%". A bare number is
// accepted only when it is zero: "0" is allowed and "10" is refused. Percentages are stored as
// fractions, so "50%" becomes 0.5. Any stof exception falls through to the Failure below.
pf::Dimension dimension(const std::string& prop, const json& v) {
    if (v.is_number()) return pf::Dimension::points(v.get<float>());
    if (!v.is_string()) throw Failure{"valor no válido para " + prop};
    const std::string s = v.get<std::string>();
    if (s == "auto") return pf::Dimension::automatic();
    if (s == "content" && prop == "flex-basis") return pf::Dimension::content();
    try {
        std::size_t used = 0;
        const float f = std::stof(s, &used);
        const std::string unit = s.substr(used);
        if (unit == "px" || (unit.empty() && f == 0.0f)) return pf::Dimension::points(f);
        if (unit == "%") return pf::Dimension::percent(f / 100.0f);
    } catch (const std::exception&) {
    }
    throw Failure{"valor no válido para " + prop + ": " + s};
}

// A JSON number, or a string that stof consumes entirely: "1.5" is accepted and "1.5x" is refused,
// because `used` stops short of the end.
float number(const std::string& prop, const json& v) {
    if (v.is_number()) return v.get<float>();
    if (v.is_string()) {
        try {
            std::size_t used = 0;
            const float f = std::stof(v.get<std::string>(), &used);
            if (used == v.get<std::string>().size()) return f;
        } catch (const std::exception&) {
        }
    }
    throw Failure{"valor no válido para " + prop};
}

// A number for an integer field: out of the field's range it is refused, never cast.
template <class Int>
Int integer(const std::string& prop, const json& v) {
    // The negated comparison also refuses NaN. A value inside the range is truncated by the cast,
    // so "2.7" becomes 2. For uint16_t, "70000" and "-1" are refused.
    const double d = number(prop, v);
    if (!(d >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          d <= static_cast<double>(std::numeric_limits<Int>::max())))
        throw Failure{"valor no válido para " + prop};
    return static_cast<Int>(d);
}

// 1 to 4 values in CSS order: top, right, bottom, left.
pf::Edges<pf::Dimension> edges(const std::string& prop, const json& v) {
    // A JSON number gives one value; a string gives one value per word. Any other JSON type leaves
    // `d` empty and is refused.
    std::vector<pf::Dimension> d;
    if (v.is_number()) {
        d.push_back(dimension(prop, v));
    } else if (v.is_string()) {
        for (const auto& w : words(v.get<std::string>())) d.push_back(dimension(prop, w));
    }
    if (d.empty() || d.size() > 4) throw Failure{"valor no válido para " + prop};
    // Missing values are filled as in CSS: "1px 2px 3px" gives top 1, right 2, bottom 3, and left
    // copies right (2).
    const pf::Dimension top = d[0];
    const pf::Dimension right = d.size() > 1 ? d[1] : top;
    const pf::Dimension bottom = d.size() > 2 ? d[2] : top;
    const pf::Dimension left = d.size() > 3 ? d[3] : right;
    // The Edges aggregate is initialised in the order left, right, top, bottom.
    return {left, right, top, bottom};
}

// Matches the string exactly against the table and the first match wins. A non-string or an
// unknown value fails with its JSON text.
template <class E>
E keyword(const std::string& prop, const json& v,
          std::initializer_list<std::pair<const char*, E>> options) {
    if (v.is_string())
        for (const auto& [name, value] : options)
            if (v.get<std::string>() == name) return value;
    throw Failure{"valor no válido para " + prop + ": " + v.dump()};
}

// Shared by align-items, align-self, justify-items and justify-self. "auto" maps to Normal.
pf::AlignItems align_items(const std::string& p, const json& v) {
    using A = pf::AlignItems;
    return keyword<A>(p, v,
                      {{"normal", A::Normal},
                       {"auto", A::Normal},
                       {"start", A::Start},
                       {"end", A::End},
                       {"flex-start", A::FlexStart},
                       {"flex-end", A::FlexEnd},
                       {"center", A::Center},
                       {"baseline", A::Baseline},
                       {"stretch", A::Stretch}});
}

// Shared by align-content and justify-content.
pf::AlignContent align_content(const std::string& p, const json& v) {
    using A = pf::AlignContent;
    return keyword<A>(p, v,
                      {{"normal", A::Normal},
                       {"start", A::Start},
                       {"end", A::End},
                       {"flex-start", A::FlexStart},
                       {"flex-end", A::FlexEnd},
                       {"center", A::Center},
                       {"stretch", A::Stretch},
                       {"space-between", A::SpaceBetween},
                       {"space-around", A::SpaceAround},
                       {"space-evenly", A::SpaceEvenly}});
}

// Grid values, written as in CSS.

std::string string_value(const std::string& prop, const json& v) {
    // Numbers are turned into text, so grid-row: 2 is parsed as "2".
    if (v.is_number()) return v.dump();
    if (!v.is_string()) throw Failure{"valor no válido para " + prop};
    return v.get<std::string>();
}

// Splits a track list into tokens: "[a b]", "minmax(...)", "repeat(...)" and plain words.
std::vector<std::string> pieces(const std::string& prop, const std::string& v) {
    // Splits at spaces outside brackets. One depth counter covers both '(' and '['. For example,
    // "[a b] repeat(2, 1fr) 100px" gives "[a b]", "repeat(2, 1fr)" and "100px". A token with
    // unbalanced brackets fails.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < v.size()) {
        if (v[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        int depth = 0;
        while (j < v.size() && (depth > 0 || v[j] != ' ')) {
            if (v[j] == '(' || v[j] == '[') ++depth;
            if (v[j] == ')' || v[j] == ']') --depth;
            ++j;
        }
        if (depth != 0) throw Failure{"paréntesis sin cerrar en " + prop};
        out.push_back(v.substr(i, j - i));
        i = j;
    }
    return out;
}

// "1fr" gives Fr 1. A bare "fr" is too short for the suffix test, goes to dimension, and fails
// there. Any other breadth must come out as points or a percent.
pf::TrackBreadth breadth(const std::string& prop, const std::string& w) {
    using K = pf::TrackBreadth::Kind;
    if (w == "auto") return {K::Auto};
    if (w == "min-content") return {K::MinContent};
    if (w == "max-content") return {K::MaxContent};
    if (w.size() > 2 && w.substr(w.size() - 2) == "fr")
        return {K::Fr, number(prop, w.substr(0, w.size() - 2))};
    const pf::Dimension d = dimension(prop, w);
    if (d.unit == pf::Unit::Points) return {K::Points, d.value};
    if (d.unit == pf::Unit::Percent) return {K::Percent, d.value};
    throw Failure{"valor no válido para " + prop + ": " + w};
}

// The text between "name(" and the closing parenthesis, split at top-level commas.
std::vector<std::string> arguments(const std::string& w, std::size_t open) {
    // Reads from just after the '(' at `open` up to the character before the last one, splitting
    // at commas at depth 0 and trimming spaces. "minmax(100px, 1fr)" with open 6 gives "100px" and
    // "1fr". The result always holds at least one element.
    std::vector<std::string> out(1);
    int depth = 0;
    for (std::size_t i = open + 1; i + 1 < w.size(); ++i) {
        const char c = w[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    for (auto& a : out) {
        a.erase(0, a.find_first_not_of(' '));
        a.erase(a.find_last_not_of(' ') + 1);
    }
    return out;
}

pf::TrackSize track(const std::string& prop, const std::string& w) {
    // rfind at position 0 tests for a prefix. 6 and 11 are the indexes of the '(' in "minmax(" and
    // "fit-content(".
    if (w.rfind("minmax(", 0) == 0) {
        const auto a = arguments(w, 6);
        if (a.size() != 2) throw Failure{"minmax() no válido en " + prop};
        return pf::TrackSize::minmax(breadth(prop, a[0]), breadth(prop, a[1]));
    }
    if (w.rfind("fit-content(", 0) == 0) {
        const auto a = arguments(w, 11);
        // Only the first argument is used.
        return pf::TrackSize::fit_content(dimension(prop, a.at(0)));
    }
    const pf::TrackBreadth b = breadth(prop, w);
    // A single fr becomes an fr track. Any other single breadth becomes a track whose minimum and
    // maximum are the same breadth.
    if (b.kind == pf::TrackBreadth::Kind::Fr) return pf::TrackSize::fr(b.value);
    return {b, b};
}

// Drops the surrounding brackets and splits the names.
std::vector<std::string> line_names(const std::string& w) {
    return words(w.substr(1, w.size() - 2));
}

// A track list: names, tracks and repeat() groups.
std::vector<pf::TrackGroup> track_list(const std::string& prop, const std::string& v) {
    // Each group's `names` has one slot before each track plus one at the end. Names written
    // before a track go into the front slot of that track's group, and names after the last track
    // form a final group with no tracks. For example, "[a] 100px [b] 1fr" gives {[[a],[]], 100px}
    // and {[[b],[]], 1fr}.
    std::vector<pf::TrackGroup> out;
    std::vector<std::string> pending;
    // Inside a repeat() body, names join the current slot and each track opens a new one. "[x] 1fr
    // [y]" gives names [[x],[y]] and tracks [1fr].
    const auto group_tracks = [&](const std::vector<std::string>& tokens, pf::TrackGroup& g) {
        g.names.emplace_back();
        for (const auto& w : tokens) {
            if (w.front() == '[') {
                auto n = line_names(w);
                g.names.back().insert(g.names.back().end(), n.begin(), n.end());
            } else {
                g.tracks.push_back(track(prop, w));
                g.names.emplace_back();
            }
        }
    };
    // "none" gives an empty list.
    for (const auto& w : pieces(prop, v == "none" ? "" : v)) {
        if (w.front() == '[') {
            auto n = line_names(w);
            pending.insert(pending.end(), n.begin(), n.end());
            continue;
        }
        pf::TrackGroup g;
        if (w.rfind("repeat(", 0) == 0) {
            const auto a = arguments(w, 6);
            if (a.size() != 2) throw Failure{"repeat() no válido en " + prop};
            if (a[0] == "auto-fill") {
                g.repeat = pf::TrackGroup::Repeat::AutoFill;
            } else if (a[0] == "auto-fit") {
                g.repeat = pf::TrackGroup::Repeat::AutoFit;
            } else {
                // A fixed repeat count must fit in 16 bits.
                g.count = integer<std::uint16_t>(prop, a[0]);
            }
            group_tracks(pieces(prop, a[1]), g);
        } else {
            g.tracks.push_back(track(prop, w));
            g.names = {{}, {}};
        }
        if (!pending.empty()) {
            g.names.front().insert(g.names.front().begin(), pending.begin(), pending.end());
            pending.clear();
        }
        out.push_back(std::move(g));
    }
    // Names after the last track go into a group of their own, which has one slot and no tracks.
    if (!pending.empty()) {
        pf::TrackGroup end;
        end.names = {pending};
        out.push_back(std::move(end));
    }
    return out;
}

std::vector<pf::TrackSize> implicit_tracks(const std::string& prop, const std::string& v) {
    std::vector<pf::TrackSize> out;
    // Each token must be a track; a "[name]" token fails inside breadth.
    for (const auto& w : pieces(prop, v)) out.push_back(track(prop, w));
    return out;
}

// One edge: auto, <n>, <name>, <name> <n>, span <n>, span <name>.
pf::GridLine grid_line(const std::string& prop, const std::string& v) {
    const auto w = words(v);
    if (w.empty() || (w.size() == 1 && w[0] == "auto")) return pf::GridLine::automatic();
    bool span = false;
    std::int32_t n = 0;
    std::string name;
    for (const auto& x : w) {
        if (x == "span") {
            span = true;
        } else if (x.find_first_not_of("-0123456789") == std::string::npos) {
            n = integer<std::int32_t>(prop, x);
        } else {
            name = x;
        }
    }
    if (span) return pf::GridLine::span(n == 0 ? 1 : n, name);
    return pf::GridLine::line(n, name);
}

// "start / end"; a lone name stands for both edges, anything else leaves the end auto.
pf::GridPlacement placement(const std::string& prop, const std::string& v) {
    // "a" gives {a, a}, "2" gives {2, auto} and "span 2" gives {span 2, auto}.
    const auto slash = v.find('/');
    if (slash != std::string::npos)
        return {grid_line(prop, v.substr(0, slash)), grid_line(prop, v.substr(slash + 1))};
    const pf::GridLine a = grid_line(prop, v);
    if (a.kind == pf::GridLine::Kind::Line && a.number == 0) return {a, a};
    return {a, pf::GridLine::automatic()};
}

// "auto" is treated as Scroll.
pf::Overflow overflow_value(const std::string& p, const json& v) {
    using O = pf::Overflow;
    return keyword<O>(p, v,
                      {{"visible", O::Visible},
                       {"clip", O::Clip},
                       {"hidden", O::Hidden},
                       {"scroll", O::Scroll},
                       {"auto", O::Scroll}});
}

pf::Style style_of(const json& j) {
    pf::Style s;
    if (!j.is_object()) throw Failure{"\"style\" debe ser un objeto"};
    // nlohmann::json keeps object keys sorted, so properties are applied in key order rather than
    // input order. Where two keys set the same field, the one that sorts later wins.
    for (const auto& [k, v] : j.items()) {
        if (k == "display") {
            s.display = keyword<pf::Display>(k, v,
                                             {{"flex", pf::Display::Flex},
                                              {"grid", pf::Display::Grid},
                                              {"block", pf::Display::Block},
                                              {"none", pf::Display::None}});
        } else if (k == "position") {
            s.position = keyword<pf::Position>(
                k, v, {{"relative", pf::Position::Relative}, {"absolute", pf::Position::Absolute}});
        } else if (k == "left") {
            s.inset.left = dimension(k, v);
        } else if (k == "right") {
            s.inset.right = dimension(k, v);
        } else if (k == "top") {
            s.inset.top = dimension(k, v);
        } else if (k == "bottom") {
            s.inset.bottom = dimension(k, v);
        } else if (k == "inset") {
            s.inset = edges(k, v);
        } else if (k == "width") {
            s.size.width = dimension(k, v);
        } else if (k == "height") {
            s.size.height = dimension(k, v);
        } else if (k == "min-width") {
            s.min_size.width = dimension(k, v);
        } else if (k == "min-height") {
            s.min_size.height = dimension(k, v);
        } else if (k == "max-width") {
            s.max_size.width = dimension(k, v);
        } else if (k == "max-height") {
            s.max_size.height = dimension(k, v);
        } else if (k == "margin") {
            s.margin = edges(k, v);
        } else if (k == "margin-left") {
            s.margin.left = dimension(k, v);
        } else if (k == "margin-right") {
            s.margin.right = dimension(k, v);
        } else if (k == "margin-top") {
            s.margin.top = dimension(k, v);
        } else if (k == "margin-bottom") {
            s.margin.bottom = dimension(k, v);
        } else if (k == "padding") {
            s.padding = edges(k, v);
        } else if (k == "padding-left") {
            s.padding.left = dimension(k, v);
        } else if (k == "padding-right") {
            s.padding.right = dimension(k, v);
        } else if (k == "padding-top") {
            s.padding.top = dimension(k, v);
        } else if (k == "padding-bottom") {
            s.padding.bottom = dimension(k, v);
        } else if (k == "border-width") {
            s.border = edges(k, v);
        } else if (k == "border-left-width") {
            s.border.left = dimension(k, v);
        } else if (k == "border-right-width") {
            s.border.right = dimension(k, v);
        } else if (k == "border-top-width") {
            s.border.top = dimension(k, v);
        } else if (k == "border-bottom-width") {
            s.border.bottom = dimension(k, v);
        } else if (k == "gap") {
            // A number sets both gaps. With two words the first is the row gap (height) and the
            // second the column gap (width), so "10px 20px" gives height 10 and width 20.
            const auto w = v.is_string() ? words(v.get<std::string>()) : std::vector<std::string>{};
            if (v.is_number()) {
                s.gap.width = s.gap.height = dimension(k, v);
            } else if (w.size() == 1 || w.size() == 2) {
                s.gap.height = dimension(k, w[0]);
                s.gap.width = dimension(k, w.size() == 2 ? w[1] : w[0]);
            } else {
                throw Failure{"valor no válido para gap"};
            }
        } else if (k == "row-gap") {
            s.gap.height = dimension(k, v);
        } else if (k == "column-gap") {
            s.gap.width = dimension(k, v);
        } else if (k == "flex-direction") {
            using D = pf::FlexDirection;
            s.flex_direction = keyword<D>(k, v,
                                          {{"row", D::Row},
                                           {"column", D::Column},
                                           {"row-reverse", D::RowReverse},
                                           {"column-reverse", D::ColumnReverse}});
        } else if (k == "flex-wrap") {
            using W = pf::FlexWrap;
            s.flex_wrap = keyword<W>(
                k, v, {{"nowrap", W::NoWrap}, {"wrap", W::Wrap}, {"wrap-reverse", W::WrapReverse}});
        } else if (k == "flex-grow") {
            s.flex_grow = number(k, v);
        } else if (k == "flex-shrink") {
            s.flex_shrink = number(k, v);
        } else if (k == "flex-basis") {
            s.flex_basis = dimension(k, v);
        } else if (k == "align-items") {
            s.align_items = align_items(k, v);
        } else if (k == "align-self") {
            s.align_self = align_items(k, v);
        } else if (k == "align-content") {
            s.align_content = align_content(k, v);
        } else if (k == "justify-content") {
            s.justify_content = align_content(k, v);
        } else if (k == "aspect-ratio") {
            s.aspect_ratio = number(k, v);
        } else if (k == "order") {
            s.order = integer<std::int32_t>(k, v);
        } else if (k == "overflow") {
            // "overflow" sets both axes.
            s.overflow.width = s.overflow.height = overflow_value(k, v);
        } else if (k == "overflow-x") {
            s.overflow.width = overflow_value(k, v);
        } else if (k == "overflow-y") {
            s.overflow.height = overflow_value(k, v);
        } else if (k == "justify-items") {
            s.justify_items = align_items(k, v);
        } else if (k == "justify-self") {
            s.justify_self = align_items(k, v);
        } else if (k == "grid-template-columns") {
            s.grid_template_columns = track_list(k, string_value(k, v));
        } else if (k == "grid-template-rows") {
            s.grid_template_rows = track_list(k, string_value(k, v));
        } else if (k == "grid-template-areas") {
            // A list of row strings.
            if (!v.is_array()) throw Failure{"grid-template-areas debe ser una lista"};
            for (const auto& r : v) s.grid_template_areas.push_back(string_value(k, r));
        } else if (k == "grid-auto-columns") {
            s.grid_auto_columns = implicit_tracks(k, string_value(k, v));
        } else if (k == "grid-auto-rows") {
            s.grid_auto_rows = implicit_tracks(k, string_value(k, v));
        } else if (k == "grid-auto-flow") {
            using F = pf::GridAutoFlow;
            // Matching is exact, so "row dense" needs exactly one space.
            s.grid_auto_flow = keyword<F>(k, v,
                                          {{"row", F::Row},
                                           {"column", F::Column},
                                           {"row dense", F::RowDense},
                                           {"dense", F::RowDense},
                                           {"column dense", F::ColumnDense}});
        } else if (k == "grid-row") {
            s.grid_row = placement(k, string_value(k, v));
        } else if (k == "grid-column") {
            s.grid_column = placement(k, string_value(k, v));
        } else if (k == "grid-row-start") {
            s.grid_row.start = grid_line(k, string_value(k, v));
        } else if (k == "grid-row-end") {
            s.grid_row.end = grid_line(k, string_value(k, v));
        } else if (k == "grid-column-start") {
            s.grid_column.start = grid_line(k, string_value(k, v));
        } else if (k == "grid-column-end") {
            s.grid_column.end = grid_line(k, string_value(k, v));
        } else if (k == "grid-area") {
            // One name, or row-start / column-start / row-end / column-end.
            std::vector<std::string> parts;
            std::string rest = string_value(k, v);
            // Splits at every '/'. "1 / 2 / 3 / 4" gives row start 1, column start 2, row end 3
            // and column end 4.
            for (std::size_t p; (p = rest.find('/')) != std::string::npos; rest.erase(0, p + 1))
                parts.push_back(rest.substr(0, p));
            parts.push_back(rest);
            const pf::GridLine a = grid_line(k, parts[0]);
            // A structured binding cannot be captured before C++20 is complete in clang 14.
            const std::string& key = k;
            // A missing part copies the first edge when that edge is a named line with number 0,
            // and is auto otherwise. "hdr" gives hdr on all four edges; "2" gives row start 2 and
            // auto elsewhere.
            const auto at = [&](std::size_t i) {
                if (i < parts.size()) return grid_line(key, parts[i]);
                return a.kind == pf::GridLine::Kind::Line && a.number == 0 && !a.name.empty()
                           ? a
                           : pf::GridLine::automatic();
            };
            // Parts 0 and 2 are the row edges, and parts 1 and 3 the column edges.
            s.grid_row = {a, at(2)};
            s.grid_column = {at(1), at(3)};
        } else {
            throw Failure{"propiedad desconocida: " + k};
        }
    }
    return s;
}

// Indexed by NodeId. Nodes without "measure" hold nullopt.
struct Measures {
    std::vector<std::optional<pf::Size<float>>> per_node;
};

// Children are built first because the tree needs their ids. This node's output slot is reserved
// before them, so a root with children A and B fills order_out as [root, A, B].
pf::NodeId build(pf::Tree& t, const json& j, Measures& m, std::vector<pf::NodeId>& order_out) {
    if (!j.is_object()) throw Failure{"cada nodo debe ser un objeto"};
    const pf::Style s = j.contains("style") ? style_of(j["style"]) : pf::Style{};
    // Pre-order output: reserve this node's place before its children.
    const std::size_t pos = order_out.size();
    order_out.push_back(0);
    std::vector<pf::NodeId> children;
    if (j.contains("children")) {
        if (!j["children"].is_array()) throw Failure{"\"children\" debe ser una lista"};
        for (const auto& c : j["children"]) children.push_back(build(t, c, m, order_out));
    }
    auto r = children.empty() ? t.new_leaf(s) : t.new_with_children(s, children);
    if (!r) throw Failure{r.error().message};
    const pf::NodeId id = *r;
    order_out[pos] = id;
    // Grows the table to cover `id`, so every built node has an entry.
    if (m.per_node.size() <= id) m.per_node.resize(id + 1);
    if (j.contains("measure")) {
        const json& measure = j["measure"];
        if (!measure.is_array() || measure.size() != 2 || !measure[0].is_number() ||
            !measure[1].is_number())
            throw Failure{"\"measure\" debe ser [ancho, alto]"};
        m.per_node[id] = pf::Size<float>{measure[0].get<float>(), measure[1].get<float>()};
    }
    return id;
}

}  // namespace

// Exit codes: 2 for an unknown option, 1 for any input or layout failure, and 0 on success.
int main(int argc, char** argv) {
    bool rounding = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--sin-redondeo") {
            rounding = false;
        } else {
            std::fprintf(stderr, "flexprobe: opción desconocida: %s\n", argv[i]);
            return 2;
        }
    }
    try {
        const json in = json::parse(std::cin);
        if (!in.is_object() || !in.contains("viewport") || !in.contains("root") ||
            !in["viewport"].is_array() || in["viewport"].size() != 2)
            throw Failure{"se esperaba {\"viewport\": [ancho, alto], \"root\": {...}}"};
        // A non-numeric viewport entry throws a json exception, which the catch below reports.
        const float vw = in["viewport"][0].get<float>();
        const float vh = in["viewport"][1].get<float>();
        pf::Tree t;
        t.set_rounding(rounding);
        Measures m;
        std::vector<pf::NodeId> order_out;
        const pf::NodeId root = build(t, in["root"], m, order_out);
        // A measured leaf holds one box of its size at its top: that box's bottom is the
        // leaf's baseline.
        auto measure_fn = [&](const pf::MeasureInput& q) -> pf::Measured {
            // An unmeasured or out-of-table node measures 0×0 and has no baseline. A measured one
            // keeps its own height as its baseline even when the known sizes override the box. For
            // measure [80,20] with a known width of 100, the result is {100,20} with baseline 20.
            const auto& c = q.node < m.per_node.size() ? m.per_node[q.node] : std::nullopt;
            pf::Size<float> r = c.value_or(pf::Size<float>{0, 0});
            const std::optional<float> base = c ? std::optional<float>(r.height) : std::nullopt;
            if (q.known.width) r.width = *q.known.width;
            if (q.known.height) r.height = *q.known.height;
            return {r, base};
        };
        // The lambda captures `m` by reference, so it must outlive compute_layout.
        pf::MeasureFn fn(measure_fn);
        auto ok = t.compute_layout(
            root, {pf::AvailableSpace::definite(vw), pf::AvailableSpace::definite(vh)}, &fn);
        if (!ok) throw Failure{ok.error().message};
        // Absolute positions: sums of the (rounded) locations of each ancestor.
        std::vector<std::pair<float, float>> abs(t.len(), {0.0f, 0.0f});
        json rects = json::array();
        // Pre-order visits each parent before its children, so abs[*p] is already filled. A parent
        // at (10,5) and a child at (3,4) place the child at (13,9).
        for (pf::NodeId id : order_out) {
            const pf::Layout& l = t.layout(id);
            float px = 0, py = 0;
            if (auto p = t.parent(id)) std::tie(px, py) = abs[*p];
            abs[id] = {px + l.x, py + l.y};
            rects.push_back({abs[id].first, abs[id].second, l.width, l.height});
        }
        // The output is a single line of compact JSON.
        std::cout << json{{"rects", rects}}.dump() << "\n";
    } catch (const Failure& f) {
        std::fprintf(stderr, "flexprobe: %s\n", f.text.c_str());
        return 1;
    } catch (const json::exception& e) {
        std::fprintf(stderr, "flexprobe: JSON no válido: %s\n", e.what());
        return 1;
    }
    return 0;
}
