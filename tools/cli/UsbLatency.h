#pragma once
// The latency timer of a USB serial adapter, as Linux shows it in
// /sys/bus/usb-serial/devices/<tty>/latency_timer: the adapter hands received bytes to the
// computer at most this often. A high value delays every reply; the download still works
// (the response timeout counts from the end of the request's wire time), only slower.

#include <filesystem>
#include <optional>
#include <string>

namespace tabsend::cli {

// Above this many milliseconds the tool suggests a lower value.
inline constexpr int kUsbLatencyHintAboveMs = 4;

// The latency timer in milliseconds of the USB serial device behind `device` (a path such
// as /dev/ttyUSB0 or /dev/serial/by-id/..., symbolic links followed to the tty's name),
// read below `sysRoot` ("/sys" on a running system). Nothing when the device is no USB
// serial device or the value cannot be read.
std::optional<int> usbLatencyTimerMs(const std::string& device,
                                     const std::filesystem::path& sysRoot = "/sys");

// The file that holds the latency timer of `device` below `sysRoot` (whether or not it
// exists); empty when the device path names no tty.
std::filesystem::path usbLatencyTimerFile(const std::string& device,
                                          const std::filesystem::path& sysRoot = "/sys");

// The note for a latency timer of `ms` above the threshold, naming the file to write;
// empty when `ms` is at or below kUsbLatencyHintAboveMs.
std::string usbLatencyHint(const std::string& device, int ms, const std::filesystem::path& file);

}  // namespace tabsend::cli
