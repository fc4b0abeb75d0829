/*
 * Runs the one-to-one room's part of class entry, engine switching and missed chat on top of the
 * base sink. The course's student and teacher enter straight away, while anyone else first asks
 * for the class's engine and enters from the reply. Replies, switch requests and chat batches are
 * copied and handled on the worker thread; the switch answer is handled directly in its callback.
 * Chat that arrives before the first engine switch is held, and that switch replays it. The mutex
 * joins the held batch to the switch flag, because the two sides run on different threads.
 */
#include "SinkManager1V1.h"

#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include <algorithm>

namespace {

// An observer's engine answer that names no engine the room knows.
constexpr quint32 kUnknownClassEngine = static_cast<quint32>(-201);
constexpr int kFailed = static_cast<int>(0x80004005u);

} // namespace

// Both ids are read once, while the course is still lent, and stay constant, so later role checks
// never need the course. Without a course both are 0.
SinkManager1V1::SinkManager1V1(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManager(user, course, room),
      m_studentUid(course != nullptr ? course->GetInt64Value(COURSE_KEY_STUDENT_UID) : 0),
      m_teacherUid(course != nullptr ? course->GetInt64Value(COURSE_KEY_TEACHER_UID) : 0)
{
}

SinkManager1V1::~SinkManager1V1()
{
    // A replay still running on the media thread finishes before the
    // stored chat goes.
    std::lock_guard<std::mutex> g(m_latestChatMutex);
    m_latestChat.items.clear();
}

// A missing user counts as neither, so BeforeEnterRoom takes the observer's path and ChangeSDKList
// refuses.
bool SinkManager1V1::IsStudentOrTeacher() const
{
    if (m_pUser == nullptr) {
        return false;
    }
    const quint64 self = m_pUser->GetUID();
    return self == m_studentUid || self == m_teacherUid;
}

// Returns 0 for the student or teacher, 1 when the engine question has gone out and
// OnRequestAVSDKResponse_Sync carries the entry on, and kFailed when the class manager could not
// be used.
int SinkManager1V1::BeforeEnterRoom()
{
    if (m_pCourse != nullptr && int(m_pCourse->GetCourseStyle()) == 0 && m_pMediaManager != nullptr) {
        MediaVolumeState* mic = m_pMediaManager->GetMicVolumeState();
        MediaVolumeState* speaker = m_pMediaManager->GetSpeakerVolumeState();
        if (mic != nullptr) {
            // The default replaces only a level of 0: 0 becomes 75, while 40 stays 40. A failed
            // exchange writes the found level into zero, so the speaker needs a fresh variable of
            // its own.
            int zero = 0;
            mic->level.compare_exchange_strong(zero, 75);
        }
        if (speaker != nullptr) {
            int zero = 0;
            speaker->level.compare_exchange_strong(zero, 100);
        }
        if (DataProvider::GetInstance()->GetBrowserCallClient()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("SinkManager1V1::BeforeEnterRoom GetBrowserCallClient"));
            // This comes after the defaults, so it also overrides the 75 just set. The speaker
            // keeps its level.
            if (mic != nullptr) {
                mic->level.exchange(0);
                mic->enabled.store(false);
            }
        }
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("EnterQZRoom(STU:%1/TEA:%2)").arg(m_studentUid).arg(m_teacherUid));
    if (IsStudentOrTeacher()) {
        return 0;
    }
    RequestAVSDK_C2S request;
    request.classId = static_cast<int64_t>(m_cid);
    if (!m_pClassMgr.With([&request](IClassMgr& classMgr) { classMgr.RequestAVSDK(&request); })) {
        return kFailed;
    }
    return 1;
}

bool SinkManager1V1::AskClassEngine()
{
    // Called on the media manager's switch thread, racing uninit.
    if (!IsClassEntered() || IsLeaving()) {
        return false;
    }
    return m_pClassMgr.With([this](IClassMgr& classMgr) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("RequestAVSDK(%1)").arg(m_cid));
        // Set before the request goes out, since the answer is handled on another thread and must
        // find the flag, or it would be taken for an entry's answer.
        m_engineAsked.store(true);
        RequestAVSDK_C2S request;
        request.classId = static_cast<int64_t>(m_cid);
        classMgr.RequestAVSDK(&request);
    });
}

void SinkManager1V1::RestrictMediaByRole()
{
    if (roles::IsStaffRole(EffectiveRole())) {
        ClearMicEnabled();
    }
}

int SinkManager1V1::OnRequestAVSDKResponse(const RequestAVSDK_S2C* data)
{
    Repost("OnRequestAVSDKResponse_Sync", data, &SinkManager1V1::OnRequestAVSDKResponse_Sync);
    return 0;
}

void SinkManager1V1::OnRequestAVSDKResponse_Sync(RequestAVSDK_S2C data)
{
    QZ_LOG(LogLevel::Info, QString());
    if (static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnRequestAVSDKResponse(%1)").arg(int(data.avsdkType)));
    // The exchange comes first, so an answer for this class uses up the flag even when the member
    // is not in yet; such an answer then goes on to the entry below.
    if (m_engineAsked.exchange(false) && IsClassEntered()) {
        // The member is in: the answer is the engine to be on, not an entry.
        if (m_pMediaManager != nullptr && data.avsdkType != 0) {
            // Going through quint8 keeps the low eight bits without a sign: -1 becomes 255 and not
            // a negative engine type.
            m_pMediaManager->OnClassEngineInForce(EAVSDKType(quint8(data.avsdkType)));
        }
        return;
    }
    switch (data.avsdkType) {
    case 0:
    case 2:
    case 8:
    case 12: {
        // The list stays empty for all four answers, and the media manager gets it before
        // EnterClass uses the same one.
        QVector<EAVSDKType> engines;
        if (m_pMediaManager != nullptr) {
            m_pMediaManager->SetSVCSDKList(engines);
        }
        EnterClass(engines);
        break;
    }
    default:
        EmitEnterResult(kUnknownClassEngine);
        break;
    }
}

int SinkManager1V1::OnRecvSwitchAVSDKRequest(const SwitchAVSDKNotify* data)
{
    Repost("OnRecvSwitchAVSDKRequest_Sync", data, &SinkManager1V1::OnRecvSwitchAVSDKRequest_Sync);
    return 0;
}

void SinkManager1V1::OnRecvSwitchAVSDKRequest_Sync(SwitchAVSDKNotify data)
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_pCourse == nullptr || static_cast<quint64>(data.classId) != m_cid || m_pUser == nullptr) {
        return;
    }
    const quint64 self = m_pUser->GetUID();
    // A member's own request coming back is ignored, and an observer takes no part in the switch.
    if (static_cast<quint64>(data.senderUid) == self || !IsStudentOrTeacher()) {
        return;
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnSwitchRequest(
        static_cast<EAVSDKType>(static_cast<quint8>(data.sdkType)));
}

int SinkManager1V1::OnRecvSwitchAVSDKResponse(const SwitchAVSDKNotify* data)
{
    // Runs on the calling thread without a copy, so the record is needed only until this call
    // returns.
    if (data != nullptr) {
        OnRecvSwitchAVSDKResponse_Sync(*data);
    }
    return 0;
}

void SinkManager1V1::OnRecvSwitchAVSDKResponse_Sync(const SwitchAVSDKNotify& data)
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_pUser == nullptr || static_cast<quint64>(data.senderUid) == m_pUser->GetUID()) {
        return;
    }
    // Every sink of the process hears every class's answers.
    if (static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnSwitchResponse(
        static_cast<EAVSDKType>(static_cast<quint8>(data.sdkType)));
}

int SinkManager1V1::OnRecvLatestChatMsg(const ClassLatestChatMsg* data)
{
    Repost("OnRecvLatestChatMsg_Sync", data, &SinkManager1V1::OnRecvLatestChatMsg_Sync);
    return 0;
}

void SinkManager1V1::OnRecvLatestChatMsg_Sync(ClassLatestChatMsg data)
{
    QZ_LOG(LogLevel::Info, QString());
    if (static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    // The flag check and the store share one lock; otherwise the first switch could replay between
    // them and leave this batch held. A newer batch replaces the one held.
    std::lock_guard<std::mutex> g(m_latestChatMutex);
    if (!m_firstSwitchDone) {
        m_latestChat = std::move(data);
        return;
    }
    ReplayAwayLines(data);
}

// Held until the first switch or not, a batch shows only what this member
// has not seen: its own lines and those that already came live (an entry
// made again while the first one's lines arrive) are shown once.
void SinkManager1V1::ReplayAwayLines(const ClassLatestChatMsg& data)
{
    const int64_t self = m_pUser != nullptr ? static_cast<int64_t>(m_pUser->GetUID()) : 0;
    std::vector<QString> keys;
    for (const ClassLatestChatMsg::MsgItem& item : data.items) {
        keys.push_back(SinkChatLines::Key(item.senderId, item.sendTimeSec, item.dataText));
    }
    // One key per item in the same order, own lines included, keeps fresh[i] matched to items[i].
    // Of lines from another member, from this member and from another member already shown live,
    // only the first passes.
    const std::vector<bool> fresh = m_chatLines.NewLines(keys);
    for (size_t i = 0; i < data.items.size(); ++i) {
        const ClassLatestChatMsg::MsgItem& item = data.items[i];
        if (item.senderId == self || !fresh[i]) {
            continue;
        }
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("a line of %1 sent while this member was away").arg(item.senderId));
        ClassChatMsg msg;
        msg.context = 0xFFFFFFFFu;
        msg.senderId = item.senderId;
        msg.classId = data.classId;
        msg.sendTimeSec = item.sendTimeSec;
        msg.chatText = item.chatText;
        msg.dataText = item.dataText;
        // On the worker thread the base handler runs at once, with m_latestChatMutex still held.
        // The mutex is not recursive, so nothing reached from there may call OnFirstAVSDKSwitched
        // on the same thread.
        SinkManager::OnRecvChatMsg(&msg);
    }
}

int SinkManager1V1::OnRecvChatMsg(const ClassChatMsg* data)
{
    return SinkManager::OnRecvChatMsg(data);
}

void SinkManager1V1::OnFirstAVSDKSwitched()
{
    std::lock_guard<std::mutex> g(m_latestChatMutex);
    // Raised under the lock before the replay, so a batch arriving meanwhile waits and is then
    // replayed directly. A repeated call finds the list empty and shows nothing.
    m_firstSwitchDone = true;
    ReplayAwayLines(m_latestChat);
    m_latestChat.items.clear();
}

bool SinkManager1V1::ChangeSDKList(const QVector<EAVSDKType>& list)
{
    // Called on the media manager's switch thread, racing uninit.
    if (list.isEmpty() || !IsStudentOrTeacher()) {
        return false;
    }
    return m_pClassMgr.With([this, &list](IClassMgr& classMgr) {
        ChangeAVSDKList_C2S data;
        data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
        for (int i = 0; i < list.size(); ++i) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("SDK_%1 = %2").arg(i).arg(int(list[i])));
            data.sdkTypes.push_back(static_cast<int8_t>(list[i]));
        }
        // Counts the entries pushed above, in the caller's order: three engines give 3.
        data.sdkCount = static_cast<uint8_t>(list.size());
        classMgr.ChangeAVSDKList(&data);
    });
}
