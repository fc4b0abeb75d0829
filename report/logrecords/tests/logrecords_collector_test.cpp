// The collector against a channel whose sender records what it would send,
// with the abnormal-status file in the test's own home.
#include "LogRecordsTestSupport.h"
#include "logrecords/LogCollector.h"
#include "testsupport/TestEnv.h"
#include "utils/AbnormalStatus.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace ns_qz_assistant;
using logrecords_test::FixtureTree;
using logrecords_test::RecordingChannel;

namespace {

// Tests build the collector as a local, so it is destroyed before the channel it sends to and the
// tree it probes, both of which belong to the fixture.
class LogCollectorTest : public ::testing::Test
{
protected:
    // The status file outlives a test, and a crash mark or version left in it would change what
    // the next collector sends.
    void SetUp() override { QFile::remove(AbnormalStatus::FilePath()); }

    // With the sampler off and the clock fixed, the records sent come from the test's own calls
    // and the times in them can be compared exactly. UpdateCycle relies on the 1000000 given here.
    LogCollector::Options Options(quint32 mode)
    {
        LogCollector::Options options;
        options.mode = mode;
        options.channel = &channel.model;
        options.sampler = SysResLogType::Sampler::None;
        options.abnormalHooks.reachable = [] { return true; };
        options.abnormalHooks.nowMs = [] { return quint64(1000000); };
        return options;
    }
    QString Stored(const char* section, const char* key)
    {
        // The fallback text tells a missing key from one stored with an empty value.
        return AbnormalStatus::Read(section, key, "<none>");
    }

    FixtureTree tree;
    RecordingChannel channel;
};

} // namespace

TEST_F(LogCollectorTest, ModeSelectsTheRecordsAndWhatIsSent)
{
    // Mode 7 has the abnormal records and mode 3 does not, so bit 4 switches them on; mode 8 shows
    // that bit 8 does so by itself.
    const struct
    {
        quint32 mode;
        bool dev, sys, abnormal;
    } cases[] = {
        {0, false, false, false}, {8, false, false, true}, {7, true, true, true}, {3, true, true, false}};
    for (const auto& c : cases) {
        // The cases share one channel, so each is judged by what it adds to this count.
        const size_t before = channel.Settle();
        LogCollector collector(Options(c.mode));
        EXPECT_NE(collector.GetGeneralLog(), nullptr);
        EXPECT_EQ(collector.GetComposeDevGeneralLog() != nullptr, c.dev) << c.mode;
        EXPECT_EQ(collector.GetComposeSysGeneralLog() != nullptr, c.sys) << c.mode;
        EXPECT_EQ(collector.GetComposeSysAbnormalGeneralLog() != nullptr, c.abnormal) << c.mode;
        EXPECT_EQ(collector.GetLogTypeOf<DevInfoLogType>() != nullptr, c.dev);
        EXPECT_EQ(collector.GetLogTypeOf<SysResLogType>() != nullptr, c.sys);
        EXPECT_EQ(collector.GetLogTypeOf<SysAbnormalLogType>() != nullptr, c.abnormal);
        // The lookup by type does not return the general record, although GetGeneralLog has just
        // shown that it exists.
        EXPECT_EQ(collector.GetLogTypeOf<GeneralLogType>(), nullptr);
        // The crash upload needs this mark, and a successful upload clears it, so it is set anew
        // for each case.
        AbnormalStatus::Write(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyNew, "1");
        collector.UploadDevInfoToElk();
        collector.UploadCrashToElk();
        collector.UploadCrashRestartToElk();
        collector.UploadDumpUploadMsgToElk();
        // The three are the crash, crash restart and dump upload records. Mode 3 therefore gives
        // 1, mode 8 gives 3 and mode 7 gives 4; the resource record adds nothing, as no call here
        // sends it.
        const size_t expected = (c.dev ? 1 : 0) + (c.abnormal ? 3 : 0);
        EXPECT_EQ(channel.Settle() - before, expected) << c.mode;
        collector.FreeWhenExist();
        // Pointers taken from the getters before the freeing must not be used after it.
        EXPECT_EQ(collector.GetGeneralLog(), nullptr);
        EXPECT_EQ(collector.GetComposeSysAbnormalGeneralLog(), nullptr);
        collector.UploadDevInfoToElk(); // nothing left: no effect, no crash
    }
}

TEST_F(LogCollectorTest, DeviceRecordEnvelope)
{
    LogCollector collector(Options(LogCollector::ModeDevInfo));
    collector.UploadDevInfoToElk();
    ASSERT_TRUE(channel.WaitFor(1));
    const QJsonObject envelope = channel.At(0);
    EXPECT_EQ(channel.TypeAt(0), 1);
    EXPECT_EQ(envelope.value("log_type").toString(), "device_info");
    // The tree is empty here, so this value does not depend on any system file being present.
    EXPECT_EQ(envelope.value("log_message").toObject().value("os").toString(), "Linux");
}

TEST_F(LogCollectorTest, CrashMarkIsSentOnce)
{
    const struct
    {
        const char* crashTime; // null: no key
        // JSON numbers are read as doubles; the values here are below 2^53, so comparing them for
        // equality is exact.
        double sent;
    } cases[] = {{"1700000000123", 1700000000123.0},
                 {nullptr, 0},
                 {"abc", 0},
                 {"12345678901234567", 123456789012345.0}}; // cut to its room of 15
    LogCollector collector(Options(LogCollector::ModeAbnormal));
    for (const auto& c : cases) {
        // Without this the time of the case before would still be stored when the null case runs.
        QFile::remove(AbnormalStatus::FilePath());
        AbnormalStatus::Write(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyNew, "1");
        if (c.crashTime) {
            AbnormalStatus::Write(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyCrashTime, c.crashTime);
        }
        const size_t before = channel.Settle();
        collector.UploadCrashToElk();
        // The first call has set "New" to "0", so this second one must add no record.
        collector.UploadCrashToElk();
        ASSERT_EQ(channel.Settle(), before + 1) << c.crashTime;
        // The count before the upload is also the index of the record it added.
        const QJsonObject envelope = channel.At(before);
        EXPECT_EQ(envelope.value("log_type").toString(), "qz_crash");
        EXPECT_EQ(envelope.value("log_message").toObject().value("qz_crash_timestamp").toDouble(), c.sent);
        EXPECT_EQ(Stored("Crash", "New"), "0");
    }
    // "New" as "0": nothing.
    const size_t before = channel.Settle();
    collector.UploadCrashToElk();
    EXPECT_EQ(channel.Settle(), before);

    collector.LocalCrashInfo();
    EXPECT_EQ(Stored("Crash", "New"), "1");
    // The fallback text would convert to 0, so this also proves that the key was written.
    EXPECT_GT(Stored("Crash", "CrashTime").toULongLong(), 0u);
}

TEST_F(LogCollectorTest, UpdateCycle)
{
    // One collector and one status file serve all the steps, each starting from the version the
    // last one left, so their order matters.
    LogCollector collector(Options(LogCollector::ModeAbnormal));
    // First run: the version is only recorded.
    collector.UploadUpdateInfoToElk();
    // This is the version the collector takes as its own; the literals here have to change
    // together with it.
    EXPECT_EQ(Stored("QZUpdate", "Version"), "5.2.0.16");
    EXPECT_EQ(channel.Settle(), 0u);
    // Same version: nothing.
    collector.UploadUpdateInfoToElk();
    EXPECT_EQ(channel.Settle(), 0u);
    // An older version recorded: one update record, then the new version.
    AbnormalStatus::Write("QZUpdate", "Version", "5.2.0.15");
    collector.UploadUpdateInfoToElk();
    ASSERT_EQ(channel.Settle(), 1u);
    const QJsonObject envelope = channel.At(0);
    EXPECT_EQ(envelope.value("log_type").toString(), "update_success");
    EXPECT_EQ(envelope.value("log_message").toObject().value("old_qz_version").toString(), "5.2.0.15");
    EXPECT_EQ(envelope.value("log_message").toObject().value("finish_time").toDouble(), 1000000.0);
    // Storing the new version is what keeps the same update from being reported again.
    EXPECT_EQ(Stored("QZUpdate", "Version"), "5.2.0.16");
    // Present but empty: the current version is written, nothing sent.
    AbnormalStatus::Write("QZUpdate", "Version", "");
    collector.UploadUpdateInfoToElk();
    EXPECT_EQ(Stored("QZUpdate", "Version"), "5.2.0.16");
    // The total is still the one record from the update step.
    EXPECT_EQ(channel.Settle(), 1u);
}

TEST_F(LogCollectorTest, DeviceNamesReachTheResourceRecord)
{
    tree.Write("/sys/class/video4linux/video0/name", "Integrated Camera\n");
    tree.Write("/sys/class/video4linux/video0/index", "0\n");
    // Flow 0 is asked for the playback device and any other value for the capture device, which
    // the two sound checks below tell apart.
    tree.env.defaultAudioDevice = [](int flow) { return flow == 0 ? QString("Speakers") : QString("Mic"); };
    // The changed hook has to be in place before the collector is built, as nothing between its
    // construction and GetText asks for the names again.
    tree.Apply();
    LogCollector collector(Options(LogCollector::ModeDevInfo | LogCollector::ModeSysRes));
    const QJsonObject text =
        QJsonDocument::fromJson(QByteArray::fromStdString(collector.GetLogTypeOf<SysResLogType>()->GetText()))
            .object();
    EXPECT_EQ(text.value("video_capture_devices").toString(), "Integrated Camera");
    EXPECT_EQ(text.value("sound_device").toString(), "Speakers");
    EXPECT_EQ(text.value("sound_capture_devices").toString(), "Mic");
    // No network device is set up in the tree. The text is compared in the spelling the record
    // carries.
    EXPECT_EQ(text.value("network_device").toString(), "unkown");
}

// A report under way when the collector is freed goes out whole: the
// sampler stops before the composed record it reports through goes.
TEST_F(LogCollectorTest, FreeingStopsTheSamplerBeforeItsComposedRecord)
{
    // These locals are used by the sampler's hooks through references, so they are declared before
    // the collector and outlive its thread.
    std::mutex lock;
    std::condition_variable changed;
    bool inPass = false;
    bool release = false;
    // Each call returns the old value and adds 60001, giving 0, 60001, 120002 and so on, just over
    // a minute apart.
    std::atomic<quint32> tick{0};
    LogCollector::Options options = Options(LogCollector::ModeSysRes);
    options.sampler = SysResLogType::Sampler::Start;
    // Every pass comes a minute after the last, so every pass reports.
    options.samplerHooks.tickMs = [&tick] { return tick.fetch_add(60001); };
    // The first measured pass waits here, just before its report.
    options.samplerHooks.dynamicInfo = [&](double, double, double, double) {
        std::unique_lock<std::mutex> guard(lock);
        // Only the first call stops here; inPass stays true, so later passes run through and
        // cannot block the freeing.
        if (!inPass) {
            inPass = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        }
    };
    LogCollector collector(options);
    collector.GetLogTypeOf<SysResLogType>()->StartSysResUsedStatus();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(5000)),
                                     [&] { return inPass; }));
    }
    // Freeing waits for the held pass, so on this thread it would never return: the release below
    // could not be reached.
    std::thread freeing([&collector] { collector.FreeWhenExist(); });
    // While the pass is held, the records stay.
    EXPECT_FALSE(QTest::qWaitFor([&] { return collector.GetComposeSysGeneralLog() == nullptr; },
                                 testsupport::Quiet(300)));
    {
        // Set under the lock, so the change cannot fall between the sampler's check of release and
        // its going to sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();
    freeing.join();
    EXPECT_EQ(collector.GetComposeSysGeneralLog(), nullptr);
    // The report still has to pass through the channel's worker, so it may arrive after the
    // freeing has ended.
    ASSERT_TRUE(channel.WaitFor(1));
    EXPECT_EQ(channel.At(0).value("log_type").toString(), "system_resources");
    // A text that did not parse as an object would be carried as a string, and toObject would then
    // be empty; finding the key shows the record arrived as an object.
    EXPECT_TRUE(channel.At(0).value("log_message").toObject().contains("log_version"));
}
