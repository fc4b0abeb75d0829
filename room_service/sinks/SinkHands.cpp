// The group rooms' hand-up and microphone queue: the local hand, the
// hand-up and on-mic lists and the local microphone's permission.

#include "QZRemoteUser.h"
#include "SinkManager.h"
#include "bus/BroadcastSignalManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

// Users the microphone holds at most; the last one makes room.
constexpr qint32 kMicCapacity = 5;
// SetVolume values that only open or close the microphone's permission.
constexpr int kMicAllowed = 0x7EFFFFFF;
constexpr int kMicForbidden = 0x7EFFFFFE;

bool Holds(const QSharedPointer<IQZRemoteUserList>& list, USERID uid)
{
    QSharedPointer<IQZRemoteUser> found;
    return list && list->FindUser(uid, found);
}

void AddTo(const QSharedPointer<IQZRemoteUserList>& list, const QSharedPointer<IQZRemoteUser>& member)
{
    if (list && member && !Holds(list, member->GetUID())) {
        list->AddUser(member);
    }
}

void RemoveFrom(const QSharedPointer<IQZRemoteUserList>& list, USERID uid)
{
    if (list) {
        list->RemoveUser(uid);
    }
}

} // namespace

QString SinkManager::HandFunction(const char* handler) const
{
    return QStringLiteral("%1::%2").arg(QLatin1String(m_handFlavour.owner), QLatin1String(handler));
}

bool SinkManager::HandRecordUsable(int64_t classId, const char* handler)
{
    Log(HandFunction(handler), QStringLiteral("[Info] "));
    return m_pCourse != nullptr && m_pUser != nullptr && static_cast<quint64>(classId) == m_cid;
}

std::pair<QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>> SinkManager::HandLists()
{
    std::lock_guard<std::mutex> g(m_handListsLock);
    return {m_spOnMicUsers, m_spHandupUsers};
}

bool SinkManager::CopyHandList(bool onMic, QSharedPointer<IQZRemoteUserList>& out)
{
    std::lock_guard<std::mutex> g(m_handListsLock);
    const QSharedPointer<IQZRemoteUserList>& list = onMic ? m_spOnMicUsers : m_spHandupUsers;
    if (!list && !m_handFlavour.nullListWhenNone) {
        return false;
    }
    out = list;
    return true;
}

void SinkManager::ClearHandLists()
{
    const auto lists = HandLists();
    for (const auto& list : {lists.first, lists.second}) {
        if (list) {
            list->Clear();
        }
    }
}

void SinkManager::EmitHandStateChanged(const QSharedPointer<IQZRemoteUserList>& onMic,
                                       const QSharedPointer<IQZRemoteUserList>& handUp)
{
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandStateChanged(onMic,
                                                                                                handUp);
}

void SinkManager::SetMicAllowed(bool allowed)
{
    if (m_pMediaManager == nullptr) {
        return;
    }
    if (MediaVolumeState* mic = m_pMediaManager->GetMicVolumeState()) {
        mic->enabled.store(allowed);
    }
    m_pMediaManager->Audio().SetVolume(EDD_Input, allowed ? kMicAllowed : kMicForbidden);
}

EHandState SinkManager::LocalHandState()
{
    if (m_pUser == nullptr) {
        return HAND_STATE_DOWN;
    }
    const int role = EffectiveRole();
    if (roles::IsTeachingRole(role)) {
        return HAND_STATE_ON_MIC;
    }
    if (!roles::IsStudentRole(role)) {
        return HAND_STATE_DOWN;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (m_spMembers && m_spMembers->FindUser(m_pUser->GetUID(), self) && self) {
        return self->GetHandState();
    }
    return HAND_STATE_DOWN;
}

void SinkManager::SetHandState_Sync(EHandState state, USERID uid)
{
    if (m_pUser == nullptr || m_pCourse == nullptr) {
        return;
    }
    const USERID self = m_pUser->GetUID();
    const int role = EffectiveRole();
    const bool raise = state == HAND_STATE_RAISED || state == HAND_STATE_ON_MIC;
    auto queue = [this](imora::MicOperation op, USERID who) {
        if (m_pClassMgr == nullptr) {
            return;
        }
        ChangeMicQueue_C2S data;
        data.classId = static_cast<int64_t>(m_pCourse->GetCourseKey());
        data.operation = static_cast<int8_t>(op);
        data.userId = static_cast<int64_t>(who);
        m_pClassMgr.load()->ChangeMicQueue(&data);
    };
    // The microphone holds five: the last one on it makes room.
    auto makeRoom = [this, &queue]() {
        const QSharedPointer<IQZRemoteUserList> onMic = HandLists().first;
        if (!onMic) {
            return;
        }
        qint32 count = 0;
        onMic->GetCount(&count);
        QSharedPointer<IQZRemoteUser> last;
        if (count >= kMicCapacity && onMic->GetUserAt(quint32(count - 1), last) && last) {
            queue(imora::MicOperation::HandLowered, last->GetUID());
        }
    };
    const bool staff = roles::IsTeachingRole(role);
    if (staff || role == roles::kAdministrator || m_pUser->GetIntValue(4) != 0) {
        // A teacher moves others; an administrator only itself.
        if (staff ? uid == self : uid != self) {
            return;
        }
        if (raise) {
            makeRoom();
            queue(imora::MicOperation::GivenMic, uid);
        } else {
            queue(imora::MicOperation::HandLowered, uid);
        }
        return;
    }
    if (m_pClassMgr == nullptr) {
        return;
    }
    if (raise) {
        ClassMemHandUp_C2S data;
        data.classId = static_cast<int64_t>(m_pCourse->GetCourseKey());
        m_pClassMgr.load()->HandUp(&data);
    } else {
        ClassMemHandDown_C2S data;
        data.classId = static_cast<int64_t>(m_pCourse->GetCourseKey());
        m_pClassMgr.load()->HandDown(&data);
    }
}

void SinkManager::HandUpReply(const ClassMemHandUp_S2C& data)
{
    if (!HandRecordUsable(data.classId, "OnHandUp_Sync")) {
        return;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (!m_spMembers || !m_spMembers->FindUser(m_pUser->GetUID(), self) || !self) {
        return;
    }
    self->SetHandState(HAND_STATE_RAISED);
    if (data.result != 0) {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandupResNotify(
            static_cast<unsigned int>(data.result));
    }
}

void SinkManager::HandDownReply(const ClassMemHandDown_S2C& data)
{
    if (!HandRecordUsable(data.classId, "OnHandDown_Sync")) {
        return;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (m_spMembers && m_spMembers->FindUser(m_pUser->GetUID(), self) && self) {
        self->SetHandState(HAND_STATE_DOWN);
    }
}

void SinkManager::MicQueueChange(const ChangeMicQueue_S2C& data)
{
    if (!HandRecordUsable(data.classId, "OnChangeMicQueue_Sync")) {
        return;
    }
    const QString function = HandFunction("OnChangeMicQueue_Sync");
    const QString prefix = QLatin1String(m_handFlavour.prefix);
    const auto lists = HandLists();
    const QSharedPointer<IQZRemoteUserList>& onMic = lists.first;
    const QSharedPointer<IQZRemoteUserList>& handUp = lists.second;
    const USERID uid = static_cast<USERID>(data.userId);
    // Anything but a raised hand or the microphone takes the user off both.
    const imora::MicOperation op = data.operation == 1   ? imora::MicOperation::HandRaised
                                   : data.operation == 3 ? imora::MicOperation::GivenMic
                                                         : imora::MicOperation::HandLowered;
    QSharedPointer<IQZRemoteUser> member;
    const bool known = m_spMembers && m_spMembers->FindUser(uid, member) && member;
    if (known && uid == m_pUser->GetUID()) {
        if (roles::IsTeachingRole(EffectiveRole()) || op == imora::MicOperation::GivenMic) {
            member->SetHandState(HAND_STATE_ON_MIC);
            Log(function, QStringLiteral("[Info] %1EnableMic").arg(prefix));
            SetMicAllowed(true);
            AddTo(onMic, member);
            RemoveFrom(handUp, uid);
        } else if (op == imora::MicOperation::HandRaised) {
            member->SetHandState(HAND_STATE_RAISED);
            Log(function, QStringLiteral("[Info] %1HandUp").arg(prefix));
            AddTo(handUp, member);
            RemoveFrom(onMic, uid);
        } else {
            member->SetHandState(HAND_STATE_DOWN);
            Log(function, QStringLiteral("[Info] %1HandDown(orRemoveMic)").arg(prefix));
            SetMicAllowed(false);
            RemoveFrom(onMic, uid);
            RemoveFrom(handUp, uid);
        }
    } else if (known) {
        if (op == imora::MicOperation::GivenMic) {
            AddTo(onMic, member);
            RemoveFrom(handUp, uid);
        } else if (op == imora::MicOperation::HandRaised) {
            AddTo(handUp, member);
            RemoveFrom(onMic, uid);
        } else {
            RemoveFrom(onMic, uid);
            RemoveFrom(handUp, uid);
        }
    }
    EmitHandStateChanged(onMic, handUp);
}

void SinkManager::MicQueueNotice(int64_t classId, int16_t micCount, const std::vector<QueueEntry>& queue,
                                 const QueueMemberLookup& lookup)
{
    const char* handler =
        m_handFlavour.nullListWhenNone ? "OnMicQueueChangeNotify3_Sync" : "OnMicQueueChangeNotify_Sync";
    if (!HandRecordUsable(classId, handler)) {
        return;
    }
    const QString function = HandFunction(handler);
    const QString prefix = QLatin1String(m_handFlavour.prefix);
    const QSharedPointer<IQZRemoteUserList> oldHandUp = HandLists().second;
    auto newOnMic = QSharedPointer<QZRemoteUserList>::create();
    auto newHandUp = QSharedPointer<QZRemoteUserList>::create();
    USERID marker = m_pUser->GetUID();
    const size_t onMicCount = static_cast<quint16>(micCount);
    for (size_t i = 0; i < queue.size(); ++i) {
        const QSharedPointer<IQZRemoteUser> member = lookup(queue[i]);
        if (!member) {
            continue;
        }
        const USERID uid = member->GetUID();
        if (i < onMicCount) {
            newOnMic->AddUser(member);
            if (uid == marker) {
                marker = 0;
            }
            continue;
        }
        if (uid == marker && !Holds(oldHandUp, uid)) {
            BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandupResNotify(0);
        }
        newHandUp->AddUser(member);
    }
    const bool wanted = roles::IsTeachingRole(EffectiveRole()) || marker == 0;
    MediaVolumeState* mic = m_pMediaManager != nullptr ? m_pMediaManager->GetMicVolumeState() : nullptr;
    const bool allowed = mic != nullptr && mic->enabled.load();
    if (wanted && !allowed) {
        Log(function, QStringLiteral("[Info] %1EnableMic(orTestRoom)").arg(prefix));
        SetMicAllowed(true);
    } else if (!wanted && allowed) {
        Log(function, QStringLiteral("[Info] %1DisableMic").arg(prefix));
        SetMicAllowed(false);
    }
    {
        std::lock_guard<std::mutex> g(m_handListsLock);
        m_spOnMicUsers = newOnMic;
        m_spHandupUsers = newHandUp;
    }
    EmitHandStateChanged(newOnMic, newHandUp);
}
