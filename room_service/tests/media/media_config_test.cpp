#include "MediaThreadRegistry.h"
#include "config/IniManager.h"
#include "helpers/RoomStrategy.h"
#include "helpers/RoomTestRecords.h"
#include "helpers/SwitchSink.h"
#include "media/AVRTHostObject.h"
#include "media/MediaManager1V1.h"
#include "testsupport/TestEnv.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

QString Sub(const char* key)
{
    QString out;
    IniManager::GetSubConfigIniValue(QLatin1String(key), QStringLiteral("unset"), out);
    return out;
}

struct ThresholdRow
{
    const char* name;
    std::vector<std::pair<std::string, QByteArray>> nodes;
    QStringList values; // enable, the eleven thresholds, the error count
};

const char* const kKeys[] = {
    "/SdkAutoSwitchThreshold/enable",
    "/SdkAutoSwitchThreshold/CallbackTime",
    "/SdkAutoSwitchThreshold/AudioLevelThreshold",
    "/SdkAutoSwitchThreshold/ChoppyJudgementStandard",
    "/SdkAutoSwitchThreshold/AudioLossrateThreshold",
    "/SdkAutoSwitchThreshold/AudioRttThreshold",
    "/SdkAutoSwitchThreshold/AudioSendPacketThreshold",
    "/SdkAutoSwitchThreshold/VideoRttThreshold",
    "/SdkAutoSwitchThreshold/VideoCfrThreshold",
    "/SdkAutoSwitchThreshold/VideoLossrateThreshold",
    "/SdkAutoSwitchThreshold/AudioExpandThreshold",
    "/SdkAutoSwitchThreshold/VideoChoppyThreshold",
    "/AutoSwitchSDK/MaxSDKErrorCodeTimes",
};

void CheckThresholds(const ThresholdRow& row)
{
    WriteStrategyNodes(row.nodes);
    IniManager::SetSubConfigIniValue("/AutoSwitchSDK/MaxSDKErrorCodeTimes", "kept");
    FakeUser user;
    FakeCourse course(0, 5101);
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    {
        MediaManager1V1 media(&user, &course);
        media.InitAutoSwitchConfig();
        QStringList values;
        for (const char* key : kKeys) {
            values << Sub(key);
        }
        EXPECT_EQ(values, row.values);
    }
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
}

const QStringList kDefaults = {"50", "500", "30", "300", "50", "300", "4", "20", "10000", "10000"};

// One row per test: the strategy nodes are written once per process.
TEST(OneToOneSwitchConfig, ThresholdNodeWithOneKeyGivesTheRestTheirDefaults)
{
    CheckThresholds({"one key",
                     {{"SDK_AUTO_SWITCH_THRESHOLD", R"({"CallbackTime":12})"},
                      {"SDKSWITCHERRORCODE_MAX_TIMES", R"({"other":1})"}},
                     QStringList{"1", "12"} + kDefaults + QStringList{"3"}});
}

TEST(OneToOneSwitchConfig, NoThresholdNodeWritesOnlyTheSwitchOff)
{
    QStringList unset;
    for (int i = 0; i < 11; ++i) {
        unset << "unset";
    }
    CheckThresholds({"no node",
                     {{"SDKSWITCHERRORCODE_MAX_TIMES", R"({"max_times":9})"}},
                     QStringList{"0"} + unset + QStringList{"kept"}});
}

TEST(OneToOneSwitchConfig, ThresholdNodeAsAnArrayCountsAsAbsent)
{
    QStringList unset;
    for (int i = 0; i < 11; ++i) {
        unset << "unset";
    }
    CheckThresholds({"array",
                     {{"SDK_AUTO_SWITCH_THRESHOLD", R"([{"CallbackTime":12}])"}},
                     QStringList{"0"} + unset + QStringList{"kept"}});
}

TEST(OneToOneSwitchConfig, ReconnectTimesOnlyForEngine8)
{
    WriteStrategyNodes({{"STRELL_RECONN_TIMES", R"({"Times":2})"}});
    FakeUser user;
    FakeCourse course(0, 5102);
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    {
        MediaManager1V1 media(&user, &course);
        EXPECT_EQ(media.GetSDKReconnectTimes(SDK_STRELL8), 2);
        EXPECT_EQ(media.GetSDKReconnectTimes(SDK_AGORA), 0);
    }
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
}

TEST(MediaReaders, RoleSceneAndTimeSlotAsTables)
{
    struct RoleRow
    {
        int courseRole;
        int userRole;
        int admin;
        int expected;
    };
    for (const RoleRow& row : {RoleRow{-1, 5, 0, 5}, RoleRow{3, 5, 0, 3}, RoleRow{7, 0, 1, 240},
                               RoleRow{1, 0, 1, 1}, RoleRow{126, 0, 1, 126}, RoleRow{-1, 0, 1, 240}}) {
        FakeUser user;
        user.roleStyle = row.userRole;
        user.admin = row.admin;
        FakeCourse course(2, 1);
        course.ints[10003] = row.courseRole;
        EXPECT_EQ(MediaManager::GetCourseRoleCode(&course, &user), row.expected) << row.courseRole;
    }
    EXPECT_EQ(MediaManager::GetCourseRoleCode(nullptr, nullptr), -1);

    const QDate day(2026, 3, 2);
    struct SlotRow
    {
        QTime time;
        int slot;
    };
    for (const SlotRow& row : {SlotRow{QTime(10, 0, 0), 0}, SlotRow{QTime(10, 30, 0), 1},
                               SlotRow{QTime(10, 15, 0), 2}, SlotRow{QTime(10, 30, 1), 2}}) {
        EXPECT_EQ(MediaManager::GetClassTimeSlot(QDateTime(day, row.time).toSecsSinceEpoch()), row.slot)
            << row.time.toString().toStdString();
    }
    EXPECT_TRUE(MediaEngineParts::IsSDKFeatureSupported(SDK_STRELL8, "audio_data_callback"));
    EXPECT_FALSE(MediaEngineParts::IsSDKFeatureSupported(SDK_AGORA, "audio_data_callback"));
    EXPECT_FALSE(MediaEngineParts::IsSDKFeatureSupported(SDK_STRELL8, "Audio_data_callback"));
}

TEST(MediaFactories, RegistrationFillsTheMediaSideAndKeepsTheSinks)
{
    RoomFactories& f = RoomFactories::Instance();
    f.Clear();
    f.SetRoomKind(
        RoomKind::OneToOne, {},
        [](const IQZUser*, const IQZCourse*, const IQZRoom*) -> IRoomSinkManager* { return nullptr; });
    RegisterMediaManagers();
    EXPECT_TRUE(bool(f.Media(RoomKind::OneToOne)));
    EXPECT_TRUE(bool(f.Sink(RoomKind::OneToOne)));
    EXPECT_TRUE(bool(f.Media(RoomKind::SmallClass)));
    EXPECT_FALSE(bool(f.Sink(RoomKind::SmallClass)));
    EXPECT_TRUE(bool(f.Media(RoomKind::DeviceTest)));

    FakeUser user;
    FakeCourse course(0, 5104);
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    std::unique_ptr<IRoomMediaManager> media(f.Media(RoomKind::OneToOne)(&user, &course));
    EXPECT_NE(dynamic_cast<MediaManager1V1*>(media.get()), nullptr);
    media.reset();
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
    f.Clear();
}

// The network samples' gates, on a tick the test moves.
class NetworkGates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
        media = std::make_unique<MediaManager>(&user, &course);
        media->InitQZRoom(&sink);
        CAVNetworkCBHandler* raw = nullptr;
        ASSERT_EQ(CAVNetworkCBHandler::Create(&raw), com::S_OK);
        handler = com::ComPtr<CAVNetworkCBHandler>::Adopt(raw);
        handler->Init(course.GetCourseKey(), media.get());
        handler->SetTickSource([this] { return now; });
    }
    void TearDown() override
    {
        handler->Detach();
        handler.Reset();
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
    }
    void Sample(int rtt, int p2p, double loss, double up, double down)
    {
        const std::int32_t ints[2] = {rtt, p2p};
        const double reals[3] = {loss, up, down};
        handler->Evaluate(ints, reals, nullptr, nullptr);
    }

    FakeUser user;
    FakeCourse course{2, 5103};
    CallLog calls;
    SwitchSink sink{calls};
    std::unique_ptr<MediaManager> media;
    com::ComPtr<CAVNetworkCBHandler> handler;
    quint32 now = 1000;
};

TEST_F(NetworkGates, ServerReportsFollowTheIntervalAndCarrySavedLossOnce)
{
    // Off until the server sets an interval, however bad the samples.
    for (int i = 0; i < 5; ++i, now += 10000) {
        Sample(900, 900, 99.0, 1.0, 1.0);
    }
    EXPECT_TRUE(calls.Take().isEmpty());

    handler->SetReportInterval(10 * 1000);
    now += 1;
    // The gate was armed by the first sample.
    Sample(150, 100, 10.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), QStringList{"quality 150 100 10"});
    now += 10001;
    Sample(150, 100, 10.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), QStringList{"quality 150 100 10"});
    // 60 s after the first sample the loss rates are saved; the next report
    // carries them once.
    now += 59999;
    Sample(150, 100, 10.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), (QStringList{"quality 150 100 10", "dot 150 100 10 500 250"}));
    // Within the interval nothing goes out, but the rates are saved again.
    now += 5000;
    Sample(150, 100, 10.0, 0.1, 0.2);
    EXPECT_TRUE(calls.Take().isEmpty());
    now += 10001;
    Sample(250, 100, 10.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), (QStringList{"quality 250 100 10", "dot 250 100 10 100 200"}));
    now += 10001;
    Sample(150, 100, 10.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), QStringList{"quality 150 100 10"});
    // A bad sample without saved rates sends zeros.
    now += 10001;
    Sample(150, 100, 81.0, 0.5, 0.25);
    EXPECT_EQ(calls.Take(), (QStringList{"quality 150 100 81", "dot 150 100 81 0 0"}));
}

TEST_F(NetworkGates, ASampleDroppedWithItsThreadReleasesTheHandler)
{
    QSharedPointer<ThreadTask> thread = MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    ASSERT_FALSE(thread.isNull());
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    // The thread stops itself, dropping the sample queued behind this task.
    ThreadTask* raw = thread.data();
    thread->AddTask("hold", [&, raw] {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [&] { return open; });
        raw->StopAndJoin();
    });
    const std::int32_t ints[2] = {100, 100};
    const double reals[3] = {1.0, 0.0, 0.0};
    handler->OnNetworkStateChanged(0x3FF, ints, reals, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(thread->wait(testsupport::Patience(5000)));
    thread.reset();
    handler->AddRef();
    EXPECT_EQ(handler->Release(), 1u);
}

TEST_F(NetworkGates, SamplesReachTheCourseThreadAndNothingAfterDetach)
{
    handler->SetReportInterval(1000);
    Sample(100, 100, 1.0, 0.0, 0.0);
    calls.Take();
    now += 2000;
    const std::int32_t ints[2] = {100, 100};
    const double reals[3] = {1.0, 0.0, 0.0};
    QSharedPointer<ThreadTask> thread = MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    handler->OnNetworkStateChanged(0x3FF, ints, reals, nullptr, nullptr);
    ASSERT_TRUE(thread->AddTaskAndWait(
        "flush", [] {}, 5000));
    EXPECT_EQ(calls.Take(), QStringList{"quality 100 100 1"});
    handler->Detach();
    now += 2000;
    Sample(100, 100, 1.0, 0.0, 0.0);
    EXPECT_TRUE(calls.Take().isEmpty());
}

} // namespace
