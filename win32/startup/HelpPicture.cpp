/*
 * Paints a fixed help sketch with GDI: a heading, three numbered steps, a drawing of the unit's
 * two-line display with the version line boxed, a blue arrow from a label to that line, and a
 * caption. DrawHelpPicture moves the viewport origin to (x, y), so all coordinates below are
 * relative to the picture's corner; SaveDC and RestoreDC put the origin and background mode back
 * afterwards. Every font is created for one call and deleted before it returns, and the pen and
 * brush helpers restore what they replace.
 */
#include "win32/startup/HelpPicture.h"

#include <initializer_list>

namespace startup::win32 {

namespace {

HFONT makeFont(int pixelHeight, bool bold, bool italic, bool underline, const wchar_t* face) {
    // A negative height asks for that many pixels of character height, not of cell height.
    return CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
}

void text(HDC dc, HFONT font, COLORREF colour, RECT r, const wchar_t* s, UINT align) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    // DT_VCENTER works only together with DT_SINGLELINE. The previous font is put back so the
    // caller's font stays selected.
    DrawTextW(dc, s, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
}

void frame(HDC dc, RECT r, COLORREF colour, int width) {
    // PS_INSIDEFRAME keeps the pen inside r, so a 3-pixel frame does not grow past the rectangle.
    // The null brush leaves the inside unfilled.
    HPEN pen = CreatePen(PS_INSIDEFRAME, width, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
}

}  // namespace

void DrawHelpPicture(HDC dc, int x, int y) {
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, x, y, nullptr);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF blue = RGB(0x00, 0x00, 0xff);
    RECT all{0, 0, kHelpPictureWidth, kHelpPictureHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    // Heading and the three steps.
    HFONT heading = makeFont(19, true, false, false, L"Tahoma");
    HFONT body = makeFont(15, false, false, false, L"Tahoma");
    text(dc, heading, black, {18, 14, 428, 44}, L"How to get DEXIO FW Version:", DT_LEFT);
    const wchar_t* steps[] = {L"1. Give a power cycle to DEXIO",
                              L"2. Check DEXIO LCD display after startup",
                              L"3. DEXIO FW Version is on the first line"};
    int top = 58;
    for (const wchar_t* step : steps) {
        text(dc, body, black, {30, top, 430, top + 24}, step, DT_LEFT);
        top += 28;
    }

    // The unit's display right after start-up: a framed screen of two lines.
    const RECT screen{40, 190, 291, 309};
    frame(dc, screen, black, 3);
    // The inner frame sits 6 pixels inside the outer one, which gives the screen a double border.
    frame(dc, {screen.left + 6, screen.top + 6, screen.right - 6, screen.bottom - 6}, black, 1);
    HFONT lcd = makeFont(24, false, false, false, L"Courier New");
    const RECT line1{62, 206, 182, 240};
    text(dc, lcd, black, line1, L"1.1.000", DT_CENTER);
    text(dc, lcd, black, {62, 256, 182, 290}, L"English", DT_LEFT);
    text(dc, lcd, black, {196, 256, 272, 290}, L"0001", DT_RIGHT);

    // The version marked in blue and pointed at by its label.
    frame(dc, line1, blue, 2);
    HFONT label = makeFont(15, true, true, false, L"Tahoma");
    text(dc, label, blue, {268, 138, 428, 162}, L"DEXIO FW Version", DT_LEFT);
    HPEN arrowPen = CreatePen(PS_SOLID, 2, blue);
    HBRUSH arrowBrush = CreateSolidBrush(blue);
    HGDIOBJ oldPen = SelectObject(dc, arrowPen);
    HGDIOBJ oldBrush = SelectObject(dc, arrowBrush);
    // The tip is (184, 223), taken from line1. The shaft runs from (310, 164), under the label, to
    // (190, 222). The filled head is the triangle (184, 223), (197, 220), (193, 230).
    const POINT tip{line1.right + 2, (line1.top + line1.bottom) / 2};
    MoveToEx(dc, 310, 164, nullptr);
    LineTo(dc, tip.x + 6, tip.y - 1);
    const POINT head[] = {tip, {tip.x + 13, tip.y - 3}, {tip.x + 9, tip.y + 7}};
    Polygon(dc, head, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(arrowPen);
    DeleteObject(arrowBrush);

    // The caption under the sketch.
    HFONT caption = makeFont(15, false, false, true, L"Tahoma");
    text(dc, caption, black, {screen.left, 322, screen.right, 348}, L"DEXIO startup display",
         DT_CENTER);

    // text restores the previous font after each use, so none of these fonts is still selected
    // when it is deleted.
    for (HFONT f : {heading, body, lcd, label, caption}) DeleteObject(f);
    RestoreDC(dc, saved);
}

}  // namespace startup::win32
