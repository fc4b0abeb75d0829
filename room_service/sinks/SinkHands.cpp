// The group rooms' hand-up and microphone queue: the local hand, the
// hand-up and on-mic lists and the local microphone's permission.

#include "SinkHands.h"

#include "QZRemoteUser.h"
#include "RoomFaces.h"
#include "SinkJobParts.h"
#include "bus/BroadcastSignalManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

// Users the microphone holds at most; the last one makes room.
constexpr qint32 kMicCapacity = 5;
// SetVolume values that only open or close the microphone's permission.
constexpr int kMicAllowed = 0x7EFFFFFF;
constexpr int kMicForbidden = 0x7EFFFFFE;

// A null list holds nobody, so callers need no check before the first queue has arrived.
bool Holds(const QSharedPointer<IQZRemoteUserList>& list, USERID uid)
{
    QSharedPointer<IQZRemoteUser> found;
    return list && list->FindUser(uid, found);
}

void AddTo(const QSharedPointer<IQZRemoteUserList>& list, const QSharedPointer<IQZRemoteUser>& member)
{
    // The check for an existing entry keeps each member in the list once, which the count in
    // makeRoom relies on.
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

SinkHands::SinkHands(SinkThreadParts& thread, const SinkClassFacts& facts, SinkHandParts& hands,
                     SinkMembers& members)
    : m_thread(thread), m_class(facts), m_sink(hands), m_members(members)
{
}

// Switches the job on. m_queue gates SetHandState, the getters and ForgetMember, and the flavour
// supplies the log names and the null-list rule they use, so it is stored first.
void SinkHands::KeepQueue(const Flavour& flavour)
{
    m_flavour = flavour;
    m_queue = true;
}

void SinkHands::SetHandState(EHandState state, USERID uid)
{
    if (m_queue) {
        m_thread.Run("SetHandState_Sync", [this, state, uid] { SetHandState_Sync(state, uid); });
    }
}

EHandState SinkHands::GetHandState()
{
    return m_queue ? LocalHandState() : HAND_STATE_DOWN;
}

void SinkHands::GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    if (m_queue) {
        CopyList(false, list);
    }
}

void SinkHands::GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    if (m_queue) {
        CopyList(true, list);
    }
}

// An owner "A" and a handler "B" give "A::B", so rooms sharing this code can log under different
// names.
QString SinkHands::Function(const char* handler) const
{
    return QStringLiteral("%1::%2").arg(QLatin1String(m_flavour.owner), QLatin1String(handler));
}

// Must come first in each handler of a server record: once it returns true, the handlers use
// m_class.user without checking it for null.
bool SinkHands::RecordUsable(int64_t classId, const char* handler)
{
    QZ_LOG_FN(Function(handler), LogLevel::Plain, QStringLiteral("[Info] "));
    return m_class.course != nullptr && m_class.user != nullptr &&
           static_cast<quint64>(classId) == m_class.classKey;
}

// Copies both pointers under the lock and lets it go. The copies keep the lists alive when
// MicQueueNotice puts new ones in place, and no list method or signal runs while the lock is held.
std::pair<QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>> SinkHands::Lists()
{
    std::lock_guard<std::mutex> g(m_listsLock);
    return {m_spOnMicUsers, m_spHandupUsers};
}

bool SinkHands::CopyList(bool onMic, QSharedPointer<IQZRemoteUserList>& out)
{
    std::lock_guard<std::mutex> g(m_listsLock);
    const QSharedPointer<IQZRemoteUserList>& list = onMic ? m_spOnMicUsers : m_spHandupUsers;
    // Before any list exists the flavour decides what the caller sees: its pointer left as it was
    // and false, or its pointer set to null and true.
    if (!list && !m_flavour.nullListWhenNone) {
        return false;
    }
    out = list;
    return true;
}

// Empties the lists in place, so whoever got one from the getters sees it empty as well. No signal
// is raised.
void SinkHands::Clear()
{
    const auto lists = Lists();
    for (const auto& list : {lists.first, lists.second}) {
        if (list) {
            list->Clear();
        }
    }
}

bool SinkHands::KeepsMember(USERID uid)
{
    const auto lists = Lists();
    return Holds(lists.first, uid) || Holds(lists.second, uid);
}

void SinkHands::ForgetMember(USERID uid)
{
    // A member on neither list changes nothing, so no signal is announced for it.
    if (!m_queue || !KeepsMember(uid)) {
        return;
    }
    const auto lists = Lists();
    RemoveFrom(lists.first, uid);
    RemoveFrom(lists.second, uid);
    QZ_LOG_FN(Function("MemberLeft"), LogLevel::Plain,
              QStringLiteral("[Info] %1 left, off the microphone queue").arg(uid));
    // A re-entry's list is handled on the caller's thread (RunHere): the
    // bus hears it as from the sink's.
    m_thread.Announce([onMic = lists.first, handUp = lists.second] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandStateChanged(onMic,
                                                                                                    handUp);
    });
}

void SinkHands::EmitHandStateChanged(const QSharedPointer<IQZRemoteUserList>& onMic,
                                     const QSharedPointer<IQZRemoteUserList>& handUp)
{
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandStateChanged(onMic,
                                                                                                handUp);
}

// The enabled flag is what MicQueueNotice later reads to see whether the microphone must be
// switched at all, so it has to change together with the volume call. The record may be null; the
// volume call is made even then.
void SinkHands::SetMicAllowed(bool allowed)
{
    if (MediaVolumeState* mic = m_sink.MicRecord()) {
        mic->enabled.store(allowed);
    }
    m_sink.SetMicVolume(allowed ? kMicAllowed : kMicForbidden);
}

// The role decides first: a teacher counts as on the microphone whatever the lists say, and anyone
// who is neither teacher nor student as down. Only a student's state is read from its member
// record, and a missing record means down.
EHandState SinkHands::LocalHandState()
{
    if (m_class.user == nullptr) {
        return HAND_STATE_DOWN;
    }
    const int role = m_sink.EffectiveRole();
    if (roles::IsTeachingRole(role)) {
        return HAND_STATE_ON_MIC;
    }
    if (!roles::IsStudentRole(role)) {
        return HAND_STATE_DOWN;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (m_members.List()->FindUser(m_class.user->GetUID(), self) && self) {
        return self->GetHandState();
    }
    return HAND_STATE_DOWN;
}

// Only sends requests. Lists, hand states and the microphone stay as they are until the server's
// answers arrive in HandUpReply, HandDownReply, MicQueueChange or MicQueueNotice.
void SinkHands::SetHandState_Sync(EHandState state, USERID uid)
{
    if (m_class.user == nullptr || m_class.course == nullptr) {
        return;
    }
    const USERID self = m_class.user->GetUID();
    const int role = m_sink.EffectiveRole();
    const bool raise = state == HAND_STATE_RAISED || state == HAND_STATE_ON_MIC;
    auto queue = [this](imora::MicOperation op, USERID who) {
        ChangeMicQueue_C2S data;
        data.classId = static_cast<int64_t>(m_class.classKey);
        data.operation = static_cast<int8_t>(op);
        data.userId = static_cast<int64_t>(who);
        // The record is a local captured by reference, so With has to run the lambda before it
        // returns.
        m_sink.ClassManager().With([&data](IClassMgr& classMgr) { classMgr.ChangeMicQueue(&data); });
    };
    // The microphone holds five: the last one on it makes room.
    auto makeRoom = [this, &queue]() {
        const QSharedPointer<IQZRemoteUserList> onMic = Lists().first;
        if (!onMic) {
            return;
        }
        qint32 count = 0;
        onMic->GetCount(&count);
        QSharedPointer<IQZRemoteUser> last;
        // With five on the microphone the user at index 4 is lowered; with four nothing is sent.
        // The count comes from the local list, which is as recent as the last server record.
        if (count >= kMicCapacity && onMic->GetUserAt(quint32(count - 1), last) && last) {
            queue(imora::MicOperation::HandLowered, last->GetUID());
        }
    };
    const bool staff = roles::IsTeachingRole(role);
    if (staff || role == roles::kAdministrator || m_class.user->GetIntValue(4) != 0) {
        // A teacher moves others; an administrator only itself.
        if (staff ? uid == self : uid != self) {
            return;
        }
        if (raise) {
            // The lowering has to go out before the grant, or the grant would be asked for while
            // the microphone is still full.
            makeRoom();
            queue(imora::MicOperation::GivenMic, uid);
        } else {
            queue(imora::MicOperation::HandLowered, uid);
        }
        return;
    }
    // The remaining callers can speak for themselves only: the requests carry the class and no
    // user, and uid is not looked at. Asking for HAND_STATE_ON_MIC sends a raised hand too.
    if (raise) {
        ClassMemHandUp_C2S data;
        data.classId = static_cast<int64_t>(m_class.classKey);
        m_sink.ClassManager().With([&data](IClassMgr& classMgr) { classMgr.HandUp(&data); });
    } else {
        ClassMemHandDown_C2S data;
        data.classId = static_cast<int64_t>(m_class.classKey);
        m_sink.ClassManager().With([&data](IClassMgr& classMgr) { classMgr.HandDown(&data); });
    }
}

void SinkHands::HandUpReply(const ClassMemHandUp_S2C& data)
{
    if (!RecordUsable(data.classId, "OnHandUp_Sync")) {
        return;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (!m_members.List()->FindUser(m_class.user->GetUID(), self) || !self) {
        return;
    }
    self->SetHandState(HAND_STATE_RAISED);
    // A result of 0 is not signalled from here; listeners get the 0 from MicQueueNotice, when the
    // member's own hand first shows up in the queue.
    if (data.result != 0) {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandupResNotify(
            static_cast<unsigned int>(data.result));
    }
}

void SinkHands::HandDownReply(const ClassMemHandDown_S2C& data)
{
    if (!RecordUsable(data.classId, "OnHandDown_Sync")) {
        return;
    }
    QSharedPointer<IQZRemoteUser> self;
    if (m_members.List()->FindUser(m_class.user->GetUID(), self) && self) {
        self->SetHandState(HAND_STATE_DOWN);
    }
}

// Applies one user's move to the present lists in place. For the local user it also sets the hand
// state and, when the microphone is given or taken, its permission; for other members just the
// lists change.
void SinkHands::MicQueueChange(const ChangeMicQueue_S2C& data)
{
    if (!RecordUsable(data.classId, "OnChangeMicQueue_Sync")) {
        return;
    }
    const QString function = Function("OnChangeMicQueue_Sync");
    const QString prefix = QLatin1String(m_flavour.prefix);
    const auto lists = Lists();
    const QSharedPointer<IQZRemoteUserList>& onMic = lists.first;
    const QSharedPointer<IQZRemoteUserList>& handUp = lists.second;
    const USERID uid = static_cast<USERID>(data.userId);
    // Anything but a raised hand or the microphone takes the user off both.
    const imora::MicOperation op = data.operation == 1   ? imora::MicOperation::HandRaised
                                   : data.operation == 3 ? imora::MicOperation::GivenMic
                                                         : imora::MicOperation::HandLowered;
    QSharedPointer<IQZRemoteUser> member;
    const bool known = m_members.List()->FindUser(uid, member) && member;
    if (known && uid == m_class.user->GetUID()) {
        // A local teacher takes this branch for every operation, so even a lowered hand leaves it
        // on the microphone.
        if (roles::IsTeachingRole(m_sink.EffectiveRole()) || op == imora::MicOperation::GivenMic) {
            member->SetHandState(HAND_STATE_ON_MIC);
            QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("[Info] %1EnableMic").arg(prefix));
            SetMicAllowed(true);
            AddTo(onMic, member);
            RemoveFrom(handUp, uid);
        } else if (op == imora::MicOperation::HandRaised) {
            member->SetHandState(HAND_STATE_RAISED);
            QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("[Info] %1HandUp").arg(prefix));
            AddTo(handUp, member);
            RemoveFrom(onMic, uid);
        } else {
            member->SetHandState(HAND_STATE_DOWN);
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("[Info] %1HandDown(orRemoveMic)").arg(prefix));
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
    // Raised for an unknown user as well, with the lists unchanged.
    EmitHandStateChanged(onMic, handUp);
}

// Replaces both lists from one queue in which the first micCount entries are on the microphone and
// the rest have a hand up. With micCount 2, the queue A, B, C, D gives A, B on the microphone and
// C, D waiting. New lists are built, so those handed out earlier keep their content.
void SinkHands::MicQueueNotice(int64_t classId, int16_t micCount, const std::vector<QueueEntry>& queue,
                               const QueueMemberLookup& lookup)
{
    const char* handler =
        m_flavour.nullListWhenNone ? "OnMicQueueChangeNotify3_Sync" : "OnMicQueueChangeNotify_Sync";
    if (!RecordUsable(classId, handler)) {
        return;
    }
    const QString function = Function(handler);
    const QString prefix = QLatin1String(m_flavour.prefix);
    // Fetched before the swap below, because it shows whether the local user's hand was already
    // up.
    const QSharedPointer<IQZRemoteUserList> oldHandUp = Lists().second;
    auto newOnMic = QSharedPointer<QZRemoteUserList>::create();
    auto newHandUp = QSharedPointer<QZRemoteUserList>::create();
    // Starts as the local user's id and turns 0 once that user is found on the microphone, so 0
    // after the loop means the microphone is ours.
    USERID marker = m_class.user->GetUID();
    const size_t onMicCount = static_cast<quint16>(micCount);
    for (size_t i = 0; i < queue.size(); ++i) {
        const QSharedPointer<IQZRemoteUser> member = lookup(queue[i]);
        // A skipped entry still uses up its position: if A cannot be found in the queue A, B, C
        // with micCount 2, only B is on the microphone and C still waits.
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
        // Only a hand that was not in the old list is reported, so repeated notices with the same
        // queue do not signal it again.
        if (uid == marker && !Holds(oldHandUp, uid)) {
            BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback_OnHandupResNotify(0);
        }
        newHandUp->AddUser(member);
    }
    const bool wanted = roles::IsTeachingRole(m_sink.EffectiveRole()) || marker == 0;
    const MediaVolumeState* mic = m_sink.MicRecord();
    const bool allowed = mic != nullptr && mic->enabled.load();
    // Acts only when the wanted state differs from the present one, which keeps repeated notices
    // from setting the volume again. A missing microphone record counts as not allowed.
    if (wanted && !allowed) {
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("[Info] %1EnableMic(orTestRoom)").arg(prefix));
        SetMicAllowed(true);
    } else if (!wanted && allowed) {
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("[Info] %1DisableMic").arg(prefix));
        SetMicAllowed(false);
    }
    {
        // Both pointers change under one lock, so Lists() never pairs an old list with a new one.
        // The lock ends before the signal, as a listener that calls GetOnMicUserList or
        // GetHandupUserList takes it again.
        std::lock_guard<std::mutex> g(m_listsLock);
        m_spOnMicUsers = newOnMic;
        m_spHandupUsers = newHandUp;
    }
    EmitHandStateChanged(newOnMic, newHandUp);
}
