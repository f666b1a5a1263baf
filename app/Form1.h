#pragma once
// The main window of Tabsend on Qt: the tab control with "COM Configuration", "Select and
// download" and "About". Its controls are built from the rows of Form1Form(); the modules
// and their wiring are the toolkit-free Form1Core's, to which the window forwards its events
// and the display interfaces. The window gives the core its Qt port, event pump and Timer1,
// its controls by name, and shows what names cannot say (forms::Form1View).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OpenFileDialog.h"
#include "download/DownloadSeams.h"
#include "forms/tabsend/Form1Core.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "link/QtTickTimer.h"
#include "qtui/FormBuilder.h"
#include "shell/Captions.h"
#include "shell/Seams.h"

class QSystemTrayIcon;

namespace tabsend {

class AboutTab;

class Form1 final : public QWidget,
                    public DownloadHost,
                    public SlotDisplay,
                    public MainControls,
                    public WindowRefresh,
                    public ProgressView,
                    private forms::Form1View {
    Q_OBJECT

  public:
    // What the window needs from the program around it. All must outlive the window.
    struct Outside {
        MessageSink* messages = nullptr;   // message boxes
        OpenFileDialog* dialog = nullptr;  // CommonDialog1
        BusyNotice* notice = nullptr;      // LanSetNotifySpan
        std::string programDir;            // where LanTable.ini and harrow.ico live
        // Ends the process at once (the unload handler's last step).
        std::function<void()> endProgram;
        // Serial devices listed after Com9 (none: the system's list).
        std::function<std::vector<std::string>()> extraPorts;
    };

    explicit Form1(Outside outside, QWidget* parent = nullptr);
    ~Form1() override;

    // The load handler: tray icon, start values, slot colours, table path, selection,
    // InitLanParam, port lists, Automatic mode. Runs once, before the first caption is set.
    void Form_Load();
    // The language routine's work on this window: tab captions, control captions, the
    // sixteen message variables, the legal text, the Frame15 caption, in this order.
    void ApplyLanguage(const LanguageCaptions& captions);

    // ---- Handlers of the controls ----
    void Select_Click(int n);
    void Clear_Click(int n);
    void ResetKey_Click();
    void Setbtn_Click();
    void ReadCur_Click();
    void PortOpenbtn_Click();
    void CompareBtn_Click();
    void Downloadbtn_Click();
    void Operation_Click(int n);
    void SetModeOpt_Click(int index);

    // ---- DownloadHost ----
    void SetControlsEnabled(bool enabled) override;
    void PortProcess() override;
    void PortClose_Click() override;
    void setCompareEnabled(bool enabled) override;
    void setDownloadEnabled(bool enabled) override;
    void setDisconnectEnabled(bool enabled) override;

    // ---- SlotDisplay ----
    void setVersionText(int slot, const std::string& text) override;
    void setLanguageText(int slot, const std::string& text) override;
    void setOperationEnabled(int slot, bool enabled) override;
    void setOperationValue(int slot, bool ticked) override;
    void setStatusColor(int slot, std::uint32_t bgr) override;

    // ---- MainControls ----
    using QWidget::setEnabled;
    void setEnabled(Control control, bool enabled) override;
    void setOperationsVisible(bool visible) override;
    void combosChanged() override;

    // ---- WindowRefresh ----
    void refreshLocked() override;

    // ---- ProgressView ----
    void setItemInfo(const std::string& text) override;
    void setProgressRange(int min, int max) override;
    void setProgressValue(int value) override;

    // State for the checks of the tests and the tray.
    SharedState& state() { return core_.state(); }
    const Messages& texts() const { return core_.texts(); }
    LanCompiler& compiler() { return core_.compiler(); }
    PortControl& portControl() { return core_.portControl(); }
    ConnectionHandlers& connection() { return core_.connection(); }
    // The device the port list's entry opens (the tooltip of Combo1).
    std::string deviceForEntry(int listPosition) const;
    bool trayIconShown() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void connectHandlers();
    void Form_Unload();
    template <typename W>
    W* control(std::string_view name) const;

    // ---- forms::Form1View ----
    void setTabCaption(int index, const std::string& text) override;
    void setAccessibleName(std::string_view control, const std::string& name) override;
    void setAboutTexts(const std::string& legalText, const std::string& frame15) override;
    void repaintNow() override;

    Outside outside_;
    QtEventPump pump_;
    QtTickTimer timer1_;
    QtSerialPort port_;
    // Controls built from the window's rows, by row name; the core reaches them by name.
    FormWidgets widgets_;
    QtControlsByName controlsByName_;
    forms::Form1Core core_;
    AboutTab* About = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
};

}  // namespace tabsend
