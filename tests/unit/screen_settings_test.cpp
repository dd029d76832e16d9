// What FENVIEW_SCREEN and FENVIEW_SCALE may say, and the scale that fits a display.
#include <gtest/gtest.h>
#include "platform/screens/screen_backend.h"

namespace {

TEST(ScreenSettings, ScaleIsAWholeNumberFromOneToTheLimit)
{
    struct scale_case { const char* text; int scale; };
    const scale_case cases[] = {
        {"3", 3}, {"1", 1}, {"100", 100}, {"0", 0}, {"abc", 0}, {"-2", 0}, {"3x", 0}, {"2.5", 0},
        {"101", 0}, {"", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_window_scale(c.text), c.scale);
    }
    EXPECT_EQ(parse_window_scale(nullptr), 0);
}

TEST(ScreenSettings, TheLargestScaleThatFits)
{
    struct fit_case { int asked, width, height, scale; };
    const fit_case cases[] = {
        {3, 1280, 1024, 3},  // 1080 x 720 fits
        {3, 1024, 700, 2},   // 1080 is too wide
        {8, 1920, 1080, 4},  // 1440 x 960; 5 would be 1200 rows
        {2, 720, 480, 2},    // exactly
        {5, 300, 200, 1},    // nothing fits: still the screen itself
        {1, 4000, 4000, 1},  // never raised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " on " << c.width << " x " << c.height);
        EXPECT_EQ(fitting_scale(c.asked, c.width, c.height), c.scale);
    }
}

TEST(ScreenSettings, KnownScreenNames)
{
    for (const char* known : {"window", "terminal", "none", ""})
        EXPECT_TRUE(screen_setting_known(known)) << known;
    EXPECT_TRUE(screen_setting_known(nullptr));
    for (const char* unknown : {"bogus", "Window", "x11"})
        EXPECT_FALSE(screen_setting_known(unknown)) << unknown;
}

}  // namespace
