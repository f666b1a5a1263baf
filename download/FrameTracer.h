#pragma once
// The frame trace and flight recorder: one line per frame on the line (time since the start
// in microseconds, direction, line settings, CRC good or bad, the gap since the frame
// before, what the frame is in the download's words, the bytes in hex), written to a file
// when one is asked for, and the last 500 lines always kept in memory for a failure
// report. It also counts the exchanges, retries, timeouts and damaged replies of the run.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "download/FrameNames.h"
#include "link/FrameTrace.h"

namespace tabsend {

// What the line did during a run, as the trace saw it.
struct LinkStats {
    std::int64_t exchanges = 0;  // requests sent
    std::int64_t retries = 0;    // requests sent again, at the same setting, after a failed try
    std::int64_t timeouts = 0;   // waits that ended without a reply
    std::int64_t damagedReplies = 0;  // replies with a bad CRC or too short
    std::int64_t bytesSent = 0;
    std::int64_t bytesReceived = 0;
};

class FrameTracer final : public FrameObserver {
  public:
    static constexpr std::size_t kRecorderLines = 500;
    // Microseconds from some fixed point; a steady clock unless a test gives its own.
    using Clock = std::function<std::int64_t()>;

    explicit FrameTracer(Clock clock = {});
    ~FrameTracer() override;
    FrameTracer(const FrameTracer&) = delete;
    FrameTracer& operator=(const FrameTracer&) = delete;

    // From now on every line also goes to `path` (created anew, a heading line first).
    // False with the reason in `error` when it cannot be written.
    bool TraceTo(const std::string& path, std::string& error);
    const std::string& TracePath() const { return tracePath_; }

    void FrameSent(std::span<const std::uint8_t> frame, const std::string& settings) override;
    void FrameReceived(std::span<const std::uint8_t> frame, const std::string& settings) override;
    void NoReply(const std::string& settings) override;

    const LinkStats& Stats() const { return stats_; }
    // The line setting of the last request sent ("" before the first).
    const std::string& LastSettings() const { return requestSettings_; }
    // The last kRecorderLines lines, oldest first.
    std::vector<std::string> RecentLines() const;
    // Writes the heading and RecentLines to `path`; false when it cannot.
    bool WriteRecent(const std::string& path) const;

    // The heading line of a trace file, which names the columns.
    static std::string Heading();

  private:
    void writeLine(const char* direction, const std::string& settings, const char* crc,
                   std::span<const std::uint8_t> bytes, const std::string& name);

    Clock clock_;
    std::int64_t start_ = 0;
    std::int64_t last_ = -1;
    std::FILE* file_ = nullptr;
    std::string tracePath_;
    std::deque<std::string> recent_;
    LinkStats stats_;
    FrameContext context_;
    std::vector<std::uint8_t> request_;  // the last request sent
    std::string requestSettings_;
    std::string requestName_;
    bool answered_ = true;  // the last request got the reply it waits for
    int tryNumber_ = 1;
};

}  // namespace tabsend
