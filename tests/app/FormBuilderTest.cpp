// The main window as it opens still has every control where its row puts it (the builder
// itself is tested in tests/qtui).
#include <gtest/gtest.h>

#include "forms/tabsend/TabsendForms.h"
#include "qtui/Twips.h"
#include "tests/app/WindowRig.h"

namespace tabsend::apptest {
namespace {

using forms::ControlKind;
using forms::ControlRow;

TEST(FormBuilder, TheOpenMainWindowHasEveryControlWhereItsRowPutsIt) {
    WindowRig rig;
    rig.form().ApplyLanguage(SetGerman());
    for (const ControlRow& row : forms::Form1Form().rows) {
        if (row.kind == ControlKind::TabPage) continue;
        QWidget* w = rig.get(std::string(row.name).c_str());
        ASSERT_NE(w, nullptr) << row.name;
        EXPECT_EQ(w->geometry(), PxRect(row.left, row.top, row.width, row.height)) << row.name;
    }
}

}  // namespace
}  // namespace tabsend::apptest
