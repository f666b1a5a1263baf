/*
 * Runs the startup chooser. run builds the main window from the Form0 rows, fills Combo1 with the
 * firmware choices and pumps messages until the window is destroyed; WM_DESTROY then posts
 * exitStatus_ as the quit code. procedure finds the Chooser in the window's user data and passes
 * each message to handle; helpProcedure does the same for the help window that Command2 opens.
 * "Done" starts the build for the selected position and closes the chooser. A scripted run plays
 * one step per timer tick through playNextStep, and the first step that no control takes ends the
 * program with status 3.
 */
#include "win32/startup/Chooser.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "forms/startup/StartupForms.h"
#include "forms/startup/StartupLogic.h"
#include "win32/startup/HelpPicture.h"
#include "win32/ui/ProgramIcon.h"
#include "win32/ui/Text.h"

namespace startup::win32 {

using tabsend::win32ui::Widen;
using tabsend::win32ui::Win32Form;

namespace {

// Tells the step timer apart in WM_TIMER; handle plays a step only for this id.
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepPause = 50;  // ms between scripted steps
// No WS_CLIPCHILDREN: a group box paints only its frame and leaves its inside to the window.
constexpr DWORD kChooserStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// As a popup owned by the chooser (see Command2_Click), the help window always stays above it.
constexpr DWORD kHelpStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Draws the help picture inside a thin border, unscaled and centred.
void paintHelp(HDC dc, const RECT& client) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int saved = SaveDC(dc);
    // Clipping to one pixel inside the client stops a picture larger than the window from covering
    // the border. FrameRect draws that border after RestoreDC has lifted the clip.
    IntersectClipRect(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    // Example: a client 460 wide and the 444-wide picture give x = left + 8. A narrower client
    // gives a negative offset, and the clip cuts the overflow on both sides.
    const int x = client.left + ((client.right - client.left) - kHelpPictureWidth) / 2;
    const int y = client.top + ((client.bottom - client.top) - kHelpPictureHeight) / 2;
    DrawHelpPicture(dc, x, y);
    RestoreDC(dc, saved);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace

bool StartBuild(const char* relativePath) {
    std::wstring commandLine = Widen(relativePath);  // writable, as CreateProcessW wants
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                       nullptr, nullptr, &startup, &process);
    // When CreateProcessW fails, no handles were opened, so there is nothing to close.
    if (started == FALSE) return false;
    // Not waited for: the handles are only let go of.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

Chooser::Chooser(tabsend::MessageSink& messages, std::vector<std::string> steps)
    : messages_(messages), steps_(std::move(steps)) {}

Chooser::~Chooser() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int Chooser::run() {
    // The icon is made before the class is registered because the class takes it; the destructor
    // releases it.
    icon_ = tabsend::win32ui::MakeProgramIcon(32);
    const wchar_t* className =
        tabsend::win32ui::RegisterWindowClass(L"StartupForm0", procedure, icon_);
    const std::wstring title = Widen(forms::kChooserTitle);
    // Passing this as the creation parameter lets procedure store it at WM_NCCREATE, so messages
    // sent during creation already reach handle.
    window_ =
        CreateWindowExW(0, className, title.c_str(), kChooserStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // A failed window creation gives status 1, before anything is shown.
    if (window_ == nullptr) return 1;
    form_ = std::make_unique<Win32Form>(window_, forms::kForm0);
    if (HICON big = tabsend::win32ui::MakeProgramIcon(48)) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    // A failed start check has already destroyed the window. No step can have run yet, so
    // exitStatus_ is still 0 here.
    if (!Form_Load()) return exitStatus_;

    tabsend::win32ui::CentreOver(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    SetFocus(form_->control("Combo1"));
    // The timer is set only for a scripted run; the first step comes kStepPause ms after the
    // window shows.
    if (!steps_.empty()) SetTimer(window_, kStepTimer, kStepPause, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessageW gives Tab moves and the dialog keys. window_ becomes null at WM_DESTROY
        // while the loop still drains the queue, which is why it is tested here.
        if (window_ != nullptr && IsDialogMessageW(window_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return exitStatus_;
}

bool Chooser::Form_Load() {
    // A zero from SysFileExistChk ends the start: the message is shown, then the window is
    // destroyed.
    if (SysFileExistChk() == 0) {
        messages_.showMessage(std::string(kSystemFileCorrupt));
        DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    HWND combo = form_->control("Combo1");
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The items are added in the order of kFirmwareChoices, so a combo position is the index that
    // Command1_Click passes to BuildForPosition. Position 0 starts out selected.
    for (std::string_view choice : kFirmwareChoices) {
        const std::wstring item = Widen(choice);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    return true;
}

void Chooser::Command1_Click() {
    const auto selected = SendMessageW(form_->control("Combo1"), CB_GETCURSEL, 0, 0);
    const auto position = static_cast<uint8_t>(selected);
    // Whether the build started or not, the launcher's work is done.
    StartBuild(BuildForPosition(position));
    // Destroying the chooser ends the message loop through WM_DESTROY.
    DestroyWindow(window_);
}

void Chooser::Command2_Click() {
    // A new help window each time; the chooser takes no input while it is open.
    const wchar_t* className =
        tabsend::win32ui::RegisterWindowClass(L"StartupForm1", helpProcedure, nullptr);
    const std::wstring title = Widen(forms::kHelpTitle);
    // The help window is owned by the chooser and is given this, so helpProcedure can route its
    // messages to helpForm_.
    help_ = CreateWindowExW(WS_EX_DLGMODALFRAME, className, title.c_str(), kHelpStyle, 0, 0, 100,
                            100, window_, nullptr, GetModuleHandleW(nullptr), this);
    if (help_ == nullptr) return;
    helpForm_ = std::make_unique<Win32Form>(help_, forms::kForm1);
    helpForm_->setPainter("Image1", paintHelp);
    tabsend::win32ui::CentreOver(help_, window_);
    tabsend::win32ui::RunModal(help_, window_);
    // Once RunModal returns, clearing both members tells helpProcedure and the closeHelp step that
    // no help window is open.
    helpForm_.reset();
    help_ = nullptr;
}

bool Chooser::pressButton(const std::string& name) {
    HWND button = form_ != nullptr ? form_->control(name) : nullptr;
    // A press fails when there is no form, the name is no control, or the chooser or the button is
    // disabled, as the chooser is while help is open.
    if (button == nullptr || !IsWindowEnabled(window_) || !IsWindowEnabled(button)) return false;
    // The same notification a click gives.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(form_->id(name), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return true;
}

void Chooser::playNextStep() {
    // Killing the timer first makes each tick play exactly one step, even when the step takes
    // long.
    KillTimer(window_, kStepTimer);
    if (nextStep_ >= steps_.size()) return;
    const std::string step = steps_[nextStep_++];
    // The next step is due before this one runs: a step may open the modal help window,
    // whose loop keeps the timer going.
    UINT pause = kStepPause;
    // A wait step sets the delay before the step after it. "wait=800" gives 800 ms, and any other
    // step leaves kStepPause. atoi gives 0 for text that is not a number.
    if (step.rfind("wait=", 0) == 0) pause = static_cast<UINT>(std::atoi(step.c_str() + 5));
    // After the last step no timer is set; the chooser then stays up until something else closes
    // it.
    if (nextStep_ < steps_.size()) SetTimer(window_, kStepTimer, pause, nullptr);

    bool done = true;
    // A wait step has no action of its own; its delay was applied above.
    if (step.rfind("wait=", 0) == 0) {
    } else if (step.rfind("choose=", 0) == 0) {
        const int position = std::atoi(step.c_str() + 7);
        // CB_SETCURSEL returns the new index, or CB_ERR when N is out of range. So "choose=9" with
        // three choices fails the step, and so does any choice made while the chooser is disabled.
        done =
            IsWindowEnabled(window_) && SendMessageW(form_->control("Combo1"), CB_SETCURSEL,
                                                     static_cast<WPARAM>(position), 0) == position;
    } else if (step == "closeHelp") {
        done = help_ != nullptr;
        if (done) PostMessageW(help_, WM_CLOSE, 0, 0);
    } else if (step == "close") {
        done = IsWindowEnabled(window_);
        if (done) PostMessageW(window_, WM_CLOSE, 0, 0);
    } else {
        done = pressButton(step);
    }
    // The help window is destroyed first, then the chooser, whose WM_DESTROY posts the quit with
    // status 3.
    if (!done) {
        std::fprintf(stderr, "automation: no control takes the step \"%s\"\n", step.c_str());
        exitStatus_ = 3;
        if (help_ != nullptr) DestroyWindow(help_);
        DestroyWindow(window_);
    }
}

LRESULT Chooser::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The form looks at each message first. Messages it handles return its result and never reach
    // the cases below.
    if (form_ != nullptr && form_->handleMessage(message, wParam, lParam, result)) return result;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && form_ != nullptr) {
                // Buttons are told apart by their row names, not by numeric ids.
                const std::string_view name = form_->nameOf(LOWORD(wParam));
                if (name == "Command1") {
                    Command1_Click();
                    return 0;
                }
                if (name == "Command2") {
                    Command2_Click();
                    return 0;
                }
            }
            break;
        case WM_TIMER:
            if (wParam == kStepTimer) {
                playNextStep();
                return 0;
            }
            break;
        case WM_DESTROY:
            // Clearing window_ makes the loop skip IsDialogMessageW, and makes procedure send
            // later messages such as WM_NCDESTROY straight to DefWindowProcW.
            window_ = nullptr;
            PostQuitMessage(exitStatus_);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Chooser::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer yet and
    // go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Chooser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // window_ is null in two cases. Before creation, it is set here at WM_NCCREATE so that handle
    // can use it while CreateWindowExW is still running. After WM_DESTROY, it stays null and
    // messages go to the default procedure.
    if (self == nullptr || self->window_ == nullptr) {
        if (self != nullptr && message == WM_NCCREATE) self->window_ = hwnd;
        if (self == nullptr || self->window_ == nullptr) {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
    return self->handle(message, wParam, lParam);
}

LRESULT CALLBACK Chooser::helpProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Chooser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    // The form is used only once help_ names this window. During CreateWindowExW, help_ is still
    // null, so creation messages skip the form.
    if (self != nullptr && self->helpForm_ != nullptr && self->help_ == hwnd &&
        self->helpForm_->handleMessage(message, wParam, lParam, result)) {
        return result;
    }
    // The close box, or Esc (the dialog keys give IDCANCEL).
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)) {
        // Destroying the window ends the help session; Command2_Click then clears help_ and
        // helpForm_.
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace startup::win32
