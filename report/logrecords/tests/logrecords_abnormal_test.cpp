// The disconnection watcher with scripted reachability, a settable clock
// and waits that return at once until the test lets one last.
#include "LogRecordsTestSupport.h"
#include "logrecords/AbnormalLogTypes.h"
#include "testsupport/TestEnv.h"
#include "utils/AbnormalStatus.h"

#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace ns_qz_assistant;
using logrecords_test::RecordingChannel;

namespace {

class AbnormalWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(AbnormalStatus::FilePath()); }

    // reachability: one answer per cycle, the last one repeated; waits
    // return at once until `parkAt` waits were asked, that one lasts.
    std::unique_ptr<SysAbnormalLogType> Start(std::vector<bool> reachability, size_t parkAt,
                                              bool gated = false)
    {
        if (!gated) {
            m_gate.set_value();
        }
        m_script = std::move(reachability);
        m_parkAt = parkAt;
        AbnormalWatcherHooks hooks;
        hooks.channel = &channel.model;
        hooks.nowMs = [this] { return now.load(); };
        hooks.reachable = [this, go = m_gate.get_future().share()] {
            go.wait(); // the first check waits until the test is ready
            const size_t i = m_cycle++;
            return m_script.at(std::min(i, m_script.size() - 1));
        };
        hooks.waitMs = [this](int ms) {
            std::lock_guard guard(m_lock);
            m_waits.push_back(ms);
            return m_waits.size() >= m_parkAt ? ms : 0;
        };
        auto record = std::make_unique<SysAbnormalLogType>(SysAbnormalLogType::Watcher::Start, hooks);
        record->SetSendKey("log_message");
        return record;
    }
    std::vector<int> Waits()
    {
        std::lock_guard guard(m_lock);
        return m_waits;
    }
    bool WaitForWaits(size_t count)
    {
        return QTest::qWaitFor([&] { return Waits().size() >= count; }, testsupport::Patience(5000));
    }
    QString Stored(const char* key) { return AbnormalStatus::Read("SysNetStatus", key, "<none>"); }

    RecordingChannel channel;
    std::atomic<quint64> now{1000};
    std::promise<void> m_gate;

private:
    std::mutex m_lock;
    std::vector<int> m_waits;
    std::vector<bool> m_script;
    std::atomic<size_t> m_cycle{0};
    size_t m_parkAt = 0;
};

} // namespace

TEST_F(AbnormalWatcherTest, FailuresWaitShortFiveTimesThenAMinuteAndKeepTheFirstTime)
{
    auto record = Start({false}, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stored("New") == "1"; }, testsupport::Patience(5000)));
    now = 99000; // later failures must not move the first time
    ASSERT_TRUE(WaitForWaits(8));
    const std::vector<int> waits = Waits();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_GT(waits[i], 1000) << i;
        EXPECT_LE(waits[i], 2000) << i;
    }
    EXPECT_EQ(waits[5], 60000);
    EXPECT_EQ(waits[6], 60000);
    EXPECT_EQ(Stored("DisconnectTime"), "1000");
    EXPECT_EQ(channel.Settle(), 0u);

    // Parked in a minute's wait: destruction ends it at once.
    QElapsedTimer timer;
    timer.start();
    record.reset();
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(AbnormalWatcherTest, BackWhileSignedOutWaitsForTheSignIn)
{
    auto record = Start({false, true}, 2);
    ASSERT_TRUE(WaitForWaits(2));
    EXPECT_EQ(Waits()[1], 5000); // reachable, nobody signed in
    EXPECT_EQ(channel.Settle(), 0u);
    EXPECT_EQ(Stored("New"), "1");

    now = 5500;
    record->SetQZLoginStatus(true);
    ASSERT_EQ(channel.Settle(), 1u);
    const QJsonObject envelope = channel.At(0);
    EXPECT_EQ(envelope.value("log_type").toString(), "network_disconnect");
    const QJsonObject net = envelope.value("log_message").toObject();
    EXPECT_EQ(net.value("start_time").toDouble(), 1000.0);
    EXPECT_EQ(net.value("end_time").toDouble(), 5500.0);
    EXPECT_EQ(net.value("duration").toDouble(), 4500.0);
    EXPECT_EQ(Stored("New"), "0");
    record->SetQZLoginStatus(true);
    EXPECT_EQ(channel.Settle(), 1u);
}

TEST_F(AbnormalWatcherTest, BackWhileSignedInSendsOnceAndATriggerStartsACycle)
{
    auto record = Start({false, true}, 3, true);
    record->SetQZLoginStatus(true);
    m_gate.set_value();
    ASSERT_TRUE(WaitForWaits(3));
    EXPECT_EQ(Waits()[1], 60000);
    EXPECT_EQ(Waits()[2], 60000);
    EXPECT_EQ(channel.Settle(), 1u);
    EXPECT_EQ(Stored("New"), "0");

    // Parked in a minute's wait: a trigger runs the next cycle at once.
    record->PingTriggeImmediately();
    ASSERT_TRUE(WaitForWaits(4));
    EXPECT_EQ(channel.Settle(), 1u);
}

TEST_F(AbnormalWatcherTest, PendingRecordWithoutTimeAndRecordsOutsideTheCollector)
{
    AbnormalStatus::Write("SysNetStatus", "New", "1");
    AbnormalWatcherHooks hooks;
    hooks.channel = &channel.model;
    hooks.nowMs = [] { return quint64(777); };
    {
        // No key to send under: the flag is still cleared, nothing goes out.
        SysAbnormalLogType record(SysAbnormalLogType::Watcher::None, hooks);
        record.SetQZLoginStatus(false);
        EXPECT_EQ(channel.Settle(), 0u);
        EXPECT_EQ(Stored("New"), "0");
        record.PingTriggeImmediately(); // no watcher: nothing happens
    }
    AbnormalStatus::Write("SysNetStatus", "New", "1");
    SysAbnormalLogType record(SysAbnormalLogType::Watcher::None, hooks);
    record.SetSendKey("log_message");
    record.SetQZLoginStatus(true);
    ASSERT_EQ(channel.Settle(), 1u);
    const QJsonObject net = channel.At(0).value("log_message").toObject();
    EXPECT_EQ(net.value("start_time").toDouble(), 0.0);
    EXPECT_EQ(net.value("duration").toDouble(), 777.0);

    record.SetRestartStatusWhenCrash(true);
    EXPECT_TRUE(record.IsRestartByCrash());
}
