/*
 * Provides in-memory user, course, context and member records whose answers come from public
 * fields or setters, so a test puts a room into a given state without a sign-in or a server. A
 * test fills a TestUser and a TestCourse, passes their pointers to a TestContext, and swaps in a
 * fake room service through UseRoomService. Getters read the fields at the time of the call, so a
 * later change to a field shows in the next answer. Many interface setters are empty, so code
 * under test cannot alter these records through them.
 */
#pragma once

#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room_ui/RoomContext.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// The signed-in user: role style, user type, the type text and the
// administrator flag (value 4).
class TestUser : public IQZUser
{
public:
    // Bit 56 is set above the number 1001, so the full uid and the related id differ: GetUID()
    // answers 72057594037928937, while GetRelId() masks off the top 8 bits and answers 1001. Code
    // that mixes up the two ids fails a comparison here.
    quint64 uid = (quint64(1) << 56) | 1001;
    int roleStyle = 0;
    int admin = 0;
    int userType = 0;
    QString type;
    QString chatToken;
    QString ssoToken;

    bool ParseUserInfo(const QJsonObject&) override { return false; }
    quint64 GetRelId() const override { return uid & 0x00FFFFFFFFFFFFFFull; }
    quint64 GetUID() const override { return uid; }
    QString GetLoginName() const override { return {}; }
    QString GetNickName() const override { return QStringLiteral("me"); }
    void SetNickName(QString) override {}
    QString GetRealName() const override { return {}; }
    int GetSex() const override { return 1; }
    QString GetHeadImg() const override { return {}; }
    int GetRoleStyle() const override { return roleStyle; }
    int GetUserType() const override { return userType; }
    int GetOccup() const override { return 0; }
    void Reset() override {}
    QString GetType() const override { return type; }
    QString GetChatToken() const override { return chatToken; }
    QString GetSsoToken() const override { return ssoToken; }
    QString GetUserOccup() const override { return {}; }
    QString GetTeaGroup() const override { return {}; }
    bool IsBuy() const override { return false; }
    QString GetUserInfoJson() const override { return {}; }
    void SetIsBuy(bool) override {}
    int GetAccentSwitch() const override { return 0; }
    void ResetAccentSwitch() override {}
    // Only kind 4 has a value behind it; the others answer 0.
    int GetIntValue(int kind) const override { return kind == 4 ? admin : 0; }
};

// A course record whose style, extensions and values a test sets.
class TestCourse final : public QZCourse
{
public:
    int style = 0;
    quint64 id = 4242;
    int typeEx = 0;
    // The cast in GetSubCourseType passes -1 on unchanged, so a test that needs a certain subtype
    // has to set it.
    int subType = -1;
    bool h5 = false;
    // Key 10003 starts at -1, while a key not in the map answers 0. Replacing the whole map drops
    // that entry and turns its answer into 0; use ints[key] = value to keep it.
    QMap<unsigned, int> ints{{10003, -1}};
    QMap<unsigned, quint64> int64s;
    QMap<unsigned, QString> texts;

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // Built from style and id together, so changing either one after the key has been stored
    // somewhere makes a later lookup by key miss.
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetCourseTypeEx() const override { return typeEx; }
    ECourseSubType GetSubCourseType() const override { return static_cast<ECourseSubType>(subType); }
    bool IsH5ClassRoom() const override { return h5; }
    int GetIntValue(unsigned key) const override { return ints.value(key, 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    QString GetStringValue(unsigned key) const override { return texts.value(key); }
    void SetDemoClassRoom(bool demo) { m_isDemoClass = demo; }
    void SetRoomType(int type) { m_roomType = type; }
    // The three values are stored as given, with no check that start comes before end.
    void SetTimes(qint64 start, qint64 end, qint64 classEnd)
    {
        m_startTime = start;
        m_endTime = end;
        m_classEndTime = classEnd;
    }
};

// A room context the way a room kind makes one (its constructor is
// protected), with the room service object the library creates.
class TestContext final : public RoomContext
{
public:
    TestContext(IQZCourse* course, const IQZUser* user, QWidget* main = nullptr)
        : RoomContext(course, user, main, nullptr)
    {
    }
    // A room dialog reads its context up to its own destructor: a fixture
    // that replaces or drops the context first has it read freed memory,
    // which only a sanitizer build would see.
    ~TestContext() override
    {
        // This runs before RoomContext's own destructor, so the widget pointer can still be read.
        // qFatal ends the whole test program, not just the current test.
        if (GetRoomWidget() != nullptr) {
            qFatal("a room dialog outlives the room context it reads: drop the dialog first");
        }
    }
    // The pointer is moved on into the context. A test that wants to read a fake's records later
    // keeps its own shared pointer, or a copy of RecordingRoomService's calls.
    void UseRoomService(std::shared_ptr<IServiceQZRoom> service) { ReplaceServiceQZRoom(std::move(service)); }
    void SetCanKick(bool can) { m_canKick = can; }
    void SetCanBlockChat(bool can) { m_canBlockChat = can; }
};

// A room member as the room service hands them out.
class TestMember final : public IQZRemoteUser
{
public:
    TestMember(quint64 id, int courseRole, QString nick = {})
        : uid(id), role(courseRole), name(std::move(nick))
    {
    }

    quint64 uid = 0;
    int role = 0;
    QString name;
    QStringList features;
    // ChangeRight is empty, so this changes only when the test assigns it.
    quint32 right = 0;

    void SetUserInfo(const QZRemoteUser*) override {}
    USERID GetUID() override { return uid; }
    int GetRole() override { return role; }
    EUserRole GetCourseRole() override { return static_cast<EUserRole>(role); }
    int GetSex() override { return 0; }
    QString GetNickName() override { return name; }
    QString GetRealName() override { return {}; }
    QString GetSmallImage() override { return {}; }
    int GetDeviceType() override { return 0; }
    quint64 GetClientVersion() override { return 0; }
    quint32 GetRight() override { return right; }
    EHandState GetHandState() override { return HAND_STATE_DOWN; }
    QString GetUserJson(int) override { return {}; }
    // Answers the full uid without the mask TestUser applies: for (1 << 56) | 1001 it gives the
    // whole number, not 1001.
    quint64 GetRelID() override { return uid; }
    // Matches a whole entry, case included. HasFeatureEx ignores this list and answers false.
    bool HasFeature(const QString& feature) override { return features.contains(feature); }
    bool HasFeatureEx(const QString&) override { return false; }
    void ChangeRight(quint32, quint32) override {}
    void SetHandState(EHandState) override {}
    void SetLocalImage(const QString&) override {}
    bool HasRaisedHand() override { return false; }
    int GetHandUpCount() override { return 0; }
};

// Features have no constructor argument, so they are set while the pointer is still a TestMember.
// The result exposes only IQZRemoteUser; a test that wants to change right or name later should
// create the TestMember itself.
inline QSharedPointer<IQZRemoteUser> Member(quint64 uid, int role, const QString& nick = {},
                                            const QStringList& features = {})
{
    auto* member = new TestMember(uid, role, nick);
    member->features = features;
    return QSharedPointer<IQZRemoteUser>(member);
}
