#pragma once
// An observer of the frames on the line, for a frame trace: the serial driver tells it of
// every request that has left the output buffer, every reply taken in and every wait that
// ended without a reply. The driver only reports; it never waits on the observer.

#include <cstdint>
#include <span>
#include <string>

namespace tabsend {

class FrameObserver {
  public:
    virtual ~FrameObserver() = default;
    // A request has left the output buffer, sent at `settings` ("57600,e,8,1").
    virtual void FrameSent(std::span<const std::uint8_t> frame, const std::string& settings) = 0;
    // A reply has been taken in: `frame` holds the bytes the driver counted (the ones the
    // check looks at).
    virtual void FrameReceived(std::span<const std::uint8_t> frame,
                               const std::string& settings) = 0;
    // No reply began within the response timeout.
    virtual void NoReply(const std::string& settings) = 0;
};

}  // namespace tabsend
