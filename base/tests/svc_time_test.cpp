// Server time, the time-check timer and the files handed to programs
// outside the client: nettest.ini, the LBS server list in the common
// config.ini and the start of the diagnosis program.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "imora/ConnectRecords.h"
#include "imora/SessionRecords.h"
#include "svc/SVCServer.h"
#include "svc/SvcEventLog.h"
#include "svc/SvcHandOffFiles.h"
#include "svc/UTCTimeSync.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A settings file as another program left it.
bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // True only when the whole text was taken. The file closes as the function returns, so a
    // reader that opens it next finds the full content.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QVariant IniValue(const QString& path, const QString& key)
{
    QSettings ini(path, QSettings::IniFormat);
    // The codec has to be set before the first value is read, or a name with characters outside
    // ASCII, such as the uname checked below, would be decoded wrongly.
    ini.setIniCodec(QTextCodec::codecForName("GBK"));
    return ini.value(key);
}

QStringList IniKeys(const QString& path, const QString& group)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(group);
    // Gives the keys directly under the group, without the group's name in front, so a test can
    // compare the whole set and notice a key left over as well as one missing.
    return ini.childKeys();
}

GetNetTestCfg_S2C NetTestCfg(std::vector<std::string> addresses)
{
    GetNetTestCfg_S2C cfg;
    // The count is taken before the next line moves the vector away; after the move it would no
    // longer be the number of addresses.
    cfg.TestIPNum = static_cast<int32_t>(addresses.size());
    cfg.VecTestIP = std::move(addresses);
    // Stored in 16 signed bits, 50000 becomes -15536. The ini must still read 50000, so the writer
    // has to take the field as unsigned.
    cfg.Port = static_cast<int16_t>(50000); // above the signed 16-bit range
    // The same case in 8 bits: 200 is held as -56 and is expected back as 200. SendBandwidth below
    // is the opposite case, a negative number that must keep its sign.
    cfg.TestType = static_cast<int8_t>(200);
    cfg.RunTime = 30;
    cfg.SendBandwidth = -5;
    cfg.SendSize = 1200;
    cfg.ReceiveBandwidth = 3000000;
    cfg.ReceiveSize = 1400;
    cfg.WorkingMode = 2;
    cfg.Reserved = 7;
    return cfg;
}

HttpServerAddr Server(uint8_t scheme, const char* dotted, std::vector<uint16_t> ports)
{
    HttpServerAddr server;
    server.scheme = scheme;
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    server.address = ntohl(address.s_addr);
    // As with the address count above, the size must be read before the vector is moved on the
    // next line.
    server.portCount = static_cast<uint8_t>(ports.size());
    server.ports = std::move(ports);
    return server;
}

ClassGetLbsIpList_S2C LbsList(std::vector<HttpServerAddr> servers)
{
    ClassGetLbsIpList_S2C list;
    list.httpCount = static_cast<uint16_t>(servers.size());
    list.servers = std::move(servers);
    return list;
}

} // namespace

TEST(SvcTimeTest, ServerTimeAheadShowsInTheNextEventLog)
{
    const qint64 local = QDateTime::currentSecsSinceEpoch();
    // Sets the shared clock two minutes ahead of this machine, so a log stamped with local time
    // would miss the range checked below by 120 seconds.
    TimeUtils::GetInstance()->UpdateCRTTimeFromSVC(local + 120, 8);
    svc::EventLogFacts facts;
    facts.timeSeconds = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    const svc::EventLog log = svc::BuildEventLog({}, facts);
    const qint64 written = static_cast<qint64>(log.exact.value("time"));
    EXPECT_GE(written - local, 120);
    // The two seconds above 120 leave room for the clock to tick between reading the local time
    // and building the log.
    EXPECT_LE(written - local, 122);
    // The clock object is shared by the whole process, so the offset is brought back to about zero
    // for the tests that run after this one.
    TimeUtils::GetInstance()->UpdateCRTTimeFromSVC(QDateTime::currentSecsSinceEpoch(), 8);
}

TEST(SvcTimeTest, IntervalMinutesBecomeMillisecondsWithoutWrapping)
{
    EXPECT_EQ(svc::MinutesToMs(5), 300000);
    EXPECT_EQ(svc::MinutesToMs(0), 0);
    // 32-bit arithmetic would wrap these.
    EXPECT_EQ(svc::MinutesToMs(35792), 2147520000LL);
    // The largest 32-bit count of minutes gives 257698037700000 ms, which only 64-bit arithmetic
    // can hold.
    EXPECT_EQ(svc::MinutesToMs(std::numeric_limits<quint32>::max()), 4294967295LL * 60000);
}

TEST(SvcTimeTest, TimerRestartsWithTheIntervalAndRefusesWhatItCannotTake)
{
    UTCTimeSync sync;
    EXPECT_FALSE(sync.IsActive());
    EXPECT_TRUE(sync.Start(svc::MinutesToMs(5)));
    EXPECT_TRUE(sync.IsActive());
    EXPECT_EQ(sync.IntervalMs(), 300000);

    // Zero, a negative and a too long interval: 35792 minutes are 2147520000 ms, 36353 more than a
    // signed 32-bit int can hold. A refused start must leave the running timer and its five
    // minutes untouched.
    for (qint64 bad : {qint64(0), qint64(-60000), svc::MinutesToMs(35792)}) {
        EXPECT_FALSE(sync.Start(bad)) << bad;
        EXPECT_TRUE(sync.IsActive()) << bad;
        EXPECT_EQ(sync.IntervalMs(), 300000) << bad;
    }

    // A start on a running timer replaces its interval. Waiting for two ticks shows that it
    // repeats and is not a single shot.
    EXPECT_TRUE(sync.Start(20));
    EXPECT_TRUE(testsupport::WaitFor([&] { return sync.TickCount() >= 2; }, 3000));
    sync.Stop();
    EXPECT_FALSE(sync.IsActive());
}

TEST(SvcTimeTest, ZoneText)
{
    // Offsets in seconds east of UTC. The case of -1800 matters most: its hour part is 0, so the
    // minus sign can't be taken from the hours and must come from the whole offset.
    const std::pair<int, const char*> cases[] = {
        {8 * 3600, "UTC+08:00"},           {5 * 3600 + 1800, "UTC+05:30"}, {0, "UTC+00:00"},
        {-(3 * 3600 + 1800), "UTC-03:30"}, {-1800, "UTC-00:30"},           {-10 * 3600, "UTC-10:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(svc::UtcZoneText(c.first).toStdString(), c.second) << c.first;
    }
}

TEST(SvcHandOffFilesTest, NetTestIniHoldsEveryValueAndKeepsOlderAddresses)
{
    const QString path = svc::NetTestIniPath();
    EXPECT_TRUE(path.startsWith(testsupport::TempHome()));
    EXPECT_TRUE(path.endsWith("/config/nettest.ini"));
    // A file left by an earlier write would keep its keys, and the checks below could then pass on
    // old values.
    QFile::remove(path);

    ASSERT_TRUE(svc::WriteNetTestIni(path, NetTestCfg({"10.0.0.1", "10.0.0.2", "probe.example"}), 74565,
                                     QStringLiteral("Ann \u4e2d"), 1700000000));
    const std::pair<const char*, const char*> expected[] = {
        {"time", "1700000000"},     {"uid", "74565"},           {"TestIPNum", "3"},
        {"Port", "50000"},          {"TestType", "200"},        {"RunTime", "30"},
        {"SendBandwidth", "-5"},    {"SendSize", "1200"},       {"ReceiveBandwidth", "3000000"},
        {"ReceiveSize", "1400"},    {"WorkingMode", "2"},       {"Reserved", "7"},
        {"VecTestIP0", "10.0.0.1"}, {"VecTestIP1", "10.0.0.2"}, {"VecTestIP2", "probe.example"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(IniValue(path, QString("NET_TEST/") + e.first).toString().toStdString(), e.second)
            << e.first;
    }
    EXPECT_EQ(IniValue(path, "NET_TEST/uname").toString(), QStringLiteral("Ann \u4e2d"));

    // A shorter list overwrites VecTestIP0 and the count but removes nothing, so VecTestIP2
    // survives from the first write. TestIPNum is what tells the current addresses from older
    // ones.
    ASSERT_TRUE(svc::WriteNetTestIni(path, NetTestCfg({"10.0.0.9"}), 74565, "Ann", 1700000060));
    EXPECT_EQ(IniValue(path, "NET_TEST/TestIPNum").toString(), "1");
    EXPECT_EQ(IniValue(path, "NET_TEST/VecTestIP0").toString(), "10.0.0.9");
    EXPECT_EQ(IniValue(path, "NET_TEST/VecTestIP2").toString(), "probe.example");
}

TEST(SvcHandOffFilesTest, NetTestIniRefusesAddressesAnIniLineCouldMistake)
{
    const QString path = testsupport::TempHome() + "/refused/nettest.ini";
    // In turn: a line break that would open a section of its own, an empty address, one of 300
    // characters, and a list of 257. One bad entry refuses the whole list, even beside a good
    // address, and no file is made.
    const std::vector<std::string> bad[] = {{"10.0.0.1", "x\r\n[UPDATE]"},
                                            {""},
                                            {std::string(300, 'a')},
                                            std::vector<std::string>(257, "1.2.3.4")};
    for (const auto& addresses : bad) {
        EXPECT_FALSE(svc::WriteNetTestIni(path, NetTestCfg(addresses), 1, "u", 1));
        EXPECT_FALSE(QFile::exists(path));
    }
    // The written count follows the list, not a count that disagrees with it.
    GetNetTestCfg_S2C cfg = NetTestCfg({"10.0.0.1"});
    // The field claims 40 addresses while the vector holds one; trusting the field would read past
    // the end of the vector.
    cfg.TestIPNum = 40;
    ASSERT_TRUE(svc::WriteNetTestIni(path, cfg, 1, "u", 1));
    EXPECT_EQ(IniValue(path, "NET_TEST/TestIPNum").toString(), "1");
}

TEST(SvcHandOffFilesTest, LbsListReplacesTheOldServersInUpdate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    EXPECT_FALSE(svc::WriteLbsHttpList(path, LbsList({Server(0, "10.1.1.1", {80})})));
    EXPECT_FALSE(QFile::exists(path)); // the file belongs to the installer

    {
        // The inner scope matters: the QSettings object writes its values to disk when it is
        // destroyed, so the file exists before the list is written.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("UPDATE/orvanenew", "5.2.0.16");
        for (int i = 0; i < 5; ++i) {
            ini.setValue(QString("UPDATE/httpserveraddr%1").arg(i), "http://192.0.2.1:1");
        }
    }
    ASSERT_TRUE(svc::WriteLbsHttpList(
        path,
        LbsList({Server(1, "10.1.2.3", {443, 8443}), Server(0, "10.9.9.9", {0, 8080}),
                 Server(0, "0.0.0.0", {80}), Server(2, "10.7.7.7", {80}), Server(0, "10.8.8.8", {80})})));
    // The count is that of the five servers received, not of the three addresses written.
    EXPECT_EQ(IniValue(path, "UPDATE/httpaddrnum").toString(), "5");
    EXPECT_EQ(IniValue(path, "UPDATE/httpserveraddr0").toString(), "https://10.1.2.3:443");
    EXPECT_EQ(IniValue(path, "UPDATE/httpserveraddr1").toString(), "https://10.1.2.3:8443");
    EXPECT_EQ(IniValue(path, "UPDATE/httpserveraddr2").toString(), "http://10.9.9.9:8080");
    QStringList keys = IniKeys(path, "UPDATE");
    keys.sort();
    // Scheme 2 ended the list; the stale keys 3 and 4 are gone; other keys stay.
    EXPECT_EQ(keys, (QStringList{"httpaddrnum", "httpserveraddr0", "httpserveraddr1", "httpserveraddr2",
                                 "orvanenew"}));

    // An empty list is refused before anything is removed, so the previous servers and their count
    // stay usable.
    EXPECT_FALSE(svc::WriteLbsHttpList(path, LbsList({})));
    EXPECT_EQ(IniValue(path, "UPDATE/httpaddrnum").toString(), "5");
}

// Two lists in a row on the turning interface thread, while another
// program holds the file (the first list is not on disk yet when the
// second comes): the file ends with the second list alone.
TEST(SvcHandOffFilesTest, LbsListReplacesAListStillOnItsWayToTheDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ASSERT_TRUE(WriteText(path, "[UPDATE]\norvanenew=5.2.0.16\nhttpserveraddr0=http://192.0.2.1:1\n"));
    // QSettings guards its writes with a lock file of this name, so holding it keeps the lists
    // from reaching the disk.
    QLockFile otherWriter(path + ".lock");
    ASSERT_TRUE(otherWriter.lock());
    bool first = false;
    bool second = false;
    QEventLoop loop;
    // Run from the event loop, so that both calls happen while it is turning on this thread;
    // called directly, before exec, they would not test that case.
    QTimer::singleShot(0, &loop, [&] {
        first = svc::WriteLbsHttpList(path, LbsList({Server(0, "10.1.1.1", {80, 81, 82, 83})}));
        second = svc::WriteLbsHttpList(path, LbsList({Server(1, "10.2.2.2", {443})}));
        loop.quit();
    });
    loop.exec();
    // Both calls report success while the lock is still held, so true here means the list was
    // accepted, not that it is on disk.
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // The lock must go before the flush, which has to wait for the pending writes.
    otherWriter.unlock();
    ASSERT_EQ(Tools::FlushIni(path), 0);
    // The first list had keys 0 to 3, but the disk showed only key 0 when the second came.
    // Clearing by what the disk held would leave keys 1 to 3 behind.
    EXPECT_EQ(IniKeys(path, "UPDATE"), (QStringList{"httpaddrnum", "httpserveraddr0", "orvanenew"}));
    EXPECT_EQ(IniValue(path, "UPDATE/httpserveraddr0").toString(), "https://10.2.2.2:443");
    EXPECT_EQ(IniValue(path, "UPDATE/httpaddrnum").toString(), "1");
}

// Lists one after another on the turning interface thread, which waits
// not for the disk: each one's read of the old keys runs while the
// settings writer thread still writes the one before, and under the
// thread checker a read outside the settings layer's lock is a report.
// The file ends with the last list alone.
TEST(SvcHandOffFilesTest, LbsListsInARowBesideTheSettingsWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ASSERT_TRUE(WriteText(path, "[UPDATE]\norvanenew=5.2.0.16\n"));
    constexpr int kRounds = 40;
    int round = 0;
    int refused = 0;
    QEventLoop loop;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        ++round;
        std::vector<uint16_t> ports;
        // Between one and four ports in turn, so lists grow and shrink. Round 39 writes four keys
        // and round 40 one, with port 1000 + 400 + 0 = 1400, so the last write must remove three.
        for (int i = 0; i <= round % 4; ++i) {
            ports.push_back(static_cast<uint16_t>(1000 + round * 10 + i));
        }
        if (!svc::WriteLbsHttpList(path, LbsList({Server(0, "10.1.1.1", ports)}))) {
            ++refused;
        }
        // Quitting inside the callback of the last round keeps a further beat from adding another
        // list.
        if (round == kRounds) {
            loop.quit();
        }
    });
    beat.start(1);
    loop.exec();
    EXPECT_EQ(refused, 0);
    ASSERT_EQ(Tools::FlushIni(path), 0);
    // Round 40 has one port.
    EXPECT_EQ(IniKeys(path, "UPDATE"), (QStringList{"httpaddrnum", "httpserveraddr0", "orvanenew"}));
    EXPECT_EQ(IniValue(path, "UPDATE/httpserveraddr0").toString(), "http://10.1.1.1:1400");
}

TEST(SvcHandOffFilesTest, DiagnosisProgramStartsWhereItExists)
{
    QTemporaryDir dir;
    EXPECT_FALSE(svc::StartDiagnosisProgram(dir.path()));

    const QString program = dir.filePath("QZDoctor");
    const QString out = dir.filePath("args.txt");
    QString why;
    // The script writes to a temporary name and then renames it, so once args.txt exists it is
    // complete and the wait below can't catch it half written.
    ASSERT_TRUE(testsupport::WriteProgram(
        program, QString("#!/bin/sh\necho \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out).toUtf8(), &why))
        << why.toStdString();
    EXPECT_TRUE(svc::StartDiagnosisProgram(dir.path()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(out); }, 5000));
    QFile args(out);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().trimmed(), "ShowWindow=0");
}

// The replies of one session through the façade's sink object.
TEST(SvcTimeTest, SinkHandlesTheRepliesOfASession)
{
    QTemporaryDir common;
    // Must be set before the common ini path is asked for, so that the sink's writes land in this
    // temporary folder.
    qputenv(AppPaths::kCommonDataEnv, common.path().toUtf8());
    {
        QSettings ini(AppPaths::CommonIniPath(), QSettings::IniFormat);
        // Serves twice: the server list is refused when the file is missing, and this old key must
        // be gone after the list arrives.
        ini.setValue("UPDATE/httpserveraddr3", "http://192.0.2.1:1");
    }
    SVCServer server(SVCServer::Deps{});
    CLoginInfoEx signedIn;
    signedIn.onlineState = 0;
    server.OnLogin(&signedIn);
    ASSERT_TRUE(server.IsLogin());

    GetDateTime_S2C time;
    time.nServerTime = static_cast<quint64>(QDateTime::currentSecsSinceEpoch() + 120);
    time.nUTCZone = 8;
    server.OnGetDateTime(&time);
    EXPECT_NEAR(TimeUtils::GetInstance()->ServerOffsetSeconds(), 120, 2);
    time.nServerTime = 0; // refused: the offset stays
    server.OnGetDateTime(&time);
    EXPECT_NEAR(TimeUtils::GetInstance()->ServerOffsetSeconds(), 120, 2);

    GetDateTimeInterval_S2C interval;
    interval.nTimeCheckInterval = 0;
    server.OnGetDateTimeInterval(&interval);
    auto* sync = server.findChild<UTCTimeSync*>();
    // Either outcome is right for an interval of 0: no timer made at all, or one that is not
    // running.
    EXPECT_TRUE(sync == nullptr || !sync->IsActive());
    interval.nTimeCheckInterval = 5;
    server.OnGetDateTimeInterval(&interval);
    // Looked up again because the timer may only have been created by this reply. It is a child of
    // the sink, which owns it.
    sync = server.findChild<UTCTimeSync*>();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->IsActive());
    EXPECT_EQ(sync->IntervalMs(), 300000);
    interval.nTimeCheckInterval = 35792; // beyond the timer's range: kept as it was
    server.OnGetDateTimeInterval(&interval);
    EXPECT_EQ(sync->IntervalMs(), 300000);

    GetExpireTime_S2C expiry;
    expiry.nExpireTime = 1893456000;
    server.OnGetExpireTime(&expiry);
    EXPECT_EQ(ConfigManager::GetInstance()->GetExpireTime(), 1893456000);
    // 2147483648, one more than a signed 32-bit int can hold. It is refused and the earlier expiry
    // stays.
    expiry.nExpireTime = 0x80000000u;
    server.OnGetExpireTime(&expiry);
    EXPECT_EQ(ConfigManager::GetInstance()->GetExpireTime(), 1893456000);

    const GetNetTestCfg_S2C cfg = NetTestCfg({"10.0.0.1"});
    server.OnGetNetTestCfg(&cfg);
    EXPECT_EQ(IniValue(svc::NetTestIniPath(), "NET_TEST/VecTestIP0").toString(), "10.0.0.1");
    EXPECT_EQ(IniValue(svc::NetTestIniPath(), "NET_TEST/uid").toString(), "0"); // the record is reset

    const ClassGetLbsIpList_S2C list = LbsList({Server(0, "127.0.0.1", {8080})});
    server.OnGetLbsIpList(&list);
    EXPECT_EQ(IniValue(AppPaths::CommonIniPath(), "UPDATE/httpaddrnum").toString(), "1");
    EXPECT_EQ(IniValue(AppPaths::CommonIniPath(), "UPDATE/httpserveraddr0").toString(),
              "http://127.0.0.1:8080");
    EXPECT_FALSE(IniValue(AppPaths::CommonIniPath(), "UPDATE/httpserveraddr3").isValid());

    server.OnLogout();
    // Signing out stops the timer but does not delete it, so the pointer found earlier is still
    // valid here.
    EXPECT_FALSE(sync->IsActive());
    TimeUtils::GetInstance()->UpdateCRTTimeFromSVC(QDateTime::currentSecsSinceEpoch(), 8);
    qunsetenv(AppPaths::kCommonDataEnv);
}
