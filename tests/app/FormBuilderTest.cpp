// The Qt widgets built from the rows: one widget per row of the row's kind, named by it,
// at its twips in pixels, in its start state; and the main window as it opens still has
// every control where its row puts it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/FormBuilder.h"
#include "app/Twips.h"
#include "forms/tabsend/TabsendForms.h"
#include "tests/app/WindowRig.h"

namespace tabsend::apptest {
namespace {

using forms::ControlKind;
using forms::ControlRow;

bool isOfKind(const QWidget* w, ControlKind kind) {
    switch (kind) {
        case ControlKind::Frame:
            return qobject_cast<const QGroupBox*>(w);
        case ControlKind::Label:
        case ControlKind::Link:
        case ControlKind::Picture:
            return qobject_cast<const QLabel*>(w);
        case ControlKind::Button:
            return qobject_cast<const QPushButton*>(w);
        case ControlKind::TextBox:
            return qobject_cast<const QLineEdit*>(w);
        case ControlKind::DropList:
            return qobject_cast<const QComboBox*>(w);
        case ControlKind::Option:
            return qobject_cast<const QRadioButton*>(w);
        case ControlKind::CheckBox:
            return qobject_cast<const QCheckBox*>(w);
        case ControlKind::TabControl:
            return qobject_cast<const QTabWidget*>(w);
        case ControlKind::TabPage:
            return w->parentWidget() != nullptr;
        case ControlKind::ProgressBar:
            return qobject_cast<const QProgressBar*>(w);
        case ControlKind::ColourBox:
            return qobject_cast<const QFrame*>(w);
    }
    return false;
}

TEST(FormBuilder, BuildsEveryRowOfItsKindNamedPlacedAndInItsStartState) {
    for (const forms::FormDescription* form :
         {&forms::Form1Form(), &forms::Form0Form(), &forms::LanSetNotifySpanForm()}) {
        SCOPED_TRACE(std::string(form->name));
        QWidget window;
        const FormWidgets widgets = BuildForm(window, *form);
        for (const ControlRow& row : form->rows) {
            const QString name =
                QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
            QWidget* w = widgets.get(row.name);
            ASSERT_NE(w, nullptr) << row.name;
            EXPECT_EQ(window.findChild<QWidget*>(name), w) << row.name;
            EXPECT_TRUE(isOfKind(w, row.kind)) << row.name;
            if (row.kind != ControlKind::TabPage) {
                EXPECT_EQ(w->geometry(), PxRect(row.left, row.top, row.width, row.height))
                    << row.name;
            }
            EXPECT_EQ(w->isEnabledTo(&window), row.enabled) << row.name;
            // (The tab control hides every page but the current one.)
            if (row.kind != ControlKind::TabPage) {
                EXPECT_EQ(!w->isHidden(), row.visible) << row.name;
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(b->isChecked(), row.checked) << row.name;
            }
            if (auto* t = qobject_cast<QLineEdit*>(w)) {
                EXPECT_EQ(t->isReadOnly(), row.readOnly) << row.name;
            }
            const QString text =
                QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size()));
            EXPECT_EQ(w->accessibleName(), text.isEmpty() ? name : text) << row.name;
        }
    }
}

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
