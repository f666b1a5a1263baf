// The table tabsend-cli uses without --table: beside the program where the user may write,
// else the table of the user's working copy; --table always wins.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/cli/TablePath.h"

namespace tabsend::cli {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32  // the rule and its paths are a POSIX install's; Windows keeps the table beside the
                // .exe

struct Case {
    const char* name;
    const char* given;
    bool writable;
    const char* xdg;
    const char* home;
    const char* path;
    TableSource source;
};

class ChooseTable : public ::testing::TestWithParam<Case> {};

TEST_P(ChooseTable, PicksTheTableOfTheCase) {
    const Case& c = GetParam();
    const TableContext context{"/usr/lib/dex-language-tool", c.writable, c.xdg, c.home};
    const TableChoice choice = chooseTable(c.given, context);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.source, c.source);
}

constexpr auto kGiven = TableSource::Given;
constexpr auto kBeside = TableSource::BesideProgram;
constexpr auto kCopy = TableSource::UserCopy;

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseTable,
    ::testing::Values(
        // A build folder or a folder the user unpacked: today's rule.
        Case{"WritableFolder", "", true, "", "/home/ann", "/usr/lib/dex-language-tool/LanTable.ini",
             kBeside},
        Case{"WritableFolderIgnoresXdg", "", true, "/data/ann", "/home/ann",
             "/usr/lib/dex-language-tool/LanTable.ini", kBeside},
        // An installed folder: the working copy the start script keeps.
        Case{"ReadOnlyFolderHome", "", false, "", "/home/ann",
             "/home/ann/.local/share/dex-language-tool/LanTable.ini", kCopy},
        Case{"ReadOnlyFolderXdg", "", false, "/data/ann", "/home/ann",
             "/data/ann/dex-language-tool/LanTable.ini", kCopy},
        Case{"RelativeXdgCountsAsUnset", "", false, "data", "/home/ann",
             "/home/ann/.local/share/dex-language-tool/LanTable.ini", kCopy},
        // Nowhere of the user's own: the program folder, whose write error then says why.
        Case{"NoHomeNoXdg", "", false, "", "", "/usr/lib/dex-language-tool/LanTable.ini", kBeside},
        Case{"RelativeHomeOnly", "", false, "", "ann", "/usr/lib/dex-language-tool/LanTable.ini",
             kBeside},
        // --table wins, whatever else holds.
        Case{"GivenOverWritable", "/tmp/t.ini", true, "", "/home/ann", "/tmp/t.ini", kGiven},
        Case{"GivenOverReadOnly", "mine.ini", false, "/data/ann", "/home/ann", "mine.ini", kGiven}),
    [](const auto& param) { return std::string(param.param.name); });

// The folder the start script uses for the working copy, word for word:
// ${XDG_DATA_HOME:-$HOME/.local/share}/dex-language-tool.
TEST(UserCopyDir, MatchesTheStartScriptsFolder) {
    EXPECT_EQ(userCopyDir({"/p", false, "", "/home/ann"}),
              "/home/ann/.local/share/dex-language-tool");
    EXPECT_EQ(userCopyDir({"/p", false, "/x", "/home/ann"}), "/x/dex-language-tool");
    EXPECT_EQ(userCopyDir({"/p", false, "", ""}), "");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class TableForRun : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tablepath-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TableForRun, AWritableProgramFolderKeepsTheTableBesideTheProgram) {
    const ScopedEnv xdg("XDG_DATA_HOME", (dir_ / "data").string());
    const TableChoice choice = tableForRun("", dir_.string());
    EXPECT_EQ(choice.source, TableSource::BesideProgram);
    EXPECT_EQ(choice.path, (dir_ / "LanTable.ini").string());
    EXPECT_FALSE(fs::exists(dir_ / "data"));  // nothing made for a copy not used
}

// A program folder the process cannot write (here: one that does not exist, which also holds
// for root) sends the table to the working copy, whose folder is made on the way.
TEST_F(TableForRun, AnUnwritableProgramFolderMakesTheWorkingCopysFolder) {
    const ScopedEnv xdg("XDG_DATA_HOME", (dir_ / "data").string());
    const TableChoice choice = tableForRun("", (dir_ / "gone").string());
    EXPECT_EQ(choice.source, TableSource::UserCopy);
    EXPECT_EQ(choice.path, (dir_ / "data/dex-language-tool/LanTable.ini").string());
    EXPECT_TRUE(fs::is_directory(dir_ / "data/dex-language-tool"));
    EXPECT_FALSE(fs::exists(choice.path));  // the table itself is the compile's to write
    EXPECT_NE(defaultTableHelp((dir_ / "gone").string()).find(choice.path), std::string::npos);
}

TEST_F(TableForRun, AGivenTableMakesNothing) {
    const ScopedEnv xdg("XDG_DATA_HOME", (dir_ / "data").string());
    const TableChoice choice = tableForRun("/elsewhere/t.ini", (dir_ / "gone").string());
    EXPECT_EQ(choice.source, TableSource::Given);
    EXPECT_EQ(choice.path, "/elsewhere/t.ini");
    EXPECT_FALSE(fs::exists(dir_ / "data"));
}

#endif  // _WIN32

}  // namespace
}  // namespace tabsend::cli
