// The main window with fake pieces: its size, tray, dragging, the messages
// a second start or the player hands over, the close rule, a forced close,
// the loading layer, and the jobs beside it (the class-close route, the
// entry time-outs, the pushed notices).
#include "ClientTestSupport.h"
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "crash/CrashManager.h"
#include "crashtrap/CrashTrap.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "mainframe/EnterTimeoutNotices.h"
#include "mainframe/MainFrame.h"
#include "mainframe/PushedNotices.h"
#include "mainframe/WindowJobs.h"
#include "records/IQZCourse.h"
#include "records/QZUser.h"
#include "testsupport/TestEnv.h"
#include "ui/BrowserCallClient.h"
#include "ui/LaunchPayloads.h"
#include "ui/MainUIOperation.h"
#include "utils/ProcessUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Every fake writes what the window asks of it into one shared Record, and the same Record holds
// the answers the fakes give back. A test sets the answers, drives the window or its jobs by
// calls, events or bus signals, then reads the counts and lists. FakeParts ties the fakes to the
// Record, and the MainFrameTest fixture builds the window, its jobs and the launch hand-over on
// top. Users, courses and bus signals go through process-wide singletons, so what a test puts
// there can outlast its window.
struct Record
{
    // Read afresh at each HasRoomController call, so a test can open or end a class between two
    // steps without rebuilding the window.
    bool room = false;
    int closeRoom = 0;
    QList<bool> player;
    int asked = 0;
    // What the close question returns: the tests use 0 for cancelled and 2 for confirmed.
    int answer = 0;
    // One entry per call, in the order event, action, op, course, style, all widened to quint64 so
    // that a whole entry compares as one list.
    QList<QList<quint64>> eventLogs;
    QList<int> exits;
    // Sampled inside the fake exit, because the order matters: the pipe has to be closed before
    // the exit, not merely by the end of the test.
    bool pipeAtExit = false;
    int quits = 0;
    bool tray = true;
    bool captionEnabled = true;
    bool loading = false;
    // Starts at a value no test passes, so reading 0 later proves that HideLoading ran with 0.
    int hideInterval = -99;
    int refreshes = 0;
    int logouts = 0;
    int forceAnswer = 0;
    // Plain messages and force-close questions share this list in call order; the questions carry
    // the prefix "ask:".
    QStringList messages;
    // FakeParts fills neither this list nor the toasts: the tests that need them pass their own
    // lambdas.
    QStringList notices;
    QStringList toasts;
};

class FakeCaption : public CaptionBarBase
{
public:
    FakeCaption(Record& r, QWidget* parent) : CaptionBarBase(parent), m_r(r) {}
    void SetButtonsEnabled(bool enabled) override { m_r.captionEnabled = enabled; }
    void UpdateMaxButtons() override {}

private:
    // A reference, not a copy: the Record must outlive the widget, and assigning a fresh Record to
    // the same object resets it without breaking the link.
    Record& m_r;
};

class FakeStack : public ContentStackBase
{
public:
    FakeStack(Record& r, QWidget* parent) : ContentStackBase(parent), m_r(r) {}
    void ShowLoading() override { m_r.loading = true; }
    void HideLoading(int intervalMs) override
    {
        m_r.hideInterval = intervalMs;
        m_r.loading = false;
    }
    void NotifyMainFrameEvent(bool) override {}
    void RefreshOutClass(int) override { ++m_r.refreshes; }

private:
    Record& m_r;
};

class FakeRoom : public IRoomHolder
{
public:
    explicit FakeRoom(Record& r) : m_r(r) {}
    bool HasRoomController() const override { return m_r.room; }
    void CloseCurrentRoom() override { ++m_r.closeRoom; }
    void SetPlayerStatus(bool running) override { m_r.player.append(running); }

private:
    Record& m_r;
};

// The lambdas capture the Record by reference, so it must outlive the returned parts and all their
// copies. Nothing here touches the real process, tray or server: each effect becomes an entry, a
// count or a canned answer.
MainFrameParts FakeParts(Record& r)
{
    MainFrameParts parts;
    parts.makeCaptionBar = [&r](QWidget*, QWidget* parent) { return new FakeCaption(r, parent); };
    parts.makeContentStack = [&r](QWidget* parent) { return new FakeStack(r, parent); };
    // Made once per FakeParts call, unlike the caption bar and the stack, which are made when the
    // window asks. Copies of the same parts therefore share one room.
    parts.room = std::make_shared<FakeRoom>(r);
    parts.ask = [&r](const QString&, const QString&, const QString&, const QString&) {
        ++r.asked;
        return r.answer;
    };
    parts.eventLog = [&r](int event, int action, quint64 op, quint64 course, int style) {
        r.eventLogs.append({quint64(event), quint64(action), op, course, quint64(style)});
    };
    // Unlike a real exit this returns, so the calling code runs on and the test can look at what
    // was done before it.
    parts.exitProcess = [&r](int code) {
        r.exits.append(code);
        r.pipeAtExit = CrashTrap::Instance().GetClient() != nullptr;
    };
    parts.quitApplication = [&r]() { ++r.quits; };
    parts.trayAvailable = [&r]() { return r.tray; };
    parts.logoutServer = [&r]() { ++r.logouts; };
    parts.showMessage = [&r](const QString&, const QString& text) { r.messages.append(text); };
    parts.askForceClose = [&r](const QString&, const QString&, const QString& text) {
        r.messages.append("ask:" + text);
        return r.forceAnswer;
    };
    return parts;
}

// Signs a user in for the code that asks DataProvider. The user is a member and is handed out by
// address, so the pointer is good only while this object lives.
class UserSource : public IQZUserSource
{
public:
    explicit UserSource(int roleStyle)
    {
        // Only the role style varies between tests; the other fields are fixed so that they can be
        // compared or ignored.
        m_user.ParseUserInfo(QJsonObject{{"nickName", "t"},
                                         {"userImg", ""},
                                         {"type", "tea"},
                                         {"chatToken", "token"},
                                         {"relId", 10001},
                                         {"roleStyle", roleStyle},
                                         {"loginName", "teacher1"}});
    }
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }

private:
    QZUser m_user;
};

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One set of parts goes to both the window and its jobs, so both see the same fake room
        // and write to the same Record.
        const MainFrameParts parts = FakeParts(r);
        frame = std::make_unique<MainFrame>(1.0, QPoint(10, 50), parts);
        // Wired to the window as the session wires it.
        jobs = std::make_unique<WindowJobs>(*frame, parts);
        // A guarded pointer, because the launch object outlives the window in TearDown: once the
        // window is deleted it reads null and the callbacks below do nothing.
        QPointer<MainFrame> window(frame.get());
        LaunchPayloads::Window launchWindow;
        launchWindow.toFront = [window] {
            if (window) {
                window->ToFront();
            }
        };
        // A window that is gone counts as closing, so a late hand-over is treated the same way in
        // both cases.
        launchWindow.closing = [window] { return !window || window->IsClosing(); };
        launch = std::make_unique<LaunchPayloads>(launchWindow);
        // The client is the context object, so Qt drops the connection when the client is
        // destroyed, and the raw pointer in the lambda is not used after that.
        QObject::connect(&jobs->SignIn(), &SignInFlow::HeldRequestsDue, &launch->Client(),
                         [l = launch.get()] { l->ReplayHeld(); });
        launch->Client().SetLinkNotice([this](const QString& text) { told << text; });
    }
    // The jobs were built on a reference to the window, so they go first. The launch object can go
    // last because it only holds a guarded pointer.
    void TearDown() override
    {
        jobs.reset();
        frame.reset();
        launch.reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    // Declared before the window and the jobs so that it is destroyed after them; the fakes inside
    // keep references to it.
    Record r;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<WindowJobs> jobs;
    std::unique_ptr<LaunchPayloads> launch;
    // What the browser-call client told the user of a link not opened.
    QStringList told;
};

// Delivers the event synchronously to the given widget, past any hit test, so the result can be
// checked on the next line. The left button is reported as held for a release too.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local)
{
    QMouseEvent event(type, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST_F(MainFrameTest, SizeTrayAndDragging)
{
    EXPECT_EQ(frame->size(), QSize(1002, 667));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tavlo"));
    EXPECT_EQ(DataProvider::GetInstance()->GetMainObject(), frame.get());
    // The factor is 896 / 1012, about 0.885. 1002 times that is about 887, the expected width. 667
    // times it is about 590.5, so the expected 595 shows that the height does not follow the plain
    // factor.
    MainFrame small(56.0 * 16 / 1012, QPoint(56, 1), FakeParts(r));
    EXPECT_EQ(small.size(), QSize(887, 595));

    // The switch-account entry only while somebody is signed in.
    ASSERT_NE(frame->TrayMenu(), nullptr);
    EXPECT_EQ(frame->TrayMenu()->actions(), QList<QAction*>{frame->QuitAction()});
    frame->UpdateTrayMenu(true);
    // The repeat is deliberate: a second sign-in notice must not add the switch-account entry
    // twice.
    frame->UpdateTrayMenu(true);
    EXPECT_EQ(frame->TrayMenu()->actions(),
              (QList<QAction*>{frame->SwitchAccountAction(), frame->QuitAction()}));
    frame->UpdateTrayMenu(false);
    EXPECT_EQ(frame->TrayMenu()->actions(), QList<QAction*>{frame->QuitAction()});

    // 40 is the last row that starts a drag and 41 the first that does not. The release ends each
    // pass, so a drag from one row cannot be mistaken for a drag from the next.
    for (const auto& [y, drags] : {std::pair<int, bool>{40, true}, {41, false}, {5, true}}) {
        SendMouse(frame.get(), QEvent::MouseButtonPress, QPoint(100, y));
        EXPECT_EQ(frame->IsDragging(), drags) << y;
        SendMouse(frame.get(), QEvent::MouseButtonRelease, QPoint(100, y));
    }
}

TEST_F(MainFrameTest, SignInOnTheBusFillsTheTrayMenuAndReplaysAHeldRequest)
{
    launch->Take(QStringLiteral("QUJD"));
    // Nobody is signed in yet, so the link is kept instead of being read.
    ASSERT_TRUE(launch->Client().IsPending());
    // The held link is read for the user who signed in.
    UserSource user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_SIGNED_IN, QString());
    // Polled, so it holds whether the menu changes during the emit or in a later turn of the event
    // loop. Two entries mean switch account and quit; one means quit alone.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return frame->TrayMenu()->actions().size() == 2; }));
    EXPECT_FALSE(launch->Client().IsPending());
    // The held link ("ABC", no class in it) is told as damaged once replayed.
    EXPECT_EQ(told.size(), 1);
    emit bus->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_SIGNED_OUT, QString());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return frame->TrayMenu()->actions().size() == 1; }));

    // Disconnected with the jobs, which end before the window: a later
    // sign-in reaches nothing.
    jobs.reset();
    frame.reset();
    // Nothing is checked after this: the test passes if the signal finds no receiver that still
    // points at the deleted window.
    emit bus->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_SIGNED_IN, QString());
}

TEST_F(MainFrameTest, ActivationIsIgnoredWhileClosingARoomOrClosing)
{
    frame->OnActivateMessage();
    EXPECT_TRUE(frame->isVisible());
    frame->hide();
    // A class being closed from the caption bar is enough to ignore an activation, although the
    // window itself is not closing.
    jobs->ClassClose().Expect(ClassCloseRoute::Next::CaptionClose);
    frame->OnActivateMessage();
    EXPECT_FALSE(frame->isVisible());

    // Back to the ordinary route, so that the closing window is the only reason left for ignoring
    // what follows.
    jobs->ClassClose().Expect(ClassCloseRoute::Next::Timetable);
    frame->close();
    ASSERT_TRUE(frame->IsClosing());
    frame->OnActivateMessage();
    launch->HandOver(QStringLiteral("QUJD"));
    EXPECT_FALSE(frame->isVisible());
    // A link that arrives while the window closes is dropped, not held for a sign-in that will not
    // come.
    EXPECT_FALSE(launch->Client().IsPending());
}

TEST_F(MainFrameTest, PayloadMessageShowsTheWindowAndHoldsTheRequestUntilSignIn)
{
    launch->HandOver(QStringLiteral("QUJD"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(launch->Client().IsPending());
}

// A start without a link, or a second start's empty one, is no request:
// nothing held, and the sign-in tells nobody of a damaged link (the client
// itself does tell, for an empty text handed to it).
TEST_F(MainFrameTest, AnEmptyPayloadIsNoRequestBeforeOrAfterSignIn)
{
    launch->Take(QString());
    launch->HandOver(QString());
    EXPECT_FALSE(launch->Client().IsPending());
    UserSource user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(
        QZ_LOGIN_SIGNED_IN, QString());
    // Waiting for the menu shows that the sign-in has been handled; without it the empty list
    // below could simply mean that nothing had run yet.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return frame->TrayMenu()->actions().size() == 2; }));
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();

    // Signed in, a link is read at once: an empty one still tells nothing.
    launch->Take(QString());
    launch->HandOver(QString());
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    // The counter-check: a link with content is told at once, so the empty list above is not due
    // to a notice that never works.
    launch->HandOver(QStringLiteral("QUJD"));
    EXPECT_EQ(told.size(), 1);
}

// A student's window hides while the class is open; a late show (the
// sign-in's loading layer ends after the class opened and maximises the
// window, a second start's hand-over) leaves it hidden, under no class
// window, and its maximise shows when the class ends.
TEST_F(MainFrameTest, AStudentsHiddenWindowIsShownByNothingWhileTheClassIsOpen)
{
    DataProvider* data = DataProvider::GetInstance();
    frame->hide();
    // The flag lives in the process-wide DataProvider, so it has to be set back before the test
    // ends or later windows would stay hidden.
    data->SetCanShowMainFrame(false);
    // showMaximized stands last so that the maximised state checked at the end is the latest one
    // asked for.
    const std::vector<std::pair<const char*, std::function<void()>>> shows{
        {"show", [&]() { frame->show(); }},
        {"showNormal", [&]() { frame->showNormal(); }},
        {"activation", [&]() { frame->OnActivateMessage(); }},
        {"payload", [&]() { launch->HandOver(QStringLiteral("QUJD")); }},
        {"showMaximized", [&]() { frame->showMaximized(); }},
    };
    for (const auto& [name, show] : shows) {
        show();
        // Gives a show that was queued for later its chance to run before the window is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(frame->isVisible()) << name;
    }
    data->SetCanShowMainFrame(true);
    frame->show();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
}

TEST_F(MainFrameTest, PlayerMessagesActOnlyForTeacherRoleStyles)
{
    // The player's log entries are expected to carry the id and style of this course.
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    ASSERT_FALSE(course.isNull());
    // Role styles 1, 4 and 7 act, the others do not. The last one must be a role that does not
    // act: the checks after the loop expect the player list to be still empty.
    for (const auto& [role, acts] :
         {std::pair<int, bool>{1, true}, {4, true}, {7, true}, {6, false}, {126, false}, {0, false}}) {
        Record fresh;
        r = fresh;
        UserSource user(role);
        DataProvider::GetInstance()->SetUserSource(&user);
        bool bigVideo = false;
        // The receiver writes to a local of this pass while the sender is a singleton, so the
        // connection has to be cut before the pass ends.
        auto c = QObject::connect(MainCommonBridge::GetInstance(),
                                  &MainCommonBridge::SignalSetTeacherBigVideoStatus,
                                  [&](const bool& on) { bigVideo = on; });
        jobs->Player().OnPlayerMessage(true);
        EXPECT_EQ(bigVideo, acts) << role;
        jobs->Player().OnPlayerMessage(false);
        QObject::disconnect(c);
        EXPECT_EQ(r.player, acts ? (QList<bool>{true, false}) : QList<bool>{}) << role;
        // An assertion that stops the test, because the entries are indexed below.
        ASSERT_EQ(r.eventLogs.size(), acts ? 2 : 0) << role;
        if (acts) {
            EXPECT_EQ(r.eventLogs[0],
                      (QList<quint64>{41, 1, user.GetQZUser()->GetUID(), quint64(course->GetCourseId()),
                                      quint64(course->GetCourseStyle())}));
            // Field 1 is the action: 1 when the player starts, 2 when it stops.
            EXPECT_EQ(r.eventLogs[1][1], 2u);
        }
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    // Without a signed-in user nothing happens.
    jobs->Player().OnPlayerMessage(true);
    EXPECT_TRUE(r.player.isEmpty());
    // Nor while the window closes.
    UserSource teacher(1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    frame->close();
    ASSERT_TRUE(frame->IsClosing());
    jobs->Player().OnPlayerMessage(true);
    EXPECT_TRUE(r.player.isEmpty());
    DataProvider::GetInstance()->SetUserSource(nullptr);
}

TEST_F(MainFrameTest, CloseAsksOnlyWithARoom)
{
    struct Case
    {
        bool room;
        int answer;
        int asked;
        bool closing;
        int closeRoom;
        bool accepted;
    };
    const Case cases[] = {
        {false, 0, 0, true, 0, true},  // no class: no question, the program ends
        {true, 0, 1, false, 0, false}, // cancelled: everything stays
        {true, 2, 1, true, 1, false},  // confirmed: the room closes first
    };
    for (const Case& c : cases) {
        Record fresh;
        r = fresh;
        r.room = c.room;
        r.answer = c.answer;
        // Each case needs its own window, because a close that went through cannot be undone.
        MainFrame window(1.0, QPoint(0, 0), FakeParts(r));
        QSignalSpy ending(&window, &MainFrame::ProgramEnding);
        QCloseEvent event;
        // Sent by hand instead of through close() so that the event can be read afterwards. It
        // starts out accepted, so false means that the window refused it. In the confirmed case
        // the window is closing and the room was told to close, yet the event is refused and
        // nothing quits: the end waits for the room.
        QApplication::sendEvent(&window, &event);
        EXPECT_EQ(r.asked, c.asked);
        EXPECT_EQ(window.IsClosing(), c.closing);
        EXPECT_EQ(r.closeRoom, c.closeRoom);
        EXPECT_EQ(event.isAccepted(), c.accepted);
        EXPECT_EQ(r.quits, c.accepted ? 1 : 0);
        EXPECT_EQ(ending.count(), c.accepted ? 1 : 0);
    }
}

TEST_F(MainFrameTest, AStopFromTheSystemClosesTheClassWithoutAskingAndEndsEvenIfTheRoomHangs)
{
    r.room = true;
    frame->StopFromSystem();
    EXPECT_EQ(r.asked, 0);
    EXPECT_EQ(r.closeRoom, 1);
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_TRUE(r.exits.isEmpty());

    // The room never reports its end: the close time-out ends the program.
    jobs->ClassClose().OnCloseTimedOut();
    EXPECT_EQ(r.exits, QList<int>{0});
}

TEST_F(MainFrameTest, ForcedCloseSkipsTheQuestionAndEndsOnlyItsHelpers)
{
    r.room = true;
    const QString sleeper = clienttest::UniqueSleeper();
    QProcess helper;
    helper.start(sleeper, {QStringLiteral("30")});
    ASSERT_TRUE(helper.waitForStarted(testsupport::Patience(30000))) << helper.errorString().toStdString();
    QProcess stranger;
    stranger.start(sleeper, {QStringLiteral("31")});
    ASSERT_TRUE(stranger.waitForStarted(testsupport::Patience(30000)))
        << stranger.errorString().toStdString();
    // Both processes run the same program, but only this id is registered. The stranger still
    // running at the end shows that helpers are ended by process id and not by program name.
    HelperProcesses::Register(sleeper, helper.processId());

    // The pipe to the report program and its running notice, as a client
    // has them from its first paint on.
    CrashTrap& trap = CrashTrap::Instance();
    ASSERT_TRUE(trap.StartClient(QString(), 0));
    EXPECT_TRUE(trap.NotifyQZReportBoot());

    frame->ForceClose();
    EXPECT_EQ(r.asked, 0);
    // Unlike a stop from the system, a forced close does not even tell the room to close.
    EXPECT_EQ(r.closeRoom, 0);
    EXPECT_EQ(r.exits, QList<int>{0});
    // The exit skips every exit handler: what runs of ours ends before it.
    EXPECT_FALSE(r.pipeAtExit) << "the pipe to the report program was still open at the exit";
    EXPECT_TRUE(testsupport::Ended(helper, 3000));
    EXPECT_EQ(stranger.state(), QProcess::Running);
}

TEST_F(MainFrameTest, MinimiseToTrayHidesOnlyWithATrayAndNoRoom)
{
    for (const auto& [tray, room, hidden] :
         {std::tuple<bool, bool, bool>{true, false, true}, {false, false, false}, {true, true, false}}) {
        r.tray = tray;
        r.room = room;
        // Undoes the hiding or minimising of the pass before.
        frame->showNormal();
        frame->OnMinimizeToTraySlot();
        EXPECT_EQ(frame->isHidden(), hidden) << tray << room;
        // When hiding is refused, for want of a tray or because of an open class, the window is
        // minimised instead, so the click always has an effect.
        EXPECT_EQ(frame->isMinimized(), !hidden) << tray << room;
    }
}

TEST_F(MainFrameTest, LoadingLayerAndCaptionButtons)
{
    MainUIOperation::GetInstance()->ShowLoadingStatus();
    EXPECT_TRUE(r.loading);
    EXPECT_FALSE(r.captionEnabled);
    MainUIOperation::GetInstance()->HideLoadingStatus(0);
    EXPECT_FALSE(r.loading);
    EXPECT_EQ(r.hideInterval, 0);
    EXPECT_TRUE(r.captionEnabled);
    // The signal must lead to the same layer as the direct call; the layer was hidden just before,
    // so true can only come from here.
    emit MainCommonBridge::GetInstance()->ShowLoadingStatusSignal();
    EXPECT_TRUE(r.loading);
}

TEST(CrashHost, AnswersAndRateLimitsReportRestarts)
{
    CrashManager* crash = CrashManager::GetInstance();
    QString uid;
    crash->GetUserId(uid);
    // Has to be read before the id is set below: without a user the answer is "0", not an empty
    // text.
    EXPECT_EQ(uid, QStringLiteral("0"));
    crash->SetUserId(1234567890123ULL);
    // Larger than 32 bits can hold, so an id cut short on the way would show.
    crash->GetUserId(uid);
    EXPECT_EQ(uid, QStringLiteral("1234567890123"));
    QString name = QStringLiteral("x"), password;
    bool allowed = false;
    crash->GetRestartInfo(name, password, allowed);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(CrashManager::DumpName(4242, QStringLiteral("5.2.0.16")),
              QStringLiteral("QZClient_4242_5.2.0.16"));

    int starts = 0;
    crash->SetReportStarter([&](const QString& parameters) {
        EXPECT_EQ(parameters, QStringLiteral("/mode=server"));
        ++starts;
        return true;
    });
    // After the start the instance made (the report program beside this
    // test may have started).
    const qint64 t = QDateTime::currentMSecsSinceEpoch() + CrashManager::kReportRestartMinMs;
    // The time is passed in, so nothing waits. The start at t is allowed, t + 10 and t + minimum -
    // 1 are refused, and t + minimum is allowed: the limit itself counts as late enough, and
    // refused tries do not push it back.
    EXPECT_TRUE(crash->RestartReport(t));
    EXPECT_FALSE(crash->RestartReport(t + 10));
    EXPECT_FALSE(crash->RestartReport(t + CrashManager::kReportRestartMinMs - 1));
    EXPECT_TRUE(crash->RestartReport(t + CrashManager::kReportRestartMinMs));
    EXPECT_EQ(starts, 2);
}

TEST_F(MainFrameTest, CloseStatusActsOnRoomEndAndTimeOutInEitherOrder)
{
    // Sign-out pending: whichever comes first signs out, the other refreshes.
    for (bool timeoutFirst : {true, false}) {
        r.logouts = 0;
        r.refreshes = 0;
        // The first event to arrive uses up the pending sign-out and puts the route back to
        // Timetable; the second then finds the ordinary route and refreshes. So each order gives
        // one sign-out and one refresh.
        jobs->ClassClose().Expect(ClassCloseRoute::Next::SignOut);
        if (timeoutFirst) {
            jobs->ClassClose().OnCloseTimedOut();
            jobs->ClassClose().OnRoomEnded();
        } else {
            jobs->ClassClose().OnRoomEnded();
            jobs->ClassClose().OnCloseTimedOut();
        }
        EXPECT_EQ(r.logouts, 1) << timeoutFirst;
        EXPECT_EQ(r.refreshes, 1) << timeoutFirst;
        EXPECT_EQ(jobs->ClassClose().Pending(), ClassCloseRoute::Next::Timetable) << timeoutFirst;
    }
    // Closing by the caption bar: the room's end only logs; the time-out
    // refreshes. Closing the program: the time-out does nothing.
    r.refreshes = 0;
    jobs->ClassClose().Expect(ClassCloseRoute::Next::CaptionClose);
    // Set first so that the check below can see the room's end clear it, even on the route that
    // refreshes nothing.
    DataProvider::GetInstance()->SetBrowserCallClient(true);
    jobs->ClassClose().OnRoomEnded();
    EXPECT_EQ(r.refreshes, 0);
    EXPECT_EQ(jobs->ClassClose().Pending(), ClassCloseRoute::Next::CaptionClose);
    EXPECT_FALSE(DataProvider::GetInstance()->GetBrowserCallClient());
    jobs->ClassClose().OnCloseTimedOut();
    EXPECT_EQ(r.refreshes, 1);
    jobs->ClassClose().Expect(ClassCloseRoute::Next::ProgramEnd);
    jobs->ClassClose().OnCloseTimedOut();
    EXPECT_EQ(jobs->ClassClose().Pending(), ClassCloseRoute::Next::ProgramEnd);
    EXPECT_EQ(r.refreshes, 1);
    // Still the one sign-out from the last pass of the loop; neither of the two other routes added
    // any.
    EXPECT_EQ(r.logouts, 1);
}

TEST_F(MainFrameTest, CancellingTheInClassCloseResetsTheStatus)
{
    frame->show();
    r.room = true;
    r.answer = 0;
    emit frame->CaptionBar()->emitCloseMainWnd();
    EXPECT_EQ(r.asked, 1);
    EXPECT_TRUE(frame->isVisible());
    // The cancelled close must not leave its route pending, or the room's later end would skip the
    // refresh and activations would stay ignored.
    EXPECT_EQ(jobs->ClassClose().Pending(), ClassCloseRoute::Next::Timetable);
    // The room ends later: the out-of-class page is refreshed as usual.
    jobs->ClassClose().OnRoomEnded();
    EXPECT_EQ(r.refreshes, 1);

    // Confirmed: closing the program, the room is closed first.
    r.answer = 2;
    emit frame->CaptionBar()->emitCloseMainWnd();
    EXPECT_EQ(jobs->ClassClose().Pending(), ClassCloseRoute::Next::ProgramEnd);
    // The count covers both attempts, so it also shows that the cancelled one left the room alone.
    EXPECT_EQ(r.closeRoom, 1);
}

TEST_F(MainFrameTest, EnterTimeoutsToastAndLogOnlyWithAUser)
{
    const EnterTimeoutNotices notices(EnterTimeoutNotices::Effects{
        [this](const QString& text) { r.toasts.append(text); }, FakeParts(r).eventLog});
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // Without a user the toast is still shown, but there is no id to log, so no entry is written.
    emit bus->signal_IServiceQZRoomCallback_OnEnterRoomTimeout(7);
    EXPECT_EQ(r.toasts.size(), 1);
    EXPECT_TRUE(r.eventLogs.isEmpty());
    UserSource user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    emit bus->signal_IServiceQZRoomCallback_OnEnterRoomTimeout(7);
    emit bus->signal_IServiceQZRoomCallback_OnSvcEnterClassTimeout(3);
    EXPECT_EQ(r.toasts, QStringList({"#ENTER_ROOM_TIMEOUT", "#ENTER_ROOM_TIMEOUT", "#ENTER_ROOM_FAILED"}));
    ASSERT_EQ(r.eventLogs.size(), 2);
    // The room time-out logs 9041 and the class time-out 9040; course and style are 0 here.
    EXPECT_EQ(r.eventLogs.at(0), (QList<quint64>{9041, 0, user.GetQZUser()->GetUID(), 0, 0}));
    EXPECT_EQ(r.eventLogs.at(1).first(), 9040u);
}

TEST_F(MainFrameTest, PushedNoticesArePlainTextAndPlacedByType)
{
    // Both languages carry the same text, so the result does not depend on the language in use.
    const QString json = QStringLiteral(
        R"({"enTitle":"<b>Hi</b>","enSummary":"a & b","cnTitle":"<b>Hi</b>","cnSummary":"a & b"})");
    const PushedNotices notices([this](const QString& title, const QString& text, bool centred) {
        r.notices.append(QStringLiteral("%1|%2|%3").arg(title, text).arg(centred ? "centre" : "corner"));
    });
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(16, json);
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(17, json);
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(18, json);
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(16, QString());
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(16, QStringLiteral("[1,2]"));
    // Five messages give two notices. The last two hold no JSON object to take a title from: one
    // is empty, the other an array.
    ASSERT_EQ(r.notices.size(), 2);
    EXPECT_TRUE(r.notices.at(0).endsWith("|centre"));
    EXPECT_TRUE(r.notices.at(1).endsWith("|corner"));
    // Markup is shown as text, never rendered.
    EXPECT_TRUE(r.notices.at(0).contains("&lt;b&gt;Hi&lt;/b&gt;")) << r.notices.at(0).toStdString();
    EXPECT_TRUE(r.notices.at(0).contains("a &amp; b"));
}

TEST_F(MainFrameTest, MainMessagesAndTheForceCloseQuestion)
{
    // The window is never named here: the singleton has to reach it through the connections made
    // when it was built.
    MainUIOperation::GetInstance()->NoticeMainMessage(QStringLiteral("busy"));
    EXPECT_EQ(r.messages, QStringList({"busy"}));
    r.forceAnswer = 0;
    MainUIOperation::GetInstance()->NoticeMainMessageForceClose(QStringLiteral("restart"));
    EXPECT_TRUE(r.exits.isEmpty());
    r.forceAnswer = 2;
    MainUIOperation::GetInstance()->NoticeMainMessageForceClose(QStringLiteral("restart"));
    EXPECT_EQ(r.exits.size(), 1);
    // One plain message and two questions: the declined question is recorded as well, though only
    // the confirmed one led to an exit.
    EXPECT_EQ(r.messages.size(), 3);
}
