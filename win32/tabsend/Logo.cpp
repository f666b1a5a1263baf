/*
 * Draws the program's logo with GDI into a rectangle. An area narrower than 3:2 gets only the
 * drawn display unit; a wider one gets the unit followed by the "DEX" word mark, an orange rule
 * and the "Language Tool" subtitle, all centred across the area. Every size is a fraction of the
 * area's height, computed in doubles and rounded only at the GDI calls. Each helper creates and
 * deletes its own brushes, pens and fonts, and DrawLogo saves and restores the DC, so its
 * clipping, text colour and background mode do not reach the caller.
 */
#include "win32/tabsend/Logo.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tabsend {

namespace {

constexpr COLORREF kNavy = RGB(0x1C, 0x3D, 0x6E);
constexpr COLORREF kBlue = RGB(0x2E, 0x63, 0xA8);
constexpr COLORREF kScreen = RGB(0xEA, 0xF3, 0xFC);
constexpr COLORREF kOrange = RGB(0xF2, 0x97, 0x27);
constexpr COLORREF kTeal = RGB(0x1F, 0xAE, 0x9B);
constexpr COLORREF kSky = RGB(0x4A, 0x8F, 0xE0);
constexpr COLORREF kKeys = RGB(0xCF, 0xE0, 0xF5);
constexpr COLORREF kSubtitle = RGB(0x5A, 0x6B, 0x80);

// std::lround rounds halves away from zero.
int round(double v) {
    return static_cast<int>(std::lround(v));
}

// Blends each channel linearly: t = 0 gives a and t = 1 gives b; for example, channel values 0 and
// 100 at t = 0.25 give 25.
COLORREF mix(COLORREF a, COLORREF b, double t) {
    auto channel = [t](int x, int y) { return static_cast<BYTE>(round(x + (y - x) * t)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// The pen has the fill colour so the outline does not show. RoundRect takes the corner's diameter,
// hence 2 * radius, kept at least 1.
void fillRounded(HDC dc, double left, double top, double right, double bottom, double radius,
                 COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int d = std::max(round(2 * radius), 1);
    RoundRect(dc, round(left), round(top), round(right), round(bottom), d, d);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void fillEllipse(HDC dc, double left, double top, double right, double bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, round(left), round(top), round(right), round(bottom));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// The display unit in the square at (x, y) of side s: a rounded body shaded from blue at
// the top to navy at the bottom, a light screen with three text lines in the slot colours,
// and three keys under the screen.
void drawMark(HDC dc, double x, double y, double s) {
    // The body keeps a margin of 4% of the side on every edge.
    const double left = x + s * 0.04;
    const double top = y + s * 0.04;
    const double right = x + s * 0.96;
    const double bottom = y + s * 0.96;
    const double radius = s * 0.14;

    // The shaded body: horizontal bands clipped to the rounded outline.
    HRGN body = CreateRoundRectRgn(round(left), round(top), round(right) + 1, round(bottom) + 1,
                                   round(2 * radius), round(2 * radius));
    // SaveDC and RestoreDC undo the body's clip region after the bands are drawn.
    const int saved = SaveDC(dc);
    // RGN_AND keeps the clip DrawLogo set, so the bands never leave the area.
    ExtSelectClipRgn(dc, body, RGN_AND);
    const int from = round(top);
    const int to = round(bottom);
    for (int row = from; row < to; ++row) {
        // t runs from 0 on the first row to 1 on the last; for rows 10 to 19, row 19 gives 9 / 9 =
        // 1. A body one row high gets t = 0 instead of a division by zero.
        const double t = to > from + 1 ? static_cast<double>(row - from) / (to - from - 1) : 0.0;
        HBRUSH band = CreateSolidBrush(mix(kBlue, kNavy, t));
        RECT line{round(left), row, round(right), row + 1};
        FillRect(dc, &line, band);
        DeleteObject(band);
    }
    RestoreDC(dc, saved);
    DeleteObject(body);

    const double screenLeft = left + s * 0.1;
    const double screenTop = top + s * 0.1;
    const double screenRight = right - s * 0.1;
    const double screenBottom = screenTop + (bottom - top) * 0.6;
    fillRounded(dc, screenLeft, screenTop, screenRight, screenBottom, s * 0.05, kScreen);

    const double screenWidth = screenRight - screenLeft;
    const double screenHeight = screenBottom - screenTop;
    const double lineHeight = screenHeight * 0.17;
    const double gap = (screenHeight - 3 * lineHeight) / 4;
    const double lengths[3] = {0.78, 0.52, 0.66};
    const COLORREF colours[3] = {kOrange, kTeal, kSky};
    for (int i = 0; i < 3; ++i) {
        const double lineLeft = screenLeft + screenWidth * 0.1;
        const double lineTop = screenTop + gap + i * (lineHeight + gap);
        fillRounded(dc, lineLeft, lineTop, lineLeft + screenWidth * 0.8 * lengths[i],
                    lineTop + lineHeight, lineHeight / 2, colours[i]);
    }

    // Keys are 40% of the space under the screen across and start 30% of the way down it.
    const double keyTop = screenBottom + (bottom - screenBottom) * 0.3;
    const double key = (bottom - screenBottom) * 0.4;
    const double centre = (left + right) / 2;
    for (int i = 0; i < 3; ++i) {
        // Keys sit at the centre and 2.2 key widths to either side.
        const double cx = centre + (i - 1) * key * 2.2;
        fillEllipse(dc, cx - key / 2, keyTop, cx + key / 2, keyTop + key, kKeys);
    }
}

HFONT makeFont(int pixelHeight, bool bold) {
    // A negative height asks for the character height without internal leading; the minimum of 1
    // avoids 0, which asks for a default size.
    return CreateFontW(-std::max(pixelHeight, 1), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
}

// A text fitted into a box (kept in proportion, left-aligned, centred vertically): the
// font size that fills the box's height, made smaller where the text would be too wide.
struct FittedText {
    std::wstring_view text;
    bool bold;
    int pixelHeight = 0;  // the letters' height (without the font's leading)
    int width = 0;
    // top is relative to the area's origin, like the box passed to fit; DrawLogo adds area.top
    // before drawing.
    int top = 0;
};

FittedText fit(HDC dc, std::wstring_view text, bool bold, double boxLeft, double boxTop,
               double boxRight, double boxBottom) {
    FittedText f{text, bold};
    const double boxWidth = boxRight - boxLeft;
    const double boxHeight = boxBottom - boxTop;
    // A box under one pixel leaves pixelHeight 0, and drawText then draws nothing.
    if (boxWidth < 1 || boxHeight < 1) return f;
    // Measured at a large size once, then scaled: text extents grow in proportion.
    constexpr int kProbe = 200;
    HFONT probe = makeFont(kProbe, bold);
    HGDIOBJ old = SelectObject(dc, probe);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    DeleteObject(probe);
    // Empty text measures 0 wide and also stays unfitted.
    if (extent.cx <= 0) return f;
    // Example: a box 300 by 50 and text 400 wide at 200 pixels give min(0.25, 0.75) = 0.25, so
    // letters 50 high and text 100 wide.
    const double scale = std::min(boxHeight / kProbe, boxWidth / extent.cx);
    f.pixelHeight = std::max(static_cast<int>(kProbe * scale), 1);
    f.width = static_cast<int>(extent.cx * scale);
    f.top = round(boxTop + (boxHeight - f.pixelHeight) / 2);
    return f;
}

void drawText(HDC dc, const FittedText& f, int left, COLORREF colour) {
    if (f.pixelHeight <= 0) return;
    HFONT font = makeFont(f.pixelHeight, f.bold);
    HGDIOBJ old = SelectObject(dc, font);
    // The character height asked for excludes the internal leading; the cell starts that
    // much higher.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, left, f.top - metrics.tmInternalLeading, f.text.data(),
             static_cast<int>(f.text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

void DrawLogo(HDC dc, const RECT& area) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    // An empty or inverted area draws nothing.
    if (w <= 0 || h <= 0) return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    // MM_TEXT makes one logical unit one pixel, as the rounding to pixels assumes.
    SetMapMode(dc, MM_TEXT);
    const double x0 = area.left;
    const double y0 = area.top;

    // w * 2 < h * 3 means w / h < 1.5; an area 100 by 80 gives 200 < 240, so only the unit is
    // drawn, with side 73.6.
    if (w * 2 < h * 3) {
        const double side = std::min(w, h) * 0.92;
        drawMark(dc, x0 + (w - side) / 2, y0 + (h - side) / 2, side);
        RestoreDC(dc, saved);
        return;
    }

    // The unit, then the word mark with its rule and subtitle; the whole centred across the
    // area.
    const double side = h * 0.92;
    // Text starts after the 4% margin, the unit and a gap of 12% of the height.
    const double left = h * 0.04 + side + h * 0.12;
    const double right = w - h * 0.04;
    const FittedText word = fit(dc, L"DEX", true, left, h * 0.08, right, h * 0.58);
    const FittedText subtitle = fit(dc, L"Language Tool", false, left, h * 0.74, right, h * 0.92);
    const double used = left + std::max(word.width, subtitle.width) + h * 0.04;
    // dx centres the used width; when the content is wider than the area, dx is 0 and the content
    // starts at the left.
    const double dx = std::max((w - used) / 2, 0.0);

    drawMark(dc, x0 + h * 0.04 + dx, y0 + (h - side) / 2, side);
    const int textLeft = round(x0 + left + dx);
    drawText(dc, {word.text, word.bold, word.pixelHeight, word.width, word.top + area.top},
             textLeft, kNavy);
    // The rule, under the word mark and as wide as it, is drawn only when the word was fitted.
    if (word.width > 0) {
        HBRUSH rule = CreateSolidBrush(kOrange);
        RECT r{textLeft, round(y0 + h * 0.64), textLeft + word.width,
               round(y0 + h * 0.64) + std::max(round(h * 0.05), 1)};
        FillRect(dc, &r, rule);
        DeleteObject(rule);
    }
    drawText(dc,
             {subtitle.text, subtitle.bold, subtitle.pixelHeight, subtitle.width,
              subtitle.top + area.top},
             textLeft, kSubtitle);
    RestoreDC(dc, saved);
}

}  // namespace tabsend
