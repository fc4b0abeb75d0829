#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/QZUIRoomExport.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <map>
#include <vector>

// Class-right bits the room kinds set per member.
enum EClassUserRight : unsigned long
{
    CLASS_USER_RIGHT_MIC = 1,
    CLASS_USER_RIGHT_VIDEO = 2,
};

// The room's own list of the members present, kept on the interface side:
// members by uid and by course role, every student uid that was ever
// present, and class-right bits per uid (independent of presence).
//
// A member is filed under the course role it had when it was added and is
// taken out of that same role when it leaves, whatever its role says by
// then.
//
// Threads: GUI thread only, no lock.
class QZUIROOM_API RoomMembers
{
public:
    using MemberMap = std::map<quint64, QSharedPointer<IQZRemoteUser>>;

    RoomMembers() = default;
    RoomMembers(const RoomMembers&) = default;
    RoomMembers& operator=(const RoomMembers&) = default;

    // False for a null member.
    bool AddMember(QSharedPointer<IQZRemoteUser> member);
    bool DelMember(QSharedPointer<IQZRemoteUser> member);
    bool FindUser(quint64 uid, QSharedPointer<IQZRemoteUser>* out) const;
    void Clear();

    bool IsUserInRoom(quint64 uid) const;
    unsigned int GetUserCount() const;
    // Leaves out course consultants, assistants and the roles between them
    // (64 to 176), and role 16.
    unsigned int GetUserCountWithoutCC() const;
    QVector<IQZRemoteUser*> GetAllUser() const;
    QVector<quint64> GetAllUserUID() const;
    std::vector<quint64> GetAllHistoryStuId() const { return m_studentHistory; }
    QString GetUserNickName(quint64 uid) const;

    bool AddUserClassRight(quint64 uid, EClassUserRight right);
    bool RemoveUserClassRight(quint64 uid, EClassUserRight right);
    unsigned long GetUserClassRight(quint64 uid) const;

    bool IsCourseRole(quint64 uid, EUserRole role) const;
    // False for a null member.
    bool IsCourseRole(IQZRemoteUser* member, EUserRole role) const;
    bool IsCourseRoleInRoom(EUserRole role) const;

private:
    static bool AddUIDMapItem(const QSharedPointer<IQZRemoteUser>& member, MemberMap& map);
    static bool DelUIDMapItem(quint64 uid, MemberMap& map);
    static bool AddCourseRoleMapItem(EUserRole role, const MemberMap& members,
                                     std::map<EUserRole, MemberMap>& byRole);
    static bool DelCourseRoleMapItem(EUserRole role, std::map<EUserRole, MemberMap>& byRole);
    static bool FindCourseRoleMapItem(EUserRole role, MemberMap** out,
                                      std::map<EUserRole, MemberMap>& byRole);
    // Takes the uid out of the role it is filed under; the role's entry
    // goes with its last member.
    bool Unfile(quint64 uid);

    MemberMap m_members;
    std::map<EUserRole, MemberMap> m_membersByRole;
    std::vector<quint64> m_studentHistory;
    std::map<quint64, unsigned long> m_classRights;
    // The role each present uid is filed under.
    std::map<quint64, EUserRole> m_filedRole;
};
