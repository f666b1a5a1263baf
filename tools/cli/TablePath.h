#pragma once
// Which download table tabsend-cli uses when the command line names none.
//
// The table lives beside the program, as it does for the windows' builds: in a build folder
// and in a folder the user unpacked that is the folder's LanTable.ini. An installed program
// folder (/usr/lib/dex-language-tool) is not the user's to write, so there the table is the
// one of the user's working copy that the start script dex-language-tool keeps,
// ${XDG_DATA_HOME:-~/.local/share}/dex-language-tool/LanTable.ini. --table always wins.

#include <string>

namespace tabsend::cli {

enum class TableSource {
    Given,          // --table PATH
    BesideProgram,  // LanTable.ini in the program folder
    UserCopy,       // LanTable.ini in the user's working copy
};

// What the choice depends on, read from the system by tableContext().
struct TableContext {
    std::string programDir;           // the folder of the program itself (links resolved)
    bool programDirWritable = false;  // the user may make and replace files there
    std::string xdgDataHome;          // $XDG_DATA_HOME ("" when unset)
    std::string home;                 // $HOME ("" when unset)
};

struct TableChoice {
    std::string path;
    TableSource source = TableSource::BesideProgram;
};

// The table to use. Pure: decides from its arguments only. A relative XDG_DATA_HOME counts
// as unset, as the XDG rules say; with neither it nor HOME the table stays beside the program.
TableChoice chooseTable(const std::string& given, const TableContext& context);

// The user's working copy: ${XDG_DATA_HOME:-$HOME/.local/share}/dex-language-tool, or ""
// when neither names an absolute folder.
std::string userCopyDir(const TableContext& context);

// The context of this process: the environment and whether `programDir` is writable.
TableContext tableContext(const std::string& programDir);

// chooseTable() on this process's context; for the user's copy it also makes the folder when
// it is missing, so that the first write of the table can succeed (a failure shows up as the
// table file's own write error).
TableChoice tableForRun(const std::string& given, const std::string& programDir);

// One line for --help: the table used here without --table, and why.
std::string defaultTableHelp(const std::string& programDir);

}  // namespace tabsend::cli
