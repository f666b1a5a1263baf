#pragma once
// The serial ports the system has, as a user would pick them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabsend {

struct SerialPortInfo {
    std::string device;        // what SerialPort::open takes: /dev/ttyUSB0, COM3
    std::string description;   // the system's words for it ("" when unknown)
    std::string manufacturer;  // "" when unknown
    std::string serialNumber;  // a USB adapter's serial number ("" when none)
    std::optional<std::uint16_t> vendorId;   // USB ids, when the port is a USB device
    std::optional<std::uint16_t> productId;
};

// The serial ports the system reports now, sorted by device name.
std::vector<SerialPortInfo> systemSerialPorts();

}  // namespace tabsend
