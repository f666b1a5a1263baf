/*
 * Builds the list for systemSerialPorts from Qt's port enumeration: each QSerialPortInfo is copied
 * field by field into a SerialPortInfo, the USB ids only when Qt reports them, and the result is
 * sorted by device path.
 */
#include <QSerialPortInfo>
#include <algorithm>

#include "link/SerialPortInfo.h"

namespace tabsend {

std::vector<SerialPortInfo> systemSerialPorts() {
    std::vector<SerialPortInfo> ports;
    for (const QSerialPortInfo& q : QSerialPortInfo::availablePorts()) {
        SerialPortInfo p;
        p.device = q.systemLocation().toStdString();
        p.description = q.description().toStdString();
        p.manufacturer = q.manufacturer().toStdString();
        p.serialNumber = q.serialNumber().toStdString();
        if (q.hasVendorIdentifier()) p.vendorId = q.vendorIdentifier();
        if (q.hasProductIdentifier()) p.productId = q.productIdentifier();
        ports.push_back(std::move(p));
    }
    // Plain string order, so "COM10" sorts before "COM2".
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.device < b.device; });
    return ports;
}

}  // namespace tabsend
