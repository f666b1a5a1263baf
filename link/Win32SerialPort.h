#pragma once
// The serial port of the link on Win32 (a COM port, or under Wine a pseudo-terminal mapped
// to one). The Win32 twin of QtSerialPort, with the same contract: it lives on the
// user-interface thread and takes part in its message loop (Win32MessageLoop). Writes are
// handed to the driver at once and complete while the loop runs (overlapped I/O, so a write
// never blocks the thread). A pending one-byte read that waits for the first byte to come
// ends a wait of the loop as soon as a byte arrives, and the bytes are then taken in without
// waiting, as Qt's loop does on a socket notifier. The port's state is looked at on every
// pass of the loop, so a line that went away (a USB adapter pulled, the other side of a
// pseudo-terminal closed) is noticed within a tick even when nobody reads.

#include <memory>
#include <string>

#include "link/SerialPort.h"

namespace tabsend {

class Win32SerialPort final : public SerialPort {
  public:
    Win32SerialPort();
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // Opens the device ("COM3", "COM12", "\\.\COM12"; a COM name is opened as \\.\COMn so
    // that COM10 and above work too), then applies the settings text ("57600,e,8,1", parity
    // letter n/e/o/m/s in either case) with no flow control; waiting input is discarded.
    // Failures:
    //   BadSettings       the text is malformed or the driver refuses the settings;
    //   DeviceNotFound    no such port (system error 2 or 3);
    //   PortBusy          another program holds the port (system error 5 or 32);
    //   PortAlreadyOpen   this port is open already (close it first);
    //   Other             the device is no serial port, or anything else, with the
    //                     system's words and error number.
    CommError open(const std::string& device, const std::string& settings) override;
    void close() override;
    bool isOpen() const override;
    // The settings text of the last successful open, as it was given.
    std::string settings() const override;

    int inBufferCount() override;
    void discardInput() override;
    void discardOutput() override;
    std::vector<std::uint8_t> input() override;
    CommError output(std::span<const std::uint8_t> bytes) override;
    // Bytes given to output() that the line has not sent: those of a write the driver has
    // not finished plus the driver's queue (cbOutQue of ClearCommError).
    int outBufferCount() override;
    // A failure of the open line (ClearCommError, WriteFile or ReadFile failing: the device
    // vanished) closes the port at once and is kept here.
    CommError takeError() override;

    // The device of the last successful open, as it was given.
    std::string device() const;

    // What CreateFileW opens for a device name: "COM<n>" and "COM<n>:" in any letter case
    // give \\.\COM<n>; anything else is taken as it is.
    static std::wstring systemPath(const std::string& device);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tabsend
