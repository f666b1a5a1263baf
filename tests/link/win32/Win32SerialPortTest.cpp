// The Win32 serial port without a line: names, refusals, the port list. Its work on a line
// is checked by the serial contract test (tests/link/contract) under Wine.
#include "link/Win32SerialPort.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "link/SerialPortInfo.h"

namespace tabsend {
namespace {

TEST(Win32SerialPort, ComNamesOpenThroughTheDeviceNamespace) {
    struct Case {
        const char* given;
        const wchar_t* opened;
    };
    const Case cases[] = {
        {"COM1", L"\\\\.\\COM1"},
        {"com3", L"\\\\.\\COM3"},
        {"Com9", L"\\\\.\\COM9"},
        {"COM10", L"\\\\.\\COM10"},
        {"COM256", L"\\\\.\\COM256"},
        {"COM4:", L"\\\\.\\COM4"},
        {" COM12 ", L"\\\\.\\COM12"},
        {"\\\\.\\COM12", L"\\\\.\\COM12"},
        {"\\\\.\\CNCA0", L"\\\\.\\CNCA0"},
        {"COM", L"COM"},
        {"COMX", L"COMX"},
        {"COM1234", L"COM1234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Win32SerialPort::systemPath(c.given), c.opened) << c.given;
    }
}

TEST(Win32SerialPort, MissingPortIsNotFoundAndNamed) {
    // All three spellings of a missing port must come back as DeviceNotFound, with the name
    // written exactly as given and the system error number in the description.
    for (const char* name : {"COM250", "\\\\.\\COM251", "COM252:"}) {
        Win32SerialPort port;
        const CommError e = port.open(name, "57600,e,8,1");
        EXPECT_EQ(e.number, CommErrorNumber::DeviceNotFound) << name << ": " << e.description;
        EXPECT_NE(e.description.find(name), std::string::npos) << e.description;
        EXPECT_NE(e.description.find("error 2"), std::string::npos) << e.description;
        EXPECT_FALSE(port.isOpen());
    }
    Win32SerialPort port;
    // An empty device name counts as not found, not as a settings problem.
    EXPECT_EQ(port.open("", "57600,e,8,1").number, CommErrorNumber::DeviceNotFound);
}

// A malformed settings text is refused as 8015 before the device is touched.
TEST(Win32SerialPort, MalformedSettingsGive8015) {
    // COM250 does not exist, so getting 8015 rather than DeviceNotFound shows that the settings
    // text is checked before any open is tried.
    for (const char* text : {"", "57600", "57600,x,8,1", "57600,e,9,1", "0,e,8,1"}) {
        Win32SerialPort port;
        const CommError e = port.open("COM250", text);
        EXPECT_EQ(static_cast<int>(e.number), 8015) << text << ": " << e.description;
        EXPECT_FALSE(port.isOpen());
        // A refused open must not keep the rejected settings text.
        EXPECT_EQ(port.settings(), "");
    }
}

// A file is no serial port: refused with its name, never as refused line settings.
TEST(Win32SerialPort, FileIsNoSerialDevice) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t file[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameW creates the file, so the open meets a real
    // regular file.
    ASSERT_NE(::GetTempFileNameW(folder, L"tsp", 0, file), 0u);
    // open() takes narrow text, so the path is converted with the ANSI code page. The buffer is
    // twice MAX_PATH to leave room for multibyte characters.
    char narrowName[MAX_PATH * 2];
    ASSERT_GT(
        ::WideCharToMultiByte(CP_ACP, 0, file, -1, narrowName, sizeof narrowName, nullptr, nullptr),
        0);
    Win32SerialPort port;
    // The file is deleted before the checks, so a failed expectation does not leave it behind.
    const CommError e = port.open(narrowName, "57600,e,8,1");
    ::DeleteFileW(file);
    EXPECT_EQ(e.number, CommErrorNumber::Other) << e.description;
    EXPECT_NE(e.description.find("not a serial device"), std::string::npos) << e.description;
    EXPECT_FALSE(port.isOpen());
}

// On a port never opened, every call is a harmless no-op and leaves no pending error.
TEST(Win32SerialPort, ClosedPortRefusesWorkAndCountsNothing) {
    Win32SerialPort port;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.output(std::vector<std::uint8_t>{1}).number, CommErrorNumber::PortNotOpen);
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_EQ(port.outBufferCount(), 0);
    EXPECT_TRUE(port.input().empty());
    port.discardInput();
    port.discardOutput();
    port.close();
    EXPECT_TRUE(port.takeError().ok());
}

// The ports the drivers list in the registry are the system's ports, COM2 before COM10.
// Needs the right to write HKLM (Wine gives it; on Windows an administrator).
TEST(SystemSerialPorts, ListsTheRegistryPortsInNumberOrder) {
    HKEY key = nullptr;
    // A volatile key, if this call creates it, does not outlive the next restart.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        GTEST_SKIP() << "no right to write HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
    }
    // The value named ...10 sorts before ...2 as text but holds the lower port, COM202, so the
    // expected order differs from the entry order.
    const wchar_t* names[] = {L"\\Device\\TabsendTest10", L"\\Device\\TabsendTest2"};
    const wchar_t* values[] = {L"COM210", L"COM202"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(
            ::RegSetValueExW(key, names[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(values[i]),
                             static_cast<DWORD>((wcslen(values[i]) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
    }
    const std::vector<SerialPortInfo> ports = systemSerialPorts();
    // The test values are removed before anything is checked, so a failing ASSERT cannot leave
    // them in the registry.
    for (const wchar_t* name : names) ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);

    std::vector<std::string> devices;
    for (const SerialPortInfo& p : ports) devices.push_back(p.device);
    const auto a = std::find(devices.begin(), devices.end(), "COM202");
    const auto b = std::find(devices.begin(), devices.end(), "COM210");
    ASSERT_NE(a, devices.end());
    ASSERT_NE(b, devices.end());
    EXPECT_LT(a, b);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(),
                               [](const SerialPortInfo& x, const SerialPortInfo& y) {
                                   // Shorter names sort first and equal lengths compare as text.
                                   // "COM2" (4 characters) therefore comes before "COM10" (5),
                                   // although "COM10" < "COM2" as plain strings.
                                   return x.device.size() < y.device.size() ||
                                          (x.device.size() == y.device.size() &&
                                           x.device < y.device);
                               }))
        << "sorted by name, numbers as numbers";
}

}  // namespace
}  // namespace tabsend
