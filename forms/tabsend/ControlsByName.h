#pragma once
// The controls of a window reached by their row names (forms/FormRows.h), for code that
// must not know the toolkit. The window's own name (kForm1 for the main window) addresses
// the window itself. A name the window does not have is ignored.
//
// Nothing here may pull in a toolkit header.

#include <string>
#include <string_view>
#include <vector>

namespace tabsend::forms {

class ControlsByName {
  public:
    virtual ~ControlsByName() = default;
    // Caption of a button, label, frame, option or check box; content of a text box.
    virtual void setText(std::string_view name, const std::string& text) = 0;
    virtual void setEnabled(std::string_view name, bool enabled) = 0;
    virtual void setVisible(std::string_view name, bool visible) = 0;
    virtual void setChecked(std::string_view name, bool checked) = 0;
    // Drop-down lists: the entries, the selected entry (by position) and the tooltip.
    virtual void setItems(std::string_view name, const std::vector<std::string>& items) = 0;
    virtual void setCurrentIndex(std::string_view name, int index) = 0;
    virtual void setToolTip(std::string_view name, const std::string& text) = 0;
};

}  // namespace tabsend::forms
