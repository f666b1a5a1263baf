/*
 * A fixed-size setting dialog for choosing the language. Form_Load first checks that LanTable.ini
 * exists, then fills the list with five languages; the list is filled nowhere else. The button
 * passes the chosen position to ViewSetting::SelectLanguage together with the main-window getter,
 * closes the dialog and then shows the main window.
 */
#include "app/Form0.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "app/Form1.h"
#include "app/ViewSetting.h"
#include "forms/tabsend/TabsendForms.h"
#include "qtui/FormBuilder.h"
#include "qtui/Twips.h"

namespace tabsend {

// The main window is reached only through this getter, which is called only when the button is
// pressed, so that window need not exist while this dialog is built.
Form0::Form0(MessageSink& messages, std::function<Form1&()> mainWindow, QWidget* parent)
    : QWidget(parent), messages_(messages), mainWindow_(std::move(mainWindow)) {
    setObjectName("Form0");
    setWindowTitle("setting");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const forms::FormDescription& form = forms::Form0Form();
    setFixedSize(PxSize(form.clientWidth, form.clientHeight));
    const FormWidgets widgets = BuildForm(*this, form);
    auto* label1 = widgets.get<QLabel>("Label1");
    Combo1 = widgets.get<QComboBox>("Combo1");
    Command1 = widgets.get<QPushButton>("Command1");
    // The list is named after the label beside it.
    Combo1->setAccessibleName(label1->text());
    label1->setBuddy(Combo1);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

// Returns -1 when the file is found and 0 after the message otherwise; Form_Load treats only 0 as
// failure.
std::int16_t Form0::LanTableFileExistChk() {
    // Relative name: looked up in the working folder, not the program folder.
    if (QFileInfo("LanTable.ini").isFile()) return -1;
    messages_.showMessage("System file corrupt.");
    return 0;
}

bool Form0::Form_Load() {
    // On a missing file the list is left untouched and the caller gets false.
    if (LanTableFileExistChk() == 0) return false;
    Combo1->clear();
    Combo1->addItems({"English", "Deutsch", "Français", "Italiano", "Español"});
    Combo1->setCurrentIndex(0);
    return true;
}

void Form0::Command1_Click() {
    const int position = Combo1->currentIndex();
    // currentIndex() is -1 when the list is empty or nothing is selected; that case falls back to
    // position 0, the first entry. Positions 0..4 fit the byte.
    const auto index = static_cast<std::uint8_t>(position < 0 ? 0 : position);
    // The language is applied before the main window is shown, so it first appears with the chosen
    // captions.
    ViewSetting::SelectLanguage(index, mainWindow_);
    close();
    mainWindow_().show();
}

}  // namespace tabsend
