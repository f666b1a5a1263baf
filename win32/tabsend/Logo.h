#pragma once
// The DEX Language Tool logo drawn with GDI, the same picture the Qt windows show: a display
// unit whose screen carries three coloured text lines (the unit's three language slots)
// beside the word mark "DEX" with "Language Tool" below it. Drawn in the pixels of the area
// asked for, so it stays sharp at every DPI.

#include <windows.h>

namespace tabsend {

// Draws the logo into `area` of `dc` on the ground already there (nothing outside `area` is
// touched). Areas less than about one and a half times as wide as high get the display-unit
// mark alone, centred.
void DrawLogo(HDC dc, const RECT& area);

}  // namespace tabsend
