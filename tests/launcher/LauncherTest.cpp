// The chooser: the start check of both builds, which build "Done" starts and how, the help
// window, and the start of a real process with the launcher's folder and environment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <vector>

#include "launcher/Form0.h"
#include "launcher/Form1.h"
#include "launcher/HelpPicture.h"
#include "launcher/ProcessStart.h"

namespace startup {
namespace {

// Keeps every request the chooser passes to start and answers with succeed, so a test can see what
// Done would start while no process runs.
class RecordingStarter : public ProcessStarter {
  public:
    bool start(const StartRequest& request) override {
        requests.push_back(request);
        return succeed;
    }
    std::vector<StartRequest> requests;
    // True by default; AFailedStartStillEndsTheLauncherSilently sets it to false so that start
    // reports failure.
    bool succeed = true;
};

// Collects each message text in order instead of showing it, so a test can count the messages and
// compare their wording.
class RecordingMessages : public MessageBoxes {
  public:
    void show(const QString& text) override { shown.push_back(text); }
    std::vector<QString> shown;
};

// Runs each test in a fresh working folder and puts the old one back afterwards.
class LauncherTest : public ::testing::Test {
  protected:
    // The old folder is saved before the switch so that TearDown can put it back. The switch
    // matters because the launcher looks for its builds by paths relative to the working folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // Also undoes the switches that AMissingBuild... makes into its own temporary folders, which
    // are deleted while still current.
    void TearDown() override { QDir::setCurrent(previous); }

    // Parent folders are made first, then an empty file is created. An ASSERT here ends only this
    // helper, but gtest still records the failure against the test.
    void makeFile(const QString& relative) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(relative).path()));
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Both builds present as files is what lets Form_Load return true in the tests below.
    void makeBothBuilds() {
        makeFile(QString::fromLatin1(kNormalBuild));
        makeFile(QString::fromLatin1(kCompatibilityBuild));
    }
    // findChild searches all descendants by object name. A missing widget is recorded as a failure
    // and null is returned, so the test goes on.
    template <class T>
    T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Deleted together with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString previous;
    RecordingStarter starter;
    RecordingMessages messages;
};

// One layout of the working folder in which at least one build is missing or is not a file.
struct MissingCase {
    const char* name;
    std::vector<const char*> files;    // created relative to the working folder
    std::vector<const char*> folders;  // created as folders
};

// Every layout must make Form_Load return false, show exactly one message and start nothing, and
// the chooser must stay hidden.
TEST_F(LauncherTest, AMissingBuildEndsTheLauncherWithTheMessageAndStartsNothing) {
    const std::vector<MissingCase> cases = {
        {"nothing there", {}, {}},
        {"only Normal", {kNormalBuild}, {}},
        {"only Compatibility", {kCompatibilityBuild}, {}},
        {"Normal is a folder", {kCompatibilityBuild}, {kNormalBuild}},
        {"builds in another folder only",
         {"other/Normal/Tabsend", "other/Compatibility/Tabsend"},
         {}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that files from one case cannot satisfy the check in
        // the next.
        QTemporaryDir here;
        ASSERT_TRUE(QDir::setCurrent(here.path()));
        for (const char* f : c.files) {
            ASSERT_TRUE(QDir(here.path()).mkpath(QFileInfo(QString::fromLatin1(f)).path()));
            QFile file(here.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // With the case "Normal is a folder" this puts a folder at the build's path, so a path
        // that merely exists must not count as a build.
        for (const char* f : c.folders) ASSERT_TRUE(QDir(here.path()).mkpath(f));

        RecordingMessages shown;
        RecordingStarter started;
        // Recorders local to the loop, so the message and start counts cover only this case.
        Form0 chooser(started, shown);
        EXPECT_FALSE(chooser.Form_Load());
        ASSERT_EQ(shown.shown.size(), 1u);
        EXPECT_EQ(shown.shown[0], QStringLiteral("System file corrupt."));
        EXPECT_TRUE(started.requests.empty());
        EXPECT_FALSE(chooser.isVisible());
    }
}

// Index 0 is the newer firmware, and DoneCase maps it to the Normal build.
TEST_F(LauncherTest, BothBuildsPresentFillTheListAndSelectTheNewerFirmware) {
    makeBothBuilds();
    Form0 chooser(starter, messages);
    ASSERT_TRUE(chooser.Form_Load());
    EXPECT_TRUE(messages.shown.empty());
    auto* combo = child<QComboBox>(chooser, "Combo1");
    ASSERT_NE(combo, nullptr);
    // Not editable: only the two listed entries can be chosen.
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("v 1.2.xxx (or above)"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("v 1.1.xxx"));
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(LauncherTest, ChooserShowsTheCaptionsAndSizeOfTheWindow) {
    makeBothBuilds();
    Form0 chooser(starter, messages);
    ASSERT_TRUE(chooser.Form_Load());
    chooser.show();
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("setting"));
    // At 96 DPI one pixel is 1440 / 96 = 15 twips, so 4845 / 15 = 323 and 1125 / 15 = 75.
    EXPECT_EQ(chooser.size(), QSize(323, 75));  // 4845 x 1125 twips at 96 DPI
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(chooser.minimumSize(), chooser.maximumSize());
    EXPECT_FALSE(chooser.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(chooser.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* frame = child<QGroupBox>(chooser, "Frame1");
    auto* help = child<QPushButton>(chooser, "Command2");
    auto* done = child<QPushButton>(chooser, "Command1");
    ASSERT_TRUE(frame && help && done);
    EXPECT_EQ(frame->title(), QStringLiteral("DEXIO FW version"));
    EXPECT_EQ(help->text(), QStringLiteral("Help"));
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    // Each control needs a name for screen readers and must lie entirely inside the window.
    for (QWidget* w : std::initializer_list<QWidget*>{frame, help, done}) {
        EXPECT_FALSE(w->accessibleName().isEmpty());
        EXPECT_TRUE(chooser.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    EXPECT_EQ(help->accessibleName(), help->text());
    EXPECT_EQ(done->accessibleName(), done->text());
    // The list has no caption of its own: screen readers read it under its frame's.
    EXPECT_EQ(child<QComboBox>(chooser, "Combo1")->accessibleName(), frame->title());
    EXPECT_LT(help->y(), done->y());                  // Help above Done
    EXPECT_GT(help->x(), frame->geometry().right());  // on the right of the list
    EXPECT_TRUE(frame->isAncestorOf(child<QComboBox>(chooser, "Combo1")));
}

struct DoneCase {
    const char* name;
    int position;  // -1: the list is left untouched
    const char* expected;
};

// The request must name the build by its relative path, with no arguments, the fixture's folder as
// working folder and the whole system environment.
TEST_F(LauncherTest, DoneStartsTheChosenBuildInTheWorkingFolderWithTheEnvironmentAndEnds) {
    makeBothBuilds();
    // Set before any chooser exists, so it is present whenever the environment is read. It is
    // unset at the end so that later tests never see it.
    qputenv("STARTUP_TEST_MARKER", "passed on");
    const DoneCase cases[] = {
        {"untouched", -1, kNormalBuild},
        {"position 0", 0, kNormalBuild},
        {"position 1", 1, kCompatibilityBuild},
    };
    for (const DoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStarter started;
        Form0 chooser(started, messages);
        ASSERT_TRUE(chooser.Form_Load());
        chooser.show();
        // With -1 the index stays the one Form_Load chose, which must be 0.
        if (c.position >= 0) child<QComboBox>(chooser, "Combo1")->setCurrentIndex(c.position);
        child<QPushButton>(chooser, "Command1")->click();

        ASSERT_EQ(started.requests.size(), 1u);
        const StartRequest& r = started.requests[0];
        EXPECT_EQ(r.program, QString::fromLatin1(c.expected));
        EXPECT_TRUE(r.arguments.isEmpty());
        // Compared as canonical paths because the temporary folder's path may pass through
        // symbolic links.
        EXPECT_EQ(QDir(r.workingDirectory).canonicalPath(), QDir(dir.path()).canonicalPath());
        EXPECT_EQ(r.environment.value(QStringLiteral("STARTUP_TEST_MARKER")),
                  QStringLiteral("passed on"));
        EXPECT_EQ(r.environment, QProcessEnvironment::systemEnvironment());
        EXPECT_FALSE(chooser.isVisible());
    }
    qunsetenv("STARTUP_TEST_MARKER");
    EXPECT_TRUE(messages.shown.empty());
}

// A start that fails after a successful check shows no message, and the chooser still closes.
TEST_F(LauncherTest, AFailedStartStillEndsTheLauncherSilently) {
    makeBothBuilds();
    starter.succeed = false;
    Form0 chooser(starter, messages);
    ASSERT_TRUE(chooser.Form_Load());
    chooser.show();
    // The build vanished after the check: the start fails, the launcher ends anyway.
    ASSERT_TRUE(QFile::remove(dir.filePath(QString::fromLatin1(kNormalBuild))));
    // The event loop ends because the chooser, its last window, closed; a safety timer
    // ends it with 1 otherwise.
    QTimer::singleShot(0, [&] { child<QPushButton>(chooser, "Command1")->click(); });
    // Ten seconds, in case the click never closes the window.
    QTimer safety;
    QObject::connect(&safety, &QTimer::timeout, [] { QApplication::exit(1); });
    safety.start(10000);
    // exec returns 0 only when the loop ends because the last window closed. The safety timer
    // makes it return 1.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(starter.requests.size(), 1u);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(messages.shown.empty());
}

// Presses Help and, once the modal help window runs, hands it to `inspect` and closes it.
void pressHelp(Form0& chooser, const std::function<void(QWidget*)>& inspect) {
    // The single shot is queued before the click. Because the click blocks in the modal window's
    // own event loop, the timer fires while that window is open. If no modal loop runs, the click
    // returns first and seen stays false.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        seen = modal != nullptr;
        if (modal == nullptr) return;
        inspect(modal);
        modal->close();
    });
    // Returns only after the lambda has closed the modal window.
    chooser.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_TRUE(seen) << "no modal help window";
}

TEST_F(LauncherTest, HelpOpensAModalWindowCentredOverTheChooserWithThePicture) {
    makeBothBuilds();
    Form0 chooser(starter, messages);
    ASSERT_TRUE(chooser.Form_Load());
    chooser.move(200, 150);
    chooser.show();
    pressHelp(chooser, [&](QWidget* help) {
        EXPECT_EQ(help->objectName(), QStringLiteral("Form1"));
        EXPECT_EQ(help->windowTitle(), QStringLiteral("Help"));
        EXPECT_TRUE(help->isModal());
        EXPECT_EQ(help->parentWidget(), &chooser);  // a child window: no task bar entry
        // 6615 / 15 = 441 and 6135 / 15 = 409 at 15 twips per pixel.
        EXPECT_EQ(help->size(), QSize(441, 409));   // 6615 x 6135 twips at 96 DPI
        EXPECT_FALSE(help->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(help->windowFlags() & Qt::WindowMaximizeButtonHint);
        const QPoint offset = help->frameGeometry().center() - chooser.frameGeometry().center();
        // Allows two pixels for rounding when halving odd sizes.
        EXPECT_LE(offset.manhattanLength(), 2);
        auto* image = help->findChild<QLabel*>(QStringLiteral("Image1"));
        ASSERT_NE(image, nullptr);
        // The picture label covers the whole inside of the window.
        EXPECT_EQ(image->geometry(), help->rect());
        EXPECT_EQ(image->frameShape(), QFrame::Box);
        EXPECT_EQ(image->pixmap().size(), QSize(444, 405));
        EXPECT_EQ(image->accessibleName(), QStringLiteral("How to get DEXIO FW Version:"));
    });
    // Closing Help leaves the chooser open, and nothing has been started.
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_TRUE(starter.requests.empty());
}

TEST_F(LauncherTest, HelpOpenedAndClosedAnyNumberOfTimesKeepsTheSelection) {
    makeBothBuilds();
    Form0 chooser(starter, messages);
    ASSERT_TRUE(chooser.Form_Load());
    chooser.show();
    child<QComboBox>(chooser, "Combo1")->setCurrentIndex(1);
    // A QPointer turns null when its widget is deleted, which shows that each help window was
    // destroyed on closing, not merely hidden.
    std::vector<QPointer<QWidget>> windows;
    for (int i = 0; i < 3; ++i) {
        pressHelp(chooser, [&](QWidget* help) { windows.emplace_back(help); });
        EXPECT_EQ(child<QComboBox>(chooser, "Combo1")->currentIndex(), 1);
    }
    ASSERT_EQ(windows.size(), 3u);
    for (const auto& w : windows) EXPECT_TRUE(w.isNull()) << "a help window outlived its close";
    // After three rounds of Help, Done must still start the Compatibility build chosen at index 1.
    child<QPushButton>(chooser, "Command1")->click();
    ASSERT_EQ(starter.requests.size(), 1u);
    EXPECT_EQ(starter.requests[0].program, QString::fromLatin1(kCompatibilityBuild));
}

// Each pixel is sorted into white, grey (R = G = B), bluish (B > R = G) or other, and the test
// then checks where each kind falls.
TEST(HelpPicture, IsBlackOnWhiteWithTheVersionMarkedInBlue) {
    const QImage picture = HelpPicture();
    EXPECT_EQ(picture.size(), QSize(444, 405));
    EXPECT_EQ(picture.depth(), 24);
    int white = 0, dark = 0, blue = 0, other = 0;
    int darkInHeading = 0, blueInSketch = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c == Qt::white) {
                ++white;
            } else if (c.red() == c.green() && c.green() == c.blue()) {
                ++dark;  // black text and lines, with grey edges from smoothing
                if (y < 50) ++darkInHeading;
            } else if (c.blue() > c.red() && c.red() == c.green()) {
                ++blue;  // the mark, its label and arrow, with smoothed edges
                if (y > 130 && y < 310) ++blueInSketch;
            } else {
                ++other;
            }
        }
    }
    // More than three quarters white: 444 × 405 = 179,820 pixels, so more than 134,865.
    EXPECT_GT(white, picture.width() * picture.height() * 3 / 4);
    EXPECT_GT(darkInHeading, 200);
    EXPECT_GT(blueInSketch, 200);
    // Bluish pixels may appear only in rows 131 to 309.
    EXPECT_EQ(blue, blueInSketch);
    EXPECT_GT(dark, darkInHeading);
    // No pixel may be tinted otherwise, for example by coloured smoothing.
    EXPECT_EQ(other, 0);
}

// The real start: a separate process in the launcher's working folder, with its environment,
// found through the relative path, and not waited for.
TEST_F(LauncherTest, DetachedStarterRunsTheProgramInTheGivenFolderWithTheEnvironment) {
    // Creates the Normal folder and an empty file, which is then opened again to receive the
    // script.
    makeFile(QStringLiteral("Normal/probe"));
    QFile script(dir.filePath(QStringLiteral("Normal/probe")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and renames it, so the polling loop never reads a
    // half-written file. $# counts the arguments, which are none here.
    script.write(
        "#!/bin/sh\necho \"$(pwd) $PROBE_MARKER $#\" > probe.out.tmp\n"
        "mv probe.out.tmp probe.out\n");
    script.close();
    // Without the owner's execute bit the script could not be started.
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));

    StartRequest request;
    request.program = QStringLiteral("Normal/probe");
    request.workingDirectory = dir.path();
    request.environment = QProcessEnvironment::systemEnvironment();
    request.environment.insert(QStringLiteral("PROBE_MARKER"), QStringLiteral("inherited"));
    DetachedStarter real;
    ASSERT_TRUE(real.start(request));

    QFile out(dir.filePath(QStringLiteral("probe.out")));
    // start does not wait for the program, so the file is polled every 20 ms for up to 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!out.exists() && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the program did not run";
    // Expects the canonical folder, the inherited marker and 0 arguments, proving that the
    // relative path was resolved against the working folder.
    EXPECT_EQ(QString::fromLocal8Bit(out.readAll()).trimmed(),
              QDir(dir.path()).canonicalPath() + QStringLiteral(" inherited 0"));

    // A program that does not exist makes start return false.
    request.program = QStringLiteral("Normal/missing");
    EXPECT_FALSE(real.start(request));
}

}  // namespace
}  // namespace startup
