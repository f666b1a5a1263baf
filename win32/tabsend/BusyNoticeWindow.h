#pragma once
// The busy notice on Win32, shown while the compiler and Reset write LanTable.ini: a small
// popup without a title bar, kept above all other windows (topmost) and out of the task bar
// (a tool window), centred on the screen, with the logo, the status line Label1 and a green
// bar Image1 on the blue track Picture1. The callers set the line and the bar's width in
// twips; a bar wider than its track is cut off at the track's right end.
//
// show() shows the notice without activating it and paints it at once; close() hides it, so
// that the same notice opens again (with an empty line and no bar) for the next compile or
// reset. A close asked for from outside (WM_CLOSE, Alt+F4) is refused: only the callers
// close it. It has no owner, so it stays enabled while the callers keep the main window
// disabled.

#include <windows.h>

#include <memory>
#include <string>

#include "shell/Seams.h"

namespace tabsend {

namespace win32ui {
class Win32Form;
}

class BusyNoticeWindow final : public BusyNotice {
  public:
    BusyNoticeWindow();
    ~BusyNoticeWindow() override;
    BusyNoticeWindow(const BusyNoticeWindow&) = delete;
    BusyNoticeWindow& operator=(const BusyNoticeWindow&) = delete;

    // BusyNotice.
    void show() override;
    void setLine(const std::string& text) override;
    void setBarWidth(int twips) override;
    int barWidth() const override { return barTwips_; }
    void repaint() override;
    void close() override;

    HWND window() const { return window_; }
    // The status line as shown (Label1's text, UTF-8).
    std::string line() const;
    // A control of the notice by its row name ("Label1", "Picture1", "Image1", ...), or null.
    HWND control(const char* name) const;

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void placeBar();
    void centreOnScreen();
    void paintNow();

    HWND window_ = nullptr;
    std::unique_ptr<win32ui::Win32Form> form_;
    int barTwips_ = 0;
};

}  // namespace tabsend
