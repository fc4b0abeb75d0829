/*
 * Watches the local microphone, speaker, camera, CPU, memory and network of a room and keeps their
 * states in m_state, from which all reports are made. Entering a room reads the thresholds and
 * starts the timers for sampling and for the first report. Once that report is out, a further
 * timer compares fresh readings with m_state and sends a new report when one differs. Network and
 * stream callbacks write into m_state directly and hold their device reports back until the first
 * one is done. Each report goes to the manager object and out through the SVC manager, and the
 * manager's signals come back here to be passed to the view.
 */
#include "room_ui/ModelIntellisenseBase.h"

#include "IntellisenseReports.h"
#include "IntellisenseStateRules.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/RoomNetTasks.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "speed_sample/SpeedFields.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTimerEvent>
#include <algorithm>

namespace {

// RegisterBroadcastSignal uses this one table both to connect and to disconnect, so the two cover
// the same callbacks. A new bus handler needs a row here to be called.
const BusSubscription kIntellisenseRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomCallback, OnAvSdkAutoIntelliSense),
    BUS_ROW(IServiceQZRoomCallback, OnSpeedMonitor),
    BUS_ROW(IServiceVRNCallback, OnSwitchValueChanged),
    BUS_ROW(IServiceQZCallback, OnOnlineStateChanged),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServiceQZRoomISCallback, OnISAudioStates),
    BUS_ROW(IServiceQZRoomISCallback, OnISMicStateCallback),
    BUS_ROW(IServiceQZRoomISCallback, OnISCameraStateCallback),
    BUS_ROW(IServiceQZRoomISCallback, OnISVideoStates),
};

using W = IntelliSenseQZState;

const char kNodeName[] = "INTELLISENSE";
// The room service's microphone reading of a member without a grant, and
// of a missing device (also its mute mark).
constexpr int kNoMicGrant = 2130706430;
constexpr int kNoDevice = 2147483647;
// Room-type bit of a course with video.
constexpr int kVideoRoomBit = 2;
// The span between the CPU baseline and the reading that is compared with it.
constexpr int kCpuTimerMs = 1000;

bool IsOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

int TimerIndex(ModelIntellisenseBase::TimerKind kind)
{
    return static_cast<int>(kind);
}

// Returns the fallback explicitly on failure, so the result does not depend on what a failed
// GetValue leaves in the variable.
int NodeInt(const QJsonObject& node, const char* key, int fallback)
{
    qint32 value = fallback;
    if (!JsonHelper::GetValue(node, QString::fromLatin1(key), value)) {
        return fallback;
    }
    return value;
}

} // namespace

// m_machine is a set of replaceable functions for clock, CPU, memory, volume and adapter address.
// An entry may be empty, so the code tests each one before calling it.
ModelIntellisenseBase::ModelIntellisenseBase(const RoomContext* context)
    : RoomModelDelegate(context), m_manager(std::make_shared<CServiceIntelliSenseMgr>()),
      m_machine(IntellisenseMachine::Local())
{
    AddClassMgrSink(this);
    m_sinkAdded = true;
    CServiceIntelliSenseMgr* mgr = m_manager.get();
    connect(mgr, &CServiceIntelliSenseMgr::OnClearIntelliSenseState, this,
            &ModelIntellisenseBase::OnClearIntelliSenseState);
    connect(mgr, &CServiceIntelliSenseMgr::OnClassRoomIntelliSenseChange, this,
            &ModelIntellisenseBase::OnClassRoomIntelliSenseChange);
    connect(mgr, &CServiceIntelliSenseMgr::OnIntelliSenseStateChange, this,
            &ModelIntellisenseBase::OnIntelliSenseStateChange);
    connect(mgr, &CServiceIntelliSenseMgr::OnClassRoomUserIntelliSenseChange, this,
            &ModelIntellisenseBase::OnClassRoomUserIntelliSenseChange);
    connect(mgr, &CServiceIntelliSenseMgr::OnRequestIntelliSenseState, this,
            &ModelIntellisenseBase::OnRequestIntelliSenseState);
    m_netTask = new IntellisenseNetTask(this);
    connect(this, &ModelIntellisenseBase::signalSendTipText, RoomBridge::GetInstance(),
            &RoomBridge::signalSendTipText);
}

ModelIntellisenseBase::~ModelIntellisenseBase()
{
    // Timers and the class sink are taken down first, so that neither calls into the object while
    // its parts are being destroyed.
    StopAllTimers();
    if (m_sinkAdded) {
        RemoveClassMgrSink(this);
    }
    delete m_netTask;
    m_netTask = nullptr;
}

// The view may be null, and each use here tests for that. The destructor does not delete it.
void ModelIntellisenseBase::SetView(ViewIntellisenseBase* view)
{
    m_view = view;
}

// Hands the user's role and the course style to the manager, so both must be known when this is
// called.
void ModelIntellisenseBase::InitModel()
{
    m_manager->SetSelfRole(static_cast<int>(GetCourseRole()));
    m_manager->SetClassStyle(static_cast<int>(GetCourseStyle()));
}

void ModelIntellisenseBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kIntellisenseRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelIntellisenseBase::RegisterConsistentStorageHandle()
{
    // The teacher's microphone flag is watched under this key; its changes arrive in
    // OnConsistentStorageNotify.
    RegisterConsistentStorageKey(classrules::KeyText(classrules::ClassKey::MicByTeacher));
}

bool ModelIntellisenseBase::ReadStrategyNode(QJsonValue& node) const
{
    return STRUNAManager::GetInstance()->GetSTRUNANode(QString::fromLatin1(kNodeName), node);
}

qint64 ModelIntellisenseBase::NowSec() const
{
    return m_machine.nowSec ? m_machine.nowSec() : QDateTime::currentSecsSinceEpoch();
}

// The key is looked up in the "QObject" translation context; a key without a translation is shown
// as it stands.
void ModelIntellisenseBase::Tip(const char* key)
{
    emit signalSendTipText(QCoreApplication::translate("QObject", key));
}

// ---------------------------------------------------------------- timers

void ModelIntellisenseBase::StartTimer(TimerKind kind, int intervalMs)
{
    // Starting a running timer replaces it. Without the stop the old id would be overwritten and
    // that timer could no longer be killed.
    StopTimer(kind);
    const int index = TimerIndex(kind);
    m_timerIds[index] = startTimer(intervalMs, Qt::CoarseTimer);
    m_timerIntervals[index] = intervalMs;
}

void ModelIntellisenseBase::StopTimer(TimerKind kind)
{
    const int index = TimerIndex(kind);
    if (m_timerIds[index] != 0) {
        killTimer(m_timerIds[index]);
        // An id of 0 marks a stopped timer; startTimer does not return 0 for a running one.
        m_timerIds[index] = 0;
    }
}

int ModelIntellisenseBase::TimerId(TimerKind kind) const
{
    return m_timerIds[TimerIndex(kind)];
}

// The interval of a stopped timer is still stored, so the id decides and 0 is returned for it.
int ModelIntellisenseBase::TimerIntervalMs(TimerKind kind) const
{
    return m_timerIds[TimerIndex(kind)] != 0 ? m_timerIntervals[TimerIndex(kind)] : 0;
}

void ModelIntellisenseBase::StopAllTimers()
{
    for (TimerKind kind :
         {TimerKind::FirstReport, TimerKind::ChangeCheck, TimerKind::Sampling, TimerKind::Cpu}) {
        StopTimer(kind);
    }
}

void ModelIntellisenseBase::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // Stopped timers are stored as 0, so an id of 0 would match the first of them below.
    if (id == 0) {
        return;
    }
    if (id == TimerId(TimerKind::FirstReport)) {
        OnFirstIntellisenseTimer();
    } else if (id == TimerId(TimerKind::ChangeCheck)) {
        OnIntellisenseChangeTimer();
    } else if (id == TimerId(TimerKind::Sampling)) {
        OnGetInfoTimer();
    } else if (id == TimerId(TimerKind::Cpu)) {
        OnCPUTimer();
    } else {
        RoomModelDelegate::timerEvent(event);
    }
}

// ---------------------------------------------------------------- enabling and entering

void ModelIntellisenseBase::CheckIntelliSenseEnabled()
{
    // Both flags start as off, and the strategy node wins over the test-mode INI values, which are
    // read only when there is no node. The node needs exactly 1 to enable, while the INI accepts
    // any number above 0.
    m_enabled = false;
    m_uiEnabled = false;
    QJsonValue node;
    if (ReadStrategyNode(node)) {
        const QJsonObject object = node.toObject();
        m_enabled = NodeInt(object, "enable", 0) == 1;
        m_uiEnabled = NodeInt(object, "uienable", 0) == 1;
        return;
    }
    QString enable;
    QString uiEnable;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_enable"), QStringLiteral("0"),
                                    enable);
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_uienable"), QStringLiteral("0"),
                                    uiEnable);
    m_enabled = enable.trimmed().toInt() > 0;
    m_uiEnabled = uiEnable.trimmed().toInt() > 0;
}

void ModelIntellisenseBase::OnSwitchValueChanged(QString lpwsName)
{
    // Updates only the two flags. Thresholds and timers stay as they were at entry, but a cleared
    // m_enabled is enough to stop further device reports.
    if (lpwsName == QLatin1String(kNodeName)) {
        CheckIntelliSenseEnabled();
    }
}

void ModelIntellisenseBase::OnEnterQZRoom(unsigned long dwErr)
{
    // An error code of 0 means the room was entered.
    if (dwErr == 0) {
        EnterQZRoom();
    }
}

// Reads the settings, repairs unusable ones and then starts the timers. A user without the right
// to report gets the settings but no timers.
void ModelIntellisenseBase::EnterQZRoom()
{
    CheckIntelliSenseEnabled();
    if (!m_enabled) {
        return;
    }
    QJsonValue value;
    if (ReadStrategyNode(value)) {
        const QJsonObject node = value.toObject();
        if (node.isEmpty()) {
            return;
        }
        // Missing thresholds become 0. Then no microphone or speaker volume counts as low, while
        // any CPU or memory use above 0 percent counts as high.
        m_windowLength = NodeInt(node, "getdervicecount", 5);
        m_samplingSec = NodeInt(node, "getdervicetime", 6);
        m_speakerThreshold = NodeInt(node, "speakerwarning", 0);
        m_micThreshold = NodeInt(node, "micphonewarning", 0);
        m_cpuThreshold = NodeInt(node, "cpuwarningvalue", 0);
        m_cpuCount = NodeInt(node, "cpuwarningtimes", 0);
        m_memThreshold = NodeInt(node, "memorywarningvalue", 0);
        m_memCount = NodeInt(node, "memorywarningtimes", 0);
    }
    // A period below a second would make the timers fire back to back.
    if (m_samplingSec < 1) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("getdervicetime %1 refused; sampling every 6 s").arg(m_samplingSec));
        m_samplingSec = 6;
    }
    if (m_windowLength < 1) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("getdervicecount %1 refused; a window of 5 samples").arg(m_windowLength));
        m_windowLength = 5;
    }
    // A tester may only shorten the wait for the first report.
    QString firstReport;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/intellisense_first_report_sec"),
                                    QStringLiteral("0"), firstReport);
    const int firstReportSec = firstReport.trimmed().toInt();
    // The shorter delay is stored in the member, so ResetIntellisenseTimer uses it too. A missing
    // or non-numeric value converts to 0 and is ignored.
    if (firstReportSec >= 1 && firstReportSec < m_firstReportDelaySec) {
        m_firstReportDelaySec = firstReportSec;
    }
    if (!GetSendIntelliSenseRight()) {
        return;
    }
    // The network word can still be bad from a failed engine switch. Having entered the room shows
    // that the connection works, so the word, the manager's record and the user are all brought up
    // to date.
    if (m_state[W::NetData] == IS_STATE_BAD) {
        m_state[W::NetData] = IS_STATE_NORMAL;
        if (const IQZUser* user = GetUser()) {
            const USERID own = user->GetUID();
            m_manager->ResponseIntelliSenseState(own, IS_DEVICE_NETWORK, IS_STATE_NORMAL, IS_SUB_UNKNOWN,
                                                 IS_USER_PROBLEM);
            m_manager->ResetIntelliSenseState(own);
            Tip("#TIP_SDKSWITCH_SWITCHED_SUC");
        }
    }
    // One second is added to the configured delay: 5 becomes 6000 ms.
    StartTimer(TimerKind::FirstReport, m_firstReportDelaySec * 1000 + 1000);
    StartTimer(TimerKind::Sampling, m_samplingSec * 1000);
    // OnCPUTimer measures the difference from this baseline, so it must be taken before the timer
    // starts.
    TakeCpuBaseline();
    StartTimer(TimerKind::Cpu, kCpuTimerMs);
}

void ModelIntellisenseBase::OnLeaveQZRoom(unsigned long)
{
    // The leave log goes out before the timers are stopped, and not at all for a study center or
    // when the feature is off.
    if (m_enabled && !DataProvider::GetInstance()->IsStudyCenter()) {
        SendWebLeaveLog();
    }
    LeaveQZRoom();
}

void ModelIntellisenseBase::LeaveQZRoom()
{
    StopTimer(TimerKind::ChangeCheck);
    StopTimer(TimerKind::FirstReport);
    StopTimer(TimerKind::Sampling);
}

// ---------------------------------------------------------------- timed work

void ModelIntellisenseBase::OnFirstIntellisenseTimer()
{
    // Qt timers repeat, so this one is stopped by hand to fire once.
    StopTimer(TimerKind::FirstReport);
    // Set before the report is sent, because CheckChanges(true) writes web logs only once this
    // flag is true.
    m_firstReportDone = true;
    SendUserDeviceStatusChange();
    // Changes are checked at the same period as the samples are taken, as a faster check would
    // mostly find the same window.
    StartTimer(TimerKind::ChangeCheck, m_samplingSec * 1000);
    if (m_view) {
        m_view->UpdateCaptionState();
    }
}

// If the counters cannot be read, the previous baseline stays and the next measurement covers a
// longer span.
void ModelIntellisenseBase::TakeCpuBaseline()
{
    IntellisenseMachine::CpuTimes times;
    if (m_machine.readCpuTimes && m_machine.readCpuTimes(times)) {
        m_cpuBaseline = times;
    }
}

// Keeps firing each second until it gets a usable reading and then stops itself; OnGetInfoTimer
// starts it again for the next sample.
void ModelIntellisenseBase::OnCPUTimer()
{
    IntellisenseMachine::CpuTimes now;
    if (!m_machine.readCpuTimes || !m_machine.readCpuTimes(now)) {
        return;
    }
    const qint64 idle = qint64(now.idle - m_cpuBaseline.idle);
    const qint64 kernel = qint64(now.kernel - m_cpuBaseline.kernel);
    const qint64 user = qint64(now.user - m_cpuBaseline.user);
    // The kernel figure must include idle time for this to hold. With differences of idle 600,
    // kernel 700 and user 300, the total is 1000 and the load (1000 - 600) * 100 / 1000 = 40
    // percent.
    const qint64 total = kernel + user;
    // No time has been counted since the baseline; returning here avoids a division by zero and
    // leaves the timer running for another try.
    if (total == 0) {
        return;
    }
    m_cpuPercent = (total - idle) * 100 / total;
    StopTimer(TimerKind::Cpu);
}

// Judges the last finished measurement. A load equal to the threshold does not count as high.
int ModelIntellisenseBase::GetCpuState() const
{
    return m_cpuPercent > m_cpuThreshold ? 1 : 0;
}

int ModelIntellisenseBase::GetMemoryState()
{
    quint64 total = 0;
    quint64 available = 0;
    // Memory that cannot be read counts as no alarm, and the last percentage is kept for the view.
    if (!m_machine.readMemory || !m_machine.readMemory(total, available) || total == 0) {
        return 0;
    }
    // Limiting available to total keeps the unsigned subtraction from wrapping. With 8000 in total
    // and 2000 available the result is 75 percent.
    m_memPercent = static_cast<int>((total - std::min(available, total)) * 100 / total);
    return m_memPercent > m_memThreshold ? 1 : 0;
}

// Two ring buffers share one index. With a length of 5, the first five samples are appended while
// the index runs 1, 2, 3, 4, 0; the sixth then overwrites position 0, which is the oldest.
void ModelIntellisenseBase::StoreSample(int cpuSample, int memSample)
{
    if (m_cpuWindow.size() < m_windowLength) {
        m_cpuWindow.append(cpuSample);
    } else if (m_windowIndex < m_cpuWindow.size()) {
        m_cpuWindow[m_windowIndex] = cpuSample;
    }
    if (m_memWindow.size() < m_windowLength) {
        m_memWindow.append(memSample);
    } else if (m_windowIndex < m_memWindow.size()) {
        m_memWindow[m_windowIndex] = memSample;
    }
    m_windowIndex = m_windowIndex + 1 >= m_windowLength ? 0 : m_windowIndex + 1;
}

void ModelIntellisenseBase::OnGetInfoTimer()
{
    // This is the CPU load measured after the previous tick; the lines below start the measurement
    // for the next one. Memory is read on the spot.
    const int cpu = GetCpuState();
    const int memory = GetMemoryState();
    TakeCpuBaseline();
    StartTimer(TimerKind::Cpu, kCpuTimerMs);
    StoreSample(cpu, memory);
}

// The rule gets the whole window of 0 and 1 samples together with the configured count, not just
// the latest sample.
int ModelIntellisenseBase::GetLocalCpuState() const
{
    return IntellisenseStateRules::WindowAlarm(m_cpuWindow, m_cpuCount);
}

int ModelIntellisenseBase::GetLocalMemoryState() const
{
    return IntellisenseStateRules::WindowAlarm(m_memWindow, m_memCount);
}

// ---------------------------------------------------------------- device readings

int ModelIntellisenseBase::Volume(EDeviceDirect direction) const
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    return service ? service->Audio()->GetVolume(direction) : -1;
}

int ModelIntellisenseBase::GetMicOpenRight() const
{
    const IQZCourse* course = GetCourse();
    if (!course) {
        return IS_SUB_NOT_PERMITTED;
    }
    // In style 0 and for a teacher the right is given without asking the service.
    if (static_cast<int>(course->GetCourseStyle()) == 0 || IsTeacher()) {
        return IS_SUB_PERMITTED;
    }
    // The service's own refusal outweighs the stored word, which EnableMicro sets from the
    // teacher's flag.
    if (Volume(EDD_Input) == kNoMicGrant) {
        return IS_SUB_NOT_PERMITTED;
    }
    return m_state[W::MicRight];
}

int ModelIntellisenseBase::GetMicOpenState() const
{
    const IQZCourse* course = GetCourse();
    if (!course) {
        return IS_SUB_NOT_PERMITTED;
    }
    // Only in these course styles does a missing right decide the result; in others the volume is
    // still looked at.
    if (GetMicOpenRight() == IS_SUB_NOT_PERMITTED &&
        IsOneOf(static_cast<int>(course->GetCourseStyle()), {2, 9, 16, 126})) {
        return IS_SUB_NOT_PERMITTED;
    }
    const int v = Volume(EDD_Input);
    if (v < 0) {
        return IS_SUB_UNKNOWN;
    }
    // The mark for a missing device is a very large number, so it has to be caught before the
    // threshold test, which would take it for an open microphone. With a threshold of 20, a volume
    // of 12 is low and 20 is open.
    if (v == 0 || v == kNoDevice) {
        return IS_SUB_CLOSED;
    }
    if (v < m_micThreshold) {
        return IS_SUB_OPEN_LOW_VOLUME;
    }
    return IS_SUB_OPEN;
}

int ModelIntellisenseBase::GetSpeakerOpenState() const
{
    const int reading = Volume(EDD_Output);
    // Tested on the raw reading, because the scaling below would change the mark beyond
    // recognition.
    if (reading == kNoDevice) {
        return IS_SUB_CLOSED;
    }
    qint64 v = reading;
    if (GetRoomContext() && GetRoomContext()->GetServiceQZRoom()) {
        const int master = m_machine.systemVolume ? m_machine.systemVolume() : -1;
        // An unknown master volume is no muted speaker.
        v = master < 0 ? -1 : qint64(reading) * master / 100;
    }
    if (v < 0) {
        return IS_SUB_UNKNOWN;
    }
    if (v == 0) {
        return IS_SUB_CLOSED;
    }
    if (v < m_speakerThreshold) {
        return IS_SUB_OPEN_LOW_VOLUME;
    }
    return IS_SUB_OPEN;
}

int ModelIntellisenseBase::GetMicDataState() const
{
    return IntellisenseStateRules::MicData(m_state);
}

int ModelIntellisenseBase::GetSpeakerDataState() const
{
    return IntellisenseStateRules::SpeakerData(m_state);
}

int ModelIntellisenseBase::GetCameraDataState() const
{
    const IQZCourse* course = GetCourse();
    // A course that is not known yet is treated as one with video. Otherwise the bit decides: room
    // type 6 has it, 5 does not.
    return IntellisenseStateRules::CameraData(m_state,
                                              !course || (course->GetRoomType() & kVideoRoomBit) != 0);
}

int ModelIntellisenseBase::GetNetDataState() const
{
    return IntellisenseStateRules::NetData(m_state);
}

bool ModelIntellisenseBase::GetSendIntelliSenseRight() const
{
    if (!GetRoomContext()) {
        return false;
    }
    // In these styles everyone may report except the listed roles; in other styles only the
    // teacher may.
    if (IsOneOf(static_cast<int>(GetCourseStyle()), {0, 2, 9, 16, 126})) {
        return !IsOneOf(static_cast<int>(GetRoomContext()->GetCourseRole()), {64, 65, 192});
    }
    return IsTeacher();
}

bool ModelIntellisenseBase::UserAndCourseKnown() const
{
    return GetUser() != nullptr && GetCourse() != nullptr;
}

// The word is stored at any time, but a report is sent only after the first one, which will carry
// the value anyway.
void ModelIntellisenseBase::SwitchVideoAudio(bool closed)
{
    m_state[W::CameraOpen] = closed ? IS_SUB_CLOSED : IS_SUB_OPEN;
    if (m_firstReportDone) {
        SendUserDeviceStatusChange();
    }
}

// Stores the right without sending a report. GetMicOpenRight returns this word when neither course
// style, role nor the service's reading has decided.
void ModelIntellisenseBase::EnableMicro(bool enable)
{
    m_state[W::MicRight] = enable ? IS_SUB_PERMITTED : IS_SUB_NOT_PERMITTED;
}

// ---------------------------------------------------------------- reports

bool ModelIntellisenseBase::CheckChanges(bool needFirstReport)
{
    const bool log = UserAndCourseKnown() && (!needFirstReport || m_firstReportDone);
    bool changed = false;
    const int cpu = GetLocalCpuState();
    if (cpu != m_state[W::Cpu]) {
        m_state[W::Cpu] = cpu;
        changed = true;
        if (log) {
            // The first argument selects the device in the web log: 3 for the CPU, 4 for memory, 2
            // for the speaker and 0 for the microphone. A status of 0 says that the device is fine
            // again.
            SendWebLogISRes(3, cpu == 1 ? 7 : 0, QStringLiteral("cpu"));
        }
    }
    const int memory = GetLocalMemoryState();
    if (memory != m_state[W::Memory]) {
        m_state[W::Memory] = memory;
        changed = true;
        if (log) {
            SendWebLogISRes(4, memory == 1 ? 7 : 0, QStringLiteral("memory"));
        }
    }
    const int speakerOpen = GetSpeakerOpenState();
    // An unknown speaker state counts as normal, so a volume that cannot be read is not reported
    // as a fault.
    const int speakerData = speakerOpen == IS_SUB_CLOSED            ? IS_STATE_ABNORMAL
                            : speakerOpen == IS_SUB_OPEN_LOW_VOLUME ? IS_STATE_LOW_VOLUME
                                                                    : IS_STATE_NORMAL;
    if (speakerData != m_state[W::SpeakerData] || speakerOpen != m_state[W::SpeakerOpen]) {
        m_state[W::SpeakerData] = speakerData;
        m_state[W::SpeakerOpen] = speakerOpen;
        changed = true;
        if (log) {
            SendWebLogISRes(2, speakerData == 1 ? 3 : (speakerData == 4 ? 6 : 0), QStringLiteral("speaker"));
        }
    }
    const int micOpen = GetMicOpenState();
    const int micRight = GetMicOpenRight();
    if (micOpen != m_state[W::MicOpen] || micRight != m_state[W::MicRight]) {
        m_state[W::MicOpen] = micOpen;
        m_state[W::MicRight] = micRight;
        changed = true;
        if (log) {
            // Derived from m_state, so it has to come after the two microphone words have been
            // stored.
            const int data = GetMicDataState();
            SendWebLogISRes(0, data == 1 ? 3 : (data == 4 ? 6 : 0), QStringLiteral("mic"));
        }
    }
    return changed;
}

void ModelIntellisenseBase::OnIntellisenseChangeTimer()
{
    // This timer starts only after the first report, so the web log need not be held back.
    if (CheckChanges(false)) {
        SendUserDeviceStatusChange();
    }
}

// Every device report passes through here, whether caused by a timer, a callback or the user.
// m_enabled is the single gate for all of them.
void ModelIntellisenseBase::SendUserDeviceStatusChange()
{
    if (!m_enabled) {
        return;
    }
    // The result is ignored because the report is sent in any case; the call brings the words up
    // to date before the ones below are derived from them.
    CheckChanges(true);
    m_state[W::MicData] = GetMicDataState();
    m_state[W::NetData] = GetNetDataState();
    if (const IQZUser* user = GetUser()) {
        m_state.SetUid(user->GetUID());
    }
    if (GetRoomContext() && GetRoomContext()->GetServiceQZRoom()) {
        m_state[W::CameraData] = GetCameraDataState();
    }
    const QString text = MakeIntelliSenseJsonData(m_state);
    // The manager gets the same text that is sent out, and gets it even when no course is known.
    m_manager->AddIntelliSense(text, true, IsTeacher());
    if (const IQZCourse* course = GetCourse()) {
        SVCManager::GetInstance()->SendUserDeviceStatusChange(course->GetCourseKey(), text);
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("IntellisenseModel::SendUserDeviceStatusChange::%1").arg(text));
}

QString ModelIntellisenseBase::MakeIntelliSenseJsonData(const IntelliSenseQZState& state)
{
    return IntellisenseReports::DeviceStatusJson(state);
}

QString ModelIntellisenseBase::WebLogSignedText(unsigned type, unsigned status, const QString& content,
                                                const QString& mac, qint64 timeSec) const
{
    return IntellisenseReports::WebLogSignedText(GetCourse(), GetUser(), type, status, content, mac, timeSec);
}

void ModelIntellisenseBase::SendWebLogISRes(unsigned type, unsigned status, const QString& content)
{
    const IQZCourse* course = GetCourse();
    const IQZUser* user = GetUser();
    if (!course || !user) {
        return;
    }
    const QString mac = m_machine.adapterAddress ? m_machine.adapterAddress() : QString();
    // Read once, because the signature covers the same time and address that go into the URL; two
    // separate readings could differ.
    const qint64 now = NowSec();
    const QString sign = QZUrlManager::WebLogSign(WebLogSignedText(type, status, content, mac, now));
    QString url;
    QZUrlManager::GetInstance()->GetReportIntellisenseUrl(user, course, mac, type, status, content,
                                                          static_cast<quint64>(now), sign, url);
    if (!url.isEmpty() && m_netTask) {
        m_netTask->SendStateLog(url);
    }
}

void ModelIntellisenseBase::SendWebLeaveLog()
{
    const IQZCourse* course = GetCourse();
    if (!course) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->GetReportLeaveQZRoomWebUrl(course->GetId(), course->GetCourseStyle(),
                                                            GetUser(), static_cast<quint64>(NowSec()), url);
    if (!url.isEmpty() && m_netTask) {
        m_netTask->SendLeaveLog(url);
    }
}

// ---------------------------------------------------------------- network and stream callbacks

void ModelIntellisenseBase::NetworkFigure(IntelliSenseQZState::Word word, EISSTATE state, unsigned type,
                                          const char* content)
{
    if (m_state[word] == state) {
        return;
    }
    m_state[word] = state;
    if (m_firstReportDone) {
        SendUserDeviceStatusChange();
    }
    // Unlike the device report above, this log entry does not wait for the first report, but it
    // needs the right to report.
    if (UserAndCourseKnown() && m_enabled && GetSendIntelliSenseRight()) {
        // Poor is logged as 8 and bad as 9; every other state, unknown included, is logged as 0.
        const unsigned status = state == IS_STATE_POOR ? 8 : (state == IS_STATE_BAD ? 9 : 0);
        SendWebLogISRes(type, status, QString::fromLatin1(content));
    }
}

void ModelIntellisenseBase::OnISAudioStates(EISSUBSTATE eType, EISSTATE state)
{
    // Uplink loss is logged under type 0, as for the microphone, and downlink loss and delay under
    // 2, as for the speaker. Other kinds are ignored.
    switch (static_cast<int>(eType)) {
    case 5:
        NetworkFigure(W::AudioUpLoss, state, 0, "uplinkpacketloss");
        break;
    case 6:
        NetworkFigure(W::AudioDownLoss, state, 2, "downlinkpacketloss");
        break;
    case 7:
        NetworkFigure(W::AudioDelay, state, 2, "audioDelay");
        break;
    default:
        break;
    }
}

void ModelIntellisenseBase::OnISVideoStates(EISSUBSTATE eType, EISSTATE state)
{
    // All video figures are logged under type 1. Delay is kind 8 here, while the audio delay is
    // kind 7.
    switch (static_cast<int>(eType)) {
    case 5:
        NetworkFigure(W::VideoUpLoss, state, 1, "uplinkpacketloss");
        break;
    case 6:
        NetworkFigure(W::VideoDownLoss, state, 1, "downlinkpacketloss");
        break;
    case 8:
        NetworkFigure(W::VideoDelay, state, 1, "videodelay");
        break;
    default:
        break;
    }
}

// A remote state is stored and reported without a web log. A local one is dropped entirely, report
// included, when one of the early returns applies.
void ModelIntellisenseBase::OnISMicStateCallback(EISLocationState location, EISSTATE state)
{
    if (location != IS_LOCATION_LOCAL) {
        m_state[W::RemoteMic] = state;
    } else {
        const RoomContext* context = GetRoomContext();
        if (context && !context->IsCanOpMicrophone()) {
            return;
        }
        if (const IQZUser* user = GetUser()) {
            const RoomMembers* members = GetRoomMembers();
            const unsigned long right = members ? members->GetUserClassRight(user->GetUID()) : 0;
            // With the lowest bit of the member's class right set, the local microphone reading is
            // left out. Without a member list the right is 0 and the reading counts.
            if ((right & 1) != 0) {
                return;
            }
        }
        if (m_state[W::MicStream] == state) {
            return;
        }
        m_state[W::MicStream] = state;
        if (UserAndCourseKnown()) {
            const int data = GetMicDataState();
            // An abnormal stream is logged as 3 when the microphone is closed, which explains the
            // silence, and as 8 otherwise.
            const unsigned status =
                data == IS_STATE_ABNORMAL ? (m_state[W::MicOpen] == IS_SUB_CLOSED ? 3 : 8) : 0;
            if (m_enabled && GetSendIntelliSenseRight()) {
                SendWebLogISRes(0, status, QStringLiteral("micdata"));
            }
        }
    }
    if (m_firstReportDone) {
        SendUserDeviceStatusChange();
    }
}

// Follows the microphone callback, but tests the second bit of the class right and logs under type
// 1.
void ModelIntellisenseBase::OnISCameraStateCallback(EISLocationState location, EISSTATE state)
{
    if (location != IS_LOCATION_LOCAL) {
        m_state[W::RemoteCamera] = state;
    } else {
        if (const IQZUser* user = GetUser()) {
            const RoomMembers* members = GetRoomMembers();
            const unsigned long right = members ? members->GetUserClassRight(user->GetUID()) : 0;
            if ((right & 2) != 0) {
                return;
            }
        }
        if (m_state[W::CameraData] == state) {
            return;
        }
        m_state[W::CameraData] = state;
        // The new state is already stored at this point, as the camera rule reads it from m_state.
        if (UserAndCourseKnown()) {
            const int data = GetCameraDataState();
            const unsigned status =
                data == IS_STATE_ABNORMAL ? (m_state[W::CameraOpen] == IS_SUB_CLOSED ? 3 : 8) : 0;
            if (m_enabled && GetSendIntelliSenseRight()) {
                SendWebLogISRes(1, status, QStringLiteral("videodata"));
            }
        }
    }
    if (m_firstReportDone) {
        SendUserDeviceStatusChange();
    }
}

void ModelIntellisenseBase::OnOnlineStateChanged(EOnlineState eState)
{
    EISSTATE v = IS_STATE_UNKNOWN;
    if (eState == ONLINE_STATE_ONLINE) {
        // Being online again proves nothing about quality, so the figures go to unknown, not to
        // normal, until new readings arrive.
        v = IS_STATE_UNKNOWN;
    } else if (eState == ONLINE_STATE_OFFLINE) {
        v = IS_STATE_BAD;
    } else {
        return;
    }
    // Going through the two handlers gives each figure its own comparison, report and log entry,
    // just as if the service had reported it.
    OnISAudioStates(static_cast<EISSUBSTATE>(7), v);
    OnISAudioStates(static_cast<EISSUBSTATE>(6), v);
    OnISAudioStates(static_cast<EISSUBSTATE>(5), v);
    OnISVideoStates(static_cast<EISSUBSTATE>(8), v);
    OnISVideoStates(static_cast<EISSUBSTATE>(6), v);
    OnISVideoStates(static_cast<EISSUBSTATE>(5), v);
}

void ModelIntellisenseBase::OnSpeedMonitor(SpeedMonitorEventArgsRoom pArgs)
{
    const IQZUser* user = GetUser();
    if (!user || user->GetUID() == 0) {
        return;
    }
    using namespace speedfield;
    const qint32* v = pArgs.values;
    // The view gets the worst values: losses of 2, 0, 7 and 1 are shown as 7, and the longer of
    // the two round trips as the delay.
    const qint64 loss = std::max({v[AudioUpLoss], v[AudioDownLoss], v[VideoUpLoss], v[VideoDownLoss]});
    const qint64 delay = std::max(v[AudioRttMs], v[VideoRttMs]);
    DataProvider::GetInstance()->SetMaxRtt(static_cast<long>(delay));
    if (m_view) {
        m_view->SetIntellisenseValue(m_cpuPercent, m_memPercent, delay, loss);
    }
}

// ---------------------------------------------------------------- engine switch and reconnect

void ModelIntellisenseBase::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    m_finishedChangeSDK = false;
}

// Only a switch at entry or in class touches the state. Failure marks the network as bad, which
// EnterQZRoom clears on the next entry; success marks speaker and camera as open.
void ModelIntellisenseBase::AVSDKSwitched(ESDKSwitchMode mode, unsigned long err)
{
    if (mode != SDK_SWITCH_ENTRY && mode != SDK_SWITCH_IN_CLASS) {
        return;
    }
    if (err != 0) {
        m_state[W::NetData] = IS_STATE_BAD;
    } else {
        m_state[W::SpeakerOpen] = IS_SUB_OPEN;
        m_state[W::CameraOpen] = IS_SUB_OPEN;
    }
}

void ModelIntellisenseBase::OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType, unsigned long dwErr)
{
    m_finishedChangeSDK = true;
    AVSDKSwitched(eMode, dwErr);
    if ((eMode == SDK_SWITCH_ENTRY || eMode == SDK_SWITCH_IN_CLASS) && dwErr != 0) {
        if (m_view) {
            m_view->OnAVSDKSwitchedFailed();
        }
        const USERID own = GetUser() ? GetUser()->GetUID() : 0;
        // The handlers are called directly, so the view shows the failure at once and does not
        // wait for a signal from the manager.
        OnIntelliSenseStateChange(own, IS_DEVICE_NETWORK, IS_STATE_BAD, IS_SUB_UNKNOWN, IS_USER_PROBLEM);
        OnClassRoomIntelliSenseChange(IS_USER_PROBLEM);
    }
}

void ModelIntellisenseBase::OnAvSdkAutoIntelliSense(ESDKIntelliSenseType eIType, ESDKAutoResType eSType)
{
    const int type = static_cast<int>(eIType);
    const int result = static_cast<int>(eSType);
    // Type 0 is a reconnect and type 1 a switch; result 0 is success and 1 failure. Success also
    // clears the manager's states and begins a new wait for the first report, while other
    // combinations are ignored.
    if (type == 0 && result == 0) {
        Tip("#TIP_RECONNECT_SDK_SUCCEED");
        m_manager->UpdateIntelliSenseByAvSDK(IS_CLEAR_RECONNECT);
        ResetIntellisenseTimer();
    } else if (type == 0 && result == 1) {
        Tip("#TIP_RECONNECT_SDK_FAILED");
    } else if (type == 1 && result == 0) {
        Tip("#TIP_SWITCH_SDK_SUCCEED");
        m_manager->UpdateIntelliSenseByAvSDK(IS_CLEAR_SWITCH);
        ResetIntellisenseTimer();
    } else if (type == 1 && result == 1) {
        Tip("#TIP_SWITCH_SDK_FAILED");
    }
}

void ModelIntellisenseBase::ResetIntellisenseTimer()
{
    // Puts the model back to the time before the first report, so callbacks only store their
    // states until the timer started below fires.
    m_firstReportDone = false;
    StopTimer(TimerKind::ChangeCheck);
    StopTimer(TimerKind::FirstReport);
    StopTimer(TimerKind::Sampling);
    StartTimer(TimerKind::FirstReport, m_firstReportDelaySec * 1000 + 1000);
}

// ---------------------------------------------------------------- members and the teacher's flag

void ModelIntellisenseBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    if (!lpTeacher) {
        return;
    }
    const USERID teacher = lpTeacher->GetUID();
    // The own user's states are kept when the leaving teacher is this user; a guest skips this
    // comparison.
    if (!IsGuest() && GetCurrentUserUID() == teacher) {
        return;
    }
    m_manager->ResetIntelliSenseState(teacher);
}

void ModelIntellisenseBase::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (!lpUsers || IsOneOf(lpUsers->GetRole(), {16, 64, 65})) {
        return;
    }
    const IQZCourse* course = GetCourse();
    const USERID uid = lpUsers->GetUID();
    // Only the student named in the course has states to reset; the roles above are passed over
    // before the id is compared.
    if (course && uid == course->GetInt64Value(COURSE_KEY_STUDENT_UID)) {
        m_manager->ResetIntelliSenseState(uid);
    }
}

void ModelIntellisenseBase::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    // The stored key carries a user id besides the flag's name, hence the search within it and not
    // a comparison.
    if (key.contains(classrules::KeyText(classrules::ClassKey::MicByTeacher))) {
        OnCSDisableMicByTea(key, value);
    }
}

void ModelIntellisenseBase::OnCSDisableMicByTea(QString key, QString value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("ViewIntelliSenseBase::CSDisableMicByTea(%1,%2)").arg(key, value));
    if (!IsStudent()) {
        return;
    }
    quint64 uid = 0;
    // The flag concerns a single student, so one meant for somebody else, or a key without a
    // readable id, changes nothing here.
    if (!classrules::UidIn(classrules::ClassKey::MicByTeacher, key, &uid) || uid != GetCurrentUserUID()) {
        return;
    }
    // Any number other than 0 takes the microphone away. Empty or non-numeric text converts to 0
    // and so gives it back.
    EnableMicro(value.trimmed().toInt() == 0);
}

// ---------------------------------------------------------------- manager signals

void ModelIntellisenseBase::OnIntelliSenseStateChange(USERID uid, EISDERVICETYPE type, EISSTATE state,
                                                      EISSUBSTATE subState, EISUSERSTATE userState)
{
    if ((type == IS_DEVICE_MIC && GetMicOpenRight() == IS_SUB_NOT_PERMITTED) ||
        (type == IS_DEVICE_CAMERA && GetCameraOpenState() == IS_SUB_NOT_PERMITTED)) {
        subState = IS_SUB_PERMITTED;
    }
    // Device states reach the view only when the interface switch is on; the caption state in
    // OnClassRoomIntelliSenseChange does not depend on it.
    if (m_view && m_uiEnabled) {
        m_view->OnIntellisenseStateChanged(uid, type, state, subState, userState);
    }
}

void ModelIntellisenseBase::OnClassRoomIntelliSenseChange(EISUSERSTATE eState)
{
    if (m_view) {
        m_view->SetCaptionState(eState);
    }
}

void ModelIntellisenseBase::OnClearIntelliSenseState(EISCLEARSTATETYPE)
{
    if (m_view) {
        m_view->ResetIntellisenseState();
    }
}

void ModelIntellisenseBase::OnClassRoomUserIntelliSenseChange(USERID, EISUSERSTATE) {}

// Answers from the words stored in m_state without taking new readings. A device type not handled
// below, such as the network, is answered as unknown.
void ModelIntellisenseBase::OnRequestIntelliSenseState(EISDERVICETYPE type)
{
    const IQZUser* user = GetUser();
    if (!m_manager || !user) {
        return;
    }
    int state = IS_STATE_UNKNOWN;
    int sub = IS_SUB_UNKNOWN;
    switch (type) {
    case IS_DEVICE_CAMERA:
        state = m_state[W::CameraData];
        sub = m_state[W::CameraOpen];
        break;
    case IS_DEVICE_MIC:
        state = m_state[W::MicData];
        sub = m_state[W::MicOpen];
        break;
    case IS_DEVICE_SPEAKER:
        state = m_state[W::SpeakerData];
        sub = m_state[W::SpeakerOpen];
        break;
    case IS_DEVICE_CPU:
        state = m_state[W::Cpu];
        break;
    case IS_DEVICE_MEMORY:
        state = m_state[W::Memory];
        break;
    default:
        break;
    }
    // Any state other than 0 marks the user as having a problem, except for a camera that is
    // closed, since no picture is expected from it.
    if (m_state[W::MicData] != 0 ||
        (m_state[W::CameraData] != 0 && m_state[W::CameraOpen] != IS_SUB_CLOSED) ||
        m_state[W::SpeakerData] != 0 || m_state[W::Memory] != 0 || m_state[W::Cpu] != 0) {
        m_state[W::UserState] = IS_USER_PROBLEM;
    }
    m_manager->ResponseIntelliSenseState(user->GetUID(), type, static_cast<EISSTATE>(state),
                                         static_cast<EISSUBSTATE>(sub),
                                         static_cast<EISUSERSTATE>(m_state[W::UserState]));
}
