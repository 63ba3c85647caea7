#include <gtest/gtest.h>

#include "common.hpp"
#include "orvane_compositor/census.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render::medicion;

TEST(Census, CensusSwitch) {
    EXPECT_FALSE(census_switch_from(nullptr));
    EXPECT_FALSE(census_switch_from("0"));
    EXPECT_TRUE(census_switch_from(""));
    EXPECT_TRUE(census_switch_from("1"));
    EXPECT_TRUE(census_switch_from("sí"));
    EXPECT_FALSE(census_switch_from("\xff"));
    EXPECT_FALSE(census_switch_from("\xed\xa0\x80"));  // a surrogate
}

TEST(Census, CensusReportsOncePerSecond) {
    LayerCensus c;
    EXPECT_FALSE(c.add_sample(2, 1, 1, 40, 5000));  // the first sample never prints
    EXPECT_FALSE(c.add_sample(3, 0, 1, 7, 5500));
    EXPECT_FALSE(c.add_sample(1, 2, 2, 40, 5999));
    const auto line = c.add_sample(0, 0, 0, 7, 6000);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "orvane-capas · en 1s por árbol: 40n×2 img 3/3 prof 2 | 7n×2 img 0/1 prof 3 · "
              "pico histórico 3");
    EXPECT_FALSE(c.add_sample(5, 0, 0, 7, 6500));
    const auto next = c.add_sample(1, 0, 0, 9, 7000);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next,
              "orvane-capas · en 1s por árbol: 7n×1 img 0/0 prof 5 | 9n×1 img 0/0 prof 1 · "
              "pico histórico 5");
    // A clock that went backwards counts as no time.
    EXPECT_FALSE(c.add_sample(1, 0, 0, 1, 100));
}

// Nothing else in this program feeds the process's census (the switch is off here), so this one
// range is its first sample: it never prints, and it is all the state holds.
TEST(Census, TheProcessCensusKeepsItsStateUnderItsNames) {
    EXPECT_EQ(FORMAS(), std::vector<Forma>{});
    EXPECT_FALSE(T0());
    testing::internal::CaptureStderr();
    reportar_capas(6, 2, 1, 12345);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FORMAS(), (std::vector<Forma>{{12345, 1, 2, 1, 6}}));
    EXPECT_EQ(PICO(), 6u);
    EXPECT_TRUE(T0());
    EXPECT_EQ(ULTIMO_MS(), 0u);
}

TEST(Census, ViewCensus) {
    std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
    censo_rec(V{}, counts);
    EXPECT_EQ(counts, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
    std::vector<V> kids;
    kids.push_back(V{}.focus_id(1));
    kids.push_back(V{}.text("a", 1, Color{}));
    kids.push_back(V{}.cursor(2));
    counts = {0, 0};
    censo_rec(V{}.children(std::move(kids)), counts);
    EXPECT_EQ(counts, (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
}
