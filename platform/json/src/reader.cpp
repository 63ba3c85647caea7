// The one-pass JSON text reader: tokens, strings, numbers, punctuation and error positions.
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform_json/json.hpp"

namespace platform::json {

using platform::record::Err;
using platform::record::Ok;

namespace {

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool starts_number(unsigned char c) {
    return c == '-' || is_digit(c);
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void push_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n) return false;
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto ck = static_cast<unsigned char>(s[i + k]);
            if (ck < 0x80 || ck > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

Value number_value(const Number& n) {
    switch (n.kind) {
        case Number::Kind::Unsigned:
            return Value(n.u);
        case Number::Kind::Negative:
            return Value(n.i);
        case Number::Kind::Float:
            break;
    }
    return Value(n.f);
}

// Decimal exponent of the leading significant digit of a number's text plus its exponent:
// positive for a magnitude beyond the floating-point range, otherwise it underflowed.
bool overflows(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    long lead = 0;
    bool found = false;
    long int_digits = 0;
    std::size_t j = i;
    while (j < t.size() && is_digit(t[j])) ++j, ++int_digits;
    for (std::size_t k = i; k < i + static_cast<std::size_t>(int_digits); ++k) {
        if (t[k] != '0') {
            lead = int_digits - 1 - static_cast<long>(k - i);
            found = true;
            break;
        }
    }
    if (j < t.size() && t[j] == '.') {
        ++j;
        long pos = 0;
        while (j < t.size() && is_digit(t[j])) {
            ++pos;
            if (!found && t[j] != '0') {
                lead = -pos;
                found = true;
            }
            ++j;
        }
    }
    long exp = 0;
    if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
        ++j;
        bool neg = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) neg = t[j++] == '-';
        while (j < t.size() && is_digit(t[j])) {
            if (exp < 100000000) exp = exp * 10 + (t[j] - '0');
            ++j;
        }
        if (neg) exp = -exp;
    }
    return found && lead + exp > 0;
}

}  // namespace

std::string Error::display() const {
    if (!has_position()) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Error Reader::at(std::size_t n, std::string_view message) const {
    Error e{std::string(message), 1, 0};
    for (std::size_t i = 0; i < n && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++e.line;
            e.column = 0;
        } else {
            ++e.column;
        }
    }
    return e;
}

Error Reader::peek_error(std::string_view message) const {
    return at(std::min(text_.size(), index_ + 1), message);
}

Error Reader::error(std::string_view message) const {
    return at(index_, message);
}

Error Reader::fix(Error e) const {
    if (e.has_position()) return e;
    Error p = at(index_, e.message);
    return p;
}

std::optional<unsigned char> Reader::peek_ws() {
    while (index_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[index_]);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
        ++index_;
    }
    return std::nullopt;
}

Result<void> Reader::end() {
    if (peek_ws()) return Err(peek_error("trailing characters"));
    return Ok{};
}

Result<void> Reader::ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ >= text_.size()) return Err(error("EOF while parsing a value"));
        if (text_[index_++] != expected) return Err(error("expected ident"));
    }
    return Ok{};
}

Result<Number> Reader::number(bool positive) {
    const std::size_t start = positive ? index_ : index_ - 1;
    const std::size_t size = text_.size();
    auto digit_at = [&](std::size_t i) {
        return i < size && is_digit(static_cast<unsigned char>(text_[i]));
    };
    if (index_ >= size) return Err(error("EOF while parsing a value"));
    const auto c = static_cast<unsigned char>(text_[index_++]);
    std::uint64_t sig = 0;
    bool is_float = false;
    if (c == '0') {
        // Only one leading zero.
        if (digit_at(index_)) return Err(peek_error("invalid number"));
    } else if (c >= '1' && c <= '9') {
        sig = c - '0';
        while (digit_at(index_)) {
            const unsigned d = static_cast<unsigned char>(text_[index_]) - '0';
            if (!is_float) {
                if (sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                    is_float = true;  // too large for 64 bits
                } else {
                    sig = sig * 10 + d;
                }
            }
            ++index_;
        }
    } else {
        return Err(error("invalid number"));
    }
    if (index_ < size && text_[index_] == '.') {
        ++index_;
        if (!digit_at(index_)) {
            if (index_ < size) return Err(peek_error("invalid number"));
            return Err(peek_error("EOF while parsing a value"));
        }
        while (digit_at(index_)) ++index_;
        is_float = true;
    }
    if (index_ < size && (text_[index_] == 'e' || text_[index_] == 'E')) {
        ++index_;
        if (index_ < size && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
        if (index_ >= size) return Err(error("EOF while parsing a value"));
        if (!is_digit(static_cast<unsigned char>(text_[index_++]))) {
            return Err(error("invalid number"));
        }
        while (digit_at(index_)) ++index_;
        is_float = true;
    }
    Number n;
    if (!is_float) {
        if (positive) {
            n.kind = Number::Kind::Unsigned;
            n.u = sig;
            return n;
        }
        if (sig == 0) {
            n.kind = Number::Kind::Float;  // negative zero
            n.f = -0.0;
            return n;
        }
        if (sig <= (std::uint64_t{1} << 63)) {
            n.kind = Number::Kind::Negative;
            n.i = static_cast<std::int64_t>(std::uint64_t{0} - sig);
            return n;
        }
    }
    n.kind = Number::Kind::Float;
    const std::string_view t = text_.substr(start, index_ - start);
    double d = 0.0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        if (overflows(t)) return Err(error("number out of range"));
        d = t.front() == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return Err(error("invalid number"));
    }
    if (std::isinf(d)) return Err(error("number out of range"));
    n.f = d;
    return n;
}

Result<Number> Reader::signed_number(unsigned char first) {
    const bool positive = first != '-';
    if (!positive) eat();
    return number(positive);
}

Result<std::string_view> Reader::string_body() {
    scratch_.clear();
    bool copied = false;
    std::size_t start = index_;
    const std::size_t size = text_.size();
    for (;;) {
        while (index_ < size) {
            const auto c = static_cast<unsigned char>(text_[index_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++index_;
        }
        if (index_ >= size) return Err(error("EOF while parsing a string"));
        const auto c = static_cast<unsigned char>(text_[index_]);
        if (c == '"') {
            std::string_view out = text_.substr(start, index_ - start);
            if (copied) {
                scratch_.append(out);
                out = scratch_;
            }
            ++index_;
            if (!valid_utf8(out)) return Err(error("invalid unicode code point"));
            return out;
        }
        if (c != '\\') {
            ++index_;
            return Err(error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        scratch_.append(text_.substr(start, index_ - start));
        copied = true;
        ++index_;
        if (index_ >= size) return Err(error("EOF while parsing a string"));
        const auto e = static_cast<unsigned char>(text_[index_++]);
        // The one-letter escapes and what they stand for.
        static constexpr std::string_view FROM = "\"\\/bfnrt";
        static constexpr std::string_view TO = "\"\\/\b\f\n\r\t";
        if (const auto k = FROM.find(static_cast<char>(e)); k != std::string_view::npos) {
            scratch_.push_back(TO[k]);
            start = index_;
            continue;
        }
        switch (e) {
            case 'u': {
                auto hex4 = [&]() -> Result<std::uint32_t> {
                    if (index_ + 4 > size) {
                        index_ = size;
                        return Err(error("EOF while parsing a string"));
                    }
                    std::uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex_value(static_cast<unsigned char>(text_[index_++]));
                        if (h < 0) return Err(error("invalid escape"));
                        v = (v << 4) | static_cast<std::uint32_t>(h);
                    }
                    return v;
                };
                std::uint32_t cp = PR_TRY(hex4());
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Err(error("lone leading surrogate in hex escape"));
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    for (char want : {'\\', 'u'}) {
                        if (index_ >= size) return Err(error("EOF while parsing a string"));
                        if (text_[index_] != want) {
                            return Err(error("unexpected end of hex escape"));
                        }
                        ++index_;
                    }
                    const std::uint32_t low = PR_TRY(hex4());
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return Err(error("lone leading surrogate in hex escape"));
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                push_utf8(scratch_, cp);
                break;
            }
            default:
                return Err(error("invalid escape"));
        }
        start = index_;
    }
}

Error Reader::peek_invalid_type(std::string_view expected) {
    const auto b = peek_ws();
    if (!b) return peek_error("expected value");
    std::string found;
    switch (*b) {
        case 'n': {
            eat();
            auto r = ident("ull");
            if (!r) return r.error();
            found = "null";
            break;
        }
        case 't':
        case 'f': {
            eat();
            auto r = ident(*b == 't' ? "rue" : "alse");
            if (!r) return r.error();
            found = *b == 't' ? "boolean `true`" : "boolean `false`";
            break;
        }
        case '"': {
            eat();
            auto s = string_body();
            if (!s) return s.error();
            found = describe_string(*s);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            if (!starts_number(*b)) return peek_error("expected value");
            auto n = signed_number(*b);
            if (!n) return n.error();
            found = describe(*n);
        }
    }
    return fix(invalid_type(found, expected));
}

Result<void> Reader::enter() {
    if (--remaining_depth_ == 0) return Err(peek_error("recursion limit exceeded"));
    eat();
    return Ok{};
}

Result<void> Reader::end_seq() {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing a list"));
    if (*b == ']') {
        eat();
        return Ok{};
    }
    if (*b == ',') {
        eat();
        const auto after = peek_ws();
        if (after && *after == ']') return Err(peek_error("trailing comma"));
    }
    return Err(peek_error("trailing characters"));
}

Result<void> Reader::end_map() {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing an object"));
    if (*b == '}') {
        eat();
        return Ok{};
    }
    if (*b == ',') return Err(peek_error("trailing comma"));
    return Err(peek_error("trailing characters"));
}

Result<void> Reader::close_seq(Result<void> body) {
    ++remaining_depth_;
    auto closed = end_seq();
    if (!body) return Err(fix(body.error()));
    return closed;
}

Result<void> Reader::close_map(Result<void> body) {
    ++remaining_depth_;
    auto closed = end_map();
    if (!body) return Err(fix(body.error()));
    return closed;
}

Result<bool> Reader::seq_next(bool& first) {
    auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing a list"));
    if (*b == ']') return false;
    if (*b == ',' && !first) {
        eat();
        b = peek_ws();
    } else if (first) {
        first = false;
    } else {
        return Err(peek_error("expected `,` or `]`"));
    }
    if (!b) return Err(peek_error("EOF while parsing a value"));
    if (*b == ']') return Err(peek_error("trailing comma"));
    return true;
}

Result<std::optional<std::string_view>> Reader::map_next_key(bool& first) {
    auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing an object"));
    if (*b == '}') return std::optional<std::string_view>();
    if (*b == ',' && !first) {
        eat();
        b = peek_ws();
    } else if (first) {
        first = false;
    } else {
        return Err(peek_error("expected `,` or `}`"));
    }
    if (!b) return Err(peek_error("EOF while parsing a value"));
    if (*b == '"') {
        eat();
        auto key = PR_TRY(string_body());
        return std::optional<std::string_view>(key);
    }
    if (*b == '}') return Err(peek_error("trailing comma"));
    return Err(peek_error("key must be a string"));
}

Result<void> Reader::colon() {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing an object"));
    if (*b != ':') return Err(peek_error("expected `:`"));
    eat();
    return Ok{};
}

Result<std::string> Reader::read_string() {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing a value"));
    if (*b != '"') return Err(peek_invalid_type("a string"));
    eat();
    auto s = PR_TRY(string_body());
    return std::string(s);
}

Result<bool> Reader::read_bool() {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing a value"));
    if (*b == 't' || *b == 'f') {
        eat();
        PR_CHECK(ident(*b == 't' ? "rue" : "alse"));
        return *b == 't';
    }
    return Err(peek_invalid_type("a boolean"));
}

Result<std::optional<bool>> Reader::read_optional_bool() {
    const auto b = peek_ws();
    if (b && *b == 'n') {
        eat();
        PR_CHECK(ident("ull"));
        return std::optional<bool>();
    }
    auto v = PR_TRY(read_bool());
    return std::optional<bool>(v);
}

Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view type_name) {
    const auto b = peek_ws();
    if (!b) return Err(peek_error("EOF while parsing a value"));
    if (!starts_number(*b)) return Err(peek_invalid_type(type_name));
    const Number n = PR_TRY(signed_number(*b));
    switch (n.kind) {
        case Number::Kind::Unsigned:
            if (n.u <= max) return n.u;
            [[fallthrough]];
        case Number::Kind::Negative:
            return Err(fix(invalid_value(describe(n), type_name)));
        case Number::Kind::Float:
            break;
    }
    return Err(fix(invalid_type(describe(n), type_name)));
}

Result<Value> Reader::read_value() {
    return generic(true);
}

Result<void> Reader::skip_value() {
    PR_CHECK(generic(false));
    return Ok{};
}

// Arrays and objects are walked with a stack of their own, so that depth costs no native
// stack; only a built value spends the nesting budget. A skipped value keeps one bit per open
// level (array or object), so that a file of brackets costs a bit per byte at the most.
Result<Value> Reader::generic(bool build) {
    struct Hecho {
        Value value;
        std::string key;
    };
    std::vector<bool> arrays;   // per open level: an array, else an object
    std::vector<Hecho> hechos;  // per open level, only while building
    bool first = false;         // the innermost level has no element yet
    Value produced;
    for (;;) {
        const auto b = peek_ws();
        if (!b) return Err(peek_error("EOF while parsing a value"));
        bool have = true;
        switch (*b) {
            case 'n':
                eat();
                PR_CHECK(ident("ull"));
                produced = nullptr;
                break;
            case 't':
            case 'f':
                eat();
                PR_CHECK(ident(*b == 't' ? "rue" : "alse"));
                produced = *b == 't';
                break;
            case '"': {
                eat();
                const auto s = PR_TRY(string_body());
                if (build) produced = std::string(s);
                break;
            }
            case '[':
            case '{':
                if (build) {
                    PR_CHECK(enter());
                    hechos.push_back(Hecho{*b == '[' ? Value::array() : Value::object(), {}});
                } else {
                    eat();
                }
                arrays.push_back(*b == '[');
                first = true;
                have = false;
                break;
            default: {
                if (!starts_number(*b)) return Err(peek_error("expected value"));
                const Number n = PR_TRY(signed_number(*b));
                if (build) produced = number_value(n);
            }
        }
        for (;;) {
            if (arrays.empty()) return Result<Value>(std::move(produced));
            const bool array = arrays.back();
            if (have && build) {
                Hecho& top = hechos.back();
                if (array) {
                    top.value.push_back(std::move(produced));
                } else {
                    top.value[top.key] = std::move(produced);  // a repeated key keeps the last
                }
            }
            if (array) {
                const bool more = PR_TRY(seq_next(first));
                first = false;
                if (more) break;
            } else {
                const auto key = PR_TRY(map_next_key(first));
                first = false;
                if (key) {
                    if (build) hechos.back().key.assign(*key);
                    PR_CHECK(colon());
                    break;
                }
            }
            eat();  // the closing bracket
            arrays.pop_back();
            if (build) {
                ++remaining_depth_;
                produced = std::move(hechos.back().value);
                hechos.pop_back();
            }
            have = true;
        }
    }
}

}  // namespace platform::json
