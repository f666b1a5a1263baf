/*
 * Runs the chooser window. The constructor builds its controls from the kForm0 rows and wires its
 * two buttons. Form_Load checks the builds before filling the list. Done starts the chosen build
 * and then closes the window.
 */
#include "launcher/Form0.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include "forms/startup/StartupForms.h"
#include "launcher/Form1.h"
#include "qtui/Twips.h"
#include "tools/artwork/Artwork.h"

namespace startup {

using tabsend::qText;

Form0::Form0(ProcessStarter& starter, MessageBoxes& messages)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      starter_(starter),
      messages_(messages),
      widgets_(tabsend::BuildForm(*this, forms::kForm0)) {
    setObjectName(qText(forms::kForm0.name));
    setFixedSize(tabsend::PxSize(forms::kForm0.clientWidth, forms::kForm0.clientHeight));
    setWindowTitle(qText(forms::kChooserTitle));
    setAccessibleName(windowTitle());
    setWindowIcon(QIcon(QPixmap::fromImage(artwork::ProgramIcon(64))));

    // Combo1 takes its accessible name from Frame1's caption, so Frame1 has to be fetched first.
    Frame1 = widgets_.get<QGroupBox>("Frame1");
    Combo1 = widgets_.get<QComboBox>("Combo1");
    Combo1->setAccessibleName(Frame1->title());
    Command2 = widgets_.get<QPushButton>("Command2");
    Command1 = widgets_.get<QPushButton>("Command1");
    connect(Command2, &QPushButton::clicked, this, &Form0::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &Form0::Command1_Click);
}

// Only -1 from the shared check passes through unchanged. Any other result shows
// kSystemFileCorrupt and becomes 0, which Form_Load reads as a failed check.
int16_t Form0::SysFileExistChk() {
    if (startup::SysFileExistChk() == -1) return -1;
    messages_.show(qText(kSystemFileCorrupt));
    return 0;
}

bool Form0::Form_Load() {
    if (SysFileExistChk() == 0) {
        close();
        return false;
    }
    // Clearing first keeps a repeated load from listing the choices twice. Selecting index 0 gives
    // Done a position to read before the user picks one.
    Combo1->clear();
    for (std::string_view choice : kFirmwareChoices) Combo1->addItem(qText(choice));
    Combo1->setCurrentIndex(0);
    return true;
}

void Form0::Command2_Click() {
    // A new help window each time; the chooser takes no input while it is open.
    Form1 help(this);
    help.exec();
}

void Form0::Command1_Click() {
    // The list follows kFirmwareChoices' order, so the selected row's index is the position that
    // BuildForPosition turns into a program.
    const auto position = static_cast<uint8_t>(Combo1->currentIndex());
    StartRequest request;
    request.program = QString::fromLatin1(BuildForPosition(position));
    // The build starts in the launcher's current directory and inherits the launcher's whole
    // environment.
    request.workingDirectory = QDir::currentPath();
    request.environment = QProcessEnvironment::systemEnvironment();
    // Whether the build started or not, the launcher's work is done.
    starter_.start(request);
    close();
}

}  // namespace startup
