// The About tab: its texts, the web link (click and pointer) and the legal text box.

#include "app/AboutTab.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "qtui/Twips.h"
#include "shell/Captions.h"

namespace tabsend {
namespace {

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Addresses in the order the desktop handler received them.
    QList<QUrl> opened;
  public slots:
    // setUrlHandler invokes this by its name "open", so it has to be a slot.
    void open(const QUrl& url) { opened.append(url); }
};

// A missing child is recorded as a non-fatal failure naming it, and null is returned so the caller
// can stop with ASSERT.
template <typename T>
T* child(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class About : public ::testing::Test {
  protected:
    // Each test gets a fresh, empty program folder, so no pointer file exists at the start. The
    // tab is shown at its size hint so geometry and cursor handling are real.
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        tab = std::make_unique<AboutTab>(programDir.path());
        tab->resize(tab->sizeHint());
        tab->show();
        link = child<QLabel>(*tab, "Label12");
        ASSERT_NE(link, nullptr);
    }

    QString cursorFile() const { return programDir.filePath(QStringLiteral("harrow.ico")); }
    // The move event at local (3,3) is sent straight to the link, without going through the event
    // loop, so the tab's handling runs before this returns.
    void moveOverLink() {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(link, &move);
    }
    // The standard pointer means no cursor was set on the label at all (WA_SetCursor is clear) and
    // the shape is the arrow.
    bool standardPointer() const {
        return !link->testAttribute(Qt::WA_SetCursor) && link->cursor().shape() == Qt::ArrowCursor;
    }
    // Writes a solid square icon. An ASSERT failure inside this void helper ends only the helper,
    // so callers continue.
    static void writeIcon(const QString& path, QColor colour, int side = 32) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "ICO")) << path.toStdString();
    }

    QTemporaryDir programDir;
    std::unique_ptr<AboutTab> tab;
    QLabel* link = nullptr;
};

TEST_F(About, ShowsTheVersionRightsNoticeAndWebLink) {
    auto* version = child<QLabel>(*tab, "Label10");
    auto* rights = child<QLabel>(*tab, "Label11");
    ASSERT_TRUE(version && rights);
    EXPECT_EQ(version->text(), QStringLiteral("DEX Language Tool (Ver1.6.0N)"));
    // The accessible names must follow the visible texts exactly.
    EXPECT_EQ(version->accessibleName(), version->text());
    EXPECT_EQ(rights->text(), AboutTab::RightsNotice());
    EXPECT_EQ(rights->accessibleName(), rights->text());
    // The rights notice has to stay on a single line.
    EXPECT_FALSE(rights->text().contains(QLatin1Char('\n')));

    EXPECT_EQ(link->text(), AboutTab::WebAddress());
    EXPECT_EQ(link->toolTip(), AboutTab::WebAddress());
    EXPECT_EQ(link->accessibleName(), AboutTab::WebAddress());
    EXPECT_TRUE(QUrl(AboutTab::WebAddress()).isValid());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->font().pointSize(), 9);

    auto* logo = child<QLabel>(*tab, "Picture2");
    ASSERT_NE(logo, nullptr);
    // At 96 DPI these twips are the pixel rectangle (8, 8, 273, 121).
    EXPECT_EQ(logo->geometry(), PxRect(120, 120, 4095, 1815));
    EXPECT_FALSE(logo->pixmap().isNull());
}

TEST_F(About, AClickOnTheLinkOpensTheAddressOnce) {
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint release;  // relative to the link; outside when the pointer was dragged off
        int opened;
    };
    const Case cases[] = {
        {"left click", Qt::LeftButton, QPoint(3, 3), 1},
        {"right click", Qt::RightButton, QPoint(3, 3), 0},
        {"dragged off before release", Qt::LeftButton, QPoint(-20, -20), 0},
    };
    for (const Case& c : cases) {
        UrlCatcher catcher;
        // The handlers are registered for both schemes so the click goes to the catcher instead of
        // the desktop. They are removed again before the check, so a failed case leaves nothing
        // registered.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        // Every case presses at (3,3). Only the release point and the button vary, and a release
        // at (-20,-20) lies outside the label.
        QTest::mousePress(link, c.button, Qt::NoModifier, QPoint(3, 3));
        QTest::mouseRelease(link, c.button, Qt::NoModifier, c.release);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        // ASSERT stops the remaining cases once one case opens the wrong number of addresses.
        ASSERT_EQ(catcher.opened.size(), c.opened) << c.what;
        if (c.opened) {
            EXPECT_EQ(catcher.opened.front(), QUrl(AboutTab::WebAddress())) << c.what;
        }
    }
}

TEST_F(About, LinkPointerComesFromTheFileAtEveryMove) {
    moveOverLink();
    EXPECT_TRUE(standardPointer()) << "no file yet";

    // A red 32×32 icon has to become a bitmap pointer of the same size, with its hot spot at the
    // centre (16,16).
    writeIcon(cursorFile(), QColor(255, 0, 0));
    moveOverLink();
    ASSERT_TRUE(link->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
    QImage pointer = link->cursor().pixmap().toImage();
    ASSERT_EQ(pointer.size(), QSize(32, 32));
    EXPECT_EQ(pointer.pixelColor(16, 16), QColor(255, 0, 0));
    EXPECT_EQ(link->cursor().hotSpot(), QPoint(16, 16));

    // The file is read again at the next move.
    writeIcon(cursorFile(), QColor(0, 0, 255));
    moveOverLink();
    pointer = link->cursor().pixmap().toImage();
    ASSERT_FALSE(pointer.isNull());
    EXPECT_EQ(pointer.pixelColor(16, 16), QColor(0, 0, 255));

    // Deleting the file has to bring back the standard pointer at the next move.
    ASSERT_TRUE(QFile::remove(cursorFile()));
    moveOverLink();
    EXPECT_TRUE(standardPointer()) << "file removed";
}

// Each case first installs a valid custom pointer. That proves the bad file clears an existing
// pointer rather than merely setting none.
TEST_F(About, UnreadablePointerFilesLeaveTheStandardPointer) {
    const struct {
        const char* what;
        QByteArray bytes;  // empty: a folder of that name
    } cases[] = {
        {"garbage", QByteArray("this is not an icon at all, only text\r\n").repeated(20)},
        {"an icon header without images", QByteArray::fromHex("000001000100")},
        {"empty file", QByteArray("")},
        {"too large", QByteArray(2 << 20, '\0')},
    };
    for (const auto& c : cases) {
        writeIcon(cursorFile(), QColor(255, 0, 0));
        moveOverLink();
        ASSERT_FALSE(standardPointer());
        QFile file(cursorFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        moveOverLink();
        EXPECT_TRUE(standardPointer()) << c.what;
    }
    ASSERT_TRUE(QFile::remove(cursorFile()));
    // A folder with the pointer file's name must be treated like an unreadable file.
    ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("harrow.ico")));
    moveOverLink();
    EXPECT_TRUE(standardPointer()) << "a folder";
}

TEST_F(About, LargeIconsAreShrunkToPointerSize) {
    // A 256×256 icon has to arrive as a 32×32 pointer.
    writeIcon(cursorFile(), QColor(0, 128, 0), 256);
    moveOverLink();
    ASSERT_TRUE(link->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(link->cursor().pixmap().size(), QSize(32, 32));
}

TEST_F(About, LegalTextBoxIsReadOnlyWithAVerticalScrollBar) {
    auto* frame = child<QGroupBox>(*tab, "Frame15");
    auto* text = child<QPlainTextEdit>(*tab, "Text7");
    ASSERT_TRUE(frame && text);
    EXPECT_TRUE(frame->isAncestorOf(text));
    EXPECT_TRUE(text->isReadOnly());
    // The vertical scroll bar is always shown and lines wrap at the box width, so long legal text
    // scrolls only vertically.
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The frame has no title until a language caption is set.
    EXPECT_TRUE(frame->title().isEmpty());

    // Typing changes nothing.
    tab->setLegalText(QStringLiteral("abc"));
    // Focus makes keyClicks reach the text box, so the unchanged text shows that read-only holds.
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("xyz"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("abc"));
}

// Languages 0 to 4 go through QString and back to UTF-8 text, and must come back byte-for-byte.
TEST_F(About, LegalTextAndFrameCaptionOfEveryLanguageArriveExactly) {
    auto* frame = child<QGroupBox>(*tab, "Frame15");
    auto* text = child<QPlainTextEdit>(*tab, "Text7");
    ASSERT_TRUE(frame && text);
    for (std::uint8_t lang = 0; lang <= 4; ++lang) {
        const LanguageCaptions c = SelectLanguage(lang);
        tab->setLegalText(QString::fromStdString(c.legalText));
        tab->setFrame15Caption(QString::fromStdString(c.frame15));
        EXPECT_EQ(text->toPlainText().toStdString(), c.legalText) << int(lang);
        EXPECT_EQ(frame->title().toStdString(), c.frame15) << int(lang);
        EXPECT_EQ(frame->accessibleName(), frame->title());
    }
}

// For every language caption, each part must lie inside the tab and no two parts may overlap.
TEST_F(About, NothingIsCutOffOrOverlappingInTheTabPage) {
    const QWidget* parts[] = {child<QWidget>(*tab, "Picture2"), child<QWidget>(*tab, "Label10"),
                              child<QWidget>(*tab, "Label11"), link,
                              child<QWidget>(*tab, "Frame15")};
    for (std::uint8_t lang = 0; lang <= 4; ++lang) {
        tab->setFrame15Caption(QString::fromStdString(SelectLanguage(lang).frame15));
        for (const QWidget* a : parts) {
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(tab->rect().contains(a->geometry())) << a->objectName().toStdString();
            for (const QWidget* b : parts) {
                if (a == b) continue;
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " / " << b->objectName().toStdString();
            }
        }
        for (const char* name : {"Label10", "Label11", "Label12"}) {
            const auto* label = child<QLabel>(*tab, name);
            // Each label's text must fit its content rectangle in width and height with the
            // label's own font.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << name;
            EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height()) << name;
        }
        const auto* frame = child<QGroupBox>(*tab, "Frame15");
        // The frame caption may take at most half the frame width.
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()), frame->width() / 2);
    }
}

}  // namespace
}  // namespace tabsend

#include "AboutTabTest.moc"
