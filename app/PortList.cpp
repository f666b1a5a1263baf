/*
 * Collects the serial devices Qt reports, by port name on Windows and by device path elsewhere,
 * and lets ExtraPortsOf drop those that Com1..Com9 already map to in the current port map.
 */
#include "app/PortList.h"

#include <QSerialPortInfo>

namespace tabsend {

std::vector<std::string> ExtraSerialPorts() {
    std::vector<std::string> reported;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        reported.push_back(info.portName().toStdString());  // "COM12"
#else
        reported.push_back(info.systemLocation().toStdString());  // "/dev/ttyUSB0"
#endif
    }
    return ExtraPortsOf(std::move(reported), ComListDevices());
}

}  // namespace tabsend
