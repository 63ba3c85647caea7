// The session check and the reading of the wheel preference; seeding itself, once per
// process, is tested in programs of its own.
#include <gtest/gtest.h>

#include "orvane_ui/rueda.hpp"

using orvane_ui::rueda::de_config;
using orvane_ui::rueda::session_applies_from;

TEST(Rueda, SessionListsOstikAsAWholePiece) {
    const struct {
        std::optional<std::string_view> value;
        bool applies;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {"ostik", true},
        {"GNOME: OSTIK :KDE", true},
        {"gnome::\tOstik\t", true},
        {"ostiky", false},
        {"ostik-shell", false},
        {"x-ostik", false},
        {"GNOME", false},
        {"\xff"
         "ostik",
         false},
        {"ostik:\xc3", false},  // not valid text: as if unset
    };
    for (const auto& c : cases)
        EXPECT_EQ(session_applies_from(c.value), c.applies) << (c.value ? *c.value : "(unset)");
}

TEST(Rueda, PreferenceComesFromTheInputSection) {
    ziren_config::ZirenConfig c;
    EXPECT_EQ(de_config(c), std::make_pair(false, false));
    c.entrada.rueda_raton = "natural";
    EXPECT_EQ(de_config(c), std::make_pair(true, false));
    c.entrada.rueda_touchpad = " natural ";
    EXPECT_EQ(de_config(c), std::make_pair(true, true));
    c.entrada.rueda_raton = "clasico";
    EXPECT_EQ(de_config(c), std::make_pair(false, true));
}
