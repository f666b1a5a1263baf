#pragma once
// The Windows programs of the Windows build, run under Wine from tests on Linux, with the
// Wine COM1 pointed at a pseudo-terminal the test holds.
//
// Configured by the environment:
//   TABSEND_WIN_BUILD  the Windows build folder (its serial_agent.exe and tabsend-cli.exe);
//                      without it the Wine tests are skipped.
//   WINEPREFIX         the Wine prefix to use; default <TABSEND_WIN_BUILD>/wine-prefix,
//                      made on first use (about 10 s).
//   TABSEND_WINE_REQUIRED=1  a rig that cannot be set up fails the tests instead of skipping
//                      them (what CI sets).
// The rig writes COM1 into the prefix's registry (HKLM\Software\Wine\Ports) as a link of its
// own, <prefix>/tabsend-com1, and re-points that link at each test's terminal. It runs one
// wineserver for the whole test program, with its chatter (thousands of lines when a
// terminal hangs up) in <prefix>/wineserver.log, and stops it at the end.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winetest {

namespace fs = std::filesystem;

class WineRig {
  public:
    // The rig of this test program, set up at the first call; nothing when the Wine tests
    // are not configured or the set-up failed (`why` says which).
    static WineRig* get(std::string* why = nullptr);
    // True when TABSEND_WINE_REQUIRED is set: the Wine tests must run.
    static bool required();
    // Stops the wineserver (also done at exit).
    static void shutDown();

    const fs::path& winBuild() const { return winBuild_; }
    const fs::path& prefix() const { return prefix_; }
    // Points COM1 at `device` (a /dev/pts/N). The next open of COM1 reaches it.
    bool pointCom1At(const std::string& device) const;
    // The command line that runs a Windows program of the build: wine, the program, args.
    std::vector<std::string> command(const fs::path& program,
                                     const std::vector<std::string>& args) const;
    // A Linux path as a Windows program under Wine names it (Z:\...).
    static std::string windowsPath(const fs::path& path);

  private:
    bool setUp(std::string& why);
    fs::path winBuild_;
    fs::path prefix_;
    fs::path com1Link_;
};

// A child with its standard input and output on pipes, for programs that answer line by
// line (serial_agent.exe). Its standard error goes to a file.
class LineChild {
  public:
    LineChild(const std::vector<std::string>& argv, const fs::path& err);
    ~LineChild();
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    bool started() const { return pid_ > 0; }
    // Sends one line and gives the answer line (without line end); nothing when no answer
    // came within `timeoutMs` or the child ended.
    std::optional<std::string> ask(const std::string& line, int timeoutMs = 30000);

  private:
    pid_t pid_ = -1;
    int in_ = -1;   // the child's standard input
    int out_ = -1;  // the child's standard output
    std::string pending_;
};

}  // namespace winetest
