/*
 * Builds and wires the window's modules from the platform pieces, runs the load, language and
 * unload steps, and answers the display interfaces the modules call back through. Most handler and
 * interface methods forward to Form1Handlers (logic_), ConnectionHandlers or ModuleMain, or set a
 * control by its row name; the rest go to the Form1View. The port list that logic_ and PortControl
 * share is the Com entries followed by extraPorts_, which Form_Load fills, so deviceForEntry finds
 * extra devices only after the load. ExtraPortsOf and ComListDevices build and filter the device
 * lists that feed it.
 */
#include "forms/tabsend/Form1Core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "forms/tabsend/TabsendForms.h"
#include "link/PortMap.h"

namespace tabsend {

// Returns the reported devices sorted, each once, without empty names and without any that
// comDevices already lists. For example, {"B", "A", "B", ""} with comDevices holding "A" gives
// {"B"}. The list is taken by value, so the caller's list is left as it was.
std::vector<std::string> ExtraPortsOf(std::vector<std::string> reported,
                                      const std::vector<std::string>& comDevices) {
    std::sort(reported.begin(), reported.end());
    // Sorting first lets std::unique drop every duplicate, not just neighbouring ones.
    reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
    std::erase_if(reported, [&](const std::string& device) {
        return device.empty() ||
               std::find(comDevices.begin(), comDevices.end(), device) != comDevices.end();
    });
    return reported;
}

// Device names for the numbers kFirstCom through kLastCom, in that order, as comPortDevice gives
// them.
std::vector<std::string> ComListDevices() {
    std::vector<std::string> devices;
    for (int n = PortMap::kFirstCom; n <= PortMap::kLastCom; ++n)
        devices.push_back(comPortDevice(n));
    return devices;
}

namespace forms {

namespace {

// For example, numbered("Operation", 2) is "Operation2".
std::string numbered(const char* stem, int n) {
    return stem + std::to_string(n);
}

// True only when the variable is set and equals value exactly; an unset variable or "1 " gives
// false.
bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::string_view(v) == value;
}

}  // namespace

// Members are built in their declaration order, which this list follows. p_ comes first because
// every module dereferences its pointers, and state_ and texts_ come before the modules that take
// them. The lambda given to portControl_ passes deviceForEntry one less than its number, while the
// one given to logic_ passes its number unchanged.
Form1Core::Form1Core(Platform platform)
    : p_(std::move(platform)),
      link_(*p_.port, *p_.pump, *p_.timer1, *p_.messages),
      portControl_(*p_.port, *p_.messages, [this](int n) { return deviceForEntry(n - 1); }),
      main_(state_, link_, {}, *this, *p_.messages, texts_),
      handlers_(state_, portControl_, link_, main_, *p_.messages, texts_, *this),
      notice_(*p_.notice),
      compiler_(state_, texts_, *p_.messages, notice_, *this, *p_.pump),
      logic_(*p_.controls, compiler_, portControl_, *p_.dialog,
             [this](int n) { return deviceForEntry(n); }) {
    // Two-wire RS-485 adapters that echo every request are found by the connect search.
    link_.driver.Echo().SetPolicy(LineEcho::Policy::Detect);
    // Opt-in fast turnaround, read once at start.
    if (envIs("TABSEND_FAST", "1")) link_.driver.SetFastTurnaround(&replyLengths_);
    // A TABSEND_TRACE that is set but empty asks for no trace.
    if (const char* tracePath = std::getenv("TABSEND_TRACE"); tracePath && *tracePath) {
        trace_ = std::make_unique<FrameTracer>();
        std::string error;
        // If the trace file cannot be opened, the error goes to stderr and the link runs without
        // an observer instead of construction failing.
        if (trace_->TraceTo(tracePath, error)) {
            link_.driver.SetFrameObserver(trace_.get());
        } else {
            std::fprintf(stderr, "Tabsend: %s\n", error.c_str());
            trace_.reset();
        }
    }
}

Form1Core::~Form1Core() {
    // The observer is cleared before any member is destroyed, so the link holds no pointer to
    // trace_ while the modules wind down.
    link_.driver.SetFrameObserver(nullptr);
}

// ---- Load, languages, unload ----

std::string Form1Core::TablePathIn(const std::string& folder) {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
#else
    constexpr char kSeparator = '/';
#endif
    // Joined as text: the folder is UTF-8, and std::filesystem::path would read it in the
    // ANSI code page on Windows, which garbles or drops the bytes of a name like "Ágnes".
    std::string path = folder;
    // A separator is added only to a non-empty folder that does not already end in one, and "/" is
    // accepted on both platforms. For example, "C:\Tab" gives "C:\Tab\LanTable.ini", "/opt/tab/"
    // gives "/opt/tab/LanTable.ini", and "" gives the bare "LanTable.ini".
    if (!path.empty() && path.back() != '/' && path.back() != kSeparator) path += kSeparator;
    return path + "LanTable.ini";
}

void Form1Core::Form_Load() {
    state_.CommBusy = kFalse;
    state_.OperationAutoSet = kFalse;
    main_.InitSlotColors(*this);
    state_.LanTablePath = TablePathIn(p_.programDir);
    compiler_.LanSelectedCount = 0;
    // Empties the three source slots, after the count of selected ones was reset.
    for (int n = 1; n <= 3; ++n) {
        compiler_.LanFilePath(n).clear();
        compiler_.LanFileSelected(n) = kFalse;
    }
    main_.InitLanParam();
    // extraPorts_ is set before FillPortList and combosChanged because the list and Combo1's
    // tooltip (through deviceForEntry) both read it. With no extraPorts function, no extra entries
    // are added.
    extraPorts_ = p_.extraPorts ? p_.extraPorts() : std::vector<std::string>{};
    logic_.FillPortList(extraPorts_);
    portControl_.InitCommCombos();
    portControl_.SetAutoMode();
    // This runs last, so the lists show the settings that InitCommCombos and SetAutoMode left in
    // PortControl.
    combosChanged();
}

void Form1Core::ApplyLanguage(const LanguageCaptions& captions) {
    for (int i = 0; i < 3; ++i) {
        p_.view->setTabCaption(i, captions.tabs[static_cast<std::size_t>(i)]);
    }
    for (const auto& row : captions.controls) p_.controls->setText(row.control, row.text);
    // The option buttons are named after the labels beside them.
    for (const auto& [option, label] :
         {std::pair{"SetModeOpt_0", "Label8"}, std::pair{"SetModeOpt_1", "Label9"}}) {
        // An option whose label has no caption in this language keeps its previous accessible
        // name.
        if (const std::string* text = CaptionOf(captions, label))
            p_.view->setAccessibleName(option, *text);
    }
    texts_ = captions.messages;
    p_.view->setAboutTexts(captions.legalText, captions.frame15);
}

void Form1Core::Form_Unload() {
    if (p_.endProgram) {
        p_.endProgram();
    } else {
        // std::_Exit ends the process without running destructors or atexit handlers, so this
        // object's destructor and its trace detach are skipped on this path.
        std::_Exit(0);
    }
}

// ---- Handlers ----

void Form1Core::Select_Click(int n) {
    logic_.Select_Click(n);
}

void Form1Core::Clear_Click(int n) {
    logic_.Clear_Click(n);
}

void Form1Core::ResetKey_Click() {
    logic_.ResetKey_Click();
}

void Form1Core::Setbtn_Click() {
    logic_.Setbtn_Click();
}

void Form1Core::ReadCur_Click() {
    logic_.ReadCur_Click();
}

void Form1Core::PortOpenbtn_Click() {
    handlers_.PortOpenbtn_Click();
}

void Form1Core::PortClose_Click() {
    handlers_.PortClose_Click();
}

void Form1Core::PortProcess() {
    handlers_.PortProcess();
}

void Form1Core::CompareBtn_Click() {
    main_.CompareBtn_Click(*this, *this);
}

void Form1Core::Downloadbtn_Click() {
    main_.Downloadbtn_Click(*this);
}

void Form1Core::Operation_Click(int n) {
    main_.Operation_Click(n, *this, *this);
}

void Form1Core::SetModeOpt_Click(int index) {
    logic_.SetModeOpt_Click(index);
}

void Form1Core::ComboEdited(std::string_view name, int index) {
    logic_.ComboEdited(name, index);
}

// ---- DownloadHost ----

void Form1Core::SetControlsEnabled(bool enabled) {
    logic_.SetControlsEnabled(enabled);
}

void Form1Core::setCompareEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::CompareBtn, enabled);
}

void Form1Core::setDownloadEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::Downloadbtn, enabled);
}

void Form1Core::setDisconnectEnabled(bool enabled) {
    logic_.SetEnabled(MainControls::PortClose, enabled);
}

// ---- SlotDisplay ----

void Form1Core::setVersionText(int slot, const std::string& text) {
    // Slot 2's version goes to "Lan2Ver", and its language (below) to "Lan2Code".
    p_.controls->setText("Lan" + std::to_string(slot) + "Ver", text);
}

void Form1Core::setLanguageText(int slot, const std::string& text) {
    p_.controls->setText("Lan" + std::to_string(slot) + "Code", text);
}

void Form1Core::setOperationEnabled(int slot, bool enabled) {
    p_.controls->setEnabled(numbered("Operation", slot), enabled);
}

void Form1Core::setOperationValue(int slot, bool ticked) {
    p_.controls->setChecked(numbered("Operation", slot), ticked);
}

void Form1Core::setStatusColor(int slot, std::uint32_t bgr) {
    p_.view->setStatusColor(slot, bgr);
}

// ---- MainControls ----

void Form1Core::setEnabled(Control which, bool enabled) {
    logic_.SetEnabled(which, enabled);
}

void Form1Core::setOperationsVisible(bool visible) {
    logic_.SetOperationsVisible(visible);
}

void Form1Core::combosChanged() {
    logic_.CombosChanged();
}

// ---- WindowRefresh ----

void Form1Core::refreshLocked() {
    // lastRefreshUs_ is -1 until the first repaint, so the first call always paints. With
    // kRefreshMs at 20, a repaint ending at 100000 µs skips the calls up to 119999 µs, and the
    // window paints again at 120000 µs.
    if (lastRefreshUs_ >= 0 && p_.pump->nowUs() - lastRefreshUs_ < kRefreshMs * 1000) return;
    p_.view->repaintNow();
    // The pause counts from the end of the repaint: a window that paints slowly (many
    // controls through a slow display) still leaves the compile most of the time.
    lastRefreshUs_ = p_.pump->nowUs();
}

// ---- ProgressView ----

void Form1Core::setItemInfo(const std::string& text) {
    p_.view->setItemInfo(text);
}

void Form1Core::setProgressRange(int min, int max) {
    p_.view->setProgressRange(min, max);
}

void Form1Core::setProgressValue(int value) {
    p_.view->setProgressValue(value);
}

std::string Form1Core::deviceForEntry(int listPosition) const {
    // Positions 0 to kLastCom-1 map to the Com number one higher. Position kLastCom is
    // extraPorts_[0], and so on.
    if (listPosition >= 0 && listPosition < PortMap::kLastCom) {
        return comPortDevice(listPosition + 1);
    }
    // A negative position wraps to a huge size_t here, so it yields an empty string, as does a
    // position past the extras.
    const auto extra = static_cast<std::size_t>(listPosition - PortMap::kLastCom);
    return extra < extraPorts_.size() ? extraPorts_[extra] : std::string();
}

}  // namespace forms
}  // namespace tabsend
