// Which features the device may use: the black list, the access rule
// against the device score, the score replies of one sign-in, and the two
// remote switches and the browser crash report of the sign-in.
#include "MainFrameFakes.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "helpers/DeviceRules.h"
#include "helpers/SilentDetection.h"
#include "perf_tests/AvailabilityWindow.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <thread>

using namespace devicerules;

// Checks the device rules in two layers. The table tests call the parsing and comparing functions
// directly, while the fixture tests run the startup probes and the availability panel against fake
// services, whose requests wait until the test answers them. A configuration answer with an access
// rule leads to a score request, and the score's answer decides the flags, the beauty entry and
// the panel. The outcome is read mostly from DataProvider, one object for the whole process, so
// flags and the user source outlive a test unless it puts them back.
TEST(DeviceRules, BlackListReplies)
{
    // The two numbers are read differently. closeBeauty lists beauty only when it is 1. aiDenoise
    // has three outcomes: 0 lists the feature, 1 shows its UI, and 2 does neither.
    struct Case
    {
        QString reply;
        bool parsed;
        bool beautyListed;
        bool aiUiVisible;
        bool aiListed;
    };
    // A missing number counts as 0, so {"code":1} still parses and leaves AI denoise listed with
    // its UI hidden. Text is no number either: "1" in quotes gives the same result as 0. Only a
    // reply that is not a JSON object fails to parse.
    const Case cases[] = {
        {R"({"res":{"data":{"closeBeauty":1,"aiDenoise":1}}})", true, true, true, false},
        {R"({"code":1})", true, false, false, true},
        {R"({"res":{"data":{"closeBeauty":0,"aiDenoise":2}}})", true, false, false, false},
        {R"({"res":{"data":{"closeBeauty":"1","aiDenoise":"1"}}})", true, false, false, true},
        {R"([1])", false, false, false, false},
        {"oops", false, false, false, false},
    };
    for (const Case& c : cases) {
        BlackList list;
        EXPECT_EQ(ParseBlackList(c.reply, &list), c.parsed) << c.reply.toStdString();
        // After a failed parse the list's content is no part of the contract, so only the return
        // value is checked.
        if (c.parsed) {
            EXPECT_EQ(list.beautyBlackListed, c.beautyListed) << c.reply.toStdString();
            EXPECT_EQ(list.aiNoiseUiVisible, c.aiUiVisible) << c.reply.toStdString();
            EXPECT_EQ(list.aiDenoiseBlackListed, c.aiListed) << c.reply.toStdString();
        }
    }
}

// A score has to reach the feature's min_score, equality included, and beauty also needs more than
// 7 GiB of memory. Denoise does not look at memory: at exactly 7 GiB it stays allowed while beauty
// is refused.
TEST(DeviceRules, AccessRuleComparison)
{
    const qint64 gib = 1LL << 30;
    // This rule has no denoise entry, so denoise falls back to minimum 0 and passes with any valid
    // score.
    const QJsonObject beauty60{{"enable", 1}, {"beauty", QJsonObject{{"min_score", 60}}}};
    struct Case
    {
        const char* name;
        QJsonObject rule;
        int score;
        qint64 memory;
        Compare result;
        bool denoise, beauty, all;
    };
    // The rows also fix what stops the comparison before any minimum is read: an empty rule, an
    // enable that is not the number 1, and a score of 0. In each of these both features stay
    // refused. A feature entry that is not an object, such as "beauty": 99, counts as minimum 0,
    // so even score 1 passes.
    const Case cases[] = {
        {"missing rules mean minimum 0", beauty60, 60, 16 * gib, Compare::Compared, true, true, true},
        {"below the beauty minimum", beauty60, 59, 16 * gib, Compare::Compared, true, false, false},
        {"exactly 7 GiB is not enough", beauty60, 60, 7 * gib, Compare::Compared, true, false, false},
        {"one byte more is", beauty60, 60, 7 * gib + 1, Compare::Compared, true, true, true},
        {"memory unknown", beauty60, 60, -1, Compare::Compared, true, false, false},
        {"enable as text", {{"enable", "1"}}, 60, 16 * gib, Compare::Disabled, false, false, false},
        {"enable 2", {{"enable", 2}}, 60, 16 * gib, Compare::Disabled, false, false, false},
        {"no rule", {}, 60, 16 * gib, Compare::RuleEmpty, false, false, false},
        {"score 0", beauty60, 0, 16 * gib, Compare::ScoreInvalid, false, false, false},
        {"denoise minimum",
         {{"enable", 1}, {"denoise", QJsonObject{{"min_score", 90}}}},
         80,
         16 * gib,
         Compare::Compared,
         false,
         true,
         false},
        {"rule not an object",
         {{"enable", 1}, {"beauty", 99}},
         1,
         16 * gib,
         Compare::Compared,
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        Access access;
        EXPECT_EQ(CompareAccessRule(c.rule, c.score, c.memory, &access), c.result) << c.name;
        EXPECT_EQ(access.denoise, c.denoise) << c.name;
        EXPECT_EQ(access.beauty, c.beauty) << c.name;
        EXPECT_EQ(access.All(), c.all) << c.name;
    }
    // MemTotal is given in kB and need not be on the first line: 16384 kB becomes 16384 * 1024 =
    // 16777216 bytes. Without that line the result is -1, the same value the "memory unknown" row
    // passes in, which refuses beauty.
    EXPECT_EQ(TotalMemoryBytes("MemFree: 5 kB\nMemTotal:       16384 kB\n"), 16384 * 1024);
    EXPECT_EQ(TotalMemoryBytes("MemFree: 5 kB\n"), -1);
    EXPECT_GT(MachineTotalMemoryBytes(), 0);
}

namespace {

// A main frame and its jobs over fake services, with a signed-in user. A test calls Refresh and
// then Score for each score it wants, since Score answers the request that Refresh has waited for.
class DeviceScoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services = std::make_shared<fakes::Services>(calls);
        services->folder = testsupport::TempHome() + "/none";
        services->relay = services->folder + "/relay";
        const MainFrameParts parts = fakes::Parts(calls, services);
        // The frame comes first because the jobs are built on a reference to it; TearDown releases
        // them the other way round.
        frame = std::make_unique<MainFrame>(1.0, QPoint(0, 0), parts);
        jobs = std::make_unique<WindowJobs>(*frame, parts);
        DataProvider::GetInstance()->SetUserSource(&user);
    }
    void TearDown() override
    {
        jobs.reset();
        frame.reset();
        // The user belongs to the fixture, so the process-wide provider must let go of it before
        // the fixture is destroyed.
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    // A refresh of the configuration with this access rule, answered.
    void Refresh(const QJsonObject& accessRule)
    {
        jobs->Probes().SelectConfigTimeout();
        const QJsonObject reply{
            {"message", "success"},
            {"res", QJsonObject{{"switch_conf", QJsonObject{{"silent_detection", 0}}},
                                {"data_conf", QJsonObject{{"access_rule", accessRule}}}}}};
        ASSERT_TRUE(services->Answer("get_qz_switch_config", QJsonDocument(reply).toJson()));
        // The score request follows the configuration's answer on a later turn of the event loop.
        // Without this wait, Score could find no request to answer. A failed ASSERT here leaves
        // only this helper, not the calling test.
        ASSERT_TRUE(testsupport::WaitFor([&]() { return !services->requests.isEmpty(); }));
    }
    void Score(const QString& reply)
    {
        ASSERT_TRUE(services->Answer("device_score", reply));
        // Serves what the answer has posted to this thread, so that callers can check the outcome
        // at once.
        QCoreApplication::processEvents();
    }

    fakes::Calls calls;
    fakes::User user{1};
    std::shared_ptr<fakes::Services> services;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<WindowJobs> jobs;
};

} // namespace

// The first score is 30 against a minimum of 50, so beauty is refused; the rule names no denoise
// minimum, so denoise is allowed. A second score of 80 in the same sign-in replaces the stored
// score but leaves that decision as it was.
TEST_F(DeviceScoreTest, FirstScoreOfASignInDecidesAndLaterOnesOnlyUpdate)
{
    const QJsonObject rule{{"enable", 1}, {"beauty", QJsonObject{{"min_score", 50}}}};
    Refresh(rule);
    const QUrl url(services->requests.first().url);
    EXPECT_EQ(url.path(), "/teacher/device_check/device_score");
    // The processor name is percent-encoded; the tokens never reach a log.
    EXPECT_TRUE(url.query(QUrl::FullyEncoded).contains("cpu_name=Test%20CPU%20%28R%29%20%40%202.0GHz"))
        << url.toString(QUrl::FullyEncoded).toStdString();
    EXPECT_TRUE(url.query(QUrl::FullyEncoded).startsWith("device_id=dev-1&appkey=qz&"));
    Score(R"({"message":"success","res":{"cpu_score":30}})");
    EXPECT_TRUE(jobs->Probes().ScoreRequested());
    EXPECT_EQ(jobs->Probes().DeviceScore(), 30);
    DataProvider* data = DataProvider::GetInstance();
    EXPECT_TRUE(data->GetAccessRuleEnable());
    EXPECT_FALSE(data->GetAccessRuleBeautyAllowed());
    EXPECT_TRUE(data->GetAccessRuleDenoiseAllowed());
    EXPECT_TRUE(calls.list.contains("caption.SetBeautyVisible(0)"));
    // Teacher: the window is filled, shown only once the video ended.
    ASSERT_NE(jobs->Availability().Panel(), nullptr);
    EXPECT_FALSE(jobs->Availability().Panel()->isVisible());
    // A fatal check, because the lines below read element 0.
    ASSERT_EQ(jobs->Availability().Panel()->Summary().features.size(), 5);
    EXPECT_EQ(jobs->Availability().Panel()->Summary().features.at(0).title, "Beauty");
    EXPECT_FALSE(jobs->Availability().Panel()->Summary().features.at(0).flag);
    emit frame->ContentStack()->emitPlayVideoFinish();
    EXPECT_TRUE(jobs->Availability().Panel()->isVisible());

    Refresh(rule);
    Score(R"({"message":"success","res":{"cpu_score":80}})");
    EXPECT_EQ(jobs->Probes().DeviceScore(), 80);
    // Still refused although 80 is above 50: the comparison was made with the sign-in's first
    // score.
    EXPECT_FALSE(data->GetAccessRuleBeautyAllowed());
    EXPECT_EQ(data->GetLastScore().value("cpu_score").toInt(), 80);

    // Bad replies store nothing.
    for (const char* bad :
         {"", "nope", R"({"message":"fail","res":{"cpu_score":5}})", R"({"message":"success","res":[1]})"}) {
        // Each bad reply needs a score request of its own to answer. The four are an empty text,
        // text that is no JSON, a message other than success, and a res that is an array; the
        // earlier 80 must survive them all.
        Refresh(rule);
        Score(QString::fromUtf8(bad));
        EXPECT_EQ(jobs->Probes().DeviceScore(), 80) << bad;
    }
    // A sign-out starts the next sign-in's comparison afresh.
    MainUIOperation::GetInstance()->LogoutUser();
    // Once this flag is down the next score counts as a first one again, so the same 80 that
    // changed nothing before now allows beauty.
    EXPECT_FALSE(jobs->Probes().ScoreRequested());
    Refresh(rule);
    Score(R"({"message":"success","res":{"cpu_score":80}})");
    EXPECT_TRUE(data->GetAccessRuleBeautyAllowed());
}

// The probes stand without a window: with no hooks a teacher's score still
// decides the access rule, and a window's hooks get the beauty entry and
// what the panel shows.
TEST(StartupProbesAlone, DecideTheAccessRuleWithOrWithoutTheWindowsHooks)
{
    fakes::Calls calls;
    fakes::User user{1};
    auto services = std::make_shared<fakes::Services>(calls);
    services->folder = testsupport::TempHome() + "/none";
    DataProvider* data = DataProvider::GetInstance();
    data->SetUserSource(&user);
    const QJsonObject reply{
        {"message", "success"},
        {"res",
         QJsonObject{{"switch_conf", QJsonObject{{"silent_detection", 0}}},
                     {"data_conf", QJsonObject{{"access_rule",
                                                QJsonObject{{"enable", 1},
                                                            {"beauty", QJsonObject{{"min_score", 50}}}}}}}}}};
    for (const bool withWindow : {false, true}) {
        // Declared before the probes because the hooks write to it by reference, so it must
        // outlive them.
        QStringList seen;
        // On the first pass the hooks stay unset, and the probes have to work without calling
        // them.
        StartupProbes::Window window;
        if (withWindow) {
            window.setBeautyVisible = [&seen](bool visible) {
                seen << QStringLiteral("beauty(%1)").arg(visible);
            };
            window.showAccess = [&seen](const devicerules::Access& access, bool) {
                seen
                    << QStringLiteral("access(beauty %1, denoise %2)").arg(access.beauty).arg(access.denoise);
            };
        }
        // New probes for each pass, so each pass's score is the first they see and is compared
        // with the rule.
        StartupProbes probes(services, window);
        probes.SelectConfigTimeout();
        ASSERT_TRUE(services->Answer("get_qz_switch_config", QJsonDocument(reply).toJson())) << withWindow;
        ASSERT_TRUE(testsupport::WaitFor([&]() { return !services->requests.isEmpty(); })) << withWindow;
        ASSERT_TRUE(services->Answer("device_score", R"({"message":"success","res":{"cpu_score":30}})"));
        ASSERT_TRUE(testsupport::WaitFor([&]() { return probes.ScoreRequested(); })) << withWindow;
        EXPECT_EQ(probes.DeviceScore(), 30);
        EXPECT_TRUE(data->GetAccessRuleEnable());
        EXPECT_FALSE(data->GetAccessRuleBeautyAllowed());
        EXPECT_TRUE(data->GetAccessRuleDenoiseAllowed());
        // The order matters: the beauty entry is set before the panel is told. Score 30 against
        // minimum 50 gives beauty 0, and denoise, without a minimum, gives 1.
        const QStringList expected =
            withWindow ? QStringList{"beauty(0)", "access(beauty 0, denoise 1)"} : QStringList();
        EXPECT_EQ(seen, expected);
    }
    data->SetUserSource(nullptr);
}

// A teacher already in class (a class opened from a link, say) sees the
// panel only once back on the timetable: never over the classroom.
TEST_F(DeviceScoreTest, ThePanelWaitsForTheEndOfTheClass)
{
    // Set before the score arrives, so the panel is filled while the class is running; the end of
    // the video alone must not show it then.
    calls.room = true;
    Refresh(QJsonObject{{"enable", 1}, {"beauty", QJsonObject{{"min_score", 50}}}});
    Score(R"({"message":"success","res":{"cpu_score":30}})");
    emit frame->ContentStack()->emitPlayVideoFinish();
    ASSERT_NE(jobs->Availability().Panel(), nullptr);
    EXPECT_FALSE(jobs->Availability().Panel()->isVisible());
    // The room has to read as left before its end is reported, since the panel stays hidden for as
    // long as a class is on.
    calls.room = false;
    jobs->ClassClose().OnRoomEnded();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return jobs->Availability().Panel()->isVisible(); }, 5000));
}

// The classic check comes alone over the window: a panel up goes, and comes
// back once the check's opener says it is done.
TEST_F(DeviceScoreTest, ThePanelComesBackWhenTheClassicCheckEnds)
{
    Refresh(QJsonObject{{"enable", 1}, {"beauty", QJsonObject{{"min_score", 50}}}});
    Score(R"({"message":"success","res":{"cpu_score":30}})");
    emit frame->ContentStack()->emitPlayVideoFinish();
    ASSERT_NE(jobs->Availability().Panel(), nullptr);
    ASSERT_TRUE(jobs->Availability().Panel()->isVisible());
    jobs->Availability().HoldForClassicCheck();
    EXPECT_FALSE(jobs->Availability().Panel()->isVisible());
    // Stands for the opener's word that the check is done. The panel may return on a later turn,
    // hence the wait.
    emit MainCommonBridge::GetInstance()->UpdateDeviceSettingStatusSignal(true);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return jobs->Availability().Panel()->isVisible(); }, 5000));
}

TEST_F(DeviceScoreTest, BlackListReplySetsTheFlagsOnTheWindowThread)
{
    jobs->Probes().GetFeatureBlackListConfig();
    ASSERT_EQ(services->requests.size(), 1);
    EXPECT_TRUE(services->requests.first().url.endsWith("/QzConf/getInitSetting?relId=10001"));
    // The answer comes from another thread.
    fakes::Request request = services->requests.takeFirst();
    // The join makes sure the callback has run and that the thread no longer uses the local
    // request. The flags are then waited for, because they are set only when this thread's event
    // loop serves the handed-over work.
    std::thread pool([&]() { request.ok(R"({"res":{"data":{"closeBeauty":1,"aiDenoise":0}}})"); });
    pool.join();
    ASSERT_TRUE(testsupport::WaitFor([]() { return DataProvider::GetInstance()->IsBeautyBlackListed(); }));
    EXPECT_TRUE(DataProvider::GetInstance()->IsAiDenoiseBlackListed());
    EXPECT_FALSE(DataProvider::GetInstance()->IsVisibleAiNosieUI());
    EXPECT_TRUE(calls.list.contains("caption.SetBeautyVisible(0)"));
    // The provider outlives this test, and a beauty flag left set would carry over into later
    // ones.
    DataProvider::GetInstance()->SetBeautyBlackListed(false);
}

TEST_F(DeviceScoreTest, SwitchesAndTheBrowserCrashReport)
{
    using Map = QMap<QString, QZVaultorConfig::SConfigInfo>;
    QZVaultorConfig::SConfigInfo open;
    open.isOpen = true;
    struct Case
    {
        bool ok;
        Map map;
        QString gpu;
    };
    // Only a successful answer that holds this very key with isOpen set writes "1". A failure, a
    // closed switch or a different key writes "0", and the third row shows that an earlier "1" is
    // overwritten.
    const Case cases[] = {
        {false, {}, "0"},
        {true, Map{{"qz_gpu_compositing", open}}, "1"},
        {true, Map{{"qz_gpu_compositing", QZVaultorConfig::SConfigInfo()}}, "0"},
        {true, Map{{"other", open}}, "0"},
    };
    for (const Case& c : cases) {
        jobs->Probes().RequestGpuCompositingSwitch();
        ASSERT_EQ(services->switches.size(), 1);
        services->switches.takeFirst().answer(c.ok, c.map);
        QCoreApplication::sendPostedEvents();
        QString value;
        IniManager::GetSubConfigIniValue("/GpuComositing/enable", QString(), value);
        EXPECT_EQ(value, c.gpu);
    }
    // The network probe starts only on an open switch (here it is missing:
    // the launch error record shows the attempt).
    auto launches = [&]() {
        int n = 0;
        for (const QJsonObject& log : services->logs) {
            n += log.value("reserved").toString().contains("launchError") ? 1 : 0;
        }
        return n;
    };
    for (const auto& [ok, map, starts] :
         {std::tuple<bool, Map, bool>{false, {}, false},
          {true, Map{{"network_probe", QZVaultorConfig::SConfigInfo()}}, false},
          {true, Map{{"network_probe", open}}, true}}) {
        // The log keeps growing over the rows, so each row compares the count before and after its
        // own answer.
        const int before = launches();
        jobs->Probes().RequestNetworkProbeSwitch();
        ASSERT_EQ(services->switches.size(), 1);
        services->switches.takeFirst().answer(ok, map);
        QCoreApplication::processEvents();
        EXPECT_EQ(launches() - before, starts ? 1 : 0);
    }

    jobs->Probes().ReportCefExitCode();
    // With no exit code stored nothing may be reported. The log can already hold other records,
    // such as the launch error above, so only the last one's event is looked at, and only if there
    // is one.
    EXPECT_TRUE(services->logs.isEmpty() || services->logs.last().value("event").toInt() != 9034);
    IniManager::SetSubConfigIniValue("/QZReport/CefExitCode", "-1073741819");
    jobs->Probes().ReportCefExitCode();
    jobs->Probes().ReportCefExitCode();
    int reports = 0;
    for (const QJsonObject& log : services->logs) {
        reports += log.value("event").toInt() == 9034 ? 1 : 0;
    }
    // Two calls give two reports: sending one does not use up the stored code.
    EXPECT_EQ(reports, 2);
}

TEST_F(DeviceScoreTest, WatchTimerTellsTheMonitorTheRoundTripOnlyInClass)
{
    // The message carries its content as JSON text inside JSON, so it has to be parsed a second
    // time.
    const auto content = [&]() {
        return QJsonDocument::fromJson(
                   jobs->Probes().NetworkInfoMessage().value("content").toString().toUtf8())
            .object();
    };
    EXPECT_EQ(jobs->Probes().NetworkInfoMessage().value("cmd").toString(), "qz_network_info");
    EXPECT_EQ(content(), (QJsonObject{{"rtt", ""}}));
    calls.room = true;
    DataProvider::GetInstance()->SetMaxRtt(123);
    // The round trip goes out as text, "123" and not 123, and as an empty text outside a class.
    EXPECT_EQ(content(), (QJsonObject{{"rtt", "123"}}));
    jobs->Probes().StartNetworkInfoTimer();
    QTimer* timer = jobs->Probes().WatchTimer();
    jobs->Probes().StartNetworkInfoTimer();
    // A second start keeps the timer already there, so the monitor is not told twice per interval.
    EXPECT_EQ(jobs->Probes().WatchTimer(), timer);
    EXPECT_EQ(timer->interval(), 5000);
}
