// The web lesson window with a recording browser: first and later lesson
// addresses, refused schemes, the page's "close_room" call, and the
// re-centring when the window leaves the maximised or minimised state.
#include "testsupport/TestEnv.h"
#include "ui/AgoraClassWidget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class RecordingBrowser : public LessonBrowser
{
public:
    using LessonBrowser::LessonBrowser;
    void CreateBrowser(const QString& url, const QString& tag, bool) override
    {
        calls << "create " + url + " " + tag;
    }
    void LoadUrl(const QString& url, bool) override { calls << "load " + url; }
    void CloseBrowser() override { calls << "close"; }
    QStringList calls;
};

RecordingBrowser* MakeBrowser(QWidget* parent)
{
    return new RecordingBrowser(parent);
}

TEST(WebLesson, AddressesAndClosing)
{
    auto* window = new AgoraClassWidget(nullptr, MakeBrowser);
    auto* browser = static_cast<RecordingBrowser*>(window->Browser());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(window->windowTitle(), "TavloRoom");
    window->LoadLesson("javascript:alert(1)");
    window->LoadLesson("file:///etc/passwd");
    window->LoadLesson("https://lessons.example/a");
    window->LoadLesson("http://lessons.example/b");
    EXPECT_EQ(browser->calls,
              (QStringList{"create https://lessons.example/a RUDIDADO", "load http://lessons.example/b"}));

    QSignalSpy closed(window, &AgoraClassWidget::signalClosed);
    window->show();
    emit browser->OnJsCallCPlus("https://lessons.example/b", "other", "{}");
    EXPECT_EQ(closed.size(), 0);
    emit browser->OnJsCallCPlus("https://lessons.example/b", "close_room", "{}");
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(browser->calls.last(), "close");
    delete window;

    // Without a browser the window stays empty and loads nothing.
    AgoraClassWidget empty;
    EXPECT_EQ(empty.Browser(), nullptr);
    empty.LoadLesson("https://lessons.example/a");
}

TEST(WebLesson, LeavingMaximisedOrMinimisedRecentres)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect expected(area.x() + (area.width() - 960) / 2, area.y() + (area.height() - 660) / 2, 960, 660);
    for (Qt::WindowState from : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        AgoraClassWidget window(nullptr, MakeBrowser);
        window.setGeometry(0, 0, 800, 600);
        window.setWindowState(from);
        window.show();
        window.setWindowState(Qt::WindowNoState);
        EXPECT_TRUE(testsupport::WaitFor([&] { return window.geometry() == expected; }, 3000))
            << "from state " << int(from) << ": " << window.geometry().width() << "x"
            << window.geometry().height();
    }
}

} // namespace
