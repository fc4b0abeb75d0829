// The bandwidth test's pieces: the service client against a local server
// (its reply table) and against the back-end stand-in (a real held iperf3
// server and echo endpoint), and the bandmeter runner on scripted programs,
// a captured iperf3 3.12 result and a real run.
#include "DeviceCheckTestSupport.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "perf_tests/network/ApiClient.h"
#include "perf_tests/network/IperfClient.h"
#include "perf_tests/network/NetworkTester.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds for one awaited result; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 15000;

// Gives an empty string when the file cannot be opened, so callers check for that before using the
// text.
QString ReadFixture(const QString& name)
{
    QFile file(testsupport::SourceDir() + "/client/device_check/tests/fixtures/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Writes a shell program into the temporary home and returns its full path, the form setProgram
// needs. A failed write marks the test as failed but still returns the path.
QString Script(const QString& name, const QByteArray& body)
{
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QString why;
    EXPECT_TRUE(testsupport::WriteProgram(path, "#!/bin/sh\n" + body, &why)) << why.toStdString();
    return path;
}

TEST(IperfClient, ArgumentsTable)
{
    IperfClient::TestConfig base;
    base.server = "10.0.0.1";
    struct Case
    {
        std::function<void(IperfClient::TestConfig&)> change;
        QString expected;
    };
    // The expected text is the whole joined line, so the order of the arguments is checked as
    // well. A bandwidth without udp adds no -b, reverse adds -R for 1 but not for 2, and json set
    // to false drops -J. The first case shows the defaults: port 5201, 10 seconds and JSON output.
    const QList<Case> cases = {
        {[](auto&) {}, "-c 10.0.0.1 -p 5201 -t 10 -J"},
        {[](auto& c) { c.udp = true; }, "-c 10.0.0.1 -p 5201 -t 10 -u -J"},
        {[](auto& c) { c.bandwidth = "5M"; }, "-c 10.0.0.1 -p 5201 -t 10 -J"},
        {[](auto& c) {
             c.udp = true;
             c.bandwidth = "5M";
             c.length = "1400";
         },
         "-c 10.0.0.1 -p 5201 -t 10 -u -b 5M -l 1400 -J"},
        {[](auto& c) { c.reverse = 2; }, "-c 10.0.0.1 -p 5201 -t 10 -J"},
        {[](auto& c) {
             c.reverse = 1;
             c.json = false;
             c.verbose = true;
             c.port = 6000;
             c.duration = 3;
         },
         "-c 10.0.0.1 -p 6000 -t 3 -R -V"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so no setting carries over to the next one.
        IperfClient::TestConfig config = base;
        c.change(config);
        EXPECT_EQ(IperfClient::Arguments(config).join(' '), c.expected);
    }
}

TEST(IperfClient, ParseTable)
{
    const QString captured = ReadFixture("iperf3-3.12-tcp.json");
    ASSERT_FALSE(captured.isEmpty());
    // Rates are bits per second divided by a million: 95000000 gives 95.0. With both sums present
    // the received one wins, so 50000000 sent and 5000000 received give 5.0, while an empty
    // sum_received falls back to the 50.0 sent. A top-level error fails the parse even beside a
    // usable figure, and any text ahead of the JSON makes the whole output unreadable. Failures
    // leave the rate at 0.
    const struct
    {
        QString text;
        bool success;
        double mbps;
        QString error;
    } cases[] = {
        // What arrived, not what was sent: a UDP run at a set rate sends
        // that rate whatever the line carries.
        {captured, true, 10277.046536073769, ""},
        {R"({"end":{"sum_sent":{"bits_per_second":95000000}}})", true, 95.0, ""},
        {R"({"end":{"sum_sent":{"bits_per_second":50000000},"sum_received":{"bits_per_second":5000000}}})",
         true, 5.0, ""},
        {R"({"end":{"sum_sent":{"bits_per_second":50000000},"sum_received":{}}})", true, 50.0, ""},
        {R"({"error":"unable to connect to server: Connection refused","end":{"sum_sent":{"bits_per_second":1}}})",
         false, 0, "unable to connect to server: Connection refused"},
        {R"({"start":{}})", false, 0, "Missing 'end' section in JSON"},
        {R"({"end":{"sum_received":{}}})", false, 0, "Missing 'sum_sent' section in JSON"},
        {R"({"end":{"sum_sent":{}}})", false, 0, "Missing 'bits_per_second' in JSON"},
        {"Connecting to host\n" + captured, false, 0, "Failed to parse JSON output"},
        {"[1]", false, 0, "Failed to parse JSON output"},
    };
    for (const auto& c : cases) {
        const IperfClient::TestResult r = IperfClient::parseOutput(c.text);
        // The input's first 60 characters name the failing case without printing the whole
        // captured result.
        EXPECT_EQ(r.success, c.success) << c.text.left(60).toStdString();
        EXPECT_DOUBLE_EQ(r.bandwidthMbps, c.mbps) << c.text.left(60).toStdString();
        EXPECT_EQ(r.errorMessage, c.error);
    }
}

TEST(IperfClient, ScriptedProgramsEndAsTheyMust)
{
    struct Case
    {
        QByteArray script;
        bool success;
        QString error;
        QList<int> reports;
    };
    // The expected reports show the order of a run. 61 and 62 come in every case. 64 follows when
    // the program exits with 0 and has written to standard output, and 63 marks a failure. Output
    // that is not JSON therefore gives 61, 62, 64, 63, while exit code 1 gives 61, 62, 63 even
    // though its JSON is valid. The first script prints its JSON in two parts, which must be
    // joined before parsing.
    const QList<Case> cases = {
        {"printf '{\"end\":{\"sum_sent\":'\nprintf '{\"bits_per_second\":2000000}}}'\n",
         true,
         "",
         {61, 62, 64}},
        {"printf '{\"end\":{\"sum_sent\":{\"bits_per_second\":2000000}}}'\nexit 1\n",
         false,
         "network exited abnormally (code: 1)",
         {61, 62, 63}},
        {"exit 0\n", false, "iperf3 no output", {61, 62, 63}},
        {"echo warming up >&2\nprintf 'not json'\n", false, "Failed to parse JSON output", {61, 62, 64, 63}},
    };
    int n = 0;
    for (const Case& c : cases) {
        IperfClient client;
        // The counter gives each script a file of its own.
        client.setProgram(Script(QString("bandmeter-%1").arg(n++), c.script));
        QSignalSpy results(&client, &IperfClient::resultReady);
        QSignalSpy errors(&client, &IperfClient::errorOccurred);
        QSignalSpy reports(&client, &IperfClient::ReportSvcMsgSignal);
        IperfClient::TestConfig config;
        config.server = "127.0.0.1";
        client.startTest(config);
        // resultReady is expected once for failures too, with errorOccurred beside it, so this one
        // wait serves all cases.
        ASSERT_TRUE(testsupport::WaitFor([&] { return results.size() == 1; }, kWaitMs))
            << c.script.toStdString();
        // The last report may come after the result, so it gets up to another second. The outcome
        // of this wait is not checked because the comparison of the actions below shows a missing
        // report.
        testsupport::WaitFor([&] { return reports.size() >= c.reports.size(); }, 1000);
        const auto result = results.at(0).at(0).value<IperfClient::TestResult>();
        EXPECT_EQ(result.success, c.success) << c.script.toStdString();
        EXPECT_EQ(result.errorMessage, c.error);
        EXPECT_EQ(errors.size(), c.success ? 0 : 1);
        QList<int> actions;
        for (const auto& report : reports) {
            // A report's first argument is a JSON object and its second the action code.
            actions << report.at(1).toInt();
        }
        EXPECT_EQ(actions, c.reports) << c.script.toStdString();
        EXPECT_EQ(reports.at(0).at(0).toJsonObject().value("param").toString(),
                  "-c 127.0.0.1 -p 5201 -t 10 -J");
    }
    // A program path that is not absolute is never looked up.
    IperfClient client;
    client.setProgram("iperf3");
    client.startTest(IperfClient::TestConfig());
    EXPECT_FALSE(client.isRunning());
}

// The fixture is built anew for each test, so replies, broken paths and recorded requests start
// empty.
class ApiClientLocal : public ::testing::Test
{
protected:
    dctest::ReplyServer server;
};

TEST_F(ApiClientLocal, ReplyTable)
{
    struct Case
    {
        QByteArray reply;
        bool allocated;
        QString error;
        int id;
        int port;
    };
    // The success flag alone decides between allocated and refused; missing fields then read as 0.
    // A port sent as the string "5201" also reads as 0, since it is not converted to a number. An
    // array or an empty body counts as invalid JSON, and a refusal without a message gives an
    // empty error text.
    const QList<Case> cases = {
        {R"({"success":true,"iperf3_id":7,"iperf3_ip":"10.0.0.2","iperf3_port":5202,"latency_ip":"10.0.0.3","latency_port":7000})",
         true, "", 7, 5202},
        {R"({"success":true})", true, "", 0, 0},
        {R"({"success":true,"iperf3_port":"5201"})", true, "", 0, 0},
        {R"({"success":false})", false, "", 0, 0},
        {R"({"success":false,"message":"all busy"})", false, "all busy", 0, 0},
        {R"([{"success":true}])", false, "Invalid JSON response", 0, 0},
        {"", false, "Invalid JSON response", 0, 0},
    };
    ApiClient client;
    for (const Case& c : cases) {
        server.SetReply("/api/iperf3/allocate", c.reply);
        // Fresh spies per case start at zero although the client is shared, so a sum of 1 below
        // means this case has ended, one way or the other.
        QSignalSpy allocated(&client, &ApiClient::serverAllocated);
        QSignalSpy errors(&client, &ApiClient::errorOccurred);
        client.allocateIperfServer(server.Base());
        ASSERT_TRUE(testsupport::WaitFor([&] { return allocated.size() + errors.size() == 1; }, kWaitMs));
        ASSERT_EQ(allocated.size(), c.allocated ? 1 : 0) << c.reply.toStdString();
        if (c.allocated) {
            const auto info = allocated.at(0).at(0).value<ApiClient::ServerInfo>();
            EXPECT_EQ(info.iperf3_id, c.id);
            EXPECT_EQ(info.iperf3_port, c.port);
        } else {
            EXPECT_EQ(errors.at(0).at(0).toString(), c.error);
        }
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.at(0).second.isEmpty()) << "the allocation carries no body";
    // The recorded target has no scheme or host, so a dummy one is put in front to let QUrl split
    // off the query.
    const QUrlQuery query(QUrl("http://x" + requests.at(0).first.section(' ', 1)));
    EXPECT_EQ(query.queryItemValue("appkey"), "qz");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(query.queryItemValue("token")).hasMatch());
    EXPECT_TRUE(requests.at(0).first.contains("/api/iperf3/allocate?appkey=qz&token="));

    // No reply is set for the release path, so the server answers 200 with an empty body. The
    // release still counts as done: it does not depend on a success field in the reply.
    QSignalSpy released(&client, &ApiClient::serverReleased);
    client.releaseIperfServer(server.Base(), 7);
    ASSERT_TRUE(testsupport::WaitFor([&] { return released.size() == 1; }, kWaitMs));
    EXPECT_TRUE(released.at(0).at(0).toBool());
    const QByteArray body = server.Requests().last().second;
    // QJsonDocument ends its indented form with a newline and its compact form without one.
    EXPECT_TRUE(body.endsWith('\n')) << "the indented form";
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value("iperf3_id").toInt(), 7);
    server.SetBroken("/api/iperf3/allocate");
    server.SetBroken("/api/iperf3/release");
    QSignalSpy errors(&client, &ApiClient::errorOccurred);
    client.allocateIperfServer(server.Base());
    client.releaseIperfServer(server.Base(), 7);
    // The released spy is still the one from above, hence 2. The failed allocation is expected
    // through errorOccurred, the failed release as serverReleased with false.
    ASSERT_TRUE(testsupport::WaitFor([&] { return errors.size() == 1 && released.size() == 2; }, kWaitMs));
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith("Network error: "));
    EXPECT_FALSE(released.at(1).at(0).toBool());
    // One minute, one token.
    EXPECT_EQ(ApiClient::Token("TavloBwTest1", 29000000), ApiClient::Token("TavloBwTest1", 29000000));
    EXPECT_NE(ApiClient::Token("TavloBwTest1", 29000000), ApiClient::Token("TavloBwTest1", 29000001));
}

// Running and not a zombie.
bool Alive(qint64 pid)
{
    // Signal 0 delivers nothing and just tests whether the process can be signalled. Zero and
    // negative numbers are turned away first, because kill() takes them as process groups.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the search runs from the end. In "42 (iperf3) S 1" the state letter is two characters
    // past the last parenthesis. A zombie still answers signal 0, which is why the state is read
    // at all.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// Follows one allocation through its life: refused with a wrong token, granted, used for latency
// and bandwidth, then released. The order matters, as the later steps use the addresses, ports and
// id from the grant.
TEST(BandwidthStandIn, AllocatedServerMeasuresAndIsReleased)
{
    if (!QFile::exists("/usr/bin/iperf3")) {
        GTEST_SKIP() << "iperf3 is not installed";
    }
    LogManager::InitInstance({LogManager::LOG_MAIN});
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString base = backend.HttpUrl().section('/', 0, 2);
    ApiClient client;
    QSignalSpy allocated(&client, &ApiClient::serverAllocated);
    QSignalSpy errors(&client, &ApiClient::errorOccurred);

    // A token of another prefix is refused.
    IniManager::SetCommonConfigIniValue("/PerfTest/TokenPrefix", "WrongPrefix0");
    client.allocateIperfServer(base);
    ASSERT_TRUE(testsupport::WaitFor([&] { return errors.size() == 1; }, kWaitMs));
    EXPECT_EQ(errors.at(0).at(0).toString(), "invalid token");
    // The right prefix has to be back before the next request. The same client then succeeds, so
    // the setting takes effect without making a new one.
    IniManager::SetCommonConfigIniValue("/PerfTest/TokenPrefix", "TavloBwTest1");

    client.allocateIperfServer(base);
    ASSERT_TRUE(testsupport::WaitFor([&] { return allocated.size() == 1; }, kWaitMs))
        << backend.StdErr().toStdString();
    const auto info = allocated.at(0).at(0).value<ApiClient::ServerInfo>();
    // A field missing from the reply reads as 0, so the ports are checked before anything connects
    // to them.
    ASSERT_GT(info.iperf3_port, 0);
    ASSERT_GT(info.latency_port, 0);
    // The server binds its UDP stream only when a test starts: its port is
    // one no bind to port 0 (of any program, on either side) is given.
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        // The file holds two numbers parted by white space, such as "32768 60999"; simplified()
        // turns a tab into a space so that section() can take the first. The port is then expected
        // below 32768. With a range that starts at 10100 or lower the check is left out.
        const int low = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt();
        if (low > 10100) {
            EXPECT_LT(info.iperf3_port, low);
        }
    }
    QRegularExpressionMatch pid;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            pid = QRegularExpression("iperf3 pid (\\d+)").match(backend.StdErr());
            return pid.hasMatch();
        },
        kWaitMs));
    const qint64 serverPid = pid.captured(1).toLongLong();
    EXPECT_TRUE(Alive(serverPid));

    // The echo endpoint answers the latency test.
    NetworkTester tester;
    QSignalSpy latency(&tester, &NetworkTester::testFinished);
    LatencyTestConfig udp;
    udp.host = info.latency_ip;
    udp.port = quint16(info.latency_port);
    // Ten packets 5 ms apart keep the sending to about 50 ms.
    udp.packetCount = 10;
    udp.intervalMs = 5;
    tester.startTest(udp);
    ASSERT_TRUE(testsupport::WaitFor([&] { return latency.size() == 1; }, kWaitMs));
    EXPECT_DOUBLE_EQ(latency.at(0).at(1).toDouble(), 0.0);

    // A real one-second run against the held server.
    IperfClient iperf;
    QSignalSpy result(&iperf, &IperfClient::resultReady);
    IperfClient::TestConfig config;
    config.server = info.iperf3_ip;
    config.port = info.iperf3_port;
    config.duration = 1;
    iperf.startTest(config);
    ASSERT_TRUE(testsupport::WaitFor([&] { return result.size() == 1; }, kWaitMs));
    const auto measured = result.at(0).at(0).value<IperfClient::TestResult>();
    EXPECT_TRUE(measured.success) << measured.errorMessage.toStdString();
    // The real rate depends on the machine, so this is just a low floor that shows something was
    // measured.
    EXPECT_GT(measured.bandwidthMbps, 1.0);

    QSignalSpy released(&client, &ApiClient::serverReleased);
    client.releaseIperfServer(base, info.iperf3_id);
    ASSERT_TRUE(testsupport::WaitFor([&] { return released.size() == 1; }, kWaitMs));
    EXPECT_TRUE(released.at(0).at(0).toBool());
    // The process may end a little after the release reply, so its end is polled for. Alive()
    // counts a zombie as gone, so the check passes even before the parent has collected it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(serverPid); }, kWaitMs))
        << "the server's child is gone";
    LogManager::UninitInstance();
}

} // namespace
