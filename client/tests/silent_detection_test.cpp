// Silent detection on a fake clock and processor: the configuration
// request's states, the class list, the sampling window, the rounds and the
// conditions on the last detection and the next class.
#include "MainFrameFakes.h"
#include "helpers/SilentDetection.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Fixture
{
    qint64 now = 1700000000;
    QList<int> cpu; // taken from the front; 10 when empty
    int testerRuns = 0;
    bool testerExists = true;
    QString testerUrl;
    int average = -1;
    QString stored = "0";
    QStringList written;
    QList<fakes::Request> requests;
    int scoreRequests = 0;
    QJsonObject accessRule;
    fakes::User teacher{1};
    const IQZUser* user = teacher.GetQZUser();
    std::unique_ptr<SilentDetection> detection;

    explicit Fixture(int testerTimeoutMs = 30 * 60 * 1000)
    {
        SilentDetection::Env env;
        env.now = [this]() { return now; };
        env.cpuUsage = [this]() { return cpu.isEmpty() ? 10 : cpu.takeFirst(); };
        env.user = [this]() { return user; };
        env.httpGet = [this](QObject* context, const QString& url, SilentDetection::TextCallback ok,
                             SilentDetection::TextCallback fail, int) {
            requests.append({url,
                             {},
                             {},
                             fakes::OnContext(context, std::move(ok)),
                             fakes::OnContext(context, std::move(fail))});
        };
        env.gatewayBase = []() { return QStringLiteral("https://gw.test"); };
        env.startTester = [this](const QString& url) {
            ++testerRuns;
            testerUrl = url;
            return testerExists;
        };
        env.setAverageCpuUsage = [this](int a) { average = a; };
        env.rules = [this](const QJsonObject& access, const QJsonObject&) { accessRule = access; };
        env.requestDeviceScore = [this]() { ++scoreRequests; };
        env.readLastDetection = [this]() { return stored; };
        env.writeLastDetection = [this](const QString& v) {
            stored = v;
            written << v;
        };
        env.testerTimeoutMs = testerTimeoutMs;
        detection = std::make_unique<SilentDetection>(std::move(env));
    }

    static QString Reply(int switchOn, const QJsonObject& data = {}, const QString& message = "success")
    {
        return QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"timestamp", 1},
                            {"message", message},
                            {"res", QJsonObject{{"switch_conf", QJsonObject{{"silent_detection", switchOn}}},
                                                {"data_conf",
                                                 QJsonObject{{"silent_detection", data},
                                                             {"access_rule", QJsonObject{{"enable", 1}}}}}}}})
                .toJson(QJsonDocument::Compact));
    }
    // Answers the waiting request (from the test's thread) and lets the
    // queued handling run.
    void Answer(const QString& body, bool failed = false)
    {
        ASSERT_FALSE(requests.isEmpty());
        fakes::Request r = requests.takeFirst();
        failed ? r.fail(body) : r.ok(body);
        QCoreApplication::processEvents();
    }
    QString ClassList(qint64 startsIn) const
    {
        return QStringLiteral(R"([{"startTimeStamp":"%1"}])").arg(now + startsIn);
    }
    // Configuration applied and detection started with a class far away.
    void Start(const QJsonObject& data = {})
    {
        detection->OnClassList(ClassList(10 * 3600));
        Answer(Reply(1, data));
        ASSERT_TRUE(detection->IsEnabled());
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            detection->SilentDetectionTimeout();
        }
    }
};

} // namespace

TEST(SilentDetection, TenthTickAveragesAndOneQuietRunEndsDetection)
{
    Fixture f;
    f.Start({{"download_file", "https://files.test/10m.bin"}});
    ASSERT_NE(f.detection->DetectionTimer(), nullptr);
    EXPECT_EQ(f.detection->DetectionTimer()->interval(), 30000);
    f.cpu = {49, 49, 49, 49, 49, 49, 49, 49, 49};
    f.Ticks(9);
    EXPECT_EQ(f.detection->Samples().size(), 9);
    EXPECT_EQ(f.testerRuns, 0);
    f.cpu = {49};
    f.Ticks(1);
    EXPECT_EQ(f.testerRuns, 1);
    EXPECT_EQ(f.average, 49);
    EXPECT_EQ(f.testerUrl, "https://files.test/10m.bin");
    EXPECT_TRUE(f.detection->IsTesting());
    // Ticks while testing take no sample.
    f.Ticks(3);
    EXPECT_EQ(f.detection->Samples().size(), 10);
    f.now += 60;
    f.detection->DataUploadFinish();
    EXPECT_FALSE(f.detection->IsEnabled());
    EXPECT_FALSE(f.detection->DetectionTimer()->isActive());
    EXPECT_EQ(f.written, QStringList{QString::number(f.now)});
}

TEST(SilentDetection, SlidingWindowAveragesAndTheThresholdIsStrict)
{
    Fixture f;
    f.Start();
    for (int i = 0; i < 10; ++i) {
        f.cpu << 80;
    }
    f.Ticks(9);
    QList<int> averages;
    for (int i = 0; i < 6; ++i) {
        f.Ticks(1);
        averages << f.detection->AverageCpuUsage();
        f.cpu = {10};
    }
    EXPECT_EQ(averages, (QList<int>{80, 73, 66, 59, 52, 45}));
    EXPECT_EQ(f.testerRuns, 1);

    Fixture equal;
    equal.Start();
    for (int i = 0; i < 10; ++i) {
        equal.cpu << 50;
    }
    equal.Ticks(10);
    EXPECT_EQ(equal.detection->AverageCpuUsage(), 50);
    EXPECT_EQ(equal.testerRuns, 0);
    EXPECT_EQ(equal.detection->Samples().size(), 9);
}

TEST(SilentDetection, RoundsWaitForTheirIntervalAndAnActiveAverageResetsThem)
{
    Fixture f;
    f.Start({{"detection_times", 3},
             {"detection_times_interval", 5},
             {"consecutive_count", 2},
             {"avg_cpu_usage_rate", 20}});
    f.Ticks(2);
    EXPECT_EQ(f.testerRuns, 1);
    f.detection->DataUploadFinish();
    EXPECT_TRUE(f.detection->IsEnabled());
    // Less than 300 s after the round: no sample, the window emptied.
    f.now += 299;
    f.Ticks(1);
    EXPECT_TRUE(f.detection->Samples().isEmpty());
    // An active average between rounds starts the count again.
    f.now += 1;
    f.cpu = {90, 90};
    f.Ticks(2);
    EXPECT_EQ(f.detection->SilentRounds(), 0);
    EXPECT_EQ(f.detection->Samples(), QList<int>{90});
    f.Ticks(2); // 90 and 10 still active, then 10 and 10
    EXPECT_EQ(f.detection->SilentRounds(), 1);
    EXPECT_EQ(f.testerRuns, 2);
    for (int round = 2; round <= 3; ++round) {
        f.detection->DataUploadFinish();
        f.Ticks(1);
        EXPECT_EQ(f.detection->SilentRounds(), round - 1) << "before the interval";
        f.now += 300;
        f.Ticks(2);
        EXPECT_EQ(f.detection->SilentRounds(), round);
    }
    EXPECT_EQ(f.testerRuns, 4);
    f.detection->DataUploadFinish();
    EXPECT_FALSE(f.detection->IsEnabled());
    EXPECT_EQ(f.written.size(), 1);
}

TEST(SilentDetection, LastDetectionAndNextClassConditions)
{
    struct Case
    {
        const char* name;
        qint64 lastDetectionAgo; // 0: none
        qint64 classIn;
        bool samples;
    };
    const Case cases[] = {
        {"23 hours since the last detection", 23 * 3600, 10 * 3600, false},
        {"24 hours", 24 * 3600, 10 * 3600, true},
        {"class in 59 minutes", 0, 59 * 60 + 59, false},
        {"class in 60 minutes", 0, 60 * 60, true},
        {"class already begun", 0, -60, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.stored = c.lastDetectionAgo > 0 ? QString::number(f.now - c.lastDetectionAgo) : QStringLiteral("0");
        f.detection->OnClassList(f.ClassList(c.classIn));
        f.Answer(Fixture::Reply(1));
        ASSERT_TRUE(f.detection->IsEnabled()) << c.name;
        f.Ticks(1);
        EXPECT_EQ(f.detection->Samples().size(), c.samples ? 1 : 0) << c.name;
    }
    // A stored time that is not a number counts as none.
    Fixture f;
    f.stored = "yesterday";
    f.Start();
    EXPECT_EQ(f.detection->LastDetectionTime(), 0);
    f.Ticks(1);
    EXPECT_EQ(f.detection->Samples().size(), 1);
}

TEST(SilentDetection, ClassListsAndTheTimerPeriod)
{
    Fixture f;
    struct Case
    {
        QString list;
        qint64 first;
    };
    const Case cases[] = {
        {"", 0},
        {"{}", 0},
        {R"([{"startTimeStamp":1700003600},{"x":1},2])", 0}, // numbers are not read
        {R"([{"startTimeStamp":"1700009000"},{"startTimeStamp":"1700003600"},{"startTimeStamp":"-4"}])",
         1700003600},
        {R"([{"startTimeStamp":"12ab"}])", 0},
    };
    for (const Case& c : cases) {
        f.detection->ParseClassList(c.list);
        EXPECT_EQ(f.detection->FirstClassTime(), c.first) << c.list.toStdString();
    }
    // No class: configuration fetched, detection not started.
    f.detection->OnClassList("[]");
    f.Answer(Fixture::Reply(1, {{"detection_interval_secs", 0}}));
    EXPECT_FALSE(f.detection->IsEnabled());
    // A period of 0 s would spin: at least one second.
    f.detection->OnClassList(f.ClassList(7200));
    ASSERT_TRUE(f.detection->IsEnabled());
    EXPECT_EQ(f.detection->DetectionTimer()->interval(), 1000);
    // A second list does not restart the cycle.
    f.Ticks(1);
    f.detection->OnClassList(f.ClassList(9000));
    EXPECT_EQ(f.detection->Samples().size(), 1);
    EXPECT_EQ(f.detection->FirstClassTime(), f.now + 9000);

    // From another thread the list is re-posted to the owner's thread.
    Fixture g;
    std::thread other([&]() { g.detection->OnClassList(g.ClassList(7200)); });
    other.join();
    EXPECT_TRUE(g.requests.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(g.requests.size(), 1);
}

TEST(SilentDetection, ConfigurationStates)
{
    Fixture f;
    // In flight: no second request.
    f.detection->FetchSilentDetectionConfig(true);
    f.detection->FetchSilentDetectionConfig(true);
    EXPECT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.detection->ConfigStateValue(), SilentDetection::kInFlight);
    // Three failures, then giving up until the refresh.
    f.Answer("timeout", true);
    for (int i = 0; i < 2; ++i) {
        f.detection->FetchSilentDetectionConfig(true);
        f.Answer("", false); // empty body: failed
    }
    EXPECT_EQ(f.detection->ConfigStateValue(), SilentDetection::kFailed);
    f.detection->FetchSilentDetectionConfig(true);
    EXPECT_TRUE(f.requests.isEmpty());
    EXPECT_EQ(f.detection->ConfigAttempts(), 3);
    f.detection->SelectConfigTimeout();
    EXPECT_EQ(f.detection->ConfigAttempts(), 1);
    ASSERT_EQ(f.requests.size(), 1);
    // The address carries the query in order; its logged form has no tokens.
    EXPECT_TRUE(f.requests.first().url.startsWith(
        "https://gw.test/teacher/teacher_config/get_qz_switch_config?teacher_id=10001&appkey=qz&timestamp="));
    EXPECT_EQ(SilentDetection::LoggedAddress("https://h/p?a=1&token=abc&ssoToken=x%2By&b=2"),
              "https://h/p?a=1&token=***&ssoToken=***&b=2");
    // A refresh that succeeds asks for the score and starts nothing.
    f.Answer(Fixture::Reply(1));
    EXPECT_EQ(f.scoreRequests, 1);
    EXPECT_EQ(f.detection->ConfigStateValue(), SilentDetection::kApplied);
    EXPECT_EQ(f.accessRule, (QJsonObject{{"enable", 1}}));
    EXPECT_FALSE(f.detection->IsEnabled());

    // Successful replies do not use the attempts up: a fourth call in one
    // refresh period still goes out.
    for (int i = 0; i < 4; ++i) {
        f.detection->FetchSilentDetectionConfig(false);
        ASSERT_EQ(f.requests.size(), 1) << i;
        f.Answer(Fixture::Reply(0));
        EXPECT_EQ(f.detection->ConfigStateValue(), SilentDetection::kApplied) << i;
    }
    // Bad replies keep the previous configuration and rules.
    for (const QString& bad : {QString("[1]"), QString(R"({"message":"success"})"),
                               QString(R"({"message":"success","res":{}})"), Fixture::Reply(1, {}, "busy")}) {
        f.detection->SelectConfigTimeout();
        f.Answer(bad);
        EXPECT_EQ(f.detection->ConfigStateValue(), SilentDetection::kFailed) << bad.toStdString();
        EXPECT_EQ(f.accessRule, (QJsonObject{{"enable", 1}}));
    }
}

TEST(SilentDetection, ATesterThatNeverReportsTimesOut)
{
    Fixture f(50);
    f.Start({{"consecutive_count", 1}});
    f.Ticks(1);
    ASSERT_TRUE(f.detection->IsTesting());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !f.detection->IsTesting(); }, 2000));
    f.Ticks(1);
    EXPECT_EQ(f.testerRuns, 1); // the round count (1 of 1) is used up
    EXPECT_EQ(f.detection->SilentRounds(), 2);
    EXPECT_TRUE(f.detection->Samples().isEmpty());
}

// Until the performance tester exists, a quiet spell measures nothing: no
// detection is recorded (the next one would wait for hours) nor reported.
TEST(SilentDetection, WithoutATesterNothingIsRecordedOrSent)
{
    Fixture f;
    f.testerExists = false;
    f.Start({{"consecutive_count", 1}});
    f.Ticks(1);
    EXPECT_EQ(f.testerRuns, 1);
    EXPECT_FALSE(f.detection->IsTesting());
    EXPECT_FALSE(f.detection->IsEnabled());
    EXPECT_EQ(f.detection->LastDetectionTime(), 0);
    f.detection->DataUploadFinish();
    EXPECT_TRUE(f.written.isEmpty());
}

TEST(SilentDetection, ReadingTheProcessorCanFail)
{
    Fixture f;
    f.Start();
    f.cpu = {20, -1, 30};
    f.Ticks(3);
    EXPECT_EQ(f.detection->Samples(), (QList<int>{20, 30}));
}
