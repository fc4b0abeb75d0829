/*
 * These tests pin down the bookkeeping of RoomMembers: who is present, who has which role, which
 * students have ever been in, and which class rights a uid holds. Presence and roles follow
 * AddMember and DelMember, while the history and the rights outlast a departure and go only with
 * Clear. Member objects are shared and their role can change while they are listed, so removal
 * must not rely on the role the record shows at that moment.
 */
#include "helpers/RoomRecords.h"
#include "room_ui/RoomMembers.h"

#include <gtest/gtest.h>

namespace {

TEST(RoomMembersTest, PresenceHistoryRolesAndCounts)
{
    RoomMembers members;
    EXPECT_FALSE(members.AddMember(nullptr));
    EXPECT_FALSE(members.DelMember(nullptr));
    // The cast gives the null a pointer type, which selects the raw pointer overload over the uid
    // one used further down.
    EXPECT_FALSE(members.IsCourseRole(static_cast<IQZRemoteUser*>(nullptr), static_cast<EUserRole>(5)));

    // Arrival out of uid order; the same uid twice keeps one member (the later object).
    const auto student = Member(30, 5, "s1");
    ASSERT_TRUE(members.AddMember(student));
    ASSERT_TRUE(members.AddMember(Member(10, 1, "teacher")));
    ASSERT_TRUE(members.AddMember(Member(30, 5, "s1 again")));
    ASSERT_TRUE(members.AddMember(Member(20, 64, "cc")));
    EXPECT_EQ(members.GetUserCount(), 3u);
    // Uids come back ascending, although they were added as 30, 10, 30, 20.
    EXPECT_EQ(members.GetAllUserUID(), (QVector<quint64>{10, 20, 30}));
    EXPECT_EQ(members.GetUserNickName(30), QStringLiteral("s1 again"));
    EXPECT_EQ(members.GetUserNickName(99), QString());
    // Of the three members only uid 30, with role 5, enters the history; roles 1 and 64 do not.
    EXPECT_EQ(members.GetAllHistoryStuId(), (std::vector<quint64>{30}));
    QSharedPointer<IQZRemoteUser> found;
    EXPECT_TRUE(members.FindUser(10, &found));
    EXPECT_EQ(found->GetUID(), 10u);
    EXPECT_FALSE(members.FindUser(11, &found));

    // The student leaves and comes back: listed once in the history, also after leaving.
    EXPECT_TRUE(members.DelMember(student));
    EXPECT_FALSE(members.IsUserInRoom(30));
    EXPECT_EQ(members.GetAllHistoryStuId(), (std::vector<quint64>{30}));
    members.AddMember(student);
    EXPECT_EQ(members.GetAllHistoryStuId(), (std::vector<quint64>{30}));

    // The last consultant leaves: the role has no entry any more.
    EXPECT_TRUE(members.IsCourseRoleInRoom(static_cast<EUserRole>(64)));
    members.DelMember(Member(20, 64));
    EXPECT_FALSE(members.IsCourseRoleInRoom(static_cast<EUserRole>(64)));
    EXPECT_FALSE(members.IsCourseRole(20, static_cast<EUserRole>(64)));
    EXPECT_TRUE(members.IsCourseRole(10, static_cast<EUserRole>(1)));
}

TEST(RoomMembersTest, CountWithoutConsultantsSkipsRolesSixtyFourToOneSeventySixAndSixteen)
{
    RoomMembers members;
    quint64 uid = 1;
    for (int role : {0, 16, 64, 65, 176, 177}) {
        members.AddMember(Member(uid++, role));
    }
    // Only roles 0 and 177 count, just outside the skipped range; 16, 64, 65 and 176 are left out,
    // so 6 - 4 = 2.
    EXPECT_EQ(members.GetUserCountWithoutCC(), 2u);
    EXPECT_EQ(members.GetUserCount(), 6u);
}

TEST(RoomMembersTest, ClassRightsIndependentOfPresence)
{
    RoomMembers members;
    EXPECT_TRUE(members.AddUserClassRight(7, CLASS_USER_RIGHT_MIC));
    EXPECT_TRUE(members.AddUserClassRight(7, CLASS_USER_RIGHT_VIDEO));
    // Rights combine as bits: both together give 3, and taking the microphone away leaves 2 for
    // video.
    EXPECT_EQ(members.GetUserClassRight(7), 3u);
    EXPECT_TRUE(members.RemoveUserClassRight(7, CLASS_USER_RIGHT_MIC));
    EXPECT_EQ(members.GetUserClassRight(7), 2u);
    // Removing a right from a uid that has none reports false, and its rights still read as 0.
    EXPECT_FALSE(members.RemoveUserClassRight(8, CLASS_USER_RIGHT_MIC));
    EXPECT_EQ(members.GetUserClassRight(8), 0u);
    members.AddMember(Member(7, 5));
    members.DelMember(Member(7, 5));
    EXPECT_EQ(members.GetUserClassRight(7), 2u);
    members.Clear();
    EXPECT_EQ(members.GetUserClassRight(7), 0u);
    EXPECT_TRUE(members.GetAllHistoryStuId().empty());
}

TEST(RoomMembersTest, RoleChangeBetweenAddAndRemoveLeavesNoTrace)
{
    RoomMembers members;
    // The raw pointer is kept only to change the role later; the shared pointer on the next line
    // owns the object.
    auto* raw = new TestMember(40, 64);
    const QSharedPointer<IQZRemoteUser> member(raw);
    members.AddMember(member);
    raw->role = 5; // the room service updated the record
    // The member was filed under 64 but its record now says 5, so a lookup by current role would
    // leave a stale entry under 64.
    EXPECT_TRUE(members.DelMember(member));
    EXPECT_FALSE(members.IsCourseRoleInRoom(static_cast<EUserRole>(64)));
    EXPECT_FALSE(members.IsCourseRole(40, static_cast<EUserRole>(64)));
    EXPECT_FALSE(members.IsUserInRoom(40));

    // Added again under the new role, it moves there.
    raw->role = 64;
    members.AddMember(member);
    raw->role = 1;
    // Adding again without a removal must also clear the entry under 64, or the uid would be
    // listed under two roles.
    members.AddMember(member);
    EXPECT_FALSE(members.IsCourseRoleInRoom(static_cast<EUserRole>(64)));
    EXPECT_TRUE(members.IsCourseRole(40, static_cast<EUserRole>(1)));
}

} // namespace
