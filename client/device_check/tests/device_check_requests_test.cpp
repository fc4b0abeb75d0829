// The device check's back-end requests and report: the replies' edge cases
// against a local HTTP server, and the whole exchange against the back-end
// stand-in (its routes, token check, seed and records).
#include "DeviceCheckTestSupport.h"
#include "StandInSettings.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QThread>
#include <QUrlQuery>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

// Drives the device check manager's requests over real HTTP and checks what comes out: its state,
// signals, numbered events and log text. RequestsTest serves canned replies from a local server,
// while StandInTest starts a back-end process and reads back the records it kept. A test sets the
// replies or the seed, calls the manager, then waits up to kWaitMs for the answer before it checks
// anything. The manager and its data content are singletons shared by all the tests, so each SetUp
// puts them in a known state before the first request. Both fixtures lend the address of a member
// user, which TearDown must take back.
constexpr int kWaitMs = 10000;

// Fetches the singleton anew at each call, so no test holds a pointer of its own. What one test
// sets on it is still there for the next unless a fixture or the test resets it.
MergeDeviceSettingManager* M()
{
    return MergeDeviceSettingManager::GetInstance();
}

// A signal of the manager as the window's thread hears it. The manager says
// some answers on the pool thread that got them; a spy would note them
// there, beside this thread's reads.
template <typename... Args> class Heard : public QObject
{
public:
    // The connection has this object as its context, so the lambda runs in the thread that made it
    // and the connection ends with it. Being queued, a call is noted when that thread's event loop
    // next turns, even for a signal emitted on the same thread: size() stays put until a wait
    // runs. Arguments are kept as variants, to be read back with value<T>().
    template <typename Signal> explicit Heard(Signal signal)
    {
        connect(
            M(), signal, this,
            [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }
    // A signal without arguments adds an empty list, so Heard<> still counts each emission.
    int size() const { return m_calls.size(); }
    const QVariantList& at(int i) const { return m_calls.at(i); }

private:
    // One entry per emission, in the order of delivery. It is touched by the owner's thread alone,
    // which is why it needs no lock.
    QList<QVariantList> m_calls;
};

class RequestsTest : public ::testing::Test
{
protected:
    // Both service bases get the same server, so a request is found by its path whichever base it
    // uses. The flag, the runner and the data content are reset because an earlier test may have
    // changed them.
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        dctest::UseUser(&user);
        DataProvider::GetInstance()->SetIsRecruit(false);
        M()->SetServiceBases(server.Base(), server.Base());
        M()->SetLoopbackRequired(false);
        M()->SetWizardRunner({});
        MergeDeviceSettingDataContent::GetInstance()->Reset();
    }
    // The runners set by the tests capture their locals by reference, and the user source points
    // into this fixture. Both must be dropped here, or a later call would reach objects that are
    // gone.
    void TearDown() override
    {
        M()->SetServiceBases(QString(), QString());
        M()->SetWizardRunner({});
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetIsRecruit(false);
        LogManager::UninitInstance();
    }
    // Sends the loopback request with this reply and waits for its
    // continuation (the availability signal, needCheck false).
    void Loopback(const QByteArray& reply)
    {
        // The reply is in place and the signal connected before the request goes out, so an early
        // answer cannot be missed. ASSERT_TRUE needs a function returning void and leaves this
        // helper only, not the test that called it.
        server.SetReply("/Log/isLoopbackRequired", reply);
        Heard<> shown(&MergeDeviceSettingManager::ShowAbilityWidget);
        M()->RequestIsLoopDetection(false);
        ASSERT_TRUE(testsupport::WaitFor([&] { return shown.size() == 1; }, kWaitMs)) << reply.toStdString();
    }
    dctest::ReplyServer server;
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QStringLiteral("token-teacher1"), 1};
};

// Pins how tolerant the parser is. A reply with a "res" object sets both values, and a field that
// is missing or of the wrong type falls back to its default; a reply without such an object
// changes nothing.
TEST_F(RequestsTest, LoopbackReplyTable)
{
    struct Case
    {
        QByteArray reply;
        // The numbers 1 and 2 both give true, while 0, a missing field and the string "1" give
        // false.
        bool required;
        // A positive number is taken as it is. 0, -1, the string "8" and a missing field all give
        // the default, 5.
        int bandwidth;
    };
    // Each row starts from the previous row's values: a malformed answer keeps them.
    const Case cases[] = {
        {R"({"res":{"is_required":2,"bandwidth":3}})", true, 3},
        {R"({"res":{"bandwidth":0}})", false, 5},
        {R"({"res":{"is_required":1,"bandwidth":-1}})", true, 5},
        {R"({"res":{"is_required":0,"bandwidth":"8"}})", false, 5},
        {R"({"res":{"is_required":"1","bandwidth":7}})", false, 7},
        {R"({"res":{"is_required":1}})", true, 5},
        {"", true, 5},
        {"not json", true, 5},
        {R"([1,2])", true, 5},
        {R"({"res":"x"})", true, 5},
        {R"({"res":{"is_required":0,"bandwidth":4}})", false, 4},
    };
    // The order of the rows is part of the test. The row with is_required 1 alone leaves true and
    // 5, and the four malformed replies after it must still show true and 5. The last row then
    // proves that a good reply is taken again.
    for (const Case& c : cases) {
        Loopback(c.reply);
        EXPECT_EQ(M()->IsLoopbackRequired(), c.required) << c.reply.toStdString();
        EXPECT_EQ(M()->GetRequiredBandwidth(), c.bandwidth) << c.reply.toStdString();
    }
    // The question mark stands right before relId, so the user's id is the whole query; one more
    // parameter on either side would fail this.
    EXPECT_TRUE(server.LastTarget("/Log/isLoopbackRequired").endsWith("?relId=10001"));
}

// Follows one need check through its outcomes. A reply with a "res" object leads to the loopback
// request and from there to the wizard (is_need is the number 1) or to the availability signal. An
// empty reply gives the signal without a loopback request, and an unusable one stops the chain.
TEST_F(RequestsTest, NeedCheckDecidesWizardOrAvailabilityOnTheGuiThread)
{
    dctest::EventRecorder events;
    int wizards = 0;
    QThread* wizardThread = nullptr;
    // Replaces the real wizard, so nothing modal opens. It notes the thread it is called on
    // because a wizard builds widgets, which Qt allows on the GUI thread only.
    M()->SetWizardRunner([&](QWidget*) {
        ++wizards;
        wizardThread = QThread::currentThread();
    });
    server.SetReply("/Log/isLoopbackRequired", R"({"res":{"is_required":0,"bandwidth":5}})");
    struct Case
    {
        // The three flags are independent: the empty reply shows the availability without having
        // asked for the loopback, while the HTML and the array reply leave all three false.
        QByteArray reply;
        bool loopbackAsked;
        bool wizard;
        bool availability;
    };
    const Case cases[] = {
        {R"({"res":{"is_need":1}})", true, true, false},   {R"({"res":{"is_need":2}})", true, false, true},
        {R"({"res":{"is_need":"1"}})", true, false, true}, {"", false, false, true},
        {"<html>502</html>", false, false, false},         {R"({"res":[]})", false, false, false},
    };
    for (const Case& c : cases) {
        server.SetReply("/Log/isNeedDeviceCheck", c.reply);
        events.Clear();
        wizards = 0;
        // The server's count runs on over all the rows, so the check below uses the difference
        // from this starting value.
        const int loopbacks = server.Count("/Log/isLoopbackRequired");
        Heard<> shown(&MergeDeviceSettingManager::ShowAbilityWidget);
        QElapsedTimer clock;
        // Started before the request, so the time measured takes in both round trips as well as
        // the delay. It can therefore exceed 1500 ms but must not fall below it.
        clock.start();
        M()->RequestIsShowMergeDeviceCheck();
        // Event 59 goes out for every row, the unusable replies included, so it is the one sign of
        // an answer that all of them share.
        ASSERT_TRUE(testsupport::WaitFor([&] { return events.CountOf(59) == 1; }, kWaitMs));
        if (c.wizard) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return wizards == 1; }, kWaitMs));
            EXPECT_GE(clock.elapsed(), 1500) << "the wizard opens 1500 ms after the answer";
            EXPECT_EQ(wizardThread, qApp->thread());
            // Event 60 belongs to the loopback answer, which must have come before the wizard
            // could open.
            EXPECT_EQ(events.CountOf(60), 1);
            EXPECT_TRUE(M()->IsShowAbilityAfterCheck());
        } else if (c.availability) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return shown.size() == 1; }, kWaitMs))
                << c.reply.toStdString();
        }
        // Let the 1500 ms timer and any late reply pass: nothing else happens.
        testsupport::WaitFor([] { return false; }, c.wizard ? 100 : 1700);
        // Checked after the extra wait, so a second request, a late wizard or a stray signal would
        // be counted too. Rows without a wizard wait 1700 ms, long enough for a wrongly started
        // 1500 ms timer to fire.
        EXPECT_EQ(server.Count("/Log/isLoopbackRequired") - loopbacks, c.loopbackAsked ? 1 : 0)
            << c.reply.toStdString();
        EXPECT_EQ(wizards, c.wizard ? 1 : 0) << c.reply.toStdString();
        EXPECT_EQ(shown.size(), c.availability ? 1 : 0) << c.reply.toStdString();
        const QJsonObject event = QJsonDocument::fromJson(events.TextsOf(59).value(0).toUtf8()).object();
        // The event carries the reply's text as it came, even when it is no JSON at all.
        EXPECT_EQ(event.value("data").toString(), QString::fromUtf8(c.reply));
        EXPECT_TRUE(event.value("url").toString().contains("/Log/isNeedDeviceCheck?hardware_id="));
    }
}

// Two ways round a normal need check. A broken connection goes on as if no check were needed and
// ends in the availability signal; a request made with needCheck true ends in the wizard even when
// the loopback request itself fails.
TEST_F(RequestsTest, FailedNeedCheckAndRecruitBothReachTheLoopbackRequest)
{
    int wizards = 0;
    M()->SetWizardRunner([&](QWidget*) { ++wizards; });
    // A transport failure counts as "no check needed".
    server.SetBroken("/Log/isNeedDeviceCheck");
    server.SetReply("/Log/isLoopbackRequired", R"({"res":{"is_required":0}})");
    Heard<> shown(&MergeDeviceSettingManager::ShowAbilityWidget);
    M()->RequestIsShowMergeDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return shown.size() == 1; }, kWaitMs));
    // The failed need check did not end the chain: the loopback request was still sent, and just
    // once.
    EXPECT_EQ(server.Count("/Log/isLoopbackRequired"), 1);
    // A recruit goes straight to the loopback request; a failed one still opens the wizard.
    DataProvider::GetInstance()->SetIsRecruit(true);
    // Created after the first half, whose loopback answer would otherwise be among the events
    // counted below.
    dctest::EventRecorder events;
    server.SetBroken("/Log/isLoopbackRequired");
    M()->RequestIsLoopDetection(true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return wizards == 1; }, kWaitMs));
    EXPECT_EQ(events.CountOf(60), 0) << "event 60 only after an answer";
    // Still the one request of the first half, which the server counted although it broke it. The
    // second half asked for no need check.
    EXPECT_EQ(server.Count("/Log/isNeedDeviceCheck"), 1);
}

TEST_F(RequestsTest, ASecondWizardIsRefusedWhileOneIsOpen)
{
    int runs = 0;
    // The wizard counts as open for as long as its runner has not returned, so a call from inside
    // the runner is a call while one is open. Without the refusal this would recurse without end.
    M()->SetWizardRunner([&](QWidget*) {
        ++runs;
        M()->ShowDeviceCheckDialog();
    });
    M()->ShowDeviceCheckDialog();
    EXPECT_EQ(runs, 1);
    // The open mark is cleared when the runner returns. If it stayed set, no wizard could be
    // opened again in this process.
    EXPECT_FALSE(M()->IsWizardOpen());
    EXPECT_TRUE(dctest::Logs().contains("a device check wizard is already open: refused"));
    M()->SetWizardRunner({});
    // With an empty runner the call must come back with a log line rather than call an empty
    // std::function-like object.
    M()->ShowDeviceCheckDialog();
    EXPECT_TRUE(dctest::Logs().contains("device check wizard absent"));
}

// The list is replaced as a whole by every reply, an unusable one included, so old requirements do
// not outlive a failed answer.
TEST_F(RequestsTest, RequirementsReplyTable)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    struct Case
    {
        QByteArray reply;
        // Compared in order. An entry that is no object, such as the 3, is skipped; a name that is
        // missing or not a string becomes empty while its value is kept. A missing code passes as
        // success, a code of 1 gives an empty list.
        RequirementList expected;
    };
    const Case cases[] = {
        {R"({"code":0,"res":[{"name":"CPU","value":"4 cores"},3,{"value":"8 GB"}]})",
         {{"CPU", "4 cores"}, {"", "8 GB"}}},
        {R"({"code":1,"res":[{"name":"CPU","value":"4 cores"}]})", {}},
        {R"({"res":[{"name":1,"value":"<b>x</b>"}]})", {{"", "<b>x</b>"}}},
        {R"({"code":0,"res":{"name":"CPU"}})", {}},
        {"", {}},
        {"nope", {}},
    };
    for (const Case& c : cases) {
        // A marker that no row expects. Without it a row expecting an empty list would pass before
        // its reply had arrived.
        data->SetRequirements({{"stale", "stale"}});
        server.SetReply("/Log/getDeviceCheckRequirements", c.reply);
        M()->RequestDeviceCheckRequirements();
        // Waits for the marker to go, not for the expected list, so a wrong result fails at the
        // comparison below, which shows both lists, instead of as a timeout.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return data->GetRequirements() != RequirementList{{"stale", "stale"}};
            },
            kWaitMs))
            << c.reply.toStdString();
        EXPECT_EQ(data->GetRequirements(), c.expected) << c.reply.toStdString();
    }
}

// Checks the report's address as text, since the order of the fields and the form of the numbers
// are part of it. The second half turns on the recruit flag and the loopback fields, which are
// appended after the common ones.
TEST_F(RequestsTest, ReportQueryInOrderWithAndWithoutLoopback)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    CpuPerfRecord cpu;
    cpu.score = 812;
    data->SetCpuRecord(cpu);
    // The first figure is the delay, sent rounded (23.6 becomes 24); the third is the uplink and
    // the fourth the downlink.
    data->SetNetResult({23.6, 0.5, 5120, 1234567.0});
    data->SetSpeakerAvailable(true);
    data->SetCameraAvailable(false);
    data->SetMicAvailable(true);
    data->SetGpuAvailable(true);
    const QString url = M()->BuildReportUrl();
    // Parsed from the encoded form, so an escaped character inside a value cannot be taken for a
    // separator.
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    QStringList keys;
    for (const auto& item : query.queryItems()) {
        keys << item.first;
    }
    const QStringList expected = {"from",
                                  "hw_cpu",
                                  "cpu_attribute_score",
                                  "hw_memory",
                                  "hw_speaker",
                                  "hw_camera",
                                  "hw_microphone",
                                  "net_bandwidth_downlink",
                                  "net_bandwidth_uplink",
                                  "hw_disk_avail",
                                  "terminal_os",
                                  "terminal_mac",
                                  "memory_usage",
                                  "cpu_usage",
                                  "ping_delay",
                                  "gpu_status",
                                  "device_id",
                                  "terminal_os_version",
                                  "qz_version",
                                  "net_connection",
                                  "hardware_id",
                                  "type",
                                  "token",
                                  "ssoToken",
                                  "relId",
                                  "tea_group",
                                  "roleStyle"};
    // queryItems() keeps the order of the address, so this fails on a moved field as well as on a
    // missing or added one.
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(url.startsWith(server.Base() + "/Log/deviceCheck?from=1&"));
    // 1234567 is written with six significant digits as 1.23457e+06. The plus must go out as %2B,
    // because a form decoder reads a bare plus as a space.
    EXPECT_TRUE(url.contains("&net_bandwidth_downlink=1.23457e%2B06&net_bandwidth_uplink=5120&"));
    EXPECT_TRUE(url.contains("&cpu_attribute_score=812&"));
    EXPECT_TRUE(url.contains("&hw_speaker=1&hw_camera=0&hw_microphone=1&"));
    EXPECT_TRUE(url.contains("&terminal_mac=&memory_usage="));
    EXPECT_TRUE(url.contains("&ping_delay=24&gpu_status=1&"));
    EXPECT_TRUE(url.contains("&token=token-teacher1&ssoToken=token-teacher1&relId=10001&"));
    // Just the two token values are replaced; the fields around them stay, so a logged address can
    // still be followed.
    EXPECT_TRUE(M()->BlankTokens(url).contains("&token=***&ssoToken=***&relId=10001&"));
    // Usage changes from moment to moment, so the figure kept in the data must be the very one
    // that was sent, not a second reading.
    EXPECT_EQ(data->m_memoryUsage, query.queryItemValue("memory_usage").toDouble());

    DataProvider::GetInstance()->SetIsRecruit(true);
    M()->SetLoopbackRequired(true);
    SpeedMonitorInfo sample;
    // The losses add up to 4 + 3 + 3 = 10, which over 3 video samples is reported as 3, without a
    // fraction. The outgoing bytes give 300 / 3 = 100.
    for (int i = 0; i < 3; ++i) {
        sample.values[speedfield::VideoUpLoss] = i == 0 ? 4 : 3;
        sample.values[speedfield::OutgoingBytesPerSec] = 100;
        data->AccumulateSpeedMonitor(sample);
    }
    // The sample counts are set by hand, as accumulating here stands for the sums. With no audio
    // samples the audio averages must come out as 0, not as a division by zero.
    data->m_videoSampleCount = 3;
    data->m_audioSampleCount = 0;
    const QString looped = M()->BuildReportUrl();
    // A recruit's report says from=2 where a teacher's says from=1.
    EXPECT_TRUE(looped.contains("?from=2&"));
    EXPECT_TRUE(looped.contains(
        "&roleStyle=&loopback_video_up_loss_rate=3&loopback_audio_up_loss_rate=0&"
        "loopback_video_down_loss_rate=0&loopback_audio_down_loss_rate=0&loopback_video_rtt=0&"
        "loopback_audio_rtt=0&loopback_outgoing_bytes_per_second=100&"
        "loopback_incoming_bytes_per_second=0"))
        << looped.toStdString();
    EXPECT_TRUE(looped.endsWith("loopback_incoming_bytes_per_second=0"));
}

// Each reply must end in exactly one of two signals. Success is judged by the code: 0 passes even
// without "res", and the string "1" is not taken as an error, while the number 1 fails, as does
// text that is no JSON object.
TEST_F(RequestsTest, ReportRepliesReachTheRightSignal)
{
    dctest::EventRecorder events;
    struct Case
    {
        QByteArray reply;
        bool ok;
        int state;
        int cpu;
    };
    const Case cases[] = {
        {R"({"code":0,"res":{"result":1,"detail":{"cpu_attribute_score":1,"gpu_status":1}}})", true, 1, 1},
        {R"({"code":0})", true, 0, 0},
        {R"({"code":"1","res":{"result":1,"detail":{"cpu_attribute_score":1}}})", true, 1, 1},
        {R"({"code":1,"res":{"result":1}})", false, 0, 0},
        {"", false, 0, 0},
        {"not json", false, 0, 0},
        {"[]", false, 0, 0},
    };
    for (const Case& c : cases) {
        server.SetReply("/Log/deviceCheck", c.reply);
        events.Clear();
        Heard<QMap<QString, int>, int> updated(&MergeDeviceSettingManager::UpdateResPage);
        Heard<> failed(&MergeDeviceSettingManager::ReportDeviceCheckFailed);
        // Starts as true, so the check below also fails if the probe was never called.
        bool flagAtSignal = true;
        // Connected without a receiver or a queue, so it runs inside the emission and sees the
        // flag as it stands at that moment. A Heard would look too late, when the flag may already
        // be set.
        auto probe = QObject::connect(M(), &MergeDeviceSettingManager::UpdateResPage,
                                      [&] { flagAtSignal = M()->IsReportSucceeded(); });
        M()->ReportDeviceCheck();
        ASSERT_TRUE(testsupport::WaitFor([&] { return updated.size() + failed.size() == 1; }, kWaitMs));
        // The probe refers to a variable of this loop pass and must not outlive it.
        QObject::disconnect(probe);
        EXPECT_EQ(updated.size(), c.ok ? 1 : 0) << c.reply.toStdString();
        EXPECT_EQ(M()->IsReportSucceeded(), c.ok);
        if (c.ok) {
            EXPECT_FALSE(flagAtSignal) << "receivers still see the flag cleared";
            const auto detail = updated.at(0).at(0).value<QMap<QString, int>>();
            // The detail has all eleven items even for a reply that names none of them; those not
            // named count as 0.
            EXPECT_EQ(detail.size(), 11);
            EXPECT_EQ(detail.value("CPU"), c.cpu);
            EXPECT_EQ(updated.at(0).at(1).toInt(), c.state);
        }
        // The event is sent for failed replies as well, with the reply's raw text and the tokens
        // blanked in the address.
        ASSERT_EQ(events.CountOf(52), 1);
        const QJsonObject event = QJsonDocument::fromJson(events.TextsOf(52).at(0).toUtf8()).object();
        EXPECT_EQ(event.value("res").toString(), QString::fromUtf8(c.reply));
        EXPECT_TRUE(event.value("url").toString().contains("&token=***&ssoToken=***&relId=10001"))
            << events.TextsOf(52).at(0).toStdString();
    }
    // No HTTP answer at all must end in the same failure signal as a refused one.
    server.SetBroken("/Log/deviceCheck");
    Heard<> failed(&MergeDeviceSettingManager::ReportDeviceCheckFailed);
    M()->ReportDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return failed.size() == 1; }, kWaitMs));
    // Placed last, so it covers the log lines of every report above, the one that broke in
    // transport included.
    EXPECT_FALSE(dctest::Logs().contains("token-teacher1")) << "tokens never reach the log";
}

TEST_F(RequestsTest, LoopbackQualityEventOnlyWhenRequired)
{
    dctest::EventRecorder events;
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    // SetUp left the loopback as not required, so this call must send nothing.
    M()->SendLoopbackQualityEvent();
    EXPECT_EQ(events.CountOf(49), 0);
    M()->SetLoopbackRequired(true);
    M()->SendLoopbackQualityEvent();
    ASSERT_EQ(events.CountOf(49), 1);
    // Compared as exact text: the keys are in alphabetical order, as QJsonObject keeps them, and a
    // series without samples is sent as an empty array rather than left out.
    EXPECT_EQ(
        events.TextsOf(49).at(0),
        R"({"AudioDownLossRateArray":[],"AudioRttArray":[],"AudioUpLossRateArray":[],"ChoppyRateArray":[],)"
        R"("IncomingBytesPerSecondArray":[],"OutgoingBytesPerSecondArray":[],"RemoteMicLevelArray":[],)"
        R"("VideoDownLossRateArray":[],"VideoRttArray":[],"VideoUpLossRateArray":[]})");
    SpeedMonitorInfo sample;
    sample.values[speedfield::VideoRttMs] = 5000;
    sample.values[speedfield::ChoppyRate] = 7;
    data->AppendSpeedMonitor(sample);
    data->addMicrophoneLevel(4);
    M()->SendLoopbackQualityEvent();
    // Index 1, because the recorder still holds the empty event from the call before.
    const QJsonObject event = QJsonDocument::fromJson(events.TextsOf(49).at(1).toUtf8()).object();
    EXPECT_EQ(event.value("VideoRttArray").toArray(), QJsonArray{5000}) << "samples are sent unclamped";
    EXPECT_EQ(event.value("ChoppyRateArray").toArray(), QJsonArray{7});
    EXPECT_EQ(event.value("RemoteMicLevelArray").toArray(), QJsonArray{4});
}

// The whole exchange with the back-end stand-in, set up as the demo sets it.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{10001, QStringLiteral("teacher1"),
                                    backend.Token(QStringLiteral("teacher1")), 1};
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        LogManager::InitInstance({LogManager::LOG_MAIN});
        dctest::UseUser(&user);
        DataProvider::GetInstance()->SetIsRecruit(false);
        M()->SetServiceBases(QString(), QString());
        M()->SetWizardRunner({});
        // A teacher's main host comes with the sign-in; here it is the stand-in.
        ConfigManager::GetInstance()->SetUserRole(true);
        ConfigManager::GetInstance()->SetMainHostName(QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
        MergeDeviceSettingDataContent::GetInstance()->Reset();
    }
    void TearDown() override
    {
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    QJsonArray Records()
    {
        QByteArray body;
        backend.Get("/_backend/device_checks", &body);
        return QJsonDocument::fromJson(body).object().value("records").toArray();
    }
    // One name per record, repeats kept, so a caller can count how often a route was used.
    QStringList Routes()
    {
        QStringList routes;
        for (const QJsonValue& record : Records()) {
            routes << record.toObject().value("route").toString();
        }
        return routes;
    }
    // Replaces the one section and writes the rest of the seed back as read. The file is closed
    // before it is opened again, and truncated so that no tail of a longer text remains. It closes
    // for good on return, before the caller sends its first request.
    void Seed(const QJsonObject& section)
    {
        QFile file(backend.DataDir() + "/seed.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        seed.insert("deviceCheck", section);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(seed).toJson());
    }
    testsupport::BackendProcess backend;
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QString(),
                              1}; // its token once the stand-in runs
};

TEST_F(StandInTest, SignInRequestsSequenceAndReportAreKept)
{
    // The user's id appears both in the need check list and as the loopback key, which is what
    // leads this user to the wizard with a bandwidth of 8.
    Seed(QJsonObject{{"needCheck", QJsonArray{"10001"}},
                     {"loopback", QJsonObject{{"10001", QJsonObject{{"required", 1}, {"bandwidth", 8}}}}},
                     {"requirements", QJsonArray{QJsonObject{{"name", "CPU"}, {"value", "<i>4</i> cores"}}}},
                     {"thresholds", QJsonObject{{"hw_memory", 1}, {"ping_delay", 100}}}});
    int wizards = 0;
    M()->SetWizardRunner([&](QWidget*) { ++wizards; });
    // What the main window sends after a sign-in and after the update check.
    M()->RequestDeviceCheckRequirements();
    M()->RequestUploadDeviceInfo();
    M()->RequestIsShowMergeDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return wizards == 1; }, kWaitMs));
    EXPECT_TRUE(M()->IsLoopbackRequired()) << backend.StdErr().toStdString();
    EXPECT_EQ(M()->GetRequiredBandwidth(), 8);
    EXPECT_EQ(MergeDeviceSettingDataContent::GetInstance()->GetRequirements(),
              (RequirementList{{"CPU", "<i>4</i> cores"}}));
    // The requests run independently of each other, so their records may come in any order: the
    // test waits for four and then looks for each name.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Routes().size() == 4; }, kWaitMs));
    const QStringList routes = Routes();
    for (const char* route :
         {"getDeviceCheckRequirements", "upload_device_login", "isNeedDeviceCheck", "isLoopbackRequired"}) {
        EXPECT_TRUE(routes.contains(route)) << route;
    }
    for (const QJsonValue& record : Records()) {
        const QJsonObject values = record.toObject().value("values").toObject();
        if (record.toObject().value("route") == "upload_device_login") {
            EXPECT_EQ(values.value("teacher_id").toString(), "10001");
            EXPECT_EQ(values.value("appkey").toString(), "qz");
            EXPECT_FALSE(values.contains("token")) << "the stand-in keeps no tokens";
        }
    }

    // The verdict follows the seed's thresholds.
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    // Every device is set as available, which leaves the delay to decide the verdict.
    data->SetSpeakerAvailable(true);
    data->SetMicAvailable(true);
    data->SetCameraAvailable(true);
    data->SetGpuAvailable(true);
    // A delay of 250 is over the seeded limit of 100, so that item and the whole verdict are 0
    // while the memory and the camera still pass. The second report, with 20, turns the verdict to
    // 1.
    data->SetNetResult({250, 0, 10, 10});
    Heard<QMap<QString, int>, int> updated(&MergeDeviceSettingManager::UpdateResPage);
    M()->ReportDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return updated.size() == 1; }, kWaitMs))
        << dctest::Logs().toStdString();
    auto detail = updated.at(0).at(0).value<QMap<QString, int>>();
    EXPECT_EQ(updated.at(0).at(1).toInt(), 0);
    EXPECT_EQ(detail.value("Network latency"), 0);
    EXPECT_EQ(detail.value("RAM"), 1);
    EXPECT_EQ(detail.value("Camera"), 1);
    data->SetNetResult({20, 0, 10, 10});
    M()->ReportDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return updated.size() == 2; }, kWaitMs));
    EXPECT_EQ(updated.at(1).at(1).toInt(), 1);
    // Both reports are kept, the failed verdict as well: it is a result, not a refusal.
    EXPECT_EQ(Routes().count("deviceCheck"), 2);
}

TEST_F(StandInTest, ReportAndUploadWithAForeignTokenAreRefused)
{
    // The right id and name with a wrong token, so the token alone can be the reason for the
    // refusal.
    clienttest::TestUser stranger{10001, QStringLiteral("teacher1"), QStringLiteral("not-the-token"), 1};
    dctest::UseUser(&stranger);
    Heard<> failed(&MergeDeviceSettingManager::ReportDeviceCheckFailed);
    M()->ReportDeviceCheck();
    ASSERT_TRUE(testsupport::WaitFor([&] { return failed.size() == 1; }, kWaitMs));
    EXPECT_TRUE(dctest::Logs().contains("response code invalid: 10401")) << dctest::Logs().toStdString();
    M()->RequestUploadDeviceInfo();
    testsupport::WaitFor([&] { return backend.StdErr().contains("upload_device_login refused"); }, kWaitMs);
    // A refused request leaves no record behind.
    EXPECT_FALSE(Routes().contains("upload_device_login"));
    EXPECT_FALSE(Routes().contains("deviceCheck"));
}

} // namespace
