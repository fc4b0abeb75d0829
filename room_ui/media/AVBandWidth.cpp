/*
 * Watches how many people are online in a class and, once the lesson has been over for a set time,
 * takes a lone participant's audio and video off the air and puts them back when that changes.
 * Entering the room reads the intervals from the strategy node and starts a one-second timer. The
 * timer sends the online count request at its own interval and runs the after-class clean-up and
 * the room closing check. Replies come back through the class sink, update the shown number and
 * may emit a queued pattern signal whose slot does the switching. InitModel must run before the
 * room is entered, as it makes the timer and fetches the service and the course.
 */
#include "room_ui/AVBandWidth.h"

#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"

#include <QDir>
#include <QJsonObject>
#include <QTimer>
#include <vector>

namespace {

const BusSubscription kBandWidthRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
};

constexpr int kTickMs = 1000;
constexpr int kWholeClassScope = 1;
constexpr int kSubClassScope = 0;
constexpr int kPreviewPattern = 1;
constexpr int kPublishPattern = 0;
constexpr qint64 kAsrDelaySec = 2;

const char kNodeName[] = "AFTER_COURSE_OPERATION";

// The node's value, or the fallback when it is 0 or no number.
int NodeValue(const QJsonObject& node, const char* key, int fallback)
{
    // Because 0 counts as "not set", a node cannot switch an interval off:
    // interval_check_online_persons = 0 gives 15. Flags are read with fallback 0, so for them 0
    // stays 0.
    const int value = STRUNAManager::GetInstance()->GetSTRUNANodeValue(node, QString::fromLatin1(key), 0);
    return value != 0 ? value : fallback;
}

// A test-mode interval of 1 or more may only lower the current one.
void LowerByTestMode(const char* key, int& interval)
{
    QString text;
    IniManager::GetTestmodeIniValue(QString::fromLatin1(key), QStringLiteral("0"), text);
    // Text that is no number converts to 0 and is ignored like any value below 1. With a current
    // interval of 180, "5" lowers it to 5, while "200" leaves 180.
    const int value = text.trimmed().toInt();
    if (value >= 1 && value < interval) {
        interval = value;
    }
}

} // namespace

ModelAVBandWidth::ModelAVBandWidth(const RoomContext* context) : RoomModelDelegate(context) {}

ModelAVBandWidth::~ModelAVBandWidth()
{
    // The sink list holds a plain pointer to this object, so it has to be taken out here if
    // UnInitModel has not done so already.
    if (m_sinkAdded) {
        RemoveClassLCMgrSink(this);
    }
    // The timer is made without a parent, so nothing else deletes it.
    delete m_checkTimer;
}

void ModelAVBandWidth::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 ModelAVBandWidth::Now() const
{
    // Seconds, to match the course's end times it is compared with. A clock given through SetClock
    // takes precedence; an empty one brings back the system helper.
    return m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
}

bool ModelAVBandWidth::ReadStrategyNode(QJsonValue& node)
{
    return STRUNAManager::GetInstance()->GetSTRUNANode(QString::fromLatin1(kNodeName), node);
}

void ModelAVBandWidth::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kBandWidthRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelAVBandWidth::InitModel()
{
    // UnInitModel keeps the timer, so a second InitModel reuses it together with its timeout
    // connection.
    if (!m_checkTimer) {
        m_checkTimer = new QTimer();
        m_checkTimer->setInterval(kTickMs);
    }
    m_service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    m_course = GetCourse();
    // Style 0 is the one-to-one class; it selects which of the two after-class intervals
    // AVSwitchPatternNotify waits for.
    m_oneToOne = static_cast<int>(GetCourseStyle()) == 0;
    if (!m_sinkAdded) {
        AddClassLCMgrSink(this);
        m_sinkAdded = true;
    }
    // Queued, so the devices are switched from the event loop after the sink callback that emitted
    // the signal has returned. Unique, so that running InitModel again does not make one signal
    // switch twice.
    connect(this, &ModelAVBandWidth::SwitchVideoAudioPatternMsg, this,
            &ModelAVBandWidth::SwitchVideoAudioPatternMsgSlot,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &ModelAVBandWidth::OnlineNumbersUpdateMsg, bridge,
            &RoomBridge::signalOnlineNumbersUpdateMsg, Qt::UniqueConnection);
    connect(this, &ModelAVBandWidth::NotifyCloseRoomMsg, bridge, &RoomBridge::signalNotifyCloseRoomMsg,
            Qt::UniqueConnection);
    connect(this, &ModelAVBandWidth::FinalCloseRoomMsg, bridge, &RoomBridge::signalCloseRoom,
            Qt::UniqueConnection);
}

void ModelAVBandWidth::UnInitModel()
{
    End();
    if (m_sinkAdded) {
        RemoveClassLCMgrSink(this);
        m_sinkAdded = false;
    }
    // The sink goes only after the timer has stopped, and the clean-up flag is cleared so that the
    // next course gets its own pass over the asr folder.
    m_oneToOne = false;
    m_asrFilesCleared = false;
}

void ModelAVBandWidth::OnEnterQZRoom(unsigned long /*dwErr*/)
{
    // A student's side sends no count requests, but its timer still runs, because
    // CheckAutoCloseRoom and the asr clean-up hang on the same tick.
    Start(!IsStudent());
}

void ModelAVBandWidth::OnLeaveQZRoom(unsigned long /*dwErr*/)
{
    // Forgets the switches made in this room, so that in the next one a stream is not published on
    // the strength of an earlier switch.
    m_audioSwitched = false;
    m_videoSwitched = false;
}

void ModelAVBandWidth::Start(bool watching)
{
    m_watching = watching;
    // Read on each start, before the first request and tick, so both already work with the current
    // intervals.
    GetVRNData();
    if (!m_checkTimer) {
        return;
    }
    // Start can run once per room entry on the same timer. A second connection would call
    // OnTimerCheckData twice a second and halve the request interval.
    if (!m_timerConnected) {
        connect(m_checkTimer, &QTimer::timeout, this, &ModelAVBandWidth::OnTimerCheckData);
        m_timerConnected = true;
    }
    // Asks at once; otherwise the first count would come only after a full interval of ticks.
    SvcOnlinePersonsRequest();
    m_checkTimer->start(kTickMs);
}

void ModelAVBandWidth::End()
{
    if (m_checkTimer) {
        m_checkTimer->stop();
    }
}

void ModelAVBandWidth::GetVRNData()
{
    QJsonValue value;
    // With no usable node the members keep the values they had. The same holds further down: a
    // missing inner object ends the reading there, so the test-mode values are looked at only when
    // both inner objects are present.
    if (!ReadStrategyNode(value) || !value.isObject() || value.toObject().isEmpty()) {
        return;
    }
    const QJsonObject node = value.toObject();
    m_checkOnlineIntervalSec = NodeValue(node, "interval_check_online_persons", 15);
    const QJsonObject pattern = node.value(QStringLiteral("av_switch_pattern")).toObject();
    if (pattern.isEmpty()) {
        return;
    }
    enable_av_switch_pattern_ = NodeValue(pattern, "enable_av_switch_pattern", 0) != 0;
    m_oneToOneIntervalSec = NodeValue(pattern, "interval_after_course_1V1", 180);
    m_otherIntervalSec = NodeValue(pattern, "interval_after_course_other", 600);
    const QJsonObject autoClose = node.value(QStringLiteral("auto_close_room")).toObject();
    if (autoClose.isEmpty()) {
        return;
    }
    enable_auto_close_room_ = false;
    m_autoCloseIntervalSec = NodeValue(autoClose, "interval_auto_close_room", 3600);
    m_closeNoticeIntervalSec = NodeValue(autoClose, "interval_notice_auto_close_room", 3300);
    // Re-arms the closing notice, which is sent at most once per reading of the node.
    m_closeNoticeSent = false;
    LowerByTestMode("/TestMode/AVSwitchPatternInterval_1v1", m_oneToOneIntervalSec);
    LowerByTestMode("/TestMode/AVSwitchPatternInterval_other", m_otherIntervalSec);
    LowerByTestMode("/TestMode/AutoCloseRoomInterval", m_autoCloseIntervalSec);
    LowerByTestMode("/TestMode/NoticeAutoCloseRoomInterval", m_closeNoticeIntervalSec);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("Data Valve:[enable_av_switch_pattern_:%1][enable_auto_close_room_:%2]")
               .arg(enable_av_switch_pattern_ ? 1 : 0)
               .arg(enable_auto_close_room_ ? 1 : 0));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("Data interval:[check_online:%1][after_course_1v1:%2][after_course_other:%3]"
                          "[auto_close_room:%4]")
               .arg(m_checkOnlineIntervalSec)
               .arg(m_oneToOneIntervalSec)
               .arg(m_otherIntervalSec)
               .arg(m_autoCloseIntervalSec));
}

void ModelAVBandWidth::OnTimerCheckData()
{
    CheckOnlinePersons();
    CheckAutoCloseRoom();
}

void ModelAVBandWidth::CheckOnlinePersons()
{
    if (!m_watching) {
        return;
    }
    // Ticks are a second apart, so the counter is a number of seconds: with 15, every fifteenth
    // tick sends a request.
    if (++m_tickCount >= m_checkOnlineIntervalSec) {
        m_tickCount = 0;
        SvcOnlinePersonsRequest();
    }
}

void ModelAVBandWidth::SvcOnlinePersonsRequest()
{
    if (!m_watching || !m_course) {
        return;
    }
    // The answer is not returned here; it arrives later in OnSubClassGetOnlineUserCount with the
    // same scope.
    SVCManager::GetInstance()->SubClassGetOnlineUserCount(kWholeClassScope, m_course->GetCourseKey(), 0,
                                                          std::vector<quint64>(), 0);
}

int ModelAVBandWidth::OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record)
{
    const room::OnlineCount reply = room::Read(record);
    if (reply.requesterTag != 0 || !m_course) {
        return 0;
    }
    if (reply.scope == kWholeClassScope) {
        // Replies for another class or with an error result are left unhandled, which the return
        // value 0 tells the caller; 1 means the count was used.
        if (reply.classKey != m_course->GetCourseKey() || reply.result != 0) {
            return 0;
        }
        emit OnlineNumbersUpdateMsg(reply.classOnline);
        // The count is clamped before the cast, since a negative number would turn into a huge
        // unsigned one.
        AVSwitchPatternNotify(static_cast<unsigned>(qMax(0, reply.classOnline)));
        return 1;
    }
    // A sub-class reply only refreshes the shown number. It never drives the pattern switch, which
    // goes by the whole class.
    if (reply.scope == kSubClassScope && reply.result == 0) {
        const quint64 subClassKey = m_course->GetSubClassKey();
        for (const auto& group : reply.groups) {
            if (group.subClassKey == subClassKey) {
                emit OnlineNumbersUpdateMsg(group.online);
                return 1;
            }
        }
    }
    return 0;
}

void ModelAVBandWidth::AVSwitchPatternNotify(unsigned count)
{
    if (!m_course || !enable_av_switch_pattern_) {
        return;
    }
    const qint64 end = m_course->GetEndTime();
    const qint64 now = Now();
    const qint64 interval = m_oneToOne ? m_oneToOneIntervalSec : m_otherIntervalSec;
    // The boundary itself still waits: with an end of 10000 and the one-to-one interval of 180,
    // nothing happens at 10180 and the first switch can come at 10181.
    if (now <= end + interval) {
        return;
    }
    if (count == 1) {
        if (m_service) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Switch preview pattern:[end_time_:%1][cur_time_:%2][interval_1v1:%3]"
                                  "[interval_other:%4]")
                       .arg(end)
                       .arg(now)
                       .arg(m_oneToOneIntervalSec)
                       .arg(m_otherIntervalSec));
            emit SwitchVideoAudioPatternMsg(kPreviewPattern);
        }
        return;
    }
    // Emitted when at least one stream is off; the slot then decides for audio and video
    // separately, so a stream already on is left alone.
    if (m_service && (!m_service->Audio()->IsAudioPublished() || !m_service->Video()->IsVideoPublished())) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral(
                   "AVBandwidthModel postmessage MSG_SWITCH_VIDEO_AUDIO_PATTERN, eAVPattern_publish"));
        emit SwitchVideoAudioPatternMsg(kPublishPattern);
    }
}

void ModelAVBandWidth::SwitchVideoAudioPatternMsgSlot(int avPattern)
{
    if (!m_service) {
        return;
    }
    const int style = GetRoomContext() ? GetRoomContext()->GetClassUIStyle() : 255;
    const int role = static_cast<int>(GetCourseRole());
    // Fills %1 with the class style and %2 with the role; 255 stands in for the style when there
    // is no room context.
    auto line = [style, role](const char* text) { return QString::fromLatin1(text).arg(style).arg(role); };
    if (avPattern == kPreviewPattern) {
        // The published state is read again here, because it may have changed while the signal was
        // queued.
        if (m_service->Audio()->IsAudioPublished()) {
            QZ_LOG(LogLevel::Plain,
                   line("[AVBandwidthModel] [Audio] [Switch to preview],ClassStyle[%1],Course Role[%2]"));
            SwitchPatternAudioPreview(true);
        }
        if (m_service->Video()->IsVideoPublished()) {
            QZ_LOG(LogLevel::Plain,
                   line("[AVBandwidthModel] [Video] [Switch to preview],ClassStyle[%1],Course Role[%2]"));
            SwitchPatternVideoPreview(true);
        }
    } else if (avPattern == kPublishPattern) {
        // The extra flag keeps streams off that were unpublished before any switch was made here.
        // If only video was published when the preview pattern came, only video is published again
        // afterwards.
        if (!m_service->Audio()->IsAudioPublished() && m_audioSwitched) {
            QZ_LOG(LogLevel::Plain,
                   line("[AVBandwidthModel] [Audio] [Switch to published],ClassStyle[%1],Course Role[%2]"));
            SwitchPatternAudioPreview(false);
        }
        if (!m_service->Video()->IsVideoPublished() && m_videoSwitched) {
            QZ_LOG(LogLevel::Plain,
                   line("[AVBandwidthModel] [Video] [Switch to published],ClassStyle[%1],Course Role[%2]"));
            SwitchPatternVideoPreview(false);
        }
    }
}

bool ModelAVBandWidth::SwitchPatternVideoPreview(bool preview)
{
    if (!m_service) {
        return false;
    }
    const bool published = m_service->Video()->IsVideoPublished();
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("Video:[current_published:%1][switch_preview:%2]").arg(published).arg(preview));
    // Equal values mean there is something to do: published with preview asked for, or unpublished
    // with publishing asked for. When they differ the stream is already in the wanted state, and
    // false is returned without touching it or the flag.
    if (published != preview) {
        return false;
    }
    m_service->Video()->PublishVideo(!preview);
    m_videoSwitched = true;
    return true;
}

bool ModelAVBandWidth::SwitchPatternAudioPreview(bool preview)
{
    if (!m_service) {
        return false;
    }
    const bool published = m_service->Audio()->IsAudioPublished();
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("Audio:[current_published:%1][switch_preview:%2]").arg(published).arg(preview));
    if (published != preview) {
        return false;
    }
    if (preview) {
        m_service->Audio()->StartAudio(false, false);
    } else {
        // Going back takes two calls, the start and then the publishing, while the way to preview
        // needs only the StartAudio call above.
        m_service->Audio()->StartAudio(true, true);
        m_service->Audio()->PublishAudio(true);
    }
    m_audioSwitched = true;
    return true;
}

void ModelAVBandWidth::CheckAsrFileAfterCourse()
{
    if (!m_course || m_asrFilesCleared) {
        return;
    }
    const qint64 end = m_course->GetEndTime();
    const qint64 now = Now();
    // With an end of 5000, the folder is left alone up to 5002 and removed on the first tick from
    // 5003 on.
    if (now <= end + kAsrDelaySec) {
        return;
    }
    QString base;
    IniManager::GetCommonConfigPath(base);
    const QString folder = QDir(base).filePath(QStringLiteral("Cache/asr/"));
    QDir dir(folder);
    // An empty base would make the path relative to the working directory, so it must never reach
    // the removal. When the folder does not exist the flag stays unset, and later ticks look
    // again.
    if (base.isEmpty() || !dir.exists()) {
        return;
    }
    dir.removeRecursively();
    m_asrFilesCleared = true;
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("ClearAsrFiles:[path:%1][end_time_:%2][cur_time_:%3]").arg(folder).arg(end).arg(now));
}

void ModelAVBandWidth::CheckAutoCloseRoom()
{
    if (!m_course) {
        return;
    }
    // Comes before the flag test, as the clean-up has to run whether or not automatic closing is
    // on.
    CheckAsrFileAfterCourse();
    // Closing a room on its own stays off: the flag is never set.
    if (!enable_auto_close_room_) {
        return;
    }
    const qint64 classEnd = m_course->GetClassEndTime();
    const qint64 now = Now();
    // Tested before the notice, so a room already past its closing time gets no notice first. This
    // check counts from the class end time, whereas the pattern switch counts from GetEndTime.
    if (now > classEnd + m_autoCloseIntervalSec) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("AutoCloseRoom real done:[end_time_:%1][cur_time_:%2][interval:%3]")
                   .arg(classEnd)
                   .arg(now)
                   .arg(m_autoCloseIntervalSec));
        emit FinalCloseRoomMsg(1);
        return;
    }
    if (!m_closeNoticeSent && now > classEnd + m_closeNoticeIntervalSec) {
        m_closeNoticeSent = true;
        const qint64 closeAt = classEnd + m_autoCloseIntervalSec;
        if (m_closeNoticeIntervalSec < m_autoCloseIntervalSec && closeAt > now) {
            // The signal carries the seconds left plus 3. With a class end of 10000 and intervals
            // of 3600 and 3300, the notice is due at 13301, closeAt is 13600, and the value is 299
            // + 3 = 302.
            const unsigned long ull = static_cast<unsigned long>(closeAt - now + 3);
            emit NotifyCloseRoomMsg(ull);
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral(
                       "AVBandwidthModel postmessage MSG_NOTICE_SHOULD_CLOSE_ROOM, notice should close "
                       "room, ull=%1")
                       .arg(ull));
        } else {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("AVBandwidthModel postmessage MSG_NOTICE_SHOULD_CLOSE_ROOM, "
                                  "notice should close room"));
            // Sent with 0 when no time is left to count down, or when the notice interval is not
            // shorter than the closing one.
            emit NotifyCloseRoomMsg(0);
        }
    }
}

// The view holds no logic of its own here; the model's results reach the rest of the room through
// the RoomBridge connections made in InitModel.
ViewAVBandWidth::ViewAVBandWidth(const RoomContext* context) : RoomViewDelegate(context) {}

ViewAVBandWidth::~ViewAVBandWidth() = default;
