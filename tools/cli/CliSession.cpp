#include "tools/cli/CliSession.h"

#include <array>
#include <cstdint>
#include <filesystem>

#include "download/DownloadCodec.h"
#include "download/ModuleMain.h"
#include "download/ReplyLengths.h"
#include "handlers/ConnectionHandlers.h"
#include "langfiles/LanCompiler.h"
#include "link/ModBusCall.h"
#include "link/PortControl.h"
#include "link/PortMap.h"
#include "shell/Messages.h"
#include "shell/SharedState.h"
#include "tools/cli/TablePath.h"
#include "tools/cli/Platform.h"
#include "tools/cli/TerminalProgress.h"
#include "tools/cli/UsbLatency.h"

namespace tabsend::cli {

// Checked by InterruptiblePump after every yield, so an interrupt takes effect at the next wait of
// whichever module is running rather than in the middle of a call.
volatile std::sig_atomic_t g_interrupted = 0;

namespace {

// Thrown out of a wait when the user pressed Ctrl-C; caught at the top of the run.
struct Interrupted {};

// Maps the command-line echo choice onto the line driver's policy; Detect, and any value outside
// the three cases, ends as Detect.
LineEcho::Policy echoPolicy(EchoMode mode) {
    switch (mode) {
        case EchoMode::On:
            return LineEcho::Policy::On;
        case EchoMode::Off:
            return LineEcho::Policy::Off;
        case EchoMode::Detect:
            break;
    }
    return LineEcho::Policy::Detect;
}

// Each waiting call runs the platform pump first and throws only after it returns, so the throw
// unwinds from whatever module was waiting up to runCaught; nowUs does not wait and is passed
// through unchecked.
class InterruptiblePump : public EventPump {
  public:
    explicit InterruptiblePump(EventPump& inner) : inner_(inner) {}
    void yieldOnce() override {
        inner_.yieldOnce();
        if (g_interrupted) throw Interrupted{};
    }
    void processPending() override {
        inner_.processPending();
        if (g_interrupted) throw Interrupted{};
    }
    void yieldAtMost(std::int64_t us) override {
        inner_.yieldAtMost(us);
        if (g_interrupted) throw Interrupted{};
    }
    std::int64_t nowUs() const override { return inner_.nowUs(); }

  private:
    EventPump& inner_;
};

// The compile's busy notice on a terminal: the slot line, once per slot.
class TerminalNotice : public BusyNotice {
  public:
    // show, repaint and close do nothing, so the only output is one printed line per setLine call,
    // which quiet suppresses.
    TerminalNotice(std::FILE* out, bool quiet) : out_(out), quiet_(quiet) {}
    void show() override {}
    void setLine(const std::string& text) override {
        if (quiet_) return;
        std::fprintf(out_, "%s\n", text.c_str());
        std::fflush(out_);  // a log shows the slot being compiled while it runs
    }
    // The width is only stored so that barWidth returns what was set; no bar is drawn.
    void setBarWidth(int twips) override { width_ = twips; }
    int barWidth() const override { return width_; }
    void repaint() override {}
    void close() override {}

  private:
    std::FILE* out_;
    bool quiet_;
    int width_ = 0;
};

class NoWindow : public WindowRefresh {
  public:
    void refreshLocked() override {}
};

class NoControls : public MainControls {
  public:
    void setEnabled(Control, bool) override {}
    void setOperationsVisible(bool) override {}
    void combosChanged() override {}
};

// What the "DEXIO" frame would show, kept for printing.
class SlotTable : public SlotDisplay {
  public:
    // One slot as last shown; read tells a colour set during this read-back apart from the cyan
    // default, so an untouched slot prints "not read" rather than "empty".
    struct Row {
        std::string version;
        std::string language;
        bool operationEnabled = false;
        bool ticked = false;
        std::uint32_t colour = ColorCyan;  // nothing read yet
        bool read = false;
    };
    void setVersionText(int slot, const std::string& text) override { row(slot).version = text; }
    void setLanguageText(int slot, const std::string& text) override { row(slot).language = text; }
    void setOperationEnabled(int slot, bool enabled) override {
        row(slot).operationEnabled = enabled;
    }
    void setOperationValue(int slot, bool ticked) override { row(slot).ticked = ticked; }
    // Only a colour marks the row read; version and language text alone do not.
    void setStatusColor(int slot, std::uint32_t bgr) override {
        row(slot).colour = bgr;
        row(slot).read = true;
    }
    // Slots are numbered 1 to 3; at() throws std::out_of_range for any other number instead of
    // indexing past the array.
    Row& row(int slot) { return rows_.at(static_cast<std::size_t>(slot - 1)); }
    // Clears only the read marks; version, language and colour keep their old values until this
    // read-back overwrites them.
    void forgetReads() {
        for (auto& r : rows_) r.read = false;
    }

    // Example: a read row with ColorYellow gives "out of operation"; an unread row gives "not
    // read" whatever its colour; a colour outside the four gives "unknown".
    static const char* stateText(const Row& r) {
        if (!r.read) return "not read";
        switch (r.colour) {
            case ColorGreen:
                return "in operation";
            case ColorYellow:
                return "out of operation";
            case ColorLightBlue:
                return "present, not switchable";
            case ColorCyan:
                return "empty";
            default:
                return "unknown";
        }
    }

    void print(std::FILE* out) {
        std::fprintf(out, "%-5s %-24s %-10s %s\n", "Slot", "State", "Version", "Language");
        for (int s = 1; s <= 3; ++s) {
            Row& r = row(s);
            std::fprintf(out, "%-5d %-24s %-10s %s\n", s, stateText(r), r.version.c_str(),
                         r.language.c_str());
        }
        std::fflush(out);
    }

    // Fills the caller's report with the same state words the printed table uses, slot 1 in
    // element 0.
    void report(std::array<SlotReport, 3>& to) {
        for (int s = 1; s <= 3; ++s) {
            const Row& r = row(s);
            SlotReport& t = to.at(static_cast<std::size_t>(s - 1));
            t.read = r.read;
            t.state = stateText(r);
            t.version = r.version;
            t.language = r.language;
        }
    }

  private:
    std::array<Row, 3> rows_;
};

// As DownloadHost, the session routes the download module's port processing and close requests to
// the connection handlers; the enabling calls have no controls to act on.
class Session : public DownloadHost {
  public:
    // Members are built in declaration order, not this list's: platform_ is declared before pump_,
    // timer1_ and port_, and texts_, progress_ and messages_ before the modules that take them by
    // reference. portControl_ reads device_ only when its callback runs.
    Session(const Options& o, const std::string& programDir, std::FILE* out,
            const SessionExtras& extras)
        : options_(o),
          extras_(extras),
          out_(out),
          texts_(MessagesForLanguage(o.language)),
          progress_(out, isInteractive(out), o.quiet),
          messages_(out, &progress_, stderr,
                    {texts_.MsgDownloadComplete, texts_.MsgSetComplete, texts_.MsgResetComplete}),
          pump_(platform_->pump()),
          notice_(out, o.quiet),
          link_(port_, pump_, timer1_, messages_),
          device_(portDeviceFromArgument(o.port)),
          portControl_(port_, messages_, [this](int) { return device_; }),
          main_(state_, link_, {}, progress_, messages_, texts_),
          handlers_(state_, portControl_, link_, main_, messages_, texts_, controls_),
          compiler_(state_, texts_, messages_, notice_, window_, pump_) {
        // CommBusy and OperationAutoSet start false, and the table path comes from --table or the
        // program folder before InitLanParam runs.
        link_.driver.Echo().SetPolicy(echoPolicy(o.echo));
        state_.CommBusy = kFalse;
        state_.OperationAutoSet = kFalse;
        state_.LanTablePath = tableForRun(o.table, programDir).path;
        InitLanParam(state_);
        if (extras_.observer != nullptr) link_.driver.SetFrameObserver(extras_.observer);
        if (extras_.report != nullptr) extras_.report->tablePath = state_.LanTablePath;
        // replyLengths_ is a member, so the pointer the driver keeps stays valid for the whole
        // session.
        if (o.fast) link_.driver.SetFastTurnaround(&replyLengths_);
        // The combos are filled and auto mode set first; a --manual setting then switches to mode
        // 1 and overwrites the baud and parity combos.
        portControl_.InitCommCombos();
        portControl_.SetAutoMode();
        if (o.manual) {
            portControl_.SetModeOpt_Click(1);
            portControl_.combos.Combo2 = o.manual->baud;
            portControl_.combos.Combo4 = o.manual->parity;
        }
    }

    // Closes the port on every way out of the session, including after runCaught has already
    // closed it on an interrupt.
    ~Session() override { port_.close(); }

    // A message set during the run, such as the interrupt text, is kept; otherwise the report gets
    // the last message shown.
    int run() {
        const int rc = runCaught();
        if (extras_.report != nullptr && extras_.report->message.empty()) {
            extras_.report->message = messages_.last();
        }
        return rc;
    }

    int runCaught() {
        try {
            switch (options_.command) {
                case Command::Compile:
                    return compile();
                case Command::Download:
                    return download();
                case Command::Read:
                    return read();
                case Command::Toggle:
                    return toggle();
                // These commands are not run by a session; reaching here with any of them returns
                // ExitUsage.
                case Command::Ports:
                case Command::Help:
                case Command::Version:
                    break;
            }
            return ExitUsage;
        } catch (const Interrupted&) {
            progress_.finishLine();
            port_.close();
            std::fputs(interruptedText(), stderr);
            if (extras_.report != nullptr) extras_.report->message = interruptedText();
            return ExitInterrupted;
        }
    }

    // ---- DownloadHost ----
    void SetControlsEnabled(bool) override {}
    void PortProcess() override { handlers_.PortProcess(); }
    void PortClose_Click() override { handlers_.PortClose_Click(); }
    void setCompareEnabled(bool) override {}
    void setDownloadEnabled(bool) override {}
    void setDisconnectEnabled(bool) override {}

  private:
    // What was running when Ctrl-C came, for the message that says what was cut off.
    enum class Activity { Other, Compile, Download };

    const char* interruptedText() const {
        switch (activity_) {
            case Activity::Compile:
                return "Interrupted during the compile: the table file was not changed.\n";
            case Activity::Download:
                return "Interrupted: the port is closed. A download that was cut off leaves "
                       "the unit's slot incomplete; download it again.\n";
            case Activity::Other:
                break;
        }
        return "Interrupted: the port is closed.\n";
    }

    // Selects each given slot file in order 1 to 3 and stops at the first refusal with
    // ExitBadInput; slots with no file are skipped. The activity stays Compile until Compile()
    // returns, so an interrupt there says the table was not changed.
    int compile() {
        activity_ = Activity::Compile;
        for (int n = 1; n <= 3; ++n) {
            const std::string& file = options_.slotFile[n - 1];
            if (file.empty()) continue;
            const SelectCheck check = compiler_.SelectFile(n, file);
            if (check == SelectCheck::NotReadable) {
                std::fprintf(stderr, "Cannot read the language file for slot %d: %s\n", n,
                             file.c_str());
                return ExitBadInput;
            }
            if (check != SelectCheck::Accepted) {
                // Its message is shown; on a command line of several files, say which one.
                std::fprintf(stderr, "Refused for slot %d: %s\n", n, file.c_str());
                return ExitBadInput;
            }
        }
        if (!isTrue(compiler_.Compile())) return ExitBadInput;
        if (!options_.quiet) std::fprintf(out_, "Table written: %s\n", state_.LanTablePath.c_str());
        activity_ = Activity::Other;
        // Example: slot 2 with 3 padded strings warns "3 strings", a count of 1 prints "string";
        // slots without a file are skipped whatever their count.
        for (int n = 1; n <= 3; ++n) {
            const std::int32_t padded = compiler_.PaddedStrings(n);
            if (options_.slotFile[n - 1].empty() || padded == 0) continue;
            std::fprintf(stderr,
                         "Warning: %s (slot %d): %d string%s with fewer bitmap values than "
                         "BMLen, padded with zeros\n",
                         options_.slotFile[n - 1].c_str(), n, padded, padded == 1 ? "" : "s");
        }
        return ExitOk;
    }

    // The outcome of the open click decides the status: Connected gives ExitOk and records the
    // port setting in the report, NoAnswer gives ExitNoConnection, any other outcome
    // ExitCannotOpen.
    int connect() {
#ifdef __linux__
        noteUsbLatency();
#endif
        handlers_.PortOpenbtn_Click();
        switch (handlers_.lastConnect()) {
            case ConnectionHandlers::ConnectOutcome::Connected:
                if (extras_.report != nullptr) {
                    extras_.report->connected = true;
                    extras_.report->setting = portControl_.CurrentSettings;
                }
                return ExitOk;
            case ConnectionHandlers::ConnectOutcome::NoAnswer:
                return ExitNoConnection;
            default:
                return ExitCannotOpen;
        }
    }

    // Behind a USB serial adapter with a long latency timer every reply comes late: say
    // once how to lower it (the system's setting is left as it is).
    void noteUsbLatency() const {
        if (options_.quiet) return;
        // Nothing is printed when no latency could be read for this device or the hint comes back
        // empty.
        const auto ms = usbLatencyTimerMs(device_);
        if (!ms) return;
        const std::string hint = usbLatencyHint(device_, *ms, usbLatencyTimerFile(device_));
        if (!hint.empty()) std::fputs(hint.c_str(), stderr);
    }

    // A timeout is recognised only when a new message was shown during this read-back and the last
    // one is the comm-timeout text, so an earlier timeout message does not turn a good read into
    // ExitTimeout.
    int readBack() {
        const int before = messages_.count();
        slots_.forgetReads();
        main_.ReadBackSlots(slots_);
        progress_.finishLine();
        slots_.print(out_);
        if (extras_.report != nullptr) slots_.report(extras_.report->slotRows);
        if (messages_.count() != before && messages_.last() == texts_.MsgCommTimeout) {
            return ExitTimeout;
        }
        return ExitOk;
    }

    void disconnect() {
        // Closes only while still connected, since a sequence that timed out has disconnected
        // already.
        if (handlers_.Connected()) handlers_.PortClose_Click();
        progress_.finishLine();
    }

    // One unit of a job over several ports: the job has compiled the table from these files
    // already; the slots due are those it compiled.
    void adoptCompiledTable() {
        // Marks each slot that has a file as due and stores its path without compiling, so the
        // check and the download below see exactly the slots the job compiled.
        for (int n = 1; n <= 3; ++n) {
            const std::string& file = options_.slotFile[n - 1];
            state_.LanSetFlag(n) = toFlag(!file.empty());
            state_.LanSetPath(n) = file;
        }
    }

    int download() {
        if (options_.fleetUnit) {
            adoptCompiledTable();
        } else if (int rc = compile(); rc != ExitOk) {
            return rc;
        }
        // Checked before connecting, so a run with no slot due ends as ExitBadInput without
        // opening the port.
        if (!isTrue(main_.LanSetFlagChk(4))) {
            messages_.showMessage(texts_.MsgNoLanguageFile);
            return ExitBadInput;
        }
        if (int rc = connect(); rc != ExitOk) return rc;
        activity_ = Activity::Download;
        main_.Downloadbtn_Click(*this);
        activity_ = Activity::Other;
        int rc = ExitOk;
        // Success needs both a zero error code and the step counter at kStepsDone; timeout and
        // data conflict have their own statuses, and any other error, or a sequence that stopped
        // early without one, is ExitRefused.
        if (state_.CommErrorCode == 0 && state_.DownloadStep == ModuleMain::kStepsDone) {
            rc = ExitOk;
        } else if (state_.CommErrorCode == ErrTimeout) {
            rc = ExitTimeout;  // the sequence has disconnected already
        } else if (state_.CommErrorCode == ErrDataConflict) {
            rc = ExitDataConflict;
        } else {
            rc = ExitRefused;
        }
        // The read-back status replaces rc only when the download itself succeeded, so a
        // successful read never hides a failed download.
        if (handlers_.Connected()) {
            const int readRc = readBack();
            if (rc == ExitOk) rc = readRc;
        }
        disconnect();
        return rc;
    }

    int read() {
        if (int rc = connect(); rc != ExitOk) return rc;
        const int rc = readBack();
        disconnect();
        return rc;
    }

    int toggle() {
        if (int rc = connect(); rc != ExitOk) return rc;
        const auto slot = static_cast<std::uint8_t>(options_.toggleSlot);
        // A failed toggle is reported as a timeout, with the progress line ended and the link
        // closed before returning.
        if (!isTrue(main_.ToggleSlotOperation(slot))) {
            progress_.finishLine();
            messages_.showMessage(texts_.MsgCommTimeout);
            disconnect();
            return ExitTimeout;
        }
        const int rc = readBack();
        disconnect();
        return rc;
    }

    const Options& options_;
    SessionExtras extras_;
    std::FILE* out_;
    Messages texts_;
    SharedState state_;
    TerminalProgress progress_;
    TerminalMessages messages_;
    std::unique_ptr<PlatformLink> platform_ = makePlatformLink();
    InterruptiblePump pump_;
    TickTimer& timer1_ = platform_->timer1();
    SerialPort& port_ = platform_->port();
    TerminalNotice notice_;
    NoWindow window_;
    NoControls controls_;
    SlotTable slots_;
    MessageReplyLengths replyLengths_;  // for --fast
    ModbusLink link_;
    std::string device_;
    PortControl portControl_;
    ModuleMain main_;
    ConnectionHandlers handlers_;
    LanCompiler compiler_;
    Activity activity_ = Activity::Other;
};

}  // namespace

// The session lives only for this call; its destructor closes the port once run has returned.
int runCommand(const Options& options, const std::string& programDir, std::FILE* out,
               const SessionExtras& extras) {
    Session session(options, programDir, out, extras);
    return session.run();
}

}  // namespace tabsend::cli
