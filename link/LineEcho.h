#pragma once
// Requests that come back on the receive line: a two-wire RS-485 adapter without echo
// suppression hears its own transmission, so every request arrives back, byte for byte,
// right before the unit's reply. This keeps what the connection knows about that and judges
// each received frame for the driver; it knows nothing of ports or platforms.
//
// The echo of a request is the first frame after it that is identical to it and begins at
// once: within the request's wire time plus kMarginTicks after the send. Only that one frame
// is dropped. A frame identical to the request that begins later is a reply (an erase is
// acknowledged with a copy of its request) and is never dropped. When the echo and the reply
// run together without a silence between them, the echo's bytes are cut off the front.
//
// Whether echoes are dropped is the connection's state: on when the program forces it, or
// once the connect search has seen an echo followed by a reply; off otherwise, and then
// nothing is judged at all.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/ModBusDll.h"

namespace tabsend {

class LineEcho {
  public:
    // What the program allows: Detect (the connect search finds out), On (the line is known
    // to echo), Off (never drop anything, the link's own default: the programs choose).
    enum class Policy { Detect, On, Off };
    // What becomes of a received frame.
    enum class Verdict {
        Reply,  // hand it over (when the echo ran into it, its bytes have been cut off)
        Echo,   // drop it and wait on for the reply
    };
    // Time an echo may take beyond the request's own wire time: an adapter's receive latency
    // (a USB adapter holds bytes up to 16 ms, some longer) and the tick the wait looks at.
    static constexpr std::int32_t kMarginTicks = 5;

    void SetPolicy(Policy policy) { policy_ = policy; }
    Policy GetPolicy() const { return policy_; }

    // A new connection: echoes are dropped only when the program forces it; nothing has been
    // found out yet.
    void NewConnection();
    // The connect search runs (true) or has ended (false): while it runs, and the program
    // lets it, an echo followed by a reply turns the echo mode on for the connection.
    void SetDetecting(bool detecting);
    // Echoes are dropped on this connection.
    bool Active() const { return active_; }
    // The connect search found the echo on this connection (not forced by the program).
    bool Detected() const { return detected_; }
    // Received frames are judged: echoes may come (forced, found, or being looked for).
    bool MayEcho() const { return judging(); }
    // Echoes dropped on this connection.
    std::int64_t Dropped() const { return dropped_; }
    // Told of every dropped echo (for a trace of the line).
    std::function<void(std::span<const std::uint8_t> echo)> OnEchoDropped;

    // ---- The driver's side ----
    // The request `frame` has left at tick `tick`; `wireTicks` is its time on the line.
    void RequestSent(std::span<const std::uint8_t> frame, std::int64_t tick,
                     std::int32_t wireTicks);
    // A frame is in `rx` (its first `Length` bytes counted); its first byte was seen at tick
    // `firstByteTick`. Echo: the frame is not the reply; the driver waits on.
    Verdict Judge(FrameBuf& rx, std::int64_t firstByteTick);
    // The wait for the reply has run out. While the connect search holds back a frame that
    // looked like an echo and no reply followed it, that frame was the answer after all: it
    // goes back into `rx` and the result is true.
    bool TakeBackHeld(FrameBuf& rx);

    // Ticks a request of `bytes` bytes takes on a line with `settingsText` ("57600,e,8,1"),
    // rounded up; an unreadable text counts as the slowest setting the tool uses.
    static std::int32_t WireTicks(std::size_t bytes, const std::string& settingsText,
                                  std::int32_t tickMs);

  private:
    bool judging() const { return active_ || detecting_; }
    void noteDropped(std::span<const std::uint8_t> echo);

    Policy policy_ = Policy::Off;
    bool active_ = false;
    bool detecting_ = false;
    bool detected_ = false;
    std::int64_t dropped_ = 0;

    // The request last sent, while its echo may still come.
    std::vector<std::uint8_t> request_;
    bool expecting_ = false;
    std::int64_t windowEndTick_ = 0;
    // During the connect search: a frame that looked like the echo, until it is known
    // whether a reply follows it.
    bool holding_ = false;
    FrameBuf held_;
};

}  // namespace tabsend
