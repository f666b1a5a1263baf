#pragma once
// What one run against one unit found out, for the JSON report and the summary of a job
// over several ports. Filled by the session as the command goes.

#include <array>
#include <string>

namespace tabsend {
class FrameObserver;
}

namespace tabsend::cli {

struct SlotReport {
    bool read = false;  // the slot was read back in this run
    std::string state;  // "in operation", "out of operation", "present, not switchable", "empty"
    std::string version;
    std::string language;
};

struct UnitReport {
    std::string tablePath;  // the download table the run used
    std::string setting;    // the line setting at which the unit answered the connect
    bool connected = false;
    std::array<SlotReport, 3> slotRows;  // as read back at the end (read, toggle, download)
    std::string message;                 // the last message shown
};

// What the session is given besides its options.
struct SessionExtras {
    FrameObserver* observer = nullptr;  // told of every frame
    UnitReport* report = nullptr;       // filled when given
};

}  // namespace tabsend::cli
