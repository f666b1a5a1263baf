// Tabsend's smaller Win32 windows on real windows (under Xvfb in CI): the busy notice (a
// topmost tool popup without caption, centred, its bar cut at the track's end, refusing a
// close from outside, opening again as new), the About page inside a tab page (its texts,
// the web link's click and pointer, the legal text), the logo drawn with GDI and the
// notification-area icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "forms/tabsend/TabsendForms.h"
#include "shell/Captions.h"
#include "win32/tabsend/AboutPage.h"
#include "win32/tabsend/BusyNoticeWindow.h"
#include "win32/tabsend/Logo.h"
#include "win32/tabsend/TrayIcon.h"
#include "win32/ui/Dpi.h"
#include "win32/ui/FormBuilder.h"
#include "win32/ui/ProgramIcon.h"
#include "win32/ui/Text.h"

namespace tabsend {
namespace {

using win32ui::TwipsToPixels;
using win32ui::Widen;

constexpr COLORREF kTrackBlue = RGB(0, 0, 0xFF);
constexpr COLORREF kBarGreen = RGB(0, 0xFF, 0);

std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// A control's place in its parent's client area.
RECT placeOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Lets the window system deliver what is pending (paints, position changes).
void pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}

// What a screen reader reads: the MSAA name of the control (MinGW's IID_IAccessible symbol
// is wrong in some versions, so the identifier is spelt out here).
std::wstring accessibleName(HWND hwnd) {
    static const GUID iidAccessible = {
        0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), iidAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return L"<no object>";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"<no name>";
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        result = name;
        SysFreeString(name);
    }
    object->Release();
    return result;
}

// ---- a plain top-level window standing in for the main window ----

struct MainWindowLog {
    int commands = 0;   // WM_COMMAND from the About page's controls
    int drawItems = 0;  // WM_DRAWITEM of any control
};
MainWindowLog mainLog;

LRESULT CALLBACK mainProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam != 0) ++mainLog.commands;
    if (message == WM_DRAWITEM) ++mainLog.drawItems;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeMainWindow() {
    const wchar_t* cls = win32ui::RegisterWindowClass(L"PartsTestMain", mainProcedure, nullptr);
    HWND hwnd = CreateWindowExW(0, cls, L"DEX Language Tool ",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 20, 20,
                                760, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return hwnd;
}

// The colour the notice shows at (x, y) of its client area, whichever control lies there.
COLORREF shownAt(HWND window, int x, int y) {
    HDC dc = GetDCEx(window, nullptr, DCX_CACHE);  // children not clipped out
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// ---- the busy notice ----

class BusyNoticeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        notice = std::make_unique<BusyNoticeWindow>();
        ASSERT_NE(notice->window(), nullptr) << "no window (is there a display?)";
    }
    void TearDown() override {
        notice.reset();
        if (main != nullptr) DestroyWindow(main);
    }
    int px(int twips) const { return TwipsToPixels(twips, win32ui::WindowDpi(notice->window())); }
    HWND control(const char* name) const { return notice->control(name); }

    std::unique_ptr<BusyNoticeWindow> notice;
    HWND main = nullptr;
};

TEST_F(BusyNoticeTest, IsATopmostToolPopupWithoutCaptionCentredOnTheScreen) {
    notice->show();
    pump();
    HWND w = notice->window();
    const auto style = GetWindowLongPtrW(w, GWL_STYLE);
    const auto exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_CAPTION, WS_BORDER) << "a thin border and no title bar";
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "kept out of the task bar";
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);

    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, px(6060));
    EXPECT_EQ(client.bottom, px(1860));

    // Between the controls the notice shows the dialog face.
    pump();
    EXPECT_EQ(shownAt(w, px(150 + 120 + 900), px(112 + 240 + 465 + 100)),
              GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(shownAt(w, px(150 + 2040 + 300), px(112 + 800)), GetSysColor(COLOR_BTNFACE));

    RECT outer{};
    GetWindowRect(w, &outer);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_NEAR((outer.left + outer.right) / 2, screenW / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, screenH / 2, 1);
}

TEST_F(BusyNoticeTest, ShowsWithoutTakingTheActivationAndStaysEnabledBesideADisabledMainWindow) {
    main = makeMainWindow();
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    SetActiveWindow(main);
    pump();
    ASSERT_EQ(GetActiveWindow(), main);

    // As the compile does: the main window is disabled, the notice shown over it.
    EnableWindow(main, FALSE);
    notice->show();
    pump();
    EXPECT_TRUE(IsWindowVisible(notice->window()));
    EXPECT_TRUE(IsWindowEnabled(notice->window()));
    EXPECT_NE(GetActiveWindow(), notice->window());
    EXPECT_TRUE(GetWindowLongPtrW(notice->window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A click on the notice does not activate it either.
    EXPECT_EQ(SendMessageW(notice->window(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(main),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
    EnableWindow(main, TRUE);
}

TEST_F(BusyNoticeTest, TheLineReadsBackAsSetAndIsWhatScreenReadersRead) {
    EXPECT_EQ(notice->line(), "") << "empty when the window opens";
    notice->show();
    for (const std::string& line :
         {std::string("Create Language 1 Index table "),
          SetGerman().messages.MsgClearLanguage + "3" + SetGerman().messages.MsgIndexTable,
          SetFrench().messages.MsgCreateLanguage + "2" + SetFrench().messages.MsgIndexTable}) {
        SCOPED_TRACE(line);
        notice->setLine(line);
        notice->repaint();
        EXPECT_EQ(notice->line(), line);
        EXPECT_EQ(windowText(control("Label1")), Widen(line));
        CoInitialize(nullptr);
        EXPECT_EQ(accessibleName(control("Label1")), Widen(line));
        CoUninitialize();
    }
}

TEST_F(BusyNoticeTest, TheBarIsAsWideAsSetAndTheTrackCutsItAtItsRightEnd) {
    notice->show();
    HWND track = control("Picture1");
    HWND bar = control("Image1");
    ASSERT_TRUE(track && bar);
    ASSERT_EQ(GetParent(bar), track);
    RECT trackClient{};
    GetClientRect(track, &trackClient);
    ASSERT_EQ(trackClient.right, px(4755));

    const struct {
        int twips;
        int visibleWidth;  // pixels of the bar that show
    } cases[] = {
        {0, 0},           {200, px(200)},   {2500, px(2500)},
        {4755, px(4755)}, {5000, px(4755)},  // 800 entries: 20 x 250 twips, wider than the track
        {-30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.twips);
        notice->setBarWidth(c.twips);
        notice->repaint();
        pump();
        EXPECT_EQ(notice->barWidth(), c.twips);
        const RECT place = placeOf(bar);
        EXPECT_EQ(place.left, 0);
        EXPECT_EQ(place.right - place.left, c.twips > 0 ? px(c.twips) : 0);
        EXPECT_EQ(place.bottom - place.top, px(345));
        // Along the middle of the track: green as far as the bar shows, blue after it, and
        // right of the track no green at all.
        RECT inNotice = trackClient;
        MapWindowPoints(track, notice->window(), reinterpret_cast<POINT*>(&inNotice), 2);
        const int y = (inNotice.top + inNotice.bottom) / 2;
        if (c.visibleWidth > 0) {
            EXPECT_EQ(shownAt(notice->window(), inNotice.left, y), kBarGreen);
            EXPECT_EQ(shownAt(notice->window(), inNotice.left + c.visibleWidth - 1, y), kBarGreen);
        }
        if (c.visibleWidth < trackClient.right) {
            EXPECT_EQ(shownAt(notice->window(), inNotice.left + c.visibleWidth, y), kTrackBlue);
            EXPECT_EQ(shownAt(notice->window(), inNotice.right - 1, y), kTrackBlue);
        }
        EXPECT_NE(shownAt(notice->window(), inNotice.right + 2, y), kBarGreen);
        EXPECT_NE(shownAt(notice->window(), inNotice.right + 2, y), kTrackBlue);
    }
}

TEST_F(BusyNoticeTest, RefusesACloseFromOutside) {
    notice->show();
    HWND w = notice->window();
    SendMessageW(w, WM_CLOSE, 0, 0);
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(BusyNoticeTest, CloseHidesAndTheNextShowOpensItAsNew) {
    HWND w = notice->window();
    notice->show();
    notice->setLine("Create Language 2 Index table ");
    notice->setBarWidth(3000);
    // Moved away meanwhile (a window manager may do that): the next show centres it again.
    SetWindowPos(w, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    notice->close();
    pump();
    EXPECT_TRUE(IsWindow(w));
    EXPECT_FALSE(IsWindowVisible(w));
    notice->close();  // closing a closed notice does nothing
    EXPECT_FALSE(IsWindowVisible(w));

    notice->show();
    pump();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(notice->line(), "");
    EXPECT_EQ(notice->barWidth(), 0);
    EXPECT_EQ(placeOf(control("Image1")).right, 0);
    RECT outer{};
    GetWindowRect(w, &outer);
    EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// ---- the logo ----

class LogoTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kGround = 0x00FF00FFu;  // magenta, as 0x00RRGGBB in memory

    // Draws the logo into `area` of a w x h picture filled with the ground colour.
    std::vector<uint32_t> draw(int w, int h, RECT area) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        auto* pixels = static_cast<uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i) pixels[i] = kGround;
        DrawLogo(dc, area);
        GdiFlush();
        std::vector<uint32_t> out(pixels, pixels + w * h);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        width = w;
        return out;
    }
    // The box around every pixel the logo drew.
    RECT drawn(const std::vector<uint32_t>& pixels) const {
        RECT r{width, static_cast<LONG>(pixels.size()) / width, -1, -1};
        for (size_t i = 0; i < pixels.size(); ++i) {
            if ((pixels[i] & 0xFFFFFFu) == kGround) continue;
            const auto x = static_cast<LONG>(i % static_cast<size_t>(width));
            const auto y = static_cast<LONG>(i / static_cast<size_t>(width));
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
        return r;
    }
    static int countColour(const std::vector<uint32_t>& pixels, uint32_t rgb) {
        int n = 0;
        for (uint32_t p : pixels) n += (p & 0xFFFFFFu) == rgb ? 1 : 0;
        return n;
    }
    int width = 0;
};

TEST_F(LogoTest, StaysInsideItsAreaAndGrowsWithIt) {
    // The busy notice's box at 96 and at 192 DPI, placed off the picture's corner.
    const RECT small{10, 8, 10 + 121, 8 + 31};
    const RECT large{10, 8, 10 + 242, 8 + 62};
    const auto a = draw(300, 100, small);
    const RECT da = drawn(a);
    const auto b = draw(300, 100, large);
    const RECT db = drawn(b);
    for (const auto& [area, box] : {std::pair{small, da}, std::pair{large, db}}) {
        EXPECT_GE(box.left, area.left);
        EXPECT_GE(box.top, area.top);
        EXPECT_LE(box.right, area.right);
        EXPECT_LE(box.bottom, area.bottom);
        // Most of the area is used: the mark is nearly as high as the area, the word mark
        // runs across it.
        EXPECT_GE(box.bottom - box.top, (area.bottom - area.top) * 85 / 100);
        EXPECT_GE(box.right - box.left, (area.right - area.left) / 2);
    }
    // Drawn for the size asked, not a fixed picture: twice the area, twice the logo.
    // Letters are hinted, so the word mark's width follows the font's sizes: within a tenth.
    EXPECT_NEAR(db.right - db.left, 2 * (da.right - da.left), (da.right - da.left) / 5);
    EXPECT_NEAR(db.bottom - db.top, 2 * (da.bottom - da.top), 4);
}

TEST_F(LogoTest, AWideAreaGetsTheWordMarkANarrowOneTheMarkAloneCentred) {
    constexpr uint32_t kNavy = 0x1C3D6Eu;
    constexpr uint32_t kSubtitle = 0x5A6B80u;
    const RECT wide{0, 0, 273, 121};  // Picture2 at 96 DPI
    const auto w = draw(273, 121, wide);
    // The word mark right of the unit: navy letters and the grey subtitle.
    int navyRight = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if ((w[i] & 0xFFFFFFu) == kNavy && static_cast<int>(i % 273) > 140) ++navyRight;
    }
    EXPECT_GT(navyRight, 100);
    EXPECT_GT(countColour(w, kSubtitle), 30);

    const RECT narrow{0, 0, 80, 80};
    const auto n = draw(80, 80, narrow);
    EXPECT_EQ(countColour(n, kSubtitle), 0);
    const RECT box = drawn(n);
    EXPECT_NEAR(box.left, 80 - box.right, 2);
    EXPECT_NEAR(box.top, 80 - box.bottom, 2);
    EXPECT_GE(box.right - box.left, 64);
}

// ---- the About page ----

// A 32 x 32 icon file: a white square with a black edge.
std::vector<unsigned char> iconFile() {
    constexpr int kSide = 32;
    std::vector<unsigned char> f;
    auto u16 = [&f](unsigned v) {
        f.push_back(static_cast<unsigned char>(v & 0xFF));
        f.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned pixelsBytes = kSide * kSide * 4;
    const unsigned maskBytes = kSide * 4;  // rows of 32 bits
    u16(0);
    u16(1);  // an icon
    u16(1);  // one image
    f.push_back(kSide);
    f.push_back(kSide);
    f.push_back(0);
    f.push_back(0);
    u16(1);   // planes
    u16(32);  // bits per pixel
    u32(40 + pixelsBytes + maskBytes);
    u32(6 + 16);
    u32(40);
    u32(kSide);
    u32(kSide * 2);
    u16(1);
    u16(32);
    u32(0);
    u32(pixelsBytes + maskBytes);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool edge = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            u32(edge ? 0xFF000000u : 0xFFFFFFFFu);
        }
    }
    for (unsigned i = 0; i < maskBytes; ++i) f.push_back(0);
    return f;
}

void writeFile(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());
}

std::wstring makeTempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::wstring dir =
        std::wstring(base) + L"tabsend-parts-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

class AboutPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mainLog = {};
        main = makeMainWindow();
        ASSERT_NE(main, nullptr) << "no window (is there a display?)";
        // A page as the main window's tab control holds it, the size of the About tab.
        pageWidth = TwipsToPixels(10560, win32ui::WindowDpi(main)) - 7;
        pageHeight = TwipsToPixels(7000, win32ui::WindowDpi(main)) - 5;
        page = CreateWindowExW(WS_EX_CONTROLPARENT, win32ui::PageClassName(), L"",
                               WS_CHILD | WS_VISIBLE, 2, 24, pageWidth, pageHeight, main, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(page, nullptr);
        folder = makeTempFolder();
        cursorFile = folder + L"\\harrow.ico";
        DeleteFileW(cursorFile.c_str());
        about = std::make_unique<AboutPage>(page, folder, "DEX Language Tool (Ver1.6.0N)",
                                            [this](HWND owner, const std::wstring& address) {
                                                opened.push_back(address);
                                                openedOwner = owner;
                                            });
        ShowWindow(main, SW_SHOW);
        pump();
    }
    void TearDown() override {
        about.reset();
        if (main != nullptr) DestroyWindow(main);
        DeleteFileW(cursorFile.c_str());
        RemoveDirectoryW(cursorFile.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    int px(int twips) const { return TwipsToPixels(twips, win32ui::WindowDpi(page)); }
    HWND link() const { return about->control("Label12"); }
    void moveOverLink() {
        SendMessageW(link(), WM_SETCURSOR, reinterpret_cast<WPARAM>(link()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        SendMessageW(link(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    }
    void click(POINT down, POINT up) {
        SendMessageW(link(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        SendMessageW(link(), WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }

    HWND main = nullptr;
    HWND page = nullptr;
    int pageWidth = 0;
    int pageHeight = 0;
    std::wstring folder;
    std::wstring cursorFile;
    std::vector<std::wstring> opened;
    HWND openedOwner = nullptr;
    std::unique_ptr<AboutPage> about;
};

TEST_F(AboutPageTest, BuildsTheTabsControlsInThePageWithTheirCaptionsAsWindowText) {
    const struct {
        const char* name;
        const wchar_t* cls;
        std::wstring text;
    } cases[] = {
        {"Picture2", L"Static", L"DEX Language Tool logo"},
        {"Label10", L"Static", L"DEX Language Tool (Ver1.6.0N)"},
        {"Label11", L"Static", Widen(AboutPage::RightsNotice())},
        {"Label12", L"Static", Widen(AboutPage::WebAddress())},
        {"Frame15", L"Button", L""},
        {"Text7", L"Edit", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = about->control(c.name);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetParent(hwnd), page);
        EXPECT_EQ(_wcsicmp(className(hwnd).c_str(), c.cls), 0);
        EXPECT_EQ(windowText(hwnd), c.text);
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
    EXPECT_EQ(about->control("NoSuchControl"), nullptr);
    EXPECT_NE(AboutPage::RightsNotice().find("\xc2\xa9"), std::string::npos);

    // The legal text: several lines, a vertical scroll bar, locked against editing.
    const auto style = GetWindowLongPtrW(about->control("Text7"), GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & WS_VSCROLL);

    // The link: Tahoma 9 pt, underlined, at the page's DPI.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(link(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW face{};
    ASSERT_GT(GetObjectW(font, sizeof(face), &face), 0);
    EXPECT_TRUE(face.lfUnderline);
    EXPECT_STREQ(face.lfFaceName, L"Tahoma");
    EXPECT_EQ(face.lfHeight, -MulDiv(9, static_cast<int>(win32ui::WindowDpi(page)), 72));

    // Its text stands out from the page (dark on white), whatever the theme's colours.
    HDC dc = GetDC(link());
    SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(link()));
    const COLORREF ink = GetTextColor(dc);
    ReleaseDC(link(), dc);
    const auto light = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    EXPECT_GT(light(GetSysColor(COLOR_WINDOW)) - light(ink), 300) << std::hex << ink;
    EXPECT_GT(GetBValue(ink), GetRValue(ink)) << "link blue";
}

TEST_F(AboutPageTest, KeepsThePagesSizeAndStretchesTheFrameToIt) {
    RECT client{};
    GetClientRect(page, &client);
    EXPECT_EQ(client.right, pageWidth);
    EXPECT_EQ(client.bottom, pageHeight);
    const int margin = px(120);
    HWND frame15 = about->control("Frame15");
    HDC frameDc = GetDC(frame15);
    HGDIOBJ oldFont =
        SelectObject(frameDc, reinterpret_cast<HFONT>(SendMessageW(frame15, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(frameDc, &metrics);
    SelectObject(frameDc, oldFont);
    ReleaseDC(frame15, frameDc);
    const int captionHeight = metrics.tmHeight;
    ASSERT_GT(captionHeight, 8);
    const RECT logo = placeOf(about->control("Picture2"));
    EXPECT_EQ(logo.left, margin);
    EXPECT_EQ(logo.right - logo.left, px(4095));
    EXPECT_EQ(logo.bottom - logo.top, px(1815));

    auto check = [&](int w, int h) {
        const RECT frame = placeOf(about->control("Frame15"));
        EXPECT_EQ(frame.right, w - margin);
        EXPECT_EQ(frame.bottom, h - margin);
        const RECT text = placeOf(about->control("Text7"));
        EXPECT_GE(text.top, frame.top + captionHeight) << "the box covers the frame's caption";
        EXPECT_GT(text.left, frame.left);
        EXPECT_LT(text.right, frame.right);
        EXPECT_LT(text.bottom, frame.bottom);
        EXPECT_GT(text.top, frame.top);
        const RECT version = placeOf(about->control("Label10"));
        EXPECT_EQ(version.right, w - margin);
        // The link ends with its address.
        const RECT address = placeOf(link());
        EXPECT_GT(address.right - address.left, px(1500));
        EXPECT_LT(address.right, w - margin);
    };
    check(pageWidth, pageHeight);
    // The main window's tab control gives the page a new size: the page follows it.
    SetWindowPos(page, nullptr, 0, 0, pageWidth + 40, pageHeight + 30, SWP_NOMOVE | SWP_NOZORDER);
    check(pageWidth + 40, pageHeight + 30);
    // A new layout (as after a DPI change) keeps that size.
    about->layout();
    GetClientRect(page, &client);
    EXPECT_EQ(client.right, pageWidth + 40);
    check(pageWidth + 40, pageHeight + 30);
}

TEST_F(AboutPageTest, TheLegalTextAndTheFrameCaptionComeWithTheLanguage) {
    const LanguageCaptions german = SetGerman();
    about->setLegalText(german.legalText);
    about->setFrame15Caption(german.frame15);
    EXPECT_EQ(windowText(about->control("Text7")), Widen(german.legalText));
    EXPECT_EQ(windowText(about->control("Frame15")), L"Rechtliche Hinweise");
    CoInitialize(nullptr);
    EXPECT_EQ(accessibleName(about->control("Frame15")), L"Rechtliche Hinweise");
    CoUninitialize();
    EXPECT_NE(windowText(about->control("Text7")).find(L"Vervielf\u00e4ltigung"),
              std::wstring::npos);

    // Lines of the text stay lines in the box.
    about->setLegalText("first line\nsecond line\r\nthird line");
    EXPECT_EQ(SendMessageW(about->control("Text7"), EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(windowText(about->control("Text7")), L"first line\r\nsecond line\r\nthird line");
}

TEST_F(AboutPageTest, AClickOnTheLinkOpensTheAddressOnceWithTheMainWindowAsOwner) {
    click({2, 2}, {3, 3});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], Widen(AboutPage::WebAddress()));
    EXPECT_EQ(openedOwner, main);

    // Pressed on the link, let go elsewhere: no click.
    click({2, 2}, {-40, 3});
    // Let go on the link without a press there first: no click either.
    SendMessageW(link(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    // The page's controls trouble the main window with nothing.
    EXPECT_EQ(mainLog.commands, 0);
}

TEST_F(AboutPageTest, EachMoveOverTheLinkLoadsThePointerFromTheFileAgain) {
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // No file: the standard pointer.
    moveOverLink();
    EXPECT_EQ(about->linkCursor(), nullptr);
    EXPECT_EQ(GetCursor(), arrow);

    writeFile(cursorFile, iconFile());
    moveOverLink();
    const HCURSOR loaded = about->linkCursor();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, arrow);
    EXPECT_EQ(GetCursor(), loaded);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(loaded, &info));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    // WM_SETCURSOR keeps the loaded pointer over the link.
    EXPECT_EQ(SendMessageW(link(), WM_SETCURSOR, reinterpret_cast<WPARAM>(link()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), loaded);

    // The file goes away: the next move gives the standard pointer.
    ASSERT_TRUE(DeleteFileW(cursorFile.c_str()));
    moveOverLink();
    EXPECT_EQ(about->linkCursor(), nullptr);
    EXPECT_EQ(GetCursor(), arrow);

    // A file that is no picture, and a folder of that name: the standard pointer.
    writeFile(cursorFile, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'});
    moveOverLink();
    EXPECT_EQ(about->linkCursor(), nullptr);
    EXPECT_EQ(GetCursor(), arrow);
    ASSERT_TRUE(DeleteFileW(cursorFile.c_str()));
    ASSERT_TRUE(CreateDirectoryW(cursorFile.c_str(), nullptr));
    moveOverLink();
    EXPECT_EQ(about->linkCursor(), nullptr);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(AboutPageTest, TheLogoIsDrawnByThePageItselfAtItsSize) {
    HWND logo = about->control("Picture2");
    RECT r{};
    GetClientRect(logo, &r);
    EXPECT_EQ(r.right, px(4095));
    // Drawn into a picture of its own, through the page as the control's WM_DRAWITEM comes.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, r.right, r.bottom, BLACKNESS);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(logo));
    item.hwndItem = logo;
    item.hDC = dc;
    item.rcItem = r;
    mainLog.drawItems = 0;
    EXPECT_EQ(SendMessageW(page, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)), TRUE);
    EXPECT_EQ(mainLog.drawItems, 0);
    // The ground is the page's white; the word mark's navy shows.
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_WINDOW));
    int navy = 0;
    for (int x = r.right / 2; x < r.right; x += 2) {
        for (int y = 0; y < r.bottom; y += 2) navy += GetPixel(dc, x, y) == RGB(0x1C, 0x3D, 0x6E);
    }
    EXPECT_GT(navy, 20);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---- the notification-area icon ----

// Whether the shell holds an icon of `owner` with the identifier of ours (changing its tip
// works only then).
bool shellHoldsIcon(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner;
    data.uID = TrayIcon::kId;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, TrayIcon::kTooltip);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(TrayIconTest, IsShownUntilHiddenOrDestroyed) {
    HWND main = makeMainWindow();
    ASSERT_NE(main, nullptr);
    HICON icon = win32ui::MakeProgramIcon(16);
    {
        TrayIcon tray(main, icon);
        EXPECT_TRUE(tray.shown());
        EXPECT_TRUE(shellHoldsIcon(main));
        tray.hide();
        EXPECT_FALSE(tray.shown());
        EXPECT_FALSE(shellHoldsIcon(main));
        tray.hide();  // a second removal does nothing
        EXPECT_FALSE(tray.shown());
    }
    {
        TrayIcon tray(main, icon);
        EXPECT_TRUE(tray.shown());
    }
    // Gone with its owner object.
    EXPECT_FALSE(shellHoldsIcon(main));
    DestroyIcon(icon);
    DestroyWindow(main);
}

}  // namespace
}  // namespace tabsend
