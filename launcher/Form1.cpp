/*
 * Builds the modal help window from the kForm1 rows and puts the help picture into its single
 * label. It centres the window over the chooser each time the window is shown.
 */
#include "launcher/Form1.h"

#include <QLabel>
#include <QPixmap>

#include "forms/startup/StartupForms.h"
#include "launcher/HelpPicture.h"
#include "qtui/Twips.h"

namespace startup {

using tabsend::qText;

Form1::Form1(QWidget* chooser)
    : QDialog(chooser, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      widgets_(tabsend::BuildForm(*this, forms::kForm1)) {
    setObjectName(qText(forms::kForm1.name));
    setFixedSize(tabsend::PxSize(forms::kForm1.clientWidth, forms::kForm1.clientHeight));
    setWindowTitle(qText(forms::kHelpTitle));
    setAccessibleName(windowTitle());
    setModal(true);

    // The picture fills the window inside a thin border, unscaled and centred.
    Image1 = widgets_.get<QLabel>("Image1");
    Image1->setFrameShape(QFrame::Box);
    Image1->setLineWidth(1);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAutoFillBackground(true);
    // With auto-fill on, the label paints its Window colour, set to white here, behind the picture
    // and inside the border.
    QPalette palette = Image1->palette();
    palette.setColor(QPalette::Window, Qt::white);
    Image1->setPalette(palette);
    Image1->setPixmap(QPixmap::fromImage(HelpPicture()));
}

void Form1::showEvent(QShowEvent* event) {
    // Centring runs on every show, before the base handler. It keeps the window's own frame size
    // and moves only its centre. Without a parent the window keeps the position it already has.
    if (QWidget* chooser = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(chooser->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

}  // namespace startup
