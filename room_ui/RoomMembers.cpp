/*
 * Keeps the members of a room by uid and, in parallel, grouped by course role, with a note of the
 * role each uid was filed under. AddMember and DelMember change these three maps together, and the
 * lookups read whichever one answers them directly. Class rights and the student history are kept
 * by uid apart from membership, so they outlast a member who leaves; Clear drops everything.
 */
#include "room_ui/RoomMembers.h"

#include "classrules/ClassRules.h"

#include <algorithm>

// Returns true for a new uid and false when an existing entry was replaced. The newer object wins
// in both cases, and the member must not be null.
bool RoomMembers::AddUIDMapItem(const QSharedPointer<IQZRemoteUser>& member, MemberMap& map)
{
    const quint64 uid = member->GetUID();
    const auto it = map.find(uid);
    if (it != map.end()) {
        it->second = member;
        return false;
    }
    map.emplace(uid, member);
    return true;
}

bool RoomMembers::DelUIDMapItem(quint64 uid, MemberMap& map)
{
    return map.erase(uid) > 0;
}

// An existing role entry is left as it is and gives false, so callers look for the role first.
bool RoomMembers::AddCourseRoleMapItem(EUserRole role, const MemberMap& members,
                                       std::map<EUserRole, MemberMap>& byRole)
{
    return byRole.emplace(role, members).second;
}

bool RoomMembers::DelCourseRoleMapItem(EUserRole role, std::map<EUserRole, MemberMap>& byRole)
{
    return byRole.erase(role) > 0;
}

// The pointer handed out points into the map itself: it serves for editing in place and dies when
// that role is erased.
bool RoomMembers::FindCourseRoleMapItem(EUserRole role, MemberMap** out,
                                        std::map<EUserRole, MemberMap>& byRole)
{
    const auto it = byRole.find(role);
    if (it == byRole.end()) {
        return false;
    }
    if (out) {
        *out = &it->second;
    }
    return true;
}

// Takes the uid out of its role group by the role noted at filing time, not the member's present
// one, so it finds the right group even if the object's role has changed since. A uid that was not
// filed counts as success.
bool RoomMembers::Unfile(quint64 uid)
{
    const auto filed = m_filedRole.find(uid);
    if (filed == m_filedRole.end()) {
        return true;
    }
    const EUserRole role = filed->second;
    m_filedRole.erase(filed);
    MemberMap* members = nullptr;
    if (!FindCourseRoleMapItem(role, &members, m_membersByRole)) {
        return true;
    }
    DelUIDMapItem(uid, *members);
    // Drops a role with its last member; the members pointer is invalid after this.
    if (members->empty()) {
        return DelCourseRoleMapItem(role, m_membersByRole);
    }
    return true;
}

bool RoomMembers::AddMember(QSharedPointer<IQZRemoteUser> member)
{
    if (!member) {
        return false;
    }
    const quint64 uid = member->GetUID();
    // The history lists each student uid once, in order of first arrival; someone who leaves and
    // returns keeps the old place.
    if (roles::IsStudentRole(member->GetCourseRole()) &&
        std::find(m_studentHistory.begin(), m_studentHistory.end(), uid) == m_studentHistory.end()) {
        m_studentHistory.push_back(uid);
    }
    AddUIDMapItem(member, m_members);

    // A member added again under another role moves to it.
    const EUserRole role = member->GetCourseRole();
    // Unfile needs the old role, so it has to run before the new role is written to m_filedRole.
    const auto filed = m_filedRole.find(uid);
    if (filed != m_filedRole.end() && filed->second != role) {
        Unfile(uid);
    }
    m_filedRole[uid] = role;
    MemberMap* members = nullptr;
    if (FindCourseRoleMapItem(role, &members, m_membersByRole)) {
        AddUIDMapItem(member, *members);
        return true;
    }
    MemberMap single;
    single.emplace(uid, member);
    return AddCourseRoleMapItem(role, single, m_membersByRole);
}

bool RoomMembers::DelMember(QSharedPointer<IQZRemoteUser> member)
{
    if (!member) {
        return false;
    }
    const quint64 uid = member->GetUID();
    DelUIDMapItem(uid, m_members);
    return Unfile(uid);
}

bool RoomMembers::FindUser(quint64 uid, QSharedPointer<IQZRemoteUser>* out) const
{
    const auto it = m_members.find(uid);
    if (it == m_members.end() || !it->second) {
        return false;
    }
    if (out) {
        *out = it->second;
    }
    return true;
}

void RoomMembers::Clear()
{
    m_membersByRole.clear();
    m_filedRole.clear();
    m_members.clear();
    m_classRights.clear();
    m_studentHistory.clear();
}

bool RoomMembers::IsUserInRoom(quint64 uid) const
{
    return m_members.count(uid) > 0;
}

unsigned int RoomMembers::GetUserCount() const
{
    return static_cast<unsigned int>(m_members.size());
}

// Leaves out roles 64 to 176, both ends included, and kGuestStaff: 63 and 177 are counted, 64 and
// 176 are not.
unsigned int RoomMembers::GetUserCountWithoutCC() const
{
    unsigned int count = 0;
    for (IQZRemoteUser* member : GetAllUser()) {
        if (!member) {
            continue;
        }
        const int role = member->GetCourseRole();
        if ((role < 64 || role > 176) && role != roles::kGuestStaff) {
            ++count;
        }
    }
    return count;
}

// The raw pointers stay owned by the shared pointers in m_members, so don't keep them past a
// member's removal.
QVector<IQZRemoteUser*> RoomMembers::GetAllUser() const
{
    QVector<IQZRemoteUser*> all;
    all.reserve(static_cast<int>(m_members.size()));
    for (const auto& entry : m_members) {
        all.append(entry.second.data());
    }
    return all;
}

QVector<quint64> RoomMembers::GetAllUserUID() const
{
    QVector<quint64> all;
    all.reserve(static_cast<int>(m_members.size()));
    for (const auto& entry : m_members) {
        all.append(entry.first);
    }
    return all;
}

QString RoomMembers::GetUserNickName(quint64 uid) const
{
    const auto it = m_members.find(uid);
    if (it == m_members.end() || !it->second) {
        return QString();
    }
    return it->second->GetNickName();
}

bool RoomMembers::AddUserClassRight(quint64 uid, EClassUserRight right)
{
    m_classRights[uid] |= right;
    return true;
}

// Clears only the given bits: rights 5 without 4 leaves 1. The result is false only for a uid with
// no rights entry, not for a right that was not set.
bool RoomMembers::RemoveUserClassRight(quint64 uid, EClassUserRight right)
{
    const auto it = m_classRights.find(uid);
    if (it == m_classRights.end()) {
        return false;
    }
    it->second &= ~static_cast<unsigned long>(right);
    return true;
}

unsigned long RoomMembers::GetUserClassRight(quint64 uid) const
{
    const auto it = m_classRights.find(uid);
    return it == m_classRights.end() ? 0 : it->second;
}

// Answers by the role the member was filed under; a role changed on the object shows here only
// after another AddMember.
bool RoomMembers::IsCourseRole(quint64 uid, EUserRole role) const
{
    const auto it = m_membersByRole.find(role);
    return it != m_membersByRole.end() && it->second.count(uid) > 0;
}

bool RoomMembers::IsCourseRole(IQZRemoteUser* member, EUserRole role) const
{
    return member && IsCourseRole(member->GetUID(), role);
}

bool RoomMembers::IsCourseRoleInRoom(EUserRole role) const
{
    const auto it = m_membersByRole.find(role);
    return it != m_membersByRole.end() && !it->second.empty();
}
