/*
 * Builds a one-to-N room in a test from a fake course, a fake user and a room service that only
 * writes down what it is asked. Room makes the context in its constructor; MakeDialog then creates
 * the areas and the dialog, InitAreas starts them, and the destructor takes them down in the
 * opposite direction. A test reads the recorded calls through the service pointer and feeds
 * members in through ListOf, so it can drive the real areas and check what they asked of the
 * service.
 */
#pragma once

#include "RoomContext1VN.h"
#include "RoomDelegates1VN.h"
#include "RoomDialog1VN.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <vector>

namespace room1vntest {

// Runs the event loop until done() holds or the time is up.
template <typename Fn> bool WaitUntil(Fn done, int timeoutMs = 5000)
{
    return testsupport::WaitFor(done, timeoutMs);
}

// Bare ids: a test that needs a writer with a role in its top byte adds it itself, as in (1 << 56)
// | 10001, and that value no longer equals kTeacher.
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20003;

// A room service that records the video calls and the chat rights and
// answers the forbid states a test sets.
class Service final : public NullRoomService
{
public:
    // Calls in the order they came, with flags as 1 or 0: EnableSendText(20003, true) is kept as
    // "EnableSendText(20003,1)". Tests match the text, so its format and argument order matter.
    QStringList calls;
    // Read afresh on each query, so a test can change the answer while the room is running.
    bool forbidAll = false;
    bool forbidMe = false;
    void EnableSendText(USERID uid, bool enable) override
    {
        calls << QStringLiteral("EnableSendText(%1,%2)").arg(uid).arg(enable);
    }
    bool IsForbidAllUser() override { return forbidAll; }
    bool IsForbidCurUser() override { return forbidMe; }
    void MuteUser(USERID uid, bool enable) override
    {
        calls << QStringLiteral("MuteUser(%1,%2)").arg(uid).arg(enable);
    }
    void SetHandState(EHandState state, USERID uid) override
    {
        // The state comes before the uid, as in the signature, while the other calls that take a
        // uid put it first.
        calls << QStringLiteral("SetHandState(%1,%2)").arg(int(state)).arg(uid);
    }
    void StartVideo(bool publish) override { calls << QStringLiteral("StartVideo(%1)").arg(publish); }
    void PublishVideo(bool publish) override { calls << QStringLiteral("PublishVideo(%1)").arg(publish); }
    void SubscribeVideo(USERID uid, QZWindowHandle window, bool subscribe) override
    {
        calls << QStringLiteral("SubscribeVideo(%1,%2,%3)").arg(uid).arg(window).arg(subscribe);
    }
};

// A room member whose hand history a test drives: state 2 counts a turn
// on the wall.
class HandMember final : public IQZRemoteUser
{
public:
    HandMember(USERID id, QString nick) : uid(id), name(std::move(nick)) {}
    USERID uid = 0;
    QString name;
    EHandState hand = HAND_STATE_DOWN;
    int turns = 0;

    void SetUserInfo(const QZRemoteUser*) override {}
    USERID GetUID() override { return uid; }
    int GetRole() override { return 0; }
    EUserRole GetCourseRole() override { return static_cast<EUserRole>(0); }
    int GetSex() override { return 0; }
    QString GetNickName() override { return name; }
    QString GetRealName() override { return {}; }
    QString GetSmallImage() override { return {}; }
    int GetDeviceType() override { return 0; }
    quint64 GetClientVersion() override { return 0; }
    quint32 GetRight() override { return 0; }
    EHandState GetHandState() override { return hand; }
    QString GetUserJson(int) override { return {}; }
    quint64 GetRelID() override { return uid; }
    bool HasFeature(const QString&) override { return false; }
    bool HasFeatureEx(const QString&) override { return false; }
    void ChangeRight(quint32, quint32) override {}
    void SetHandState(EHandState state) override
    {
        hand = state;
        // Each call with HAND_STATE_ON_MIC adds a turn, even when the hand is already in that
        // state: on, down, on gives 2. Setting the hand field directly adds none.
        turns += state == HAND_STATE_ON_MIC ? 1 : 0;
    }
    void SetLocalImage(const QString&) override {}
    // True after the first turn and from then on, as turns never drops; a hand that only went up
    // without a turn leaves it false.
    bool HasRaisedHand() override { return turns > 0; }
    int GetHandUpCount() override { return turns; }
};

// A member list in order of arrival.
class Members final : public IQZRemoteUserList
{
public:
    QList<QSharedPointer<IQZRemoteUser>> users;

    // Duplicates are kept; FindUser and RemoveUser then act on the earliest one with that uid.
    bool AddUser(QSharedPointer<IQZRemoteUser> user) override
    {
        users << user;
        return true;
    }
    bool RemoveUser(USERID uid) override
    {
        for (int i = 0; i < users.size(); ++i) {
            if (users[i]->GetUID() == uid) {
                // Leaving at once matters: removal shifts the later indexes.
                users.removeAt(i);
                return true;
            }
        }
        return false;
    }
    void GetCount(qint32* count) override { *count = users.size(); }
    bool GetUserAt(quint32 position, QSharedPointer<IQZRemoteUser>& user) override
    {
        // Compared unsigned, so an empty list refuses position 0 and the cast to int below stays
        // in range. On false the caller's pointer is left as it was.
        if (position >= quint32(users.size())) {
            return false;
        }
        user = users[int(position)];
        return true;
    }
    bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) override
    {
        for (const auto& u : users) {
            if (u->GetUID() == uid) {
                user = u;
                return true;
            }
        }
        return false;
    }
    void Clear() override { users.clear(); }
    void Reserved(quint32, quint32, quint32) override {}
    bool UpdateUser(USERID, QSharedPointer<IQZRemoteUser>) override { return false; }
};

// A list of the given members.
inline QSharedPointer<IQZRemoteUserList> ListOf(const QList<QSharedPointer<IQZRemoteUser>>& users)
{
    auto list = QSharedPointer<Members>::create();
    // The list is the new object's own, so adding or removing there leaves the caller's list
    // alone, but the member objects are shared.
    list->users = users;
    return list;
}

// The one-to-N context a test makes (its constructors are protected).
class Context final : public RoomContext1VN
{
public:
    Context(IQZCourse* course, const IQZUser* user, Service* service)
        : RoomContext1VN(course, user, nullptr, nullptr, service)
    {
    }
};

// A one-to-N class of the given style with the user in the given course
// role.
struct Room
{
    // Declaration order matters: members are destroyed in reverse, so the context goes before the
    // course and user it points to, and after the areas and dialog built on it.
    TestCourse course;
    TestUser user;
    // Kept to read calls and set answers; Room itself never deletes it.
    Service* service = nullptr;
    std::unique_ptr<Context> context;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;
    std::unique_ptr<RoomDialog1VN> dialog;

    Room(int role, quint64 uid, int style = 1)
    {
        course.style = style;
        // The role goes into both the course and the user, before the context is made and its
        // privileges are set from them. Both ids stay the same whichever user the room is for.
        course.ints[10003] = role;
        course.int64s[30001] = kStudent;
        course.int64s[30002] = kTeacher;
        user.uid = uid;
        user.roleStyle = role;
        service = new Service();
        context = std::make_unique<Context>(&course, &user, service);
        context->InitContextPrivilege();
    }

    // The dialog with the five areas (not yet initialised).
    void MakeDialog()
    {
        // This order is what Area(index) counts by: 0 caption, 1 chat, 2 media, 3 other, 4 board.
        // Tests ask for Area(2) to reach the video models.
        areas = {std::make_shared<RoomCaptionWidget1VN>(context.get()),
                 std::make_shared<RoomIMWidget1VN>(context.get()),
                 std::make_shared<RoomMediaWidget1VN>(context.get()),
                 std::make_shared<RoomOtherWidget1VN>(context.get()),
                 std::make_shared<RoomWBWidget1VN>(context.get())};
        dialog = std::make_unique<RoomDialog1VN>(context.get(), areas, nullptr);
    }

    void InitAreas()
    {
        // Every area is initialised before the first one makes its left views. Without MakeDialog
        // beforehand the list is empty and nothing happens.
        for (auto& area : areas) {
            area->Init();
        }
        // Then, as the controller does after the first picture, the views
        // left for later.
        for (auto& area : areas) {
            area->MakeLeftViews();
        }
    }

    RoomAreaDelegate* Area(int index) const
    {
        // Neither the index nor the type is checked: call it after MakeDialog, with 0 to 4.
        return static_cast<RoomAreaDelegate*>(areas[size_t(index)].get());
    }

    ~Room()
    {
        // Areas are shut down while the dialog and the context still exist; with no dialog made,
        // the loop and the reset do nothing.
        for (auto& area : areas) {
            area->UnInit();
        }
        dialog.reset();
        areas.clear();
    }
};

} // namespace room1vntest
