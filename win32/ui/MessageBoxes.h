#pragma once
// Message boxes of the Win32 windows: an OK button only, no icon, titled with the program's
// title, waiting until the user has closed the box. In scripted runs the texts go to
// standard error instead, one line "message: <text>" each, as the Qt windows do.

#include <windows.h>

#include <string>

#include "shell/Seams.h"

namespace tabsend::win32ui {

class Win32MessageBoxes final : public MessageSink {
  public:
    Win32MessageBoxes(std::string title, bool toStandardError);
    // The window the boxes belong to (none: the desktop).
    void setOwner(HWND owner) { owner_ = owner; }
    void showMessage(const std::string& text) override;

  private:
    std::string title_;
    bool toStandardError_;
    HWND owner_ = nullptr;
};

}  // namespace tabsend::win32ui
