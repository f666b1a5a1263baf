#include "win32/tabsend/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "app/BuildInfo.h"
#include "forms/tabsend/ExtraPorts.h"
#include "forms/tabsend/TabsendForms.h"
#include "link/SerialPortInfo.h"
#include "win32/ui/Text.h"

namespace tabsend::win32tabsend {

using forms::ControlKind;
using forms::ControlRow;
using win32ui::Widen;

namespace {

// Fixed size, with a minimize box; no WS_CLIPCHILDREN: a group box paints only its frame and
// leaves its inside to the window.
constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The slot number at the end of a name ("Select2" gives 2), 0 when none.
int slotOf(std::string_view name) {
    if (name.empty()) return 0;
    const char last = name.back();
    return last >= '1' && last <= '3' ? last - '0' : 0;
}

std::vector<std::string> extraSerialPorts() {
    std::vector<std::string> reported;
    for (const SerialPortInfo& info : systemSerialPorts()) reported.push_back(info.device);
    return ExtraPortsOf(std::move(reported), ComListDevices());
}

}  // namespace

MainWindow::MainWindow(Outside outside) : outside_(std::move(outside)) {
    const wchar_t* className =
        win32ui::RegisterWindowClass(L"TabsendForm1", procedure, outside_.icon);
    window_ =
        CreateWindowExW(0, className, L"DEX Language Tool ", kMainStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    form_ = std::make_unique<win32ui::Win32Form>(window_, forms::Form1Form());
    controls_ = std::make_unique<Win32ControlsByName>(*form_, forms::kForm1);
    // Like the check box of the old toolkit, a change of value made by the program raises
    // the handler too.
    controls_->onCheckChanged = [this](std::string_view name) {
        if (startsWith(name, "Operation") && slotOf(name) != 0)
            core_->Operation_Click(slotOf(name));
    };

    forms::Form1Core::Platform p;
    p.port = &port_;
    p.pump = &pump_;
    p.timer1 = &timer1_;
    p.messages = outside_.messages;
    p.dialog = outside_.dialog;
    p.notice = outside_.notice;
    p.controls = controls_.get();
    p.view = this;
    p.programDir = outside_.programDir;
    p.extraPorts = extraSerialPorts;
    p.endProgram = outside_.endProgram;
    core_ = std::make_unique<forms::Form1Core>(std::move(p));

    // The program-drawn boxes: the slot colours, the blue strip, plain boxes otherwise.
    for (const ControlRow& row : forms::Form1Form().rows) {
        if (row.kind == ControlKind::ColourBox) {
            const int slot = slotOf(row.name.substr(0, 4));  // "Lan2StaColor"
            form_->setPainter(row.name, [this, slot](HDC dc, const RECT& r) {
                fill(dc, r,
                     static_cast<COLORREF>(statusColours_[static_cast<std::size_t>(slot - 1)]));
                FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            });
        } else if (row.kind == ControlKind::Picture) {
            const COLORREF colour = row.backColour != forms::kDefaultColour
                                        ? static_cast<COLORREF>(row.backColour)
                                        : GetSysColor(COLOR_WINDOW);
            form_->setPainter(row.name, [colour](HDC dc, const RECT& r) { fill(dc, r, colour); });
        }
    }
    fitOptionsToTheirMarks();
    setUpAboutPage();
    // The window opens on the tab the program never changes.
    form_->showPage("SSTab1", 1);
    SetWindowTextW(form_->control("DownItemInfo"), L"download information");
    win32ui::CentreOver(window_, nullptr);
}

MainWindow::~MainWindow() {
    core_.reset();
    about_.reset();
    controls_.reset();
    form_.reset();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

// The option buttons have no caption of their own (the labels beside them say what they
// are), but screen readers take an option's name from its window text: each option is as
// wide as its mark, so the name it carries is not drawn.
void MainWindow::fitOptionsToTheirMarks() {
    const int mark = GetSystemMetrics(SM_CXMENUCHECK) + 2;
    for (const char* name : {"SetModeOpt_0", "SetModeOpt_1"}) {
        HWND option = form_->control(name);
        RECT r{};
        GetWindowRect(option, &r);
        SetWindowPos(option, nullptr, 0, 0, std::min<int>(mark, r.right - r.left), r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainWindow::Form_Load() {
    core_->Form_Load();
}

void MainWindow::ApplyLanguage(const LanguageCaptions& captions) {
    core_->ApplyLanguage(captions);
}

void MainWindow::show() {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
}

bool MainWindow::click(std::string_view name) {
    HWND target = form_->control(name);
    if (target == nullptr || !IsWindowEnabled(window_) || !IsWindowEnabled(target) ||
        !IsWindowVisible(window_)) {
        return false;
    }
    wchar_t cls[16] = {};
    GetClassNameW(target, cls, 16);
    if (lstrcmpiW(cls, L"Button") != 0) return false;
    // A click: an automatic check box or option changes its value first, then notifies.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(target, GWL_STYLE)) & BS_TYPEMASK;
    if (style == BS_AUTOCHECKBOX) {
        const bool was = SendMessageW(target, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageW(target, BM_SETCHECK, was ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (style == BS_AUTORADIOBUTTON) {
        for (const char* option : {"SetModeOpt_0", "SetModeOpt_1"}) {
            SendMessageW(form_->control(option), BM_SETCHECK,
                         option == name ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(form_->id(name), BN_CLICKED),
                 reinterpret_cast<LPARAM>(target));
    return true;
}

bool MainWindow::showTab(int index) {
    if (!IsWindowEnabled(window_) || !IsWindowVisible(window_)) return false;
    return form_->showPage("SSTab1", index);
}

void MainWindow::onClicked(std::string_view name) {
    forms::Form1Core& c = *core_;
    const int n = slotOf(name);
    if (startsWith(name, "Select") && n != 0) {
        c.Select_Click(n);
    } else if (startsWith(name, "Clear") && n != 0) {
        c.Clear_Click(n);
    } else if (startsWith(name, "Operation") && n != 0) {
        c.Operation_Click(n);
    } else if (name == "ResetKey") {
        c.ResetKey_Click();
    } else if (name == "Setbtn") {
        c.Setbtn_Click();
    } else if (name == "ReadCur") {
        c.ReadCur_Click();
    } else if (name == "PortOpenbtn") {
        c.PortOpenbtn_Click();
    } else if (name == "PortClose") {
        c.PortClose_Click();
    } else if (name == "CompareBtn") {
        c.CompareBtn_Click();
    } else if (name == "Downloadbtn") {
        c.Downloadbtn_Click();
    } else if (name == "SetModeOpt_0") {
        c.SetModeOpt_Click(0);
    } else if (name == "SetModeOpt_1") {
        c.SetModeOpt_Click(1);
    }
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (form_ != nullptr && form_->handleMessage(message, wParam, lParam, result)) {
        if (message == WM_DPICHANGED) {
            form_->layout();
            if (about_ != nullptr) about_->layout();
            fitOptionsToTheirMarks();
        }
        return result;
    }
    switch (message) {
        case WM_COMMAND: {
            if (form_ == nullptr || core_ == nullptr) break;
            const std::string_view name = form_->nameOf(LOWORD(wParam));
            if (HIWORD(wParam) == BN_CLICKED) {
                onClicked(name);
                return 0;
            }
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const auto index = static_cast<int>(
                    SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
                core_->ComboEdited(name, index);
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            // A compile or a reset holds the window locked: it cannot be closed then.
            if (!IsWindowEnabled(window_)) return 0;
            if (core_ != nullptr) core_->Form_Unload();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

// ---- What names cannot say ----

void MainWindow::setStatusColor(int slot, std::uint32_t bgr) {
    if (slot < 1 || slot > 3) return;
    statusColours_[static_cast<std::size_t>(slot - 1)] = bgr;
    if (HWND box = form_->control("Lan" + std::to_string(slot) + "StaColor")) {
        InvalidateRect(box, nullptr, TRUE);
    }
}

void MainWindow::setItemInfo(const std::string& text) {
    HWND label = form_->control("DownItemInfo");
    SetWindowTextW(label, Widen(text).c_str());
    UpdateWindow(label);
}

void MainWindow::setProgressRange(int min, int max) {
    SendMessageW(form_->control("ProgressBar1"), PBM_SETRANGE32, static_cast<WPARAM>(min),
                 static_cast<LPARAM>(max));
}

void MainWindow::setProgressValue(int value) {
    HWND bar = form_->control("ProgressBar1");
    const auto now = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    if (now == value) return;
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    // Every step reaches the screen, even between two waits.
    UpdateWindow(bar);
    progress_ = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    if (onProgress) onProgress(progress_);
}

void MainWindow::setTabCaption(int index, const std::string& text) {
    HWND tabs = form_->control("SSTab1");
    std::wstring caption = Widen(text);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tabs, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    // The page carries the caption too: screen readers name it by its window text.
    const std::string page = "SSTab1_Tab" + std::to_string(index);
    if (HWND hwnd = form_->control(page)) SetWindowTextW(hwnd, caption.c_str());
}

void MainWindow::setAccessibleName(std::string_view control, const std::string& name) {
    if (HWND hwnd = form_->control(control)) SetWindowTextW(hwnd, Widen(name).c_str());
}

// ---- The About page (SSTab1_Tab2) ----

// Builds the About page inside its tab page, with the build's version label.
void MainWindow::setUpAboutPage() {
    HWND page = form_->control("SSTab1_Tab2");
    about_ = std::make_unique<AboutPage>(page, Widen(outside_.programDir), VersionLabel());
    // The page takes the size its tab control gives it, not the rows' own.
    form_->layout();
    fitOptionsToTheirMarks();
}

void MainWindow::setAboutTexts(const std::string& legalText, const std::string& frame15) {
    if (about_ == nullptr) return;
    about_->setLegalText(legalText);
    about_->setFrame15Caption(frame15);
}

// Paints what needs painting now (a part uncovered, a text changed), not the whole window:
// repainting every control each time cost more than the compile it keeps painted.
void MainWindow::repaintNow() {
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace tabsend::win32tabsend
