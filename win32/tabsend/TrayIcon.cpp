#include "win32/tabsend/TrayIcon.h"

#include <shellapi.h>

#include <cwchar>

namespace tabsend {

TrayIcon::TrayIcon(HWND owner, HICON icon) : owner_(owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = kId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_MOUSEMOVE;
    data.hIcon = icon;
    wcsncpy(data.szTip, kTooltip, sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

TrayIcon::~TrayIcon() {
    hide();
}

void TrayIcon::hide() {
    if (!shown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = kId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
}

}  // namespace tabsend
