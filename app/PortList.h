#pragma once
// The serial devices offered after Com1..Com9 in the port list: what the system reports
// (USB adapters, ports above COM9 on Windows), by path, without the devices that Com1..Com9
// already stand for.

#include <string>
#include <vector>

#include "forms/tabsend/ExtraPorts.h"

namespace tabsend {

// The system's list through Qt, less Com1..Com9 as the port map names them now.
std::vector<std::string> ExtraSerialPorts();

}  // namespace tabsend
