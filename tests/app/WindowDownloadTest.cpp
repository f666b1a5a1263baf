// A download driven through the main window's buttons against dexio-sim on a
// pseudo-terminal, and the window closed in the middle of one.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "shell/Captions.h"
#include "tests/app/WindowRig.h"
#include "tests/e2e/E2eSupport.h"

namespace tabsend::apptest {
namespace {

using namespace std::chrono_literals;

// Com1 of the port list stands for the simulator's terminal while the test runs.
class Com1Mapped {
  public:
    // The overwrite flag 1 replaces any earlier value; the variable is process-wide, so every port
    // lookup made while this object lives sees the simulator's terminal.
    explicit Com1Mapped(const std::string& device) { ::setenv("TABSEND_COM1", device.c_str(), 1); }
    // Being a local, the destructor removes the variable even when an ASSERT ends the test early.
    ~Com1Mapped() { ::unsetenv("TABSEND_COM1"); }
};

// Gives the tests the E2eTest helpers used below: StartSim, Dir, SmallSlots, Write and Table.
class WindowDownload : public e2e::E2eTest {};

TEST_F(WindowDownload, ThreeSlotsThroughTheButtonsReachTheUnitByteExact) {
    e2e::Simulator& sim = StartSim({"--settings", "9600,n,8,2", "--erase-ms", "50"});
    ASSERT_TRUE(sim.ok());
    // Mapped only after the simulator is up, because the terminal path comes from the running
    // simulator.
    Com1Mapped com1(sim.pty());
    const std::vector<fs::path> sources = SmallSlots();
    WindowRig rig(Dir());
    rig.form().ApplyLanguage(SetEnglish());
    for (int n = 1; n <= 3; ++n) {
        // An answer is queued before each Select click, so button n takes sources[n - 1] as its
        // file.
        rig.dialog.answers.push_back(sources[static_cast<std::size_t>(n - 1)].string());
        rig.click(("Select" + std::to_string(n)).c_str());
    }
    // The buttons are clicked in a fixed order: Setbtn, then PortOpenbtn, and only then is
    // Downloadbtn expected enabled.
    rig.click("Setbtn");
    rig.click("PortOpenbtn");
    EXPECT_TRUE(rig.get("Downloadbtn")->isEnabled());
    // While connected, the open button and the port combo are locked and the download button is
    // enabled.
    EXPECT_FALSE(rig.get("PortOpenbtn")->isEnabled());
    EXPECT_FALSE(rig.get("Combo1")->isEnabled());
    rig.click("Downloadbtn");

    // The last message shown is the outcome of the download; its progress fields record where the
    // bar stood when it appeared.
    ASSERT_FALSE(rig.messages.shown.empty());
    const ShownMessage& outcome = rig.messages.shown.back();
    EXPECT_EQ(outcome.text, "Download complete!");
    EXPECT_EQ(outcome.progressValue, outcome.progressMax) << "the bar stands at its end";
    EXPECT_EQ(rig.get<QProgressBar>("ProgressBar1")->value(), 0) << "and goes back to 0 after";
    EXPECT_EQ(rig.form().state().DownloadStep, 18);
    EXPECT_TRUE(rig.get("CompareBtn")->isEnabled());

    // Compare reads the slots back from the unit and fills the slot labels and enables Operation2.
    rig.click("CompareBtn");
    EXPECT_EQ(rig.text("Lan1Code"), "English");
    EXPECT_EQ(rig.text("Lan2Code"), "German");
    EXPECT_EQ(rig.text("Lan3Ver"), "5");
    EXPECT_TRUE(rig.get("Operation2")->isEnabled());

    rig.click("PortClose");
    EXPECT_TRUE(rig.get("PortOpenbtn")->isEnabled());
    // Waits for the window to let go of the line before stopping the simulator, so stop returns
    // the exit status of a finished session.
    EXPECT_TRUE(sim.waitUntilLineReleased(5000ms));
    ASSERT_EQ(sim.stop(), 0);
    // Checks that the simulator's memory, read through its index, holds each source byte for byte.
    EXPECT_TRUE(e2e::MemoryHoldsSources(sim.memory(), sim.indexText(), Table(), sources));
}

// The window finds a line that echoes every request (a two-wire RS-485 adapter) in its
// connect search, and loads through it.
TEST_F(WindowDownload, AnEchoingLineIsFoundAndLoadsByteExact) {
    e2e::Simulator& sim = StartSim({"--echo", "--settings", "19200,e,8,1", "--erase-ms", "50"});
    ASSERT_TRUE(sim.ok());
    Com1Mapped com1(sim.pty());
    const std::vector<fs::path> sources = SmallSlots();
    WindowRig rig(Dir());
    rig.form().ApplyLanguage(SetEnglish());
    // Only slot 2 is filled, from sources[1].
    rig.dialog.answers.push_back(sources[1].string());
    rig.click("Select2");
    rig.click("Setbtn");
    rig.click("PortOpenbtn");
    // On failure the DownItemInfo text is printed, which shows what the connect search reported.
    ASSERT_TRUE(rig.get("Downloadbtn")->isEnabled()) << rig.text("DownItemInfo");
    rig.click("Downloadbtn");
    ASSERT_FALSE(rig.messages.shown.empty());
    EXPECT_EQ(rig.messages.shown.back().text, "Download complete!");
    rig.click("CompareBtn");
    EXPECT_EQ(rig.text("Lan2Code"), "German");
    rig.click("PortClose");
    EXPECT_TRUE(sim.waitUntilLineReleased(5000ms));
    ASSERT_EQ(sim.stop(), 0);
    // The empty paths stand for slots 1 and 3, which were not selected.
    EXPECT_TRUE(e2e::MemoryHoldsSources(sim.memory(), sim.indexText(), Table(),
                                        {fs::path(), sources[1], fs::path()}));
}

TEST_F(WindowDownload, APortLostDuringTheEraseGivesOneLineMessageAndTheTimeout) {
    // A 4000 ms erase keeps the unit busy long enough for the stop at 1000 ms to land inside it.
    e2e::Simulator& sim = StartSim({"--erase-ms", "4000"});
    ASSERT_TRUE(sim.ok());
    Com1Mapped com1(sim.pty());
    WindowRig rig(Dir());
    rig.form().ApplyLanguage(SetEnglish());
    rig.dialog.answers.push_back(SmallSlots()[0].string());
    rig.click("Select1");
    rig.click("Setbtn");
    rig.click("PortOpenbtn");
    ASSERT_TRUE(rig.get("Downloadbtn")->isEnabled());
    // Drops the messages from compiling and connecting, so only the download's messages are
    // counted.
    rig.messages.shown.clear();
    // The unit goes away in the middle of the erase.
    QTimer::singleShot(1000, [&sim] { sim.stop(); });
    const auto start = std::chrono::steady_clock::now();
    rig.click("Downloadbtn");
    const auto took = std::chrono::steady_clock::now() - start;

    const auto texts = rig.messages.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    // rfind with start 0 returning 0 means the first text begins with "data ".
    EXPECT_EQ(texts[0].rfind("data ", 0), 0u) << "one message about the line: " << texts[0];
    EXPECT_EQ(texts[1], "Communication timeout!");
    // 3500 ms is below the 4000 ms erase, so a pass means the lost line ended the wait early.
    EXPECT_LT(took, 3500ms) << "the loss ends the wait, not the erase timeout";
    EXPECT_TRUE(rig.get("PortOpenbtn")->isEnabled()) << "disconnected after the timeout";
    EXPECT_FALSE(rig.get("CompareBtn")->isEnabled());
}

// The real program, scripted: "Done", select, compile, connect, download, and the window
// closed when the bar passes 40 %.
TEST_F(WindowDownload, ClosingTheWindowMidDownloadEndsTheProgramAndSendsNothingMore) {
    e2e::Simulator& sim = StartSim({"--erase-ms", "50"});
    ASSERT_TRUE(sim.ok());
    const fs::path programDir = Dir() / "Normal";
    fs::create_directories(programDir);
    // The built program is copied into Dir()/Normal and started from there.
    fs::copy_file(TABSEND_PROGRAM_PATH, programDir / "Tabsend");
    const fs::path english =
        Write("big.ini", e2e::GeneratedSource(400, 50, 200, 7, 1, "English", "1"));
    Write("LanTable.ini", "");  // the start-up check looks in the working folder

    const fs::path before = fs::current_path();
    // The working folder and both variables are set only around the Process construction, where
    // the child takes them; restoring them right after keeps later tests free of them.
    fs::current_path(Dir());
    ::setenv("TABSEND_COM1", sim.pty().c_str(), 1);
    ::setenv("TABSEND_AUTOMATE",
             ("Command1;Select1=" + english.string() +
              ";Setbtn;PortOpenbtn;closeWhenProgress=40;Downloadbtn;quit")
                 .c_str(),
             1);
    e2e::Process tabsend({(programDir / "Tabsend").string()}, Dir() / "out.txt", Dir() / "err.txt");
    ::unsetenv("TABSEND_AUTOMATE");
    ::unsetenv("TABSEND_COM1");
    fs::current_path(before);

    // Waits up to 60 s; an empty result means the program had not exited by then.
    const auto status = tabsend.wait(60'000ms);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << e2e::ReadFile(Dir() / "err.txt");
    const auto err = e2e::ReadFile(Dir() / "err.txt");
    EXPECT_TRUE(e2e::Contains(err, "message:   Set complete!")) << err;
    EXPECT_FALSE(e2e::Contains(err, "Download complete!")) << err;

    // Snapshots the request count at exit and checks 500 ms later that nothing more arrived.
    const std::size_t atExit = sim.accepted().size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sim.accepted().size(), atExit) << "a request after the window was closed";
    std::size_t transfers = 0;
    bool complete = false;
    bool disconnect = false;
    for (const auto& e : sim.accepted()) {
        // These four kinds are counted as transfer requests; complete and disconnect are tracked
        // separately.
        if (e.kind == "index" || e.kind == "bitmap" || e.kind == "head" || e.kind == "package") {
            ++transfers;
        }
        complete = complete || e.kind == "complete";
        disconnect = disconnect || e.kind == "disconnect";
    }
    EXPECT_GT(transfers, 0u) << "closed in the middle of the transfer";
    EXPECT_LT(transfers, 800u);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(disconnect) << "closing sends no disconnect request";
}

// TABSEND_TRACE=FILE: the window's frames go to FILE, one line each, the same as the unit saw
// them; the windows themselves do not change.
TEST_F(WindowDownload, TabsendTraceWritesEveryFrameOfTheWindowsRun) {
    e2e::Simulator& sim = StartSim({});
    ASSERT_TRUE(sim.ok());
    Com1Mapped com1(sim.pty());
    const fs::path trace = Dir() / "window.trace";
    ::setenv("TABSEND_TRACE", trace.c_str(), 1);
    {
        // TABSEND_TRACE is removed right after the rig is built, so the rig is built with the
        // variable set and later code runs without it.
        WindowRig rig(Dir());
        ::unsetenv("TABSEND_TRACE");
        rig.form().ApplyLanguage(SetEnglish());
        rig.click("PortOpenbtn");
        ASSERT_TRUE(rig.get("CompareBtn")->isEnabled());
        rig.click("CompareBtn");
        rig.click("PortClose");
    }
    EXPECT_TRUE(sim.waitUntilLineReleased(5000ms));
    ASSERT_EQ(sim.stop(), 0);
    const std::string text = e2e::ReadFile(trace);
    std::vector<std::string> sent;
    // Each " ->  " marks one sent frame; the text between the following "  [" and "]" is taken,
    // and ++at moves the search past the match.
    for (std::size_t at = 0; (at = text.find(" ->  ", at)) != std::string::npos; ++at) {
        const auto open = text.find("  [", at);
        sent.push_back(text.substr(open + 3, text.find(']', open) - open - 3));
    }
    const auto entries = sim.entries();
    // One traced frame per entry the simulator logged, so no frame is missing or doubled.
    ASSERT_EQ(sent.size(), entries.size()) << text << sim.log();
    EXPECT_NE(text.find("  connect  [21 7E 01 C1 AA]"), std::string::npos) << text;
    EXPECT_NE(text.find("  read status of slot 3  "), std::string::npos) << text;
    EXPECT_NE(text.find("  disconnect  "), std::string::npos) << text;
}

}  // namespace
}  // namespace tabsend::apptest
