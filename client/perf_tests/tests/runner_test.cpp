// The performance test runner: the download timing, the report record, and
// whole runs over scripted probe programs (our own children) with a local
// HTTP server on loopback for the speed test.
#include "http/HttpSettings.h"
#include "perf_tests/OmniPerfTester.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Stays true until the process has been reaped as well as ended, hence the polling after a stop.
bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class Runner : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Without --json as first argument the script exits with 3 and prints nothing, so any score
    // that reaches a report also shows that the runner passed the argument.
    QString Script(const char* name, const QByteArray& body)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QString why;
        EXPECT_TRUE(
            testsupport::WriteProgram(path, "#!/bin/sh\n[ \"$1\" = \"--json\" ] || exit 3\n" + body, &why))
            << why.toStdString();
        return path;
    }
    // pico-speed: a banner line, then its JSON; ferro-power: its JSON in two
    // pieces with a pause between.
    QStringList Programs()
    {
        // The first piece of ferro-power's output ends at a comma and is no JSON alone, so the
        // runner has to gather both pieces before parsing.
        return {Script("pico-speed",
                       "echo 'CPU/Memory Benchmark v1'\n"
                       "printf '{\"cpu\":{\"score\":1200,\"threads\":4},\"disk\":{\"score\":800}}\\n'\n"),
                Script("ferro-power", "printf '{\"gpu_model\":\"Tavlo GL\",'\nsleep 0.2\n"
                                      "printf '\"html5_score\":300,\"cocos_score\":500}\\n'\n")};
    }
    static QJsonObject Record(const QString& text)
    {
        // Bad text or a missing key yields an empty object instead of an error. A value looked up
        // in it then reads as 0 or an empty string, and the comparison in the test is what fails.
        return QJsonDocument::fromJson(text.toUtf8()).object().value("omniperf").toObject();
    }
    // Searches everything the spy has recorded, not just the last status. A spy reused for a
    // second run must therefore be cleared first, or the earlier text matches at once.
    static bool Completed(const QSignalSpy& statuses)
    {
        for (const QList<QVariant>& s : statuses) {
            if (s.at(0).toString() == "Test completed!") {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir dir;
};

// The speed is in millions of bytes per second, rounded to three decimals: 1234567 bytes in 1000
// ms are 1.234567, giving 1.235, and 999 bytes give 0.001. A time of 0 ms yields 0 instead of a
// division by zero.
TEST_F(Runner, DownloadSpeedTable)
{
    const struct
    {
        qint64 bytes;
        qint64 ms;
        double speed;
    } cases[] = {{5000000, 2000, 2.5}, {1234567, 1000, 1.235}, {0, 1000, 0}, {100, 0, 0}, {999, 1000, 0.001}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(OmniPerfTester::DownloadSpeed(c.bytes, c.ms), c.speed) << c.bytes << " " << c.ms;
    }
}

TEST_F(Runner, ReportKeys)
{
    const QJsonObject first{{"cpu", QJsonObject{{"score", 1200}, {"threads", 4}}},
                            {"disk", QJsonObject{{"score", 800}}}};
    // The Cocos score is text and the HTML5 score a number on purpose, to check that the report
    // copies values without converting their type.
    const QJsonObject second{{"gpu_model", "Tavlo GL"}, {"html5_score", 300}, {"cocos_score", "500"}};
    const QJsonObject record =
        OmniPerfTester::BuildReport(first, second, 17, 2.5).value("omniperf").toObject();
    // The list is in alphabetical order because QJsonObject::keys() returns it sorted; an added or
    // lost key fails the comparison.
    EXPECT_EQ(record.keys(), (QStringList{"cocos", "cpu", "disk", "html5", "network_speed", "system",
                                          "system_cpu", "system_mem"}));
    const QJsonObject cpu = record.value("cpu").toObject();
    EXPECT_EQ(cpu.value("score").toInt(), 1200);
    EXPECT_EQ(cpu.value("threads").toInt(), 4);
    // The usage of 17 goes to two places, here inside cpu and below as system_cpu. The program's
    // own score and threads stay beside the added keys.
    EXPECT_EQ(cpu.value("average_cpu_usage").toInt(), 17);
    for (const char* key : {"cpu_architecture", "device_cpu_cores", "device_cpu_freq"}) {
        EXPECT_TRUE(cpu.contains(key)) << key;
    }
    // The disk part is passed on unchanged with nothing added, which is why it is empty for output
    // that cannot be parsed.
    EXPECT_EQ(record.value("disk").toObject(), QJsonObject({{"score", 800}}));
    const QJsonObject html5 = record.value("html5").toObject();
    EXPECT_TRUE(html5.value("score").isDouble()) << "a number stays a number";
    EXPECT_FALSE(html5.contains("gpu_description")) << "missing in the output, missing here";
    EXPECT_EQ(html5.value("gpu_model").toString(), "Tavlo GL");
    EXPECT_TRUE(record.value("cocos").toObject().value("score").isString()) << "text stays text";
    EXPECT_DOUBLE_EQ(record.value("network_speed").toDouble(), 2.5);
    EXPECT_EQ(record.value("system_cpu").toInt(), 17);
    const QJsonObject system = record.value("system").toObject();
    for (const char* key : {"os_type", "os_version", "kernel_type", "kernel_version", "machine_host_name",
                            "device_name", "device_graphic_chip", "device_os_arch", "device_mac_address"}) {
        EXPECT_TRUE(system.contains(key)) << key;
    }
    // Output that is no JSON: the added keys only.
    const QJsonObject bare = OmniPerfTester::BuildReport(OmniPerfTester::ParseOutput("oops"), {}, 0, 0)
                                 .value("omniperf")
                                 .toObject();
    // The four are average_cpu_usage and the three machine keys checked above; they are added even
    // when the program gave no cpu object.
    EXPECT_EQ(bare.value("cpu").toObject().size(), 4);
    EXPECT_TRUE(bare.value("disk").toObject().isEmpty());
}

TEST_F(Runner, ARunOfBothProgramsSendsOneReport)
{
    OmniPerfTester tester;
    tester.setPrograms(Programs());
    // The spies are attached before startTest(), so that the first status, checked below, cannot
    // be missed.
    QSignalSpy statuses(&tester, &OmniPerfTester::statusChanged);
    QSignalSpy uploads(&tester, &OmniPerfTester::uploadFinish);
    ASSERT_TRUE(tester.startTest());
    // The usage comes from outside while the run is going on, and the report made at the end has
    // to carry it: 23 turns up as system_cpu.
    tester.setAverageCpuUsage(23);
    // The refused second start must also leave the first run undisturbed, which the single report
    // below confirms.
    EXPECT_FALSE(tester.startTest()) << "one run at a time";
    ASSERT_TRUE(testsupport::WaitFor([&] { return Completed(statuses); }, 15000));
    EXPECT_EQ(statuses.first().at(0).toString(), "Running: CPU/Memory/Disk Performance Test...");
    EXPECT_EQ(uploads.size(), 1) << "split output still makes one report";
    EXPECT_EQ(tester.reportsSent(), 1);
    const QJsonObject record = Record(tester.lastReport());
    EXPECT_EQ(record.value("cpu").toObject().value("score").toInt(), 1200)
        << "the banner line is not the JSON";
    EXPECT_EQ(record.value("html5").toObject().value("score").toInt(), 300);
    EXPECT_EQ(record.value("cocos").toObject().value("score").toInt(), 500);
    EXPECT_EQ(record.value("system_cpu").toInt(), 23);
    EXPECT_DOUBLE_EQ(record.value("network_speed").toDouble(), 0) << "no speed-test address";
    EXPECT_FALSE(tester.isRunning());
}

TEST_F(Runner, SpeedTestDownloadsFromTheAddressAndSkipsOthers)
{
    // A loopback server answering every request with 400000 bytes.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The socket is the connection's context as well as its sender, so the handler goes away
        // with it. The counter is captured by reference and belongs to the test.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // A request's headers end with an empty line; nothing is answered until that has been
            // seen.
            if (!socket->readAll().contains("\r\n\r\n")) {
                return;
            }
            ++requests;
            const QByteArray body(400000, 'x');
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // disconnectFromHost() sends what is still buffered before it closes, so the 400000
            // bytes are not cut short; abort() would drop them.
            socket->disconnectFromHost();
        });
    });
    OmniPerfTester tester;
    tester.setPrograms(Programs());
    QSignalSpy statuses(&tester, &OmniPerfTester::statusChanged);
    // listen() was given no port, so the system picked a free one and the address has to ask the
    // server for it.
    tester.setSpeedTestUrl(
        QStringLiteral("http://127.0.0.1:%1/speedtest/400000.bin").arg(server.serverPort()));
    ASSERT_TRUE(tester.startTest());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Completed(statuses); }, 20000));
    EXPECT_EQ(requests, 1);
    // The figure depends on the machine, so the test asks only that it is positive and that the
    // report carries the same value.
    EXPECT_GT(tester.downloadSpeed(), 0);
    EXPECT_DOUBLE_EQ(Record(tester.lastReport()).value("network_speed").toDouble(), tester.downloadSpeed());

    // Not an http(s) address: skipped, the programs still run.
    statuses.clear();
    tester.setSpeedTestUrl(QStringLiteral("ftp://127.0.0.1/file.bin"));
    ASSERT_TRUE(tester.startTest());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Completed(statuses); }, 20000));
    // Still the one request from the first run: the ftp address caused none.
    EXPECT_EQ(requests, 1);
    // The speed is back at 0, so a skipped download does not carry over the previous run's result.
    EXPECT_DOUBLE_EQ(tester.downloadSpeed(), 0);
    // The count adds up over the runs of one tester: one report from each of the two.
    EXPECT_EQ(tester.reportsSent(), 2);
}

TEST_F(Runner, SpeedTestTimesTheStandInsFileOverTls)
{
    // The stand-in over HTTPS: its file is fetched only when its authority
    // is the one the settings name.
    testsupport::TestCertFiles certs;
    ASSERT_TRUE(testsupport::MakeTestCertificates(dir.filePath("tls"), "IP:127.0.0.1", &certs));
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = dir.filePath("backend");
    QDir().mkpath(options.dataDir);
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    const QString url = backend.HttpUrl(QStringLiteral("/speedtest/5000000.bin"));
    ASSERT_TRUE(url.startsWith("https://"));

    // The settings name the authority before the program's first request,
    // as at start-up.
    const auto run = [&](const QString& ca, qint64* bytes, double* speed) {
        // Set before the tester exists, so that its request is made under this authority.
        HttpSettings::SetCaBundlePath(ca);
        OmniPerfTester tester;
        // Neither program exists, so the run is in effect the speed test alone and still reaches
        // its completed status.
        tester.setPrograms({dir.filePath("no-pico"), dir.filePath("no-ferro")});
        QSignalSpy statuses(&tester, &OmniPerfTester::statusChanged);
        tester.setSpeedTestUrl(url);
        ASSERT_TRUE(tester.startTest());
        // An ASSERT in a lambda leaves only the lambda. After a failure here the outputs keep
        // their earlier values, and the checks that follow each call fail on them too.
        ASSERT_TRUE(testsupport::WaitFor([&] { return Completed(statuses); }, 40000));
        HttpSettings::SetCaBundlePath(QString());
        *bytes = tester.bytesReceived();
        *speed = tester.downloadSpeed();
    };
    // Starts at -1, a count no download can give, so a run that broke off early is not mistaken
    // for one that received 0 bytes.
    qint64 bytes = -1;
    double speed = -1;
    run(certs.caCert, &bytes, &speed);
    EXPECT_EQ(bytes, 5000000);
    EXPECT_GT(speed, 0);
    run(QString(), &bytes, &speed);
    // The handshake fails before any of the file arrives, hence 0 bytes and not a partial count.
    EXPECT_EQ(bytes, 0) << "an authority nobody named is not trusted";
    EXPECT_DOUBLE_EQ(speed, 0);
}

TEST_F(Runner, StopEndsOurChildAndMissingProgramsEndTheRun)
{
    OmniPerfTester tester;
    // The script becomes the long program (exec), as the real one is a
    // program of its own: the stop ends it, and no child of the shell's
    // is left running.
    tester.setPrograms({Script("pico-speed", "exec sleep 60\n"), Script("ferro-power", "exec sleep 60\n")});
    QSignalSpy statuses(&tester, &OmniPerfTester::statusChanged);
    ASSERT_TRUE(tester.startTest());
    ASSERT_TRUE(testsupport::WaitFor([&] { return tester.runningPid() > 0; }, 5000));
    // Read while the child runs, since the test needs the number after the tester has let go of
    // it.
    const qint64 pid = tester.runningPid();
    tester.stopTest();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, 5000));
    EXPECT_EQ(statuses.last().at(0).toString(), "Tests stopped by user");
    EXPECT_FALSE(tester.isRunning());
    tester.stopTest();
    EXPECT_EQ(statuses.last().at(0).toString(), "Tests stopped by user") << "nothing running: no text";

    // Programs that are not there: the run moves past both, reports nothing.
    OmniPerfTester missing;
    missing.setPrograms({dir.filePath("no-pico"), dir.filePath("no-ferro")});
    QSignalSpy missingStatuses(&missing, &OmniPerfTester::statusChanged);
    // startTest() returns true even though neither program exists: the failure shows only when
    // each process is started, after the run has begun.
    ASSERT_TRUE(missing.startTest());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Completed(missingStatuses); }, 15000));
    // A completed status does not imply a report. With no program started there is nothing to
    // send, unlike a run whose output merely could not be parsed.
    EXPECT_EQ(missing.reportsSent(), 0);
}

} // namespace
