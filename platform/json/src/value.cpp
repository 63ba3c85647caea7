// Value descriptions, error texts, strict equality and the whole-text entry points.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform_json/json.hpp"
#include "platform_record/citar.hpp"

namespace platform::json {

using platform::record::Err;

namespace {

// Kind classes for strict equality: a number keeps the class it was built with.
enum class Class { Null, Bool, Unsigned, Negative, Float, String, Array, Object, Other };

Class class_of(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return Class::Null;
        case Value::value_t::boolean:
            return Class::Bool;
        case Value::value_t::number_unsigned:
            return Class::Unsigned;
        case Value::value_t::number_integer:
            return v.get<std::int64_t>() < 0 ? Class::Negative : Class::Unsigned;
        case Value::value_t::number_float:
            return Class::Float;
        case Value::value_t::string:
            return Class::String;
        case Value::value_t::array:
            return Class::Array;
        case Value::value_t::object:
            return Class::Object;
        default:
            return Class::Other;
    }
}

}  // namespace

std::string describe_float(double f) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    std::string s(buf, r.ptr);
    if (const auto e = s.find("e+"); e != std::string::npos) s.erase(e + 1, 1);
    if (std::isfinite(f) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string describe_string(std::string_view s) {
    return "string " + platform::record::citar(s);
}

std::string describe(const Number& n) {
    switch (n.kind) {
        case Number::Kind::Unsigned:
            return "integer `" + std::to_string(n.u) + "`";
        case Number::Kind::Negative:
            return "integer `" + std::to_string(n.i) + "`";
        case Number::Kind::Float:
            break;
    }
    return "floating point `" + describe_float(n.f) + "`";
}

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Value::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Value::value_t::number_float:
            return "floating point `" + describe_float(v.get<double>()) + "`";
        case Value::value_t::string:
            return describe_string(v.get_ref<const std::string&>());
        case Value::value_t::array:
            return "sequence";
        case Value::value_t::object:
            return "map";
        default:
            return "bytes";
    }
}

Error invalid_type(std::string_view found, std::string_view expected) {
    return Error{"invalid type: " + std::string(found) + ", expected " + std::string(expected)};
}

Error invalid_value(std::string_view found, std::string_view expected) {
    return Error{"invalid value: " + std::string(found) + ", expected " + std::string(expected)};
}

Error invalid_length(std::size_t len, std::string_view expected) {
    return Error{"invalid length " + std::to_string(len) + ", expected " + std::string(expected)};
}

Error duplicate_field(std::string_view key) {
    return Error{"duplicate field `" + std::string(key) + "`"};
}

bool equal_strict(const Value& a, const Value& b) {
    const Class ca = class_of(a);
    if (ca != class_of(b)) return false;
    switch (ca) {
        case Class::Null:
            return true;
        case Class::Bool:
            return a.get<bool>() == b.get<bool>();
        case Class::Unsigned:
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        case Class::Negative:
            return a.get<std::int64_t>() == b.get<std::int64_t>();
        case Class::Float:
            return a.get<double>() == b.get<double>();  // NaN equals nothing
        case Class::String:
            return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case Class::Array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!equal_strict(a[i], b[i])) return false;
            }
            return true;
        case Class::Object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                const auto other = b.find(it.key());
                if (other == b.end() || !equal_strict(*it, *other)) return false;
            }
            return true;
        }
        case Class::Other:
            break;
    }
    return false;
}

Result<Value> parse(std::string_view text) {
    Reader reader(text);
    Value v = PR_TRY(reader.read_value());
    PR_CHECK(reader.end());
    return v;
}

Result<std::string> pretty(const Value& v) {
    try {
        return v.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return Err(Error{e.what()});
    }
}

}  // namespace platform::json
