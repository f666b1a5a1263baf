#pragma once
// The ports command and the usb:SERIAL form of --port, over a list of the system's ports
// (systemSerialPorts() in the program, fixture entries in tests).

#include <string>
#include <vector>

#include "link/PortMap.h"
#include "link/SerialPortInfo.h"

namespace tabsend::cli {

// The entries Com1..Com9 whose device is this port ("Com2", "Com2 Com5", "" for none).
std::string ComEntriesFor(const SerialPortInfo& port, const PortMap& map);

// The table the ports command prints: one line per port, a header line first; a note
// instead when the system reports no port.
std::string PortTable(const std::vector<SerialPortInfo>& ports, const PortMap& map);

// The same as a JSON array of objects (device, com, description, manufacturer,
// serial_number, vendor_id, product_id; the ids as "0403" text, null when unknown).
std::string PortJson(const std::vector<SerialPortInfo>& ports, const PortMap& map);

struct PortChoice {
    std::string device;  // what to open; empty when `error` says why there is none
    std::string error;
};

// What --port names: "usb:SERIAL" is the one port whose USB serial number is SERIAL (case
// as typed); anything else is left to PortMap (Com<n> or a device path).
PortChoice ChoosePort(const std::string& argument, const std::vector<SerialPortInfo>& ports,
                      const PortMap& map);

// True for the usb:SERIAL form.
bool NamesUsbSerial(const std::string& argument);

}  // namespace tabsend::cli
