// tabsend-cli's platform on Qt: QSerialPort, the Qt event loop and a QTimer for Timer1.
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>

#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "link/QtTickTimer.h"
#include "tools/cli/CliSession.h"
#include "tools/cli/Platform.h"

namespace tabsend::cli {

// Owns the QCoreApplication for as long as PlatformRun lives. argc goes by reference because
// QCoreApplication keeps that reference.
struct PlatformRun::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QCoreApplication app;
};

PlatformRun::PlatformRun(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
PlatformRun::~PlatformRun() = default;

namespace {

class QtLink final : public PlatformLink {
  public:
    SerialPort& port() override { return port_; }
    EventPump& pump() override { return pump_; }
    TickTimer& timer1() override { return timer1_; }

  private:
    // Members are built in this order (pump, timer, port) and destroyed in reverse, so the port
    // goes first.
    QtEventPump pump_;
    QtTickTimer timer1_;
    QtSerialPort port_;
};

// Sets the flag and restores the default action, so the next signal of that kind ends the process.
extern "C" void onSignal(int sig) {
    g_interrupted = 1;
    std::signal(sig, SIG_DFL);  // a second Ctrl-C ends the program at once
}

}  // namespace

std::unique_ptr<PlatformLink> makePlatformLink() {
    return std::make_unique<QtLink>();
}

std::string programFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

std::string programFile() {
    return QCoreApplication::applicationFilePath().toStdString();
}

void installInterruptHandler() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Tests the stream's file descriptor, so a redirect to a file or pipe gives false.
bool isInteractive(std::FILE* out) {
    return ::isatty(::fileno(out)) != 0;
}

}  // namespace tabsend::cli
