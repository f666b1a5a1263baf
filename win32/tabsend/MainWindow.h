#pragma once
// The main window of Tabsend on Win32 (Form1): the tab control SSTab1 with "COM
// Configuration", "Select and download" and "About", its controls built from the rows of
// Form1Form() and named by them; the tool itself is the toolkit-free Form1Core, driven here
// with the Win32 serial port, event pump and Timer1. The window opens on tab 1.
//
// Closing the window ends the process at once, also in the middle of a download; while a
// compile or a reset holds the window locked (disabled) it does not close.

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/tabsend/Form1Core.h"
#include "link/Win32EventPump.h"
#include "link/Win32SerialPort.h"
#include "link/Win32TickTimer.h"
#include "shell/Captions.h"
#include "win32/tabsend/AboutPage.h"
#include "win32/tabsend/Win32Controls.h"
#include "win32/ui/FormBuilder.h"

namespace tabsend::win32tabsend {

class MainWindow final : private forms::Form1View {
  public:
    // What the window needs from the program around it. All must outlive the window.
    struct Outside {
        MessageSink* messages = nullptr;
        OpenFileDialog* dialog = nullptr;
        BusyNotice* notice = nullptr;
        std::string programDir;  // where LanTable.ini and harrow.ico live
        HICON icon = nullptr;    // the window's icon
        // Ends the process at once (none: std::_Exit(0)).
        std::function<void()> endProgram;
    };

    explicit MainWindow(Outside outside);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND window() const { return window_; }
    win32ui::Win32Form& form() { return *form_; }
    AboutPage* aboutPage() { return about_.get(); }
    forms::Form1Core& core() { return *core_; }

    // The load handler of the core, after the window is made.
    void Form_Load();
    void ApplyLanguage(const LanguageCaptions& captions);
    void show();

    // Clicks the button, check box or option `name` as the user would: false when there is
    // no such control or it (or the window) takes no input.
    bool click(std::string_view name);
    // Shows page `index` of SSTab1; false when there is none or the window takes no input.
    bool showTab(int index);
    // Called after each step of the progress bar, with the value now shown.
    std::function<void(int value)> onProgress;

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onClicked(std::string_view name);
    void fitOptionsToTheirMarks();
    // The About page: its controls, built from AboutTabForm()'s rows inside SSTab1_Tab2.
    void setUpAboutPage();

    // ---- forms::Form1View ----
    void setStatusColor(int slot, std::uint32_t bgr) override;
    void setItemInfo(const std::string& text) override;
    void setProgressRange(int min, int max) override;
    void setProgressValue(int value) override;
    void setTabCaption(int index, const std::string& text) override;
    void setAccessibleName(std::string_view control, const std::string& name) override;
    void setAboutTexts(const std::string& legalText, const std::string& frame15) override;
    void repaintNow() override;

    Outside outside_;
    HWND window_ = nullptr;
    Win32SerialPort port_;
    Win32EventPump pump_;
    Win32TickTimer timer1_;
    std::unique_ptr<win32ui::Win32Form> form_;
    std::unique_ptr<Win32ControlsByName> controls_;
    std::unique_ptr<forms::Form1Core> core_;
    std::unique_ptr<AboutPage> about_;
    std::array<std::uint32_t, 3> statusColours_{0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    int progress_ = 0;
};

}  // namespace tabsend::win32tabsend
