#pragma once
// What tabsend-cli takes from the platform it runs on, and nothing else: the serial port, the
// event pump, Timer1, the program's folder, Ctrl-C, and whether the output is a terminal.
// PlatformQt.cpp builds on Qt (Linux); PlatformWin32.cpp on the Win32 API alone, so the
// Windows program needs no Qt.

#include <cstdio>
#include <memory>
#include <string>

#include "link/SerialPort.h"
#include "shell/Seams.h"

namespace tabsend::cli {

// What the platform needs for the whole run (Qt: the QCoreApplication; Windows: UTF-8 on
// the console). One, made first thing in main() and kept to its end.
class PlatformRun {
  public:
    PlatformRun(int& argc, char** argv);
    ~PlatformRun();
    PlatformRun(const PlatformRun&) = delete;
    PlatformRun& operator=(const PlatformRun&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The port, the pump and Timer1 of one session, made for each other.
class PlatformLink {
  public:
    virtual ~PlatformLink() = default;
    virtual SerialPort& port() = 0;
    virtual EventPump& pump() = 0;
    virtual TickTimer& timer1() = 0;
};
std::unique_ptr<PlatformLink> makePlatformLink();

// The folder the program file lies in (where LanTable.ini lives by default).
std::string programFolder();
// The program file itself, links resolved (a job over several ports starts it once per port).
std::string programFile();

// Ctrl-C (and SIGTERM / Ctrl-Break) set g_interrupted and end a wait of the pump; a second
// one ends the program at once.
void installInterruptHandler();

// True when `out` is a terminal or console that can rewrite a line in place; false when it
// goes to a file or a pipe.
bool isInteractive(std::FILE* out);

}  // namespace tabsend::cli
