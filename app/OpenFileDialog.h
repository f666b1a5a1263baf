#pragma once
// The Qt open-file dialog behind the Select buttons (the seam: forms/tabsend/FileDialog.h).

#include <string>

#include "forms/tabsend/FileDialog.h"

class QWidget;

namespace tabsend {

// "Name|pattern|Name|pattern" as a file dialog's name filters ("Name (pattern)").
std::string QtNameFilters(const std::string& filter, std::string* selected, int filterIndex);

// The real dialog, modal over `parent`.
class QtOpenFileDialog final : public OpenFileDialog {
  public:
    explicit QtOpenFileDialog(QWidget* parent) : parent_(parent) {}
    std::string ShowOpen(const std::string& filter, int filterIndex) override;

  private:
    QWidget* parent_;
};

}  // namespace tabsend
