#include <gtest/gtest.h>

#include <string>

#include "platform_json/json.hpp"

namespace pj = platform::json;

namespace {

std::string parse_error(std::string_view text) {
    auto r = pj::parse(text);
    if (r) return "ok";
    return r.error().display();
}

}  // namespace

TEST(JsonParse, BuildsTheThreeNumberKindsAndSortsKeys) {
    auto v = pj::parse(R"( {"b": [1, -2, 3.5, -0, 18446744073709551616], "a": "x\u00e9"} )");
    ASSERT_TRUE(v) << v.error().display();
    EXPECT_TRUE((*v)["b"][0].is_number_unsigned());
    EXPECT_TRUE((*v)["b"][1].is_number_integer() && !(*v)["b"][1].is_number_unsigned());
    EXPECT_TRUE((*v)["b"][2].is_number_float());
    EXPECT_TRUE((*v)["b"][3].is_number_float());
    EXPECT_TRUE(std::signbit((*v)["b"][3].get<double>()));
    EXPECT_TRUE((*v)["b"][4].is_number_float());
    EXPECT_EQ((*v)["a"].get<std::string>(), "x\xc3\xa9");
    EXPECT_EQ(v->begin().key(), "a");
}

TEST(JsonParse, RepeatedKeyInAValueKeepsTheLast) {
    auto v = pj::parse(R"({"k": 1, "k": 2})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["k"].get<int>(), 2);
}

TEST(JsonParse, ErrorTextsAndPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
    const std::string deep_bad = std::string(128, '[') + std::string(128, ']');
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulo", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"[x]", "expected value at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
        {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 4"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\n  [1,\n  ]", "trailing comma at line 3 column 3"},
        {deep_bad, "recursion limit exceeded at line 1 column 128"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.error) << "text: " << c.text;
    }
    EXPECT_EQ(parse_error(deep_ok), "ok");
    EXPECT_EQ(parse_error("\"\\ud83d\\ude00 \\\" \\\\ \\/ \\b \\f \\n \\r \\t\""), "ok");
    EXPECT_EQ(parse_error("1e-400"), "ok");
}

TEST(JsonReader, SkippingSpendsNoBudgetButChecksForm) {
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    pj::Reader ok(deep);
    EXPECT_TRUE(ok.skip_value());
    pj::Reader bad("[1, {\"a\": \"x}]");
    auto r = bad.skip_value();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "EOF while parsing a string");
}

TEST(JsonReader, SkippingVeryDeepNestingKeepsNoFramePerLevel) {
    // Five million levels of arrays and objects: a bit a level, where a frame a level would
    // take hundreds of megabytes.
    const std::size_t n = 2'500'000;
    std::string deep;
    deep.reserve(n * 8);
    for (std::size_t i = 0; i < n; ++i) deep += "[{\"k\":";
    deep += "null";
    for (std::size_t i = 0; i < n; ++i) deep += "}]";
    pj::Reader ok(deep);
    EXPECT_TRUE(ok.skip_value());
    EXPECT_TRUE(ok.end());
    // One bracket short is still ill-formed.
    pj::Reader corto(std::string_view(deep).substr(0, deep.size() - 1));
    EXPECT_FALSE(corto.skip_value());
}

TEST(JsonReader, TypedReadsReportKindAndRange) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::string error;
    };
    const Case cases[] = {
        {"255", 255, "ok"},
        {"256", 255, "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", 255, "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"-0", 255, "invalid type: floating point `-0.0`, expected u8 at line 1 column 2"},
        {"92.0", 255, "invalid type: floating point `92.0`, expected u8 at line 1 column 4"},
        {"\"9\\n2\"", 255, "invalid type: string \"9\\n2\", expected u8 at line 1 column 6"},
        {"null", 255, "invalid type: null, expected u8 at line 1 column 4"},
        {"[1]", 255, "invalid type: sequence, expected u8 at line 1 column 0"},
    };
    for (const auto& c : cases) {
        pj::Reader rd(c.text);
        auto r = rd.read_unsigned(c.max, "u8");
        EXPECT_EQ(r ? "ok" : r.error().display(), c.error) << c.text;
    }
}

TEST(JsonEquality, StrictByKind) {
    auto v = [](std::string_view t) { return *pj::parse(t); };
    EXPECT_TRUE(pj::equal_strict(v("92"), v("92")));
    EXPECT_FALSE(pj::equal_strict(v("92"), v("92.0")));
    EXPECT_FALSE(pj::equal_strict(v("-0"), v("0")));
    EXPECT_TRUE(pj::equal_strict(v("{\"a\":[1,\"x\",null]}"), v("{\"a\":[1,\"x\",null]}")));
    EXPECT_FALSE(pj::equal_strict(v("[1,2]"), v("[2,1]")));
    EXPECT_FALSE(pj::equal_strict(v("{\"a\":1}"), v("{\"a\":1,\"b\":1}")));
    EXPECT_FALSE(pj::equal_strict(pj::Value(NAN), pj::Value(NAN)));
    // A non-negative value built as a signed integer still counts as a non-negative integer.
    EXPECT_TRUE(pj::equal_strict(pj::Value(std::int64_t{5}), v("5")));
}

TEST(JsonPretty, TwoBlankIndentAndEmptyObject) {
    auto v = pj::parse(R"({"b":{"c":[1,2]},"a":{}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*pj::pretty(*v),
              "{\n  \"a\": {},\n  \"b\": {\n    \"c\": [\n      1,\n      2\n    ]\n  }\n}");
    EXPECT_FALSE(pj::pretty(pj::Value(std::string("\xff"))));
}
