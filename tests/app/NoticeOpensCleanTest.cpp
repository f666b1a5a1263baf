// The busy notice on screen when a second compile or a reset opens it: its line empty and
// no green of the bar, not the previous run's last line and full bar.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <string>
#include <vector>

#include "app/LanSetNotifySpan.h"
#include "forms/tabsend/OpeningNotice.h"
#include "langfiles/LanCompiler.h"
#include "shell/Messages.h"
#include "tests/langfiles/LangTestSupport.h"
#include "tests/support/RecordingSeams.h"

namespace tabsend {
namespace {

// Passes every call on to the real notice and records, each time it is shown, its line and
// the green pixels along the middle of its track.
class ShownProbe : public BusyNotice {
  public:
    explicit ShownProbe(LanSetNotifySpan& notice) : notice_(notice) {}
    void show() override {
        notice_.show();
        const QImage track = notice_.findChild<QWidget*>("Picture1")->grab().toImage();
        int green = 0;
        for (int x = 0; x < track.width(); ++x) {
            if (track.pixelColor(x, track.height() / 2) == QColor(0, 255, 0)) ++green;
        }
        shown.push_back({notice_.line().toStdString(), green});
    }
    void setLine(const std::string& text) override { notice_.setLine(text); }
    void setBarWidth(int twips) override { notice_.setBarWidth(twips); }
    int barWidth() const override { return notice_.barWidth(); }
    void repaint() override { notice_.repaint(); }
    void close() override { notice_.close(); }

    struct Shown {
        std::string line;
        int greenPixels;
    };
    std::vector<Shown> shown;

  private:
    LanSetNotifySpan& notice_;
};

TEST(NoticeOpening, EveryCompileAndResetOpensTheNoticeWithAnEmptyLineAndNoBar) {
    testkit::TempDir dir;
    SharedState state;
    state.LanTablePath = dir.file("LanTable.ini");
    Messages texts;
    testkit::RecordingMessages messages;
    testkit::CountingWindowRefresh refresh;
    testkit::CountingPump pump;
    LanSetNotifySpan notice;
    ShownProbe probe(notice);
    forms::OpeningNotice opening(probe);
    LanCompiler compiler(state, texts, messages, opening, refresh, pump);

    compiler.Compile();  // three dummy slots: the bar ends past the track's end
    ASSERT_EQ(notice.barWidth(), 5000);
    ASSERT_FALSE(notice.line().isEmpty());
    compiler.Compile();
    compiler.Reset();
    ASSERT_EQ(probe.shown.size(), 3u);
    for (std::size_t i = 0; i < probe.shown.size(); ++i) {
        EXPECT_EQ(probe.shown[i].line, "") << "show " << i;
        EXPECT_EQ(probe.shown[i].greenPixels, 0) << "show " << i;
    }
}

}  // namespace
}  // namespace tabsend
