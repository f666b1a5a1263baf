// tabsend-cli.exe of the Windows build under Wine against dexio-sim, the Linux program, on a
// pseudo-terminal that Wine's COM1 points at: the downloads land byte for byte, read and
// toggle work, a lost line ends the run as on Linux, and wrong input gives the same exit
// statuses and messages as the Linux tabsend-cli.
//
// Needs the Windows build (TABSEND_WIN_BUILD, see tests/wine/WineRig.h); skipped without it.
// scripts/dev.sh runs it in its Windows step.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"
#include "tests/wine/WineRig.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using winetest::WineRig;

std::string WithoutCarriageReturns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

class WineE2e : public E2eTest {
  protected:
    void SetUp() override {
        std::string why;
        rig_ = WineRig::get(&why);
        if (rig_ == nullptr && WineRig::required()) FAIL() << "no Wine rig: " << why;
        if (rig_ == nullptr) GTEST_SKIP() << "tabsend-cli.exe under Wine not run: " << why;
    }

    fs::path Exe() const { return rig_->winBuild() / "tools/cli/tabsend-cli.exe"; }
    static std::string Win(const fs::path& p) { return WineRig::windowsPath(p); }

    // Points COM1 at the simulator's terminal.
    void Attach(const Simulator& sim) { ASSERT_TRUE(rig_->pointCom1At(sim.pty())); }

    // "download --port PORT --table T --slot1 A ..." with the Windows names of the files.
    std::vector<std::string> WinDownloadArgs(const std::string& port,
                                             const std::vector<fs::path>& sources) const {
        std::vector<std::string> args{"download", "--port", port, "--table", Win(Table())};
        for (std::size_t n = 0; n < sources.size(); ++n) {
            args.push_back("--slot" + std::to_string(n + 1));
            args.push_back(Win(sources[n]));
        }
        return args;
    }

    // Runs tabsend-cli.exe to its end; its output with Windows line ends made plain.
    CliRun WinCli(const std::vector<std::string>& args) {
        static int runs = 0;
        const std::string tag = "wincli-" + std::to_string(++runs);
        CliRun run;
        const auto start = Clock::now();
        {
            Process cli(rig_->command(Exe(), args), Dir() / (tag + ".out"), Dir() / (tag + ".err"));
            const auto rc = cli.wait(kRunLimit);
            run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (rc) run.status = *rc;
        }
        run.out = WithoutCarriageReturns(ReadFile(Dir() / (tag + ".out")));
        run.err = WithoutCarriageReturns(ReadFile(Dir() / (tag + ".err")));
        return run;
    }

    std::vector<fs::path> Examples() const {
        const fs::path examples = fs::path(TABSEND_SOURCE_DIR) / "examples";
        return {examples / "english.ini", examples / "german.ini", examples / "french.ini"};
    }

    WineRig* rig_ = nullptr;
};

// The three example languages through COM1 (named Com1, as the window's list names it),
// byte for byte in the unit's memory; then a slot switched out and the slots read back
// through the other spellings of the port.
TEST_F(WineE2e, ExamplesLandByteForByteAndReadAndToggleWork) {
    Simulator& sim = StartSim({"--erase-ms", "30"});
    ASSERT_TRUE(sim.ok());
    Attach(sim);
    const std::vector<fs::path> sources = Examples();

    const CliRun download = WinCli(WinDownloadArgs("Com1", sources));
    ASSERT_EQ(download.status, 0) << download.out << download.err;
    EXPECT_TRUE(Contains(download.out, "Download complete!")) << download.out;
    auto rows = LastSlotTable(download.out);
    ASSERT_EQ(rows.size(), 3u) << download.out;
    const char* languages[] = {"English", "German", "French"};
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(rows[s].state, "in operation") << download.out;
        EXPECT_TRUE(Contains(rows[s].language, languages[s])) << download.out;
    }

    const CliRun toggle =
        WinCli({"toggle", "--port", "COM1", "--slot", "2", "--table", Win(Table())});
    ASSERT_EQ(toggle.status, 0) << toggle.out << toggle.err;
    rows = LastSlotTable(toggle.out);
    ASSERT_EQ(rows.size(), 3u) << toggle.out;
    EXPECT_EQ(rows[1].state, "out of operation") << toggle.out;

    const CliRun read = WinCli({"read", "--port", "\\\\.\\COM1"});
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    rows = LastSlotTable(read.out);
    ASSERT_EQ(rows.size(), 3u) << read.out;
    EXPECT_EQ(rows[0].state, "in operation");
    EXPECT_EQ(rows[1].state, "out of operation");
    EXPECT_EQ(rows[2].state, "in operation");

    ASSERT_EQ(sim.stop(), 0);
    const std::string index = sim.indexText();
    EXPECT_TRUE(Contains(index, "slot 2 status 0xFC present 1 in_operation 0")) << index;
    EXPECT_TRUE(MemoryHoldsSources(sim.memory(), index, Table(), sources));
}

// The unit goes away in the middle of a long erase: one message, exit 6, within 2 s.
TEST_F(WineE2e, ALineLostDuringALongEraseIsToldOnceAndAtOnce) {
    Simulator& sim = StartSim({"--erase-ms", "12000"});
    ASSERT_TRUE(sim.ok());
    Attach(sim);
    Process cli(rig_->command(Exe(), WinDownloadArgs("COM1", Examples())), Dir() / "cli.out",
                Dir() / "cli.err");
    ASSERT_TRUE(cli.started());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool erasing = false;
    while (!erasing && Clock::now() < deadline && !cli.wait(Millis(0))) {
        erasing = Contains(ReadFile(Dir() / "cli.out"), "Erase language1");
        if (!erasing) std::this_thread::sleep_for(Millis(5));
    }
    ASSERT_TRUE(erasing) << ReadFile(Dir() / "cli.out") << ReadFile(Dir() / "cli.err");
    std::this_thread::sleep_for(Millis(500));

    const auto lost = Clock::now();
    ASSERT_EQ(sim.stop(), 0);
    const auto status = cli.wait(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(Clock::now() - lost).count();
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the line was lost";
    EXPECT_EQ(*status, 6);
    EXPECT_LT(seconds, 2.0) << "not noticed at once";
    std::printf("[ figures  ] lost line: tabsend-cli.exe ended %.2f s later\n", seconds);
    const std::string all =
        WithoutCarriageReturns(ReadFile(Dir() / "cli.out") + ReadFile(Dir() / "cli.err"));
    ExpectOneLineLossAndTheTimeout(all);
}

// Wrong input: the same exit status and the same words as the Linux program. Paths and port
// names are given in each platform's spelling and compared in the Linux one; the system's
// own words for a missing device (in parentheses) are the platform's.
TEST_F(WineE2e, WrongInputEndsAsOnLinux) {
    const fs::path missingFile = Dir() / "missing.ini";
    const fs::path good = Examples()[0];
    const std::string linuxPort = "/dev/tabsend-no-such-port";
    const std::string winPort = "COM250";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@missing", "@good", "@table", "@port" stand in
        int status;
    };
    const Case cases[] = {
        {"unknown command", {"frobnicate"}, 2},
        {"unknown option", {"read", "--port", "@port", "--frob"}, 2},
        {"no port", {"read"}, 2},
        {"bad manual setting", {"read", "--port", "@port", "--manual", "300,x"}, 2},
        {"missing file", {"compile", "--table", "@table", "--slot1", "@missing"}, 3},
        {"missing file on download",
         {"download", "--port", "@port", "--table", "@table", "--slot1", "@missing"},
         3},
        {"missing port", {"read", "--port", "@port"}, 4},
        {"missing port on download",
         {"download", "--port", "@port", "--table", "@table", "--slot1", "@good"},
         4},
        {"help", {"help"}, 0},
    };
    auto spelled = [&](const std::vector<std::string>& args, bool windows) {
        std::vector<std::string> out;
        for (const std::string& a : args) {
            if (a == "@missing")
                out.push_back(windows ? Win(missingFile) : missingFile.string());
            else if (a == "@good")
                out.push_back(windows ? Win(good) : good.string());
            else if (a == "@table")
                out.push_back(windows ? Win(Table()) : Table().string());
            else if (a == "@port")
                out.push_back(windows ? winPort : linuxPort);
            else
                out.push_back(a);
        }
        return out;
    };
    auto inLinuxSpelling = [&](std::string text) {
        auto replaceAll = [&text](const std::string& from, const std::string& to) {
            for (auto at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        };
        replaceAll(Win(missingFile), missingFile.string());
        replaceAll(Win(good), good.string());
        replaceAll(Win(Table()), Table().string());
        replaceAll(winPort, linuxPort);
        return text;
    };
    // "Port X does not exist (the system's words)": the words are the platform's.
    auto withoutSystemWords = [](const std::string& text) {
        std::string out;
        std::size_t from = 0;
        while (from < text.size()) {
            auto end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(from, end - from);
            if (line.find("does not exist (") != std::string::npos)
                line = line.substr(0, line.find(" ("));
            // The help names the table's path, which is each program's own folder.
            if (line.rfind("Without --table the table is ", 0) == 0) line = "Without --table ...";
            out += line + "\n";
            from = end + 1;
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun onLinux = Cli(spelled(c.args, false));
        const CliRun onWindows = WinCli(spelled(c.args, true));
        EXPECT_EQ(onLinux.status, c.status) << onLinux.out << onLinux.err;
        EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.out << onWindows.err;
        EXPECT_EQ(withoutSystemWords(inLinuxSpelling(onWindows.out)),
                  withoutSystemWords(onLinux.out));
        EXPECT_EQ(withoutSystemWords(inLinuxSpelling(onWindows.err)),
                  withoutSystemWords(onLinux.err));
    }
}

}  // namespace
}  // namespace e2e
