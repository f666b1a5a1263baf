/*
 * Shows a topmost busy popup built from the LanSetNotifySpanForm rows through a Win32Form, and
 * keeps its status line, bar and position up to date. The window procedure stores the object
 * pointer at WM_NCCREATE, clears it and window_ at WM_NCDESTROY, and passes everything else to
 * handle. handle refuses closing and activation, lays out again after a DPI change, and otherwise
 * hands messages to the form. The bar's width lives in barTwips_; setBarWidth, close and DPI
 * changes all resize Image1 through placeBar.
 */
#include "win32/tabsend/BusyNoticeWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "forms/tabsend/TabsendForms.h"
#include "win32/tabsend/Logo.h"
#include "win32/ui/FormBuilder.h"
#include "win32/ui/Text.h"

namespace tabsend {

namespace {

// A name of its own: a window class registered first under a name keeps its procedure.
constexpr wchar_t kClassName[] = L"TabsendLanSetNotifySpan";
// Subclass identifier for the track; trackProcedure removes the subclass under the id it was
// called with.
constexpr UINT_PTR kTrackSubclass = 1;

// The result of findRow is dereferenced unchecked, so callers pass only names that are rows of the
// form.
const forms::ControlRow& noticeRow(std::string_view name) {
    return *forms::findRow(forms::LanSetNotifySpanForm(), name);
}

// The brush is created and deleted on each call, so no GDI object outlives the paint request.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The bar lies inside the track, a static control that does not pass its children's
// drawing requests on: the track hands them to the notice window, which draws the bar.
LRESULT CALLBACK trackProcedure(HWND track, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR notice) {
    switch (message) {
        case WM_DRAWITEM:
            // The notice window's handle passes WM_DRAWITEM to the form, where the painters set in
            // the constructor draw the bar.
            return SendMessageW(reinterpret_cast<HWND>(notice), message, wParam, lParam);
        case WM_NCDESTROY:
            // WM_NCDESTROY is the track's last message, so the subclass is removed before the
            // window is gone.
            RemoveWindowSubclass(track, trackProcedure, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(track, message, wParam, lParam);
}

}  // namespace

BusyNoticeWindow::BusyNoticeWindow() {
    const wchar_t* cls = win32ui::RegisterWindowClass(kClassName, procedure, nullptr);
    // A fixed thin border and nothing else: no caption, no close box, no system menu.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, L"LanSetNotifySpan",
                              WS_POPUP | WS_BORDER, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    // If creation fails, form_ stays null: control() then returns null and every public method
    // does nothing.
    if (window_ == nullptr) return;
    // Messages arriving during CreateWindowExW find form_ still null and get default handling.
    form_ = std::make_unique<win32ui::Win32Form>(window_, forms::LanSetNotifySpanForm());

    form_->setPainter("imgLogo", [](HDC dc, const RECT& r) {
        fill(dc, r, GetSysColor(COLOR_BTNFACE));
        DrawLogo(dc, r);
    });
    form_->setPainter("Picture1", [](HDC dc, const RECT& r) {
        fill(dc, r, static_cast<COLORREF>(noticeRow("Picture1").backColour));
    });
    form_->setPainter("Image1", [](HDC dc, const RECT& r) {
        fill(dc, r, static_cast<COLORREF>(noticeRow("Image1").backColour));
    });
    if (HWND track = form_->control("Picture1")) {
        // WS_CLIPCHILDREN keeps the track's own painting from covering its child, the bar Image1.
        SetWindowLongPtrW(track, GWL_STYLE, GetWindowLongPtrW(track, GWL_STYLE) | WS_CLIPCHILDREN);
        SetWindowSubclass(track, trackProcedure, kTrackSubclass,
                          reinterpret_cast<DWORD_PTR>(window_));
    }
    if (HWND label = form_->control("Label1")) {
        // SS_CENTERIMAGE centres the label's text vertically.
        SetWindowLongPtrW(label, GWL_STYLE, GetWindowLongPtrW(label, GWL_STYLE) | SS_CENTERIMAGE);
    }
    // barTwips_ is still 0 here, so the bar starts with zero width.
    placeBar();
    // Kept above all other windows, in its place and size.
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    centreOnScreen();
}

BusyNoticeWindow::~BusyNoticeWindow() {
    // DestroyWindow leads to WM_NCDESTROY, which sets window_ to null; the form is released only
    // after its window is gone.
    if (window_ != nullptr) DestroyWindow(window_);
    form_.reset();
}

LRESULT CALLBACK BusyNoticeWindow::procedure(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<BusyNoticeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Clearing window_ keeps the destructor and the public methods from using a destroyed handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self != nullptr) self->window_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (self == nullptr || self->form_ == nullptr) {
        // WM_CLOSE is refused even before the form exists.
        return message == WM_CLOSE ? 0 : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT BusyNoticeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Only the callers close the notice (close()); the window manager cannot.
            return 0;
        case WM_MOUSEACTIVATE:
            // A click on the notice leaves the keyboard where it was.
            return MA_NOACTIVATE;
        case WM_DPICHANGED: {
            LRESULT result = 0;
            // The form handles the DPI change first, so that placeBar and centreOnScreen work with
            // the window as the form has resized it.
            form_->handleMessage(message, wParam, lParam, result);
            placeBar();
            centreOnScreen();
            return result;
        }
        default:
            break;
    }
    LRESULT result = 0;
    if (form_->handleMessage(message, wParam, lParam, result)) return result;
    return DefWindowProcW(window_, message, wParam, lParam);
}

HWND BusyNoticeWindow::control(const char* name) const {
    return form_ != nullptr ? form_->control(name) : nullptr;
}

void BusyNoticeWindow::centreOnScreen() {
    if (window_ == nullptr) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // If the monitor cannot be queried, the window stays where it is.
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    RECT mine{};
    GetWindowRect(window_, &mine);
    const RECT& screen = monitor.rcMonitor;
    // Example: a monitor 1920 pixels wide starting at 0 and a window 400 wide give x = 760.
    const int x = screen.left + ((screen.right - screen.left) - (mine.right - mine.left)) / 2;
    const int y = screen.top + ((screen.bottom - screen.top) - (mine.bottom - mine.top)) / 2;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BusyNoticeWindow::placeBar() {
    HWND bar = control("Image1");
    if (bar == nullptr) return;
    // The bar keeps its full width; the track, its parent window, cuts it at its right end.
    const forms::ControlRow& row = noticeRow("Image1");
    // A negative width is placed as 0. The bar's pixel size comes from its row and barTwips_ on
    // each call.
    MoveWindow(bar, form_->px(row.left), form_->px(row.top), form_->px(std::max(barTwips_, 0)),
               form_->px(row.height), TRUE);
}

void BusyNoticeWindow::paintNow() {
    // RDW_UPDATENOW paints before returning, so the notice shows its state even while the caller
    // does not return to its message loop.
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void BusyNoticeWindow::show() {
    if (window_ == nullptr) return;
    // A notice that is already visible is not moved again.
    if (!IsWindowVisible(window_)) centreOnScreen();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    paintNow();
}

void BusyNoticeWindow::setLine(const std::string& text) {
    if (HWND label = control("Label1")) SetWindowTextW(label, win32ui::Widen(text).c_str());
}

std::string BusyNoticeWindow::line() const {
    HWND label = control("Label1");
    if (label == nullptr) return {};
    const int length = GetWindowTextLengthW(label);
    // One extra character leaves room for the terminating null. The text is then cut to the length
    // actually copied, which is never less than 0.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(label, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return win32ui::Narrow(text);
}

void BusyNoticeWindow::setBarWidth(int twips) {
    barTwips_ = twips;
    placeBar();
}

void BusyNoticeWindow::repaint() {
    if (window_ != nullptr && IsWindowVisible(window_)) paintNow();
}

void BusyNoticeWindow::close() {
    // Closing a hidden notice does nothing, so its line and bar are not reset.
    if (window_ == nullptr || !IsWindowVisible(window_)) return;
    ShowWindow(window_, SW_HIDE);
    // The next show opens the notice as new: an empty line and no bar.
    setLine("");
    setBarWidth(0);
}

}  // namespace tabsend
