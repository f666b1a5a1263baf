#pragma once
// One run of Tabsend on Win32: the message boxes, the file dialog, the busy notice, the View
// Setting window and, once "Done" is pressed, the main window.
//
// The View Setting window (Form0): at start "LanTable.ini" must be in the working folder,
// otherwise "System file corrupt." is shown and the program ends (status 1). Its list offers
// the five user-interface languages, English selected; "Done" puts the chosen language on the
// main window (making it and running its load handler on first use), closes View Setting and
// shows the main window. Closing View Setting without "Done" ends the program.
//
// Scripted runs: when the environment variable TABSEND_AUTOMATE holds a ';'-separated list
// of steps (blanks around a step are dropped), the program plays them once the View Setting
// window is up, each after the one before has returned:
//   NAME        click the button, check box or option whose row name is NAME, e.g.
//               "Command1" for "Done", "Setbtn" for "Compile", "SetModeOpt_1" for Manual;
//   NAME=PATH   for Select1..Select3: the file dialog answers PATH, then the button is clicked;
//   closeWhenProgress=N   close the main window once its progress bar reaches N;
//   choose=N    select position N of View Setting's language list (0 English, 1 German,
//               2 French, 3 Italian, 4 Spanish);
//   tab=N       show page N of the main window's tab control (0..2);
//   wait=MS     wait MS milliseconds before the next step;
//   close       close the main window through its close box (refused, as by the user,
//               while a compile or a reset holds it locked);
//   quit        end the program with status 0.
// Message boxes are not shown then; each text goes to standard error as "message: <text>".
// A step naming no control that takes input ends the program with status 3.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "win32/tabsend/MainWindow.h"
#include "win32/ui/FormBuilder.h"
#include "win32/ui/MessageBoxes.h"

namespace tabsend::win32tabsend {

// The steps of a TABSEND_AUTOMATE value.
std::vector<std::string> AutomationSteps(const std::string& value);

class Program {
  public:
    explicit Program(std::vector<std::string> steps);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs the program; gives its exit status.
    int run();

  private:
    class ScriptedDialog;

    static LRESULT CALLBACK form0Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK stepTimer(HWND, UINT, UINT_PTR, DWORD);
    static bool dialogKeys(void* msg);
    LRESULT handleForm0(UINT message, WPARAM wParam, LPARAM lParam);

    // View Setting.
    bool makeForm0();
    std::int16_t LanTableFileExistChk();
    bool Form0_Load();
    void Command1_Click();
    MainWindow& mainWindow();

    void scheduleNextStep(UINT afterMs);
    void playNextStep();
    bool playStep(const std::string& step);
    void finish(int status);

    std::vector<std::string> steps_;
    std::size_t nextStep_ = 0;
    UINT_PTR stepTimer_ = 0;
    bool done_ = false;
    int exitStatus_ = 0;

    HICON icon_ = nullptr;
    win32ui::Win32MessageBoxes messages_;
    std::unique_ptr<ScriptedDialog> dialog_;
    std::unique_ptr<BusyNotice> notice_;
    HWND form0_ = nullptr;
    std::unique_ptr<win32ui::Win32Form> form0Form_;
    std::unique_ptr<MainWindow> form1_;
};

}  // namespace tabsend::win32tabsend
