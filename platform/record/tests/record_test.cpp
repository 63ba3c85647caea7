#include <gtest/gtest.h>

#include <limits>

#include "platform_record/canon.hpp"
#include "platform_record/citar.hpp"
#include "platform_record/hex.hpp"
#include "platform_record/record.hpp"

using namespace platform::record;

TEST(Varint, RoundTripsAtTheEdgesOfEachWidth) {
    const std::uint64_t values[] = {0,
                                    1,
                                    127,
                                    128,
                                    255,
                                    300,
                                    16383,
                                    16384,
                                    65535,
                                    0xFFFFFFFFull,
                                    0x100000000ull,
                                    std::numeric_limits<std::uint64_t>::max()};
    for (auto v : values) {
        Writer w;
        w.u64(v);
        Reader r(w.data());
        auto got = r.u64();
        ASSERT_TRUE(got) << v;
        EXPECT_EQ(*got, v);
        EXPECT_TRUE(r.at_end());
    }
    Writer w;
    w.varint(300);
    EXPECT_EQ(w.data(), (Bytes{0xAC, 0x02}));
}

TEST(Varint, WidthLimitsAndOverflow) {
    struct Case {
        Bytes in;
        int width;  // 16, 32 or 64
        std::optional<DecodeError> err;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0x03}, 16, std::nullopt},                 // 65535 in 3 bytes
        {{0x80, 0x80, 0x04}, 16, DecodeError::VarintOverflow},  // 65536
        {{0x80, 0x80, 0x80, 0x00}, 16, DecodeError::VarintTooLong},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 32, std::nullopt},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 32, DecodeError::VarintOverflow},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 32, DecodeError::VarintTooLong},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 64, std::nullopt},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         64,
         DecodeError::VarintOverflow},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         64,
         DecodeError::VarintTooLong},
        {{0x80}, 64, DecodeError::Truncated},
        {{}, 64, DecodeError::Truncated},
    };
    for (const auto& c : cases) {
        Reader r(c.in);
        std::optional<DecodeError> err;
        if (c.width == 16) {
            auto v = r.u16();
            if (!v) err = v.error();
        } else if (c.width == 32) {
            auto v = r.u32();
            if (!v) err = v.error();
        } else {
            auto v = r.u64();
            if (!v) err = v.error();
        }
        EXPECT_EQ(err, c.err) << "width " << c.width << " size " << c.in.size();
    }
}

TEST(Reader, BooleansTagsAndEnumsAcceptOnlyTheirValues) {
    Bytes in{0, 1, 2};
    Reader r(in);
    EXPECT_EQ(*r.boolean(), false);
    EXPECT_EQ(*r.boolean(), true);
    EXPECT_EQ(r.boolean().error(), DecodeError::InvalidBool);
    Bytes tags{1, 2};
    Reader t(tags);
    EXPECT_TRUE(*t.tag());
    EXPECT_EQ(t.tag().error(), DecodeError::InvalidOptionTag);
    Bytes idx{3, 4};
    Reader e(idx);
    EXPECT_EQ(*e.index(4), 3u);
    EXPECT_EQ(e.index(4).error(), DecodeError::InvalidEnum);
}

TEST(Reader, StringsMustBeUtf8) {
    struct Case {
        Bytes body;
        bool ok;
    };
    const Case cases[] = {
        {{'h', 'o', 'l', 'a'}, true},
        {{0xC3, 0xB1}, true},               // ñ
        {{0xE2, 0x80, 0xA6}, true},         // …
        {{0xF0, 0x9F, 0x98, 0x80}, true},   // emoji
        {{0xC3}, false},                    // cut short
        {{0xC0, 0xAF}, false},              // overlong
        {{0xED, 0xA0, 0x80}, false},        // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // past U+10FFFF
        {{0xFF}, false},
    };
    for (const auto& c : cases) {
        Writer w;
        w.bytes(c.body);
        Reader r(w.data());
        auto s = r.str();
        EXPECT_EQ(static_cast<bool>(s), c.ok) << c.body.size();
        if (!c.ok) {
            EXPECT_EQ(s.error(), DecodeError::InvalidUtf8);
        }
    }
}

TEST(Reader, DeclaredLengthsAndCountsAreNeverTrusted) {
    // A 5-byte input that claims 2^60 bytes or items fails without allocating.
    Writer w;
    w.varint(1ull << 60);
    w.u8(1);
    Reader r(w.data());
    EXPECT_EQ(r.bytes().error(), DecodeError::Truncated);
    Reader c(w.data());
    auto n = c.count();
    ASSERT_TRUE(n);
    EXPECT_LE(c.reserve_hint(*n), c.remaining());
}

TEST(Reader, ExactLengthByteStrings) {
    Writer w;
    w.bytes(Bytes(64, 7));
    Reader ok(w.data());
    EXPECT_TRUE(ok.bytes_exact(64));
    Reader bad(w.data());
    EXPECT_EQ(bad.bytes_exact(32).error(), DecodeError::InvalidLength);
}

TEST(Canon, LittleEndianFixedWidths) {
    Canon c;
    c.u8(1)
        .u16(0x0203)
        .u32(0x04050607)
        .u64(0x08)
        .opt<2>(std::nullopt)
        .opt<2>(std::array<std::uint8_t, 2>{9, 10});
    EXPECT_EQ(c.data(), (Bytes{1, 3, 2, 7, 6, 5, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 10}));
}

TEST(Hex, LowercaseRoundTripAndShortForm) {
    Bytes b{0x00, 0xAB, 0x10, 0xFF, 0x01, 0x02, 0x03};
    EXPECT_EQ(hex(b), "00ab10ff010203");
    EXPECT_EQ(hex_short(b), "00ab10ff0102");
    EXPECT_EQ(*from_hex("00AB10ff010203"), b);
    EXPECT_FALSE(from_hex("abc"));
    EXPECT_FALSE(from_hex("zz"));
    EXPECT_FALSE(from_hex32("00"));
}

TEST(Citar, EscapaLoQuePodriaPasarPorOtraCosa) {
    const struct {
        std::string_view texto, citado;
    } casos[] = {
        {"", "\"\""},
        {"ana", "\"ana\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"l\n\r\t", "\"l\\n\\r\\t\""},
        {std::string_view("a\0b", 3), "\"a\\0b\""},
        {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
        {"ñandú €", "\"ñandú €\""},
    };
    for (const auto& c : casos) EXPECT_EQ(citar(c.texto), c.citado) << c.citado;
}
