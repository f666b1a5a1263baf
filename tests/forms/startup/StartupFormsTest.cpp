// Startup without a toolkit: the rows of its two windows, the start check and which build a
// list position starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "forms/startup/StartupForms.h"
#include "forms/startup/StartupLogic.h"

namespace startup {
namespace {

namespace fs = std::filesystem;
using tabsend::forms::ControlRow;
using tabsend::forms::findRow;
using tabsend::forms::FormDescription;

// Edges of a row in the window, in the same units as the rows; right and bottom are left plus
// width and top plus height.
struct Box {
    int left, top, right, bottom;
};

// The row's place in the window's client area (parents' offsets added).
Box placeInWindow(const FormDescription& form, const ControlRow& row) {
    Box b{row.left, row.top, row.left + row.width, row.top + row.height};
    // Climbs the chain of parents through findRow, adding each parent's left and top, because a
    // row's position is relative to its parent; a row at left 120 inside a frame at left 240 ends
    // at b.left 360.
    for (const ControlRow* p = findRow(form, row.parent); p != nullptr;
         p = findRow(form, p->parent)) {
        b.left += p->left;
        b.right += p->left;
        b.top += p->top;
        b.bottom += p->top;
    }
    return b;
}

// Checks each form for unique names, sizes above zero, each parent listed before its children,
// each child inside its parent's own box, and every row inside the client area.
TEST(StartupForms, EveryRowLiesInsideItsParentAndParentsComeFirst) {
    for (const FormDescription* form : {&forms::kForm0, &forms::kForm1}) {
        SCOPED_TRACE(std::string(form->name));
        std::set<std::string_view> seen;
        for (const ControlRow& row : form->rows) {
            SCOPED_TRACE(std::string(row.name));
            // insert gives second == false when the name is already in the set, which catches a
            // duplicate.
            EXPECT_TRUE(seen.insert(row.name).second) << "name used twice";
            EXPECT_GT(row.width, 0);
            EXPECT_GT(row.height, 0);
            if (!row.parent.empty()) {
                // seen holds only the rows before this one, so a parent listed after its child
                // fails here even though findRow below would still find it.
                EXPECT_TRUE(seen.count(row.parent)) << "parent after child or missing";
                const ControlRow* parent = findRow(*form, row.parent);
                ASSERT_NE(parent, nullptr);
                EXPECT_GE(row.left, 0);
                EXPECT_GE(row.top, 0);
                // A child's left and top are relative to its parent, so its far edges are compared
                // with the parent's width and height, not with the parent's right or bottom edge.
                EXPECT_LE(row.left + row.width, parent->width);
                EXPECT_LE(row.top + row.height, parent->height);
            }
            // The check against the client area uses the summed offsets, so a nested row can fail
            // here even when it fits inside its direct parent.
            const Box b = placeInWindow(*form, row);
            EXPECT_GE(b.left, 0);
            EXPECT_GE(b.top, 0);
            EXPECT_LE(b.right, form->clientWidth);
            EXPECT_LE(b.bottom, form->clientHeight);
        }
    }
}

TEST(StartupForms, ChooserHasTheListInTheFrameAndHelpAboveDoneOnTheRight) {
    const auto& f = forms::kForm0;
    EXPECT_EQ(f.clientWidth, 4845);
    EXPECT_EQ(f.clientHeight, 1125);
    const ControlRow* frame = findRow(f, "Frame1");
    const ControlRow* combo = findRow(f, "Combo1");
    const ControlRow* help = findRow(f, "Command2");
    const ControlRow* done = findRow(f, "Command1");
    ASSERT_TRUE(frame && combo && help && done);
    EXPECT_EQ(combo->kind, tabsend::forms::ControlKind::DropList);
    EXPECT_EQ(combo->parent, "Frame1");
    EXPECT_EQ(frame->text, "DEXIO FW version");
    EXPECT_EQ(help->text, "Help");
    EXPECT_EQ(done->text, "Done");
    // Help's bottom edge must lie above Done's top, so Help sits above Done.
    EXPECT_LT(help->top + help->height, done->top);
    // Help starts to the right of the frame's right edge, and the next line makes both buttons
    // share one left edge.
    EXPECT_GT(help->left, frame->left + frame->width);
    EXPECT_EQ(help->left, done->left);
    for (const ControlRow& r : f.rows) EXPECT_TRUE(r.enabled && r.visible) << r.name;
}

TEST(StartupForms, HelpPictureFillsTheHelpWindow) {
    const auto& f = forms::kForm1;
    EXPECT_EQ(f.clientWidth, 6615);
    EXPECT_EQ(f.clientHeight, 6135);
    ASSERT_EQ(f.rows.size(), 1u);
    const ControlRow& image = f.rows[0];
    EXPECT_EQ(image.name, "Image1");
    EXPECT_EQ(image.kind, tabsend::forms::ControlKind::Picture);
    EXPECT_EQ(image.left, 0);
    EXPECT_EQ(image.top, 0);
    EXPECT_EQ(image.width, f.clientWidth);
    EXPECT_EQ(image.height, f.clientHeight);
}

// Position 0 gives the Normal build and every other position gives the Compatibility build; the
// cases include 255, the highest value a uint8_t can hold.
TEST(StartupLogic, PositionZeroStartsNormalAnyOtherCompatibility) {
    const struct {
        uint8_t position;
        const char* expected;
    } cases[] = {{0, kNormalBuild},
                 {1, kCompatibilityBuild},
                 {2, kCompatibilityBuild},
                 {255, kCompatibilityBuild}};
    for (const auto& c : cases) {
        EXPECT_STREQ(BuildForPosition(c.position), c.expected) << int(c.position);
    }
    EXPECT_EQ(kFirmwareChoices[0], "v 1.2.xxx (or above)");
    EXPECT_EQ(kFirmwareChoices[1], "v 1.1.xxx");
    EXPECT_EQ(kSystemFileCorrupt, "System file corrupt.");
}

// The start check returns -1 only when both builds exist and 0 otherwise; Compatibility is asked
// about only when Normal was found, so "only Compatibility" asks just one path.
TEST(StartupLogic, StartCheckNeedsBothBuildsAndAsksForCompatibilityOnlyAfterNormal) {
    const struct {
        const char* name;
        bool normal, compatibility;
        int16_t result;
        std::vector<std::string> asked;
    } cases[] = {
        {"both", true, true, -1, {kNormalBuild, kCompatibilityBuild}},
        {"only Normal", true, false, 0, {kNormalBuild, kCompatibilityBuild}},
        {"only Compatibility", false, true, 0, {kNormalBuild}},
        {"none", false, false, 0, {kNormalBuild}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // The probe records each path it is asked for and answers from the case's two flags, so
        // the test sees both the result and the order of the questions.
        const int16_t result = SysFileExistChk([&](const char* path) {
            asked.emplace_back(path);
            return std::string(path) == kNormalBuild ? c.normal : c.compatibility;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(asked, c.asked);
    }
}

// The real test looks relative to the working folder and takes only files.
TEST(StartupLogic, RealCheckLooksForFilesRelativeToTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    const fs::path here = fs::temp_directory_path() / "startup_forms_test_dir";
    // Clears anything left from an earlier run, so no build is already present when the first
    // check runs.
    fs::remove_all(here);
    fs::create_directories(here / "Normal");
    fs::create_directories(here / "Compatibility");
    fs::current_path(here);
    // The stream is a temporary, so the file is written and closed before the next check runs.
    auto touch = [](const char* p) { std::ofstream(p) << "x"; };

    EXPECT_EQ(SysFileExistChk(), 0) << "nothing there";
    touch(kNormalBuild);
    EXPECT_EQ(SysFileExistChk(), 0) << "only Normal";
    // A folder with the build's name must not count, because the check accepts only files.
    fs::create_directories(kCompatibilityBuild);
    EXPECT_EQ(SysFileExistChk(), 0) << "Compatibility is a folder";
    // The empty folder has to go first, because the stream cannot create a file at a path where a
    // folder stands.
    fs::remove(kCompatibilityBuild);
    touch(kCompatibilityBuild);
    EXPECT_EQ(SysFileExistChk(), -1) << "both";

    // From another working folder the same builds are not found.
    fs::current_path(here / "Normal");
    // Both paths are relative, so from the Normal subfolder neither build is found.
    EXPECT_EQ(SysFileExistChk(), 0) << "another working folder";

    // Restores the previous working folder before the temporary tree is removed.
    fs::current_path(previous);
    fs::remove_all(here);
}

}  // namespace
}  // namespace startup
