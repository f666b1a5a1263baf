// The serial ports of a Windows system: the registry's list of COM ports the drivers have
// made (HARDWARE\DEVICEMAP\SERIALCOMM), with the words SetupAPI has for each one (its
// friendly name, maker and USB ids) where it knows the port.
#include "link/SerialPortInfo.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h: the class GUIDs are defined here, not only declared.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tabsend {

namespace {

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), size, nullptr,
                          nullptr);
    return s;
}

// A registry text value as stored, without the terminating zero(s).
std::wstring textOf(const std::vector<wchar_t>& data, DWORD bytes) {
    std::wstring s(data.data(), std::min<std::size_t>(bytes / sizeof(wchar_t), data.size()));
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
}

// The COM ports the drivers have listed: device name -> the driver's device ("\Device\Serial0").
std::map<std::string, std::string> registryPorts() {
    std::map<std::string, std::string> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD i = 0;; ++i) {
        std::vector<wchar_t> name(16384);
        std::vector<wchar_t> data(1024);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG rc = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string device = narrow(textOf(data, dataBytes));
        if (!device.empty()) ports[device] = narrow(std::wstring(name.data(), nameLength));
    }
    ::RegCloseKey(key);
    return ports;
}

std::string deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    std::vector<wchar_t> data(1024);
    DWORD type = 0;
    DWORD bytes = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(
            set, &info, property, &type, reinterpret_cast<BYTE*>(data.data()),
            static_cast<DWORD>(data.size() * sizeof(wchar_t)), &bytes)) {
        return {};
    }
    return narrow(textOf(data, bytes));
}

// "0403" after "VID_" in "USB\VID_0403&PID_6001\A50285BI".
std::optional<std::uint16_t> hexAfter(std::string_view id, std::string_view tag) {
    std::string upper(id);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto at = upper.find(tag);
    if (at == std::string::npos || at + tag.size() + 4 > upper.size()) return std::nullopt;
    const std::string digits = upper.substr(at + tag.size(), 4);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// What SetupAPI knows of the ports present now, by device name.
std::map<std::string, SerialPortInfo> setupApiPorts() {
    std::map<std::string, SerialPortInfo> ports;
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!::SetupDiEnumDeviceInfo(set, i, &info)) break;
        HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        std::vector<wchar_t> data(256);
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        std::string device;
        if (::RegQueryValueExW(key, L"PortName", nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ) {
            device = narrow(textOf(data, bytes));
        }
        ::RegCloseKey(key);
        if (device.empty()) continue;

        SerialPortInfo port;
        port.device = device;
        port.description = deviceProperty(set, info, SPDRP_FRIENDLYNAME);
        if (port.description.empty())
            port.description = deviceProperty(set, info, SPDRP_DEVICEDESC);
        port.manufacturer = deviceProperty(set, info, SPDRP_MFG);
        std::vector<wchar_t> id(1024);
        if (::SetupDiGetDeviceInstanceIdW(set, &info, id.data(), static_cast<DWORD>(id.size()),
                                          nullptr)) {
            const std::string instance = narrow(std::wstring(id.data()));
            port.vendorId = hexAfter(instance, "VID_");
            port.productId = hexAfter(instance, "PID_");
            // A USB device's instance is "USB\VID_xxxx&PID_yyyy\<serial number>"; a made-up
            // instance (no serial number in the device) holds '&'.
            const auto slash = instance.rfind('\\');
            if (port.vendorId && slash != std::string::npos &&
                instance.find('&', slash) == std::string::npos) {
                port.serialNumber = instance.substr(slash + 1);
            }
        }
        ports[device] = port;
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// COM2 before COM10: the letters in order, then the number as a number.
bool byDeviceName(const SerialPortInfo& a, const SerialPortInfo& b) {
    auto split = [](const std::string& s) {
        std::size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
        std::string head = s.substr(0, digits);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::string tail = s.substr(digits);
        return std::make_tuple(head, tail.size(), tail);
    };
    return split(a.device) < split(b.device);
}

}  // namespace

std::vector<SerialPortInfo> systemSerialPorts() {
    std::map<std::string, SerialPortInfo> found;
    // The Ports class holds printer ports (LPT1) too: only COM ports are taken from it.
    for (auto& [device, port] : setupApiPorts()) {
        if (device.size() > 3 && (device.rfind("COM", 0) == 0 || device.rfind("com", 0) == 0))
            found[device] = std::move(port);
    }
    for (const auto& [device, driver] : registryPorts()) {
        SerialPortInfo& port = found[device];
        port.device = device;
        (void)driver;  // the driver's own name says nothing to a user
    }
    std::vector<SerialPortInfo> ports;
    ports.reserve(found.size());
    for (auto& [device, port] : found) ports.push_back(std::move(port));
    std::sort(ports.begin(), ports.end(), byDeviceName);
    return ports;
}

}  // namespace tabsend
