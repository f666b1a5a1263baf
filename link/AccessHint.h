#pragma once
// What a user without the rights to a serial device can do about it (Linux and other POSIX
// systems: serial devices belong to a group, usually dialout, whose members may use them).

#include <string>

namespace tabsend {

// The advice for a device owned by `group`: join the group, then log in again.
std::string AccessHintForGroup(const std::string& group);

// The advice for `device`, its group read from the device itself; "" when the device or its
// group cannot be looked up, and always "" on Windows.
std::string AccessHint(const std::string& device);

}  // namespace tabsend
