#pragma once
// What the launcher decides, apart from any toolkit: which builds must be there, which one a
// position of the list starts, and what it says when one is missing.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace startup {

// The builds, relative to the launcher's working folder.
#ifdef _WIN32
inline constexpr const char* kNormalBuild = "Normal/Tabsend.exe";
inline constexpr const char* kCompatibilityBuild = "Compatibility/Tabsend.exe";
#else
inline constexpr const char* kNormalBuild = "Normal/Tabsend";
inline constexpr const char* kCompatibilityBuild = "Compatibility/Tabsend";
#endif

inline constexpr std::string_view kSystemFileCorrupt = "System file corrupt.";

// The items of Combo1, in list order; position 0 is selected at start.
inline constexpr std::array<std::string_view, 2> kFirmwareChoices = {"v 1.2.xxx (or above)",
                                                                     "v 1.1.xxx"};

// The build a list position starts: 0 the Normal build, any other the Compatibility build.
const char* BuildForPosition(uint8_t position);

// Whether a file (not a folder) of that path exists, relative to the working folder.
using FileExistsTest = std::function<bool(const char* relativePath)>;
bool RelativeFileExists(const char* relativePath);

// The start check: -1 when both builds exist, 0 when not. The Compatibility build is looked
// for only when the Normal one is there. The caller shows kSystemFileCorrupt on 0.
int16_t SysFileExistChk(const FileExistsTest& exists = RelativeFileExists);

}  // namespace startup
