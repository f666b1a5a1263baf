/*
 * The main window builds its controls from the rows of Form1Form() and puts an AboutTab in place
 * of the row SSTab1_Tab2. It gives Form1Core a Platform made of its port, pump, timer, controls by
 * name and the services from Outside. Clicks, check-box toggles and combo changes are connected to
 * handlers that forward to the core, as do most display methods. Only the status colours, item
 * text, progress bar, tab captions, accessible names and About texts are set here directly. The
 * header gives Form_Load as the first step, ahead of any ApplyLanguage.
 */
#include "app/Form1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include "app/AboutTab.h"
#include "app/Logo.h"
#include "app/PortList.h"
#include "forms/tabsend/TabsendForms.h"
#include "qtui/BgrColor.h"
#include "qtui/Twips.h"

namespace tabsend {

namespace {

// Joins the stem and the number: ("Select", 2) gives "Select2".
std::string numbered(const char* stem, int n) {
    return stem + std::to_string(n);
}

}  // namespace

Form1::Form1(Outside outside, QWidget* parent)
    : QWidget(parent),
      outside_(std::move(outside)),
      controlsByName_(*this, forms::kForm1, widgets_),
      core_([this] {
          // The lambda runs while core_ is being constructed; port_, pump_ and timer1_ are
          // declared ahead of core_, so the pointers taken here point at members that already
          // exist.
          forms::Form1Core::Platform p;
          p.port = &port_;
          p.pump = &pump_;
          p.timer1 = &timer1_;
          p.messages = outside_.messages;
          p.dialog = outside_.dialog;
          p.notice = outside_.notice;
          p.controls = &controlsByName_;
          p.view = this;
          p.programDir = outside_.programDir;
          // When Outside gives no extraPorts function, the system's list from ExtraSerialPorts is
          // used.
          p.extraPorts = outside_.extraPorts ? outside_.extraPorts : ExtraSerialPorts;
          p.endProgram = outside_.endProgram;
          return p;
      }()) {
    setObjectName("Form1");
    setWindowTitle("DEX Language Tool ");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const forms::FormDescription& form = forms::Form1Form();
    setFixedSize(PxSize(form.clientWidth, form.clientHeight));
    setWindowIcon(ProgramIcon());

    // Returning nullptr lets BuildForm make every other row itself; only the tab page becomes an
    // AboutTab, which is given the program folder where its pointer file lies.
    widgets_ = BuildForm(*this, form, [this](const forms::ControlRow& row, QWidget*) -> QWidget* {
        if (row.name != "SSTab1_Tab2") return nullptr;
        About = new AboutTab(QString::fromStdString(outside_.programDir));
        return About;
    });
    // The window opens on the tab the program never changes.
    control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    // Handlers are connected only after widgets_ has been filled, because control() looks every
    // name up there.
    connectHandlers();
}

template <typename W>
W* Form1::control(std::string_view name) const {
    return widgets_.get<W>(name);
}

Form1::~Form1() = default;

void Form1::connectHandlers() {
    // The handler parameter is generic, so each lambda below keeps its own type and captures.
    auto onClick = [this](const std::string& name, auto handler) {
        connect(control<QAbstractButton>(name), &QAbstractButton::clicked, this, handler);
    };
    // Slots 1..3 each have a Select, a Clear and an Operation control, numbered from 1.
    for (int n = 1; n <= 3; ++n) {
        onClick(numbered("Select", n), [this, n] { Select_Click(n); });
        onClick(numbered("Clear", n), [this, n] { Clear_Click(n); });
        // Like the check box of the old toolkit, a change of value made by the program
        // raises the handler too.
        connect(control<QCheckBox>(numbered("Operation", n)), &QCheckBox::toggled, this,
                [this, n] { Operation_Click(n); });
    }
    onClick("ResetKey", [this] { ResetKey_Click(); });
    onClick("Setbtn", [this] { Setbtn_Click(); });
    onClick("ReadCur", [this] { ReadCur_Click(); });
    onClick("PortOpenbtn", [this] { PortOpenbtn_Click(); });
    onClick("PortClose", [this] { PortClose_Click(); });
    onClick("CompareBtn", [this] { CompareBtn_Click(); });
    onClick("Downloadbtn", [this] { Downloadbtn_Click(); });
    // The mode buttons are numbered from 0: SetModeOpt_0 and SetModeOpt_1.
    for (int i = 0; i < 2; ++i)
        onClick(numbered("SetModeOpt_", i), [this, i] { SetModeOpt_Click(i); });
    for (int n = 1; n <= 5; ++n) {
        // The name is captured by value, because this string goes out of scope at the end of each
        // iteration.
        const std::string name = numbered("Combo", n);
        connect(control<QComboBox>(name), &QComboBox::currentIndexChanged, this,
                [this, name](int index) { core_.ComboEdited(name, index); });
    }
}

// ---- Load and unload ----

void Form1::Form_Load() {
    // Without a system tray no icon is made, trayIcon_ stays null and trayIconShown() gives false.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(windowIcon(), this);
        trayIcon_->setToolTip("Lexiport");
        trayIcon_->show();
    }
    core_.Form_Load();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!isEnabled()) {
        // A compile or a reset holds the window locked: it cannot be closed then.
        event->ignore();
        return;
    }
    // The unload steps run only for a close that is accepted.
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload() {
    // The null check covers systems with no tray.
    if (trayIcon_) trayIcon_->hide();
    core_.Form_Unload();
}

bool Form1::trayIconShown() const {
    return trayIcon_ && trayIcon_->isVisible();
}

// ---- Languages ----

void Form1::ApplyLanguage(const LanguageCaptions& captions) {
    core_.ApplyLanguage(captions);
}

void Form1::setTabCaption(int index, const std::string& text) {
    control<QTabWidget>("SSTab1")->setTabText(index, QString::fromStdString(text));
}

// An unknown name is skipped, because get() then gives null.
void Form1::setAccessibleName(std::string_view name, const std::string& text) {
    if (QWidget* w = widgets_.get(name)) w->setAccessibleName(QString::fromStdString(text));
}

void Form1::setAboutTexts(const std::string& legalText, const std::string& frame15) {
    About->setLegalText(QString::fromStdString(legalText));
    About->setFrame15Caption(QString::fromStdString(frame15));
}

void Form1::repaintNow() {
    // Paints at once instead of scheduling an update, so the screen changes even while no events
    // are handled.
    repaint();
}

// ---- Handlers: all the core's ----

void Form1::Select_Click(int n) {
    // This handler and each interface method down to deviceForEntry only forward to the core
    // method of the same name.
    core_.Select_Click(n);
}
void Form1::Clear_Click(int n) {
    core_.Clear_Click(n);
}
void Form1::ResetKey_Click() {
    core_.ResetKey_Click();
}
void Form1::Setbtn_Click() {
    core_.Setbtn_Click();
}
void Form1::ReadCur_Click() {
    core_.ReadCur_Click();
}
void Form1::refreshLocked() {
    core_.refreshLocked();
}
void Form1::PortOpenbtn_Click() {
    core_.PortOpenbtn_Click();
}
void Form1::PortClose_Click() {
    core_.PortClose_Click();
}
void Form1::PortProcess() {
    core_.PortProcess();
}
void Form1::CompareBtn_Click() {
    core_.CompareBtn_Click();
}
void Form1::Downloadbtn_Click() {
    core_.Downloadbtn_Click();
}
void Form1::Operation_Click(int n) {
    core_.Operation_Click(n);
}
void Form1::SetModeOpt_Click(int index) {
    core_.SetModeOpt_Click(index);
}
void Form1::SetControlsEnabled(bool enabled) {
    core_.SetControlsEnabled(enabled);
}
void Form1::setCompareEnabled(bool enabled) {
    core_.setCompareEnabled(enabled);
}
void Form1::setDownloadEnabled(bool enabled) {
    core_.setDownloadEnabled(enabled);
}
void Form1::setDisconnectEnabled(bool enabled) {
    core_.setDisconnectEnabled(enabled);
}
void Form1::setVersionText(int slot, const std::string& text) {
    core_.setVersionText(slot, text);
}
void Form1::setLanguageText(int slot, const std::string& text) {
    core_.setLanguageText(slot, text);
}
void Form1::setOperationEnabled(int slot, bool enabled) {
    core_.setOperationEnabled(slot, enabled);
}
void Form1::setOperationValue(int slot, bool ticked) {
    core_.setOperationValue(slot, ticked);
}
void Form1::setEnabled(Control which, bool enabled) {
    core_.setEnabled(which, enabled);
}
void Form1::setOperationsVisible(bool visible) {
    core_.setOperationsVisible(visible);
}
void Form1::combosChanged() {
    core_.combosChanged();
}
std::string Form1::deviceForEntry(int listPosition) const {
    return core_.deviceForEntry(listPosition);
}

// ---- What names cannot say: the status colours and the progress ----

void Form1::setStatusColor(int slot, std::uint32_t bgr) {
    // The box's name comes from the slot: slot 2 gives "Lan2StaColor". A missing box is skipped.
    QWidget* box = widgets_.get("Lan" + std::to_string(slot) + "StaColor");
    if (box) SetBackColour(*box, bgr);
}

void Form1::setItemInfo(const std::string& text) {
    control<QLabel>("DownItemInfo")->setText(QString::fromStdString(text));
}

void Form1::setProgressRange(int min, int max) {
    control<QProgressBar>("ProgressBar1")->setRange(min, max);
}

void Form1::setProgressValue(int value) {
    auto* ProgressBar1 = control<QProgressBar>("ProgressBar1");
    // Returning early on an unchanged value avoids a forced repaint for steps that do not move the
    // bar.
    if (ProgressBar1->value() == value) return;
    ProgressBar1->setValue(value);
    ProgressBar1->repaint();  // every step reaches the screen, even between two waits
}

}  // namespace tabsend
