// The main window's reactions to the sign-in states: the fixed order of the
// sign-in steps per role, the other states with and without an open class,
// the relay notice, the sign-out and the user switch.
#include "MainFrameFakes.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/RelayNotice.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SignInReactions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services = std::make_shared<fakes::Services>(calls);
        services->folder = testsupport::TempHome() + "/no-helpers";
        QDir().mkpath(services->folder);
        services->relay = testsupport::TempHome() + "/relay-" + QString::number(++s_relays);
        const MainFrameParts parts = fakes::Parts(calls, services);
        frame = std::make_unique<MainFrame>(1.0, QPoint(0, 0), parts);
        jobs = std::make_unique<WindowJobs>(*frame, parts);
        calls.list.clear();
    }
    void TearDown() override
    {
        jobs.reset();
        frame.reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    void State(QZLoginState state, const QString& notice = QString())
    {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(state,
                                                                                                     notice);
        QCoreApplication::processEvents();
    }

    static int s_relays;
    fakes::Calls calls;
    std::shared_ptr<fakes::Services> services;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<WindowJobs> jobs;
};
int SignInReactions::s_relays = 0;

} // namespace

TEST_F(SignInReactions, SignedInStepsRunInOrderForEachRoleStyle)
{
    const QStringList head = {"switch:network_probe",
                              "sysres(1)",
                              "crash.login",
                              "caption.SyncWindowMaxStatus",
                              "course.RequestCourseConfig",
                              "stack.OnLoginStateChanged(1,)",
                              "eye",
                              "caption.SetProtectEyesVisible(0)",
                              "update.CheckUpdate",
                              "caption.RequestVerBackOffer"};
    const QStringList tail = {"switch:qz_gpu_compositing", "caption.SetLoginState(1)", "devicecheck"};
    const QString cdn = "get:/midplatform_textbook/front/lesson/materials/domain_list";
    struct Case
    {
        int role;
        QString blackListOrBeauty;
        bool cdnList;
        bool timerRuns;
    };
    // The watch timer keeps running after a sign-out: teachers last.
    const Case cases[] = {
        {0, "caption.SetBeautyVisible(0)", true, false},
        {2, "caption.SetBeautyVisible(0)", false, false},
        {1, "get:/QzConf/getInitSetting", true, true},
    };
    for (const Case& c : cases) {
        calls.list.clear();
        fakes::User user(c.role);
        DataProvider::GetInstance()->SetUserSource(&user);
        State(QZ_LOGIN_SIGNED_IN);
        QStringList expected = head;
        expected << c.blackListOrBeauty << tail;
        if (c.cdnList) {
            expected << cdn;
        }
        EXPECT_EQ(calls.list, expected) << c.role;
        ASSERT_NE(jobs->SignIn().ConfigTimer(), nullptr);
        EXPECT_EQ(jobs->SignIn().ConfigTimer()->interval(), 14400000);
        EXPECT_EQ(jobs->SignIn().ConfigTimer()->isActive(), c.timerRuns) << c.role;
        // The system monitor and its watch timer only for teachers.
        EXPECT_EQ(jobs->Probes().WatchTimer() != nullptr && jobs->Probes().WatchTimer()->isActive(),
                  c.role == 1)
            << c.role;
        EXPECT_EQ(frame->TrayMenu()->actions().size(), 2);
        DataProvider::GetInstance()->SetUserSource(nullptr);
        State(QZ_LOGIN_SIGNED_OUT);
    }
    // A second sign-in replaced the timer: only one exists.
    QPointer<QTimer> timer = jobs->SignIn().ConfigTimer();
    fakes::User user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    State(QZ_LOGIN_SIGNED_IN);
    EXPECT_TRUE(timer.isNull());
    EXPECT_NE(jobs->SignIn().ConfigTimer(), nullptr);
}

TEST_F(SignInReactions, OtherStatesWithAndWithoutAClass)
{
    struct Case
    {
        QZLoginState state;
        bool room;
        QStringList expected;
        ClassCloseRoute::Next closeNext;
    };
    const QStringList signedOut = {"caption.SyncWindowMaxStatus", "caption.SetLoginState(0)",
                                   "stack.ShowLoginPage", "caption.HidePopups", "crash.logout"};
    constexpr ClassCloseRoute::Next kStays = ClassCloseRoute::Next::Timetable;
    const Case cases[] = {
        {QZ_LOGIN_INPUT_REFUSED,
         false,
         {"caption.SetLoginState(-1)", "stack.OnLoginStateChanged(-1,why)"},
         kStays},
        {QZ_LOGIN_WEB_FAILED,
         false,
         {"caption.SetLoginState(0)", "stack.OnLoginStateChanged(0,why)"},
         kStays},
        {QZ_LOGIN_SVC_FAILED, true, {"caption.SetLoginState(0)", "stack.OnLoginStateChanged(0,why)"}, kStays},
        {QZ_LOGIN_REMOVED_FROM_CLASS, false, {"caption.HidePopups"}, kStays},
        // The room closes; its close status is left for the room's end.
        {QZ_LOGIN_REMOVED_FROM_CLASS, true, {"room.CloseCurrentRoom", "caption.HidePopups"}, kStays},
        {QZ_LOGIN_SIGNED_OUT, false, QStringList{"sysres(0)", "logout"} + signedOut, kStays},
        {QZ_LOGIN_KICKED_BY_OTHER_DEVICE, true,
         QStringList{"sysres(0)", "room.CloseCurrentRoom", "logout"} + signedOut,
         ClassCloseRoute::Next::SignOut},
    };
    fakes::User user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    for (const Case& c : cases) {
        calls.list.clear();
        calls.room = c.room;
        jobs->ClassClose().Expect(ClassCloseRoute::Next::Timetable);
        State(c.state, "why");
        EXPECT_EQ(calls.list, c.expected) << int(c.state) << c.room;
        EXPECT_EQ(jobs->ClassClose().Pending(), c.closeNext) << int(c.state) << c.room;
    }
    EXPECT_EQ(jobs->Probes().DeviceScore(), -1);
    EXPECT_EQ(frame->TrayMenu()->actions().size(), 1);
}

TEST_F(SignInReactions, RelayIsToldOncePerUserAndAgainAfterItFailed)
{
    fakes::User user(1, 777);
    DataProvider::GetInstance()->SetUserSource(&user);
    // No relay service: a warning, nothing remembered.
    jobs->SignIn().NotifyServiceUserChanged();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !jobs->SignIn().RelayNoticeRunning(); }));
    EXPECT_EQ(jobs->SignIn().LastNotifiedUser(), 0u);
    QString uid;
    IniManager::GetConfigIniValue("/UserInfo/uid", QString(), uid);
    EXPECT_EQ(uid, "777");

    QLocalServer relay;
    ASSERT_TRUE(relay.listen(services->relay));
    QByteArray received;
    QObject::connect(&relay, &QLocalServer::newConnection, [&]() {
        QLocalSocket* socket = relay.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [&, socket]() { received += socket->readAll(); });
    });
    // Failures are retried at the next sign-in.
    const quint64 expectedUid = user.GetQZUser()->GetUID();
    jobs->SignIn().NotifyServiceUserChanged();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !jobs->SignIn().RelayNoticeRunning(); }));
    ASSERT_EQ(jobs->SignIn().LastNotifiedUser(), expectedUid);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return received.endsWith('|'); }));
    EXPECT_EQ(received, QByteArray(R"({"command":"user_changed"}|)"));

    // The same user again: no second connection.
    int connections = 0;
    QObject::connect(&relay, &QLocalServer::newConnection, [&]() { ++connections; });
    jobs->SignIn().NotifyServiceUserChanged();
    EXPECT_TRUE(testsupport::StaysFalse([&]() { return connections > 0; }, 300));
}

TEST(RelayNotice, NeverBlocksTheCaller)
{
    // A server that accepts but never reads still gets the notice written
    // from the event loop; the caller returns at once either way.
    const QString name = testsupport::TempHome() + "/relay-silent";
    QLocalServer server;
    ASSERT_TRUE(server.listen(name));
    bool done = false;
    bool written = false;
    QElapsedTimer clock;
    clock.start();
    RelayNotice::Send(name, [&](bool ok, const QString&) {
        done = true;
        written = ok;
    });
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return done; }));
    EXPECT_TRUE(written);

    done = false;
    RelayNotice::Send(testsupport::TempHome() + "/relay-none", [&](bool ok, const QString&) {
        done = true;
        written = ok;
    });
    EXPECT_TRUE(testsupport::WaitFor([&]() { return done; }));
    EXPECT_FALSE(written);
}

TEST_F(SignInReactions, SignOutAndUserSwitch)
{
    fakes::User user(1);
    DataProvider::GetInstance()->SetUserSource(&user);
    struct Case
    {
        bool room;
        int answer;
        QString asked;
        QStringList expected;
    };
    const Case cases[] = {
        {false, 0, "#TIP_SWITCH_USER_PROGRAM", {}},
        {false, 2, "#TIP_SWITCH_USER_PROGRAM", {"logout", "caption.HidePopups"}},
        // In class the room closes first; the sign-out follows its end.
        {true, 2, "#TIP_SWITCH_USER_IN_CLASS_PROGRAM", {"room.CloseCurrentRoom", "caption.HidePopups"}},
    };
    for (const Case& c : cases) {
        calls.list.clear();
        calls.asked.clear();
        calls.room = c.room;
        calls.askAnswer = c.answer;
        jobs->ClassClose().Expect(ClassCloseRoute::Next::Timetable);
        frame->SwitchAccountAction()->trigger();
        EXPECT_EQ(calls.asked, QStringList{c.asked});
        EXPECT_EQ(calls.list, c.expected) << c.room << c.answer;
        EXPECT_EQ(jobs->ClassClose().Pending(), c.room && c.answer == 2 ? ClassCloseRoute::Next::SignOut
                                                                        : ClassCloseRoute::Next::Timetable);
        if (c.answer == 2) {
            EXPECT_EQ(jobs->Probes().DeviceScore(), -1);
            EXPECT_FALSE(jobs->Availability().VideoFinished());
        }
    }
}

TEST_F(SignInReactions, UpdateResultAsksForTheDeviceCheckOnlyWhenShown)
{
    for (const auto& [show, recruit, expected] : {std::tuple<bool, bool, QStringList>{false, false, {}},
                                                  {true, false, {"devicecheck.update(0)"}},
                                                  {true, true, {"devicecheck.update(1)"}}}) {
        calls.list.clear();
        DataProvider::GetInstance()->SetIsRecruit(recruit);
        jobs->Probes().OnUpdateRes(show);
        EXPECT_EQ(calls.list, expected) << show << recruit;
    }
    DataProvider::GetInstance()->SetIsRecruit(false);
}
