/*
 * Checks TwipsToPixels as twips × dpi / 1440, rounded to the nearest pixel. For example, 7 twips
 * at 96 dpi is 0.47 and gives 0, 8 twips is 0.53 and gives 1, and 375 twips at 120 dpi is 31.25
 * and gives 31.
 */
#include "qtui/Twips.h"

#include <gtest/gtest.h>

namespace tabsend {
namespace {

TEST(Twips, FifteenTwipsMakeOnePixelAt96DpiAndScaleWithTheDpi) {
    struct Case {
        int twips;
        double dpi;
        int pixels;
    };
    const Case cases[] = {
        {10800, 96, 720},   {7950, 96, 530}, {135, 96, 9}, {7, 96, 0},    {8, 96, 1},
        {10800, 144, 1080}, {375, 120, 31},  {0, 96, 0},   {-15, 96, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
}

}  // namespace
}  // namespace tabsend
