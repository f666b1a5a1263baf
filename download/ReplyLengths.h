#pragma once
// The reply lengths of the download and read-back message set, for the link's fast
// turnaround: from a request frame, the length of the unit's reply frame (address,
// function code, data, CRC) when the message fixes it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/CommDriver.h"

namespace tabsend {

// Reply data per message (the request's data bytes d0, d1, ...):
//   connect / disconnect 0x7E      1 byte (02 / 00)
//   erase 0x7D                     d0 (the slot)
//   assembly and language info     d0, d1 (target, item)
//   string index entry             d0, d1, d2, d3 (target, 100, number)
//   single bitmap                  d0, d1, d2 (target, number)
//   bitmap head / package          d0, d1, d2, and the package count / package number
//   complete signal                d0
//   slot toggle                    d0, d1
//   slot read 0x5B                 d0, d1, then 1 (status), 4 (version) or 2 (code) bytes
// A bitmap message whose bytes read both as a single message and as a package is told by
// its byte 3: a package's number (1 and up) or the address's top byte (0 in every slot
// area). Nothing for the device identification (its length is the unit's) and for anything
// unknown.
std::optional<std::size_t> ExpectedReplyFrameBytes(std::span<const std::uint8_t> requestFrame);

class MessageReplyLengths final : public ReplyLengths {
  public:
    std::optional<std::size_t> expectedReplyBytes(
        std::span<const std::uint8_t> requestFrame) const override {
        return ExpectedReplyFrameBytes(requestFrame);
    }
};

}  // namespace tabsend
