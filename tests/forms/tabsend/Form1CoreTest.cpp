// The main window's core without a toolkit, as both windows drive it: what the load handler
// puts on the window, where each language's captions go and in which order, the pace of the
// locked window's repaints, and the unload. The window is a log of calls by control name.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/tabsend/Form1Core.h"
#include "forms/tabsend/TabsendForms.h"
#include "link/PortMap.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/VirtualClock.h"

namespace tabsend::forms {
namespace {

using testkit::VirtualClock;

// Every call the core makes on the window, in order, as "what name=value".
class LoggedWindow final : public ControlsByName, public Form1View {
  public:
    void setText(std::string_view name, const std::string& text) override {
        log("text " + std::string(name) + "=" + text);
        texts[std::string(name)] = text;
    }
    void setEnabled(std::string_view name, bool enabled) override {
        log("enabled " + std::string(name) + "=" + (enabled ? "1" : "0"));
    }
    void setVisible(std::string_view name, bool visible) override {
        log("visible " + std::string(name) + "=" + (visible ? "1" : "0"));
    }
    void setChecked(std::string_view name, bool checked) override {
        log("checked " + std::string(name) + "=" + (checked ? "1" : "0"));
    }
    void setItems(std::string_view name, const std::vector<std::string>& list) override {
        items[std::string(name)] = list;
        log("items " + std::string(name));
    }
    void setCurrentIndex(std::string_view name, int index) override {
        indexes[std::string(name)] = index;
    }
    void setToolTip(std::string_view name, const std::string& text) override {
        tips[std::string(name)] = text;
    }

    void setStatusColor(int slot, std::uint32_t bgr) override { colours[slot] = bgr; }
    void setItemInfo(const std::string& text) override { log("info=" + text); }
    void setProgressRange(int min, int max) override {
        log("range=" + std::to_string(min) + ".." + std::to_string(max));
    }
    void setProgressValue(int value) override { log("value=" + std::to_string(value)); }
    void setTabCaption(int index, const std::string& text) override {
        log("tab " + std::to_string(index) + "=" + text);
    }
    void setAccessibleName(std::string_view control, const std::string& name) override {
        log("name " + std::string(control) + "=" + name);
    }
    void setAboutTexts(const std::string& legalText, const std::string& frame15) override {
        log("about " + frame15 + "|" + legalText);
    }
    void repaintNow() override {
        ++repaints;
        if (onRepaint) onRepaint();
    }

    void log(const std::string& line) { calls.push_back(line); }
    std::size_t find(const std::string& prefix) const {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(prefix, 0) == 0) return i;
        }
        return std::string::npos;
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> indexes;
    std::map<std::string, std::string> tips;
    std::map<int, std::uint32_t> colours;
    int repaints = 0;
    std::function<void()> onRepaint;  // what a repaint costs, e.g. clock time
};

class NoDialog final : public OpenFileDialog {
  public:
    std::string ShowOpen(const std::string&, int) override { return {}; }
};

struct CoreRig {
    CoreRig() : port(clock) {
        Form1Core::Platform p;
        p.port = &port;
        p.pump = &clock;
        p.timer1 = &clock.timer1();
        p.messages = &messages;
        p.dialog = &dialog;
        p.notice = &notice;
        p.controls = &window;
        p.view = &window;
        p.programDir = "/opt/tool/Normal";
        p.extraPorts = [] { return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}; };
        p.endProgram = [this] { ++ended; };
        core = std::make_unique<Form1Core>(std::move(p));
    }
    VirtualClock clock;
    testkit::FakeSerialPort port;
    testkit::RecordingMessages messages;
    testkit::RecordingBusyNotice notice;
    NoDialog dialog;
    LoggedWindow window;
    int ended = 0;
    std::unique_ptr<Form1Core> core;
};

TEST(Form1Core, TheLoadHandlerSetsUpSlotsTableAndPortLists) {
    CoreRig rig;
    rig.core->Form_Load();
    for (int slot = 1; slot <= 3; ++slot) {
        ASSERT_EQ(rig.window.colours.count(slot), 1u) << slot;
        EXPECT_EQ(rig.window.colours[slot], 0xFFFF00u) << "cyan, slot " << slot;
    }
#ifdef _WIN32
    EXPECT_EQ(rig.core->state().LanTablePath, "/opt/tool/Normal\\LanTable.ini");
#else
    EXPECT_EQ(rig.core->state().LanTablePath, "/opt/tool/Normal/LanTable.ini");
#endif
    // Com1..Com9, then the system's other devices, which the list's entries open.
    const std::vector<std::string>& ports = rig.window.items["Combo1"];
    ASSERT_EQ(ports.size(), 11u);
    EXPECT_EQ(ports[0], "Com1");
    EXPECT_EQ(ports[9], "/dev/ttyUSB0");
    EXPECT_EQ(rig.core->deviceForEntry(9), "/dev/ttyUSB0");
    EXPECT_EQ(rig.core->deviceForEntry(10), "/dev/ttyUSB1");
    EXPECT_EQ(rig.core->deviceForEntry(11), "");
    EXPECT_EQ(rig.core->deviceForEntry(0), comPortDevice(1));
    // Automatic mode: the list shows Com1 with its device as tooltip, the line settings locked.
    EXPECT_EQ(rig.window.indexes["Combo1"], 0);
    EXPECT_EQ(rig.window.tips["Combo1"], comPortDevice(1));
    EXPECT_NE(rig.window.find("enabled Combo2=0"), std::string::npos);
    EXPECT_TRUE(rig.messages.shown.empty());
}

TEST(Form1Core, EachLanguageGoesToTabsControlsOptionsMessagesAndAboutInThatOrder) {
    const struct {
        const char* name;
        LanguageCaptions (*routine)();
    } languages[] = {{"English", SetEnglish},
                     {"German", SetGerman},
                     {"French", SetFrench},
                     {"Italian", SetItalian},
                     {"Spanish", SetSpanish}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        CoreRig rig;
        rig.core->Form_Load();
        rig.window.calls.clear();
        const LanguageCaptions captions = language.routine();
        rig.core->ApplyLanguage(captions);

        const auto& calls = rig.window.calls;
        ASSERT_GE(calls.size(), 3u + captions.controls.size() + 3u);
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(
                calls[static_cast<std::size_t>(t)],
                "tab " + std::to_string(t) + "=" + captions.tabs[static_cast<std::size_t>(t)]);
        }
        for (std::size_t i = 0; i < captions.controls.size(); ++i) {
            EXPECT_EQ(calls[3 + i],
                      "text " + captions.controls[i].control + "=" + captions.controls[i].text);
        }
        EXPECT_EQ(calls[3 + captions.controls.size()],
                  "name SetModeOpt_0=" + *CaptionOf(captions, "Label8"));
        EXPECT_EQ(calls[4 + captions.controls.size()],
                  "name SetModeOpt_1=" + *CaptionOf(captions, "Label9"));
        EXPECT_EQ(calls.back(), "about " + captions.frame15 + "|" + captions.legalText);
        // The message texts are the language's from now on.
        EXPECT_EQ(rig.core->texts().MsgCommTimeout, captions.messages.MsgCommTimeout);
    }
}

// The compiler asks for a repaint per table entry; the window is repainted at most every
// 20 ms of the clock.
TEST(Form1Core, TheLockedWindowIsRepaintedAtScreenPace) {
    CoreRig rig;
    rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 1);
    for (int i = 0; i < 50; ++i) rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 1) << "no time has passed";
    rig.clock.advanceTicks(1);
    rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 1) << "10 ms later";
    rig.clock.advanceTicks(1);
    rig.core->refreshLocked();
    rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 2) << "20 ms later";
}

// A window that paints slowly (30 ms a repaint, as many controls through a slow display can
// take) still leaves the compile 20 ms after each repaint: the pause counts from its end.
TEST(Form1Core, ASlowRepaintStillLeavesTheCompileItsPause) {
    CoreRig rig;
    rig.window.onRepaint = [&rig] { rig.clock.advanceTicks(3); };
    rig.core->refreshLocked();
    ASSERT_EQ(rig.window.repaints, 1);
    rig.clock.advanceTicks(1);
    rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 1) << "10 ms after the repaint ended";
    rig.clock.advanceTicks(1);
    rig.core->refreshLocked();
    EXPECT_EQ(rig.window.repaints, 2) << "20 ms after the repaint ended";
}

// The program folder comes as UTF-8 and may hold any name (an install under the user's
// profile carries the user's name); the table path keeps every byte of it.
TEST(Form1Core, TheTablePathKeepsTheFolderNameByteForByte) {
#ifdef _WIN32
    const std::string sep = "\\";
#else
    const std::string sep = "/";
#endif
    const struct {
        std::string folder, table;
    } cases[] = {
        {"C:\\Users\\\xC3\x81gnes\\Tool\\Normal",
         "C:\\Users\\\xC3\x81gnes\\Tool\\Normal" + sep + "LanTable.ini"},
        {"/home/\xE6\x9D\xB1\xE4\xBA\xAC/Normal",
         "/home/\xE6\x9D\xB1\xE4\xBA\xAC/Normal" + sep + "LanTable.ini"},
        {"/opt/tool/", "/opt/tool/LanTable.ini"},
        {"", "LanTable.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Form1Core::TablePathIn(c.folder), c.table) << c.folder;
    }
}

TEST(Form1Core, TheUnloadEndsTheProgramOnceWithNothingOnTheLine) {
    CoreRig rig;
    rig.core->Form_Load();
    rig.core->Form_Unload();
    EXPECT_EQ(rig.ended, 1);
    EXPECT_TRUE(rig.port.written().empty());
}

// Progress, item info and slot texts reach the window the core was given.
TEST(Form1Core, DisplayCallsReachTheWindow) {
    CoreRig rig;
    rig.core->setProgressRange(0, 250);
    rig.core->setProgressValue(40);
    rig.core->setItemInfo("Erase language1");
    rig.core->setVersionText(2, "1.07");
    rig.core->setLanguageText(3, "German");
    const std::vector<std::string> expected = {"range=0..250", "value=40", "info=Erase language1",
                                               "text Lan2Ver=1.07", "text Lan3Code=German"};
    EXPECT_EQ(rig.window.calls, expected);
}

}  // namespace
}  // namespace tabsend::forms
