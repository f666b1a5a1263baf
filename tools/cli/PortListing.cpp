/*
 * Lists the system's serial ports for the ports command and resolves the usb:SERIAL form of
 * --port. Each port is matched against the PortMap's Com entries through sameDevice. sameDevice
 * compares the names first, then asks the filesystem whether both name one file, so a by-id link
 * matches its target. Both the text table and the JSON array show the matching Com entries. The
 * table, and the note for an empty list, also append a line for each Com entry that an environment
 * variable sends to a device the list lacks. ChoosePort passes any argument without the usb:
 * prefix to the map.
 */
#include "tools/cli/PortListing.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tabsend::cli {

namespace {
const char* const kUsbPrefix = "usb:";

// An empty name never matches, so an unset entry does not pair with a port that has no device. The
// error_code overload returns false for a missing path instead of throwing.
bool sameDevice(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;  // a symbolic link (/dev/serial/by-id/...) names the same device
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string hex4(const std::optional<std::uint16_t>& id) {
    if (!id) return {};
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(*id));
    return text;
}

std::string orDash(const std::string& s) {
    return s.empty() ? "-" : s;
}
}  // namespace

// rfind at position 0 tests only the prefix; a bare "usb:" counts and is rejected in ChoosePort.
bool NamesUsbSerial(const std::string& argument) {
    return argument.rfind(kUsbPrefix, 0) == 0;
}

// Scans every entry from kFirstCom to kLastCom; for example, Com2 and Com5 both naming the port
// give "Com2 Com5".
std::string ComEntriesFor(const SerialPortInfo& port, const PortMap& map) {
    std::string entries;
    for (int n = PortMap::kFirstCom; n <= PortMap::kLastCom; ++n) {
        if (!sameDevice(map.deviceFor(n), port.device)) continue;
        if (!entries.empty()) entries += ' ';
        entries += "Com" + std::to_string(n);
    }
    return entries;
}

namespace {
// The Com entries that TABSEND_COM<n> points at a device the system does not list (a
// simulator's pseudo-terminal, a device by another name).
std::string unlistedComEntries(const std::vector<SerialPortInfo>& ports, const PortMap& map) {
    // A second map with the same host naming but a lookup that answers nothing for every name. Its
    // deviceFor(n) is the default device, so an entry equal to it was not redirected and is
    // skipped.
    const PortMap plain(PortMap::hostNaming(),
                        [](const std::string&) -> std::optional<std::string> { return {}; });
    std::string out;
    for (int n = PortMap::kFirstCom; n <= PortMap::kLastCom; ++n) {
        const std::string device = map.deviceFor(n);
        if (device == plain.deviceFor(n)) continue;
        bool listed = false;
        // Stays true once any listed port matches.
        for (const SerialPortInfo& p : ports) listed = listed || sameDevice(p.device, device);
        if (listed) continue;
        out += "Com" + std::to_string(n) + " is " + device + " (set by " +
               PortMap::environmentVariable(n) + "; not in the system's list)\n";
    }
    return out;
}
}  // namespace

std::string PortTable(const std::vector<SerialPortInfo>& ports, const PortMap& map) {
    // With no ports there is no table, but redirected Com entries are still noted.
    if (ports.empty()) {
        return "The system reports no serial port. (A simulator's pseudo-terminal is never "
               "listed; name it with --port /dev/pts/N or TABSEND_COM<n>.)\n" +
               unlistedComEntries(ports, map);
    }
    std::string out;
    char line[512];
    // Fixed column widths; a row longer than the 511-byte buffer is cut by snprintf.
    std::snprintf(line, sizeof line, "%-22s %-10s %-10s %-20s %s\n", "Port", "Com", "USB id",
                  "Serial number", "Description");
    out += line;
    for (const SerialPortInfo& p : ports) {
        // An id is shown only when both halves are known, for example "0403:6001"; otherwise "-".
        const std::string usb =
            p.vendorId && p.productId ? hex4(p.vendorId) + ":" + hex4(p.productId) : "-";
        std::string description = p.description;
        // The manufacturer is added in parentheses unless the description already contains it:
        // "USB Serial" with "FTDI" gives "USB Serial (FTDI)".
        if (!p.manufacturer.empty() && description.find(p.manufacturer) == std::string::npos) {
            if (!description.empty()) description.push_back(' ');
            description.push_back('(');
            description.append(p.manufacturer);
            description.push_back(')');
        }
        std::snprintf(line, sizeof line, "%-22s %-10s %-10s %-20s %s\n", p.device.c_str(),
                      orDash(ComEntriesFor(p, map)).c_str(), usb.c_str(),
                      orDash(p.serialNumber).c_str(), orDash(description).c_str());
        out += line;
    }
    return out + unlistedComEntries(ports, map);
}

std::string PortJson(const std::vector<SerialPortInfo>& ports, const PortMap& map) {
    nlohmann::json list = nlohmann::json::array();
    for (const SerialPortInfo& p : ports) {
        nlohmann::json j;
        j["device"] = p.device;
        j["com"] = ComEntriesFor(p, map);
        j["description"] = p.description;
        j["manufacturer"] = p.manufacturer;
        j["serial_number"] = p.serialNumber;
        j["vendor_id"] = p.vendorId ? nlohmann::json(hex4(p.vendorId)) : nlohmann::json();
        j["product_id"] = p.productId ? nlohmann::json(hex4(p.productId)) : nlohmann::json();
        list.push_back(std::move(j));
    }
    return list.dump(2) + "\n";
}

PortChoice ChoosePort(const std::string& argument, const std::vector<SerialPortInfo>& ports,
                      const PortMap& map) {
    if (!NamesUsbSerial(argument)) return {map.deviceForArgument(argument), {}};
    // The serial number is the rest after the four-character prefix, compared exactly as typed.
    const std::string serial = argument.substr(std::char_traits<char>::length(kUsbPrefix));
    if (serial.empty()) {
        return {{}, "--port usb:SERIAL needs the adapter's serial number (see tabsend-cli ports)"};
    }
    const SerialPortInfo* found = nullptr;
    // Keeps scanning after a match, so a second adapter with the same number is an error instead
    // of a silent first pick.
    for (const SerialPortInfo& p : ports) {
        if (p.serialNumber != serial) continue;
        if (found != nullptr) {
            return {{},
                    "Two ports have the serial number " + serial + " (" + found->device + " and " +
                        p.device + "): name the port by its device instead"};
        }
        found = &p;
    }
    if (found == nullptr) {
        return {{},
                "No serial adapter with the serial number " + serial +
                    " is connected (tabsend-cli ports lists the adapters and their numbers)"};
    }
    return {found->device, {}};
}

}  // namespace tabsend::cli
