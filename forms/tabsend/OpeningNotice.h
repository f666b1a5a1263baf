#pragma once
// The busy notice as the compile and Reset drive it: it opens with its line empty and its
// bar at the start every time, not with what the previous compile or reset left in it (a
// second compile showed the last run's line and full bar until its first slot began).
// Wraps the window's notice; passes everything else on unchanged.
//
// Nothing here may pull in a toolkit header.

#include <string>

#include "shell/Seams.h"

namespace tabsend::forms {

class OpeningNotice final : public BusyNotice {
  public:
    explicit OpeningNotice(BusyNotice& notice) : notice_(notice) {}

    void show() override {
        if (!open_) {
            // Only what is not at its start is set again, so a notice that opens clean
            // sees no extra calls.
            if (!line_.empty()) setLine("");
            if (notice_.barWidth() != 0) notice_.setBarWidth(0);
        }
        open_ = true;
        notice_.show();
    }
    void setLine(const std::string& text) override {
        line_ = text;
        notice_.setLine(text);
    }
    void setBarWidth(int twips) override { notice_.setBarWidth(twips); }
    int barWidth() const override { return notice_.barWidth(); }
    void repaint() override { notice_.repaint(); }
    void close() override {
        open_ = false;
        notice_.close();
    }

  private:
    BusyNotice& notice_;
    std::string line_;
    bool open_ = false;
};

}  // namespace tabsend::forms
