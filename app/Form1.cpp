#include "app/Form1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>

#include "app/AboutTab.h"
#include "app/Logo.h"
#include "app/PortList.h"
#include "forms/tabsend/TabsendForms.h"
#include "link/PortMap.h"
#include "qtui/BgrColor.h"
#include "qtui/Twips.h"

namespace tabsend {

namespace {

std::string numbered(const char* stem, int n) {
    return stem + std::to_string(n);
}

}  // namespace

Form1::Form1(Outside outside, QWidget* parent)
    : QWidget(parent),
      outside_(std::move(outside)),
      link_(port_, pump_, timer1_, *outside_.messages),
      portControl_(port_, *outside_.messages, [this](int n) { return deviceForEntry(n - 1); }),
      main_(state_, link_, {}, *this, *outside_.messages, texts_),
      handlers_(state_, portControl_, link_, main_, *outside_.messages, texts_, *this),
      notice_(*outside_.notice),
      compiler_(state_, texts_, *outside_.messages, notice_, *this, pump_),
      controlsByName_(*this, forms::kForm1, widgets_),
      logic_(controlsByName_, compiler_, portControl_, *outside_.dialog,
             [this](int n) { return deviceForEntry(n); }) {
    // Two-wire RS-485 adapters that echo every request are found by the connect search.
    link_.driver.Echo().SetPolicy(LineEcho::Policy::Detect);
    // Opt-in fast turnaround, read once at start: TABSEND_FAST=1.
    if (qgetenv("TABSEND_FAST") == "1") link_.driver.SetFastTurnaround(&replyLengths_);
    setObjectName("Form1");
    // TABSEND_TRACE=FILE: every frame on the line, one line each, into FILE.
    if (const char* tracePath = std::getenv("TABSEND_TRACE"); tracePath && *tracePath) {
        trace_ = std::make_unique<FrameTracer>();
        std::string error;
        if (trace_->TraceTo(tracePath, error)) {
            link_.driver.SetFrameObserver(trace_.get());
        } else {
            std::fprintf(stderr, "Tabsend: %s\n", error.c_str());
            trace_.reset();
        }
    }
    setWindowTitle("DEX Language Tool ");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const forms::FormDescription& form = forms::Form1Form();
    setFixedSize(PxSize(form.clientWidth, form.clientHeight));
    setWindowIcon(ProgramIcon());

    widgets_ = BuildForm(*this, form, [this](const forms::ControlRow& row, QWidget*) -> QWidget* {
        if (row.name != "SSTab1_Tab2") return nullptr;
        About = new AboutTab(QString::fromStdString(outside_.programDir));
        return About;
    });
    // The window opens on the tab the program never changes.
    control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    connectHandlers();
}

template <typename W>
W* Form1::control(std::string_view name) const {
    return widgets_.get<W>(name);
}

Form1::~Form1() = default;

void Form1::connectHandlers() {
    auto onClick = [this](const std::string& name, auto handler) {
        connect(control<QAbstractButton>(name), &QAbstractButton::clicked, this, handler);
    };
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
    for (int i = 0; i < 2; ++i)
        onClick(numbered("SetModeOpt_", i), [this, i] { SetModeOpt_Click(i); });
    for (int n = 1; n <= 5; ++n) {
        const std::string name = numbered("Combo", n);
        connect(control<QComboBox>(name), &QComboBox::currentIndexChanged, this,
                [this, name](int index) { logic_.ComboEdited(name, index); });
    }
}

// ---- Load and unload ----

void Form1::Form_Load() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(windowIcon(), this);
        trayIcon_->setToolTip("Lexiport");
        trayIcon_->show();
    }
    state_.CommBusy = kFalse;
    state_.OperationAutoSet = kFalse;
    main_.InitSlotColors(*this);
    state_.LanTablePath =
        QDir(QString::fromStdString(outside_.programDir)).filePath("LanTable.ini").toStdString();
    compiler_.LanSelectedCount = 0;
    for (int n = 1; n <= 3; ++n) {
        compiler_.LanFilePath(n).clear();
        compiler_.LanFileSelected(n) = kFalse;
    }
    main_.InitLanParam();
    extraPorts_ = outside_.extraPorts ? outside_.extraPorts() : ExtraSerialPorts();
    logic_.FillPortList(extraPorts_);
    portControl_.InitCommCombos();
    portControl_.SetAutoMode();
    combosChanged();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!isEnabled()) {
        // A compile or a reset holds the window locked: it cannot be closed then.
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload() {
    if (trayIcon_) trayIcon_->hide();
    // The program ends here, even inside a download: no further request is sent and the
    // port goes with the process.
    if (outside_.endProgram) {
        outside_.endProgram();
    } else {
        std::_Exit(0);
    }
}

bool Form1::trayIconShown() const {
    return trayIcon_ && trayIcon_->isVisible();
}

// ---- Languages ----

void Form1::ApplyLanguage(const LanguageCaptions& captions) {
    auto* SSTab1 = control<QTabWidget>("SSTab1");
    for (int i = 0; i < 3; ++i) {
        SSTab1->setTabText(i, QString::fromStdString(captions.tabs[static_cast<std::size_t>(i)]));
    }
    for (const auto& row : captions.controls) {
        if (QWidget* w = widgets_.get(row.control)) SetCaption(w, QString::fromStdString(row.text));
    }
    // The option buttons are named after the labels beside them.
    control<QWidget>("SetModeOpt_0")->setAccessibleName(control<QLabel>("Label8")->text());
    control<QWidget>("SetModeOpt_1")->setAccessibleName(control<QLabel>("Label9")->text());
    texts_ = captions.messages;
    About->setLegalText(QString::fromStdString(captions.legalText));
    About->setFrame15Caption(QString::fromStdString(captions.frame15));
}

// ---- The "PC" frame ----

void Form1::Select_Click(int n) {
    logic_.Select_Click(n);
}

void Form1::Clear_Click(int n) {
    logic_.Clear_Click(n);
}

void Form1::ResetKey_Click() {
    logic_.ResetKey_Click();
}

void Form1::Setbtn_Click() {
    logic_.Setbtn_Click();
}

void Form1::ReadCur_Click() {
    logic_.ReadCur_Click();
}

void Form1::refreshLocked() {
    // Called once per table entry: keep the locked window painted at screen pace, not at the
    // pace of the entries (a repaint per entry would cost more than the compile).
    if (refreshClock_.isValid() && refreshClock_.elapsed() < kRefreshMs) return;
    refreshClock_.start();
    repaint();
}

// ---- The "DEXIO" frame and the download ----

void Form1::PortOpenbtn_Click() {
    handlers_.PortOpenbtn_Click();
}

void Form1::PortClose_Click() {
    handlers_.PortClose_Click();
}

void Form1::PortProcess() {
    handlers_.PortProcess();
}

void Form1::CompareBtn_Click() {
    main_.CompareBtn_Click(*this, *this);
}

void Form1::Downloadbtn_Click() {
    main_.Downloadbtn_Click(*this);
}

void Form1::Operation_Click(int n) {
    main_.Operation_Click(n, *this, *this);
}

void Form1::SetControlsEnabled(bool enabled) {
    logic_.SetControlsEnabled(enabled);
}

void Form1::setCompareEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::CompareBtn, enabled);
}

void Form1::setDownloadEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::Downloadbtn, enabled);
}

void Form1::setDisconnectEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::PortClose, enabled);
}

void Form1::setVersionText(int slot, const std::string& text) {
    controlsByName_.setText("Lan" + std::to_string(slot) + "Ver", text);
}

void Form1::setLanguageText(int slot, const std::string& text) {
    controlsByName_.setText("Lan" + std::to_string(slot) + "Code", text);
}

void Form1::setOperationEnabled(int slot, bool enabled) {
    controlsByName_.setEnabled(numbered("Operation", slot), enabled);
}

void Form1::setOperationValue(int slot, bool ticked) {
    controlsByName_.setChecked(numbered("Operation", slot), ticked);
}

void Form1::setStatusColor(int slot, std::uint32_t bgr) {
    QWidget* box = widgets_.get("Lan" + std::to_string(slot) + "StaColor");
    if (!box) return;
    QPalette p = box->palette();
    p.setColor(QPalette::Window, BgrColor(bgr));
    box->setPalette(p);
}

void Form1::setEnabled(Control which, bool enabled) {
    logic_.SetEnabled(which, enabled);
}

void Form1::setOperationsVisible(bool visible) {
    logic_.SetOperationsVisible(visible);
}

void Form1::setItemInfo(const std::string& text) {
    control<QLabel>("DownItemInfo")->setText(QString::fromStdString(text));
}

void Form1::setProgressRange(int min, int max) {
    control<QProgressBar>("ProgressBar1")->setRange(min, max);
}

void Form1::setProgressValue(int value) {
    auto* ProgressBar1 = control<QProgressBar>("ProgressBar1");
    if (ProgressBar1->value() == value) return;
    ProgressBar1->setValue(value);
    ProgressBar1->repaint();  // every step reaches the screen, even between two waits
}

// ---- The "COM Configuration" tab ----

void Form1::SetModeOpt_Click(int index) {
    logic_.SetModeOpt_Click(index);
}

std::string Form1::deviceForEntry(int listPosition) const {
    if (listPosition >= 0 && listPosition < PortMap::kLastCom) {
        return comPortDevice(listPosition + 1);
    }
    const auto extra = static_cast<std::size_t>(listPosition - PortMap::kLastCom);
    return extra < extraPorts_.size() ? extraPorts_[extra] : std::string();
}

void Form1::combosChanged() {
    logic_.CombosChanged();
}

}  // namespace tabsend
