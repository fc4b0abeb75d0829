// CrashTrap's notices to the report program, read back field by field from
// a real pipe server process, and its pipe client's heartbeat.
#include "CrashTexts.h"
#include "PipeClient.h"
#include "ServerPeer.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "crashtrap/CrashTrap.h"
#include "log/LogManager.h"
#include "records/QZCourse.h"
#include "utils/TimeUtils.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A course with just the two values a room notice carries. The end time is in seconds since 1970,
// while the notice has 100 ns units: 1700000000 goes out as 17000000000000000.
class Course : public QZCourse
{
public:
    Course(quint64 key, qint64 endSeconds)
    {
        m_courseKey = key;
        m_endTime = endSeconds;
    }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
};

class Host : public IHostInfoCallback
{
public:
    // Atomic because the client's thread counts while the test's thread polls.
    std::atomic<int> serverDead{0};
    void GetRestartInfo(QString&, QString&, bool&) override {}
    void GetUserId(QString&) override {}
    void GetEnterClassroom(QString&) override {}
    void OnServerDead() override { ++serverDead; }
};

// The default "(none)" tells a key that was never written from one written as "0".
QString Setting(const QString& key)
{
    QString value;
    IniManager::GetSubConfigIniValue(QStringLiteral("QZReport/") + key, QStringLiteral("(none)"), value);
    return value;
}

QString MainLog()
{
    // Log lines are queued for a writer thread; without the flush a line just logged could be
    // missing from the file.
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(LogManager::LOG_MAIN));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

qint64 Now100Ns()
{
    // One millisecond is 10000 units of 100 ns. The cast comes first so that the product is formed
    // in 64 bits.
    return static_cast<qint64>(TimeUtils::GetInstance()->GetCurrentCRTMSecond()) * 10000;
}

TEST(CrashTrapTexts, UserIdAndRestartTextChecks)
{
    // An empty answer becomes "0" without being refused, while malformed ones become "0" and are
    // flagged. 18446744073709551615 is the largest unsigned 64-bit value, so the next row
    // overflows by one; a sign is refused even before a valid number.
    const struct
    {
        const char* answer;
        const char* uid;
        bool refused;
    } ids[] = {
        {"", "0", false},
        {"0", "0", false},
        {"007", "7", false},
        {"18446744073709551615", "18446744073709551615", false},
        {"18446744073709551616", "0", true},
        {"-1", "0", true},
        {"+5", "0", true},
        {"12 /mode=server", "0", true},
        {"\u0663", "0", true}, // a digit, but not an ASCII one
    };
    for (const auto& c : ids) {
        bool refused = false;
        EXPECT_EQ(crashtrap::CheckedUserId(QString::fromUtf8(c.answer), &refused), QLatin1String(c.uid))
            << c.answer;
        EXPECT_EQ(refused, c.refused) << c.answer;
    }
    EXPECT_TRUE(crashtrap::IsSafeRestartText(QString()));
    EXPECT_TRUE(crashtrap::IsSafeRestartText(QStringLiteral("李雷@example.com")));
    // Blanks of any of these kinds could split the restart text into extra switches. The last text
    // holds only plain letters and fails by its length alone, one character over kMaxRestartText.
    for (const QString& bad : {QStringLiteral("a b"), QStringLiteral("a\nb"), QStringLiteral("a\u00a0b"),
                               QString(crashtrap::kMaxRestartText + 1, QLatin1Char('x'))}) {
        EXPECT_FALSE(crashtrap::IsSafeRestartText(bad)) << bad.toStdString();
    }
    // The restarted program reads exactly this parameter.
    EXPECT_EQ(crashtrap::RestartParameter(QString(), QString()),
              QByteArray("L2xvZ2lubmFtZT0gL2xvZ2lucHc9IC9sb2dTZW5kIC9lbnRlcmNsYXNzcm9vbT0g"));
}

TEST(CrashTrapNotices, NothingIsSentOrWrittenBeforeTheClientStarts)
{
    // The trap is one object for the whole process, so state outlives a test. This one needs no
    // client running, which is why the tests that start one also stop it.
    CrashTrap& trap = CrashTrap::Instance();
    Course course(42, 1700000000);
    EXPECT_FALSE(trap.NotifyQZReportBoot());
    EXPECT_FALSE(trap.SendQZClientExitMsg());
    EXPECT_FALSE(trap.NotifyQZReportCrash());
    EXPECT_FALSE(trap.SendUserLoginMsg(static_cast<EUserRole>(1), 5, QStringLiteral("n"),
                                       static_cast<EGroupOfUser>(2), QStringLiteral("t")));
    EXPECT_FALSE(trap.SendUserLogoutMsg(QString()));
    EXPECT_FALSE(trap.SendEnterRoomMsg(&course));
    EXPECT_FALSE(trap.SendLeaveRoomMsg());
    // The refused login must not touch the settings either.
    EXPECT_EQ(Setting("LastUUID"), "(none)");
    // The refused enter remembered nothing: with a client it goes through.
    crashtest::ServerPeer server;
    ASSERT_TRUE(server.WaitLines("ready"));
    ASSERT_TRUE(trap.StartClient(QString(), 0));
    // Had the refused call stored the room, this one would return false, as entering a second room
    // does.
    EXPECT_TRUE(trap.SendEnterRoomMsg(&course));
    trap.StopClient();
}

TEST(CrashTrapNotices, StartClientDefaultsAndEveryNoticeOnTheWire)
{
    crashtest::ServerPeer server;
    ASSERT_TRUE(server.WaitLines("ready"));
    CrashTrap& trap = CrashTrap::Instance();
    ASSERT_TRUE(trap.StartClient(QString(), 0));
    PipeClient* client = trap.GetClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->HeartbeatMs(), 5000u);
    EXPECT_EQ(client->OwnName(), u"\\\\.\\pipe\\PipeClientQZClient");
    // A second start reports success but keeps the running client. The notices below still reach
    // the first server, so the other pipe name is not taken up.
    EXPECT_TRUE(trap.StartClient(QStringLiteral("\\\\.\\pipe\\Other"), 400));
    EXPECT_EQ(trap.GetClient(), client);
    const QString pid = QString::number(getpid());

    // Posted before the registration, which comes a second after the start.
    EXPECT_TRUE(trap.NotifyQZReportBoot());
    ASSERT_TRUE(server.WaitLines("msg 1001"));
    EXPECT_TRUE(server.Lines("msg 1001")[0].endsWith(" pid=" + pid));
    ASSERT_TRUE(server.WaitLines("add \\\\.\\pipe\\PipeClientQZClient"));

    // The value -2 has no enumerator, but the enum's fixed int type can hold it, and it must reach
    // the settings as "-2". The notice itself carries the role and the user id; the login name
    // appears nowhere in it.
    EXPECT_TRUE(trap.SendUserLoginMsg(static_cast<EUserRole>(3), 0, QStringLiteral("ignored"),
                                      static_cast<EGroupOfUser>(-2), QStringLiteral("tg7")));
    ASSERT_TRUE(server.WaitLines("msg 1006"));
    EXPECT_EQ(server.Lines("msg 1006")[0], "msg 1006 CMessageUserLogin n=0 r=0 w=0 a= role=3 uid=0");
    // User id 0 is stored like any other, not skipped as missing.
    EXPECT_EQ(Setting("LastUUID"), "0");
    EXPECT_EQ(Setting("teaGroup"), "tg7");
    EXPECT_EQ(Setting("usrGroup"), "-2");

    EXPECT_TRUE(trap.SendUserLogoutMsg(QString()));
    ASSERT_TRUE(server.WaitLines("msg 1007"));
    // An empty user text is replaced by "U_Unknown" on the wire.
    EXPECT_EQ(server.Lines("msg 1007")[0], "msg 1007 CMessageUserLogout n=0 r=0 w=U_Unknown a=");

    EXPECT_TRUE(trap.SendQZClientExitMsg());
    ASSERT_TRUE(server.WaitLines("msg 1002"));
    EXPECT_TRUE(server.Lines("msg 1002")[0].endsWith(" pid=" + pid));
    EXPECT_TRUE(trap.NotifyQZReportCrash());
    ASSERT_TRUE(server.WaitLines("msg 1011"));
    // This notice has no pid field of its own: the process id travels in n.
    EXPECT_EQ(server.Lines("msg 1011")[0].toStdString(),
              "msg 1011 CMessageTalkCrash n=" + pid.toStdString() + " r=0 w= a=");
    trap.StopClient();
    EXPECT_EQ(trap.GetClient(), nullptr);
    // Stopping withdraws the registration, so the server hears of the end and need not infer it
    // from silence.
    ASSERT_TRUE(server.WaitLines("remove \\\\.\\pipe\\PipeClientQZClient"));
}

TEST(CrashTrapNotices, EnterAndLeaveRemembersOneRoomAtATime)
{
    crashtest::ServerPeer server;
    ASSERT_TRUE(server.WaitLines("ready"));
    CrashTrap& trap = CrashTrap::Instance();
    ASSERT_TRUE(trap.StartClient(QString(), 0));
    Course first(42, 1700000000);
    Course second(43, 1700003600);
    Course noEnd(7, 0);
    Course later(8, 1700007200);
    enum Call
    {
        Enter = 1,
        Leave = 2,
    };
    // The rows run in order on one trap, each building on the room left by those before. Entering
    // 43 while 42 is held is refused, and the next leave still names 42. Entering with a null
    // course sends "0 0", and neither that nor a course with end time 0 can be left afterwards.
    const struct
    {
        Call call;
        const IQZCourse* course;
        bool result;
        // A leave takes no course, so its text shows the key and end time kept from the enter.
        const char* sent; // "cid end" of the notice, or null for none
    } steps[] = {
        {Leave, nullptr, false, nullptr},
        {Enter, &first, true, "42 17000000000000000"},
        {Enter, &second, false, nullptr},
        {Leave, nullptr, true, "42 17000000000000000"},
        {Leave, nullptr, false, nullptr},
        {Enter, nullptr, true, "0 0"},
        {Leave, nullptr, false, nullptr},
        {Enter, &noEnd, true, "7 0"},
        {Leave, nullptr, false, nullptr},
        // The room without an end time was forgotten: the next one enters.
        {Enter, &later, true, "8 17000072000000000"},
        {Leave, nullptr, true, "8 17000072000000000"},
    };
    int enters = 0;
    int leaves = 0;
    for (const auto& s : steps) {
        // The two clock readings enclose the call, so the time in the notice has to lie between
        // them.
        const qint64 before = Now100Ns();
        const bool result = s.call == Enter ? trap.SendEnterRoomMsg(s.course) : trap.SendLeaveRoomMsg();
        const qint64 after = Now100Ns();
        EXPECT_EQ(result, s.result) << (s.call == Enter ? "enter " : "leave ") << (s.sent ? s.sent : "");
        if (s.sent == nullptr) {
            continue;
        }
        const QString id = s.call == Enter ? "msg 1003" : "msg 1004";
        // The server's lines pile up over all rows, so the second enter notice needs count 2 and
        // sits at index 1.
        const int count = s.call == Enter ? ++enters : ++leaves;
        ASSERT_TRUE(server.WaitLines(id, count));
        const QStringList fields = server.Lines(id)[count - 1].split(' ');
        ASSERT_EQ(fields.size(), 10) << fields.join(' ').toStdString();
        // Fields 0 to 6 are "msg", the id, the class name and n, r, w, a; the notice's own start
        // at 7. Dropping four characters removes each label and its equals sign.
        EXPECT_EQ(fields[7].mid(4) + " " + fields[8].mid(4), QLatin1String(s.sent));
        const qint64 serverTime = fields[9].mid(4).toLongLong();
        EXPECT_GE(serverTime, before);
        EXPECT_LE(serverTime, after);
    }
    // Nothing more came than the table says (a sent notice closes the run).
    EXPECT_TRUE(trap.SendQZClientExitMsg());
    ASSERT_TRUE(server.WaitLines("msg 1002"));
    EXPECT_EQ(server.Lines("msg 1003").size(), enters);
    EXPECT_EQ(server.Lines("msg 1004").size(), leaves);
    trap.StopClient();
}

// A report program that went (it died, or ended while this program was
// stopped) and is started anew knows nothing of this one: the client
// registers with it again and sends the running notice, the user and the
// room again, without a new start.
TEST(CrashTrapNotices, ANewReportProgramGetsTheRegistrationUserAndRoomAgain)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const QString name = QStringLiteral("CrashTrapAgain");
    // Held by pointer so that the test can end this server midway with reset.
    auto first = std::make_unique<crashtest::ServerPeer>(name);
    ASSERT_TRUE(first->WaitLines("ready"));
    CrashTrap& trap = CrashTrap::Instance();
    // A heartbeat every 400 ms lets the loss show within the 5000 ms wait below; the default
    // interval is as long as that wait.
    ASSERT_TRUE(trap.StartClient(QStringLiteral("\\\\.\\pipe\\") + name, 400));
    EXPECT_TRUE(trap.NotifyQZReportBoot());
    ASSERT_TRUE(first->WaitLines("add \\\\.\\pipe\\PipeClientQZClient"));
    EXPECT_TRUE(trap.SendUserLoginMsg(static_cast<EUserRole>(1), 10001, QStringLiteral("teacher1"),
                                      static_cast<EGroupOfUser>(2), QStringLiteral("tg")));
    Course course(42, 1700000000);
    EXPECT_TRUE(trap.SendEnterRoomMsg(&course));
    // The first server has taken the room notice before it ends, so what the second one receives
    // must have been sent anew.
    ASSERT_TRUE(first->WaitLines("msg 1003"));
    const QString dead = QStringLiteral("QZReport Dead: pipe err_code");
    // The log may already hold such lines, so the test looks for an increase, not for a first
    // line.
    const int deadBefore = MainLog().count(dead);
    first.reset();
    // The second server starts only once the client has logged the loss; taking the same name
    // sooner could hide the change from it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return MainLog().count(dead) > deadBefore; }, 5000));

    crashtest::ServerPeer second(name);
    ASSERT_TRUE(second.WaitLines("ready"));
    // These waits search all lines collected so far, so they prove that each line came, not in
    // which order.
    ASSERT_TRUE(second.WaitLines("add \\\\.\\pipe\\PipeClientQZClient"));
    ASSERT_TRUE(second.WaitLines("msg 1001"));
    ASSERT_TRUE(second.WaitLines("msg 1006"));
    EXPECT_TRUE(second.Lines("msg 1006")[0].endsWith(" role=1 uid=10001"))
        << second.Lines("msg 1006")[0].toStdString();
    ASSERT_TRUE(second.WaitLines("msg 1003"));
    const QStringList fields = second.Lines("msg 1003")[0].split(' ');
    ASSERT_EQ(fields.size(), 10);
    EXPECT_EQ(fields[7].mid(4) + " " + fields[8].mid(4), QStringLiteral("42 17000000000000000"));
    // The room is still the one to leave.
    EXPECT_TRUE(trap.SendLeaveRoomMsg());
    ASSERT_TRUE(second.WaitLines("msg 1004"));
    trap.StopClient();
}

// A report program that does not answer is logged once (then once a
// minute), not at every heartbeat.
TEST(CrashTrapNotices, DeadReportProgramIsLoggedOnceAMinuteAndReachesTheHostOnce)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    Host host;
    CrashTrap& trap = CrashTrap::Instance();
    trap.SetHostInfoCallback(&host);
    // No server has this name yet, so heartbeats fail from the beginning.
    ASSERT_TRUE(trap.StartClient(QStringLiteral("\\\\.\\pipe\\CrashTrapLate"), 400));
    const QString dead = QStringLiteral("QZReport Dead: pipe err_code = -5");
    // Three failed heartbeats in a row reach the host; one line for them.
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.serverDead.load() == 1; }, 10000));
    // All three failures fit into the 10000 ms wait, far below kDeadLogMinMs (60000), so they
    // share a single line.
    EXPECT_EQ(MainLog().count(dead), 1);
    EXPECT_TRUE(MainLog().contains("CrashTrap") && MainLog().contains("CPipeMsgClient::OnHeart"));

    // The report program comes: the client registers without a new start.
    crashtest::ServerPeer server(QStringLiteral("CrashTrapLate"));
    ASSERT_TRUE(server.WaitLines("ready"));
    ASSERT_TRUE(server.WaitLines("add \\\\.\\pipe\\PipeClientQZClient"));
    // The server can print the registration before the client logs its line, hence the polling.
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return MainLog().contains("QZReport answers again after"); }, 5000));
    trap.StopClient();
    EXPECT_EQ(host.serverDead.load(), 1);
    // The host is a local variable, and the trap outlives it: the pointer is cleared before it
    // would dangle, and after the client's thread has been stopped.
    trap.SetHostInfoCallback(nullptr);
}

} // namespace
