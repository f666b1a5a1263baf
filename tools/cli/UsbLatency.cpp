/*
 * Maps a serial device path to the Linux sysfs latency_timer file of its USB serial adapter, reads
 * the millisecond value from it, and builds a note suggesting a lower one. usbLatencyTimerMs gets
 * its path from usbLatencyTimerFile, and usbLatencyHint takes the value and file those produced,
 * so a caller reads first and then asks for the hint.
 */
#include "tools/cli/UsbLatency.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace tabsend::cli {

namespace fs = std::filesystem;

fs::path usbLatencyTimerFile(const std::string& device, const fs::path& sysRoot) {
    if (device.empty()) return {};
    std::error_code ec;
    // /dev/serial/by-id/usb-FTDI_...-if00-port0 -> ../../ttyUSB0
    fs::path resolved = fs::weakly_canonical(fs::path(device), ec);
    // If the path cannot be resolved, for example because it does not exist, the name as given is
    // used, so "/dev/ttyUSB0" still yields "ttyUSB0".
    if (ec || resolved.empty()) resolved = fs::path(device);
    const std::string tty = resolved.filename().string();
    // A path that ends in "/" or names "." or ".." has no tty name to look up.
    if (tty.empty() || tty == "." || tty == "..") return {};
    return sysRoot / "bus" / "usb-serial" / "devices" / tty / "latency_timer";
}

std::optional<int> usbLatencyTimerMs(const std::string& device, const fs::path& sysRoot) {
    const fs::path file = usbLatencyTimerFile(device, sysRoot);
    if (file.empty()) return std::nullopt;
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    int ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // Text such as "16ms" or an empty line is refused rather than partly read.
    if (ec != std::errc() || end != text.data() + text.size() || ms < 0) return std::nullopt;
    return ms;
}

std::string usbLatencyHint(const std::string& device, int ms, const fs::path& file) {
    // With the threshold at 4, a timer of 4 gives no note and 16 gives one.
    if (ms <= kUsbLatencyHintAboveMs) return {};
    return "Note: the USB serial adapter of " + device + " hands received bytes over every " +
           std::to_string(ms) +
           " ms (its latency timer). A lower value speeds the download; as root:\n"
           "  echo 1 > " +
           file.string() +
           "\n(the value holds until the adapter is plugged in again; the download works "
           "either way)\n";
}

}  // namespace tabsend::cli
