#include "win32/tabsend/Win32Controls.h"

#include <commctrl.h>

#include "win32/ui/Text.h"

namespace tabsend::win32tabsend {

using win32ui::Narrow;
using win32ui::Widen;

Win32ControlsByName::Win32ControlsByName(win32ui::Win32Form& form, std::string_view windowName)
    : form_(form), windowName_(windowName) {}

Win32ControlsByName::~Win32ControlsByName() {
    if (tips_ != nullptr) DestroyWindow(tips_);
}

HWND Win32ControlsByName::find(std::string_view name) const {
    if (name == windowName_) return form_.window();
    return form_.control(name);
}

void Win32ControlsByName::setText(std::string_view name, const std::string& text) {
    if (HWND hwnd = find(name)) SetWindowTextW(hwnd, Widen(text).c_str());
}

void Win32ControlsByName::setEnabled(std::string_view name, bool enabled) {
    if (HWND hwnd = find(name)) EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

void Win32ControlsByName::setVisible(std::string_view name, bool visible) {
    if (HWND hwnd = find(name)) ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32ControlsByName::setChecked(std::string_view name, bool checked) {
    HWND hwnd = find(name);
    if (hwnd == nullptr) return;
    const bool was = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (was != checked && onCheckChanged) onCheckChanged(name);
}

void Win32ControlsByName::setItems(std::string_view name, const std::vector<std::string>& items) {
    HWND hwnd = find(name);
    if (hwnd == nullptr) return;
    SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        const std::wstring text = Widen(item);
        SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(hwnd, CB_SETCURSEL, items.empty() ? static_cast<WPARAM>(-1) : 0, 0);
}

void Win32ControlsByName::setCurrentIndex(std::string_view name, int index) {
    if (HWND hwnd = find(name)) SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32ControlsByName::setToolTip(std::string_view name, const std::string& text) {
    HWND hwnd = find(name);
    if (hwnd == nullptr) return;
    if (tips_ == nullptr) {
        tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                form_.window(), nullptr, GetModuleHandleW(nullptr), nullptr);
        if (tips_ == nullptr) return;
    }
    const bool known = tipTexts_.count(name) != 0;
    std::wstring& stored = tipTexts_[std::string(name)];
    stored = Widen(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(hwnd);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = stored.data();
    SendMessageW(tips_, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

std::string Win32ControlsByName::toolTip(std::string_view name) const {
    const auto it = tipTexts_.find(name);
    return it == tipTexts_.end() ? std::string() : Narrow(it->second);
}

}  // namespace tabsend::win32tabsend
