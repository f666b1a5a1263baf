#pragma once
// The open-file dialog behind the Select buttons (CommonDialog1): a filter, the entry of it
// shown first and an empty starting name; gives the chosen path, or "" when cancelled.
//
// Nothing here may pull in a toolkit header.

#include <string>

namespace tabsend {

class OpenFileDialog {
  public:
    virtual ~OpenFileDialog() = default;
    // `filter` in the "Name|pattern|Name|pattern" form; `filterIndex` counts from 1.
    virtual std::string ShowOpen(const std::string& filter, int filterIndex) = 0;
};

// The filter of the Select buttons: language files first, then all files.
inline constexpr const char* kSourceFileFilter = "ini文件(*.ini)|*.ini|所有文件(*.*)|*.*";

}  // namespace tabsend
