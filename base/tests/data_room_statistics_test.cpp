// Room statistics under concurrent writers, the object-storage credentials
// and the two AI-training uploads, end to end through the HTTP client and
// the back-end stand-in.
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataClocks.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "records/IQZCourse.h"
#include "tests/helpers/FixtureRecords.h"
#include "tests/helpers/FixtureSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/RecordsTestSupport.h"
#include "tests/helpers/StrategyRecordingEventLog.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Checks how time-stamped samples are kept and how the client talks to its gateway. The first
// three tests use local objects, so they share no state with the rest. The DataUploads tests go
// through the DataProvider singleton: SetUp starts a local peer, writes its address into the
// settings and installs a user, an event log and a clock, and TearDown takes these out again.
// Requests end on their own time, so each test first waits for a sign of completion, such as a
// changed record, an uploaded line or a log text, and only then compares values.
TEST(DataRoomStatistics, SeriesKeepTheLatestSamplePerTime)
{
    DataProvider provider;
    EXPECT_EQ(provider.GetTeacherInputVideoFps(), 0);
    // The value comes first and the time second. The time is the key, so the second sample for
    // 2000 below replaces 15 with 9 and the series holds two entries, 1000 and 2000.
    provider.AddTeacherInputVideoFps(15, 2000);
    provider.AddTeacherInputVideoFps(12, 1000);
    EXPECT_EQ(provider.GetTeacherInputVideoFps(), 15); // the latest time, not the latest call
    provider.AddTeacherInputVideoFps(9, 2000);
    EXPECT_EQ(provider.GetTeacherInputVideoFps(), 9);
    EXPECT_EQ(provider.GetTeacherInputVideoFpsRecords().size(), 2);
    provider.ClearTeacherInputVideoFpsRecords();
    EXPECT_EQ(provider.GetTeacherInputVideoFps(), 0);

    provider.AddGuiLagDelayWarning(120, 500);
    provider.AddGuiLagDelayWarning(180, 500);
    EXPECT_EQ(provider.GetGuiLagDelayWarnings(), (QMap<qint64, qint64>{{500, 180}}));
    // Uses the same time, 500, as the warnings above: the two series are separate, so neither
    // overwrites the other.
    provider.AddGuiLagAverageDelay(20, 500);
    EXPECT_EQ(provider.GetGuiLagAverageDelays(), (QMap<qint64, qint64>{{500, 20}}));
    provider.AddTeacherInputFrameIntervalWarning(250, 700);
    EXPECT_EQ(provider.GetTeacherInputFrameIntervalWarnings(), (QMap<qint64, qint64>{{700, 250}}));
    provider.ClearTeacherInputFrameIntervalWarnings();
    EXPECT_TRUE(provider.GetTeacherInputFrameIntervalWarnings().isEmpty());
    EXPECT_EQ(provider.GetGuiLagDelayWarnings().size(), 1); // never cleared
}

// The room service records from its own threads while the interface reads.
TEST(DataRoomStatistics, ConcurrentWritersAndReaders)
{
    DataProvider provider;
    const int writers = 4;
    const int samples = 2000;
    std::atomic<bool> stop{false};
    // The reader asserts nothing. It is there to copy the maps and read the latest value while the
    // writers insert, so that unguarded access has a chance to show.
    std::thread reader([&] {
        while (!stop.load()) {
            const QMap<qint64, int> fps = provider.GetTeacherInputVideoFpsRecords();
            const QMap<qint64, qint64> lags = provider.GetGuiLagDelayWarnings();
            (void)provider.GetTeacherInputVideoFps();
            (void)fps.size();
            (void)lags.size();
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop changes it while the threads run; a reference
        // would let two writers use the same number.
        threads.emplace_back([&provider, w] {
            for (int i = 0; i < samples; ++i) {
                // Gives each writer its own times: with 4 writers, writer 1 at i = 2 uses 2 * 4 +
                // 1 = 9. Together they cover 0 to 7999 without a duplicate, so a lost insert shows
                // up as a size below the total.
                const qint64 time = qint64(i) * writers + w;
                provider.AddTeacherInputVideoFps(int(time % 30), time);
                provider.AddTeacherInputFrameIntervalWarning(time, time);
                provider.AddGuiLagAverageDelay(time, time);
                provider.AddGuiLagDelayWarning(time, time);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The reader is stopped only after the writers are joined, so it can overlap them to the end.
    // It must be joined too, since destroying a joinable thread ends the program.
    stop.store(true);
    reader.join();
    const int total = writers * samples;
    EXPECT_EQ(provider.GetTeacherInputVideoFpsRecords().size(), total);
    EXPECT_EQ(provider.GetTeacherInputFrameIntervalWarnings().size(), total);
    EXPECT_EQ(provider.GetGuiLagAverageDelays().size(), total);
    EXPECT_EQ(provider.GetGuiLagDelayWarnings().size(), total);
    // The latest time is 7999, and 7999 % 30 = 19, whichever thread finished last.
    EXPECT_EQ(provider.GetTeacherInputVideoFps(), int((total - 1) % 30));
}

TEST(DataRoomStatistics, RecordingDurationIsNeverNegative)
{
    RoomStatistics statistics;
    EXPECT_EQ(statistics.RecordDurationSeconds(), 0);
    statistics.SetStartRecordTime(1000000);
    EXPECT_EQ(statistics.RecordDurationSeconds(), 0); // no end yet
    // 1059999 - 1000000 is 59999 ms, which counts as 59 whole seconds and is not rounded up to 60.
    // The end set next lies 1000 ms before the start and must give 0, not -1.
    statistics.SetEndRecordTime(1059999);
    EXPECT_EQ(statistics.RecordDurationSeconds(), 59);
    statistics.SetEndRecordTime(999000);
    EXPECT_EQ(statistics.RecordDurationSeconds(), 0);
}

// The signed-in teacher, the current course and the gateway, all pointed at
// a local peer by settings.
class DataUploads : public ::testing::Test
{
protected:
    // Written to both the client's settings and the back end's data folder, so that the two sides
    // hold the same value.
    static constexpr const char* kSalt = "Salt12345";

    void SetUp() override
    {
        httptest::EnsureLogs();
        fixtures::ResetSettingsFiles();
        // The back end has to be running before its port can go into the settings. If the start
        // fails, the ASSERT leaves SetUp and the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        PointGatewayAt(QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
        IniManager::SetCommonConfigIniValue("/SIGN/tracking_salt", kSalt);
        fixtures::WriteFile(backend.DataDir() + "/tracking_salt", kSalt);

        user.relId = 10001;
        user.roleStyle = 1;
        user.type = "tea";
        // This token and the ssoToken below are also what the tests search the main log for:
        // neither may appear there.
        user.chatToken = backend.Token(QStringLiteral("teacher1"));
        user.ssoToken = "sso-secret";
        // A bare pointer to another fixture member. The provider in turn gets the address of
        // source, so TearDown has to detach it before both are destroyed.
        source.user = &user;
        source.userId = user.relId;
        DataProvider::GetInstance()->SetUserSource(&source);
        log = std::make_shared<StrategyRecordingEventLog>(0);
        ClassEventLog::Install(log);
        // The clock reads m_nowMs through this pointer, so a test moves the time simply by
        // assigning to the member.
        quint64* now = &m_nowMs;
        DataClocks::SetClocks([now] { return *now; }, {});
    }
    void TearDown() override
    {
        // Comes first so that requests still running can end while the user, the event log and the
        // clock are in place; the lines below remove them.
        NetworkManager::GetInstance()->waitForDone(10000);
        DataProvider::GetInstance()->SetUserSource(nullptr);
        ClassEventLog::Install(nullptr);
        DataClocks::SetClocks({}, {});
    }

    // Can be called again after SetUp: two tests do so to move the client from the back end to a
    // peer of their own, before they send anything.
    static void PointGatewayAt(const QString& host)
    {
        const QString testMode = AppPaths::TestModeIniPath();
        fixtures::WriteIni(testMode, "TestMode/PlainHttp", "1");
        fixtures::WriteIni(testMode, "TestMode/GatewayHost", host);
        fixtures::WriteIni(testMode, "TestMode/igateway_host", host);
    }

    // A teacher's class that records and tracks, made current.
    QSharedPointer<IQZCourse> EnterClass(bool tracking = true, bool recording = true)
    {
        // The fixture supplies the ids the tests expect later; the two inserts replace whatever it
        // says about tracking and recording.
        QJsonObject json = recordstest::LoadFixture("teacher_style8_common.json");
        json.insert("trackingEvent", tracking ? 1 : 0);
        json.insert("recordConf", QJsonObject{{"isRecord", recording ? 1 : 0}});
        QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(course->ParseEnterClassJson(json));
        return course;
    }

    // Reads one JSON object per line. A file that does not exist yet gives an empty list, which
    // lets callers poll before the first upload. The empty piece after the last newline is
    // skipped, but a line that does not parse still counts, as an empty object.
    QList<QJsonObject> Records(const QString& file) const
    {
        QList<QJsonObject> out;
        QFile f(backend.DataDir() + "/uploads/" + file);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    out.append(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return out;
    }

    testsupport::BackendProcess backend;
    fixtures::FixtureUser user;
    fixtures::RecordingUserSource source;
    std::shared_ptr<StrategyRecordingEventLog> log;
    // Tests compare against this value: an upload made without moving the clock carries it as the
    // text "1700000000000".
    quint64 m_nowMs = 1700000000000;
};

TEST_F(DataUploads, CredentialsFromTheBackEnd)
{
    DataProvider* data = DataProvider::GetInstance();
    data->GetOssKey();
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return !data->GetOssConfigInfo().access_key_id.isEmpty(); }, 10000));
    const OssConfigInfo info = data->GetOssConfigInfo();
    EXPECT_EQ(info.bucket_name, "tavlo-class");
    EXPECT_EQ(info.endpoint, QString("127.0.0.1:%1").arg(backend.HttpPort()));
    EXPECT_FALSE(info.access_key_secret.isEmpty());
    EXPECT_FALSE(info.security_token.isEmpty());
    // The log line may come later than the filled record. Waiting for it makes sure that the
    // searches below look at a log that already covers this reply.
    ASSERT_TRUE(httptest::WaitForMainLog("oss_url["));
    const QString logText = httptest::ReadMainLog();
    EXPECT_FALSE(logText.contains(info.access_key_secret));
    EXPECT_FALSE(logText.contains(info.security_token));
    EXPECT_FALSE(logText.contains(backend.Token(QStringLiteral("teacher1"))));
    EXPECT_FALSE(logText.contains("sso-secret"));
}

TEST_F(DataUploads, CredentialRepliesThatAreNotUsable)
{
    // Read on the server's thread, changed here between requests; made
    // before the server, so that they outlive its thread.
    std::mutex replyLock;
    QByteArray reply = "[1, 2]";
    HttpTestServer server;
    const auto setReply = [&](const QByteArray& next) {
        std::lock_guard<std::mutex> guard(replyLock);
        reply = next;
    };
    // Runs on the server's thread and takes the same lock as setReply, so a request sees either
    // the old reply or the new one in full.
    server.Route("/user/image/get_temp_token", [&](const HttpTestRequest&, HttpTestConnection& c) {
        std::lock_guard<std::mutex> guard(replyLock);
        c.Respond(200, reply);
    });
    ASSERT_TRUE(server.Start());
    PointGatewayAt(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    DataProvider* data = DataProvider::GetInstance();
    // The record only changes through a reply; start from a known one.
    setReply(R"({"res": {"endpoint": "kept"}})");
    data->GetOssKey();
    ASSERT_TRUE(testsupport::WaitFor([&] { return data->GetOssConfigInfo().endpoint == "kept"; }, 10000));

    setReply("[1, 2]");
    data->GetOssKey();
    // The record must stay as it was, so it cannot show that the reply has arrived. The log line
    // does; without this wait the next check could pass before the reply was handled.
    ASSERT_TRUE(httptest::WaitForMainLog("[Info] Invalid JSON object", 10000));
    EXPECT_EQ(data->GetOssConfigInfo().endpoint, "kept");

    // bucket_name is a number where text is expected and access_key_id is absent. Both must read
    // as empty, while the endpoint from the same reply is still taken.
    setReply(R"({"res": {"endpoint": "only", "bucket_name": 5}})");
    data->GetOssKey();
    ASSERT_TRUE(testsupport::WaitFor([&] { return data->GetOssConfigInfo().endpoint == "only"; }, 10000));
    EXPECT_TRUE(data->GetOssConfigInfo().bucket_name.isEmpty());
    EXPECT_TRUE(data->GetOssConfigInfo().access_key_id.isEmpty());
}

TEST_F(DataUploads, TeacherActionsReachTheGateway)
{
    QSharedPointer<IQZCourse> course = EnterClass();
    DataProvider* data = DataProvider::GetInstance();
    data->UploadAiTrainActionData(31, QJsonObject{{"page", 3}});
    data->UploadAiTrainActionData(32, QJsonObject());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Records("tracking_events.jsonl").size() == 2; }, 10000));
    QList<QJsonObject> records = Records("tracking_events.jsonl");
    // The two uploads may arrive in either order. Sorting by action in descending order puts
    // "CK_QZ_GB_TJ" before the empty one, so the indexes below are fixed.
    std::sort(records.begin(), records.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("action").toString() > b.value("action").toString();
    });
    const QJsonObject& action = records[0];
    EXPECT_EQ(action.value("action").toString(), "CK_QZ_GB_TJ");
    // The JSON type matters here as well: teacherId is a number but lessonId and bookId are
    // strings, and toString on a number would give an empty text.
    EXPECT_EQ(action.value("teacherId").toDouble(), 10001);
    EXPECT_EQ(action.value("role").toString(), "teacher");
    EXPECT_EQ(action.value("lessonId").toString(), "880001");
    EXPECT_EQ(action.value("bookId").toString(), "7001");
    EXPECT_EQ(action.value("processId").toInt(), 41);
    // The key has to match the sent record letter for letter; a key that is not found reads as 0,
    // not 42.
    EXPECT_EQ(action.value("subPorcessId").toInt(), 42);
    EXPECT_EQ(action.value("timestamp").toString(), "1700000000000");
    EXPECT_EQ(action.value("data").toObject().value("page").toInt(), 3);
    EXPECT_EQ(action.value("group").toString(), "zod");
    EXPECT_EQ(records[1].value("action").toString(), ""); // a key outside the table
    ASSERT_TRUE(httptest::WaitForMainLog("UploadAiTrainActionData success:"));
}

TEST_F(DataUploads, NothingSentWithoutATrackingOrRecordingCourse)
{
    DataProvider* data = DataProvider::GetInstance();
    // The first pair of calls comes before this test enters a class, the second pair after
    // entering one with both switches off.
    data->UploadAiTrainActionData(1, QJsonObject());
    data->UploadAiTrainVideoUrl("https://videos.test/v.mp4");
    QSharedPointer<IQZCourse> course = EnterClass(false, false);
    data->UploadAiTrainActionData(1, QJsonObject());
    data->UploadAiTrainVideoUrl("https://videos.test/v.mp4");
    // Nothing can be polled for when nothing should happen, so the test lets any started request
    // end before it looks for traces.
    NetworkManager::GetInstance()->waitForDone(10000);
    EXPECT_TRUE(Records("tracking_events.jsonl").isEmpty());
    EXPECT_TRUE(Records("demo_video_records.jsonl").isEmpty());
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(DataUploads, ClassVideoReachesTheGatewayAndIsReported)
{
    QSharedPointer<IQZCourse> course = EnterClass();
    DataProvider* data = DataProvider::GetInstance();
    // The start and end times are taken from the clock at each call, so it is moved before each
    // one. The 59999 ms between them are uploaded as the text "59".
    m_nowMs = 1000000;
    data->SetStartRecordTime();
    m_nowMs = 1059999;
    data->SetEndRecordTime();
    data->SetScreenShotUrl("https://shots.test/a+b.png");
    // The ?, & and = here and the + in the screenshot's address have special meaning in encoded
    // forms and queries. Both addresses must arrive unchanged; an unescaped +, for instance, could
    // be read as a space.
    const QString video = "https://videos.test/v.mp4?x=1&y=2";
    data->UploadAiTrainVideoUrl(video);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Records("demo_video_records.jsonl").size() == 1; }, 10000));
    const QJsonObject record = Records("demo_video_records.jsonl").first();
    EXPECT_EQ(record.value("video_url").toString(), video);
    EXPECT_EQ(record.value("screenshot").toString(), "https://shots.test/a+b.png");
    EXPECT_EQ(record.value("duration").toString(), "59");
    EXPECT_EQ(record.value("t_id").toString(), "10001");
    EXPECT_EQ(record.value("process_id").toString(), "41");
    EXPECT_EQ(record.value("client_type").toString(), "pc");

    // A second wait, because the back end can write its record before the client has handled the
    // reply and reported the result.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !log->entries().empty(); }, 10000));
    const auto entry = log->entries().front();
    EXPECT_EQ(entry.event, 78);
    // Success is reported as action 2; the failed upload in the next test has the same event, 78,
    // with action 3.
    EXPECT_EQ(entry.action, 2);
    EXPECT_EQ(entry.courseId, 880001u);
    EXPECT_TRUE(entry.reserved.contains("success"));
    const QString logText = httptest::ReadMainLog();
    EXPECT_TRUE(logText.contains("UploadAiTrainVideoUrl param:"));
    EXPECT_FALSE(logText.contains(backend.Token(QStringLiteral("teacher1"))));
    EXPECT_FALSE(logText.contains("sso-secret"));
}

TEST_F(DataUploads, FailedVideoUploadIsReported)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening without a port number gets a free one from the system. It has to be read before
    // close, and afterwards nothing listens there, so the upload's connection is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    PointGatewayAt(QStringLiteral("127.0.0.1:%1").arg(port));
    QSharedPointer<IQZCourse> course = EnterClass();
    DataProvider::GetInstance()->UploadAiTrainVideoUrl("https://videos.test/v.mp4");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !log->entries().empty(); }, 10000));
    EXPECT_EQ(log->entries().front().event, 78);
    EXPECT_EQ(log->entries().front().action, 3);
    EXPECT_TRUE(httptest::WaitForMainLog("UploadAiTrainVideoUrl error:"));
}

} // namespace
