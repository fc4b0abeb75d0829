// The main window's content host: the start-up sequence (agreement, launch
// or logo video, clouds, sign-in page), the sign-in outcome, the way back to
// the sign-in page and the web classroom window.
#include "IOutClassWidget.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "content/LaunchWidgets.h"
#include "content/StackedContentWidget.h"
#include "signin/LoginManager.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"
#include "widgets/ImageColorButton.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A player that is ready at once and records what it is asked to open.
class ScriptedPlayer : public MediaPlayerEngine
{
public:
    explicit ScriptedPlayer(QStringList& opened) : m_opened(opened)
    {
        QTimer::singleShot(0, this, [this]() { emit Report(WM_PLAYER_READY, 1); });
    }
    bool SendOpen(const QByteArray& record, int, int*) override
    {
        QString path;
        bool openMode = false;
        ParseOpenRecord(record, &path, &openMode);
        m_opened.append(QFileInfo(path).fileName());
        return true;
    }
    void PostCommand(int message, quint64) override { commands.append(message); }
    QList<int> commands;

private:
    QStringList& m_opened;
};

struct PageLog
{
    int loads = 0;
    QList<int> refreshes;
    int destroyed = 0;
};

class RecordingPage : public QWidget, public IOutClassWidget
{
public:
    RecordingPage(PageLog& log, QWidget* parent) : QWidget(parent), m_log(log) {}
    void RefreshRequest(ERefreshRequestType type) override { m_log.refreshes.append(type); }
    void LoadTimeTable() override { ++m_log.loads; }
    QWidget* GetWidget() override { return this; }

private:
    PageLog& m_log;
};

// A web classroom window needs a browser only to load the address.
class NullBrowser : public LessonBrowser
{
public:
    using LessonBrowser::LessonBrowser;
    void CreateBrowser(const QString&, const QString&, bool) override {}
    void LoadUrl(const QString&, bool) override {}
    void CloseBrowser() override {}
};

struct StartSetup
{
    const char* agreement;
    bool reverse;
    bool student;
    const char* firstStart;
};

class ContentHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MediaPlay::SetEngineFactory([this](QWidget*) {
            auto* player = new ScriptedPlayer(opened);
            players.append(player);
            return player;
        });
    }
    void TearDown() override
    {
        host.reset();
        MediaPlay::SetEngineFactory({});
    }

    void WithVideos()
    {
        QDir().mkpath(dir.path() + "/video");
        for (const char* name : {"launch.mp4", "logo.mp4"}) {
            QFile file(dir.path() + "/video/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    void Start(const StartSetup& setup)
    {
        IniManager::SetSubConfigIniValue("/User/agreement", setup.agreement);
        IniManager::SetSubConfigIniValue("/User/firstStart", setup.firstStart);
        StackedContentWidget::Options options;
        options.studyCenter = setup.student;
        options.reverse = setup.reverse;
        options.programFolder = dir.path();
        OutClassLibrary library;
        library.create = [this](QWidget* parent) { return new RecordingPage(pages, parent); };
        library.destroy = [this](IOutClassWidget* page) {
            ++pages.destroyed;
            delete page->GetWidget();
        };
        options.studentPages = library;
        options.teacherPages = library;
        options.manager = &manager;
        options.loginView = false;
        options.hasRoom = [this]() { return room; };
        options.webBrowser = [](QWidget* parent) { return new NullBrowser(parent); };
        options.agreement.askDecline = [this]() { return declineAnswer; };
        host = std::make_unique<StackedContentWidget>(nullptr, options);
        host->resize(1000, 585);
        shown = std::make_unique<QSignalSpy>(host->Pages(), &QStackedWidget::currentChanged);
        finished = std::make_unique<QSignalSpy>(host.get(), &ContentStackBase::emitPlayVideoFinish);
        // The start-up video's player is made as the sequence runs; its
        // ready report comes on the turn after.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void EndVideo()
    {
        ASSERT_NE(host->Player(), nullptr);
        host->Player()->OnPlayerMessage(WM_PLAYER_ENDED, 0);
    }

    static QString Setting(const char* key)
    {
        QString value;
        IniManager::GetSubConfigIniValue(key, "unset", value);
        return value;
    }

    bool PageWasShown(int page) const
    {
        for (const QList<QVariant>& args : *shown) {
            if (args.at(0).toInt() == page) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir dir;
    QStringList opened;
    QList<QPointer<ScriptedPlayer>> players;
    PageLog pages;
    LoginManager manager;
    bool room = false;
    int declineAnswer = 0;
    std::unique_ptr<StackedContentWidget> host;
    std::unique_ptr<QSignalSpy> shown;
    std::unique_ptr<QSignalSpy> finished;
};

// What the host shows right after it is built.
TEST_F(ContentHost, StartDecisions)
{
    struct Case
    {
        StartSetup setup;
        int page;
        bool agreementPage;
        const char* agreementAfter;
        const char* firstStartAfter;
        const char* video; // "" none
        bool skipVisible;
        bool skipExists;
    };
    const Case cases[] = {
        // Agreement first, also before the first-start video.
        {{"0", false, true, "0"}, 1, true, "0", "0", "", false, true},
        // Right to left: no agreement at all, straight to the launch video.
        {{"0", true, true, "0"}, 0, false, "0", "1", "launch.mp4", true, true},
        {{"1", false, true, "0"}, 0, false, "1", "1", "launch.mp4", true, true},
        // Later starts of the student client: the logo, no skip button.
        {{"1", false, true, "1"}, 0, false, "1", "1", "logo.mp4", false, false},
        // The teacher client never plays the launch video.
        {{"1", false, false, "0"}, 0, false, "1", "0", "logo.mp4", false, true},
        // A text that is no number counts as 0.
        {{"yes", false, false, "0"}, 1, true, "yes", "0", "", false, true},
    };
    WithVideos();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "agreement " << c.setup.agreement << " reverse " << c.setup.reverse
                                        << " student " << c.setup.student << " first " << c.setup.firstStart);
        opened.clear();
        Start(c.setup);
        EXPECT_EQ(host->currentIndex(), c.page);
        EXPECT_EQ(host->Agreement() != nullptr, c.agreementPage);
        EXPECT_EQ(Setting("/User/agreement"), c.agreementAfter);
        EXPECT_EQ(Setting("/User/firstStart"), c.firstStartAfter);
        EXPECT_EQ(opened.value(0), c.video);
        EXPECT_EQ(host->SkipButton() != nullptr, c.skipExists);
        EXPECT_EQ(host->SkipButton() != nullptr && host->SkipButton()->isVisibleTo(host->TopLayer()),
                  c.skipVisible);
        EXPECT_TRUE(host->HasLoginPage());
        host.reset();
    }
}

TEST_F(ContentHost, AcceptingTheAgreementPlaysTheLaunchVideoThenShowsSignIn)
{
    WithVideos();
    Start({"0", false, true, "0"});
    ASSERT_NE(host->Agreement(), nullptr);
    QTest::mouseClick(host->Agreement()->OkButton(), Qt::LeftButton);
    // The launch video's player, made now, reports ready on the turn after.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Setting("/User/agreement"), "1");
    EXPECT_EQ(host->currentIndex(), 0);
    // Written while it plays: an interrupted first start does not replay it.
    EXPECT_EQ(Setting("/User/firstStart"), "1");
    EXPECT_EQ(opened, QStringList{"launch.mp4"});
    EXPECT_FALSE(host->Loading()->IsEnabledLoading());

    EndVideo();
    EXPECT_EQ(host->currentIndex(), 2);
    EXPECT_TRUE(host->CloudStarted());
    EXPECT_EQ(finished->count(), 1);
    EXPECT_TRUE(host->Loading()->IsEnabledLoading());
    // The agreement page stays as page 1 after acceptance.
    EXPECT_NE(host->Agreement(), nullptr);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return host->Player() == nullptr; }, 1000));
}

TEST_F(ContentHost, DecliningAsksAgainAndTheRightButtonAgrees)
{
    Start({"0", false, false, "0"});
    UserAgreementWidget* agreement = host->Agreement();
    ASSERT_NE(agreement, nullptr);
    declineAnswer = 0;
    QTest::mouseClick(agreement->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(host->currentIndex(), 1);
    EXPECT_EQ(Setting("/User/agreement"), "0");
    declineAnswer = 2;
    QTest::mouseClick(agreement->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(Setting("/User/agreement"), "1");
    // No logo video in the folder: the sequence moves on at once.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return host->currentIndex() == 2; }, 1000));
}

TEST_F(ContentHost, SkipStopsTheVideoAndDropsTheButtonInTheSameRun)
{
    WithVideos();
    Start({"1", false, true, "0"});
    ImageColorButton* skip = host->SkipButton();
    ASSERT_NE(skip, nullptr);
    // The start-up video's player (the loading window makes its own only
    // when it first shows).
    QPointer<ScriptedPlayer> player = players.value(0);
    QPointer<ImageColorButton> watch(skip);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(host->currentIndex(), 2);
    EXPECT_EQ(host->SkipButton(), nullptr);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(host->StartFinished());
    ASSERT_FALSE(player.isNull());
    EXPECT_TRUE(player->commands.contains(WM_PLAYER_STOP));
}

TEST_F(ContentHost, SignInDuringTheVideoGoesStraightToTheOutOfClassPage)
{
    WithVideos();
    Start({"1", false, true, "0"});
    host->SetLoginState(1, QString());
    EXPECT_EQ(host->currentIndex(), 0);
    EXPECT_EQ(host->OutClass(), nullptr);
    EXPECT_TRUE(host->Loading()->CourseFrame());

    EndVideo();
    EXPECT_EQ(host->currentIndex(), 3);
    EXPECT_FALSE(PageWasShown(2));
    ASSERT_NE(host->OutClass(), nullptr);
    EXPECT_EQ(pages.loads, 1);
    // The sign-in view and the out-of-class page never exist together.
    EXPECT_FALSE(host->HasLoginPage());
    EXPECT_EQ(finished->count(), 1);

    // The main window's refreshes reach the page as their request types.
    host->RefreshOutClass(1);
    host->RefreshOutClass(0);
    EXPECT_EQ(pages.refreshes, (QList<int>{eUserRefresh, eNormalRefresh}));

    // Back after a sign-out: the page is released, sign-in shown again.
    host->ReturnToLoginPage();
    EXPECT_EQ(host->currentIndex(), 2);
    EXPECT_EQ(host->OutClass(), nullptr);
    EXPECT_EQ(pages.destroyed, 1);
    EXPECT_TRUE(host->HasLoginPage());
}

TEST_F(ContentHost, SignInOutcomes)
{
    struct Case
    {
        int state;
        bool duringVideo;
        int page;
        bool toast;
        bool loadingAsked;
    };
    const Case cases[] = {
        {1, false, 3, false, false},
        {0, false, 2, true, false},
        {-1, false, 2, false, false},
        // An incomplete form reported while the video plays: the loading
        // display is asked for once the sign-in page shows.
        {-1, true, 2, false, true},
        {0, true, 2, true, false},
    };
    WithVideos();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " during video " << c.duringVideo);
        Start({"1", false, false, "1"});
        QSignalSpy toasts(MainUIOperation::GetInstance(), &MainUIOperation::ShowToastMessageSignal);
        QSignalSpy loading(MainUIOperation::GetInstance(), &MainUIOperation::ShowLoadingStatusSignal);
        if (!c.duringVideo) {
            EndVideo();
            ASSERT_EQ(host->currentIndex(), 2);
        }
        host->SetLoginState(c.state, "notice text");
        if (c.duringVideo) {
            EXPECT_EQ(host->currentIndex(), 0);
            EndVideo();
        }
        EXPECT_EQ(host->currentIndex(), c.page);
        EXPECT_EQ(host->LoginStateValue(), c.state);
        ASSERT_EQ(toasts.count(), c.toast ? 1 : 0);
        if (c.toast) {
            EXPECT_EQ(toasts.at(0).at(0).toString(), "notice text");
            EXPECT_EQ(toasts.at(0).at(1).toInt(), 3000);
        }
        EXPECT_EQ(loading.count(), c.loadingAsked ? 1 : 0);
        EXPECT_EQ(host->Loading()->CourseFrame(), c.state >= 1);
        host.reset();
    }
}

TEST_F(ContentHost, MissingVideoEndsItsStepAtOnce)
{
    Start({"1", false, true, "0"});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return host->currentIndex() == 2; }, 1000));
    EXPECT_TRUE(host->StartFinished());
    EXPECT_EQ(Setting("/User/firstStart"), "1");
}

TEST_F(ContentHost, WebClassroom)
{
    WithVideos();
    Start({"1", false, false, "1"});
    EndVideo();
    host->SetLoginState(1, QString());
    ASSERT_EQ(host->currentIndex(), 3);
    QSignalSpy notices(MainUIOperation::GetInstance(), &MainUIOperation::SignalNoticeMainMessage);

    // A room is open: only the notice.
    room = true;
    host->OnEnterAgoraClassSlot("https://class.tavlo.test/1");
    EXPECT_EQ(host->WebClass(), nullptr);
    EXPECT_EQ(notices.count(), 1);
    room = false;

    // Closed by the user: the page refreshes with type 0.
    host->OnEnterAgoraClassSlot("https://class.tavlo.test/1");
    QPointer<AgoraClassWidget> window = host->WebClass();
    ASSERT_FALSE(window.isNull());
    bool inClass = false;
    emit MainCommonBridge::GetInstance()->SignalIsInAgoraClass(inClass);
    EXPECT_TRUE(inClass);
    host->OnEnterAgoraClassSlot("https://class.tavlo.test/2");
    EXPECT_EQ(host->WebClass(), window.data());
    window->close();
    EXPECT_EQ(host->WebClass(), nullptr);
    EXPECT_EQ(pages.refreshes, QList<int>{0});
    EXPECT_TRUE(testsupport::WaitFor([&]() { return window.isNull(); }, 1000));

    // Closed through the page or a sign-out: no refresh.
    host->OnEnterAgoraClassSlot("https://class.tavlo.test/3");
    ASSERT_NE(host->WebClass(), nullptr);
    host->OnCloseLastClassSlot();
    EXPECT_EQ(host->WebClass(), nullptr);
    EXPECT_EQ(pages.refreshes, QList<int>{0});

    // A hidden window is left alone.
    host->OnEnterAgoraClassSlot("https://class.tavlo.test/4");
    ASSERT_NE(host->WebClass(), nullptr);
    host->WebClass()->hide();
    host->ReturnToLoginPage();
    EXPECT_NE(host->WebClass(), nullptr);
    inClass = false;
    emit MainCommonBridge::GetInstance()->SignalIsInAgoraClass(inClass);
    EXPECT_TRUE(inClass);
    delete host->WebClass();
}

} // namespace
