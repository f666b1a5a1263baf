#include "win32/ui/FormBuilder.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/ui/Dpi.h"
#include "win32/ui/Text.h"

namespace tabsend::win32ui {

using forms::ControlKind;
using forms::ControlRow;

namespace {

void initCommonControls() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}

// Pages lie on the tab control, whose notifications do not go further: a page passes its
// controls' notifications on to the top-level window, and paints its texts on its own
// (white) background rather than the dialog grey.
LRESULT CALLBACK pageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return SendMessageW(GetAncestor(page, GA_ROOT), message, wParam, lParam);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        default:
            return DefWindowProcW(page, message, wParam, lParam);
    }
}

// A picture box that holds controls (a box drawn by the program with buttons and a bar in it)
// is a static control, which keeps its children's notifications to itself: they are passed
// on to the window the box lies in, as a page does, and so reach the top-level window.
LRESULT CALLBACK containerProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return SendMessageW(GetParent(box), message, wParam, lParam);
        default:
            return DefSubclassProc(box, message, wParam, lParam);
    }
}

struct ClassFor {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

ClassFor classFor(const ControlRow& row) {
    switch (row.kind) {
        case ControlKind::Frame:
            return {L"BUTTON", BS_GROUPBOX, 0};
        case ControlKind::Label:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        case ControlKind::Button:
            return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::TextBox:
            return {
                L"EDIT",
                static_cast<DWORD>(ES_AUTOHSCROLL | WS_TABSTOP | (row.readOnly ? ES_READONLY : 0)),
                WS_EX_CLIENTEDGE};
        case ControlKind::DropList:
            return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
        case ControlKind::Option:
            return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
        case ControlKind::CheckBox:
            return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        case ControlKind::TabControl:
            return {WC_TABCONTROLW, WS_TABSTOP, 0};
        case ControlKind::TabPage:
            return {PageClassName(), 0, WS_EX_CONTROLPARENT};
        case ControlKind::ProgressBar:
            return {PROGRESS_CLASSW, 0, 0};
        case ControlKind::Picture:
        case ControlKind::ColourBox:
            return {L"STATIC", SS_OWNERDRAW, 0};
        case ControlKind::Link:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0};
    }
    return {L"STATIC", SS_LEFT, 0};
}

}  // namespace

const wchar_t* PageClassName() {
    static const wchar_t* name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = pageProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = L"TabsendFormPage";
        RegisterClassExW(&wc);
        return L"TabsendFormPage";
    }();
    return name;
}

const wchar_t* RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);  // a second registration of the name fails harmlessly
    return name;
}

void CentreOver(HWND window, HWND over) {
    RECT mine{};
    GetWindowRect(window, &mine);
    RECT area{};
    if (over != nullptr) {
        GetWindowRect(over, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    const int w = mine.right - mine.left;
    const int h = mine.bottom - mine.top;
    const int x = area.left + ((area.right - area.left) - w) / 2;
    const int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RunModal(HWND dialog, HWND owner) {
    if (owner != nullptr) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (IsWindow(dialog)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit while the dialog is up ends the dialog; the quit goes on to the caller.
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            DestroyWindow(dialog);
            break;
        }
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    if (quit) PostQuitMessage(quitCode);
}

Win32Form::Win32Form(HWND window, const forms::FormDescription& form, int firstId)
    : window_(window), form_(form) {
    initCommonControls();
    dpi_ = WindowDpi(window_);
    int nextId = firstId;
    for (const ControlRow& row : form_.rows) {
        const ClassFor c = classFor(row);
        DWORD style = WS_CHILD | c.style;
        if (row.visible && row.kind != ControlKind::TabPage) style |= WS_VISIBLE;
        if (!row.enabled) style |= WS_DISABLED;
        const std::wstring text = Widen(row.text);
        HWND hwnd = CreateWindowExW(c.exStyle, c.name, text.c_str(), style, 0, 0, 0, 0, hostOf(row),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId)),
                                    GetModuleHandleW(nullptr), nullptr);
        controls_.push_back({&row, hwnd, nextId});
        ++nextId;
        if (hwnd == nullptr) continue;
        switch (row.kind) {
            case ControlKind::Option:
            case ControlKind::CheckBox:
                SendMessageW(hwnd, BM_SETCHECK, row.checked ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case ControlKind::TabPage: {
                // One tab per page, in row order, captioned with the page's text.
                HWND tabs = hostOf(row);
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                std::wstring caption = text;
                item.pszText = caption.data();
                const auto count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
                SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(count),
                             reinterpret_cast<LPARAM>(&item));
                break;
            }
            default:
                break;
        }
    }
    for (const Control& c : controls_) {
        if (c.hwnd == nullptr || c.row->kind != ControlKind::Picture) continue;
        const bool holdsControls =
            std::any_of(form_.rows.begin(), form_.rows.end(),
                        [&](const ControlRow& r) { return r.parent == c.row->name; });
        if (holdsControls) SetWindowSubclass(c.hwnd, containerProcedure, 1, 0);
    }
    layout();
    for (const Control& c : controls_) {
        if (c.row->kind == ControlKind::TabControl) showSelectedPage(c.hwnd);
    }
}

Win32Form::~Win32Form() {
    if (font_ != nullptr) DeleteObject(font_);
}

HWND Win32Form::control(std::string_view name) const {
    for (const Control& c : controls_) {
        if (c.row->name == name) return c.hwnd;
    }
    return nullptr;
}

int Win32Form::id(std::string_view name) const {
    for (const Control& c : controls_) {
        if (c.row->name == name) return c.id;
    }
    return 0;
}

std::string_view Win32Form::nameOf(int controlId) const {
    for (const Control& c : controls_) {
        if (c.id == controlId) return c.row->name;
    }
    return {};
}

int Win32Form::px(int twips) const {
    return TwipsToPixels(twips, dpi_);
}

void Win32Form::setPainter(std::string_view name, Painter painter) {
    painters_[std::string(name)] = std::move(painter);
    if (HWND hwnd = control(name)) InvalidateRect(hwnd, nullptr, TRUE);
}

// The window a row's control is created in: frames hold no windows of their own.
HWND Win32Form::hostOf(const ControlRow& row) const {
    const ControlRow* parent = forms::findRow(form_, row.parent);
    while (parent != nullptr && parent->kind == ControlKind::Frame) {
        parent = forms::findRow(form_, parent->parent);
    }
    if (parent == nullptr) return window_;
    HWND hwnd = control(parent->name);
    return hwnd != nullptr ? hwnd : window_;
}

// Where a row's twips count from, inside its host window: the frames it lies in add up.
POINT Win32Form::offsetOf(const ControlRow& row) const {
    POINT at{0, 0};
    for (const ControlRow* p = forms::findRow(form_, row.parent);
         p != nullptr && p->kind == ControlKind::Frame; p = forms::findRow(form_, p->parent)) {
        at.x += p->left;
        at.y += p->top;
    }
    return at;
}

void Win32Form::makeFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW face = metrics.lfMessageFont;
    // The system gives the font at the system DPI; scale it to the window's.
    HDC screen = GetDC(nullptr);
    const int systemDpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    face.lfHeight = MulDiv(face.lfHeight, static_cast<int>(dpi_), systemDpi > 0 ? systemDpi : 96);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = CreateFontIndirectW(&face);
}

void Win32Form::layout() {
    dpi_ = WindowDpi(window_);
    makeFont();
    const SIZE outer = OuterSizeForClient(window_, px(form_.clientWidth), px(form_.clientHeight));
    SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Control& c : controls_) {
        if (c.hwnd == nullptr) continue;
        SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        const ControlRow& row = *c.row;
        if (row.kind == ControlKind::TabPage) {
            HWND tabs = GetParent(c.hwnd);
            RECT inside{};
            GetClientRect(tabs, &inside);
            SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
            MoveWindow(c.hwnd, inside.left, inside.top, inside.right - inside.left,
                       inside.bottom - inside.top, TRUE);
            continue;
        }
        const POINT at = offsetOf(row);
        int height = px(row.height);
        if (row.kind == ControlKind::DropList) {
            // A combo box's window height includes its dropped-down list; the closed box
            // takes the height its font gives it.
            height += px(1800);
        }
        MoveWindow(c.hwnd, px(at.x + row.left), px(at.y + row.top), px(row.width), height, TRUE);
    }
    InvalidateRect(window_, nullptr, TRUE);
}

bool Win32Form::showPage(std::string_view tabControl, int index) {
    HWND tabs = control(tabControl);
    if (tabs == nullptr || index < 0 ||
        index >= static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0))) {
        return false;
    }
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    showSelectedPage(tabs);
    return true;
}

void Win32Form::showSelectedPage(HWND tabs) {
    const auto selected = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    int index = 0;
    for (const Control& c : controls_) {
        if (c.row->kind != ControlKind::TabPage || GetParent(c.hwnd) != tabs) continue;
        ShowWindow(c.hwnd, index == selected && c.row->visible ? SW_SHOW : SW_HIDE);
        ++index;
    }
}

bool Win32Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const std::string_view name = nameOf(static_cast<int>(item->CtlID));
            const auto it = painters_.find(name);
            if (name.empty() || it == painters_.end()) return false;
            it->second(item->hDC, item->rcItem);
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            return true;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
            showSelectedPage(header->hwndFrom);
            result = 0;
            return false;  // the window may want to know too
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            layout();
            result = 0;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tabsend::win32ui
