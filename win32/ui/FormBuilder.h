#pragma once
// Builds a window's native controls from its rows (forms/FormRows.h): one control per row,
// placed in twips scaled by the window's DPI, with the row's text as window text so that
// screen readers read it (MSAA takes a control's name from its window text). The window's
// own procedure hands its messages to handleMessage first: that draws the program-drawn
// pictures, paints static texts on the background they lie on, switches tab pages and
// follows a DPI change.
//
// Frames are drawn as group boxes; the controls of a frame are its siblings, placed over it,
// so that their notifications reach the window. Tab pages are windows of their own inside
// the tab control that pass their controls' notifications on to the top-level window.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "forms/FormRows.h"

namespace tabsend::win32ui {

// Draws a program-drawn control (Picture, ColourBox) into its client rectangle.
using Painter = std::function<void(HDC dc, const RECT& client)>;

class Win32Form {
  public:
    // Creates the controls of `form` inside `window`; control identifiers run from `firstId`
    // in row order. The window is given the form's client size at its DPI.
    Win32Form(HWND window, const forms::FormDescription& form, int firstId = 1000);
    ~Win32Form();
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    HWND window() const { return window_; }
    // The control of the row `name`, or null.
    HWND control(std::string_view name) const;
    // The control identifier of the row `name` (its WM_COMMAND identifier), or 0.
    int id(std::string_view name) const;
    // The row name of a control identifier ("" if none).
    std::string_view nameOf(int id) const;
    unsigned dpi() const { return dpi_; }
    int px(int twips) const;

    void setPainter(std::string_view name, Painter painter);

    // Selects page `index` of the tab control `tabControl` and shows it, as a click on its
    // tab does. False when there is no such tab control or page.
    bool showPage(std::string_view tabControl, int index);

    // Handles what the rows' controls need of the window; gives true with `result` set when
    // the message is answered.
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Places every control and the window's client size for the current DPI, with the
    // dialog font at that DPI.
    void layout();

  private:
    struct Control {
        const forms::ControlRow* row;
        HWND hwnd;
        int id;
    };
    HWND hostOf(const forms::ControlRow& row) const;
    POINT offsetOf(const forms::ControlRow& row) const;
    void showSelectedPage(HWND tabs);
    void makeFont();

    HWND window_;
    const forms::FormDescription& form_;
    std::vector<Control> controls_;
    std::map<std::string, Painter, std::less<>> painters_;
    unsigned dpi_ = 96;
    HFONT font_ = nullptr;
};

// The window class of tab pages ("TabsendFormPage"), registered on first use.
const wchar_t* PageClassName();

// Registers a top-level window class once per name; gives its name.
const wchar_t* RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon);

// Centres `window` over `over` (on the screen when null).
void CentreOver(HWND window, HWND over);

// Shows `dialog` modally over `owner`: the owner takes no input until the dialog's window is
// destroyed. Returns then, with the owner enabled and active again.
void RunModal(HWND dialog, HWND owner);

}  // namespace tabsend::win32ui
