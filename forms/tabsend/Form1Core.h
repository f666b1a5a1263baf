#pragma once
// The main window of Tabsend without a toolkit: the modules of the tool (shared state, the
// message texts, the Modbus link, port control, the download, the connection handlers, the
// compiler and the handlers of the controls) built and wired once, the load handler, the
// language routine's work on the window, the unload, and the display interfaces the modules
// report through. The Qt window and the Win32 window each give it their platform pieces (the
// port, the event pump, Timer1, message boxes, the file dialog, the busy notice), their
// controls by row name, and a Form1View for the little that names cannot say.
//
// Settings read once, when the window is made:
//   TABSEND_FAST=1      the fast turnaround of the link;
//   TABSEND_TRACE=FILE  every frame on the line, one line each, into FILE.
//
// Nothing here may pull in a toolkit header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/DownloadSeams.h"
#include "download/FrameTracer.h"
#include "download/ModuleMain.h"
#include "download/ReplyLengths.h"
#include "forms/tabsend/ControlsByName.h"
#include "forms/tabsend/ExtraPorts.h"
#include "forms/tabsend/FileDialog.h"
#include "forms/tabsend/Form1Handlers.h"
#include "forms/tabsend/OpeningNotice.h"
#include "handlers/ConnectionHandlers.h"
#include "langfiles/LanCompiler.h"
#include "link/ModBusCall.h"
#include "link/PortControl.h"
#include "link/SerialPort.h"
#include "shell/Captions.h"
#include "shell/Messages.h"
#include "shell/Seams.h"
#include "shell/SharedState.h"

namespace tabsend::forms {

// What a window shows that its controls' names cannot say.
class Form1View {
  public:
    virtual ~Form1View() = default;
    // Lan[slot]StaColor, 0x00BBGGRR.
    virtual void setStatusColor(int slot, std::uint32_t bgr) = 0;
    // DownItemInfo and ProgressBar1. A value is on the screen when the call returns.
    virtual void setItemInfo(const std::string& text) = 0;
    virtual void setProgressRange(int min, int max) = 0;
    virtual void setProgressValue(int value) = 0;
    // The caption of tab `index` (0..2) of SSTab1.
    virtual void setTabCaption(int index, const std::string& text) = 0;
    // The name screen readers give a control that has no caption of its own (the option
    // buttons, named after the labels beside them).
    virtual void setAccessibleName(std::string_view control, const std::string& name) = 0;
    // The About tab: its legal text (Text7) and the caption of Frame15.
    virtual void setAboutTexts(const std::string& legalText, const std::string& frame15) = 0;
    // Paints the whole window now, while it is locked against input.
    virtual void repaintNow() = 0;
};

class Form1Core final : public DownloadHost,
                        public SlotDisplay,
                        public MainControls,
                        public WindowRefresh,
                        public ProgressView {
  public:
    // What the window gives the core. All must outlive it.
    struct Platform {
        SerialPort* port = nullptr;
        EventPump* pump = nullptr;
        TickTimer* timer1 = nullptr;
        MessageSink* messages = nullptr;
        OpenFileDialog* dialog = nullptr;  // CommonDialog1
        BusyNotice* notice = nullptr;      // LanSetNotifySpan
        ControlsByName* controls = nullptr;
        Form1View* view = nullptr;
        std::string programDir;  // where LanTable.ini lives
        // The system's serial devices after Com1..Com9 (called by the load handler).
        std::function<std::vector<std::string>()> extraPorts;
        // Ends the process at once (the unload handler's last step); none: std::_Exit(0).
        std::function<void()> endProgram;
    };

    explicit Form1Core(Platform platform);
    ~Form1Core() override;
    Form1Core(const Form1Core&) = delete;
    Form1Core& operator=(const Form1Core&) = delete;

    // The table file in the program folder `folder` (UTF-8): "LanTable.ini" after the
    // platform's separator.
    static std::string TablePathIn(const std::string& folder);
    // The load handler: start values, slot colours, table path, selection, InitLanParam,
    // port lists, Automatic mode. Runs once, before the first caption is set.
    void Form_Load();
    // The language routine's work on the window: tab captions, control captions, the sixteen
    // message variables, the legal text, the Frame15 caption, in this order.
    void ApplyLanguage(const LanguageCaptions& captions);
    // The unload handler: the program ends here, even inside a download: no further request
    // is sent and the port goes with the process. The window refuses to close while a
    // compile or a reset holds it locked, before it calls this.
    void Form_Unload();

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
    // The user picked entry `index` of Combo1..Combo5.
    void ComboEdited(std::string_view name, int index);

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
    void setEnabled(Control control, bool enabled) override;
    void setOperationsVisible(bool visible) override;
    void combosChanged() override;

    // ---- WindowRefresh ----
    // Called once per table entry: keeps the locked window painted at screen pace (every
    // kRefreshMs at most), not at the pace of the entries.
    void refreshLocked() override;
    static constexpr std::int64_t kRefreshMs = 20;

    // ---- ProgressView ----
    void setItemInfo(const std::string& text) override;
    void setProgressRange(int min, int max) override;
    void setProgressValue(int value) override;

    SharedState& state() { return state_; }
    const Messages& texts() const { return texts_; }
    LanCompiler& compiler() { return compiler_; }
    PortControl& portControl() { return portControl_; }
    ConnectionHandlers& connection() { return handlers_; }
    ModbusLink& link() { return link_; }
    Form1Handlers& handlers() { return logic_; }
    // The device the port list's entry opens (0-based; the tooltip of Combo1).
    std::string deviceForEntry(int listPosition) const;

  private:
    Platform p_;
    SharedState state_;
    Messages texts_;
    // The frame trace asked for with TABSEND_TRACE=FILE (none otherwise); it outlives the
    // link that reports to it.
    std::unique_ptr<FrameTracer> trace_;
    // The fast turnaround's reply lengths; in use when TABSEND_FAST=1 at start.
    MessageReplyLengths replyLengths_;
    ModbusLink link_;
    std::vector<std::string> extraPorts_;
    PortControl portControl_;
    ModuleMain main_;
    ConnectionHandlers handlers_;
    // The busy notice opens clean for every compile and reset.
    OpeningNotice notice_;
    LanCompiler compiler_;
    Form1Handlers logic_;
    std::int64_t lastRefreshUs_ = -1;
};

}  // namespace tabsend::forms
