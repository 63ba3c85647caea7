/*
 * Tests for the wheel policy, the direction words, the key-name table and key events. The policy
 * tests share the process-wide flags, so each one ends by setting them back to (false, false). The
 * first test counts on running before any other writes them.
 */
#include "orvane_entrada/entrada.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace oe = orvane_entrada;

// Runs first in this executable: the flags start classic.
TEST(PoliticaRueda, StartsClassicThenStoresBothFlags) {
    // This holds only if no earlier test in this executable has written the flags.
    EXPECT_EQ(oe::politica_rueda(), (oe::PoliticaRueda{false, false}));
    oe::fijar_politica_rueda(true, false);
    EXPECT_EQ(oe::politica_rueda(), (oe::PoliticaRueda{true, false}));
    oe::fijar_politica_rueda(false, true);
    EXPECT_EQ(oe::politica_rueda(), (oe::PoliticaRueda{false, true}));
    oe::fijar_politica_rueda(false, false);
}

TEST(PoliticaRueda, LinesFollowMouseFlagPixelsFollowTouchpadFlag) {
    oe::fijar_politica_rueda(true, false);
    EXPECT_EQ(oe::aplicar_rueda(1.5, -3.0, false), (std::pair<double, double>{-1.5, 3.0}));
    EXPECT_EQ(oe::aplicar_rueda(1.5, -3.0, true), (std::pair<double, double>{1.5, -3.0}));
    oe::fijar_politica_rueda(false, true);
    EXPECT_EQ(oe::aplicar_rueda(2.0, 4.0, false), (std::pair<double, double>{2.0, 4.0}));
    EXPECT_EQ(oe::aplicar_rueda(2.0, 4.0, true), (std::pair<double, double>{-2.0, -4.0}));
    oe::fijar_politica_rueda(false, false);
}

TEST(PoliticaRueda, WrittenFromAnotherThreadIsSeen) {
    // `join` completes the thread's stores before the read below, so even relaxed stores are seen.
    std::thread t([] { oe::fijar_politica_rueda(true, true); });
    t.join();
    EXPECT_EQ(oe::politica_rueda(), (oe::PoliticaRueda{true, true}));
    oe::fijar_politica_rueda(false, false);
}

TEST(SentidoRueda, WordsAreMatchedByteForByte) {
    using S = oe::SentidoRueda;
    struct Case {
        const char* word;
        std::optional<S> want;
    };
    // Matching is exact: a different case, a surrounding blank, an empty word or a space for the
    // hyphen all give nothing. "clásico" matches only as these exact UTF-8 bytes.
    const Case cases[] = {
        {"natural", S::Natural},   {"reverso", S::Natural},    {"invertido", S::Natural},
        {"invertida", S::Natural}, {"clasico", S::Clasico},    {"clásico", S::Clasico},
        {"directo", S::Clasico},   {"no-reverso", S::Clasico}, {"no_reverso", S::Clasico},
        {"Natural", std::nullopt}, {" natural", std::nullopt}, {"natural ", std::nullopt},
        {"", std::nullopt},        {"CLASICO", std::nullopt},  {"no reverso", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::desde_id(c.word), c.want) << c.word;
    }
    EXPECT_EQ(static_cast<int>(S{S::Natural}.value), 1);
    EXPECT_EQ(static_cast<int>(S{}.value), 0);
}

TEST(Keys, NamedKeyValuesFollowTheTable) {
    EXPECT_EQ(static_cast<int>(oe::NamedKey::Enter), 0);
    EXPECT_EQ(static_cast<int>(oe::NamedKey::CapsLock), 19);
    EXPECT_EQ(static_cast<int>(oe::NamedKey::F5), 24);
    EXPECT_EQ(static_cast<int>(oe::NamedKey::F12), 31);
    EXPECT_EQ(static_cast<int>(oe::NamedKey::Other), 32);
    // This round trip covers every value, Other included. "Other" is skipped by the lookup loop
    // but still comes back as Other through the fallback.
    for (int i = 0; i <= 32; ++i) {
        const auto k = static_cast<oe::NamedKey>(i);
        EXPECT_EQ(oe::named_key_from_w3c(oe::key_name(k)), k) << i;
    }
    EXPECT_EQ(oe::key_name(oe::NamedKey::F5), "F5");
    EXPECT_EQ(oe::named_key_from_w3c("AltGraph"), oe::NamedKey::Other);
    EXPECT_EQ(oe::named_key_from_w3c("F13"), oe::NamedKey::Other);
    EXPECT_EQ(oe::named_key_from_w3c("Dead"), oe::NamedKey::Other);
    // Names are case-sensitive, so lower-case "enter" falls to Other.
    EXPECT_EQ(oe::named_key_from_w3c("enter"), oe::NamedKey::Other);
}

TEST(Keys, CharacterKeyCarriesItsText) {
    // Aggregate order: key, text, modifiers, state, repeat.
    const oe::KeyEvent ev{
        oe::Key::character("1"), std::string("1"), {}, oe::KeyState::Pressed, false};
    ASSERT_TRUE(ev.key.is_character());
    EXPECT_EQ(*ev.key.character_text(), "1");
    EXPECT_FALSE(ev.key.named_key().has_value());
    const auto f5 = oe::Key::named(oe::NamedKey::F5);
    // A named key has no character text, so the pointer is null.
    EXPECT_EQ(f5.character_text(), nullptr);
    EXPECT_EQ(f5.named_key(), oe::NamedKey::F5);
    EXPECT_NE(oe::Key::character("1"), oe::Key::character("2"));
    EXPECT_EQ(static_cast<int>(oe::KeyState::Released), 1);
}

TEST(Keys, ModifiersDebugText) {
    EXPECT_EQ(oe::debug_text(oe::Modifiers{false, true, false, true}),
              "Modifiers { shift: false, ctrl: true, alt: false, meta: true }");
}
