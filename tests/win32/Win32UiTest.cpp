// The Win32 layer's pieces that need no window: twips at a DPI, and our UTF-8 texts as the
// UTF-16 the window calls take.
#include <gtest/gtest.h>

#include "win32/ui/Dpi.h"
#include "win32/ui/Text.h"

namespace tabsend::win32ui {
namespace {

TEST(Twips, ScaleByTheWindowsDpiAndRoundToTheNearestPixel) {
    const struct {
        int twips;
        unsigned dpi;
        int pixels;
    } cases[] = {
        {1440, 96, 96},  {15, 96, 1},      {4845, 96, 323},  {1125, 96, 75},   {6615, 96, 441},
        {6135, 96, 409}, {4845, 144, 485}, {1125, 144, 113}, {4845, 192, 646}, {7, 96, 0},
        {8, 96, 1},      {0, 120, 0},      {-15, 96, -1},    {1215, 120, 101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    }
}

TEST(Text, Utf8AndUtf16RoundTripWithAccentsAndFullWidthSigns) {
    const char* samples[] = {"Done",    "Wiederherstellen",        "Télécharger",
                             "ñ ü ß è", "write error\xef\xbc\x81", ""};
    for (const char* s : samples) {
        const std::wstring wide = Widen(s);
        EXPECT_EQ(Narrow(wide), s);
    }
    EXPECT_EQ(Widen("T\xc3\xa9l"), std::wstring(L"T\u00e9l"));
    EXPECT_EQ(Widen("error\xef\xbc\x81").back(), L'\uff01');
}

}  // namespace
}  // namespace tabsend::win32ui
