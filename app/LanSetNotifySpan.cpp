#include "app/LanSetNotifySpan.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "app/Logo.h"
#include "forms/tabsend/TabsendForms.h"
#include "qtui/FormBuilder.h"
#include "qtui/Twips.h"

namespace tabsend {

LanSetNotifySpan::LanSetNotifySpan(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LanSetNotifySpan"));
    setAccessibleName(QStringLiteral("LanSetNotifySpan"));
    // A helper window: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    const forms::FormDescription& form = forms::LanSetNotifySpanForm();
    setFixedSize(PxSize(form.clientWidth, form.clientHeight));
    const FormWidgets widgets = BuildForm(*this, form);
    frame_ = widgets.get<QGroupBox>("Frame1");
    logo_ = widgets.get<QLabel>("imgLogo");
    label_ = widgets.get<QLabel>("Label1");
    track_ = widgets.get("Picture1");
    bar_ = widgets.get("Image1");

    logo_->setAccessibleName(QStringLiteral("DEX Language Tool logo"));
    const qreal ratio = devicePixelRatioF();
    QPixmap logo = DrawLogo(logo_->size() * ratio);
    logo.setDevicePixelRatio(ratio);
    logo_->setPixmap(logo);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void LanSetNotifySpan::centreOnScreen() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) return;
    QRect area = geometry();
    area.moveCenter(screen->geometry().center());
    move(area.topLeft());
}

void LanSetNotifySpan::show() {
    if (!isVisible()) centreOnScreen();
    QWidget::show();
    // Let the window system map the window so the paint below reaches the screen; input
    // stays queued for the callers' own event pump.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QWidget::repaint();
}

void LanSetNotifySpan::setLine(const std::string& text) {
    const QString line = QString::fromStdString(text);
    label_->setText(line);
    label_->setAccessibleName(line);
}

QString LanSetNotifySpan::line() const {
    return label_->text();
}

void LanSetNotifySpan::setBarWidth(int twips) {
    barTwips_ = twips;
    // Image1 keeps the full width; Picture1 cuts it off at its right end.
    bar_->resize(Px(std::max(twips, 0)), bar_->height());
}

void LanSetNotifySpan::repaint() {
    if (isVisible()) QWidget::repaint();
}

void LanSetNotifySpan::close() {
    if (!isVisible()) return;
    closing_ = true;
    QWidget::close();
    closing_ = false;
}

void LanSetNotifySpan::paintEvent(QPaintEvent*) {
    // The fixed single border of the window.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LanSetNotifySpan::closeEvent(QCloseEvent* event) {
    if (closing_)
        event->accept();
    else
        event->ignore();
}

void LanSetNotifySpan::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Disabled through its owner, not by itself: enable it again (a window may be enabled
    // under a disabled owner).
    if (event->type() == QEvent::EnabledChange && !isEnabled() &&
        !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
}

}  // namespace tabsend
