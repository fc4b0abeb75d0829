// The intellisense model on a room service whose readings a test sets
// (machine facts and clock injected, timers fired by id): readings,
// sampling windows, reports, network figures, engine switches, the
// teacher's microphone flag, the web logs the stand-in accepts; and the
// view with its status button and monitor window.
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/LogLines.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/IntelliSenseMgr.h"
#include "room_ui/IntelliSenseRecords.h"
#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/ModelIntellisenseBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QTranslator>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using W = IntelliSenseQZState;

// ---------------------------------------------------------------- model

// Readings a test sets: the microphone and speaker volumes.
class VolumeService final : public NullRoomService
{
public:
    // What GetVolume hands the model as the capture level. The figure also carries device
    // conditions: in the readings table 2147483647 stands for no capture device, and 2130706430
    // for a microphone without a grant in style 9.
    int mic = 80;
    int speaker = 80;
    // Counts the calls that reach IntelliSense(), so the view test can tell that a reconnect asked
    // for in the monitor window got as far as the service.
    int reconnects = 0;
    // A direction other than EDD_Input reads the speaker figure.
    int GetVolume(EDeviceDirect direction) override { return direction == EDD_Input ? mic : speaker; }
    void IntelliSense() override { ++reconnects; }
};

// The model under test with two openings: a test fires its timers by hand instead of waiting for
// them, and supplies the strategy node it reads on entry.
class StrategyModel final : public ModelIntellisenseBase
{
public:
    using ModelIntellisenseBase::ModelIntellisenseBase;
    // While false, ReadStrategyNode reports no node and leaves its output untouched, whatever
    // `node` holds.
    bool nodeExists = false;
    QJsonObject node;
    void FireTimer(TimerKind kind)
    {
        const int id = TimerId(kind);
        // Id 0 means the timer is not running. The assertion fails the test and leaves this helper
        // before an event with id 0 is sent, so firing a timer also checks that the model had
        // started it.
        ASSERT_NE(id, 0);
        QTimerEvent event(id);
        // sendEvent delivers at once, so the timer's effects are complete when FireTimer returns.
        // The underlying timer keeps running unless the model's handler stops it.
        QCoreApplication::sendEvent(this, &event);
    }

protected:
    bool ReadStrategyNode(QJsonValue& out) const override
    {
        if (nodeExists) {
            out = node;
        }
        return nodeExists;
    }
};

// Machine facts held in plain fields. The model gets functions that read these fields, not copies,
// so a test changes a field and the next reading sees it.
struct Machine
{
    // Running totals, as a system reports them: a load figure comes from the difference between
    // two readings, so tests add to these fields.
    IntellisenseMachine::CpuTimes cpu;
    // With 500 of 1000 available the model reads 50 % memory in use.
    quint64 memTotal = 1000;
    quint64 memAvailable = 500;
    // Master volume in percent; -1 means it could not be read.
    int volume = 40;
    qint64 now = 1700000000;
    // The functions capture `this`, so the object must stay at its address and exist whenever the
    // model takes a reading.
    IntellisenseMachine Facts()
    {
        IntellisenseMachine m;
        m.readCpuTimes = [this](IntellisenseMachine::CpuTimes& out) {
            out = cpu;
            return true;
        };
        m.readMemory = [this](quint64& total, quint64& available) {
            total = memTotal;
            available = memAvailable;
            return true;
        };
        m.adapterAddress = [] { return QStringLiteral("02-42-AC-11-00-02"); };
        m.systemVolume = [this] { return volume; };
        m.nowSec = [this] { return now; };
        return m;
    }
};

// One room with its model, built in the order the parts need each other. Later changes to
// `service` and `machine` reach the model at its next reading.
struct ModelRoom
{
    // The role is stored under course int 10003: in these tests 0 is a student and 1 a teacher.
    // Course and user are filled before the context that points at them is made.
    explicit ModelRoom(int style = 0, int courseRole = 0)
    {
        course.style = style;
        course.ints[10003] = courseRole;
        course.id = 900001;
        user.uid = 1234;
        context = std::make_unique<TestContext>(&course, &user);
        service = std::make_shared<VolumeService>();
        context->UseRoomService(service);
        model = std::make_unique<StrategyModel>(context.get());
        // Injected before InitModel, so the model has the test's clock and readings from its
        // initialisation on.
        model->SetMachine(machine.Facts());
        model->InitModel();
    }
    // Enabled by the test-mode keys, in the room; the first report is due.
    void Enter()
    {
        // These keys are shared by the whole process. They are on just for the duration of the
        // entry, which is when the model takes them over; left on, they would enable the model in
        // tests that expect it off.
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_enable"), QStringLiteral("1"));
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_uienable"),
                                        QStringLiteral("1"));
        model->OnEnterQZRoom(0);
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_enable"), QStringLiteral("0"));
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_uienable"),
                                        QStringLiteral("0"));
    }

    // Member order matters: destruction runs in reverse, so the model goes first, while the
    // context, the machine facts, the user and the course it depends on still exist.
    TestCourse course;
    TestUser user;
    Machine machine;
    std::unique_ptr<TestContext> context;
    std::shared_ptr<VolumeService> service;
    // Empty once a ViewRoom has taken the model over.
    std::unique_ptr<StrategyModel> model;
};

// Returns a copy made under the recorder's lock. The recorder is shared and is not emptied here,
// so tests compare against a size taken beforehand instead of expecting an absolute count.
std::vector<UserDeviceStatusChange_C2S> StatusRecords()
{
    auto* mgr = svcfacadetest::RecordingClass();
    std::lock_guard<std::mutex> guard(mgr->lock);
    return mgr->UserDeviceStatusChangeSeen;
}

// This machine's facts: /proc files report no size, so a reader that stops
// at their "end" reads nothing.
TEST(IntelliSenseModel, ThisMachinesProcessorTimesAndMemory)
{
    const IntellisenseMachine local = IntellisenseMachine::Local();
    IntellisenseMachine::CpuTimes times;
    ASSERT_TRUE(local.readCpuTimes(times));
    EXPECT_GT(times.kernel + times.user, 0u);
    EXPECT_GE(times.kernel, times.idle) << "kernel time counts idle time";
    quint64 total = 0;
    quint64 available = 0;
    ASSERT_TRUE(local.readMemory(total, available));
    EXPECT_GT(total, 0u);
    // Equality is allowed; what matters is that both figures use the same unit and are not
    // swapped.
    EXPECT_LE(available, total);
}

TEST(IntelliSenseModel, DeviceStatusTextOfAFreshModel)
{
    ModelRoom room;
    // A copy: setting the uid on it leaves the model's own state alone. The figures stay at 100,
    // the value they hold before a reading has been taken.
    IntelliSenseQZState state = room.model->State();
    state.SetUid(1234);
    // The whole text is compared, so the key order, the spelling of the keys and the uid being
    // written as a string are all fixed by this test.
    EXPECT_EQ(
        ModelIntellisenseBase::MakeIntelliSenseJsonData(state),
        QStringLiteral(
            R"({"camera":{"datastate":100,"isopen":100,"right":100},"hardware":{"cpu":100,"memory":100},)"
            R"("mic":{"datastate":100,"isopen":100,"right":100},"net":{"audiodely":100,)"
            R"("downlinkpacketloss":100,"netdatastate":100,"remotecamerastate":100,"remotemicstate":100,)"
            R"("uplinkpacketloss":100},"speaker":{"datastate":100,"isopen":100},"uid":"1234"})"));
}

TEST(IntelliSenseModel, DeviceReadingsTable)
{
    // Each row gives the inputs first (style, role, the two service volumes, master volume), then
    // the three expected states. The speaker is judged on its volume scaled by the master volume:
    // 80 at 40 % is 32 and counts as open (2), while 50 at 40 % is 20, below 30, and counts as low
    // (4).
    struct Case
    {
        const char* what;
        int style;
        int role;
        int mic;
        int speaker;
        int volume;
        int micRight;
        int micOpen;
        int speakerOpen;
    } cases[] = {
        {"no grant in style 9", 9, 0, 2130706430, 80, 40, 1, 1, 2},
        {"no capture device", 0, 0, 2147483647, 80, 100, 0, 3, 2},
        {"mic at 0, no playback device", 0, 0, 0, 2147483647, 100, 0, 3, 3},
        {"low mic, speaker 50 at 40 %", 0, 0, 20, 50, 40, 0, 4, 4},
        {"master volume unknown (not a muted speaker)", 0, 0, 80, 80, -1, 0, 2, 100},
        {"teacher in style 9", 9, 1, 2130706430, 80, 100, 0, 2, 2},
    };
    // A fresh room for each row, so no reading carries over from the row before.
    for (const Case& c : cases) {
        ModelRoom room(c.style, c.role);
        room.service->mic = c.mic;
        room.service->speaker = c.speaker;
        room.machine.volume = c.volume;
        EXPECT_EQ(room.model->GetMicOpenRight(), c.micRight) << c.what;
        EXPECT_EQ(room.model->GetMicOpenState(), c.micOpen) << c.what;
        EXPECT_EQ(room.model->GetSpeakerOpenState(), c.speakerOpen) << c.what;
    }
}

TEST(IntelliSenseModel, TimersSamplingWindowsAndTheFirstReport)
{
    ModelRoom room(9, 0);
    room.service->mic = 2130706430;
    room.service->speaker = 50;
    // The first measurement is a difference against these totals, so they are set before the room
    // is entered.
    room.machine.cpu = {1000, 2000, 1000};
    room.Enter();
    StrategyModel& model = *room.model;
    ASSERT_TRUE(model.GetIntellisenseEnable());
    // No strategy node exists here, so this and the next checks show the built-in values: five
    // samples, 80 %, and a sample every 6 s.
    EXPECT_EQ(model.WindowLength(), 5);
    EXPECT_EQ(model.CpuThreshold(), 80);
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::FirstReport), 31000);
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::Sampling), 6000);
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::Cpu), 1000);
    // An interval of 0 means not running: checking for changes starts with the first report, as
    // there is nothing to compare with before it.
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::ChangeCheck), 0);

    // A measurement of p percent: p busy ticks of 100 since the baseline
    // (kernel time counts idle time).
    const auto measure = [&room, &model](int p) {
        // For p = 10, idle and kernel grow by 90 and user by 10. Kernel plus user is then 100
        // ticks, of which 90 were idle, which leaves 10 % busy.
        auto& c = room.machine.cpu;
        c.idle += quint64(100 - p);
        c.kernel += quint64(100 - p);
        c.user += quint64(p);
        model.FireTimer(ModelIntellisenseBase::TimerKind::Cpu);
    };
    measure(10);
    EXPECT_EQ(model.GetCpuPercent(), 10);
    // The timer stops itself after one measurement and the next sample starts it again, which is
    // why the loop below fires Sampling before it calls measure().
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::Cpu), 0) << "one measurement per sample";

    // Each sample takes the last measurement: 80 equals the threshold (0),
    // 90 is above it (1); memory at 50 % stays 0.
    for (int next : {90, 80, 90, 10, 90}) {
        model.FireTimer(ModelIntellisenseBase::TimerKind::Sampling);
        measure(next);
    }
    EXPECT_EQ(model.CpuWindow(), (QVector<int>{0, 1, 0, 1, 0}));
    // The state follows the majority of the window, so a short peak does not raise a warning.
    EXPECT_EQ(model.GetLocalCpuState(), 0) << "two of five";
    // Takes the 90 still pending and writes it over slot 0. The window is a ring: the other
    // entries keep their places instead of moving up.
    model.FireTimer(ModelIntellisenseBase::TimerKind::Sampling);
    EXPECT_EQ(model.CpuWindow(), (QVector<int>{1, 1, 0, 1, 0})) << "a sixth sample replaced the oldest";
    EXPECT_EQ(model.GetLocalCpuState(), 1) << "three of five";
    EXPECT_EQ(model.MemWindow(), (QVector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(model.GetMemPercent(), 50);

    // Taken just before the report, so the checks below count what this test sends from here on.
    const size_t sent = StatusRecords().size();
    model.FireTimer(ModelIntellisenseBase::TimerKind::FirstReport);
    EXPECT_TRUE(model.FirstReportDone());
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::FirstReport), 0);
    // The first report is what starts the change check.
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::ChangeCheck), 6000);
    ASSERT_EQ(StatusRecords().size(), sent + 1);
    const IntelliSenseQZState& s = model.State();
    EXPECT_EQ(s[W::MicRight], 1) << "no grant in style 9";
    EXPECT_EQ(s[W::MicOpen], 1);
    // Without a grant the microphone's data figure is 0, whereas the speaker's data figure below
    // takes the value of its open state.
    EXPECT_EQ(s[W::MicData], 0);
    EXPECT_EQ(s[W::SpeakerOpen], 4) << "50 at 40 % is 20, below 30";
    EXPECT_EQ(s[W::SpeakerData], 4);
    // Comes from the majority of the window (1, 1, 0, 1, 0), not from the last measurement alone.
    EXPECT_EQ(s[W::Cpu], 1);
    EXPECT_EQ(s.Uid(), 1234u);
    // The newest record is the one just sent, since the size grew by exactly one.
    const auto record = StatusRecords().back();
    EXPECT_EQ(static_cast<quint64>(record.classId), room.course.GetCourseKey());
    EXPECT_NE(QString::fromStdWString(record.status)
                  .indexOf(QStringLiteral(R"("speaker":{"datastate":4,"isopen":4})")),
              -1);

    // A change: the microphone comes back with a grant.
    room.service->mic = 80;
    room.model->EnableMicro(true);
    model.FireTimer(ModelIntellisenseBase::TimerKind::ChangeCheck);
    // One check sends one report. Going offline works differently: there each changed figure is
    // reported by itself.
    EXPECT_EQ(StatusRecords().size(), sent + 2);
    model.FireTimer(ModelIntellisenseBase::TimerKind::ChangeCheck);
    EXPECT_EQ(StatusRecords().size(), sent + 2) << "nothing changed, nothing sent";

    // Leaving must stop both repeating timers, or the model would go on sampling and reporting for
    // a room the user is no longer in.
    model.OnLeaveQZRoom(0);
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::ChangeCheck), 0);
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::Sampling), 0);
}

TEST(IntelliSenseModel, StrategyNodeAndDisabledModel)
{
    ModelRoom room;
    // Neither the test-mode keys nor a node is set, so this entry leaves the model off.
    room.model->OnEnterQZRoom(0);
    EXPECT_FALSE(room.model->GetIntellisenseEnable());
    EXPECT_EQ(room.model->TimerId(ModelIntellisenseBase::TimerKind::FirstReport), 0)
        << "nothing timed while off";

    room.model->nodeExists = true;
    room.model->node =
        QJsonObject{{"enable", 1}, {"uienable", 0}, {"getdervicetime", 4}, {"cpuwarningvalue", 70}};
    // The strategy is read again on each entry, so a second entry is enough to pick up the node.
    room.model->OnEnterQZRoom(0);
    EXPECT_TRUE(room.model->GetIntellisenseEnable());
    EXPECT_FALSE(room.model->GetIntellisenseUIEnable());
    EXPECT_EQ(room.model->SamplingPeriodSec(), 4);
    EXPECT_EQ(room.model->CpuThreshold(), 70);
    EXPECT_EQ(room.model->MemThreshold(), 0) << "a key the node lacks takes its key default";
    // The node does not name the window length either, and that key's default is 5.
    EXPECT_EQ(room.model->WindowLength(), 5);

    // A new room, so the 4 s period taken from the node above cannot be mistaken for the fallback
    // to 6 s.
    ModelRoom zero;
    zero.model->nodeExists = true;
    zero.model->node = QJsonObject{{"enable", 1}, {"getdervicetime", 0}};
    zero.model->OnEnterQZRoom(0);
    EXPECT_EQ(zero.model->TimerIntervalMs(ModelIntellisenseBase::TimerKind::Sampling), 6000)
        << "a zero period would fire back to back";
}

TEST(IntelliSenseModel, NetworkFiguresOnlineStateAndEngineSwitch)
{
    ModelRoom room;
    room.Enter();
    StrategyModel& model = *room.model;
    model.FireTimer(ModelIntellisenseBase::TimerKind::FirstReport);
    // Precondition for the next step: the uplink figure counts towards the network state just
    // while the microphone is open.
    ASSERT_EQ(model.State()[W::MicOpen], 2);

    // Uplink 2 while the microphone is open: network 2; closed: 0.
    model.OnISAudioStates(static_cast<EISSUBSTATE>(5), IS_STATE_POOR);
    EXPECT_EQ(model.GetNetDataState(), 2);
    // A level of 0 makes the microphone count as not open. The model notices at its next change
    // check, so that timer is fired before the network state is read again.
    room.service->mic = 0;
    model.FireTimer(ModelIntellisenseBase::TimerKind::ChangeCheck);
    EXPECT_EQ(model.GetNetDataState(), 0);
    model.OnISAudioStates(static_cast<EISSUBSTATE>(7), IS_STATE_BAD);
    EXPECT_EQ(model.GetNetDataState(), 3) << "a delay state counts whatever the devices";
    // Puts the delay back to normal. Were it still at 3, going offline would not change it, and
    // fewer than six reports would follow.
    model.OnISAudioStates(static_cast<EISSUBSTATE>(7), IS_STATE_NORMAL);

    // Offline: all six figures become 3, one report per changed figure.
    const size_t before = StatusRecords().size();
    model.OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
    for (W::Word w :
         {W::AudioUpLoss, W::AudioDownLoss, W::AudioDelay, W::VideoUpLoss, W::VideoDownLoss, W::VideoDelay}) {
        EXPECT_EQ(model.State()[w], 3) << w;
    }
    EXPECT_EQ(StatusRecords().size(), before + 6);
    // All six figures already stand at 3, so a repeated offline notice has nothing to report.
    model.OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
    EXPECT_EQ(StatusRecords().size(), before + 6);

    // A failed switch marks the network bad; the next entry clears it.
    QSignalSpy tips(&model, &ModelIntellisenseBase::signalSendTipText);
    // A result other than 0 is a failure. The switch still counts as finished, since that flag
    // says whether one is under way, not whether it worked.
    model.OnAVSDKSwitched(SDK_SWITCH_ENTRY, SDK_STRELL8, 5);
    EXPECT_TRUE(model.IsFinishedChangeSDK());
    EXPECT_EQ(model.State()[W::NetData], 3);
    room.Enter();
    EXPECT_EQ(model.State()[W::NetData], 0);
    // The failed switch and the entry after it produced one tip between them.
    ASSERT_EQ(tips.count(), 1);
    model.OnAVSDKSwitching(SDK_SWITCH_IN_CLASS, SDK_AGORA, 0);
    EXPECT_FALSE(model.IsFinishedChangeSDK());
    // Result 0 is success: the speaker and the camera are marked open (2) straight away, with no
    // change check fired in between.
    model.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_AGORA, 0);
    EXPECT_EQ(model.State()[W::SpeakerOpen], 2);
    EXPECT_EQ(model.State()[W::CameraOpen], 2);

    // A successful reconnect: the first report again after 31 s, sampling stopped.
    model.FireTimer(ModelIntellisenseBase::TimerKind::FirstReport);
    // The first report was made again just above, so the cleared flag and the stopped timers below
    // are the work of this reconnect.
    model.OnAvSdkAutoIntelliSense(SDK_IS_AUTO_RECONNECT, SDK_AUTO_RES_SUCCEEDED);
    EXPECT_FALSE(model.FirstReportDone());
    EXPECT_EQ(model.TimerIntervalMs(ModelIntellisenseBase::TimerKind::FirstReport), 31000);
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::Sampling), 0);
    EXPECT_EQ(model.TimerId(ModelIntellisenseBase::TimerKind::ChangeCheck), 0);
    EXPECT_EQ(tips.count(), 2);
}

TEST(IntelliSenseModel, TeachersMicrophoneFlagForTheOwnStudentOnly)
{
    ModelRoom room(9, 0);
    room.course.ints[10003] = 0;
    // The key ends in the uid it applies to, here 1234, and the model compares that with its own
    // user.
    const QString key = QStringLiteral("micDisabledByTeaFlag_%1").arg(room.user.uid);
    room.model->OnConsistentStorageNotify(1, 1, 2, key, QStringLiteral("1"));
    EXPECT_EQ(room.model->State()[W::MicRight], 1);
    // The value is the opposite of the current one on purpose: if the model took this flag for its
    // own, the right would change to 0 and the check would fail.
    room.model->OnConsistentStorageNotify(1, 1, 2, QStringLiteral("micDisabledByTeaFlag_99"),
                                          QStringLiteral("0"));
    EXPECT_EQ(room.model->State()[W::MicRight], 1) << "another member's flag";
    room.model->OnConsistentStorageNotify(1, 1, 2, key, QStringLiteral("0"));
    EXPECT_EQ(room.model->State()[W::MicRight], 0);

    // This room's user has the same uid, so the key does match; the role alone makes the model
    // ignore it, and the figure stays at its starting 100.
    ModelRoom teacher(9, 1);
    teacher.model->OnConsistentStorageNotify(1, 1, 2, key, QStringLiteral("1"));
    EXPECT_EQ(teacher.model->State()[W::MicRight], 100) << "only students follow the flag";
}

// The web log is signed over the filled template; the stand-in takes it
// (and the leave log) and refuses a log whose digest does not match.
TEST(IntelliSenseModel, TheStandInAcceptsTheSignedWebLogs)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("1"));
    const QString mainHost = HostTable::SettingPath(HostKey::MainApiHost);
    QString oldHost;
    // The previous host is kept so that it can be restored at the end; the setting is shared by
    // the whole process.
    IniManager::GetCommonConfigIniValue(mainHost, QString(), oldHost);
    IniManager::SetCommonConfigIniValue(mainHost, QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    IQZUser* student = SVCManager::GetInstance()->GetEditableQZUser();
    ASSERT_NE(student, nullptr);
    // These fields come back in the signed text: relId as user_id, type as user_type, chatToken as
    // token, and ssoToken under its own name.
    const QJsonObject info{{"nickName", "student1"}, {"userImg", ""},
                           {"type", "stu"},          {"chatToken", backend.Token(QStringLiteral("student1"))},
                           {"ssoToken", "sso"},      {"relId", 20001},
                           {"roleStyle", 0}};
    ASSERT_TRUE(student->ParseUserInfo(info));
    TestCourse course;
    course.id = 900001;
    TestContext context(&course, student);
    StrategyModel model(&context);
    Machine machine;
    model.SetMachine(machine.Facts());

    // The arguments 2 and 6 become device_type and device_status. The parameters stand in order of
    // their names; the digest covers this text, so a different order would give a different
    // digest.
    const QString text = model.WebLogSignedText(2, 6, QStringLiteral("speaker"),
                                                QStringLiteral("02-42-AC-11-00-02"), 1700000000);
    // Seeded() fills in the student's token, and the version is read from the running build, so
    // neither has to be written into the expected text.
    EXPECT_EQ(text, backend
                        .Seeded(QStringLiteral(
                            "appid=1000&class_end_time=0&class_start_time=0&course_id=900001&course_type=0"
                            "&device_content=speaker&device_status=6&device_type=2&equipment=pc"
                            "&equipment_mac=02-42-AC-11-00-02&ssoToken=sso&timestamp=1700000000"
                            "&token={token:student1}&user_id=20001&user_type=stu&version=%1"))
                        .arg(ConfigManager::GetInstance()->GetBuildVersion()));

    const auto reports = [&backend]() {
        QByteArray body;
        EXPECT_EQ(backend.Get(QStringLiteral("/_backend/crit/reports"), &body), 200);
        return QJsonDocument::fromJson(body).object().value("reports").toArray();
    };
    model.SendWebLogISRes(2, 6, QStringLiteral("speaker"));
    // Waiting for the first log before sending the second fixes their order, so taken[0] and
    // taken[1] below are certain to be these two.
    ASSERT_TRUE(testsupport::WaitFor([&] { return reports().size() == 1; }, 10000));
    model.SendWebLeaveLog();
    ASSERT_TRUE(testsupport::WaitFor([&] { return reports().size() == 2; }, 10000));
    const QJsonArray taken = reports();
    EXPECT_EQ(taken[0].toObject().value("kind").toString(), QStringLiteral("intellisense"));
    EXPECT_EQ(taken[0].toObject().value("device_status").toString(), QStringLiteral("6"));
    EXPECT_EQ(taken[0].toObject().value("user_id").toString(), QStringLiteral("20001"));
    EXPECT_EQ(taken[1].toObject().value("kind").toString(), QStringLiteral("userLeaveClass"));

    // Another salt on the client's side: refused.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/SIGN/weblog_salt"),
                                        QStringLiteral("not-the-servers"));
    // Both kinds of log are sent with the wrong salt, as each has to be refused.
    model.SendWebLogISRes(3, 7, QStringLiteral("cpu"));
    model.SendWebLeaveLog();
    QByteArray ignored;
    backend.Get(QStringLiteral("/_backend/crit/reports"), &ignored);
    // A refusal shows just as a report that does not arrive, so the count is watched for 1.5 s and
    // must stay at the two accepted earlier.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return reports().size() > 2; }, 1500));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/SIGN/weblog_salt"), QString());
    // Settings and user belong to the process, so they are put back for the tests that run after
    // this one.
    IniManager::SetCommonConfigIniValue(mainHost, oldHost);
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("0"));
    student->Reset();
}

// ---------------------------------------------------------------- view

struct ViewRoom
{
    // shown: the room window on screen before the view is made, as in a
    // class.
    ViewRoom(int courseRole, bool uiEnabled, bool shown = false)
    {
        // The room is built with its default role, so the real one is set here, before the dialog
        // and the view are made.
        room.course.ints[10003] = courseRole;
        dialog = std::make_unique<BareRoomDialog>(room.context.get());
        auto* container = new QWidget(dialog.get());
        // The view finds the place for its ring by this object name. The dialog is the parent and
        // deletes the container.
        container->setObjectName(QStringLiteral("room_right_widget_container_intellisense"));
        if (shown) {
            dialog->show();
        }
        view = std::make_shared<ViewIntellisenseBase>(room.context.get());
        // Ownership moves from the room to a shared pointer that the view can hold as well. From
        // here on room.model is null: use `model`, and do not call room.Enter().
        model = std::shared_ptr<StrategyModel>(room.model.release());
        view->SetRoomModel(model);
        // The key is set just around the view's start-up and then set to 0, so that it does not
        // leak into other rooms.
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_uienable"),
                                        uiEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        view->InitView();
        view->RegisterNotify();
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_uienable"),
                                        QStringLiteral("0"));
    }
    // Runs before the members are destroyed, so the windows are closed while the view, the model
    // and the dialog still exist.
    ~ViewRoom() { view->DestroyAllWnd(); }

    // First member, so destroyed last: the context, service and machine facts inside it outlive
    // the model and the view that use them.
    ModelRoom room;
    std::unique_ptr<RoomDialogBase> dialog;
    std::shared_ptr<ViewIntellisenseBase> view;
    std::shared_ptr<StrategyModel> model;
};

TEST(IntelliSenseView, RingStatesMonitorAndReconnect)
{
    // With role 192 the ring starts at Normal, whereas the student's below starts at Loading and
    // waits for the engine.
    ViewRoom observer(192, true);
    ASSERT_NE(observer.view->CaptionWidget(), nullptr);
    EXPECT_EQ(observer.view->CaptionWidget()->GetState(), IntellisenseWidget::Normal);

    ViewRoom student(0, true);
    IntellisenseWidget* ring = student.view->CaptionWidget();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetState(), IntellisenseWidget::Loading);
    // The dialog is not on screen in this test, so isVisible() would be false whatever the ring
    // was told. isHidden() reads the ring's own setting.
    EXPECT_FALSE(ring->isHidden());

    // Before the engine start finished a click makes the window but does
    // not show it.
    emit ring->signalClicked();
    ASSERT_NE(student.view->MonitorWindow(), nullptr);
    EXPECT_FALSE(student.view->MonitorWindow()->isVisible());
    // Sent to the model, not the view: that the next click now shows the window also proves that
    // the view hears the model's notices.
    student.model->OnAVSDKSwitched(SDK_SWITCH_PLAIN, SDK_STRELL8, 0);
    emit ring->signalClicked();
    EXPECT_TRUE(student.view->MonitorWindow()->isVisible());

    // States of the own uid reach the window; others' do not.
    student.view->OnIntellisenseStateChanged(999, IS_DEVICE_CPU, IS_STATE_ABNORMAL, IS_SUB_UNKNOWN,
                                             IS_USER_PROBLEM);
    EXPECT_TRUE(student.view->MonitorWindow()->TipTexts().isEmpty());
    student.view->OnIntellisenseStateChanged(1234, IS_DEVICE_CPU, IS_STATE_ABNORMAL, IS_SUB_UNKNOWN,
                                             IS_USER_PROBLEM);
    EXPECT_EQ(student.view->MonitorWindow()->TipTexts().size(), 1);
    student.view->SetIntellisenseValue(12, 34, 56, 7);
    // The loss is the last of the four values passed.
    EXPECT_EQ(student.view->MonitorWindow()->Loss(), 7);

    student.view->SetCaptionState(IS_USER_PROBLEM);
    EXPECT_EQ(ring->GetState(), IntellisenseWidget::Warning);
    // A refresh must keep the warning and not fall back to the normal state.
    student.view->UpdateCaptionState();
    EXPECT_EQ(ring->GetState(), IntellisenseWidget::Warning);
    student.view->OnAVSDKSwitchedFailed();
    EXPECT_EQ(ring->GetState(), IntellisenseWidget::Error);

    emit student.view->MonitorWindow()->signalNetworReconnect();
    // The signal passes from the monitor window through to the room service, which counts one
    // call.
    EXPECT_EQ(student.room.service->reconnects, 1);
    // The same click that opened the window closes it again.
    emit ring->signalClicked();
    EXPECT_FALSE(student.view->MonitorWindow()->isVisible());

    ViewRoom hidden(0, false);
    ASSERT_NE(hidden.view->CaptionWidget(), nullptr);
    EXPECT_TRUE(hidden.view->CaptionWidget()->isHidden());
    // The engine start is reported as finished here too, so it cannot be the reason why the window
    // stays away; what remains is the UI being off.
    hidden.model->OnAVSDKSwitched(SDK_SWITCH_PLAIN, SDK_STRELL8, 0);
    hidden.model->OnIntelliSenseStateChange(1234, IS_DEVICE_CPU, IS_STATE_ABNORMAL, IS_SUB_UNKNOWN,
                                            IS_USER_PROBLEM);
    EXPECT_EQ(hidden.view->MonitorWindow(), nullptr) << "the model filters states while the UI is off";
    emit hidden.view->CaptionWidget()->signalClicked();
    // The click did make the window, so the pointer can be followed, but with the UI off it is not
    // shown.
    EXPECT_FALSE(hidden.view->MonitorWindow()->isVisible());
}

// Where its UI is off the ring never shows, so the room does not make it;
// its place keeps its size, and the one ring asked for later is in the
// state the room set.
TEST(IntelliSenseView, RingOffIsMadeOnlyWhenAskedFor)
{
    for (const bool on : {false, true}) {
        ViewRoom room(0, on, true);
        QWidget* place =
            room.dialog->findChild<QWidget*>(QStringLiteral("room_right_widget_container_intellisense"));
        ASSERT_NE(place, nullptr);
        // Holds with and without a ring, so the neighbouring widgets do not move when one is made
        // later.
        EXPECT_EQ(place->size(), QSize(24, 24)) << on;
        // Must come before the first CaptionWidget() call, as that call makes a missing ring.
        EXPECT_EQ(place->findChild<QWidget*>(QStringLiteral("intellisense_ring")) != nullptr, on) << on;
        // Where the UI is off no ring exists yet, so the view has to remember this state and give
        // it to the ring it makes below.
        room.view->OnAVSDKSwitchedFailed();
        IntellisenseWidget* ring = room.view->CaptionWidget();
        ASSERT_NE(ring, nullptr) << on;
        EXPECT_EQ(place->findChild<QWidget*>(QStringLiteral("intellisense_ring")), ring) << on;
        EXPECT_EQ(room.view->CaptionWidget(), ring) << "one ring";
        EXPECT_EQ(ring->GetState(), IntellisenseWidget::Error) << on;
        EXPECT_EQ(ring->isVisible(), on) << on;
        // Lets pending layout work run before the geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(ring->geometry(), place->rect()) << "the ring fills its place " << on;
    }
}

// In a room on screen the ring is shown only when its UI is on: a ring
// shown and hidden again would start its animation for nothing.
TEST(IntelliSenseView, RingOffIsNeverShownInARoomOnScreen)
{
    // Counts show events of the ring by its object name, as the ring does not exist yet when the
    // watch has to begin.
    class ShowCount : public QObject
    {
    public:
        int shows = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            shows +=
                event->type() == QEvent::Show && watched->objectName() == QLatin1String("intellisense_ring");
            // The base class returns false, so the event still reaches its widget and the count
            // does not alter what is measured.
            return QObject::eventFilter(watched, event);
        }
    };
    for (const bool on : {false, true}) {
        ShowCount count;
        // Installed on the application, so it sees the events of widgets made during the
        // construction below.
        qApp->installEventFilter(&count);
        ViewRoom room(0, on, true);
        // Removed before CaptionWidget() is called, so what is counted is the room's start-up
        // alone and not a ring made on request.
        qApp->removeEventFilter(&count);
        ASSERT_NE(room.view->CaptionWidget(), nullptr) << on;
        EXPECT_EQ(room.view->CaptionWidget()->isVisible(), on) << on;
        // Exactly one show when the UI is on: a ring shown, hidden and shown again would look
        // right at the end but count two.
        EXPECT_EQ(count.shows, on ? 1 : 0) << on;
    }
}

} // namespace
