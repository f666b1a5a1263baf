// tabsend-cli's platform on Win32, without Qt: the COM port, the thread's message loop with
// Timer1 on it, the console.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <atomic>
#include <filesystem>

#include "link/Win32EventPump.h"
#include "link/Win32MessageLoop.h"
#include "link/Win32SerialPort.h"
#include "link/Win32TickTimer.h"
#include "tools/cli/CliSession.h"
#include "tools/cli/Platform.h"

namespace tabsend::cli {

struct PlatformRun::Impl {
    UINT outputCodePage = 0;
};

PlatformRun::PlatformRun(int&, char**) : impl_(std::make_unique<Impl>()) {
    // The texts are UTF-8 (the full-width "！" of several messages): the console shows them
    // as such. Redirected output gets the same bytes as on Linux.
    impl_->outputCodePage = ::GetConsoleOutputCP();
    if (impl_->outputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
    win32::runPass(win32::Clock::duration::zero());  // the loop belongs to this thread
}

PlatformRun::~PlatformRun() {
    if (impl_->outputCodePage != 0) ::SetConsoleOutputCP(impl_->outputCodePage);
}

namespace {

class Win32Link final : public PlatformLink {
  public:
    SerialPort& port() override { return port_; }
    EventPump& pump() override { return pump_; }
    TickTimer& timer1() override { return timer1_; }

  private:
    Win32EventPump pump_;
    Win32TickTimer timer1_;
    Win32SerialPort port_;
};

std::atomic<int> g_controlEvents{0};

// Runs on a thread of its own, which the system starts for the console event.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_controlEvents.fetch_add(1) > 0) return FALSE;  // the second one ends the program
    g_interrupted = 1;
    win32::wakeUp();
    return TRUE;
}

}  // namespace

std::unique_ptr<PlatformLink> makePlatformLink() {
    return std::make_unique<Win32Link>();
}

std::string programFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).string();
}

std::string programFolder() {
    const std::string file = programFile();
    if (file.empty()) return ".";
    return std::filesystem::path(file).parent_path().string();
}

void installInterruptHandler() {
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool isInteractive(std::FILE* out) {
    // A console answers GetConsoleMode; a file or pipe does not (_isatty would also take
    // the NUL device for a terminal).
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(out)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace tabsend::cli
