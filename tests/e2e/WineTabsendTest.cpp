// Tabsend.exe of the Windows build, its windows under Wine on a display, scripted through
// TABSEND_AUTOMATE, against dexio-sim on a pseudo-terminal that Wine's COM1 points at: a
// compile and a download of three languages land byte for byte in the unit's memory, and a
// window closed in the middle of a download ends the program with nothing more sent.
//
// Needs the Windows build (TABSEND_WIN_BUILD, see tests/wine/WineRig.h) and a display
// (DISPLAY; scripts/dev.sh runs it under xvfb-run); skipped without them.

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"
#include "tests/wine/WineRig.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using winetest::WineRig;

class WineTabsend : public E2eTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "Tabsend.exe's windows need a display (DISPLAY is not set)";
        }
        std::string why;
        rig_ = WineRig::get(&why);
        if (rig_ == nullptr && WineRig::required()) FAIL() << "no Wine rig: " << why;
        if (rig_ == nullptr) GTEST_SKIP() << "Tabsend.exe under Wine not run: " << why;
        // The program in a folder of its own, as installed; the start-up check's table in
        // the working folder.
        fs::create_directories(Dir() / "Normal");
        fs::copy_file(rig_->winBuild() / "Normal" / "Tabsend.exe",
                      Dir() / "Normal" / "Tabsend.exe");
        fs::copy_file(rig_->winBuild() / "Normal" / "LanTable.ini",
                      Dir() / "Normal" / "LanTable.ini");
        Write("LanTable.ini", "");
    }

    static std::string Win(const fs::path& p) { return WineRig::windowsPath(p); }
    // The table the program writes: beside itself.
    fs::path ProgramTable() const { return Dir() / "Normal" / "LanTable.ini"; }

    // Starts Tabsend.exe in the working folder with the steps.
    std::unique_ptr<Process> StartTabsend(const std::string& steps) {
        ::setenv("TABSEND_AUTOMATE", steps.c_str(), 1);
        std::string command = "cd '" + Dir().string() + "' && exec";
        for (const std::string& part : rig_->command(Dir() / "Normal" / "Tabsend.exe", {})) {
            command += " '" + part + "'";
        }
        auto process = std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", command},
                                                 Dir() / "tabsend.out", Dir() / "tabsend.err");
        ::unsetenv("TABSEND_AUTOMATE");
        return process;
    }

    std::string StandardError() const {
        std::string err = ReadFile(Dir() / "tabsend.err");
        std::erase(err, '\r');
        return err;
    }

    WineRig* rig_ = nullptr;
};

TEST_F(WineTabsend, ThreeLanguagesCompiledAndDownloadedLandByteForByte) {
    Simulator& sim = StartSim({"--erase-ms", "30"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(rig_->pointCom1At(sim.pty()));
    const fs::path examples = fs::path(TABSEND_SOURCE_DIR) / "examples";
    const std::vector<fs::path> sources = {examples / "english.ini", examples / "german.ini",
                                           examples / "french.ini"};
    std::string steps = "Command1";
    for (std::size_t n = 0; n < sources.size(); ++n) {
        steps += ";Select" + std::to_string(n + 1) + "=" + Win(sources[n]);
    }
    steps += ";Setbtn;PortOpenbtn;Downloadbtn;quit";
    auto tabsend = StartTabsend(steps);
    ASSERT_TRUE(tabsend->started());
    const auto status = tabsend->wait(300'000ms);
    ASSERT_TRUE(status.has_value()) << "still running; " << StandardError();
    EXPECT_EQ(*status, 0) << StandardError();
    const std::string err = StandardError();
    EXPECT_TRUE(Contains(err, "message:   Set complete!")) << err;
    EXPECT_TRUE(Contains(err, "message: Download complete!")) << err;

    ASSERT_EQ(sim.stop(), 0);
    EXPECT_TRUE(MemoryHoldsSources(sim.memory(), sim.indexText(), ProgramTable(), sources));
}

TEST_F(WineTabsend, ClosingTheWindowMidDownloadEndsTheProgramAndSendsNothingMore) {
    Simulator& sim = StartSim({"--erase-ms", "50"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(rig_->pointCom1At(sim.pty()));
    const fs::path big = Write("big.ini", GeneratedSource(400, 50, 200, 7, 1, "English", "1"));
    auto tabsend = StartTabsend("Command1;Select1=" + Win(big) +
                                ";Setbtn;PortOpenbtn;closeWhenProgress=40;Downloadbtn;quit");
    ASSERT_TRUE(tabsend->started());
    const auto status = tabsend->wait(300'000ms);
    ASSERT_TRUE(status.has_value()) << "still running; " << StandardError();
    EXPECT_EQ(*status, 0) << StandardError();
    const std::string err = StandardError();
    EXPECT_TRUE(Contains(err, "message:   Set complete!")) << err;
    EXPECT_FALSE(Contains(err, "Download complete!")) << err;

    const std::size_t atExit = sim.accepted().size();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(sim.accepted().size(), atExit) << "a request after the window was closed";
    std::size_t transfers = 0;
    bool complete = false;
    bool disconnect = false;
    for (const auto& e : sim.accepted()) {
        if (e.kind == "index" || e.kind == "bitmap" || e.kind == "head" || e.kind == "package") {
            ++transfers;
        }
        complete = complete || e.kind == "complete";
        disconnect = disconnect || e.kind == "disconnect";
    }
    EXPECT_GT(transfers, 0u) << "closed in the middle of the transfer";
    EXPECT_FALSE(complete);
    EXPECT_FALSE(disconnect) << "closing sends no disconnect request";
}

}  // namespace
}  // namespace e2e
