// The main window's handlers without a toolkit: the slot selection's state table, the
// locking of the window while a compile or a reset runs, the busy notice as it opens, the
// port lists mirrored from and into the port settings, and the control states of the
// download. The window is a fake that keeps each control's state by row name, starting
// from the rows' start states.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "forms/tabsend/Form1Handlers.h"
#include "forms/tabsend/OpeningNotice.h"
#include "forms/tabsend/TabsendForms.h"
#include "tests/langfiles/LangTestSupport.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/VirtualClock.h"

namespace tabsend::forms {
namespace {

// One control's state as the fake keeps it. An index of -1 means no entry is selected, which is
// every control's start, since the rows carry no index. The items stay empty until setItems fills
// them.
struct ControlState {
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    std::vector<std::string> items;
    int index = -1;
    std::string toolTip;
};

// The main window as controls by name. Like a real list, a list whose selected entry
// changes reports it (onIndexChanged), also when the program changed it.
class FakeWindow : public ControlsByName {
  public:
    // The window itself (kForm1) is not among the rows, so it gets a default state, enabled and
    // visible. Each row copies its text, enabled, visible and checked flags so that every test
    // starts from the window's start states. Items, index and tooltip keep their defaults.
    FakeWindow() {
        controls[std::string(kForm1)] = {};
        for (const ControlRow& r : Form1Form().rows) {
            ControlState& c = controls[std::string(r.name)];
            c.text = std::string(r.text);
            c.enabled = r.enabled;
            c.visible = r.visible;
            c.checked = r.checked;
        }
    }
    // A name that no row has is reported as a test failure and answered with one shared scratch
    // state, so the test goes on. Writes to unknown names land in that scratch state rather than
    // adding a control, as operator[] on the map would.
    ControlState& at(std::string_view name) {
        auto it = controls.find(std::string(name));
        if (it == controls.end()) {
            ADD_FAILURE() << "no control named " << name;
            return unknown;
        }
        return it->second;
    }
    void setText(std::string_view name, const std::string& text) override { at(name).text = text; }
    void setEnabled(std::string_view name, bool enabled) override { at(name).enabled = enabled; }
    void setVisible(std::string_view name, bool visible) override { at(name).visible = visible; }
    void setChecked(std::string_view name, bool checked) override { at(name).checked = checked; }
    // Like a real list, new items select the first entry, or none when the list is empty, and the
    // change goes through changeIndex. A list at -1 that is filled with ten entries therefore
    // reports index 0 to onIndexChanged. A list already at 0 reports nothing.
    void setItems(std::string_view name, const std::vector<std::string>& items) override {
        ControlState& c = at(name);
        c.items = items;
        changeIndex(name, items.empty() ? -1 : 0);
    }
    void setCurrentIndex(std::string_view name, int index) override { changeIndex(name, index); }
    void setToolTip(std::string_view name, const std::string& text) override {
        at(name).toolTip = text;
    }
    // Gives the text of the selected entry, or "" when the index is -1.
    std::string selected(std::string_view name) {
        const ControlState& c = at(name);
        return c.index < 0 ? std::string() : c.items.at(static_cast<std::size_t>(c.index));
    }

    std::map<std::string, ControlState> controls;
    std::function<void(std::string_view, int)> onIndexChanged;

  private:
    // Only a real change is stored and reported. Setting the index a list already has is silent,
    // so a handler that writes back the index it was just told of does not call itself again.
    void changeIndex(std::string_view name, int index) {
        ControlState& c = at(name);
        if (c.index == index) return;
        c.index = index;
        if (onIndexChanged) onIndexChanged(name, index);
    }
    ControlState unknown;
};

// The busy notice, and what the window looked like each time it was shown.
class WatchedNotice : public BusyNotice {
  public:
    // A snapshot taken at each show(). It holds the notice's line and bar width, whether the
    // window, the tab control, Setbtn and ResetKey were enabled, and the texts of Text1..Text6.
    struct AtShow {
        std::string line;
        int bar = 0;
        bool windowEnabled = true;
        bool tabsEnabled = true;
        bool setbtnEnabled = true;
        bool resetKeyEnabled = true;
        std::array<std::string, 6> boxes;
    };
    // The notice reads the window at every show, so the window must outlive it. In the fixture the
    // window is declared first, so it is built before the notice and destroyed after it.
    explicit WatchedNotice(FakeWindow& window) : window_(window) {}
    // Records the window at the moment the notice opens. Tests can then check that the lock was
    // already in place and see what the boxes held before any work began.
    void show() override {
        open = true;
        AtShow s{line,
                 bar,
                 window_.at(kForm1).enabled,
                 window_.at("SSTab1").enabled,
                 window_.at("Setbtn").enabled,
                 window_.at("ResetKey").enabled,
                 {}};
        for (std::size_t t = 0; t < 6; ++t)
            s.boxes[t] = window_.at("Text" + std::to_string(t + 1)).text;
        shows.push_back(s);
    }
    // The line and the bar only store what they are given. barWidth reads back the stored value,
    // so code that moves the bar on from its current width sees what the fake was last set to.
    void setLine(const std::string& text) override { line = text; }
    void setBarWidth(int twips) override { bar = twips; }
    int barWidth() const override { return bar; }
    void repaint() override {}
    void close() override { open = false; }

    bool open = false;
    std::string line;
    int bar = 0;
    std::vector<AtShow> shows;

  private:
    FakeWindow& window_;
};

// Answers are handed out in the order they were queued, and each call records its filter and
// filter index. An empty queue answers "", as a cancelled dialog does.
class QueuedDialog : public OpenFileDialog {
  public:
    std::string ShowOpen(const std::string& filter, int filterIndex) override {
        filters.push_back(filter);
        indexes.push_back(filterIndex);
        if (answers.empty()) return {};
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::string> answers;
    std::vector<std::string> filters;
    std::vector<int> indexes;
};

// Device name for a zero-based list position, e.g. position 9 gives "/dev/entry9". The handlers
// get it directly. The port control counts ports from 1 and gets it shifted by one, so port 10
// maps to deviceFor(9).
std::string deviceFor(int position) {
    return "/dev/entry" + std::to_string(position);
}

class MainWindowHandlers : public ::testing::Test {
  protected:
    // The table path points into the temporary folder before anything can compile. The three
    // sources differ in language, version and code number. Their versions, "7", "2" and "9", are
    // what show up in Text4..Text6.
    MainWindowHandlers() {
        state.LanTablePath = dir.file("LanTable.ini");
        en = source("en.ini", "English", "7", 1);
        de = source("de.ini", "German", "2", 8);
        fr = source("fr.ini", "French", "9", 2);
    }
    std::string source(const std::string& name, const std::string& language,
                       const std::string& version, int code) {
        const std::string path = dir.file(name);
        testkit::writeFile(path, testkit::simpleSource(language, version, code, {2, 3, 4, 5}));
        return path;
    }
    // The answer is queued before the click, because the Select handler opens the dialog and takes
    // the next answer. An empty path plays a cancelled dialog.
    void select(int n, const std::string& path) {
        dialog.answers.push_back(path);
        logic.Select_Click(n);
    }
    ControlState& c(std::string_view name) { return window.at(name); }

    // Members are built in declaration order, and each one is declared after everything it refers
    // to. The notice uses the window, the opening notice uses the notice, the compiler uses state,
    // texts, messages, opening, refresh and pump, the serial port uses the clock, and logic uses
    // window, compiler, port and dialog.
    testkit::TempDir dir;
    SharedState state;
    Messages texts;
    testkit::RecordingMessages messages;
    FakeWindow window;
    WatchedNotice notice{window};
    testkit::CountingWindowRefresh refresh;
    testkit::CountingPump pump;
    OpeningNotice opening{notice};
    LanCompiler compiler{state, texts, messages, opening, refresh, pump};
    testkit::VirtualClock clock;
    testkit::FakeSerialPort serial{clock};
    PortControl port{serial, messages, [](int n) { return deviceFor(n - 1); }};
    QueuedDialog dialog;
    Form1Handlers logic{window, compiler, port, dialog, deviceFor};
    std::string en, de, fr;
};

// ---- The slot selection, step by step ----

enum class Step { Start, Select, Clear, Compile, Restore, Reset };

// One row of the state table: a step, then what the window and the slot flags must look like after
// it.
struct SlotCase {
    const char* what;
    Step step;
    int slot;
    const char* file;                  // "en", "de", "fr", "junk", "" (cancelled) for Select
    std::array<const char*, 6> boxes;  // Text1..Text6 afterwards
    std::array<bool, 3> clear;         // Clear1..Clear3 enabled afterwards
    bool restore;                      // ReadCur enabled afterwards
    std::array<Flag16, 3> due;         // LanSetFlag1..3 afterwards
};

// All rows run in order on one fixture, so each row's expectations hold for the state the earlier
// rows left behind. For example, clearing slot 2 after the compile drops LanSetFlag2 to 0 but
// keeps ReadCur on. Restore then brings back German in slot 2 and removes French from slot 3.
TEST_F(MainWindowHandlers, SlotSelectionFollowsItsStateTable) {
    // An ini file whose only section is [Other], so the Select handler must turn it down with
    // MsgFileTypeNotFit.
    const std::string junk = dir.file("junk.ini");
    testkit::writeFile(junk, "[Other]\r\nx=1\r\n");
    // "" maps to "" so that the cancelled-dialog row queues an empty answer.
    const std::map<std::string, std::string> files = {
        {"en", en}, {"de", de}, {"fr", fr}, {"junk", junk}, {"", ""}};
    const SlotCase cases[] = {
        {"start-up",
         Step::Start,
         0,
         "",
         {"", "", "", "", "", ""},
         {false, false, false},
         false,
         {0, 0, 0}},
        {"English into slot 1",
         Step::Select,
         1,
         "en",
         {"English", "", "", "7", "", ""},
         {true, false, false},
         false,
         {0, 0, 0}},
        {"French refused for slot 1",
         Step::Select,
         1,
         "fr",
         {"English", "", "", "7", "", ""},
         {true, false, false},
         false,
         {0, 0, 0}},
        {"cancelled dialog",
         Step::Select,
         2,
         "",
         {"English", "", "", "7", "", ""},
         {true, false, false},
         false,
         {0, 0, 0}},
        {"not a language file",
         Step::Select,
         2,
         "junk",
         {"English", "", "", "7", "", ""},
         {true, false, false},
         false,
         {0, 0, 0}},
        {"German into slot 2",
         Step::Select,
         2,
         "de",
         {"English", "German", "", "7", "2", ""},
         {true, true, false},
         false,
         {0, 0, 0}},
        {"compile",
         Step::Compile,
         0,
         "",
         {"English", "German", "", "7", "2", ""},
         {true, true, false},
         true,
         {-1, -1, 0}},
        {"clear slot 2",
         Step::Clear,
         2,
         "",
         {"English", "", "", "7", "", ""},
         {true, false, false},
         true,
         {-1, 0, 0}},
        {"French into slot 3",
         Step::Select,
         3,
         "fr",
         {"English", "", "French", "7", "", "9"},
         {true, false, true},
         true,
         {-1, 0, 0}},
        {"restore the compiled state",
         Step::Restore,
         0,
         "",
         {"English", "German", "", "7", "2", ""},
         {true, true, false},
         true,
         {-1, -1, 0}},
        {"reset",
         Step::Reset,
         0,
         "",
         {"", "", "", "", "", ""},
         {false, false, false},
         false,
         {0, 0, 0}},
    };
    // Start performs no action, so the first row checks the start states the fake copied from the
    // rows.
    for (const SlotCase& k : cases) {
        SCOPED_TRACE(k.what);
        switch (k.step) {
            case Step::Start:
                break;
            case Step::Select:
                select(k.slot, files.at(k.file));
                break;
            case Step::Clear:
                logic.Clear_Click(k.slot);
                break;
            case Step::Compile:
                logic.Setbtn_Click();
                break;
            case Step::Restore:
                logic.ReadCur_Click();
                break;
            case Step::Reset:
                logic.ResetKey_Click();
                break;
        }
        // Text1..Text3 hold the slots' language names and Text4..Text6 their versions, e.g.
        // English with "7" lands in Text1 and Text4.
        for (int t = 1; t <= 6; ++t) {
            EXPECT_EQ(c("Text" + std::to_string(t)).text, k.boxes[static_cast<std::size_t>(t - 1)])
                << "Text" << t;
        }
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(c("Clear" + std::to_string(n)).enabled,
                      k.clear[static_cast<std::size_t>(n - 1)])
                << "Clear" << n;
        }
        EXPECT_EQ(c("ReadCur").enabled, k.restore);
        EXPECT_EQ(state.LanSetFlag1, k.due[0]);
        EXPECT_EQ(state.LanSetFlag2, k.due[1]);
        EXPECT_EQ(state.LanSetFlag3, k.due[2]);
        // No handler leaves the window locked or a button of its own switched off.
        EXPECT_TRUE(c(kForm1).enabled);
        EXPECT_TRUE(c("SSTab1").enabled);
        EXPECT_TRUE(c("Setbtn").enabled);
        EXPECT_TRUE(c("ResetKey").enabled);
        EXPECT_FALSE(notice.open);
    }
    // Only four messages appear, in this order: the refused French for slot 1, the junk file, the
    // finished compile and the finished reset. Cancelling, the accepted selections, Clear and
    // Restore show nothing.
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{texts.MsgSelectEnglishFirst, texts.MsgFileTypeNotFit,
                                        texts.MsgSetComplete, texts.MsgResetComplete}));
    // The filter comes from the first Select and is compared byte for byte, together with its
    // filter index of 1.
    ASSERT_FALSE(dialog.filters.empty());
    EXPECT_EQ(dialog.filters.front(), "ini文件(*.ini)|*.ini|所有文件(*.*)|*.*");
    EXPECT_EQ(dialog.indexes.front(), 1);
}

// ---- Locking while the table file is written ----

TEST_F(MainWindowHandlers, CompileAndResetLockTheWindowWhileTheNoticeIsUp) {
    // One selection, then a compile and a reset, gives exactly two notices: the compile's first,
    // then the reset's.
    select(1, en);
    logic.Setbtn_Click();
    logic.ResetKey_Click();
    ASSERT_EQ(notice.shows.size(), 2u);
    const auto& compile = notice.shows[0];
    EXPECT_FALSE(compile.windowEnabled);
    EXPECT_FALSE(compile.tabsEnabled);
    EXPECT_FALSE(compile.setbtnEnabled);
    const auto& reset = notice.shows[1];
    EXPECT_FALSE(reset.windowEnabled);
    EXPECT_FALSE(reset.tabsEnabled);
    EXPECT_FALSE(reset.resetKeyEnabled);
    for (const std::string& box : reset.boxes)
        EXPECT_EQ(box, "") << "Reset empties the boxes first";
    EXPECT_TRUE(c(kForm1).enabled);
    EXPECT_TRUE(c("SSTab1").enabled);
    EXPECT_TRUE(c("Setbtn").enabled);
    EXPECT_TRUE(c("ResetKey").enabled);
}

// The table path points into a folder that does not exist, so writing the table fails. The compile
// still shows the notice once, ends with some message other than MsgSetComplete, unlocks the
// window and leaves ReadCur off, since nothing was compiled.
TEST_F(MainWindowHandlers, AStoppedCompileUnlocksTheWindowAndLeavesRestoreOff) {
    select(1, en);
    state.LanTablePath = dir.file("no-such-folder/LanTable.ini");
    logic.Setbtn_Click();
    ASSERT_EQ(notice.shows.size(), 1u);
    EXPECT_FALSE(notice.shows[0].windowEnabled);
    EXPECT_FALSE(messages.shown.empty());
    EXPECT_NE(messages.shown.back(), texts.MsgSetComplete);
    EXPECT_TRUE(c(kForm1).enabled);
    EXPECT_TRUE(c("SSTab1").enabled);
    EXPECT_TRUE(c("Setbtn").enabled);
    EXPECT_FALSE(c("ReadCur").enabled);
    EXPECT_FALSE(notice.open);
}

// The notice opens as it should every time: its line empty and its bar at the start, not
// with what the previous compile or reset left in it.
TEST_F(MainWindowHandlers, TheNoticeOpensEmptyOnEveryCompileAndReset) {
    // 1234 plays a bar width left over from earlier. Over four runs, each show must see an empty
    // line and a bar at 0, so the opening notice has to reset both before it shows.
    notice.bar = 1234;
    select(1, en);
    logic.Setbtn_Click();
    ASSERT_FALSE(notice.line.empty());
    ASSERT_GT(notice.bar, 0) << "a dummy slot leaves the bar at its end";
    logic.Setbtn_Click();
    logic.ResetKey_Click();
    logic.Setbtn_Click();
    ASSERT_EQ(notice.shows.size(), 4u);
    for (std::size_t i = 0; i < notice.shows.size(); ++i) {
        EXPECT_EQ(notice.shows[i].line, "") << "show " << i;
        EXPECT_EQ(notice.shows[i].bar, 0) << "show " << i;
    }
}

// ---- The port lists ----

class PortLists : public MainWindowHandlers {
  protected:
    // onIndexChanged is wired first, so every index change during the fills goes through
    // ComboEdited as a user edit would. The extra device list is filled, the port sets its lists
    // and automatic mode, then CombosChanged mirrors the settings into the lists.
    void SetUp() override {
        window.onIndexChanged = [this](std::string_view name, int index) {
            logic.ComboEdited(name, index);
        };
        logic.FillPortList({"/dev/ttyUSB0"});
        port.InitCommCombos();
        port.SetAutoMode();
        logic.CombosChanged();
    }
};

TEST_F(PortLists, ShowTheSettingsAndOfferMoreDevicesAfterCom9) {
    // Nine entries come before the one extra device, which sits at index 9.
    EXPECT_EQ(c("Combo1").items.size(), 10u);
    EXPECT_EQ(c("Combo1").items.back(), "/dev/ttyUSB0");
    EXPECT_EQ(window.selected("Combo1"), "Com1");
    EXPECT_EQ(window.selected("Combo2"), "19200");
    EXPECT_EQ(window.selected("Combo3"), "8");
    EXPECT_EQ(window.selected("Combo4"), "Even");
    EXPECT_EQ(c("Combo1").toolTip, deviceFor(0));
    // In automatic mode only the port list is open; the line settings are locked.
    const std::array<bool, 5> enabled = {true, false, false, false, false};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c("Combo" + std::to_string(i + 1)).enabled, enabled[i]) << "Combo" << i + 1;
    }
    // Filling and mirroring the lists changed no setting.
    EXPECT_EQ(port.combos.Combo1, 0);
    EXPECT_EQ(port.combos.Combo2, "19200");
    EXPECT_EQ(port.combos.Combo4, "Even");
}

TEST_F(PortLists, TheUsersPickGoesIntoTheSettingsAndTheProgramsDoesNotComeBack) {
    // Index 9 is the extra device. Ports count from 1, so it becomes port 10, and the tooltip
    // shows deviceFor(9).
    window.setCurrentIndex("Combo1", 9);  // as the user picks the extra device
    EXPECT_EQ(port.combos.Combo1, 9);
    EXPECT_EQ(port.CommPort(), 10);
    EXPECT_EQ(c("Combo1").toolTip, deviceFor(9));

    // Manual mode opens the setting lists, so the picks that follow reach the settings through
    // ComboEdited.
    logic.SetModeOpt_Click(1);  // Manual: the setting lists open
    EXPECT_TRUE(c("Combo2").enabled);
    EXPECT_TRUE(c("Combo4").enabled);
    window.setCurrentIndex("Combo2", 0);
    window.setCurrentIndex("Combo4", 1);
    EXPECT_EQ(port.combos.Combo2, c("Combo2").items[0]);
    EXPECT_EQ(port.combos.Combo4, c("Combo4").items[1]);
    EXPECT_EQ(port.combos.Combo1, 9) << "one list's pick leaves the others' settings";

    // Switching back to automatic mirrors the settings into the lists again and locks them.
    logic.SetModeOpt_Click(0);  // Automatic shows its fixed settings again
    EXPECT_EQ(window.selected("Combo2"), port.combos.Combo2);
    EXPECT_EQ(window.selected("Combo4"), port.combos.Combo4);
    EXPECT_FALSE(c("Combo2").enabled);
}

TEST_F(PortLists, ASettingTheListDoesNotOfferLeavesItsEntry) {
    // 4800 is not an entry of Combo2, so mirroring finds nothing to select and the list keeps
    // 19200.
    port.combos.Combo2 = "4800";
    logic.CombosChanged();
    EXPECT_EQ(window.selected("Combo2"), "19200");
    EXPECT_EQ(port.combos.Combo2, "4800") << "mirroring writes nothing back";
}

// ---- States the download and the connection set ----

TEST_F(MainWindowHandlers, DownloadLocksTheSelectionButtonsAndHidesTheOperationBoxes) {
    // Switching off turns off these buttons and hides Operation1..Operation3. Switching on brings
    // all of them back, and PortOpenbtn is left alone either way.
    const char* locked[] = {"ResetKey", "Setbtn", "ReadCur", "PortClose", "CompareBtn",
                            "Clear1",   "Clear3", "Select1", "Select2",   "Select3"};
    logic.SetControlsEnabled(false);
    for (const char* name : locked) EXPECT_FALSE(c(name).enabled) << name;
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(c("Operation" + std::to_string(n)).visible);
    EXPECT_TRUE(c("PortOpenbtn").enabled) << "not one of the locked buttons";
    logic.SetControlsEnabled(true);
    for (const char* name : locked) EXPECT_TRUE(c(name).enabled) << name;
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(c("Operation" + std::to_string(n)).visible);

    // SetEnabled by MainControls value reaches the control of that name.
    logic.SetEnabled(MainControls::Downloadbtn, true);
    logic.SetEnabled(MainControls::PortOpenbtn, false);
    EXPECT_TRUE(c("Downloadbtn").enabled);
    EXPECT_FALSE(c("PortOpenbtn").enabled);
}

}  // namespace
}  // namespace tabsend::forms
