/*
 * Finds the download table's path. A given --table path wins. Otherwise LanTable.ini beside the
 * program is used when that folder takes new files, else the same name in the user's copy folder
 * under XDG_DATA_HOME or HOME. chooseTable decides from a TableContext alone. tableContext fills
 * that context from this process, tableForRun adds making the copy folder, and defaultTableHelp
 * words the same choice for --help.
 */
#include "tools/cli/TablePath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tabsend::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTableName = "LanTable.ini";
constexpr const char* kCopyName = "dex-language-tool";

// Empty counts as not absolute, so an unset variable is skipped.
bool absolute(const std::string& path) {
    return !path.empty() && fs::path(path).is_absolute();
}

#ifndef _WIN32
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}
#endif

}  // namespace

std::string userCopyDir(const TableContext& context) {
    fs::path base;
    // Example: XDG_DATA_HOME unset and HOME=/home/u give /home/u/.local/share/dex-language-tool.
    if (absolute(context.xdgDataHome)) {
        base = context.xdgDataHome;
    } else if (absolute(context.home)) {
        base = fs::path(context.home) / ".local" / "share";
    } else {
        return {};
    }
    return (base / kCopyName).string();
}

TableChoice chooseTable(const std::string& given, const TableContext& context) {
    if (!given.empty()) return {given, TableSource::Given};
    const std::string beside = (fs::path(context.programDir) / kTableName).string();
    if (context.programDirWritable) return {beside, TableSource::BesideProgram};
    const std::string copy = userCopyDir(context);
    // Without a usable copy folder the table stays beside the program, even if that folder is not
    // writable.
    if (copy.empty()) return {beside, TableSource::BesideProgram};
    return {(fs::path(copy) / kTableName).string(), TableSource::UserCopy};
}

TableContext tableContext(const std::string& programDir) {
    TableContext c;
    c.programDir = programDir;
#ifdef _WIN32
    // Windows has no working copy of the start script: the table stays beside the program.
    c.programDirWritable = true;
#else
    // The table is replaced through a new file and a rename: the folder must take new files.
    c.programDirWritable = ::access(programDir.c_str(), W_OK | X_OK) == 0;
    // Read only on POSIX; on Windows both stay empty, and the writable flag alone decides.
    c.xdgDataHome = environment("XDG_DATA_HOME");
    c.home = environment("HOME");
#endif
    return c;
}

TableChoice tableForRun(const std::string& given, const std::string& programDir) {
    TableChoice choice = chooseTable(given, tableContext(programDir));
    if (choice.source == TableSource::UserCopy) {
        std::error_code ec;
        // Failure is ignored here; an existing folder is not an error.
        fs::create_directories(fs::path(choice.path).parent_path(), ec);
    }
    return choice;
}

std::string defaultTableHelp(const std::string& programDir) {
    // Chooses with no --table, so the text shows the default for this process.
    const TableChoice choice = chooseTable({}, tableContext(programDir));
    if (choice.source == TableSource::UserCopy) {
        return "\nWithout --table the table is " + choice.path +
               "\n(your working copy: the program's folder is not writable).\n";
    }
    return "\nWithout --table the table is " + choice.path + " (beside the program).\n";
}

}  // namespace tabsend::cli
