#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Collects what the channel hands to its sender (called on its worker).
struct SentRecords
{
    std::mutex lock;
    std::vector<std::pair<int, QString>> records;

    RealLogModel::TextLogSender Sender()
    {
        return [this](int logType, const QString& envelope) {
            std::lock_guard guard(lock);
            records.emplace_back(logType, envelope);
        };
    }
    size_t Count()
    {
        std::lock_guard guard(lock);
        return records.size();
    }
    std::pair<int, QJsonObject> At(size_t i)
    {
        std::lock_guard guard(lock);
        return {records.at(i).first, QJsonDocument::fromJson(records.at(i).second.toUtf8()).object()};
    }
};

QUrlQuery Query(const QString& text)
{
    return QUrlQuery(text);
}

} // namespace

TEST(RealLogModelTest, RefusesBeforeInit)
{
    RealLogModel model;
    EXPECT_FALSE(model.SendTextLog("net_request_error", "net_error_info", "{}", false));
    EXPECT_FALSE(model.SetUser(1, 2, 3, "x"));
    EXPECT_FALSE(model.SetRoom(5));
    EXPECT_TRUE(model.GetNewDeviceOnlyId().isEmpty());
}

TEST(RealLogModelTest, RecordsGoOutInOrderWithTheirEnvelope)
{
    SentRecords sent;
    RealLogModel model;
    model.SetTextLogSender(sent.Sender());
    model.Init();
    const quint64 uid = (quint64(2) << 56) | 12345u;
    ASSERT_TRUE(model.SetUser(uid, 7, 9, "Teacher Li"));
    ASSERT_TRUE(model.SetRoom((quint64(1) << 56) | 777u));
    model.SetLogId("log-1");

    ASSERT_TRUE(model.SendTextLog("login_qz", "log_message", R"({"reason":"ok"})", true));
    KVDict dict;
    dict.Append("pushtype", "notice");
    dict.Append("id", quint64(42));
    ASSERT_TRUE(model.SendRTLog("device", "svc.push", dict, false));
    ASSERT_TRUE(model.SendTextLog("sdk_cannot_quit", "", "", false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return sent.Count() == 3; }, 3000));

    const auto [type0, first] = sent.At(0);
    EXPECT_EQ(type0, 1);
    EXPECT_EQ(first.value("log_type").toString(), "login_qz");
    EXPECT_EQ(first.value("log_message").toObject().value("reason").toString(), "ok");
    EXPECT_EQ(first.value("uid").toString(), QString::number(uid));
    EXPECT_EQ(first.value("userid").toString(), "12345");
    EXPECT_EQ(first.value("role").toString(), "2");
    EXPECT_EQ(first.value("tea_group").toString(), "7");
    EXPECT_EQ(first.value("user_group").toString(), "9");
    EXPECT_EQ(first.value("courseid").toString(), "777");
    EXPECT_EQ(first.value("style").toString(), "1");
    EXPECT_EQ(first.value("user_name").toString(), "Teacher Li");
    EXPECT_EQ(first.value("logId").toString(), "log-1");
    EXPECT_EQ(first.value("product_shortname").toString(), "Tavlo");
    EXPECT_EQ(first.value("new_device_id").toString(), model.GetNewDeviceOnlyId());
    EXPECT_EQ(model.GetNewDeviceOnlyId().size(), 32);

    const auto [type1, second] = sent.At(1);
    EXPECT_EQ(type1, 2);
    EXPECT_EQ(second.value("svc.push").toObject().value("id").toString(), "42");

    // A text that is not a JSON object still carries name, user and time.
    const auto [type2, third] = sent.At(2);
    EXPECT_EQ(third.value("log_type").toString(), "sdk_cannot_quit");
    EXPECT_EQ(third.value("userid").toString(), "12345");
}

TEST(RealLogModelTest, EnvelopeEdgeValues)
{
    RealLogModel model;
    const QJsonObject json =
        QJsonDocument::fromJson(model.MakeLogJson(0, "qz_crash", "log_message", "[1,2]").toUtf8()).object();
    EXPECT_EQ(json.value("log_time").toString(), "1970-01-01 08:00:00");
    EXPECT_EQ(json.value("log_timestamp").toString(), "0");
    for (const char* key : {"uid", "userid", "role", "tea_group", "user_group"}) {
        EXPECT_EQ(json.value(key).toString(), "0") << key;
    }
    EXPECT_EQ(json.value("log_message").toString(), "[1,2]");
}

TEST(RealLogModelTest, DeviceIdIsStableAndHidesTheMachineId)
{
    const QString a = RealLogModel::MakeDeviceOnlyId("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(a, RealLogModel::MakeDeviceOnlyId("0123456789abcdef0123456789abcdef"));
    EXPECT_NE(a, RealLogModel::MakeDeviceOnlyId("0123456789abcdef0123456789abcdee"));
    EXPECT_NE(a, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(a.size(), 32);
}

// The main window's end stops the channel on the interface thread while a
// record is being sent to a slow peer: it returns at once, the records
// queued before it still go out in order, and later ones are refused.
TEST(RealLogModelTest, UnInitWaitsNotForABusySenderAndTheQueuedRecordsStillGo)
{
    SentRecords sent;
    RealLogModel model;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inSender{false};
    model.SetTextLogSender([&](int logType, const QString& envelope) {
        if (!inSender.exchange(true)) {
            released.wait_for(std::chrono::milliseconds(testsupport::Quiet(3000)));
        }
        sent.Sender()(logType, envelope);
    });
    model.Init();
    ASSERT_TRUE(model.SendTextLog("first", "k", "{}", false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return inSender.load(); }, 3000));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(model.SendTextLog("queued", "k", "{}", false));
    }
    QElapsedTimer clock;
    clock.start();
    model.UnInit();
    EXPECT_LT(clock.elapsed(), 1000) << "the end waited for the record being sent";
    EXPECT_FALSE(model.IsInit());
    EXPECT_FALSE(model.SendTextLog("late", "k", "{}", false));
    release.set_value();
    ASSERT_TRUE(testsupport::WaitFor([&] { return sent.Count() == 6; }, 5000)) << sent.Count();
    EXPECT_EQ(sent.At(0).second.value("log_type").toString(), "first");
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(sent.At(i).second.value("log_type").toString(), "queued") << i;
    }
    // Init again after the end: a worker of its own.
    model.Init();
    ASSERT_TRUE(model.SendTextLog("again", "k", "{}", false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return sent.Count() == 7; }, 3000));
}

TEST(RealLogModelTest, MachineFactsAfterInit)
{
    RealLogModel model;
    model.Init();
    EXPECT_GT(model.GetCpuCores(), 0);
    EXPECT_FALSE(model.GetDeviceOsArch().isEmpty());
    EXPECT_FALSE(model.GetMemory().isEmpty());
    model.SetDeviceInfo(8, 3000, "Model X", 1920, 1080, "en", "chip", 512, 16000, "Debian", "64-bit", "12",
                        99);
    EXPECT_EQ(model.GetGetCpuName(), "Model X");
    EXPECT_EQ(model.GetGraphicChip(), "chip");
    model.UnInit();
}

class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_report.SetReportSender([this](const ReportRealLogManager::Report& report) {
            std::lock_guard guard(m_lock);
            m_reports.push_back(report);
        });
    }
    // A stop's last report lands in m_reports, which goes before m_report.
    void TearDown() override { EXPECT_TRUE(m_report.WaitForStops(10000)); }
    size_t Count()
    {
        std::lock_guard guard(m_lock);
        return m_reports.size();
    }
    ReportRealLogManager::Report At(size_t i)
    {
        std::lock_guard guard(m_lock);
        return m_reports.at(i);
    }

    ReportRealLogManager m_report;
    std::mutex m_lock;
    std::vector<ReportRealLogManager::Report> m_reports;
};

TEST_F(ReportTest, TextSkipsEmptyValuesAndEncodes)
{
    m_report.SetRoomInfo(1001, 2002);
    m_report.SetCameraStatus(true);
    m_report.SetMicStatus(false);
    m_report.SetCourseInfo("1700000000", "1700003600", "3", "555", nullptr);
    m_report.SetCourseBook(true, 4, 1);
    m_report.SetCourseBookTotalPage(20);
    m_report.SetComputeCpu("37");
    m_report.addRealLogReportInfoCallback("textbook_appear_page", [] { return std::string("3,4,7,"); });
    m_report.addRealLogReportInfoCallback("teacher_out_time", [] { return std::string(); });
    m_report.addRealLogReportInfoCallback("odd", [] { return std::string("a&b=c"); });

    const QString text = m_report.BuildReportText();
    const QUrlQuery query = Query(text);
    EXPECT_EQ(query.queryItemValue("user_id"), "1001");
    EXPECT_EQ(query.queryItemValue("room_id"), "2002");
    EXPECT_EQ(query.queryItemValue("is_camera_status"), "1");
    EXPECT_EQ(query.queryItemValue("mic_status"), "0");
    EXPECT_EQ(query.queryItemValue("is_h5"), "1");
    EXPECT_EQ(query.queryItemValue("cur_page"), "4");
    EXPECT_EQ(query.queryItemValue("total_page"), "20");
    EXPECT_EQ(query.queryItemValue("compute_cpu"), "37");
    EXPECT_EQ(query.queryItemValue("textbook_appear_page", QUrl::FullyDecoded), "3,4,7,");
    EXPECT_EQ(query.queryItemValue("odd", QUrl::FullyDecoded), "a&b=c");
    // Empty values are left out altogether.
    EXPECT_FALSE(query.hasQueryItem("teacher_out_time"));
    EXPECT_FALSE(query.hasQueryItem("origin"));
    EXPECT_FALSE(query.hasQueryItem("compute_mem"));
    EXPECT_FALSE(text.contains("=&"));

    m_report.removeRealLogReportKey("textbook_appear_page");
    m_report.removeRealLogReportKey("never_added");
    EXPECT_FALSE(Query(m_report.BuildReportText()).hasQueryItem("textbook_appear_page"));
}

TEST_F(ReportTest, CountsAndCourseGuards)
{
    m_report.SetDetectFaceStatus(true);
    m_report.SetDetectFaceStatus(true);
    m_report.SetFaceChange(true);
    m_report.SetFaceChange(false);
    m_report.SetDetectMicLevelCount();
    QUrlQuery query = Query(m_report.BuildReportText());
    EXPECT_EQ(query.queryItemValue("face_status"), "1");
    EXPECT_EQ(query.queryItemValue("face_count"), "2");
    EXPECT_EQ(query.queryItemValue("face_change_count"), "1");
    EXPECT_EQ(query.queryItemValue("mic_level_count"), "1");
    m_report.SetDetectFaceStatus(false);
    query = Query(m_report.BuildReportText());
    EXPECT_EQ(query.queryItemValue("face_status"), "0");
    EXPECT_EQ(query.queryItemValue("face_change_count"), "0");

    // One of the first four texts missing: nothing is taken.
    m_report.SetCourseInfo("1", nullptr, "3", "4", "5");
    EXPECT_FALSE(Query(m_report.BuildReportText()).hasQueryItem("start_time"));
}

// Periodic reports on the report's own thread, then a last one at stop;
// callbacks run there too.
TEST_F(ReportTest, PeriodicAndLastReport)
{
    m_report.SetAddressProvider([] { return QString("http://127.0.0.1:1/report"); });
    m_report.Init();
    m_report.SetTokenInfo("chat", "sso", 9, "teacher");
    std::atomic<int> calls{0};
    std::atomic<bool> offGuiThread{true};
    QThread* gui = QThread::currentThread();
    m_report.addRealLogReportInfoCallback("student_appear_time", [&] {
        ++calls;
        if (QThread::currentThread() == gui) {
            offGuiThread = false;
        }
        return std::to_string(calls.load());
    });
    m_report.SetIntervalMs(50);
    m_report.StartReportInfo();
    EXPECT_TRUE(m_report.IsReporting());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count() >= 2; }, 3000));
    m_report.StopReportInfo();
    EXPECT_FALSE(m_report.IsReporting());
    ASSERT_TRUE(m_report.WaitForStops(10000));
    const size_t total = Count();
    const auto last = At(total - 1);
    EXPECT_EQ(last.address, "http://127.0.0.1:1/report");
    EXPECT_EQ(last.chatToken, "chat");
    EXPECT_EQ(Query(last.text).queryItemValue("student_appear_time"), QString::number(calls.load()));
    EXPECT_TRUE(offGuiThread.load());
    // Stopped: no more reports.
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(), total);
    m_report.StopReportInfo(); // harmless twice
}

// The class's close stops the report on the window's thread: a module slow
// to answer the last report's callback (as on a loaded machine) does not
// hold it, and the last report still goes, after the close returned.
TEST_F(ReportTest, TheStopWaitsNotForTheLastReport)
{
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    m_report.addRealLogReportInfoCallback("student_appear_time", [answered] {
        answered.wait_for(std::chrono::milliseconds(testsupport::Patience(5000)));
        return std::string("late");
    });
    m_report.SetIntervalMs(60000);
    m_report.StartReportInfo();
    QElapsedTimer stop;
    stop.start();
    m_report.StopReportInfo();
    EXPECT_LT(stop.elapsed(), 1000) << "the close waited for the last report";
    EXPECT_FALSE(m_report.IsReporting());
    answer.set_value();
    ASSERT_TRUE(m_report.WaitForStops(10000));
    ASSERT_EQ(Count(), 1u);
    EXPECT_EQ(Query(At(0).text).queryItemValue("student_appear_time"), QStringLiteral("late"));
}

// Removing a key from another thread while reports run: once removal has
// returned, the callback is never called again.
TEST_F(ReportTest, RemovedCallbackIsNeverCalledAfterRemoval)
{
    std::atomic<bool> removed{false};
    std::atomic<bool> calledAfterRemoval{false};
    m_report.addRealLogReportInfoCallback("k", [&] {
        if (removed) {
            calledAfterRemoval = true;
        }
        return std::string("v");
    });
    m_report.SetIntervalMs(1);
    m_report.StartReportInfo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count() >= 3; }, 3000));
    m_report.removeRealLogReportKey("k");
    removed = true;
    const size_t after = Count();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count() >= after + 3; }, 3000));
    m_report.StopReportInfo();
    EXPECT_FALSE(calledAfterRemoval.load());
}
