/*
 * Builds and runs the About tab inside a page window owned by the caller. The constructor has
 * Win32Form create every About row except Text7, makes Text7 itself as a read-only multi-line edit
 * box, fills the labels, and subclasses both the page and the Label12 link. layout redoes the
 * form, remakes the link font at the form's DPI and calls placeStretched to fit the labels,
 * Frame15 and Text7 to the page. The page subclass keeps draw, colour and command messages of its
 * own controls on the page. The link subclass shows the pointer read from the cursor file and
 * opens the web address on a click.
 */
#include "win32/tabsend/AboutPage.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "forms/tabsend/TabsendForms.h"
#include "win32/tabsend/Logo.h"
#include "win32/ui/FormBuilder.h"
#include "win32/ui/Text.h"

namespace tabsend {

namespace {

using forms::ControlRow;

constexpr UINT_PTR kPageSubclass = 0x4142;  // "AB"
constexpr UINT_PTR kLinkSubclass = 0x4143;
// Control identifiers of the page, apart from those of the main window's own rows.
constexpr int kFirstId = 7000;
// Text7's id sits 100 above kFirstId, above the ids that ControlId derives from row positions
// while there are fewer than 100 rows.
constexpr int kText7Id = kFirstId + 100;
// A pointer file larger than this is not a cursor: it is not read (it would be read again
// at every mouse move).
constexpr LONGLONG kMaxCursorFileBytes = 1 << 20;
// The link's text colour: a plain link blue (the system's hot-tracking colour is not always
// one: some themes make it a pale grey).
constexpr COLORREF kLinkColour = RGB(0x00, 0x46, 0xC8);

const ControlRow& aboutRow(std::string_view name) {
    // Every name passed here must be an About row, because the result of findRow is dereferenced
    // as it is.
    return *forms::findRow(forms::AboutTabForm(), name);
}

// The About tab's rows without Text7: the legal text needs a multi-line edit box, made here.
const forms::FormDescription& rowsBuiltByForm() {
    // Both the row list and the description are statics, built on the first call.
    static const std::vector<ControlRow> rows = [] {
        std::vector<ControlRow> r;
        for (const ControlRow& row : forms::AboutTabForm().rows) {
            if (row.name != "Text7") r.push_back(row);
        }
        return r;
    }();
    static const forms::FormDescription form{forms::AboutTabForm().name,
                                             forms::AboutTabForm().clientWidth,
                                             forms::AboutTabForm().clientHeight, rows};
    return form;
}

void openWithShell(HWND owner, const std::wstring& address) {
    // The browser starts on its own; whether it could is not looked at.
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The pointer stored in `path`, or null when the file is missing, too large or cannot be
// read as a cursor or icon.
HCURSOR loadPointer(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A missing file, or one whose attributes cannot be read, gives null.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return nullptr;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
    // The high and low halves are joined: high 1 and low 0 give 4294967296 bytes.
    const LONGLONG size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) |
                          static_cast<LONGLONG>(data.nFileSizeLow);
    // The limit is 1 << 20 = 1048576 bytes, so a 2 MB file is refused before LoadCursorFromFileW
    // reads it.
    if (size > kMaxCursorFileBytes) return nullptr;
    return LoadCursorFromFileW(path.c_str());
}

std::wstring withCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // The edit box breaks lines only at CR LF. A lone LF gets a CR, and an existing CR LF is
        // kept as it is: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

}  // namespace

const std::string& AboutPage::RightsNotice() {
    static const std::string text = "\u00a9 2026 DEX Language Tool team. All rights reserved.";
    return text;
}

const std::string& AboutPage::WebAddress() {
    static const std::string address = "https://www.dex-language-tool.example/";
    return address;
}

AboutPage::AboutPage(HWND page, std::wstring programDir, std::string versionLabel, Opener opener)
    : page_(page), opener_(opener ? std::move(opener) : Opener(openWithShell)) {
    // A folder "dir" becomes "dir\" before kLinkCursorFile is added. An empty folder leaves the
    // bare file name, which is then taken relative to the working folder.
    if (!programDir.empty() && programDir.back() != L'\\' && programDir.back() != L'/') {
        programDir += L'\\';
    }
    cursorPath_ = programDir + kLinkCursorFile;

    // The page keeps the size its tab control gives it.
    RECT pageRect{};
    GetClientRect(page_, &pageRect);
    // Whatever size building the form leaves the page at, SetWindowPos gives it back the size read
    // just before.
    inLayout_ = true;
    form_ = std::make_unique<win32ui::Win32Form>(page_, rowsBuiltByForm(), kFirstId);
    SetWindowPos(page_, nullptr, 0, 0, pageRect.right, pageRect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    inLayout_ = false;

    // Text7 starts with zero size; placeStretched later gives it its place inside Frame15.
    text7_ =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                            ES_READONLY | ES_AUTOVSCROLL,
                        0, 0, 0, 0, page_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kText7Id)),
                        GetModuleHandleW(nullptr), nullptr);

    // The painter fills with the window colour before drawing the logo, so earlier pixels do not
    // show through.
    form_->setPainter("Picture2", [](HDC dc, const RECT& r) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        DrawLogo(dc, r);
    });
    const auto setText = [this](std::string_view name, const std::string& utf8) {
        if (HWND hwnd = control(name)) SetWindowTextW(hwnd, win32ui::Widen(utf8).c_str());
    };
    setText("Picture2", "DEX Language Tool logo");
    setText("Label10", versionLabel);
    setText("Label11", RightsNotice());
    setText("Label12", WebAddress());

    // this travels as the subclass data, so the object must outlive both subclasses; the
    // destructor removes them first.
    SetWindowSubclass(page_, pageProcedure, kPageSubclass, reinterpret_cast<DWORD_PTR>(this));
    HWND link = control("Label12");
    if (link != nullptr) {
        SetWindowSubclass(link, linkProcedure, kLinkSubclass, reinterpret_cast<DWORD_PTR>(this));
        // The address again as the link's tooltip.
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        if (tooltip_ != nullptr) {
            std::wstring address = win32ui::Widen(WebAddress());
            TTTOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            // TTF_IDISHWND makes uId the link's window, and TTF_SUBCLASS lets the tooltip watch
            // that window's mouse messages itself.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = page_;
            tool.uId = reinterpret_cast<UINT_PTR>(link);
            tool.lpszText = address.data();
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    // This runs after the subclasses are installed; inLayout_ keeps the resizing inside layout
    // from re-entering placeStretched through WM_SIZE.
    layout();
}

AboutPage::~AboutPage() {
    // The subclasses are removed first, so no message reaches the object while its parts are being
    // released.
    if (HWND link = control("Label12")) RemoveWindowSubclass(link, linkProcedure, kLinkSubclass);
    RemoveWindowSubclass(page_, pageProcedure, kPageSubclass);
    if (tooltip_ != nullptr) DestroyWindow(tooltip_);
    if (text7_ != nullptr && IsWindow(text7_)) DestroyWindow(text7_);
    if (linkCursor_ != nullptr) {
        // If the link pointer is showing, the arrow is set first, so the cursor being destroyed is
        // never the current one.
        if (GetCursor() == linkCursor_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        DestroyCursor(linkCursor_);
    }
    if (linkFont_ != nullptr) {
        // The link is told to drop its font before the font is deleted.
        if (HWND link = control("Label12")) SendMessageW(link, WM_SETFONT, 0, FALSE);
        DeleteObject(linkFont_);
    }
    form_.reset();
}

HWND AboutPage::control(std::string_view name) const {
    // Text7 is not a form row, so it is answered from text7_.
    if (name == "Text7") return text7_;
    return form_ != nullptr ? form_->control(name) : nullptr;
}

int AboutPage::ControlId(std::string_view name) {
    // Ids follow row positions: the third row of rowsBuiltByForm gives kFirstId + 2 = 7002. An
    // unknown name gives 0.
    if (name == "Text7") return kText7Id;
    const auto& rows = rowsBuiltByForm().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name) return kFirstId + static_cast<int>(i);
    }
    return 0;
}

bool AboutPage::ownsControl(int id) const {
    // pageProcedure uses this test to keep WM_DRAWITEM and WM_COMMAND for the page's own controls.
    return id == kText7Id || (form_ != nullptr && !form_->nameOf(id).empty());
}

void AboutPage::setLegalText(const std::string& utf8) {
    if (text7_ != nullptr) SetWindowTextW(text7_, withCrLf(win32ui::Widen(utf8)).c_str());
}

void AboutPage::setFrame15Caption(const std::string& utf8) {
    if (HWND frame = control("Frame15")) SetWindowTextW(frame, win32ui::Widen(utf8).c_str());
}

void AboutPage::makeLinkFont() {
    // Tahoma 9 pt, underlined, at the page's DPI.
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
    // 9 pt is 9/72 inch, so MulDiv gives 12 pixels at 96 dpi and 18 at 144 dpi. The height is
    // negated to mean character height.
    linkFont_ =
        CreateFontW(-MulDiv(9, static_cast<int>(form_->dpi()), 72), 0, 0, 0, FW_NORMAL, FALSE, TRUE,
                    FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
}

void AboutPage::layout() {
    if (form_ == nullptr) return;
    RECT pageRect{};
    GetClientRect(page_, &pageRect);
    inLayout_ = true;
    form_->layout();
    SetWindowPos(page_, nullptr, 0, 0, pageRect.right, pageRect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    inLayout_ = false;
    // The font is remade before placeStretched, which measures the link's text with linkFont_.
    makeLinkFont();
    if (HWND link = control("Label12")) {
        SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
    }
    if (text7_ != nullptr) {
        // Text7 takes the font that the form layout gave Label10.
        const auto font = SendMessageW(control("Label10"), WM_GETFONT, 0, 0);
        SendMessageW(text7_, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    }
    placeStretched();
}

// The labels right of the logo and Frame15 stretch to the page's right margin, Frame15 to
// its bottom; Text7 fills Frame15 inside its margin.
void AboutPage::placeStretched() {
    if (form_ == nullptr) return;
    RECT page{};
    GetClientRect(page_, &page);
    const auto px = [this](int twips) { return form_->px(twips); };
    // The logo's left offset serves as the page margin on every side.
    const int margin = px(aboutRow("Picture2").left);
    for (std::string_view name : {"Label10", "Label11", "Label12"}) {
        HWND label = control(name);
        if (label == nullptr) continue;
        const ControlRow& row = aboutRow(name);
        const int x = px(row.left);
        // Example: a page 500 wide, a label at x = 120 and a margin of 12 give a width of 368. A
        // page too narrow for that gives 0.
        int width = std::max(static_cast<int>(page.right) - x - margin, 0);
        int height = px(row.height);
        if (name == "Label12") {
            // The link is only as wide as its address, so the pointer and the click belong
            // to the text.
            HDC dc = GetDC(label);
            HGDIOBJ old = SelectObject(dc, linkFont_);
            // Only the first 255 characters of the address are measured.
            wchar_t text[256] = {};
            const int length = GetWindowTextW(label, text, 256);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text, length, &extent);
            SelectObject(dc, old);
            ReleaseDC(label, dc);
            // The link is cut to its text width plus 2 pixels, and its height grows to at least
            // the text's height.
            width = std::min(width, static_cast<int>(extent.cx) + 2);
            height = std::max(height, static_cast<int>(extent.cy));
        }
        MoveWindow(label, x, px(row.top), width, height, TRUE);
    }
    const ControlRow& frameRow = aboutRow("Frame15");
    const int frameX = px(frameRow.left);
    const int frameY = px(frameRow.top);
    // Frame15 spans the page minus a margin on each side. Its height reaches the page bottom less
    // a margin, but never goes below px(1800), so on a short page it runs past the bottom.
    const int frameW = std::max(static_cast<int>(page.right) - 2 * margin, 0);
    const int frameH = std::max(static_cast<int>(page.bottom) - frameY - margin, px(1800));
    if (HWND frame = control("Frame15")) MoveWindow(frame, frameX, frameY, frameW, frameH, TRUE);
    if (text7_ != nullptr) {
        const ControlRow& textRow = aboutRow("Text7");
        const int inset = px(textRow.left);
        // Below the frame's caption, whatever the font's height.
        int captionHeight = 0;
        if (HWND frame = control("Frame15")) {
            HDC dc = GetDC(frame);
            HGDIOBJ old =
                SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(frame, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(frame, dc);
            captionHeight = metrics.tmHeight;
        }
        // Text7 starts at its row's top, or lower if that is needed to clear the caption height
        // plus px(60).
        const int top = std::max(px(textRow.top), captionHeight + px(60));
        // Example: frameW 476 with an inset of 10 gives a width of 456; frameH 300 with a top of
        // 30 gives a height of 260.
        MoveWindow(text7_, frameX + inset, frameY + top, std::max(frameW - 2 * inset, 0),
                   std::max(frameH - top - inset, 0), TRUE);
    }
    // The whole page is repainted, because labels and the frame have moved.
    InvalidateRect(page_, nullptr, TRUE);
}

void AboutPage::pointAtLink() {
    // The file is read again at every move: the pointer is whatever the file holds now.
    HCURSOR loaded = loadPointer(cursorPath_);
    // A missing or unreadable file shows the arrow. linkCursor_ then becomes null, so WM_SETCURSOR
    // also shows the arrow.
    SetCursor(loaded != nullptr ? loaded : LoadCursorW(nullptr, IDC_ARROW));
    // The old pointer is destroyed only after the new one has been made current.
    if (linkCursor_ != nullptr) DestroyCursor(linkCursor_);
    linkCursor_ = loaded;
}

void AboutPage::openLink() {
    // The root window is passed as owner of whatever the opener shows.
    opener_(GetAncestor(page_, GA_ROOT), win32ui::Widen(WebAddress()));
}

LRESULT CALLBACK AboutPage::pageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<AboutPage*>(data);
    switch (message) {
        case WM_DRAWITEM: {
            // The logo is drawn here; the main window does not know the page's controls.
            if (!self->ownsControl(static_cast<int>(wParam))) break;
            LRESULT result = 0;
            self->form_->handleMessage(message, wParam, lParam, result);
            return TRUE;
        }
        case WM_COMMAND:
            // Notifications of the page's own controls stay on the page.
            if (lParam != 0 && self->ownsControl(LOWORD(wParam))) return 0;
            break;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == self->control("Label12")) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                // The link is drawn in link blue on the window colour. The brush returned is a
                // system brush, so it is not deleted.
                SetTextColor(dc, kLinkColour);
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_SIZE:
            // While layout is resizing the page, its own call to placeStretched does the placing.
            if (!self->inLayout_) self->placeStretched();
            break;
        case WM_NCDESTROY:
            // The subclass is removed when the page window goes, so it never outlives the window.
            RemoveWindowSubclass(hwnd, pageProcedure, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK AboutPage::linkProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<AboutPage*>(data);
    switch (message) {
        case WM_SETCURSOR:
            // Only the link's client area gets the link pointer; other hit areas take the default.
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(self->linkCursor_ != nullptr ? self->linkCursor_
                                                       : LoadCursorW(nullptr, IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            self->pointAtLink();
            return 0;
        case WM_LBUTTONDOWN:
            self->linkPressed_ = true;
            // Capturing the mouse makes the button-up arrive here even when the button is released
            // outside the link.
            SetCapture(hwnd);
            return 0;
        case WM_LBUTTONUP: {
            const bool pressed = self->linkPressed_;
            self->linkPressed_ = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            RECT client{};
            GetClientRect(hwnd, &client);
            // The short casts keep points left of or above the link negative, so PtInRect rejects
            // them. The link opens only when it was pressed here and released inside.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (pressed && PtInRect(&client, at)) self->openLink();
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture, for example to another window, cancels the press.
            self->linkPressed_ = false;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, linkProcedure, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace tabsend
