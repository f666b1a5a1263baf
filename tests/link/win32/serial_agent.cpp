// serial_agent.exe: the Win32 serial port, event pump and Timer1 driven line by line from
// standard input, for the serial contract test, which runs on Linux, plays the device on a
// pseudo-terminal and runs this program under Wine with COM1 pointed at that terminal.
//
// One command a line, one answer a line:
//   open DEVICE SETTINGS   ok | err NUMBER TEXT
//   close                  ok
//   isopen                 1 | 0
//   settings               the settings text in force ("-" when none)
//   in | out               inBufferCount | outBufferCount
//   input                  the waiting bytes in hex ("-" when none)
//   output HEX             ok | err NUMBER TEXT
//   discardin | discardout ok
//   takeerror              ok | err NUMBER TEXT
//   yield N                ok, after N yields
//   waitin COUNT MAX       yields until COUNT bytes wait (at most MAX yields); the count
//   waitsent MAX           yields until nothing is left to send; "COUNT YIELDS"
//   ticksuntilclosed MAX   runs Timer1 at 10 ms and yields until the port has closed (at most
//                          MAX ticks); "TICKS ISOPEN"
//   tickrate MS            runs Timer1 at 10 ms for MS milliseconds of yields; "TICKS YIELDS"
//   ports                  the system's ports, "COM1,COM3" ("-" when none)
//   quit

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "link/SerialPortInfo.h"
#include "link/Win32EventPump.h"
#include "link/Win32SerialPort.h"
#include "link/Win32TickTimer.h"

namespace {

using namespace tabsend;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s.empty() ? "-" : s;
}

std::vector<std::uint8_t> unhex(const std::string& s) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string answer(const CommError& e) {
    if (e.ok()) return "ok";
    return "err " + std::to_string(static_cast<int>(e.number)) + " " + e.description;
}

}  // namespace

int main() {
    Win32SerialPort port;
    Win32EventPump pump;
    Win32TickTimer timer1;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string reply;
        if (command == "open") {
            std::string device, settings;
            in >> device;
            std::getline(in >> std::ws, settings);
            reply = answer(port.open(device, settings));
        } else if (command == "close") {
            port.close();
            reply = "ok";
        } else if (command == "isopen") {
            reply = port.isOpen() ? "1" : "0";
        } else if (command == "settings") {
            reply = port.settings().empty() ? "-" : port.settings();
        } else if (command == "in") {
            reply = std::to_string(port.inBufferCount());
        } else if (command == "out") {
            reply = std::to_string(port.outBufferCount());
        } else if (command == "input") {
            reply = hex(port.input());
        } else if (command == "output") {
            std::string bytes;
            in >> bytes;
            reply = answer(port.output(unhex(bytes)));
        } else if (command == "discardin") {
            port.discardInput();
            reply = "ok";
        } else if (command == "discardout") {
            port.discardOutput();
            reply = "ok";
        } else if (command == "takeerror") {
            reply = answer(port.takeError());
        } else if (command == "yield") {
            int n = 0;
            in >> n;
            for (int i = 0; i < n; ++i) pump.yieldOnce();
            reply = "ok";
        } else if (command == "waitin") {
            int count = 0, max = 0;
            in >> count >> max;
            for (int i = 0; i < max && port.inBufferCount() < count; ++i) pump.yieldOnce();
            reply = std::to_string(port.inBufferCount());
        } else if (command == "waitsent") {
            int max = 0, yields = 0;
            in >> max;
            while (yields < max && port.outBufferCount() > 0) {
                pump.yieldOnce();
                ++yields;
            }
            reply = std::to_string(port.outBufferCount()) + " " + std::to_string(yields);
        } else if (command == "ticksuntilclosed") {
            int max = 0, ticks = 0;
            in >> max;
            timer1.start(10, [&ticks] { ++ticks; });
            while (port.isOpen() && ticks < max) pump.yieldOnce();
            timer1.stop();
            reply = std::to_string(ticks) + " " + (port.isOpen() ? "1" : "0");
        } else if (command == "tickrate") {
            int ms = 0, ticks = 0, yields = 0;
            in >> ms;
            timer1.start(10, [&ticks] { ++ticks; });
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end) {
                pump.yieldOnce();
                ++yields;
            }
            timer1.stop();
            reply = std::to_string(ticks) + " " + std::to_string(yields);
        } else if (command == "ports") {
            std::string list;
            for (const SerialPortInfo& p : systemSerialPorts())
                list += (list.empty() ? "" : ",") + p.device;
            reply = list.empty() ? "-" : list;
        } else if (command == "quit") {
            break;
        } else {
            reply = "unknown command: " + command;
        }
        std::printf("%s\n", reply.c_str());
        std::fflush(stdout);
    }
    return 0;
}
