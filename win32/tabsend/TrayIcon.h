#pragma once
// The notification-area icon of the main window: added at the window's load with the
// tooltip "Lexiport", removed at its unload. It has no menu and no click action; mouse
// activity over it reaches the owner as WM_MOUSEMOVE, which the owner does not handle.

#include <windows.h>

namespace tabsend {

class TrayIcon {
  public:
    // Adds the icon for `owner` (identifier 1). Whether the shell took it is shown(); a
    // failed add leaves the program running without an icon.
    TrayIcon(HWND owner, HICON icon);
    ~TrayIcon();  // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // True while the icon is in the notification area.
    bool shown() const { return shown_; }
    // Removes the icon; removing it again does nothing.
    void hide();

    static constexpr UINT kId = 1;
    static constexpr const wchar_t* kTooltip = L"Lexiport";

  private:
    HWND owner_;
    bool shown_ = false;
};

}  // namespace tabsend
