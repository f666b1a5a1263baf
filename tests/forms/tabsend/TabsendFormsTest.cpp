// The rows of Tabsend's windows: every parent comes before its children, names are
// unique, every child lies inside its parent, and every control the caption tables name
// is a row of the main window or of its About tab.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "forms/tabsend/TabsendForms.h"
#include "shell/Captions.h"

namespace tabsend::forms {
namespace {

const FormDescription* const kForms[] = {&Form1Form(), &Form0Form(), &LanSetNotifySpanForm(),
                                         &AboutTabForm()};

TEST(TabsendForms, ParentsComeFirstNamesAreUniqueAndChildrenLieInsideTheirParents) {
    for (const FormDescription* form : kForms) {
        SCOPED_TRACE(std::string(form->name));
        std::set<std::string_view> seen;
        for (const ControlRow& r : form->rows) {
            EXPECT_TRUE(seen.insert(r.name).second) << r.name << " twice";
            int parentWidth = form->clientWidth;
            int parentHeight = form->clientHeight;
            if (!r.parent.empty()) {
                ASSERT_TRUE(seen.count(r.parent)) << r.name << " before its parent " << r.parent;
                const ControlRow* p = findRow(*form, r.parent);
                ASSERT_NE(p, nullptr);
                if (p->kind == ControlKind::TabControl) {
                    EXPECT_EQ(r.kind, ControlKind::TabPage) << r.name;
                    continue;  // a page fills the tab control's client area
                }
                // A page has the size of its tab control's client area: bound by the control.
                const ControlRow* box =
                    p->kind == ControlKind::TabPage ? findRow(*form, p->parent) : p;
                ASSERT_NE(box, nullptr);
                parentWidth = box->width;
                parentHeight = box->height;
            }
            EXPECT_GE(r.left, 0) << r.name;
            EXPECT_GE(r.top, 0) << r.name;
            EXPECT_LE(r.left + r.width, parentWidth) << r.name << " sticks out of " << r.parent;
            EXPECT_LE(r.top + r.height, parentHeight) << r.name << " sticks out of " << r.parent;
            EXPECT_GT(r.height, 0) << r.name;
        }
    }
}

TEST(TabsendForms, EveryCaptionedControlIsARow) {
    const LanguageCaptions captions = SetEnglish();
    for (const CaptionRow& c : captions.controls) {
        EXPECT_NE(findRow(Form1Form(), c.control), nullptr) << c.control;
    }
    EXPECT_NE(findRow(AboutTabForm(), "Frame15"), nullptr);
    EXPECT_NE(findRow(AboutTabForm(), "Text7"), nullptr);
}

TEST(TabsendForms, StartStatesOfTheMainWindow) {
    const FormDescription& f = Form1Form();
    for (const char* off :
         {"Clear1", "Clear2", "Clear3", "ReadCur", "PortClose", "CompareBtn", "Downloadbtn",
          "Operation1", "Operation3", "Text1", "Text6", "Lan1Code", "Lan3Ver"}) {
        ASSERT_NE(findRow(f, off), nullptr) << off;
        EXPECT_FALSE(findRow(f, off)->enabled) << off;
    }
    for (const char* hidden : {"Combo5", "Label7"}) EXPECT_FALSE(findRow(f, hidden)->visible);
    EXPECT_TRUE(findRow(f, "SetModeOpt_0")->checked);
    EXPECT_FALSE(findRow(f, "SetModeOpt_1")->checked);
    EXPECT_EQ(findRow(f, "DownItemInfo")->text, "download information");
    EXPECT_EQ(findRow(f, "Picture3")->backColour, 0xFF0000u);
    EXPECT_EQ(findRow(LanSetNotifySpanForm(), "Label1")->text, "") << "the notice opens empty";
    EXPECT_EQ(findRow(LanSetNotifySpanForm(), "Image1")->width, 0) << "the bar at its start";
}

}  // namespace
}  // namespace tabsend::forms
