// The classroom sink's member job.

#include "SinkMembers.h"

#include "QZRemoteUser.h"
#include "SinkLinks.h"
#include "bus/BroadcastSignalManager.h"
#include "imora/ConnectMgr.h"
#include "imora/SessionRecords.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <algorithm>

namespace {

// Kept on members beside the low rights. It mirrors bit 0x10 of the class's comm set and is not
// the 0x10 of kLowRightBits. ApplyRight walks only those five low bits, so it leaves this one
// alone.
constexpr quint32 kClassTextClosed = 0x10000000u;
constexpr quint32 kLowRightBits[] = {0x01, 0x02, 0x04, 0x08, 0x10};

QString Outcome(bool ok)
{
    return ok ? QStringLiteral("succeed") : QStringLiteral("fail");
}

// Sets or clears bit on the member, never touching the others.
void PutBit(IQZRemoteUser* member, quint32 bit, bool on)
{
    member->ChangeRight(on ? bit : 0, on ? 0 : bit);
}

} // namespace

SinkMembers::SinkMembers(SinkThreadParts& thread, const SinkClassFacts& facts)
    : m_thread(thread), m_class(facts), m_spMembers(QSharedPointer<QZRemoteUserList>::create())
{
}

// ---------------------------------------------------------------- queries

quint32 SinkMembers::GetCount()
{
    qint32 count = 0;
    m_spMembers->GetCount(&count);
    return count > 0 ? quint32(count) : 0;
}

bool SinkMembers::GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user)
{
    user.reset();
    const bool ok = m_spMembers->GetUserAt(position, user);
    QZ_LOG_FN(QStringLiteral("SinkManager::GetUser"), LogLevel::Plain,
              QStringLiteral("GetUser(%1) %2").arg(position).arg(Outcome(ok)));
    return ok;
}

bool SinkMembers::FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user)
{
    user.reset();
    const bool ok = m_spMembers->FindUser(uid, user);
    QZ_LOG_FN(QStringLiteral("SinkManager::FindUser"), LogLevel::Plain,
              QStringLiteral("FindUser(%1) %2").arg(uid).arg(Outcome(ok)));
    return ok;
}

void SinkMembers::GetAllUsers(QSharedPointer<IQZRemoteUserList>& list)
{
    // Hands out the live list, not a copy: the caller sees later entries and leaves through it.
    list = m_spMembers;
}

bool SinkMembers::Holds(USERID uid) const
{
    // Tiles and the engine name members with or without the role byte.
    constexpr USERID kUidMask = 0x00FFFFFFFFFFFFFFULL;
    qint32 count = 0;
    m_spMembers->GetCount(&count);
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> member;
        // The top byte is masked off on both sides: 0x03000000000003E9 and 0x3E9 both come to 1001
        // and count as the same member.
        if (m_spMembers->GetUserAt(quint32(i), member) && member &&
            (member->GetUID() & kUidMask) == (uid & kUidMask)) {
            return true;
        }
    }
    return false;
}

quint32 SinkMembers::RightOf(USERID uid)
{
    QSharedPointer<IQZRemoteUser> member;
    // An unlisted uid gives 0, the same as a member without rights.
    return FindUser(uid, member) ? member->GetRight() : 0;
}

void SinkMembers::KickUserLogOut(qint64 uid)
{
    // Off the sink thread the call hands itself over to that thread and returns, so the caller
    // learns nothing of the outcome. Without a connection manager the request is just logged.
    if (!m_thread.OnSinkThread()) {
        m_thread.Run("KickUserLogOut", [this, uid] { KickUserLogOut(uid); });
        return;
    }
    QZ_LOG_FN(QStringLiteral("SinkManager::KickUserLogOut"), LogLevel::Plain,
              QStringLiteral("uID = %1").arg(uid));
    if (IConnectMgr* connect = SinkLinks::ConnectMgr()) {
        ForceUserLogout_C2S data;
        data.userId = uid;
        data.value = 0;
        connect->ForceUserLogout(&data);
    }
}

// ---------------------------------------------------------------- members

QSharedPointer<IQZRemoteUser> SinkMembers::MakeMember(const ClassEnterMember& entry)
{
    QZRemoteUser record(&entry);
    auto member = QSharedPointer<QZRemoteUserObject>::create();
    member->SetUserInfo(&record);
    return member;
}

void SinkMembers::Add(ClassEnterMember entry)
{
    QJsonObject data;
    // The order number is written into info before MakeMember builds the member from the entry.
    // With order 7, {"user2":{"a":1}} becomes {"user2":{"a":1,"orderId":7}}. Info that does not
    // parse or has no user2 object stays as it came.
    if (JsonHelper::ParseJson(QString::fromStdWString(entry.info).toUtf8(), data) && !data.isEmpty() &&
        data.value(QStringLiteral("user2")).isObject()) {
        QJsonObject user2 = data.value(QStringLiteral("user2")).toObject();
        user2.insert(QStringLiteral("orderId"), static_cast<qint64>(entry.orderNo));
        QZ_LOG_FN(QStringLiteral("SinkManager::AddRoomMember"), LogLevel::Plain,
                  QStringLiteral("orderId----[%1, %2, %3]")
                      .arg(entry.orderNo)
                      .arg(static_cast<USERID>(entry.uid))
                      .arg(QString::fromStdWString(entry.name)));
        // toObject gave a copy, so the changed user2 must be put back into data.
        data.insert(QStringLiteral("user2"), user2);
        entry.info = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)).toStdWString();
    }
    QSharedPointer<IQZRemoteUser> member = MakeMember(entry);
    // Only the lowest byte of stateBits is used. Each of the five bits is set or cleared outright,
    // whatever the new member had in them before; guest staff get 0x08 even when the entry lacks
    // it.
    const quint8 right = static_cast<quint8>(entry.stateBits);
    PutBit(member.data(), 0x01, (right & 0x01) != 0);
    PutBit(member.data(), 0x02, (right & 0x02) != 0);
    PutBit(member.data(), 0x04, (right & 0x04) != 0);
    PutBit(member.data(), 0x08, member->GetRole() == roles::kGuestStaff || (right & 0x08) != 0);
    PutBit(member.data(), 0x10, (right & 0x10) != 0);
    if (roles::IsTeachingRole(member->GetCourseRole())) {
        // A later member with a teaching role takes this place from the one before.
        m_spTeacher = member;
    }
    Store(member);
}

void SinkMembers::Store(const QSharedPointer<IQZRemoteUser>& member)
{
    if (!member) {
        return;
    }
    QSharedPointer<IQZRemoteUser> listed;
    if (m_spMembers->FindUser(member->GetUID(), listed)) {
        m_spMembers->UpdateUser(member->GetUID(), member);
    }
    if (m_class.user != nullptr) {
        // ApplyCommSet reaches only members listed at the time it runs, so one who arrives later
        // takes on the class-wide state here.
        PutBit(member.data(), kClassTextClosed, (m_commSet.load() & 0x10) != 0);
        if (member->GetUID() == m_class.user->GetUID()) {
            // For the local user this bit comes from the local user record and overrides what Add
            // took from the entry.
            PutBit(member.data(), 0x02, m_class.user->GetIntValue(1) == 1);
        }
    }
    m_spMembers->AddUser(member);
}

void SinkMembers::Remove(USERID uid)
{
    m_spMembers->RemoveUser(uid);
    // Without this, m_spTeacher would go on naming someone who left, and the next teacher to enter
    // would be announced as an ordinary user.
    if (m_spTeacher && m_spTeacher->GetUID() == uid) {
        m_spTeacher.reset();
    }
}

void SinkMembers::Left(USERID uid)
{
    QSharedPointer<IQZRemoteUser> member;
    // The member must be looked up before Remove takes it from the list. Only the tracked teacher
    // gets the teacher signal; another member with a teaching role leaves as an ordinary user.
    if (FindUser(uid, member)) {
        if (m_spTeacher && roles::IsTeachingRole(member->GetCourseRole()) &&
            member->GetUID() == m_spTeacher->GetUID()) {
            EmitTeacherLeaveRoom(member);
        } else {
            EmitUserLeaveRoom(member);
        }
    }
    Remove(uid);
    // Also for one not listed: a queue may name a member the list never had.
    for (MemberKeyedState* state : m_states) {
        state->ForgetMember(uid);
        // Checks that ForgetMember did its work; a state that still holds the uid is logged, not
        // corrected.
        if (state->KeepsMember(uid)) {
            QZ_LOG_FN(QStringLiteral("SinkManager::RemoveRoomMember"), LogLevel::Plain,
                      QStringLiteral("[Error] %1 still names %2 after its leave")
                          .arg(QLatin1String(state->StateName()))
                          .arg(uid));
        }
    }
}

void SinkMembers::Entered(std::vector<ClassEnterMember> members)
{
    // Compared as unsigned, so an order number of -1 counts as 4294967295 and sorts last. Equal
    // numbers keep their order of arrival.
    std::stable_sort(members.begin(), members.end(),
                     [](const ClassEnterMember& a, const ClassEnterMember& b) {
                         return static_cast<quint32>(a.orderNo) < static_cast<quint32>(b.orderNo);
                     });
    // A re-entry (the connection came back) brings the class as it is now:
    // members missing from it have left meanwhile.
    QVector<USERID> gone;
    qint32 count = 0;
    m_spMembers->GetCount(&count);
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> member;
        if (!m_spMembers->GetUserAt(quint32(i), member) || !member) {
            continue;
        }
        const USERID uid = member->GetUID();
        const bool present = std::any_of(members.begin(), members.end(), [uid](const ClassEnterMember& m) {
            return static_cast<USERID>(m.uid) == uid;
        });
        if (!present) {
            gone.push_back(uid);
        }
    }
    // Collected first and removed afterwards, because Left changes the list that the loop above
    // walks by position. With 1, 2, 3 listed and 2, 3, 4 arriving, 1 leaves with a signal, and
    // then 2, 3 and 4 are added without one.
    for (USERID uid : gone) {
        Left(uid);
    }
    for (const ClassEnterMember& entry : members) {
        Add(entry);
    }
}

// Emits no leave signals and leaves m_commSet and the states in m_states as they are.
void SinkMembers::Clear()
{
    m_spMembers->Clear();
    m_spTeacher.reset();
}

void SinkMembers::OnEnterClassNotify(const ClassEnterNotify& data)
{
    QZ_LOG_FN(QStringLiteral("SinkManager::OnEnterClassNotify_Sync"), LogLevel::Info,
              QStringLiteral("svcsink = ClassEnterNotify"));
    if (m_class.course == nullptr || data.classId != m_class.classKey) {
        return;
    }
    // Read before Add, which may set m_spTeacher. The teacher signal is sent only when no teacher
    // was known until now; a teaching member who enters beside a known one is announced as an
    // ordinary user.
    const bool hadTeacher = !m_spTeacher.isNull();
    ClassEnterMember entry;
    entry.uid = static_cast<int64_t>(data.uid);
    entry.name = data.name;
    entry.attr1 = data.attr1;
    entry.stateBits = data.stateBits;
    entry.attr3 = static_cast<int8_t>(data.attr3 & 0xFF);
    entry.attr4 = data.attr4;
    entry.attr5 = 0;
    entry.orderNo = data.orderNo;
    entry.info = data.info;
    Add(entry);
    if (!hadTeacher && m_spTeacher) {
        EmitTeacherEnterRoom(m_spTeacher);
        return;
    }
    QSharedPointer<IQZRemoteUser> member;
    if (FindUser(data.uid, member)) {
        EmitUserEnterRoom(member);
    }
}

void SinkMembers::OnLeaveClassNotify(const ClassLeaveNotify& data)
{
    QZ_LOG_FN(QStringLiteral("SinkManager::OnLeaveClassNotify_Sync"), LogLevel::Info,
              QStringLiteral("svcsink = ClassLeaveNotify"));
    if (m_class.course == nullptr || data.classId != m_class.classKey) {
        return;
    }
    Left(data.uid);
}

// ---------------------------------------------------------------- rights

void SinkMembers::ApplyRight(USERID uid, quint8 right)
{
    QSharedPointer<IQZRemoteUser> member;
    if (!FindUser(uid, member)) {
        return;
    }
    // Taken before the bits change, because the signal reports the member together with its old
    // rights. A right of 0x05 sets 0x01 and 0x04 and clears 0x02, 0x08 and 0x10. The signal goes
    // out even when nothing changed.
    const quint32 old = member->GetRight();
    for (quint32 bit : kLowRightBits) {
        PutBit(member.data(), bit, (right & bit) != 0);
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserRightChanged(member, old);
    const quint32 now = member->GetRight();
    if (now != 0) {
        QZ_LOG_FN(QStringLiteral("SinkManager::UpdateRight"), LogLevel::Plain,
                  QStringLiteral("OnUserRightChanged nickName=%1, uid=%2, right=%3, type=%4")
                      .arg(member->GetNickName())
                      .arg(uid)
                      .arg(now)
                      .arg(member->GetDeviceType()));
    }
}

void SinkMembers::ApplyCommSet(qint32 set)
{
    // Worked out before m_commSet is overwritten. Going from 0 to 0x10 signals 0x10000000 against
    // 0; a following 0x13 still writes the bit on the listed members but sends no signal.
    const quint32 oldRight = (m_commSet.load() & 0x10) != 0 ? kClassTextClosed : 0;
    const quint32 newRight = (set & 0x10) != 0 ? kClassTextClosed : 0;
    m_commSet = set;
    const quint32 count = GetCount();
    for (quint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> member;
        if (m_spMembers->GetUserAt(i, member) && member) {
            PutBit(member.data(), kClassTextClosed, newRight != 0);
        }
    }
    if (oldRight != newRight) {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnRoomRightChanged(
            newRight, oldRight);
    }
}

// ---------------------------------------------------------------- bus

void SinkMembers::EmitUserEnterRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    m_thread.Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(member);
    });
}

void SinkMembers::EmitUserLeaveRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    // The shared pointer is captured by value, so the member stays alive until the announcement
    // has run, even if Remove has dropped it from the list by then.
    m_thread.Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom(member);
    });
}

void SinkMembers::EmitTeacherEnterRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    m_thread.Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(member);
    });
}

void SinkMembers::EmitTeacherLeaveRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    m_thread.Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom(member);
    });
}

void SinkMembers::EmitUsersEnterRoom(const QSharedPointer<IQZRemoteUserList>& list)
{
    // A null list or a null entry is passed over. The others are announced one by one in list
    // order, as ordinary users, teachers included.
    if (!list) {
        return;
    }
    qint32 count = 0;
    list->GetCount(&count);
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> member;
        if (list->GetUserAt(quint32(i), member) && member) {
            EmitUserEnterRoom(member);
        }
    }
}
