// The screenshot program as a user meets it: a drag keeps that region, a
// click the window under the pointer, Escape and the right button give up.
// The pointer and keys come through xdotool, as a person's would.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Bounds one wait, not a whole run: Start can spend it on the launch and again on the window, and
// Finished once more.
constexpr int kRunMs = 20000;

// Red with a green square in its top-left quarter, at a known place.
class Target : public QWidget
{
public:
    Target()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // The tests' numbers rest on this place: the window covers x 200 to 359 and y 150 to 269
        // of the screen, and its green square x 210 to 229 and y 160 to 179. With no window
        // manager in between, nothing moves or frames it.
        setGeometry(200, 150, 160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 0, 0));
        p.fillRect(10, 10, 20, 20, QColor(0, 255, 0));
    }
};

// The bounds are loose because JPEG is lossy and shifts pure colours a little.
bool Red(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool Green(QRgb p)
{
    return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
}

// False also when xdotool exits non-zero, as its search does when no window matches; Start polls
// on that.
bool Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return testsupport::Ended(tool, 10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

class Snapwell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The target must be on screen before the program starts, which captures the screen and
        // lists the windows just once.
        m_target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_target));
        m_path = QDir(testsupport::TempHome()).filePath(QStringLiteral("shot ç.jpg"));
        QFile::remove(m_path);
    }

    // Starts the program and waits for its screen to come up.
    void Start()
    {
        m_program.start(testsupport::BinDir() + QStringLiteral("/snapwell"), {m_path});
        ASSERT_TRUE(m_program.waitForStarted(testsupport::Patience(kRunMs)));
        // A started process has no window yet, and input sent before the window is up would miss
        // it.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^snapwell$")});
            },
            kRunMs));
    }

    // Giving up also exits 0, so only the file tells the outcomes apart.
    void Finished()
    {
        ASSERT_TRUE(testsupport::Ended(m_program, kRunMs));
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0) << m_program.readAllStandardError().toStdString();
    }

    Target m_target;
    QString m_path;
    QProcess m_program;
};

TEST_F(Snapwell, ADragKeepsThatRegion)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // From inside the green square to inside the red: 40 x 40.
    ASSERT_TRUE(Xdotool({"mousemove", "215", "165", "mousedown", "1", "mousemove", "235", "185", "mousemove",
                         "255", "205", "mouseup", "1"}));
    ASSERT_NO_FATAL_FAILURE(Finished());
    const QImage shot(m_path);
    ASSERT_FALSE(shot.isNull());
    // The release point is left out: 255 - 215 = 40 wide and 205 - 165 = 40 high.
    EXPECT_EQ(shot.size(), QSize(40, 40));
    // Pixel 5,5 is 220,170 on the screen, inside the green square; 30,30 is 245,195, past it.
    EXPECT_TRUE(Green(shot.pixel(5, 5)));
    EXPECT_TRUE(Red(shot.pixel(30, 30)));
}

TEST_F(Snapwell, AClickKeepsTheWindowUnderThePointer)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Pressed and released on one spot inside the target, so there is no drag and the window is
    // kept.
    ASSERT_TRUE(Xdotool({"mousemove", "320", "240", "click", "1"}));
    ASSERT_NO_FATAL_FAILURE(Finished());
    const QImage shot(m_path);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(160, 120));
    EXPECT_TRUE(Green(shot.pixel(20, 20)));
    EXPECT_TRUE(Red(shot.pixel(100, 80)));
    // Close to the far corner, so a crop that is shifted or cut short shows.
    EXPECT_TRUE(Red(shot.pixel(155, 115)));
}

TEST_F(Snapwell, EnterKeepsTheScreenAndEscapeOrTheRightButtonGiveUp)
{
    struct Case
    {
        const char* what;
        QStringList input;
        bool file;
    };
    // The right click lands on the target, where a left click would have written a file.
    const Case cases[] = {
        {"Enter", {"mousemove", "600", "500", "key", "Return"}, true},
        {"Escape", {"mousemove", "600", "500", "key", "Escape"}, false},
        {"right button", {"mousemove", "320", "240", "click", "3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the shot of the Enter case, which would otherwise fail the two that expect none.
        QFile::remove(m_path);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(Xdotool(c.input));
        ASSERT_NO_FATAL_FAILURE(Finished());
        EXPECT_EQ(QFileInfo::exists(m_path), c.file);
        if (c.file) {
            const QImage shot(m_path);
            // Needs an X screen of exactly 1280 x 800.
            EXPECT_EQ(shot.size(), QSize(1280, 800));
            EXPECT_TRUE(Red(shot.pixel(300, 260)));
        }
    }
}

} // namespace
