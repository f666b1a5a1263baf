#pragma once
// The controls of a Win32 window reached by their row names, for the toolkit-free handlers
// (forms/tabsend/ControlsByName.h). The window's own name addresses the window itself; a name
// the window does not have is ignored.
//
// Two things a Win32 control does not do on its own, done here as the handlers expect:
// - a check box whose value the program changes reports it (onCheckChanged), as a click
//   would;
// - a list given new entries selects its first entry.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "forms/tabsend/ControlsByName.h"
#include "win32/ui/FormBuilder.h"

namespace tabsend::win32tabsend {

class Win32ControlsByName final : public forms::ControlsByName {
  public:
    Win32ControlsByName(win32ui::Win32Form& form, std::string_view windowName);
    ~Win32ControlsByName() override;
    Win32ControlsByName(const Win32ControlsByName&) = delete;
    Win32ControlsByName& operator=(const Win32ControlsByName&) = delete;

    // A check box's value changed by the program (not by a click).
    std::function<void(std::string_view name)> onCheckChanged;

    void setText(std::string_view name, const std::string& text) override;
    void setEnabled(std::string_view name, bool enabled) override;
    void setVisible(std::string_view name, bool visible) override;
    void setChecked(std::string_view name, bool checked) override;
    void setItems(std::string_view name, const std::vector<std::string>& items) override;
    void setCurrentIndex(std::string_view name, int index) override;
    void setToolTip(std::string_view name, const std::string& text) override;

    // The tooltip last given to a control ("" if none).
    std::string toolTip(std::string_view name) const;

  private:
    HWND find(std::string_view name) const;

    win32ui::Win32Form& form_;
    std::string windowName_;
    HWND tips_ = nullptr;
    std::map<std::string, std::wstring, std::less<>> tipTexts_;
};

}  // namespace tabsend::win32tabsend
