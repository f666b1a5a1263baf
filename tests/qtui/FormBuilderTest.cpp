// The Qt widgets built from the rows, for the windows of both Qt programs: one widget per row
// of the row's kind, named by it, at its twips in pixels, in its start state, read by screen
// readers under its caption or its name; tab pages, colours, program widgets, captions set
// afterwards and the controls reached by name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <array>
#include <ostream>
#include <string>

#include "forms/startup/StartupForms.h"
#include "forms/tabsend/TabsendForms.h"
#include "qtui/BgrColor.h"
#include "qtui/FormBuilder.h"
#include "qtui/Twips.h"

// Names in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Prints a colour as its "#rrggbb" name, so a failed colour comparison shows readable values
// instead of raw bytes.
inline void PrintTo(const QColor& colour, std::ostream* out) {
    *out << colour.name().toStdString();
}

namespace tabsend {
namespace {

using forms::ControlKind;
using forms::ControlRow;
using forms::FormDescription;

// Maps each row kind to the Qt class the builder must have made for it. Label, Link and Picture
// all pass as a QLabel. A TabPage has no class of its own, so it passes whenever it has a parent
// widget. A ColourBox passes as any QFrame, and QLabel and QGroupBox derive from QFrame too.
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
    // Reached only for a kind value outside the enumerators the switch lists.
    return false;
}

// Walks every row of five form descriptions from both programs. Each row must give a widget that
// is reachable through the builder and by name from the window, is of its kind, is placed at its
// twips, and starts in its row's enabled, visible, checked and read-only state.
TEST(FormBuilder, BuildsEveryRowOfBothProgramsOfItsKindNamedPlacedAndInItsStartState) {
    for (const FormDescription* form :
         {&forms::Form1Form(), &forms::Form0Form(), &forms::LanSetNotifySpanForm(),
          &startup::forms::kForm0, &startup::forms::kForm1}) {
        SCOPED_TRACE(std::string(form->name));
        // A fresh window for each form, so a name in one form cannot be found among another form's
        // widgets.
        QWidget window;
        const FormWidgets widgets = BuildForm(window, *form);
        for (const ControlRow& row : form->rows) {
            const QString name = qText(row.name);
            QWidget* w = widgets.get(row.name);
            ASSERT_NE(w, nullptr) << row.name;
            // findChild searches the window's descendants by objectName. This checks both that the
            // builder named the widget after its row and that the widget hangs under the window.
            EXPECT_EQ(window.findChild<QWidget*>(name), w) << row.name;
            EXPECT_TRUE(isOfKind(w, row.kind)) << row.name;
            // Pages are skipped because the tab control places and sizes its pages itself.
            if (row.kind != ControlKind::TabPage) {
                EXPECT_EQ(w->geometry(), PxRect(row.left, row.top, row.width, row.height))
                    << row.name;
            }
            // isEnabledTo asks only about the chain up to the window, so the result does not
            // depend on the window being shown or enabled.
            EXPECT_EQ(w->isEnabledTo(&window), row.enabled) << row.name;
            // (The tab control hides every page but the current one.)
            if (row.kind != ControlKind::TabPage) {
                // isHidden reads the widget's own flag. The window is never shown here, so
                // isVisible would be false for every row.
                EXPECT_EQ(!w->isHidden(), row.visible) << row.name;
            }
            // QAbstractButton covers push buttons, option buttons and check boxes alike, so a row
            // whose checked is false must give an unchecked button.
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(b->isChecked(), row.checked) << row.name;
            }
            if (auto* t = qobject_cast<QLineEdit*>(w)) {
                EXPECT_EQ(t->isReadOnly(), row.readOnly) << row.name;
            }
            // Every control has a name for screen readers: its fixed text, else its row name.
            const QString text = qText(row.text);
            // For example, the row "Tabs" has empty text, so its accessible name must be "Tabs". A
            // row with the text "Go" must read as "Go".
            EXPECT_EQ(w->accessibleName(), text.isEmpty() ? name : text) << row.name;
        }
    }
}

// A small window with what the real windows have only here and there.
constexpr std::array<ControlRow, 9> kSampleRows = {{
    {.name = "Tabs",
     .kind = ControlKind::TabControl,
     .parent = "",
     .width = 4500,
     .height = 3000,
     .text = ""},
    {.name = "First", .kind = ControlKind::TabPage, .parent = "Tabs", .text = "One"},
    {.name = "Second", .kind = ControlKind::TabPage, .parent = "Tabs", .text = "Two"},
    {.name = "Status",
     .kind = ControlKind::ColourBox,
     .parent = "Second",
     .left = 120,
     .top = 120,
     .width = 600,
     .height = 450,
     .text = "",
     .backColour = 0x0000FF},
    {.name = "Box",
     .kind = ControlKind::Frame,
     .parent = "",
     .left = 4600,
     .width = 2000,
     .height = 1500,
     .text = "Box"},
    {.name = "Loose",
     .kind = ControlKind::TabPage,
     .parent = "Box",
     .left = 60,
     .top = 240,
     .width = 1800,
     .height = 1200,
     .text = ""},
    {.name = "Shade",
     .kind = ControlKind::Picture,
     .parent = "",
     .top = 3100,
     .width = 900,
     .height = 600,
     .text = "",
     .backColour = 0xFF8000},
    {.name = "Stray",
     .kind = ControlKind::Label,
     .parent = "Nowhere",
     .left = 1500,
     .top = 3100,
     .width = 900,
     .height = 300,
     .text = "Stray"},
    {.name = "Go",
     .kind = ControlKind::Button,
     .parent = "",
     .left = 3000,
     .top = 3100,
     .width = 900,
     .height = 420,
     .enabled = false,
     .visible = false,
     .text = "Go"},
}};
// At 96 dpi this client area is 453 × 260 pixels, which is wide enough for the tab control (4500
// twips) and for Box, which ends at 6600 twips.
constexpr FormDescription kSample = {
    .name = "Sample", .clientWidth = 6800, .clientHeight = 3900, .rows = kSampleRows};

// The two pages under "Tabs" must become its tabs in row order, with their text as the tab labels.
// Status must sit inside the second page.
TEST(FormBuilder, PagesAreTabsOfTheirTabControlInRowOrderOrPlainChildrenElsewhere) {
    QWidget window;
    const FormWidgets widgets = BuildForm(window, kSample);
    auto* tabs = widgets.get<QTabWidget>("Tabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(0), widgets.get("First"));
    EXPECT_EQ(tabs->widget(1), widgets.get("Second"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("One"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Two"));
    EXPECT_TRUE(widgets.get("Second")->isAncestorOf(widgets.get("Status")));

    // A page outside a tab control still belongs to the window, where its row puts it.
    QWidget* loose = widgets.get("Loose");
    ASSERT_NE(loose, nullptr);
    // Loose is a TabPage under a frame, not under a tab control. It becomes a plain child of Box
    // and takes the geometry from its row.
    EXPECT_EQ(loose->parentWidget(), widgets.get("Box"));
    EXPECT_EQ(loose->geometry(), PxRect(60, 240, 1800, 1200));

    // A row whose parent is not built lies in the window itself.
    EXPECT_EQ(widgets.get("Stray")->parentWidget(), &window);
}

// The QPointer nulls itself when its widget is destroyed. Leaving the scope destroys the window,
// which shows that the loose page is owned, through Box, by the window.
TEST(FormBuilder, PagesOutsideATabControlAreDeletedWithTheWindow) {
    QPointer<QWidget> loose;
    {
        QWidget window;
        loose = BuildForm(window, kSample).get("Loose");
        ASSERT_FALSE(loose.isNull());
    }
    EXPECT_TRUE(loose.isNull());
}

// The colour on screen in the middle of `w`, as its window draws it.
QColor centreOf(QWidget* w) {
    QWidget* window = w->window();
    // The whole window is grabbed, not just `w`, so the sampled pixel is what the window really
    // paints there, with ancestors and siblings included.
    const QImage image = window->grab().toImage();
    return image.pixelColor(w->mapTo(window, w->rect().center()));
}

// Window system colour values are 0x00BBGGRR. For example, 0x123456 gives red 0x56, green 0x34 and
// blue 0x12. The top byte of 0xFF123456 is ignored, so it gives the same colour.
TEST(Colours, WindowSystemValuesKeepBlueInTheHighByteAndRedInTheLow) {
    struct Case {
        std::uint32_t bgr;
        QColor colour;
    };
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)},        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},        {0xFFFF00, QColor(0, 255, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)}, {0xFF123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const Case& c : cases) EXPECT_EQ(BgrColor(c.bgr), c.colour) << std::hex << c.bgr;
}

TEST(Colours, ColourBoxesAndPicturesWithAColourAreFilledWithIt) {
    QWidget window;
    const FormWidgets widgets = BuildForm(window, kSample);
    // The window is sized to its client area in pixels, so every sampled widget lies inside the
    // grabbed image.
    window.resize(PxSize(kSample.clientWidth, kSample.clientHeight));
    // Status is on the second page, and a page that is not current is hidden and draws nothing. So
    // the test switches to index 1 before it samples.
    widgets.get<QTabWidget>("Tabs")->setCurrentIndex(1);
    window.show();
    ASSERT_TRUE(widgets.get("Status")->isVisible());
    EXPECT_EQ(centreOf(widgets.get("Status")), QColor(255, 0, 0));
    // 0xFF8000 in blue-green-red order is red 0x00, green 0x80, blue 0xFF.
    EXPECT_EQ(centreOf(widgets.get("Shade")), QColor(0, 0x80, 0xFF));

    // The program sets a slot's colour later; the box shows the new one.
    SetBackColour(*widgets.get("Status"), 0x00FF00);
    EXPECT_EQ(centreOf(widgets.get("Status")), QColor(0, 255, 0));
}

// The factory returns nullptr for every row but "Go", and the builder makes those rows itself. The
// QLineEdit it returns for "Go" must still get the row's name, accessible name, geometry, and its
// disabled and hidden start state.
TEST(FormBuilder, AProgramWidgetForARowIsNamedPlacedAndSetLikeTheBuildersOwn) {
    QWidget window;
    QWidget* made = nullptr;
    const FormWidgets widgets =
        BuildForm(window, kSample, [&](const ControlRow& row, QWidget* parent) -> QWidget* {
            if (row.name != "Go") return nullptr;
            made = new QLineEdit(parent);
            return made;
        });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(widgets.get("Go"), made);
    EXPECT_EQ(made->objectName(), QStringLiteral("Go"));
    EXPECT_EQ(made->accessibleName(), QStringLiteral("Go"));
    // At 96 dpi this is 200, 207, 60 and 28 pixels, since 3100 / 15 = 206.7 rounds to 207.
    EXPECT_EQ(made->geometry(), PxRect(3000, 3100, 900, 420));
    EXPECT_FALSE(made->isEnabledTo(&window));
    EXPECT_TRUE(made->isHidden());
    // The other rows are still the builder's.
    EXPECT_NE(widgets.get<QTabWidget>("Tabs"), nullptr);
}

TEST(Captions, ACaptionIsShownAndReadByScreenReaders) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("old"), &window);
    auto* label = new QLabel(QStringLiteral("old"), &window);
    auto* frame = new QGroupBox(QStringLiteral("old"), &window);
    auto* option = new QRadioButton(QStringLiteral("old"), &window);
    // The caption holds non-ASCII characters, so the checks also show the text reaches the widgets
    // unchanged.
    const QString caption = QStringLiteral("Übertragen！");
    SetCaption(button, caption);
    SetCaption(label, caption);
    SetCaption(frame, caption);
    SetCaption(option, caption);
    EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(label->text(), caption);
    EXPECT_EQ(frame->title(), caption);
    EXPECT_EQ(option->text(), caption);
    // The element type is spelled out because the braced list mixes four different widget pointer
    // types.
    for (QWidget* w : std::initializer_list<QWidget*>{button, label, frame, option}) {
        EXPECT_EQ(w->accessibleName(), caption) << w->metaObject()->className();
    }
}

// QtControlsByName reaches controls by their row names and reaches the window by the name given to
// its constructor, here "W".
TEST(ControlsByName, ReachTheControlsAndTheWindowByNameAndIgnoreOtherNames) {
    static constexpr std::array<ControlRow, 4> rows = {{
        {.name = "Note",
         .kind = ControlKind::Label,
         .parent = "",
         .width = 900,
         .height = 300,
         .text = ""},
        {.name = "Path",
         .kind = ControlKind::TextBox,
         .parent = "",
         .width = 900,
         .height = 300,
         .text = ""},
        {.name = "Pick",
         .kind = ControlKind::DropList,
         .parent = "",
         .width = 900,
         .height = 300,
         .text = ""},
        {.name = "Tick",
         .kind = ControlKind::CheckBox,
         .parent = "",
         .width = 900,
         .height = 300,
         .text = ""},
    }};
    static constexpr FormDescription form = {
        .name = "W", .clientWidth = 1000, .clientHeight = 1300, .rows = rows};
    QWidget window;
    const FormWidgets widgets = BuildForm(window, form);
    QtControlsByName byName(window, "W", widgets);

    byName.setText("Note", "Ready");
    EXPECT_EQ(widgets.get<QLabel>("Note")->text(), QStringLiteral("Ready"));
    EXPECT_EQ(widgets.get("Note")->accessibleName(), QStringLiteral("Ready"));
    // A text box shows its content, but screen readers still call it by its name.
    byName.setText("Path", "C:\\Lang\\de.txt");
    EXPECT_EQ(widgets.get<QLineEdit>("Path")->text(), QStringLiteral("C:\\Lang\\de.txt"));
    EXPECT_EQ(widgets.get("Path")->accessibleName(), QStringLiteral("Path"));

    byName.setItems("Pick", {"COM1", "COM2", "COM3"});
    // Index 2 is the third entry, "COM3".
    byName.setCurrentIndex("Pick", 2);
    byName.setToolTip("Pick", "/dev/ttyUSB0");
    auto* pick = widgets.get<QComboBox>("Pick");
    ASSERT_EQ(pick->count(), 3);
    EXPECT_EQ(pick->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(pick->toolTip(), QStringLiteral("/dev/ttyUSB0"));
    byName.setItems("Pick", {"COM9"});
    EXPECT_EQ(pick->count(), 1);  // the new entries replace the old ones

    byName.setChecked("Tick", true);
    EXPECT_TRUE(widgets.get<QCheckBox>("Tick")->isChecked());
    byName.setVisible("Tick", false);
    EXPECT_TRUE(widgets.get("Tick")->isHidden());

    // "W" is the window's own name, so this disables the window itself.
    byName.setEnabled("W", false);
    EXPECT_FALSE(window.isEnabled());

    // Names the window does not have change nothing.
    byName.setText("Missing", "x");
    byName.setEnabled("Missing", false);
    // Calls whose control kind does not fit are ignored too: a label takes no items and cannot be
    // checked, so its text stays "Ready".
    byName.setItems("Note", {"x"});
    byName.setChecked("Note", true);
    EXPECT_EQ(widgets.get<QLabel>("Note")->text(), QStringLiteral("Ready"));
}

}  // namespace
}  // namespace tabsend
