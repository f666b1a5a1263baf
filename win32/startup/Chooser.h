#pragma once
// Startup on Win32: the chooser Form0 and the modal help window Form1, built from the rows of
// forms/startup, and the start of the chosen build.
//
// Scripted runs: when the environment variable STARTUP_AUTOMATE is set, message boxes are not
// shown (each text goes to standard error as "message: <text>"), and the ';'-separated steps
// it holds are played once the chooser is up, one after the other:
//   NAME        press the button NAME ("Command1" is "Done", "Command2" is "Help");
//   choose=N    select position N of Combo1;
//   closeHelp   close the help window;
//   wait=MS     wait MS milliseconds before the next step;
//   close       close the chooser through its close box.
// A step naming no control that takes input ends the program with status 3.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/Seams.h"
#include "win32/ui/FormBuilder.h"

namespace startup::win32 {

// Starts the build at `relativePath` as the launcher's child: the command line is the path
// alone, handles are inherited, and the new process gets the launcher's environment and
// working folder. Does not wait. False when it could not be started.
bool StartBuild(const char* relativePath);

class Chooser {
  public:
    Chooser(tabsend::MessageSink& messages, std::vector<std::string> steps);
    ~Chooser();
    // The whole run: the start check, the chooser until it closes. Gives the exit status.
    int run();

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK helpProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    bool Form_Load();
    void Command1_Click();  // "Done"
    void Command2_Click();  // "Help"
    void playNextStep();
    bool pressButton(const std::string& name);

    tabsend::MessageSink& messages_;
    std::vector<std::string> steps_;
    size_t nextStep_ = 0;
    int exitStatus_ = 0;
    HICON icon_ = nullptr;
    HWND window_ = nullptr;
    std::unique_ptr<tabsend::win32ui::Win32Form> form_;
    HWND help_ = nullptr;
    std::unique_ptr<tabsend::win32ui::Win32Form> helpForm_;
};

}  // namespace startup::win32
