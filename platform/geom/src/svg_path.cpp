#include "platform_geom/svg_path.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace platform::geom {

using platform::record::Err;
using platform::record::Result;

std::string SvgPathError::message() const {
    const std::string pos = std::to_string(offset);
    switch (kind) {
        case SvgPathErrorKind::ExpectedCommand:
            return "trazado SVG: se esperaba un comando en la posición " + pos;
        case SvgPathErrorKind::ExpectedNumber:
            return "trazado SVG: se esperaba un número en la posición " + pos;
        case SvgPathErrorKind::InvalidFlag:
            return "trazado SVG: indicador de arco no válido (debe ser 0 o 1) en la posición " +
                   pos;
        case SvgPathErrorKind::MissingMoveTo:
            return "trazado SVG: debe empezar con M o m (posición " + pos + ")";
    }
    return "trazado SVG: error en la posición " + pos;
}

namespace {

class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}

    void skip_ws() {
        while (i_ < s_.size() && is_ws(s_[i_])) ++i_;
    }
    // Whitespace with at most one comma.
    void skip_sep() {
        skip_ws();
        if (i_ < s_.size() && s_[i_] == ',') {
            ++i_;
            skip_ws();
        }
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    void advance() { ++i_; }
    std::size_t pos() const { return i_; }

    bool at_number() const {
        if (at_end()) return false;
        const char c = s_[i_];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    // A number in the SVG grammar: sign, digits, fraction, exponent. "1.5.5" reads as 1.5.
    bool number(double& out) {
        skip_sep();
        const std::size_t start = i_;
        std::size_t j = i_;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
        std::size_t digits = 0;
        while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
        if (j < s_.size() && s_[j] == '.') {
            ++j;
            while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
        }
        if (digits == 0) return false;
        if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            std::size_t exp_digits = 0;
            while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k])))
                ++k, ++exp_digits;
            if (exp_digits > 0) j = k;
        }
        // from_chars refuses a leading '+'.
        std::size_t from = start;
        if (s_[from] == '+') ++from;
        const auto res = std::from_chars(s_.data() + from, s_.data() + j, out);
        if (res.ec == std::errc::result_out_of_range) {
            out = std::strtod(std::string(s_.substr(from, j - from)).c_str(), nullptr);
        } else if (res.ec != std::errc()) {
            return false;
        }
        i_ = j;
        return true;
    }

    // An arc flag: a single '0' or '1', possibly glued to what follows.
    int flag() {
        skip_sep();
        if (at_end()) return -2;
        const char c = s_[i_];
        if (c == '0' || c == '1') {
            ++i_;
            return c - '0';
        }
        return at_number() ? -1 : -2;
    }

  private:
    static bool is_ws(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    std::string_view s_;
    std::size_t i_ = 0;
};

bool is_command(char c) {
    switch (c) {
        case 'M':
        case 'm':
        case 'L':
        case 'l':
        case 'H':
        case 'h':
        case 'V':
        case 'v':
        case 'C':
        case 'c':
        case 'S':
        case 's':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'A':
        case 'a':
        case 'Z':
        case 'z':
            return true;
        default:
            return false;
    }
}

// One reading of path data: the path drawn so far and what its commands carry from one to the
// next. Each command reads its parameters, then draws; a command missing a parameter gives the
// error at the place reading stopped.
class PathReader {
  public:
    explicit PathReader(std::string_view text) : r_(text) {}

    Result<BezPath, SvgPathError> read();

  private:
    using Failure = std::optional<SvgPathError>;

    Failure fail(SvgPathErrorKind k, std::size_t at) const { return SvgPathError{k, at}; }
    Failure missing_number() const { return fail(SvgPathErrorKind::ExpectedNumber, r_.pos()); }
    // Reads `n` numbers into `v`; false at the first that is missing.
    bool numbers(double* v, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            if (!r_.number(v[k])) return false;
        return true;
    }
    // Where a command's coordinates count from.
    Point origin(bool rel) const { return rel ? cur_ : Point{0.0, 0.0}; }
    // A point given by a command: relative to the current point, or as it is.
    Point point(bool rel, double x, double y) const {
        return rel ? Point{cur_.x + x, cur_.y + y} : Point{x, y};
    }
    // Drawing after a close without a move starts at the closed subpath's start.
    void ensure_open() {
        if (closed_) {
            path_.move_to(cur_);
            closed_ = false;
        }
    }
    // The control point the previous command leaves for a smooth one, mirrored through the
    // current point, when that command was one of `a` and `b`; else the current point.
    Point reflected(Point ctrl, char a, char b) const {
        const char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prev_)));
        return (pu == a || pu == b) ? Point{2 * cur_.x - ctrl.x, 2 * cur_.y - ctrl.y} : cur_;
    }

    // The commands, by their upper-case letter; `rel` for the lower-case form.
    Failure draw(char up, bool rel, std::size_t at);
    void close();
    Failure move(bool rel);
    Failure line(bool rel);
    // H, or V when `vertical`.
    Failure axis_line(bool rel, bool vertical);
    // C and S when `cubic`, else Q and T; the smooth forms (S, T) take their first control
    // point from the previous command.
    Failure curve(bool rel, bool cubic, bool smooth);
    Failure arc(bool rel);
    // An arc flag into `out`; the error when it is not 0 or 1.
    Failure arc_flag(bool& out);

    Reader r_;
    BezPath path_;
    Point cur_{0.0, 0.0};
    Point start_{0.0, 0.0};
    // Control point of the previous cubic (for S) or quadratic (for T).
    Point last_cubic_ctrl_{}, last_quad_ctrl_{};
    char prev_ = 0;  // the previous command, M for a move
    char cmd_ = 0;   // the current command, which numbers without a letter repeat
    bool closed_ = false;
};

Result<BezPath, SvgPathError> PathReader::read() {
    r_.skip_ws();
    if (r_.at_end()) return path_;
    if (r_.peek() != 'M' && r_.peek() != 'm')
        return Err(SvgPathError{SvgPathErrorKind::MissingMoveTo, r_.pos()});
    while (true) {
        r_.skip_sep();
        if (r_.at_end()) break;
        const char c = r_.peek();
        if (is_command(c)) {
            cmd_ = c;
            r_.advance();
        } else if (!r_.at_number() || cmd_ == 0 || cmd_ == 'Z' || cmd_ == 'z') {
            return Err(SvgPathError{SvgPathErrorKind::ExpectedCommand, r_.pos()});
        }
        const bool rel = std::islower(static_cast<unsigned char>(cmd_)) != 0;
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd_)));
        if (Failure f = draw(up, rel, r_.pos())) return Err(*f);
        prev_ = up == 'M' ? 'M' : cmd_;
    }
    return path_;
}

PathReader::Failure PathReader::draw(char up, bool rel, std::size_t at) {
    switch (up) {
        case 'Z':
            close();
            return std::nullopt;
        case 'M':
            return move(rel);
        case 'L':
            return line(rel);
        case 'H':
        case 'V':
            return axis_line(rel, up == 'V');
        case 'C':
        case 'S':
            return curve(rel, true, up == 'S');
        case 'Q':
        case 'T':
            return curve(rel, false, up == 'T');
        case 'A':
            return arc(rel);
        default:
            return fail(SvgPathErrorKind::ExpectedCommand, at);
    }
}

void PathReader::close() {
    path_.close_path();
    cur_ = start_;
    closed_ = true;
}

PathReader::Failure PathReader::move(bool rel) {
    double v[2];
    if (!numbers(v, 2)) return missing_number();
    const Point p = point(rel, v[0], v[1]);
    path_.move_to(p);
    cur_ = start_ = p;
    closed_ = false;
    // Pairs after a move are lines of the same relativity.
    cmd_ = rel ? 'l' : 'L';
    return std::nullopt;
}

PathReader::Failure PathReader::line(bool rel) {
    double v[2];
    if (!numbers(v, 2)) return missing_number();
    ensure_open();
    cur_ = point(rel, v[0], v[1]);
    path_.line_to(cur_);
    return std::nullopt;
}

PathReader::Failure PathReader::axis_line(bool rel, bool vertical) {
    double v;
    if (!numbers(&v, 1)) return missing_number();
    ensure_open();
    double& coordinate = vertical ? cur_.y : cur_.x;
    coordinate = rel ? coordinate + v : v;
    path_.line_to(cur_);
    return std::nullopt;
}

PathReader::Failure PathReader::curve(bool rel, bool cubic, bool smooth) {
    double v[6];
    const std::size_t given = (cubic ? 6 : 4) - (smooth ? 2 : 0);
    if (!numbers(v, given)) return missing_number();
    ensure_open();
    const Point o = origin(rel);
    Point& last_ctrl = cubic ? last_cubic_ctrl_ : last_quad_ctrl_;
    const Point first = smooth ? reflected(last_ctrl, cubic ? 'C' : 'Q', cubic ? 'S' : 'T')
                               : Point{o.x + v[0], o.y + v[1]};
    const Point p{o.x + v[given - 2], o.y + v[given - 1]};
    if (cubic) {
        const double* second = smooth ? v : v + 2;
        const Point c2{o.x + second[0], o.y + second[1]};
        path_.curve_to(first, c2, p);
        last_ctrl = c2;
    } else {
        path_.quad_to(first, p);
        last_ctrl = first;
    }
    cur_ = p;
    return std::nullopt;
}

PathReader::Failure PathReader::arc_flag(bool& out) {
    const int flag = r_.flag();
    if (flag < 0)
        return fail(flag == -1 ? SvgPathErrorKind::InvalidFlag : SvgPathErrorKind::ExpectedNumber,
                    r_.pos());
    out = flag == 1;
    return std::nullopt;
}

PathReader::Failure PathReader::arc(bool rel) {
    double radii_rotation[3], end[2];
    bool large = false, sweep = false;
    if (!numbers(radii_rotation, 3)) return missing_number();
    if (Failure f = arc_flag(large)) return f;
    if (Failure f = arc_flag(sweep)) return f;
    if (!numbers(end, 2)) return missing_number();
    ensure_open();
    const Point p = point(rel, end[0], end[1]);
    append_svg_arc(path_, cur_, radii_rotation[0], radii_rotation[1], radii_rotation[2], large,
                   sweep, p);
    cur_ = p;
    return std::nullopt;
}

}  // namespace

Result<BezPath, SvgPathError> parse_svg_path(std::string_view text) {
    return PathReader(text).read();
}

}  // namespace platform::geom
