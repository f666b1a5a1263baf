#pragma once
// The help picture drawn with GDI: how to read the firmware version off the DEXIO. 444 x 405
// pixels, black text on white, the version marked in blue.

#include <windows.h>

namespace startup::win32 {

inline constexpr int kHelpPictureWidth = 444;
inline constexpr int kHelpPictureHeight = 405;

// Draws the picture with its top left corner at (x, y) of `dc`.
void DrawHelpPicture(HDC dc, int x, int y);

}  // namespace startup::win32
