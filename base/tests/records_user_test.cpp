// The signed-in user record: both input forms of the login reply, the uid
// packing, the user JSON text and the failures that keep earlier fields.
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "records/QZUser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QJsonObject TeacherReply()
{
    return QJsonObject{{"loginName", "lin@school"},
                       {"pwdToken", "pwd-1"},
                       {"ssoToken", "sso-1"},
                       {"user_occup", "maths"},
                       {"tea_group", "7"},
                       {"is_buy", "1"},
                       {"nickName", "Lin"},
                       {"userImg", "img.png"},
                       {"type", "tea"},
                       {"chatToken", "chat-1"},
                       {"relId", "10001"},
                       {"roleStyle", 1},
                       {"occup", 0},
                       {"real_name", "Lin Mei"},
                       {"customerType", 3},
                       {"sex", "WOMAN"},
                       {"accent_switch", 1}};
}

QJsonObject JsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

class StudyCenterScope
{
public:
    StudyCenterScope() { DataProvider::GetInstance()->SetStudyCenter(true); }
    ~StudyCenterScope() { DataProvider::GetInstance()->SetStudyCenter(false); }
};

TEST(RecordsUser, TeacherFormFillsEveryField)
{
    QZUser user;
    ASSERT_TRUE(user.ParseUserInfo(TeacherReply()));
    EXPECT_EQ(user.GetLoginName(), "lin@school");
    EXPECT_EQ(user.GetSsoToken(), "sso-1");
    EXPECT_EQ(user.GetChatToken(), "chat-1");
    EXPECT_EQ(user.GetUserOccup(), "maths");
    EXPECT_EQ(user.GetTeaGroup(), "7");
    EXPECT_TRUE(user.IsBuy());
    EXPECT_EQ(user.GetNickName(), "Lin");
    EXPECT_EQ(user.GetRealName(), "Lin Mei");
    EXPECT_EQ(user.GetType(), "tea");
    EXPECT_EQ(user.GetRelId(), 10001u);
    EXPECT_EQ(user.GetRoleStyle(), 1);
    EXPECT_EQ(user.GetUID(), (quint64(1) << 56) | 10001u);
    EXPECT_EQ(user.GetOccup(), 1); // 0 counts as 1
    EXPECT_EQ(user.GetIntValue(1), 3);
    EXPECT_EQ(user.GetSex(), 0);
    EXPECT_EQ(user.GetAccentSwitch(), 1);
    EXPECT_EQ(user.GetUserType(), 1);
    EXPECT_TRUE(user.GetHeadImg().isEmpty());
    EXPECT_TRUE(ConfigManager::GetInstance()->IsTeacherRole());
}

// uid = (role << 56) | relId for every role the product knows, with the
// user kind and the user JSON text that follow from it.
TEST(RecordsUser, UidPackingAndKindForEveryRole)
{
    struct Case
    {
        int role;
        int kind;
    };
    const Case cases[] = {{-1, 0}, {0, 2},  {1, 1},  {2, 0},  {3, 0},   {4, 1},   {5, 1},   {6, 1},
                          {7, 1},  {48, 4}, {64, 5}, {65, 6}, {125, 2}, {126, 1}, {224, 4}, {240, 3}};
    for (const Case& c : cases) {
        QZUser user;
        QJsonObject reply = TeacherReply();
        reply["roleStyle"] = c.role;
        reply["relId"] = 5;
        ASSERT_TRUE(user.ParseUserInfo(reply)) << c.role;
        const quint64 uid = (static_cast<quint64>(static_cast<qint64>(c.role)) << 56) | 5u;
        EXPECT_EQ(user.GetUID(), uid) << c.role;
        EXPECT_EQ(user.GetUID() >> 56, quint64(c.role) & 0xFF) << c.role;
        EXPECT_EQ(user.GetUserType(), c.kind) << c.role;
        const QJsonObject json = JsonOf(user.GetUserInfoJson());
        EXPECT_EQ(json.value("uid").toString(), QString::number(uid)) << c.role;
        EXPECT_EQ(json.value("role").toString(), QString::number(c.role)) << c.role;
        EXPECT_EQ(json.value("isB2s").toString(), "0");
        EXPECT_EQ(json.value("nickName").toString(), "Lin");
        EXPECT_EQ(json.value("real_name").toString(), "Lin"); // the nick name, not the full name
    }
    EXPECT_EQ(QZUser::MakeUid(224, 5), 224 * (quint64(1) << 56) + 5);
}

TEST(RecordsUser, MissingOrWrongRequiredKeyKeepsWhatCameBefore)
{
    const char* required[] = {"nickName", "userImg", "type", "chatToken", "relId", "roleStyle"};
    for (const char* key : required) {
        QZUser user;
        ASSERT_TRUE(user.ParseUserInfo(TeacherReply()));
        const quint64 uid = user.GetUID();
        const QString json = user.GetUserInfoJson();
        QJsonObject reply = TeacherReply();
        reply["relId"] = 20002;
        reply.remove(key);
        EXPECT_FALSE(user.ParseUserInfo(reply)) << key;
        EXPECT_EQ(user.GetUID(), uid) << key;
        EXPECT_EQ(user.GetUserInfoJson(), json) << key;
    }

    // Without chatToken: names, image and type are stored, ids are not.
    QZUser user;
    QJsonObject reply = TeacherReply();
    reply.remove("chatToken");
    reply["relId"] = 42;
    EXPECT_FALSE(user.ParseUserInfo(reply));
    EXPECT_EQ(user.GetNickName(), "Lin");
    EXPECT_EQ(user.GetType(), "tea");
    EXPECT_EQ(user.GetRelId(), 0u);
    EXPECT_EQ(user.GetRoleStyle(), -1);

    // A number where a text is required is a wrong type.
    reply = TeacherReply();
    reply["nickName"] = 7;
    EXPECT_FALSE(QZUser().ParseUserInfo(reply));
    EXPECT_FALSE(QZUser().ParseUserInfo(QJsonObject()));
}

TEST(RecordsUser, AdminFlagOnlyForStudentRoles)
{
    struct Case
    {
        int role;
        const char* adminType;
        int admin;
    };
    const Case cases[] = {{0, "ADMIN", 1}, {125, "admin", 1}, {1, "admin", 0}, {0, "superadmin", 0}};
    for (const Case& c : cases) {
        QZUser user;
        QJsonObject reply = TeacherReply();
        reply["roleStyle"] = c.role;
        reply["adminType"] = c.adminType;
        ASSERT_TRUE(user.ParseUserInfo(reply));
        EXPECT_EQ(user.GetIntValue(4), c.admin) << c.role << c.adminType;
        EXPECT_EQ(user.GetIntValue(99), 0);
    }
}

TEST(RecordsUser, SexAndOccupRules)
{
    QZUser user;
    QJsonObject reply = TeacherReply();
    reply["sex"] = "Man";
    reply["occup"] = 4;
    ASSERT_TRUE(user.ParseUserInfo(reply));
    EXPECT_EQ(user.GetSex(), 1);
    EXPECT_EQ(user.GetOccup(), 4);
    reply.remove("sex");
    reply.remove("occup");
    ASSERT_TRUE(user.ParseUserInfo(reply));
    EXPECT_EQ(user.GetSex(), 1); // unchanged
    EXPECT_EQ(user.GetOccup(), 1);
}

TEST(RecordsUser, StudentForm)
{
    StudyCenterScope studyCenter;
    QZUser user;
    const QJsonObject reply{{"loginName", "tom"}, {"pwdToken", "pwd"}, {"userId", 20001},
                            {"nickName", "Tom"},  {"isBuy", "Buy"},    {"chatToken", "chat"}};
    ASSERT_TRUE(user.ParseUserInfo(reply));
    EXPECT_EQ(user.GetRelId(), 20001u);
    EXPECT_EQ(user.GetRoleStyle(), 0);
    EXPECT_EQ(user.GetUID(), 20001u);
    EXPECT_EQ(user.GetRealName(), "Tom");
    EXPECT_FALSE(user.IsBuy());
    EXPECT_EQ(user.GetIntValue(1), 2);
    EXPECT_EQ(user.GetSsoToken(), "chat");
    EXPECT_EQ(user.GetChatToken(), "chat");
    EXPECT_EQ(user.GetOccup(), 0);
    EXPECT_EQ(user.GetUserType(), 2);

    QJsonObject bought = reply;
    bought["isBuy"] = "buy";
    bought["group"] = 3;
    ASSERT_TRUE(user.ParseUserInfo(bought));
    EXPECT_TRUE(user.IsBuy());
    EXPECT_EQ(user.GetIntValue(1), 1);
    EXPECT_EQ(user.GetOccup(), 3);

    user.Reset();
    EXPECT_EQ(user.GetType(), "stu");
}

TEST(RecordsUser, ResetAndNickName)
{
    QZUser user;
    ASSERT_TRUE(user.ParseUserInfo(TeacherReply()));
    user.SetNickName("Mei");
    const QJsonObject json = JsonOf(user.GetUserInfoJson());
    EXPECT_EQ(json.value("nickName").toString(), "Mei");
    EXPECT_EQ(json.value("real_name").toString(), "Mei");
    user.SetIsBuy(false);
    EXPECT_EQ(user.GetIntValue(1), 2);

    user.Reset();
    EXPECT_EQ(user.GetUID(), 0u);
    EXPECT_EQ(user.GetRoleStyle(), -1);
    EXPECT_EQ(user.GetType(), "tea");
    EXPECT_EQ(user.GetTeaGroup(), "0");
    EXPECT_EQ(user.GetSex(), 1);
    EXPECT_TRUE(user.GetUserInfoJson().isEmpty());
    EXPECT_EQ(user.GetAccentSwitch(), 1); // kept
    user.ResetAccentSwitch();
    EXPECT_EQ(user.GetAccentSwitch(), 0);
}

} // namespace
