/*
 * Renders the program icon into a 32-bit top-down DIB section through a 64 x 64 logical grid
 * scaled to the requested size, then builds an HICON from it. The background is first filled with
 * a magenta key colour; after drawing, pixels matching the key become fully transparent and all
 * others get full alpha. Returns null when the DIB section cannot be created.
 */
#include "win32/ui/ProgramIcon.h"

#include <cstdint>

namespace tabsend::win32ui {

namespace {

constexpr COLORREF kKey = RGB(0xff, 0x00, 0xff);  // marks the transparent pixels

}  // namespace

HICON MakeProgramIcon(int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP colour = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (colour == nullptr || bits == nullptr) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, colour);

    // Drawn on a 64 x 64 grid.
    SetMapMode(dc, MM_ANISOTROPIC);
    // With MM_ANISOTROPIC, 64 logical units map onto size pixels, so for size 32 each grid unit is
    // half a pixel and every coordinate below is in grid units.
    SetWindowExtEx(dc, 64, 64, nullptr);
    SetViewportExtEx(dc, size, size, nullptr);
    HBRUSH key = CreateSolidBrush(kKey);
    RECT all{0, 0, 64, 64};
    FillRect(dc, &all, key);
    DeleteObject(key);

    // Selects a fresh pen and brush, runs draw, then restores the previous objects before deleting
    // the new ones, since GDI objects must not be deleted while selected.
    auto withPenAndBrush = [&](COLORREF pen, int width, COLORREF brush, auto draw) {
        HPEN p = CreatePen(PS_SOLID, width, pen);
        HBRUSH b = CreateSolidBrush(brush);
        HGDIOBJ op = SelectObject(dc, p);
        HGDIOBJ ob = SelectObject(dc, b);
        draw();
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(p);
        DeleteObject(b);
    };
    // The unit: a dark bezel with a green display.
    withPenAndBrush(RGB(0x20, 0x20, 0x20), 1, RGB(0x4a, 0x50, 0x58),
                    [&] { RoundRect(dc, 3, 8, 61, 52, 12, 12); });
    withPenAndBrush(RGB(0x1c, 0x2a, 0x10), 1, RGB(0xb8, 0xd8, 0x78),
                    [&] { Rectangle(dc, 9, 14, 55, 40); });
    // Two lines of text on the display.
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x10, 0x20, 0x08));
    RECT line{11, 14, 53, 28};
    DrawTextW(dc, L"A\u00e4", -1, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    HBRUSH ink = CreateSolidBrush(RGB(0x10, 0x20, 0x08));
    RECT bar{12, 31, 38, 34};
    FillRect(dc, &bar, ink);
    DeleteObject(ink);
    // Keys under the display.
    for (int i = 0; i < 4; ++i) {
        // Key i spans x from 10 + 9i to 16 + 9i, so the four keys cover 10 to 43 with 3-unit gaps.
        withPenAndBrush(RGB(0xd0, 0xd0, 0xd0), 1, RGB(0xd0, 0xd0, 0xd0),
                        [&] { RoundRect(dc, 10 + i * 9, 44, 16 + i * 9, 48, 2, 2); });
    }
    // The download arrow going into the unit.
    const POINT arrow[] = {{47, 26}, {55, 26}, {55, 40}, {61, 40}, {51, 52}, {41, 40}, {47, 40}};
    withPenAndBrush(RGB(0xff, 0xff, 0xff), 1, RGB(0x1e, 0x5a, 0xc8),
                    [&] { Polygon(dc, arrow, 7); });
    // Finishes pending GDI drawing before the pixels are read directly through bits.
    GdiFlush();
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);

    // GDI leaves alpha at 0: opaque where drawn, transparent where the key shows.
    auto* pixel = static_cast<uint32_t*>(bits);
    const uint32_t keyPixel = 0x00ff00ffu;  // BGRA in memory, as a little-endian word
    for (int i = 0; i < size * size; ++i) {
        // Example: a background pixel 0x00ff00ff becomes 0, fully transparent, while a bezel pixel
        // 0x004a5058 becomes 0xff4a5058, fully opaque.
        pixel[i] = (pixel[i] & 0x00ffffffu) == keyPixel ? 0u : (pixel[i] | 0xff000000u);
    }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = colour;
    icon.hbmMask = mask;
    HICON result = CreateIconIndirect(&icon);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(mask);
    DeleteObject(colour);
    return result;
}

}  // namespace tabsend::win32ui
