// The generic builder on real windows (under Xvfb in CI): each row becomes the native control
// of its kind, placed in twips at the window's DPI, with its caption as window text (the name
// screen readers read); frames' controls lie over the frame; pages lie in the tab control and
// only the selected one shows; texts on a page are painted on the page's white.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/ui/Dpi.h"
#include "win32/ui/FormBuilder.h"
#include "win32/ui/ProgramIcon.h"

namespace tabsend::win32ui {
namespace {

using forms::ControlKind;
using forms::ControlRow;

// Positions are in twips, relative to the parent row. Page rows carry no geometry and take their
// place from the tab control. Each parent row comes before its children, and Hidden1 is built with
// visible set to false.
constexpr std::array<ControlRow, 13> kRows = {{
    {.name = "Frame1",
     .kind = ControlKind::Frame,
     .parent = "",
     .left = 150,
     .top = 150,
     .width = 3000,
     .height = 1500,
     .text = "Port"},
    {.name = "Option1",
     .kind = ControlKind::Option,
     .parent = "Frame1",
     .left = 150,
     .top = 300,
     .width = 1500,
     .height = 300,
     .checked = true,
     .text = "Automatic"},
    {.name = "Check1",
     .kind = ControlKind::CheckBox,
     .parent = "Frame1",
     .left = 150,
     .top = 750,
     .width = 1500,
     .height = 300,
     .text = "Operation"},
    {.name = "Combo1",
     .kind = ControlKind::DropList,
     .parent = "Frame1",
     .left = 1500,
     .top = 300,
     .width = 1350,
     .height = 315,
     .text = ""},
    {.name = "Setbtn",
     .kind = ControlKind::Button,
     .parent = "",
     .left = 3300,
     .top = 150,
     .width = 1200,
     .height = 420,
     .enabled = false,
     .text = "Compile"},
    {.name = "Text1",
     .kind = ControlKind::TextBox,
     .parent = "",
     .left = 3300,
     .top = 750,
     .width = 1200,
     .height = 315,
     .readOnly = true,
     .text = "C:\\x.ini"},
    {.name = "ProgressBar1",
     .kind = ControlKind::ProgressBar,
     .parent = "",
     .left = 150,
     .top = 1800,
     .width = 4350,
     .height = 300,
     .text = ""},
    {.name = "SSTab1",
     .kind = ControlKind::TabControl,
     .parent = "",
     .left = 150,
     .top = 2250,
     .width = 4350,
     .height = 1800,
     .text = ""},
    {.name = "Page0", .kind = ControlKind::TabPage, .parent = "SSTab1", .text = "COM"},
    {.name = "Label1",
     .kind = ControlKind::Label,
     .parent = "Page0",
     .left = 120,
     .top = 120,
     .width = 2000,
     .height = 300,
     .text = "Download information"},
    {.name = "Page1", .kind = ControlKind::TabPage, .parent = "SSTab1", .text = "About"},
    {.name = "Lan1StaColor",
     .kind = ControlKind::ColourBox,
     .parent = "Page1",
     .left = 120,
     .top = 120,
     .width = 300,
     .height = 300,
     .text = "Slot 1"},
    {.name = "Hidden1",
     .kind = ControlKind::Label,
     .parent = "",
     .left = 150,
     .top = 4200,
     .width = 1000,
     .height = 300,
     .visible = false,
     .text = "hidden"},
}};
// The window is resized so that its client area is this 4650-twip square, as the placement test
// checks.
constexpr forms::FormDescription kForm = {
    .name = "TestForm", .clientWidth = 4650, .clientHeight = 4650, .rows = kRows};

// The procedure forwards messages to this form. It is null until SetUp creates the form and again
// before the form is destroyed, so messages sent outside those points go to DefWindowProcW.
Win32Form* current = nullptr;

// The form gets the first chance at every message. When handleMessage returns true it has
// answered, and the answer is in result.
LRESULT CALLBACK testProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (current != nullptr && current->handleMessage(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// GetClassNameW truncates names longer than the buffer. 64 characters is ample for the classes
// compared here.
std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring windowText(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// The control's place in its parent's client area.
RECT placeOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // With a null source, screen coordinates are mapped into the parent's client area. The RECT is
    // treated as two POINTs: its top-left and bottom-right corners.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Every test gets a fresh window and form. TearDown clears current before it destroys the form, so
// no message reaches a freed form.
class FormBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const wchar_t* cls = RegisterWindowClass(L"FormBuilderTest", testProcedure, nullptr);
        // The 100 by 100 pixel size is only a start. The form sets the client size from its own
        // description.
        window = CreateWindowExW(0, cls, L"test", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                                 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // An ASSERT in SetUp ends the test when no window can be made.
        ASSERT_NE(window, nullptr) << "no window (is there a display?)";
        form = std::make_unique<Win32Form>(window, kForm);
        current = form.get();
    }
    void TearDown() override {
        current = nullptr;
        form.reset();
        if (window != nullptr) DestroyWindow(window);
    }
    // A twip is 1/1440 inch, so at 96 DPI 1500 twips come to 100 pixels.
    int px(int twips) const { return TwipsToPixels(twips, form->dpi()); }

    HWND window = nullptr;
    std::unique_ptr<Win32Form> form;
};

TEST_F(FormBuilderTest, EachKindBecomesItsNativeControlWithTheCaptionAsWindowText) {
    // For each row the test checks the window class, the style bits under the mask, the caption as
    // window text, and the ID lookup in both directions. A mask of 0 skips the style check.
    const struct {
        const char* name;
        const wchar_t* cls;
        LONG_PTR styleBits;
        LONG_PTR styleMask;
    } cases[] = {
        {"Frame1", L"Button", BS_GROUPBOX, BS_TYPEMASK},
        {"Option1", L"Button", BS_AUTORADIOBUTTON, BS_TYPEMASK},
        {"Check1", L"Button", BS_AUTOCHECKBOX, BS_TYPEMASK},
        {"Setbtn", L"Button", BS_PUSHBUTTON, BS_TYPEMASK},
        {"Combo1", L"ComboBox", CBS_DROPDOWNLIST, 3},
        {"Text1", L"Edit", ES_READONLY, ES_READONLY},
        {"ProgressBar1", L"msctls_progress32", 0, 0},
        {"SSTab1", L"SysTabControl32", 0, 0},
        {"Label1", L"Static", SS_LEFT, SS_TYPEMASK},
        {"Lan1StaColor", L"Static", SS_OWNERDRAW, SS_TYPEMASK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = form->control(c.name);
        ASSERT_NE(hwnd, nullptr);
        // Class names are compared without regard to case. On failure, the length of the reported
        // name is printed.
        EXPECT_EQ(_wcsicmp(className(hwnd).c_str(), c.cls), 0) << className(hwnd).size();
        EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & c.styleMask, c.styleBits);
        const ControlRow* row = forms::findRow(kForm, c.name);
        // Rows with empty text, such as the drop list, the progress bar and the tab control, skip
        // the caption check.
        if (!row->text.empty()) {
            // Widening each char on its own works because every caption here is ASCII.
            std::wstring expected(row->text.begin(), row->text.end());
            EXPECT_EQ(windowText(hwnd), expected);
        }
        EXPECT_EQ(GetDlgCtrlID(hwnd), form->id(c.name));
        EXPECT_EQ(form->nameOf(form->id(c.name)), c.name);
    }
    EXPECT_EQ(SendMessageW(form->control("Option1"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(form->control("Check1"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(form->control("Setbtn")));
    EXPECT_TRUE(IsWindowEnabled(form->control("Text1")));
    // Hidden1 is created, but without WS_VISIBLE.
    EXPECT_FALSE(GetWindowLongPtrW(form->control("Hidden1"), GWL_STYLE) & WS_VISIBLE);
    // An unknown name gives a null handle and ID 0.
    EXPECT_EQ(form->control("NoSuchControl"), nullptr);
    EXPECT_EQ(form->id("NoSuchControl"), 0);
}

TEST_F(FormBuilderTest, PlacesInTwipsAtTheWindowsDpiWithFramesAddingTheirOffset) {
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, px(4650));
    EXPECT_EQ(client.bottom, px(4650));

    const RECT button = placeOf(form->control("Setbtn"));
    EXPECT_EQ(GetParent(form->control("Setbtn")), window);
    EXPECT_EQ(button.left, px(3300));
    EXPECT_EQ(button.top, px(150));
    EXPECT_EQ(button.right - button.left, px(1200));
    EXPECT_EQ(button.bottom - button.top, px(420));

    // A frame holds no windows: its controls are the window's, placed over the frame.
    HWND option = form->control("Option1");
    EXPECT_EQ(GetParent(option), window);
    const RECT o = placeOf(option);
    // Frame1's left of 150 plus Option1's 150 gives 300 twips. The tops add up to 150 + 300 = 450.
    EXPECT_EQ(o.left, px(150 + 150));
    EXPECT_EQ(o.top, px(150 + 300));
    EXPECT_EQ(o.right - o.left, px(1500));
}

TEST_F(FormBuilderTest, PagesLieInTheTabControlAndOnlyTheSelectedOneShows) {
    HWND tabs = form->control("SSTab1");
    HWND page0 = form->control("Page0");
    HWND page1 = form->control("Page1");
    ASSERT_TRUE(tabs && page0 && page1);
    // Unlike a frame, a page is a real child window of the tab control, and the controls on a page
    // are the page's children.
    EXPECT_EQ(GetParent(page0), tabs);
    EXPECT_EQ(GetParent(form->control("Label1")), page0);
    // There is one tab per TabPage row, in row order, so item 1 is Page1 with the caption "About".
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    wchar_t caption[32] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = 32;
    SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(caption, L"About");
    EXPECT_TRUE(GetWindowLongPtrW(page0, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongPtrW(page1, GWL_STYLE) & WS_VISIBLE);

    // As a click on the second tab does: the selection moves, the tab control tells its parent.
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    // TCM_SETCURSEL alone sends no TCN_SELCHANGE, so the notification is built by hand from the
    // tab control's handle and ID. The form's WM_NOTIFY handling must then show the new page and
    // hide the old one.
    NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window, WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
    EXPECT_FALSE(GetWindowLongPtrW(page0, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongPtrW(page1, GWL_STYLE) & WS_VISIBLE);

    // The page's client area lies inside the tab control, under the tabs.
    RECT inside = placeOf(page0);
    // A top greater than 0 shows the page sits below the tab strip, not over it.
    EXPECT_GT(inside.top, 0);
    RECT tabClient{};
    GetClientRect(tabs, &tabClient);
    EXPECT_LE(inside.right, tabClient.right);
    EXPECT_LE(inside.bottom, tabClient.bottom);
}

TEST_F(FormBuilderTest, TextsOnAPageArePaintedOnThePagesBackgroundNotTheDialogGrey) {
    HWND label = form->control("Label1");
    HWND page = GetParent(label);
    HDC dc = GetDC(label);
    // Sent to the page, WM_CTLCOLORSTATIC must return the window-colour brush and set the DC's
    // background to the same colour, which GetBkColor reads back.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    EXPECT_EQ(brush, GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    ReleaseDC(label, dc);

    // On the window itself the dialog colour is answered.
    HWND frameText = form->control("Option1");
    dc = GetDC(frameText);
    LRESULT result = 0;
    // Option1's parent is the window itself, because frames hold no windows. So the form's own
    // handler answers, with the button-face brush.
    ASSERT_TRUE(form->handleMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(frameText), result));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(result), GetSysColorBrush(COLOR_BTNFACE));
    ReleaseDC(frameText, dc);
}

TEST_F(FormBuilderTest, ProgramDrawnBoxesAreDrawnByTheirPainter) {
    int calls = 0;
    RECT seen{};
    // The lambda captures by reference, so each call updates calls and seen in place.
    form->setPainter("Lan1StaColor", [&](HDC, const RECT& r) {
        ++calls;
        seen = r;
    });
    HWND box = form->control("Lan1StaColor");
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(box));
    item.hwndItem = box;
    item.hDC = GetDC(box);
    GetClientRect(box, &item.rcItem);
    // It comes through the page, as the control's own WM_DRAWITEM does.
    EXPECT_EQ(
        SendMessageW(GetParent(box), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)),
        TRUE);
    ReleaseDC(box, item.hDC);
    EXPECT_EQ(calls, 1);
    // rcItem comes from GetClientRect and starts at 0, so its right edge is the box width: 300
    // twips.
    EXPECT_EQ(seen.right, px(300));
}

// What a screen reader reads: the MSAA name of the control (MinGW's IID_IAccessible symbol is
// wrong in some versions, so the identifier is spelt out here).
std::wstring accessibleName(HWND hwnd) {
    static const GUID iidAccessible = {
        0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    IAccessible* object = nullptr;
    // Asking for OBJID_CLIENT gets the control's client object. A failure or a null object yields
    // a marker text that no caption can equal.
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), iidAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return L"<no object>";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    // CHILDID_SELF asks for the object's own name, not the name of a child element.
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"<no name>";
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        result = name;
        // The caller owns the returned BSTR, so it is freed once copied.
        SysFreeString(name);
    }
    object->Release();
    return result;
}

TEST_F(FormBuilderTest, ScreenReadersReadEachControlsCaption) {
    // The accessibility calls need COM set up on this thread, and it is released after the loop.
    CoInitialize(nullptr);
    for (const char* name : {"Frame1", "Option1", "Check1", "Setbtn", "Label1"}) {
        const ControlRow* row = forms::findRow(kForm, name);
        EXPECT_EQ(accessibleName(form->control(name)),
                  std::wstring(row->text.begin(), row->text.end()))
            << name;
    }
    CoUninitialize();
}

// The icon is drawn with GDI, which leaves alpha at 0: the corners must come out transparent
// and the unit opaque, at every size asked for.
TEST(ProgramIcon, IsOpaqueOnTheUnitAndTransparentAroundIt) {
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        HICON icon = MakeProgramIcon(size);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = size;
        // A negative height asks for rows top-down, so y * size + x indexes from the top-left
        // corner.
        header.bmiHeader.biHeight = -size;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        std::vector<uint32_t> pixels(static_cast<size_t>(size * size));
        HDC dc = GetDC(nullptr);
        // GetDIBits returns the number of scan lines copied, so success means all size rows were
        // copied.
        ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &header,
                            DIB_RGB_COLORS),
                  size);
        ReleaseDC(nullptr, dc);
        // In a 32-bit pixel, alpha is the top byte.
        auto alpha = [&](int x, int y) { return pixels[static_cast<size_t>(y * size + x)] >> 24; };
        EXPECT_EQ(alpha(0, 0), 0u);
        EXPECT_EQ(alpha(size - 1, 0), 0u);
        EXPECT_EQ(alpha(0, size - 1), 0u);
        // For 32 pixels this checks column 8 of row 16.
        EXPECT_EQ(alpha(size / 4, size / 2), 255u);  // the display
        int opaque = 0;
        for (uint32_t p : pixels) opaque += (p >> 24) == 255 ? 1 : 0;
        // More than half of the pixels must be opaque, but not all of them. For 16 pixels that
        // means over 128 and under 256.
        EXPECT_GT(opaque, size * size / 2);
        EXPECT_LT(opaque, size * size);
        // GetIconInfo hands back bitmaps that the caller must delete.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace
}  // namespace tabsend::win32ui
