#pragma once
// Sizes of windows and controls are given in twips (1/1440 inch) and shown at the DPI of the
// window they lie in: 15 twips make one pixel at 96 DPI.

#include <windows.h>

namespace tabsend::win32ui {

// Rounded to the nearest pixel.
constexpr int TwipsToPixels(int twips, unsigned dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + 720) / 1440 : -((-scaled + 720) / 1440));
}

// The DPI of the monitor the window is on (GetDpiForWindow where the system has it, else the
// screen's DPI, else 96).
unsigned WindowDpi(HWND window);

// Outer window size for a client area of the given pixels, for the window's style and DPI.
SIZE OuterSizeForClient(HWND window, int clientWidth, int clientHeight);

}  // namespace tabsend::win32ui
