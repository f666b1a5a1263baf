// Reading a USB serial adapter's latency timer from a copy of /sys, and the note that
// suggests a lower value.
#include "tools/cli/UsbLatency.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#ifndef TABSEND_CLI_FIXTURES
#error "TABSEND_CLI_FIXTURES must name the folder of the cli test fixtures"
#endif

namespace tabsend::cli {
namespace {

namespace fs = std::filesystem;

// TABSEND_CLI_FIXTURES is a compile definition; below it, sys is a copy of a /sys tree with one
// latency_timer file for each fixture adapter.
const fs::path kSys = fs::path(TABSEND_CLI_FIXTURES) / "sys";

TEST(UsbLatency, ReadsTheTimerOfTheDevicesTty) {
    struct Case {
        const char* device;
        std::optional<int> ms;
    };
    // Each device is paired with its expected timer in milliseconds; nullopt stands for every case
    // where no number can be read.
    for (const Case& c :
         {Case{"/dev/ttyUSB0", 16}, Case{"/dev/ttyUSB1", 1}, Case{"/dev/ttyUSB2", 4},
          Case{"/dev/ttyUSB3", std::nullopt},  // not a number
          Case{"/dev/ttyUSB9", std::nullopt},  // no such adapter
          Case{"/dev/ttyS0", std::nullopt},    // a built-in port
          Case{"/dev/pts/3", std::nullopt},    // a pseudo-terminal
          Case{"", std::nullopt}}) {
        EXPECT_EQ(usbLatencyTimerMs(c.device, kSys), c.ms) << c.device;
    }
}

TEST(UsbLatency, FollowsASymbolicLinkToTheTtyName) {
    // /dev/serial/by-id/usb-...-port0 -> ../../ttyUSB0, as udev makes it.
    const fs::path dir = fs::temp_directory_path() / ("usb-latency-" + std::to_string(::getpid()));
    // Builds a small /dev layout: a ttyUSB0 file, and serial/by-id holding a relative link whose
    // target ../../ttyUSB0 resolves to that file.
    fs::create_directories(dir / "serial" / "by-id");
    { std::ofstream(dir / "ttyUSB0") << ""; }
    const fs::path link = dir / "serial" / "by-id" / "usb-FTDI_FT232R_A1B2C3-if00-port0";
    fs::create_symlink("../../ttyUSB0", link);
    // The link resolves to ttyUSB0, whose fixture timer holds 16.
    EXPECT_EQ(usbLatencyTimerMs(link.string(), kSys), 16);
    EXPECT_EQ(usbLatencyTimerFile(link.string(), kSys),
              kSys / "bus" / "usb-serial" / "devices" / "ttyUSB0" / "latency_timer");
    std::error_code ec;
    // The error_code form of remove_all keeps a failed cleanup from throwing out of the test.
    fs::remove_all(dir, ec);
}

TEST(UsbLatency, TheNoteComesOnlyAboveFourMillisecondsAndNamesTheFile) {
    const fs::path file = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
    // Values of 4 and 1 get no note; 16, being above 4, gets a note that suggests writing 1 into
    // the named file.
    EXPECT_EQ(usbLatencyHint("/dev/ttyUSB0", 4, file), "");
    EXPECT_EQ(usbLatencyHint("/dev/ttyUSB0", 1, file), "");
    const std::string note = usbLatencyHint("/dev/ttyUSB0", 16, file);
    EXPECT_NE(note.find("every 16 ms"), std::string::npos) << note;
    EXPECT_NE(note.find("echo 1 > /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("speeds the download"), std::string::npos) << note;
}

}  // namespace
}  // namespace tabsend::cli
