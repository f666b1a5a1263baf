/*
 * Picks the build that a list position starts, and checks through a passed-in file test that both
 * builds exist as regular files.
 */
#include "forms/startup/StartupLogic.h"

#include <filesystem>
#include <system_error>

namespace startup {

const char* BuildForPosition(uint8_t position) {
    return position == 0 ? kNormalBuild : kCompatibilityBuild;
}

bool RelativeFileExists(const char* relativePath) {
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(relativePath), error);
}

int16_t SysFileExistChk(const FileExistsTest& exists) {
    if (exists(kNormalBuild) && exists(kCompatibilityBuild)) return -1;
    return 0;
}

}  // namespace startup
