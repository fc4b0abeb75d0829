// The upload transport and the upload queue against the real back-end
// stand-in over HTTPS on loopback.
#include "IniHelper.h"
#include "ReportTestUtil.h"
#include "TaskQueueMgr.h"
#include "common/AppPaths.h"
#include "http/HttpSettings.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace qzreport;
using reporttest::WriteFile;

namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds.
constexpr int kWaitMs = 15000;

// Gives each test its own back-end process with fresh certificates. The log, however, belongs to
// the whole process, so a test that checks the order of its log lines has to start from
// m_logStart.
class UploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counted in QString characters, the unit that mid() takes in CompletedInOrder(). If the
        // log held 1200 characters here, mid(1200) begins with this test's first line.
        m_logStart = reporttest::ReportLog().size();
        testsupport::TestCertFiles certs;
        QString error;
        // The names must cover the hosts the tests connect to: localhost for Url(), and
        // tavlo-class.localhost, the bucket name put in front of the endpoint's host.
        ASSERT_TRUE(testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs",
                                                      "DNS:localhost,DNS:tavlo-class.localhost,IP:127.0.0.1",
                                                      &certs, &error))
            << error.toStdString();
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        // The server certificate is signed by the test CA, which the system does not know; without
        // this bundle the HTTPS connections would fail. Set before a test builds its transport.
        HttpSettings::SetCaBundlePath(certs.caCert);
        m_files = testsupport::TempHome() + "/outgoing";
        QDir().mkpath(m_files);
    }

    // Returns a new copy on each call, filled with credentials the back end accepts, so a test can
    // spoil one field without touching the others. Needs the running back end for its port, so it
    // can be called from SetUp()'s end onwards.
    ReportSettings Settings() const
    {
        ReportSettings s;
        s.traceUrl = Url("/tuf/qzload");
        s.traceKey = "5f2b8c1d9e4a7f3b6c0d2e8a1b4c7d9e";
        s.uploadAuth = QByteArray("reportup:report-upload-pass").toBase64();
        s.ossBucket = "tavlo-class";
        s.ossEndpoint = QString("localhost:%1").arg(m_backend.HttpPort());
        s.ossKeyId = "TavloReportOssAccessKey1";
        s.ossKeySecret = "TavloReportOssKeySecret0000030";
        return s;
    }
    QString Url(const QString& path) const
    {
        return QString("https://localhost:%1%2").arg(m_backend.HttpPort()).arg(path);
    }
    // Where the back end keeps what it received: trace uploads under trace/, plain puts under
    // files/, PCM files under echo/ and objects under oss/ followed by the bucket.
    QString Stored(const QString& relative) const { return m_backend.DataDir() + "/" + relative; }
    // The name may hold sub-folders, which are created; an existing file is overwritten. The write
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString MakeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // A file that cannot be opened gives "<missing>", so that it never compares equal to an empty
    // one.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    testsupport::BackendProcess m_backend;
    QString m_files;
    int m_logStart = 0; // this test's part of the process's log
};

// The transport with its outcomes recorded by the caller's context.
class ObservedNetMgr : public CNetMgr
{
public:
    using CNetMgr::CNetMgr;
    // Released here and not left to the base destructor: by then m_lock and m_outcomes would be
    // gone, and a late callback would no longer reach these overrides.
    ~ObservedNetMgr() override { ReleaseUploadEngine(); }

    void OnError(uint64_t id, int32_t code, int32_t status, const QString& message) override
    {
        // Counted only once the request has left the in-flight list, which
        // the test reads as soon as the count is complete.
        const intptr_t tag = TagOf(id);
        CNetMgr::OnError(id, code, status, message);
        // An HTTP error is stored as its negative status, 404 as -404. Without a status the code
        // is used: code 7 with status 0 becomes -1007, which cannot be mistaken for an HTTP
        // status.
        Note(tag, -(status != 0 ? status : 1000 + code));
    }
    void OnComplete(uint64_t id, int32_t status, int32_t reserved) override
    {
        // The tag is fetched before the base call, which takes the request off the in-flight list;
        // FindRequest() could not find it afterwards.
        const intptr_t tag = TagOf(id);
        CNetMgr::OnComplete(id, status, reserved);
        Note(tag, status);
    }
    // tag -> HTTP status (negative for an error).
    std::map<intptr_t, int> Outcomes()
    {
        // Hands out a copy made under the lock, since callbacks may add outcomes while the test
        // compares.
        std::lock_guard<std::mutex> g(m_lock);
        return m_outcomes;
    }
    int Calls()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_calls;
    }

private:
    // Turns the context pointer given at the upload back into the number that Tag() put into it; a
    // null context counts as tag 0.
    intptr_t TagOf(uint64_t id) { return reinterpret_cast<intptr_t>(FindRequest(id)); }
    void Note(intptr_t tag, int status)
    {
        // Count and outcome change under one lock, so a test that has seen Calls() reach 6 finds
        // all six outcomes in the map.
        std::lock_guard<std::mutex> g(m_lock);
        ++m_calls;
        m_outcomes[tag] = status;
    }
    std::mutex m_lock;
    std::map<intptr_t, int> m_outcomes;
    int m_calls = 0;
};

// The pointer is just a carrier for a number and must not be dereferenced.
void* Tag(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

} // namespace

TEST_F(UploadTest, EachUploadKindArrivesAndBadCredentialsAreRefused)
{
    const QString trace = MakeFile("trace_1.log", "trace bytes");
    const QString put = MakeFile("device.xml", "<dx/>");
    const QString pcm = MakeFile("echo.pcm", QByteArray(3000, '\x7f'));
    const QString oss = MakeFile("crash.zip", "PK zip bytes");
    {
        ObservedNetMgr net(Settings());
        // A result of 0 or more means the request was accepted; how it ended comes later through
        // the callbacks. The URL equals the configured trace URL, which makes this a trace upload
        // and not a Basic put.
        EXPECT_GE(net.UploadFile(Settings().traceUrl, trace, Tag(1)), 0);
        EXPECT_GE(net.UploadFile(Url("/files/u1/dev/device.xml"), put, Tag(2)), 0);
        EXPECT_GE(net.UploadPCMFile(Url("/echo/upload"), pcm, Tag(3)), 0);
        sOssRequest rq("tavlo-class", Settings().ossEndpoint, Settings().ossKeyId,
                       Settings().ossKeySecret.toUtf8());
        rq.SetScheme(0);
        rq.SetMethod(0);
        rq.objectKey = "crash/1/crash.zip";
        EXPECT_GE(net.SendOssObject(sOssSource(oss), rq, Tag(4)), 0);
        // rq is changed while the upload before it may still be running. The two stored paths
        // checked below show that each upload kept the key it was sent with.
        rq.objectKey.clear(); // named after the file
        EXPECT_GE(net.SendOssObject(sOssSource(oss), rq, Tag(5)), 0);
        // A URL that differs from the trace URL only in case is a Basic put.
        QString upper = Settings().traceUrl;
        upper.replace("qzload", "QZLOAD");
        EXPECT_GE(net.UploadFile(upper, trace, Tag(6)), 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return net.Calls() == 6; }, kWaitMs));
        // Five uploads end with 200. The sixth goes to /tuf/QZLOAD, which the back end does not
        // know: its 404 is recorded as -404.
        EXPECT_EQ(net.Outcomes(),
                  (std::map<intptr_t, int>{{1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}, {6, -404}}));
        // Holds without a further wait because an outcome is noted after the base class has
        // removed the request.
        EXPECT_EQ(net.RequestCount(), 0u);
    }
    EXPECT_EQ(Read(Stored("trace/trace_1.log")), "trace bytes");
    EXPECT_EQ(Read(Stored("files/u1/dev/device.xml")), "<dx/>");
    EXPECT_EQ(Read(Stored("echo/echo.pcm")), QByteArray(3000, '\x7f'));
    EXPECT_EQ(Read(Stored("oss/tavlo-class/crash/1/crash.zip")), "PK zip bytes");
    EXPECT_EQ(Read(Stored("oss/tavlo-class/crash.zip")), "PK zip bytes");

    // Wrong trace key, upload account and object-storage secret.
    ReportSettings bad = Settings();
    // Has the same length as the right key, 32 characters, so the value is what gets refused.
    bad.traceKey = QString(32, 'a');
    // Basic credentials are the Base64 form of "user:password"; here the account exists and the
    // password is wrong.
    bad.uploadAuth = QByteArray("reportup:wrong").toBase64();
    ObservedNetMgr net(bad);
    EXPECT_GE(net.UploadFile(bad.traceUrl, trace, Tag(1)), 0);
    EXPECT_GE(net.UploadFile(Url("/files/u1/x.xml"), put, Tag(2)), 0);
    sOssRequest wrong("tavlo-class", bad.ossEndpoint, bad.ossKeyId, "not-the-secret");
    wrong.SetScheme(0);
    wrong.SetMethod(0);
    EXPECT_GE(net.SendOssObject(sOssSource(oss), wrong, Tag(3)), 0);
    // The reverse of the case above: the secret is right but the key id is unknown.
    sOssRequest unknownKey("tavlo-class", bad.ossEndpoint, "NoSuchKeyId", bad.ossKeySecret.toUtf8());
    unknownKey.SetScheme(0);
    unknownKey.SetMethod(0);
    unknownKey.objectKey = "other.zip";
    EXPECT_GE(net.SendOssObject(sOssSource(oss), unknownKey, Tag(4)), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return net.Calls() == 4; }, kWaitMs));
    // Trace server and object storage refuse with 403, the Basic put with 401; the sign marks them
    // as errors.
    EXPECT_EQ(net.Outcomes(), (std::map<intptr_t, int>{{1, -403}, {2, -401}, {3, -403}, {4, -403}}));
    EXPECT_FALSE(QFile::exists(Stored("files/u1/x.xml")));
    EXPECT_FALSE(QFile::exists(Stored("oss/tavlo-class/other.zip")));
}

TEST_F(UploadTest, TransportRefusalsAndTheTracePartName)
{
    ObservedNetMgr net(Settings());
    // Bad arguments are refused in the call itself: there is no callback, and RequestCount() stays
    // 0 as checked below.
    EXPECT_EQ(net.UploadFile("", m_files, nullptr), qzpipe::kEInvalidArg);
    EXPECT_EQ(net.UploadFile(Url("/files/a"), m_files + "/missing", nullptr), qzpipe::kEInvalidArg);
    EXPECT_EQ(net.UploadPCMFile(Url("/echo/upload"), "", nullptr), qzpipe::kEInvalidArg);
    sOssSource notAFile(m_files + "/x");
    notAFile.kind = 1;
    EXPECT_EQ(net.SendOssObject(notAFile, sOssRequest("b", "e", "k", "s"), nullptr), qzpipe::kEInvalidArg);
    EXPECT_EQ(net.SendRecordLog(""), qzpipe::kEInvalidArg);
    // A feature whose settings are empty refuses.
    const QString file = MakeFile("a.log", "a");
    // Default settings have neither upload account nor object-storage data. The file is valid this
    // time, so the result is kEFail and not kEInvalidArg.
    ReportSettings off;
    ObservedNetMgr offNet(off);
    EXPECT_EQ(offNet.UploadFile(Url("/files/a.log"), file, nullptr), qzpipe::kEFail);
    EXPECT_EQ(offNet.SendOssObject(sOssSource(file), sOssRequest("", "", "", ""), nullptr), qzpipe::kEFail);
    EXPECT_EQ(net.RequestCount() + offNet.RequestCount(), 0u);

    // The part name is the key followed by month, day, year and hour. 4 March 2026, 05:59 gives
    // 0304, 2026 and 05: the minutes are cut off, not rounded.
    EXPECT_EQ(CNetMgr::TracePartName("k", QDateTime(QDate(2026, 3, 4), QTime(5, 59))), "k0304202605");
    EXPECT_EQ(CNetMgr::TracePartName("k", QDateTime(QDate(2026, 12, 31), QTime(23, 0))), "k1231202623");
    // The key never reaches the log.
    EXPECT_GE(net.UploadFile(Settings().traceUrl, file, nullptr), 0);
    // The upload has to end before the log is read, so that lines written on completion are
    // searched for the key as well.
    ASSERT_TRUE(testsupport::WaitFor([&] { return net.Calls() == 1; }, kWaitMs));
    const QString log = reporttest::ReportLog();
    EXPECT_TRUE(log.contains("UploaTracedFile name=********")) << log.toStdString();
    EXPECT_FALSE(log.contains(Settings().traceKey));
    EXPECT_FALSE(log.contains(Settings().ossKeySecret));
}

namespace {

// A queue whose OnQuit calls are counted.
class TestQueue : public CTaskQueueMgr
{
public:
    using CTaskQueueMgr::CTaskQueueMgr;
    // Replaces the base action completely, so a quit is counted and has no further effect. Atomic
    // because it may come from the queue's thread.
    void OnQuit() override { ++quits; }
    std::atomic<int> quits{0};
};

// The local paths of the "OnComplete(<path>)" lines of the queue, in order.
QStringList CompletedInOrder(int logStart)
{
    QStringList out;
    // Takes a path that starts with "/" and runs to the next ")", so other OnComplete lines do not
    // match. "OnComplete(/tmp/two/DxDiag.xml)" gives "DxDiag.xml". A path containing ")" would be
    // cut short there.
    const QRegularExpression re(QStringLiteral("OnComplete\\((/[^)]*)\\)"));
    auto it = re.globalMatch(reporttest::ReportLog().mid(logStart));
    while (it.hasNext()) {
        out << QFileInfo(it.next().captured(1)).fileName();
    }
    return out;
}

// Waits until the clock gives a new task key, so tasks order by time.
void NextKey()
{
    // Two tasks added within the same clock step would share a key, and their order could not be
    // relied on.
    const uint64_t key = CTaskQueueMgr::NowKey();
    testsupport::WaitFor([&] { return CTaskQueueMgr::NowKey() != key; }, 1000);
}

} // namespace

TEST_F(UploadTest, QueueUploadsNewestFirstAndCleansUp)
{
    const QString assistantLogs = CTaskQueueMgr::AssistantLogDir();
    QDir().mkpath(assistantLogs + "/keep");
    ASSERT_TRUE(WriteFile(assistantLogs + "/QZAssistant_1.log", "a"));
    ASSERT_TRUE(WriteFile(assistantLogs + "/QZAssistant_2.log", "b"));

    TestQueue queue(Settings());
    queue.StartThread();
    // Paused first, so that the tasks gather and the upload order depends on their keys alone, not
    // on how fast the first upload ends.
    EXPECT_EQ(queue.PauseUpload(), 1);
    const QString first = MakeFile("one/first.logs", "logs package");
    const QString second = MakeFile("two/DxDiag.xml", "<dx/>");
    const QString third = MakeFile("three/trace.txt", "trace");
    // Trace-server tasks leave a paused queue paused.
    EXPECT_EQ(queue.AddUploadTask(kTaskTrace, Url("/files/u/first.logs"), first), 1);
    NextKey();
    EXPECT_EQ(queue.AddUploadTask(kTaskTrace, Settings().traceUrl, third), 1);
    NextKey();
    // A file of the same name elsewhere is refused.
    EXPECT_EQ(queue.AddUploadTask(kTaskOss, "u/dup", MakeFile("other/FIRST.logs", "x")), 0);
    // Called with 1 the queue stays paused and both tasks remain, although the result is 1.
    // ResumeUpload(0) in the next test does lift the pause.
    EXPECT_EQ(queue.ResumeUpload(1), 1);
    EXPECT_EQ(queue.GetTaskCount(), 2);
    // An object-storage task resumes it: newest first from here on.
    EXPECT_EQ(queue.AddUploadTask(kTaskOss, "u/DxDiag.xml", second), 1);
    // The files and flags are checked right after this, so a task must not leave the count before
    // its clean-up is done.
    ASSERT_TRUE(testsupport::WaitFor([&] { return queue.GetTaskCount() == 0; }, kWaitMs));
    EXPECT_EQ(queue.IsQueueEmpty(), 1);

    EXPECT_EQ(CompletedInOrder(m_logStart), (QStringList{"DxDiag.xml", "trace.txt", "first.logs"}));
    const QString log = reporttest::ReportLog();
    EXPECT_TRUE(log.contains("AddUploadTask(" + m_files + "/other/FIRST.logs) Exist"));
    EXPECT_TRUE(log.contains("AddUploadTask(" + second + ") OtherThread "));
    // Clean-up: ".xml" keeps the file and sets its flag; the trace file goes
    // and sets TraceFile; ".logs" goes and empties the assistant log folder
    // (its sub-folders stay).
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_FALSE(QFile::exists(first));
    IniHelper& config = IniHelper::GetConfigDirConfigIni();
    EXPECT_EQ(config.ReadString("QZReport", "DxDiag", ""), "1");
    EXPECT_EQ(config.ReadString("QZReport", "TraceFile", ""), "1");
    EXPECT_EQ(QDir(assistantLogs).entryList(QDir::Files).size(), 0);
    EXPECT_TRUE(QDir(assistantLogs + "/keep").exists());
    EXPECT_EQ(Read(Stored("files/u/first.logs")), "logs package");
    EXPECT_EQ(Read(Stored("oss/tavlo-class/u/DxDiag.xml")), "<dx/>");
    // One line for each of the two trace tasks added during the pause, and one for the direct
    // ResumeUpload(1).
    EXPECT_EQ(log.count("ResumeUpload() Pause"), 3);
    // Running empty is not enough for OnQuit(); a StopUpload() has to come first.
    EXPECT_EQ(queue.quits.load(), 0);
}

TEST_F(UploadTest, StopWaitsForTheLastTaskAndFailuresKeepTheirFiles)
{
    ReportSettings s = Settings();
    s.traceKey = QString(32, 'b'); // the trace server refuses these
    TestQueue queue(s);
    queue.StartThread();
    // Nothing queued: OnQuit at once.
    EXPECT_EQ(queue.StopUpload(1), 0);
    EXPECT_EQ(queue.quits.load(), 1);
    EXPECT_EQ(queue.StartUpload(), 1);

    queue.PauseUpload();
    const QString refused = MakeFile("t/refused.txt", "refused by the trace server");
    const QString uploaded = MakeFile("o/crash_pkg.zip", "zip");
    EXPECT_EQ(queue.AddUploadTask(kTaskTrace, s.traceUrl, refused), 1);
    NextKey();
    // Newer than refused.txt, so it is uploaded first, and the task that fails is the last one in
    // the queue.
    EXPECT_EQ(queue.AddUploadTask(kTaskTrace, Url("/files/q/crash_pkg.zip"), uploaded), 1);
    // Paused with tasks: the stop waits; OnQuit comes once the queue has
    // been resumed and has run empty.
    EXPECT_EQ(queue.StopUpload(1), 1);
    EXPECT_EQ(queue.quits.load(), 1);
    EXPECT_EQ(queue.ResumeUpload(0), 1);
    // The first quit came from the stop on the empty queue, the second from this one. A failed
    // last task ends the wait just as a successful one does.
    ASSERT_TRUE(testsupport::WaitFor([&] { return queue.quits.load() == 2; }, kWaitMs));
    EXPECT_EQ(queue.GetTaskCount(), 0);
    EXPECT_EQ(CompletedInOrder(m_logStart), QStringList{"crash_pkg.zip"});
    EXPECT_TRUE(QFile::exists(refused)); // failed: kept for the next scan
    EXPECT_FALSE(QFile::exists(uploaded));
    const QString log = reporttest::ReportLog();
    EXPECT_TRUE(log.contains("UploadError(" + refused + ")"));
    EXPECT_TRUE(log.contains("ResumeUpload()::Call OnQuit()"));
}

TEST_F(UploadTest, RefusedTaskWaitsAndIsDroppedAfterThreeRefusals)
{
    ReportSettings s = Settings();
    // With an empty secret the transport refuses within the call, before any network traffic, so
    // the counts below need no waiting.
    s.ossKeySecret.clear(); // object storage off: the transport refuses
    TestQueue queue(s);
    queue.StartThread();
    const QString file = MakeFile("r/pkg.zip", "zip");
    // Adding returns 1 even though the first send is refused, because the task itself was queued.
    EXPECT_EQ(queue.AddUploadTask(kTaskOss, "r/pkg.zip", file), 1); // refusal 1
    EXPECT_EQ(queue.GetTaskCount(), 1);
    EXPECT_EQ(queue.ResumeUpload(0), 0); // refusal 2
    EXPECT_EQ(queue.GetTaskCount(), 1);
    // The count goes 1, 1, 0 over the three refusals. Dropping removes the task from the queue but
    // leaves the file on disk.
    EXPECT_EQ(queue.ResumeUpload(0), 0); // refusal 3: dropped
    EXPECT_EQ(queue.GetTaskCount(), 0);
    EXPECT_TRUE(QFile::exists(file));
    const QString log = reporttest::ReportLog();
    EXPECT_EQ(log.count("ResumeUpload()::OssUpLoad(r/pkg.zip," + file + ") Failed"), 3);
    EXPECT_TRUE(log.contains(file + " dropped after 3 refusals"));
}

TEST_F(UploadTest, DisableReportAddsNothing)
{
    QDir().mkpath(QFileInfo(AppPaths::TestModeIniPath()).path());
    // Has to be written before the first AddUploadTask() of the process, since the setting is read
    // once. For the same reason this test needs a process in which no other test has added a task.
    ASSERT_TRUE(WriteFile(AppPaths::TestModeIniPath(), "[TestMode]\nDisableReport=1\n"));
    TestQueue queue(Settings());
    queue.StartThread();
    const QString file = MakeFile("d/x.zip", "x");
    EXPECT_EQ(queue.AddUploadTask(kTaskOss, "d/x.zip", file), 0);
    EXPECT_EQ(queue.AddUploadTask(kTaskTrace, Settings().traceUrl, file), 0);
    // Read once per process: clearing it later changes nothing.
    ASSERT_TRUE(WriteFile(AppPaths::TestModeIniPath(), "[TestMode]\nDisableReport=0\n"));
    EXPECT_EQ(queue.AddUploadTask(kTaskOss, "d/x.zip", file), 0);
    EXPECT_EQ(queue.GetTaskCount(), 0);
    // Searches the whole log of the process: a disabled report returns before it writes even its
    // usual line.
    EXPECT_FALSE(reporttest::ReportLog().contains("AddUploadTask("));
}
