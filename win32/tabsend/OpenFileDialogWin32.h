#pragma once
// The open-file dialog of the Select buttons on Win32 (GetOpenFileNameW), and its filter in
// the form the system takes.

#include <windows.h>

#include <string>

#include "forms/tabsend/FileDialog.h"

namespace tabsend::win32tabsend {

// "Name|pattern|Name|pattern" as the system's filter: each part ended by a NUL, the whole
// ended by one more ("" gives two NULs: no filter).
std::wstring SystemFilter(const std::string& filter);

class Win32OpenFileDialog final : public OpenFileDialog {
  public:
    // The window the dialog belongs to (none: the desktop).
    void setOwner(HWND owner) { owner_ = owner; }
    // Starts with an empty name and the filter entry `filterIndex` (from 1); gives the chosen
    // path in UTF-8, "" when cancelled.
    std::string ShowOpen(const std::string& filter, int filterIndex) override;

  private:
    HWND owner_ = nullptr;
};

}  // namespace tabsend::win32tabsend
