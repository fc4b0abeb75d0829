#pragma once

#include "RoomContext1VN.h"
#include "RoomDelegates1VN.h"
#include "RoomDialog1VN.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace room1vntest {

constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20003;

// A room service that records the video calls and the chat rights and
// answers the forbid states a test sets.
class Service final : public NullRoomService
{
public:
    QStringList calls;
    bool forbidAll = false;
    bool forbidMe = false;
    void EnableSendText(USERID uid, bool enable) override
    {
        calls << QStringLiteral("EnableSendText(%1,%2)").arg(uid).arg(enable);
    }
    bool IsForbidAllUser() override { return forbidAll; }
    bool IsForbidCurUser() override { return forbidMe; }
    void StartVideo(bool publish) override { calls << QStringLiteral("StartVideo(%1)").arg(publish); }
    void PublishVideo(bool publish) override { calls << QStringLiteral("PublishVideo(%1)").arg(publish); }
    void SubscribeVideo(USERID uid, QZWindowHandle window, bool subscribe) override
    {
        calls << QStringLiteral("SubscribeVideo(%1,%2,%3)").arg(uid).arg(window).arg(subscribe);
    }
};

// The one-to-N context a test makes (its constructors are protected).
class Context final : public RoomContext1VN
{
public:
    Context(const IQZCourse* course, const IQZUser* user, Service* service)
        : RoomContext1VN(course, user, nullptr, nullptr, service)
    {
    }
};

// A one-to-N class of the given style with the user in the given course
// role.
struct Room
{
    TestCourse course;
    TestUser user;
    Service* service = nullptr;
    std::unique_ptr<Context> context;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;
    std::unique_ptr<RoomDialog1VN> dialog;

    Room(int role, quint64 uid, int style = 1)
    {
        course.style = style;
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
        areas = {
            std::make_shared<RoomCaptionWidget>(context.get()), std::make_shared<RoomIMWidget>(context.get()),
            std::make_shared<RoomMediaWidget>(context.get()),
            std::make_shared<RoomOtherWidget>(context.get()), std::make_shared<RoomWBWidget>(context.get())};
        dialog = std::make_unique<RoomDialog1VN>(context.get(), areas, nullptr);
    }

    void InitAreas()
    {
        for (auto& area : areas) {
            area->Init();
        }
    }

    RoomWidget1VN* Area(int index) const { return static_cast<RoomWidget1VN*>(areas[size_t(index)].get()); }

    ~Room()
    {
        for (auto& area : areas) {
            area->UnInit();
        }
        dialog.reset();
        areas.clear();
    }
};

} // namespace room1vntest
