/*
 * Checks how a ClassEnterMember record is read into a QZRemoteUser, how a QZRemoteUserObject adds
 * live state to it, and how QZRemoteUserList stores such members. Data runs from Entry through
 * Init and SetUserInfo to the getters and GetUserJson. Strategy nodes can change the features, so
 * a test that depends on them writes the nodes before it reads a record.
 */
#include "QZRemoteUser.h"
#include "helpers/RoomLog.h"
#include "helpers/RoomStrategy.h"
#include "imora/ClassEntryRecords.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Builds a record in which attr3 carries the role code, attr4 the device code and info the JSON
// text. The cast of uid to a signed type keeps its bits, so a value in the top byte survives.
ClassEnterMember Entry(quint64 uid, int roleCode, int deviceCode, const QString& userData)
{
    ClassEnterMember e;
    e.uid = static_cast<int64_t>(uid);
    e.name = L"Nick";
    e.attr3 = static_cast<int8_t>(roleCode);
    e.attr4 = static_cast<int8_t>(deviceCode);
    e.info = userData.toStdWString();
    return e;
}

QString Features(const QZRemoteUser& r)
{
    return QStringList(r.features.keys()).join(',');
}

class Members : public ::testing::Test
{
protected:
    // Waits after each test, so that HTTP work begun in one does not run on into the next.
    void TearDown() override { strategytest::WaitForHttpIdle(); }
};

TEST_F(Members, RecordsFromUserData)
{
    // Any node but VDDECORATION will do: with that one enabled, the videodress feature expected
    // below would be missing.
    WriteStrategyNodes({{"OTHER", R"({"enable":1})"}});
    // The top byte holds 5 and the low part 42. Rows without a usable role in their text expect
    // role 5, taken from that byte.
    const quint64 uid = (quint64(5) << 56) | 42;
    struct Case
    {
        const char* name;
        int roleCode;
        QString data;
        // What Init should return. An empty object counts as unread although it is valid JSON, and
        // so does an array.
        bool read;
        int role;
        // With no course role in the text it follows the role code: 0 gives 0, 1 and 3 give 1, and
        // 2 and 15 give -1.
        int courseRole;
        // Only the exact text "woman" gives 0. "Woman" and a missing entry both give 1.
        int sex;
        QString realName;
        QString features;
        quint64 version;
    };
    const Case cases[] = {
        {"courseRole 3 maps to 176", 1, R"({"user2":{"courseRole":3}})", true, 5, 176, 1, "", "", 0},
        {"unknown courseRole takes the role", 0, R"({"user2":{"courseRole":9}})", true, 5, 5, 1, "", "", 0},
        {"unknown courseRole takes the user role", 0, R"({"user":{"role":7},"user2":{"courseRole":9}})", true,
         7, 7, 1, "", "", 0},
        {"courseRole2 wins even at -1", 0, R"({"user2":{"courseRole2":-1,"courseRole":2}})", true, 5, -1, 1,
         "", "", 0},
        {"courseRole2 as text", 0, R"({"user2":{"courseRole2":"64"}})", true, 5, 64, 1, "", "", 0},
        {"role -1 keeps the uid's", 3, R"({"user":{"role":-1}})", true, 5, 1, 1, "", "", 0},
        {"role code 2 without user2", 2, R"({"x":1})", true, 5, -1, 1, "", "", 0},
        {"role code 15 without user2", 15, R"({"x":1})", true, 5, -1, 1, "", "", 0},
        {"woman, names, null image", 0, R"({"user":{"sex":"woman","real_name":"R","smallimage":null}})", true,
         5, 0, 0, "R", "", 0},
        {"sex other text", 0, R"({"user":{"sex":"Woman"}})", true, 5, 0, 1, "", "", 0},
        {"features", 0,
         R"({"featrues":["b","a","",3],"support_changebook":"1","support_emoji":1,"support_videodress":"1",)"
         R"("support_video_zoomout":"1","support_1v1h5book":"0","support_1v1_video_wall":"1"})",
         true, 5, 0, 1, "", "1v1_video_wall,a,b,changebook,video_zoomout,videodress", 0},
        {"version", 0, R"({"qz_version":"1.2.3.4"})", true, 5, 0, 1, "", "", 0x0001000200030004ull},
        {"bad version", 0, R"({"qz_version":"1.2"})", true, 5, 0, 1, "", "", 0},
        {"array is no object", 1, R"([1,2])", false, 5, 1, 1, "", "", 0},
        {"empty object", 1, R"({})", false, 5, 1, 1, "", "", 0},
        {"not JSON", 0, R"({"user":)", false, 5, 0, 1, "", "", 0},
        {"empty text", 0, "", false, 5, 0, 1, "", "", 0},
    };
    RoomLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClassEnterMember e = Entry(uid, c.roleCode, 16, c.data);
        QZRemoteUser r;
        log.Mark();
        EXPECT_EQ(r.Init(&e), c.read);
        EXPECT_EQ(r.uid, uid);
        EXPECT_EQ(r.nickName, "Nick");
        EXPECT_EQ(r.deviceType, 300);
        EXPECT_EQ(r.role, c.role);
        EXPECT_EQ(r.courseRole, c.courseRole);
        EXPECT_EQ(r.sex, c.sex);
        EXPECT_EQ(r.realName, c.realName);
        EXPECT_EQ(Features(r), c.features);
        QZRemoteUserObject member;
        member.SetUserInfo(&r);
        EXPECT_EQ(member.GetClientVersion(), c.version);
        EXPECT_EQ(r.userData, c.read ? c.data : QString());
        // Unreadable text leaves userData empty and is quoted in a single line. A record that was
        // read writes nothing.
        EXPECT_EQ(log.Since(),
                  c.read ? QStringList()
                         : QStringList{"QZRemoteUser::Init|CQZRemoteUser::Init static json err :" + c.data});
    }
    QZRemoteUser untouched;
    untouched.nickName = "keep";
    EXPECT_FALSE(untouched.Init(nullptr));
    EXPECT_EQ(untouched.nickName, "keep");
}

// Both entries have the text "1" and would count, but the enabled node takes videodress out and
// leaves emoji alone.
TEST_F(Members, DecorationNodeSwitchesTheVideoDressFeatureOff)
{
    WriteStrategyNodes({{"VDDECORATION", R"({"enable":1})"}});
    const ClassEnterMember e = Entry(1, 0, 1, R"({"support_videodress":"1","support_emoji":"1"})");
    QZRemoteUser r(&e);
    EXPECT_EQ(Features(r), "emoji");
}

TEST_F(Members, DeviceCodesMapToTypes)
{
    // The index is the device code, so code 4 gives 201 and code 16 gives 300. Codes 12 and 13
    // give 0, as does one beyond the table such as 200.
    const int expected[17] = {0, 1, 101, 102, 201, 400, 401, 700, 601, 602, 501, 502, 0, 0, 801, 800, 300};
    for (int code = 0; code <= 16; ++code) {
        EXPECT_EQ(QZRemoteUser::MapDeviceType(static_cast<quint8>(code)), expected[code]) << code;
    }
    EXPECT_EQ(QZRemoteUser::MapDeviceType(200), 0);
}

TEST_F(Members, LiveStateRightsHandsJsonAndImage)
{
    const ClassEnterMember e = Entry((quint64(1) << 56) | 9, 1, 4, R"({"a":1,"dynamic":"old"})");
    QZRemoteUser r(&e);
    auto member = QSharedPointer<QZRemoteUserObject>::create();
    member->SetUserInfo(&r);
    EXPECT_EQ(member->GetRelID(), 9u);
    // The first argument sets bits and the second clears them, and a bit in both ends up set. From
    // 0x01, setting 0x0A gives 0x0B, and clearing 0x08 then leaves 0x03.
    member->ChangeRight(0x01, 0x01);
    EXPECT_EQ(member->GetRight(), 0x01u);
    member->ChangeRight(0x0A, 0);
    member->ChangeRight(0, 0x08);
    EXPECT_EQ(member->GetRight(), 0x03u);
    member->SetHandState(HAND_STATE_ON_MIC);
    member->SetHandState(HAND_STATE_DOWN);
    member->SetHandState(HAND_STATE_ON_MIC);
    EXPECT_EQ(member->GetHandState(), HAND_STATE_ON_MIC);
    // Two changes to HAND_STATE_ON_MIC count as two, and the HAND_STATE_DOWN between them adds
    // nothing.
    EXPECT_EQ(member->GetHandUpCount(), 2);
    EXPECT_TRUE(member->HasRaisedHand());
    EXPECT_FALSE(member->HasFeature(""));
    EXPECT_FALSE(member->HasFeatureEx("x"));

    QTemporaryDir dir;
    const QString image = dir.filePath("face.png");
    // A path without a file is not taken over, so the first JSON has an empty localimage. The
    // empty file made next is enough for the same path to be accepted.
    member->SetLocalImage(image); // no such file yet
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString first = member->GetUserJson(1);
    member->SetLocalImage(image);
    member->SetHandState(HAND_STATE_RAISED);
    const QJsonObject second = QJsonDocument::fromJson(member->GetUserJson(1).toUtf8()).object();
    EXPECT_EQ(QJsonDocument::fromJson(first.toUtf8()).object()["dynamic"].toObject()["localimage"].toString(),
              "");
    EXPECT_EQ(second["a"].toInt(), 1);
    // The text "old" under dynamic is replaced by the live values, while "a" stays. Device 201
    // comes from device code 4, and right 3 from the changes above.
    EXPECT_EQ(
        second["dynamic"].toObject(),
        (QJsonObject{{"localimage", image}, {"device", 201}, {"handstate", 1}, {"right", 3}, {"online", 1}}));
    // Mode 0 returns the text as it arrived, without live state, and mode 2 returns nothing.
    EXPECT_EQ(member->GetUserJson(0), R"({"a":1,"dynamic":"old"})");
    EXPECT_EQ(member->GetUserJson(2), "");

    const ClassEnterMember bad = Entry(2, 0, 1, "nope");
    QZRemoteUser badRecord(&bad);
    QZRemoteUserObject badMember;
    badMember.SetUserInfo(&badRecord);
    EXPECT_EQ(badMember.GetUserJson(1), "{}");
    badMember.SetUserInfo(nullptr);
    EXPECT_EQ(badMember.GetUID(), 0u);
    EXPECT_EQ(badMember.GetRole(), -1);
}

QSharedPointer<IQZRemoteUser> Member(quint64 uid)
{
    QZRemoteUser r;
    r.uid = uid;
    auto m = QSharedPointer<QZRemoteUserObject>::create();
    m->SetUserInfo(&r);
    return m;
}

TEST_F(Members, ListKeepsInsertionOrderAndLeavesOutsUntouchedOnFailure)
{
    QZRemoteUserList list;
    EXPECT_FALSE(list.AddUser({}));
    for (quint64 uid : {30, 10, 20}) {
        EXPECT_TRUE(list.AddUser(Member(uid)));
    }
    auto replacement = Member(10);
    EXPECT_TRUE(list.AddUser(replacement)); // replaced in place
    // Starts at -1, so a GetCount that wrote nothing would not pass for a result.
    qint32 count = -1;
    list.GetCount(&count);
    list.GetCount(nullptr);
    EXPECT_EQ(count, 3);
    QList<quint64> order;
    for (quint32 i = 0; i < 3; ++i) {
        QSharedPointer<IQZRemoteUser> u;
        ASSERT_TRUE(list.GetUserAt(i, u));
        order << u->GetUID();
    }
    // Uid 10 is still in the middle: adding it again exchanged the object and neither moved nor
    // doubled the entry.
    EXPECT_EQ(order, (QList<quint64>{30, 10, 20}));
    QSharedPointer<IQZRemoteUser> found;
    ASSERT_TRUE(list.FindUser(10, found));
    EXPECT_EQ(found, replacement);

    QSharedPointer<IQZRemoteUser> keep = Member(99);
    // The out value starts as a known member, so a failed lookup that cleared or changed it would
    // show.
    QSharedPointer<IQZRemoteUser> out = keep;
    EXPECT_FALSE(list.GetUserAt(3, out));
    EXPECT_FALSE(list.FindUser(5, out));
    EXPECT_FALSE(list.UpdateUser(5, Member(5)));
    EXPECT_FALSE(list.RemoveUser(5));
    EXPECT_EQ(out, keep);

    // The entry found under 30 now holds a member with uid 31 and keeps its place. With 10
    // removed, index 1 is uid 20.
    EXPECT_TRUE(list.UpdateUser(30, Member(31)));
    EXPECT_TRUE(list.RemoveUser(10));
    list.GetCount(&count);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(list.GetUserAt(1, out));
    EXPECT_EQ(out->GetUID(), 20u);
    list.Clear();
    list.GetCount(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(Members, ConcurrentAddAndFind)
{
    QZRemoteUserList list;
    constexpr int kPerThread = 500;
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Gives the threads separate ranges, 0 to 499, 500 to 999 and 1000 to 1499. No
                // thread replaces another's member, so each must find the one it has just added,
                // and the total must be 1500.
                const quint64 uid = quint64(t) * kPerThread + i;
                list.AddUser(Member(uid));
                QSharedPointer<IQZRemoteUser> u;
                if (!list.FindUser(uid, u) || u->GetUID() != uid) {
                    ++misses;
                }
                qint32 n = 0;
                list.GetCount(&n);
                // Reads near the end of the list while other threads add to it. The result is not
                // checked, as another thread's member may be there.
                list.GetUserAt(static_cast<quint32>(n - 1), u);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(misses.load(), 0);
    qint32 count = 0;
    list.GetCount(&count);
    EXPECT_EQ(count, 3 * kPerThread);
}

} // namespace
