/*
 * Runs the program: it builds the "setting" window (Form0), where a language is chosen, then on
 * Done creates the main window in that language with its tray icon and dialog owners, and spins
 * one message loop until finish() sets done_. Scripted steps, split by AutomationSteps, are
 * replayed one per timer tick: each clicks a control, chooses a language, switches tab, waits or
 * closes, and a step that finds no enabled control ends the run with status 3. Key messages for
 * both windows pass through IsDialogMessageW so Tab and Enter behave as in a dialog.
 */
#include "win32/tabsend/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "forms/tabsend/TabsendForms.h"
#include "link/Win32MessageLoop.h"
#include "shell/Captions.h"
#include "win32/tabsend/BusyNoticeWindow.h"
#include "win32/tabsend/OpenFileDialogWin32.h"
#include "win32/tabsend/TrayIcon.h"
#include "win32/ui/ProgramIcon.h"
#include "win32/ui/Text.h"

namespace tabsend::win32tabsend {

using win32ui::Widen;
using win32ui::Win32Form;

namespace {

// Set by the constructor and cleared by the destructor; the static callbacks stepTimer and
// dialogKeys have no other way to reach the object.
Program* g_program = nullptr;  // the one run (the step timer and the dialog keys reach it)

constexpr UINT kStepPauseMs = 50;  // between two scripted steps
constexpr DWORD kForm0Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// What LanTableFileExistChk gives for true; it gives 0 for false.
constexpr std::int16_t kTrue16 = -1;

// The folder of the running executable without a trailing separator, "" when the path has none.
std::string programFolder() {
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // n is the count actually copied, so the string stops at the name and not at the buffer's end.
    std::wstring p(path.data(), n);
    const auto slash = p.find_last_of(L"\\/");
    return win32ui::Narrow(slash == std::wstring::npos ? std::wstring() : p.substr(0, slash));
}

bool startsWith(const std::string& s, const char* prefix) {
    // rfind starting at position 0 can only match at the very start.
    return s.rfind(prefix, 0) == 0;
}

// The program's icon in the notification area, while the main window is up.
std::unique_ptr<TrayIcon> g_trayIcon;

void showTrayIcon(HWND mainWindow, HICON icon) {
    g_trayIcon = std::make_unique<TrayIcon>(mainWindow, icon);
}
// Takes it away again when the program ends (the process ends without destructors).
void hideTrayIcon() {
    g_trayIcon.reset();
}

}  // namespace

// Splits on ';' and trims spaces and tabs: "a; b ;;c" gives "a", "b", "c", and blank parts are
// dropped.
std::vector<std::string> AutomationSteps(const std::string& value) {
    std::vector<std::string> steps;
    std::stringstream in(value);
    std::string step;
    while (std::getline(in, step, ';')) {
        const auto first = step.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const auto last = step.find_last_not_of(" \t");
        steps.push_back(step.substr(first, last - first + 1));
    }
    return steps;
}

// The real dialog, or the path a scripted step gave.
class Program::ScriptedDialog final : public OpenFileDialog {
  public:
    // A scripted answer is used for one call only; the next call shows the real dialog again.
    std::string ShowOpen(const std::string& filter, int filterIndex) override {
        if (scripted_) {
            scripted_ = false;
            return path_;
        }
        return real_.ShowOpen(filter, filterIndex);
    }
    void answerNext(std::string path) {
        path_ = std::move(path);
        scripted_ = true;
    }
    void setOwner(HWND owner) { real_.setOwner(owner); }

  private:
    Win32OpenFileDialog real_;
    bool scripted_ = false;
    std::string path_;
};

Program::Program(std::vector<std::string> steps)
    : steps_(std::move(steps)),
      messages_("Tabsend", !steps_.empty()),
      dialog_(std::make_unique<ScriptedDialog>()),
      notice_(std::make_unique<BusyNoticeWindow>()) {
    // The static callbacks read the object through this pointer.
    g_program = this;
}

Program::~Program() {
    // The filter goes first so dialogKeys no longer looks at windows that are about to be
    // destroyed.
    win32::setMessageFilter(nullptr);
    form1_.reset();
    form0Form_.reset();
    if (form0_ != nullptr) DestroyWindow(form0_);
    if (icon_ != nullptr) DestroyIcon(icon_);
    g_program = nullptr;
}

int Program::run() {
    icon_ = win32ui::MakeProgramIcon(32);
    // Either failure ends the run with 1 before any window is shown; a missing LanTable.ini has
    // already shown its message.
    if (!makeForm0()) return 1;
    if (!Form0_Load()) return 1;
    win32ui::CentreOver(form0_, nullptr);
    ShowWindow(form0_, SW_SHOW);
    UpdateWindow(form0_);
    SetFocus(form0Form_->control("Combo1"));
    win32::setMessageFilter(dialogKeys);
    if (!steps_.empty()) scheduleNextStep(kStepPauseMs);
    // One loop serves the windows, Timer1 and the port.
    while (!done_) win32::runPass(std::chrono::milliseconds(500));
    return exitStatus_;
}

bool Program::dialogKeys(void* m) {
    auto* msg = static_cast<MSG*>(m);
    // Only keyboard messages are offered to the dialogs; everything else goes on to normal
    // dispatch.
    if (g_program == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) {
        return false;
    }
    for (HWND w : {g_program->form0_,
                   g_program->form1_ != nullptr ? g_program->form1_->window() : nullptr}) {
        // A message is offered only to the window it belongs to (itself or a child), and true
        // means IsDialogMessageW has already handled it.
        if (w != nullptr && (msg->hwnd == w || IsChild(w, msg->hwnd)) && IsDialogMessageW(w, msg)) {
            return true;
        }
    }
    return false;
}

void Program::finish(int status) {
    exitStatus_ = status;
    done_ = true;
}

// ---- View Setting ----

bool Program::makeForm0() {
    const wchar_t* cls = win32ui::RegisterWindowClass(L"TabsendForm0", form0Procedure, icon_);
    form0_ = CreateWindowExW(WS_EX_DLGMODALFRAME, cls, L"setting", kForm0Style, CW_USEDEFAULT,
                             CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    if (form0_ == nullptr) return false;
    form0Form_ = std::make_unique<Win32Form>(form0_, forms::Form0Form());
    // The pointer is set only after creation returns, so messages sent during creation find none
    // and go to DefWindowProcW.
    SetWindowLongPtrW(form0_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // "Done" is the default button.
    SendMessageW(form0Form_->control("Command1"), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    return true;
}

std::int16_t Program::LanTableFileExistChk() {
    // Relative name: looked up in the working folder, not the program folder.
    const DWORD attributes = GetFileAttributesW(L"LanTable.ini");
    // A directory named LanTable.ini does not count as the file.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return kTrue16;
    }
    messages_.showMessage("System file corrupt.");
    return 0;
}

bool Program::Form0_Load() {
    if (LanTableFileExistChk() == 0) return false;
    HWND combo = form0Form_->control("Combo1");
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const char* language : {"English", "Deutsch", "Français", "Italiano", "Español"}) {
        const std::wstring item = Widen(language);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    // The first entry is preselected; the order of this list is the index Command1_Click passes to
    // SelectLanguage.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    return true;
}

void Program::Command1_Click() {
    const auto position =
        static_cast<int>(SendMessageW(form0Form_->control("Combo1"), CB_GETCURSEL, 0, 0));
    // With nothing selected CB_GETCURSEL gives CB_ERR (-1), which falls back to entry 0.
    const auto index = static_cast<std::uint8_t>(position < 0 ? 0 : position);
    // The first call creates the main window, so the language is applied before it is ever shown.
    MainWindow& main = mainWindow();
    main.ApplyLanguage(SelectLanguage(index));
    form0Form_.reset();
    DestroyWindow(form0_);
    // Cleared so form0Procedure sends any later message for the old handle to DefWindowProcW.
    form0_ = nullptr;
    main.show();
}

MainWindow& Program::mainWindow() {
    if (!form1_) {
        MainWindow::Outside outside;
        outside.messages = &messages_;
        outside.dialog = dialog_.get();
        outside.notice = notice_.get();
        outside.programDir = programFolder();
        outside.icon = icon_;
        // _Exit runs no destructors or atexit handlers, so the tray icon is removed and the
        // streams are flushed by hand first.
        outside.endProgram = [] {
            hideTrayIcon();
            std::fflush(nullptr);
            std::_Exit(0);
        };
        form1_ = std::make_unique<MainWindow>(std::move(outside));
        // Message boxes and the open dialog belong to the main window from here on.
        messages_.setOwner(form1_->window());
        dialog_->setOwner(form1_->window());
        showTrayIcon(form1_->window(), icon_);
        form1_->Form_Load();
    }
    return *form1_;
}

LRESULT CALLBACK Program::form0Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Program*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The form0_ check stops messages arriving during or after DestroyWindow from reaching
    // handleForm0.
    if (self == nullptr || self->form0_ != hwnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handleForm0(message, wParam, lParam);
}

LRESULT Program::handleForm0(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (form0Form_ != nullptr && form0Form_->handleMessage(message, wParam, lParam, result)) {
        return result;
    }
    HWND self = form0_;
    switch (message) {
        case WM_COMMAND:
            // Done counts either as a click of Command1 or as IDOK, which Enter can produce
            // through IsDialogMessageW.
            if ((HIWORD(wParam) == BN_CLICKED && form0Form_ != nullptr &&
                 form0Form_->nameOf(LOWORD(wParam)) == "Command1") ||
                LOWORD(wParam) == IDOK) {
                Command1_Click();
                return 0;
            }
            break;
        case WM_CLOSE:
            // Closed without "Done": nothing else is open, the program ends.
            form0Form_.reset();
            form0_ = nullptr;
            DestroyWindow(self);
            // The run ends unless the main window exists and is visible.
            if (form1_ == nullptr || !IsWindowVisible(form1_->window())) finish(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(self, message, wParam, lParam);
}

// ---- Scripted runs ----

void Program::scheduleNextStep(UINT afterMs) {
    // Passing stepTimer_ replaces a timer that is still pending instead of adding a second one;
    // the minimum of 1 ms keeps the delay above zero.
    stepTimer_ = SetTimer(nullptr, stepTimer_, std::max<UINT>(afterMs, 1), stepTimer);
}

void CALLBACK Program::stepTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // Killing the timer first makes each schedule fire once, and stepTimer_ = 0 lets the next
    // schedule make a fresh timer.
    KillTimer(nullptr, id);
    if (g_program != nullptr) {
        g_program->stepTimer_ = 0;
        g_program->playNextStep();
    }
}

void Program::playNextStep() {
    if (done_ || nextStep_ >= steps_.size()) return;
    const std::string step = steps_[nextStep_++];
    if (!playStep(step)) {
        // The name printed is the part of the step before '='.
        std::fprintf(stderr, "automation: no enabled control named %s\n",
                     step.substr(0, step.find('=')).c_str());
        std::fflush(stderr);
        finish(3);
        return;
    }
    if (done_) return;
    UINT pause = kStepPauseMs;
    // "wait=200" pauses 200 ms before the next step; text that is not a number gives 0, which
    // scheduleNextStep raises to 1.
    if (startsWith(step, "wait=")) pause = static_cast<UINT>(std::atoi(step.c_str() + 5));
    // The next step is due once this one has returned.
    scheduleNextStep(pause);
}

bool Program::playStep(const std::string& step) {
    // "quit" ends the run with status 0.
    if (step == "quit") {
        finish(0);
        return true;
    }
    if (startsWith(step, "wait=")) return true;
    const std::string name = step.substr(0, step.find('='));
    const std::string argument =
        step.find('=') == std::string::npos ? std::string() : step.substr(step.find('=') + 1);
    const bool mainUp = form1_ != nullptr && IsWindowVisible(form1_->window());
    if (name == "closeWhenProgress") {
        if (form1_ == nullptr) return false;
        // Closes the main window as soon as its bar reaches the value, from inside whatever
        // runs then (a download's waits, typically).
        const int at = std::atoi(argument.c_str());
        HWND window = form1_->window();
        // Replaces any earlier handler; the WM_CLOSE is sent, not posted, so the window closes
        // inside the setProgressValue call that reached the value.
        form1_->onProgress = [window, at](int value) {
            if (value >= at) SendMessageW(window, WM_CLOSE, 0, 0);
        };
        return true;
    }
    if (name == "choose") {
        if (form0_ == nullptr || !IsWindowEnabled(form0_)) return false;
        const int position = std::atoi(argument.c_str());
        // CB_SETCURSEL gives back the index chosen, or CB_ERR when the position is out of range,
        // so a bad position fails the step.
        return SendMessageW(form0Form_->control("Combo1"), CB_SETCURSEL,
                            static_cast<WPARAM>(position), 0) == position;
    }
    if (name == "tab") return mainUp && form1_->showTab(std::atoi(argument.c_str()));
    if (name == "close") {
        if (!mainUp || !IsWindowEnabled(form1_->window())) return false;
        // Posted, so the close runs from the message loop after this step has returned.
        PostMessageW(form1_->window(), WM_CLOSE, 0, 0);
        return true;
    }
    // A button of View Setting, or of the main window.
    if (form0_ != nullptr && IsWindowVisible(form0_)) {
        // Form0 is tried first; a name it does not have falls through to the main window.
        HWND button = form0Form_->control(name);
        if (button != nullptr && IsWindowEnabled(form0_) && IsWindowEnabled(button)) {
            SendMessageW(form0_, WM_COMMAND, MAKEWPARAM(form0Form_->id(name), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return true;
        }
    }
    if (!mainUp) return false;
    // "Select1=C:\x.bin" queues the path as the next answer of the open dialog, then clicks
    // Select1 so its dialog returns that path without showing; the checks come first so a step
    // that cannot click queues nothing.
    if (step.find('=') != std::string::npos) {
        HWND target = form1_->form().control(name);
        if (target == nullptr || !IsWindowEnabled(target) || !IsWindowEnabled(form1_->window()))
            return false;
        dialog_->answerNext(argument);
    }
    // click fails for anything that is not a button, or is disabled or hidden.
    return form1_->click(name);
}

}  // namespace tabsend::win32tabsend
