// The diagnostic probes as the main window reads them: the line reader,
// the network probe's records, the CDN probe's lines, upload body and
// 24-hour guard, and both probes run as real child programs.
#include "MainFrameFakes.h"
#include "config/IniManager.h"
#include "helpers/DeviceRules.h"
#include "helpers/ProbeOutput.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"
#include "utils/ProcessUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace probeoutput;

// Every case feeds its reads to a fresh LineBuffer in order and collects what each Append returns,
// so a line may begin in one read and end in the next. Trimming takes the carriage return off
// "x\r\n" and leaves nothing of the blank lines, which are dropped: that input yields just "x" and
// "y".
TEST(ProbeLines, CutAtLineFeedsTrimmedAndBounded)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
        QByteArray rest;
    };
    const Case cases[] = {
        {"split over two reads", {"{\"a\":", "1}\n"}, {"{\"a\":1}"}, ""},
        {"CRLF and blanks", {"x\r\n\r\n  \n y \n"}, {"x", "y"}, ""},
        {"no final line feed", {"a\nb"}, {"a"}, "b"},
        {"several in one read", {"1\n2\n3\n"}, {"1", "2", "3"}, ""},
        // Longer than the bound (8 bytes here): dropped up to its line feed.
        {"overlong line", {"0123456789", "abc\nok\n"}, {"ok"}, ""},
    };
    for (const Case& c : cases) {
        // The bound of 8 bytes lets the 7 bytes of {"a":1} through. The ten digits pass it before
        // a line feed has come, so the "abc" that ends the same line is dropped with them, and
        // reading picks up again at "ok".
        LineBuffer buffer(8);
        QList<QByteArray> lines;
        for (const QByteArray& read : c.reads) {
            lines += buffer.Append(read);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        // The rest is what stands after the last line feed: "b" for "a\nb". It must be empty after
        // the overlong line, or discarded bytes would come back as a line of their own.
        EXPECT_EQ(buffer.TakeRest(), c.rest) << c.name;
    }
}

// A pingReply is renamed and its fields are copied flat into the record, with an rttMs that is not
// a number read as 0. Another object is kept whole under "payload", even when it has no "event".
// What is not an object keeps its raw text beside the parser's message.
TEST(ProbeLines, NetworkProbeRecords)
{
    struct Case
    {
        QByteArray line;
        QJsonObject record;
    };
    const QJsonObject other{{"event", "started"}, {"n", 1}};
    const Case cases[] = {
        {R"({"event":"pingReply","target":"1.2.3.4","rttMs":17})",
         {{"event", "probeResultReceived"}, {"target", "1.2.3.4"}, {"rttMs", 17}}},
        {R"({"event":"pingReply","target":"h","rttMs":"x"})",
         {{"event", "probeResultReceived"}, {"target", "h"}, {"rttMs", 0}}},
        {R"({"event":"started","n":1})", {{"event", "probeEventReceived"}, {"payload", other}}},
        {R"({"n":1})", {{"event", "probeEventReceived"}, {"payload", QJsonObject{{"n", 1}}}}},
        // A valid array is not an object: the parser's text says no error.
        {"[1,2]", {{"event", "invalidChildOutput"}, {"raw", "[1,2]"}, {"error", "no error occurred"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkProbeRecord(c.line), c.record) << c.line.constData();
    }
    // Here parsing itself fails, unlike for the array above. The message is Qt's own wording, so
    // the test asks only that it differs from the text for success.
    const QJsonObject garbage = NetworkProbeRecord("not json");
    EXPECT_EQ(garbage.value("event").toString(), "invalidChildOutput");
    EXPECT_NE(garbage.value("error").toString(), "no error occurred");
}

TEST(ProbeLines, CdnLinesAndUploadBody)
{
    EXPECT_EQ(ClassifyCdnLine(R"({"type":"log","t":1})"), CdnLineKind::Log);
    EXPECT_EQ(ClassifyCdnLine(R"({"type":"result","probe_result":"{}"})"), CdnLineKind::Result);
    EXPECT_EQ(ClassifyCdnLine(R"({"type":"other"})"), CdnLineKind::Unknown);
    // A line without a "type" counts as the final scores when it carries "scores"; a timestamp
    // alone is not enough.
    EXPECT_EQ(ClassifyCdnLine(R"({"timestamp":1,"scores":[]})"), CdnLineKind::FinalScores);
    EXPECT_EQ(ClassifyCdnLine(R"({"timestamp":1})"), CdnLineKind::Unknown);
    EXPECT_EQ(ClassifyCdnLine("[1]"), CdnLineKind::Invalid);

    QByteArray body;
    // The probe_result is JSON held as text inside JSON, so it is parsed a second time. Its
    // domain_list moves out to the top level of the body, which leaves only "best" under
    // probe_result. The argument 1 becomes the role "teacher", and 0 below becomes "student".
    ASSERT_EQ(BuildCdnUploadBody(
                  R"({"type":"result","probe_result":"{\"best\":\"a\",\"domain_list\":[\"a\",\"b\"]}"})",
                  10001, 1, &body),
              UploadBody::Ok);
    EXPECT_EQ(QJsonDocument::fromJson(body).object(),
              (QJsonObject{{"user_id", 10001},
                           {"role", "teacher"},
                           {"probe_result", QJsonObject{{"best", "a"}}},
                           {"domain_list", QJsonArray{"a", "b"}}}));
    // The same body is passed in again, so the call has to replace the old content: text added
    // behind it would no longer parse as one object.
    ASSERT_EQ(BuildCdnUploadBody(R"({"probe_result":"{\"best\":\"a\"}"})", 5, 0, &body), UploadBody::Ok);
    const QJsonObject upload = QJsonDocument::fromJson(body).object();
    EXPECT_FALSE(upload.contains("domain_list"));
    EXPECT_EQ(upload.value("role").toString(), "student");
    // Three failures are told apart: a line that is not JSON, a probe_result given as an object
    // instead of text, and text that parses but holds an array.
    EXPECT_EQ(BuildCdnUploadBody("nope", 5, 0, &body), UploadBody::LineInvalid);
    EXPECT_EQ(BuildCdnUploadBody(R"({"probe_result":{"best":1}})", 5, 0, &body),
              UploadBody::ProbeResultNotText);
    EXPECT_EQ(BuildCdnUploadBody(R"({"probe_result":"[1]"})", 5, 0, &body), UploadBody::ProbeResultInvalid);

    // The probe's own final line becomes a result line that uploads.
    ASSERT_EQ(
        BuildCdnUploadBody(QString::fromUtf8(WrapFinalScores(R"({"timestamp":3,"scores":[]})")), 5, 0, &body),
        UploadBody::Ok);
    // These scores hold no domain_list to lift out, so the wrapped object arrives under
    // probe_result unchanged.
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value("probe_result").toObject(),
              (QJsonObject{{"timestamp", 3}, {"scores", QJsonArray{}}}));
}

// The pause reaches one day to either side of now. A probe 86399 seconds ago still blocks the
// next, one 86400 seconds ago does not. A stored time ahead of now blocks up to and including
// 86400 seconds; one second more and it is ignored, so a badly wrong clock cannot stop the probe
// for long.
TEST(ProbeLines, CdnGuard)
{
    const qint64 now = 1700000000;
    struct Case
    {
        qint64 last;
        bool skipped;
    };
    const Case cases[] = {
        {0, false},           {now - 86399, true},
        {now - 86400, false}, {now + 100, true},    // the clock went back a little
        {now + 86400, true},  {now + 86401, false}, // further ahead than any clock change: none
        {-5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(devicerules::CdnProbeSkipped(c.last, now), c.skipped) << c.last - now;
    }
    // Text that is no number reads as 0, which the guard above takes as no recent probe, so a
    // damaged setting lets the probe run.
    EXPECT_EQ(devicerules::ReadStoredSeconds("abc"), 0);
    EXPECT_EQ(devicerules::ReadStoredSeconds(" 123 "), 123);
}

namespace {

// The reason for a failure is reported here, but EXPECT does not end the calling test. Callers
// therefore wrap the result in ASSERT_TRUE, so that no test goes on without its program.
bool WriteScript(const QString& path, const QByteArray& text)
{
    QString why;
    const bool written = testsupport::WriteProgram(path, text, &why);
    EXPECT_TRUE(written) << why.toStdString();
    return written;
}

// Runs the real WindowJobs and MainFrame on fake services whose program folder holds shell scripts
// under the helpers' names. Requests and log records pile up in the services object, where the
// tests answer or count them.
class ProbePrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services = std::make_shared<fakes::Services>(calls);
        // A new folder for each test keeps one test's scripts from the next. The network probe
        // test relies on this: its first start must find no program.
        services->folder = testsupport::TempHome() + "/helpers-" + QString::number(++s_count);
        QDir().mkpath(services->folder);
        services->relay = services->folder + "/relay";
        const MainFrameParts parts = fakes::Parts(calls, services);
        frame = std::make_unique<MainFrame>(1.0, QPoint(0, 0), parts);
        // WindowJobs is built on the frame, so the frame comes first here and goes last in
        // TearDown.
        jobs = std::make_unique<WindowJobs>(*frame, parts);
        DataProvider::GetInstance()->SetUserSource(&user);
        // The setting outlives a fixture. Without this reset, a time stored by one test could make
        // the guard skip the probe in another.
        IniManager::SetSubConfigIniValue("/User/lastCdnProbeTime", "0");
    }
    void TearDown() override
    {
        jobs.reset();
        frame.reset();
        // The provider outlives the test while the user is a member of the fixture, so the pointer
        // must be taken back before the fixture goes.
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    QList<QJsonObject> Logs(int event) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& log : services->logs) {
            if (log.value("event").toInt() == event) {
                out.append(log);
            }
        }
        return out;
    }
    // Counts requests not yet answered, as Answer takes the one it serves off the list. Only the
    // URL's path is compared, so a query behind it, such as the token, does not matter.
    int Waiting(const QString& pathEnd) const
    {
        int n = 0;
        for (const fakes::Request& r : services->requests) {
            n += QUrl(r.url).path().endsWith(pathEnd) ? 1 : 0;
        }
        return n;
    }

    // Static because the test framework builds a new fixture object for each test; a plain member
    // would give the same number every time.
    static int s_count;
    fakes::Calls calls;
    fakes::User user{0};
    std::shared_ptr<fakes::Services> services;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<WindowJobs> jobs;
};
int ProbePrograms::s_count = 0;

} // namespace

TEST_F(ProbePrograms, CdnProbeResultsAreUploadedAndOnlyAnAcceptedOneStartsThePause)
{
    const QString list = R"({"res":{"domain_list":["a","b"]}})";
    // The script exits with 3 unless its first two arguments are 2 and 5000, then decodes the
    // third into candidates.txt. Its output mixes a log line ending in CRLF, a line that is not
    // JSON, a result, and final scores with no line feed. The file name is relative, so the
    // program has to be started with its own folder as working directory for the test to find it.
    ASSERT_TRUE(WriteScript(services->folder + "/QZCdnProbe", R"(#!/bin/sh
[ "$1" = 2 ] && [ "$2" = 5000 ] || exit 3
printf '%s' "$3" | base64 -d > candidates.txt
printf '%s\r\n' '{"type":"log","text":"round 1"}'
printf '%s\n' 'garbage'
printf '%s\n' '{"type":"result","probe_result":"{\"best\":\"a\",\"domain_list\":[\"a\"]}"}'
printf '%s' '{"timestamp":1,"scores":[{"domain":"a","score":90,"success_rate":1,"ttfb_ms":12}]}'
)"));
    jobs->Probes().GetCoCosCdnList();
    ASSERT_EQ(services->requests.size(), 1);
    const QUrl listUrl(services->requests.first().url);
    EXPECT_EQ(listUrl.host(), "gw.test");
    // The plus and the slash in the token must be percent-encoded, since a bare plus in a query is
    // often read as a space. The query is taken fully encoded so that the check sees the text as
    // sent.
    EXPECT_TRUE(listUrl.query(QUrl::FullyEncoded).contains("token=tok%2Ben%2F1"))
        << listUrl.toString().toStdString();
    ASSERT_TRUE(services->Answer("domain_list", list));
    // One upload comes from the result line and one from the final scores. The log line and the
    // garbage add none, and the garbage does not stop the reading.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Waiting("/save") == 2; }, 10000));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return jobs->Probes().CdnProbeRun() && jobs->Probes().CdnProbeRun()->Done(); }));
    QFile candidates(services->folder + "/candidates.txt");
    ASSERT_TRUE(candidates.open(QIODevice::ReadOnly));
    // The program receives the gateway's whole answer, byte for byte, not just the list inside it.
    EXPECT_EQ(candidates.readAll(), list.toUtf8());

    const QJsonObject first = QJsonDocument::fromJson(services->requests.at(0).body).object();
    EXPECT_EQ(first, (QJsonObject{{"user_id", 10001},
                                  {"role", "student"},
                                  {"probe_result", QJsonObject{{"best", "a"}}},
                                  {"domain_list", QJsonArray{"a"}}}));
    EXPECT_EQ(services->requests.at(0).headers, QStringList{"Content-Type: application/json"});
    // This body comes from the output's last line, which has no line feed, so it exists only if
    // the rest is taken when the program ends and is then wrapped as a result.
    const QJsonObject second = QJsonDocument::fromJson(services->requests.at(1).body).object();
    EXPECT_FALSE(second.contains("domain_list"));
    EXPECT_EQ(second.value("probe_result").toObject().value("scores").toArray().size(), 1);
    EXPECT_EQ(Logs(9042).size(), 2);

    // Refused or failed: no time stored. Accepted: the pause starts.
    services->now = 1700000500;
    ASSERT_TRUE(services->Answer("/save", R"({"code":3,"message":"no"})"));
    // Delivers what the answer may have queued; without it the check for 0 could pass merely by
    // looking too early.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/User/lastCdnProbeTime", -1), 0);
    ASSERT_TRUE(services->Answer("/save", R"({"is_success_p":true,"code":0})"));
    QCoreApplication::sendPostedEvents();
    QString stored;
    IniManager::GetSubConfigIniValue("/User/lastCdnProbeTime", QString(), stored);
    // The fake clock was moved after both uploads had been sent, so this value shows that the time
    // of acceptance is stored, not that of the probe's start.
    EXPECT_EQ(stored, "1700000500");
    jobs->Probes().GetCoCosCdnList();
    // No time has passed since the stored value, so not even the domain list is requested. Exactly
    // 86400 seconds later the guard opens and one request goes out.
    EXPECT_EQ(Waiting("domain_list"), 0);
    services->now += 86400;
    jobs->Probes().GetCoCosCdnList();
    EXPECT_EQ(Waiting("domain_list"), 1);
}

TEST_F(ProbePrograms, NetworkProbeLinesBecomeEventRecords)
{
    // Each record carries its event as JSON text under "reserved", so that text is parsed again.
    // The names keep the order of logging, which the comparisons below depend on.
    auto events = [&]() {
        QStringList out;
        for (const QJsonObject& log : Logs(9035)) {
            out << QJsonDocument::fromJson(log.value("reserved").toString().toUtf8())
                       .object()
                       .value("event")
                       .toString();
        }
        return out;
    };
    jobs->Probes().StartNetPingExe();
    // The folder is still empty, so the start fails and leaves this single record.
    EXPECT_EQ(events(), QStringList{"launchError"});

    // The exit code 4 differs from the 3 given for wrong arguments, so finding 4 below also proves
    // that the arguments were right.
    ASSERT_TRUE(WriteScript(services->folder + "/QZNetworkProbe", R"(#!/bin/sh
[ "$1" = --interval ] && [ "$2" = 1000 ] || exit 3
printf '%s\n' '{"event":"pingReply","target":"1.2.3.4","rttMs":12}' '[1,2]' '{"event":"done"}'
exit 4
)"));
    // Drops the launchError record so that the next comparison can cover the complete list.
    services->logs.clear();
    jobs->Probes().StartNetPingExe();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return events().contains("probeProcessFinished"); }));
    // The program ends right after writing, yet its three lines must all be logged before the
    // finish: the reply as a result, the array as invalid output, "done" as a plain event.
    EXPECT_EQ(events(), (QStringList{"probeProcessStarted", "probeResultReceived", "invalidChildOutput",
                                     "probeEventReceived", "probeProcessFinished"}));
    const QJsonObject finished =
        QJsonDocument::fromJson(Logs(9035).last().value("reserved").toString().toUtf8()).object();
    EXPECT_EQ(finished.value("exitCode").toInt(), 4);
    // An exit code other than 0 is still a normal exit; only a crash would make this false.
    EXPECT_TRUE(finished.value("normalExit").toBool());
}

TEST_F(ProbePrograms, OneSystemMonitorAndOneNetworkProbePerProcess)
{
    for (const char* name : {"/QZSystemMonitor", "/QZNetworkProbe"}) {
        // With exec, sleep takes the place of the shell, so ending the started process leaves no
        // child running on.
        ASSERT_TRUE(WriteScript(services->folder + name, "#!/bin/sh\nexec sleep 30\n"));
    }
    auto probeEvents = [&](const QString& event) {
        int n = 0;
        for (const QJsonObject& log : Logs(9035)) {
            n += log.value("reserved").toString().contains("\"" + event + "\"") ? 1 : 0;
        }
        return n;
    };
    jobs->Probes().StartFloatBall();
    jobs->Probes().StartNetPingExe();
    // Both must be known to run before the second calls, which are meant to meet running copies.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return Logs(9033).size() == 1 && probeEvents("probeProcessStarted") == 1; }));
    // A second sign-in while both run starts neither again.
    jobs->Probes().StartFloatBall();
    jobs->Probes().StartNetPingExe();
    // A second copy would be logged a little later, so the condition is watched for 300 ms instead
    // of checked once.
    EXPECT_TRUE(testsupport::StaysFalse(
        [&]() { return Logs(9033).size() > 1 || probeEvents("probeProcessStarted") > 1; }, 300));
    // Signing out ends the copies this window started.
    MainUIOperation::GetInstance()->LogoutUser();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return probeEvents("probeProcessFinished") == 1; }));
    // After the sign-out a start must work again; the second 9033 record shows that the ended
    // monitor no longer blocks it.
    jobs->Probes().StartFloatBall();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return Logs(9033).size() == 2; }));
}

TEST_F(ProbePrograms, HelpersThatEndOnTheirOwnLeaveTheRegistry)
{
    for (const char* name : {"/QZSystemMonitor", "/QZNetworkProbe", "/QZCdnProbe"}) {
        ASSERT_TRUE(WriteScript(services->folder + name, "#!/bin/sh\nexit 0\n"));
    }
    // The count belongs to the whole process, so a helper left by an earlier test would spoil the
    // check at the end.
    ASSERT_EQ(HelperProcesses::Count(), 0);
    jobs->Probes().StartFloatBall();
    jobs->Probes().StartNetPingExe();
    jobs->Probes().StartCdnProbe(QStringLiteral("{}"));
    // Waits for the ends of the network probe and the CDN probe. For the monitor only the start is
    // logged, so its end shows first in the registry count below. The list is tested for being
    // empty before last(), which needs an entry.
    ASSERT_TRUE(testsupport::WaitFor([&]() {
        const bool probeEnded =
            !Logs(9035).isEmpty() &&
            Logs(9035).last().value("reserved").toString().contains("probeProcessFinished");
        return Logs(9033).size() == 1 && probeEnded && jobs->Probes().CdnProbeRun() &&
               jobs->Probes().CdnProbeRun()->Done();
    }));
    // Each was registered while it ran and is gone from the registry now:
    // a forced close ends nothing by a pid the system may have reused.
    EXPECT_TRUE(testsupport::WaitFor([]() { return HelperProcesses::Count() == 0; }, 3000))
        << HelperProcesses::Count();
}
