// The classroom sink's member list, rights and switch word.

#include "QZRemoteUser.h"
#include "SinkLinks.h"
#include "SinkManager.h"
#include "bus/BroadcastSignalManager.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/SessionRecords.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>

namespace {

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

// ---------------------------------------------------------------- queries

quint32 SinkManager::GetCount()
{
    if (!m_spMembers) {
        return 0;
    }
    qint32 count = 0;
    m_spMembers->GetCount(&count);
    return count > 0 ? quint32(count) : 0;
}

bool SinkManager::GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user)
{
    user.reset();
    if (!m_spMembers) {
        Info("SinkManager::GetUser", QStringLiteral("m_spMembers == nullptr"));
        return false;
    }
    const bool ok = m_spMembers->GetUserAt(position, user);
    Log("SinkManager::GetUser", QStringLiteral("GetUser(%1) %2").arg(position).arg(Outcome(ok)));
    return ok;
}

bool SinkManager::FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user)
{
    user.reset();
    if (!m_spMembers) {
        Info("SinkManager::FindUser", QStringLiteral("m_spMembers == nullptr"));
        return false;
    }
    const bool ok = m_spMembers->FindUser(uid, user);
    Log("SinkManager::FindUser", QStringLiteral("FindUser(%1) %2").arg(uid).arg(Outcome(ok)));
    return ok;
}

bool SinkManager::IsInClass(USERID uid)
{
    // Tiles and the engine name members with or without the role byte.
    constexpr USERID kUidMask = 0x00FFFFFFFFFFFFFFULL;
    const QSharedPointer<IQZRemoteUserList> members = m_spMembers;
    if (!members || !b_entered.load() || b_leaving.load()) {
        return false;
    }
    qint32 count = 0;
    members->GetCount(&count);
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> member;
        if (members->GetUserAt(quint32(i), member) && member &&
            (member->GetUID() & kUidMask) == (uid & kUidMask)) {
            return true;
        }
    }
    return false;
}

void SinkManager::GetAllUsers(QSharedPointer<IQZRemoteUserList>& list)
{
    if (!m_spMembers) {
        Info("SinkManager::GetAllUsers", QStringLiteral("m_spMembers == nullptr"));
        return;
    }
    list = m_spMembers;
}

// ---------------------------------------------------------------- members

QSharedPointer<IQZRemoteUser> SinkManager::MakeMember(const ClassEnterMember& entry)
{
    QZRemoteUser record(&entry);
    auto member = QSharedPointer<QZRemoteUserObject>::create();
    member->SetUserInfo(&record);
    return member;
}

void SinkManager::AddRoomMember(ClassEnterMember entry)
{
    QJsonObject data;
    if (JsonHelper::ParseJson(QString::fromStdWString(entry.info).toUtf8(), data) && !data.isEmpty() &&
        data.value(QStringLiteral("user2")).isObject()) {
        QJsonObject user2 = data.value(QStringLiteral("user2")).toObject();
        user2.insert(QStringLiteral("orderId"), static_cast<qint64>(entry.orderNo));
        Log("SinkManager::AddRoomMember", QStringLiteral("orderId----[%1, %2, %3]")
                                              .arg(entry.orderNo)
                                              .arg(static_cast<USERID>(entry.uid))
                                              .arg(QString::fromStdWString(entry.name)));
        data.insert(QStringLiteral("user2"), user2);
        entry.info = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)).toStdWString();
    }
    QSharedPointer<IQZRemoteUser> member = MakeMember(entry);
    const quint8 right = static_cast<quint8>(entry.stateBits);
    PutBit(member.data(), 0x01, (right & 0x01) != 0);
    PutBit(member.data(), 0x02, (right & 0x02) != 0);
    PutBit(member.data(), 0x04, (right & 0x04) != 0);
    PutBit(member.data(), 0x08, member->GetRole() == roles::kGuestStaff || (right & 0x08) != 0);
    PutBit(member.data(), 0x10, (right & 0x10) != 0);
    if (roles::IsTeachingRole(member->GetCourseRole())) {
        m_spTeacher = member;
    }
    StoreRoomMember(member);
}

void SinkManager::StoreRoomMember(const QSharedPointer<IQZRemoteUser>& member)
{
    if (!m_spMembers || !member) {
        return;
    }
    QSharedPointer<IQZRemoteUser> listed;
    if (m_spMembers->FindUser(member->GetUID(), listed)) {
        m_spMembers->UpdateUser(member->GetUID(), member);
    }
    if (m_pUser != nullptr) {
        PutBit(member.data(), kClassTextClosed, (m_commSet.load() & 0x10) != 0);
        if (member->GetUID() == m_pUser->GetUID()) {
            PutBit(member.data(), 0x02, m_pUser->GetIntValue(1) == 1);
        }
    }
    m_spMembers->AddUser(member);
}

void SinkManager::RemoveRoomMember(USERID uid)
{
    if (!m_spMembers) {
        return;
    }
    m_spMembers->RemoveUser(uid);
    if (m_spTeacher && m_spTeacher->GetUID() == uid) {
        m_spTeacher.reset();
    }
}

void SinkManager::MemberLeft(USERID uid)
{
    QSharedPointer<IQZRemoteUser> member;
    if (FindUser(uid, member)) {
        if (m_spTeacher && roles::IsTeachingRole(member->GetCourseRole()) &&
            member->GetUID() == m_spTeacher->GetUID()) {
            EmitTeacherLeaveRoom(member);
        } else {
            EmitUserLeaveRoom(member);
        }
    }
    RemoveRoomMember(uid);
}

int SinkManager::OnEnterClassNotify(const ClassEnterNotify* data)
{
    Repost("OnEnterClassNotify_Sync", data, &SinkManager::OnEnterClassNotify_Sync);
    return 0;
}

void SinkManager::OnEnterClassNotify_Sync(ClassEnterNotify data)
{
    Info("SinkManager::OnEnterClassNotify_Sync", QStringLiteral("svcsink = ClassEnterNotify"));
    if (m_pCourse == nullptr || data.classId != m_cid) {
        return;
    }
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
    AddRoomMember(entry);
    if (!hadTeacher && m_spTeacher) {
        EmitTeacherEnterRoom(m_spTeacher);
        return;
    }
    QSharedPointer<IQZRemoteUser> member;
    if (FindUser(data.uid, member)) {
        EmitUserEnterRoom(member);
    }
}

int SinkManager::OnLeaveClassNotify(const ClassLeaveNotify* data)
{
    Repost("OnLeaveClassNotify_Sync", data, &SinkManager::OnLeaveClassNotify_Sync);
    return 0;
}

void SinkManager::OnLeaveClassNotify_Sync(ClassLeaveNotify data)
{
    Info("SinkManager::OnLeaveClassNotify_Sync", QStringLiteral("svcsink = ClassLeaveNotify"));
    if (m_pCourse == nullptr || data.classId != m_cid) {
        return;
    }
    MemberLeft(data.uid);
}

// ---------------------------------------------------------------- rights

void SinkManager::UpdateRight(USERID uid, quint8 right)
{
    QSharedPointer<IQZRemoteUser> member;
    if (!FindUser(uid, member)) {
        return;
    }
    const quint32 old = member->GetRight();
    for (quint32 bit : kLowRightBits) {
        PutBit(member.data(), bit, (right & bit) != 0);
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserRightChanged(member, old);
    const quint32 now = member->GetRight();
    if (now != 0) {
        Log("SinkManager::UpdateRight",
            QStringLiteral("OnUserRightChanged nickName=%1, uid=%2, right=%3, type=%4")
                .arg(member->GetNickName())
                .arg(uid)
                .arg(now)
                .arg(member->GetDeviceType()));
    }
}

void SinkManager::SetPayStatus()
{
    quint8 right = 0;
    const USERID self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    QSharedPointer<IQZRemoteUser> member;
    if (m_pUser != nullptr && FindUser(self, member)) {
        right |= static_cast<quint8>(member->GetRight() & (0x01 | 0x10));
        const int role = member->GetCourseRole();
        if (roles::IsConsultantRole(role) || role == roles::kAnonymous || role == roles::kAssistant ||
            (m_pCourse != nullptr && m_pCourse->GetIntValue(COURSE_KEY_COURSE_ROLE) == 176)) {
            right |= 0x08;
        }
    }
    if (m_pUser != nullptr && m_pUser->GetIntValue(1) == 1) {
        right |= 0x02;
    }
    if (m_pClassMgr != nullptr) {
        ChangeUserRight_C2S data;
        data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_pCourse->GetCourseKey()) : 0;
        data.uid_ = static_cast<int64_t>(self);
        data.right_ = right;
        data.value = 0;
        m_pClassMgr.load()->ChangeUserRight(&data);
    }
    Log("SinkManager::SetPayStatus",
        QStringLiteral("ChangeUserRight_C2S uid_=%1, right_=%2").arg(self).arg(right));
}

void SinkManager::UpdateCommSet(qint32 set)
{
    const quint32 oldRight = (m_commSet.load() & 0x10) != 0 ? kClassTextClosed : 0;
    const quint32 newRight = (set & 0x10) != 0 ? kClassTextClosed : 0;
    m_commSet = set;
    if (m_spMembers) {
        const quint32 count = GetCount();
        for (quint32 i = 0; i < count; ++i) {
            QSharedPointer<IQZRemoteUser> member;
            if (m_spMembers->GetUserAt(i, member) && member) {
                PutBit(member.data(), kClassTextClosed, newRight != 0);
            }
        }
    }
    if (oldRight != newRight) {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnRoomRightChanged(
            newRight, oldRight);
    }
}

int SinkManager::OnGetCommSet(const ClassCommSet_S2C* data)
{
    Repost("OnGetCommSet_Sync", data, &SinkManager::OnGetCommSet_Sync);
    return 0;
}

int SinkManager::OnSetCommSet(const ClassCommSet_S2C* data)
{
    Repost("OnSetCommSet_Sync", data, &SinkManager::OnSetCommSet_Sync);
    return 0;
}

int SinkManager::OnCommSetNotify(const ClassCommSet* data)
{
    Repost("OnCommSetNotify_Sync", data, &SinkManager::OnCommSetNotify_Sync);
    return 0;
}

void SinkManager::OnGetCommSet_Sync(ClassCommSet_S2C data)
{
    Log("SinkManager::OnGetCommSet_Sync",
        QStringLiteral("svcsink = ClassCommSet_S2C.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

void SinkManager::OnSetCommSet_Sync(ClassCommSet_S2C data)
{
    Log("SinkManager::OnSetCommSet_Sync",
        QStringLiteral("svcsink = ClassCommSet_S2C.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

void SinkManager::OnCommSetNotify_Sync(ClassCommSet data)
{
    Log("SinkManager::OnCommSetNotify_Sync",
        QStringLiteral("svcsink = ClassCommSet.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

int SinkManager::OnChangeUserRight(const ChangeUserRight_S2C* data)
{
    Repost("OnChangeUserRight_Sync", data, &SinkManager::OnChangeUserRight_Sync);
    return 0;
}

int SinkManager::OnChangeUserRightNotify(const ChangeUserRightNotify* data)
{
    Repost("OnChangeUserRightNotify_Sync", data, &SinkManager::OnChangeUserRightNotify_Sync);
    return 0;
}

void SinkManager::OnChangeUserRight_Sync(ChangeUserRight_S2C data)
{
    Log("SinkManager::OnChangeUserRight_Sync",
        QStringLiteral("svcsink = ChangeUserRight_S2C uid=%1, right_=%2")
            .arg(static_cast<USERID>(data.uid_))
            .arg(data.right_));
    if (m_pCourse != nullptr && static_cast<quint64>(data.classId) == m_cid) {
        UpdateRight(static_cast<USERID>(data.uid_), data.right_);
    }
}

void SinkManager::OnChangeUserRightNotify_Sync(ChangeUserRightNotify data)
{
    Info("SinkManager::OnChangeUserRightNotify_Sync", QStringLiteral("svcsink = ChangeUserRightNotify"));
    if (m_pCourse != nullptr && static_cast<quint64>(data.classId) == m_cid) {
        UpdateRight(static_cast<USERID>(data.uid_), data.right_);
    }
}

void SinkManager::KickUserLogOut(qint64 uid)
{
    if (!OnSinkThread()) {
        Run("KickUserLogOut", [this, uid] { KickUserLogOut(uid); });
        return;
    }
    Log("SinkManager::KickUserLogOut", QStringLiteral("uID = %1").arg(uid));
    if (IConnectMgr* connect = SinkLinks::ConnectMgr()) {
        ForceUserLogout_C2S data;
        data.userId = uid;
        data.value = 0;
        connect->ForceUserLogout(&data);
    }
}

// ---------------------------------------------------------------- bus

void SinkManager::EmitUserEnterRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(member);
    });
}

void SinkManager::EmitUserLeaveRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom(member);
    });
}

void SinkManager::EmitTeacherEnterRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(member);
    });
}

void SinkManager::EmitTeacherLeaveRoom(const QSharedPointer<IQZRemoteUser>& member)
{
    Announce([member] {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom(member);
    });
}

void SinkManager::EmitUsersEnterRoom(const QSharedPointer<IQZRemoteUserList>& list)
{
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
