// The order fenpix pack takes a folder's frames in: numbers in names by value.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "fenpix/natural_order.h"

TEST(NaturalOrder, FramesComeInTheOrderTheirNumbersSay)
{
    // Digit runs count by value, so 2 sorts before 10, and an equal value falls to a tie-break
    // that puts 02 before 2. The two longest numbers pass what 64 bits hold, so a comparison
    // through an integer type would wrap and misplace them.
    const std::vector<std::string> ordered = {
        "HERO-1.png",
        "HERO-02.png",
        "HERO-2.png",
        "HERO-2a.png",
        "HERO-3.pcx",
        "HERO-10.png",
        "HERO-10b2.png",
        "HERO-10b10.png",
        "hero-11.png",
        "HERO-99999999999999999999.png",
        "HERO-100000000000000000000.png",
        "HERO.png",
        "walk_1_1.png",
        "walk_1_2.png",
        "walk_2_1.png",
        "walk_10_1.png",
    };
    std::vector<std::string> names = ordered;
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        std::ranges::shuffle(names, shuffle);
        std::ranges::sort(names, [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        EXPECT_EQ(names, ordered);
    }
}

TEST(NaturalOrder, NamesEqualButForCaseOrZerosStillHaveAnOrder)
{
    struct pair_case {
        const char* what;
        const char* a;
        const char* b;
    };
    const pair_case cases[] = {
        {"zeros", "F-02", "F-2"},
        {"case", "Hero", "hero"},
        {"zero alone", "F-0", "F-00"},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly one direction must be true. If both were false the sort would take the names as
        // equal and could leave them either way round.
        EXPECT_NE(natural_less(c.a, c.b), natural_less(c.b, c.a));
        // Sorting needs a comparison in which no name comes before itself.
        EXPECT_FALSE(natural_less(c.a, c.a));
    }
}
