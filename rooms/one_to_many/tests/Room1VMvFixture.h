#pragma once

#include "Room1VMvContext.h"
#include "RoomDelegates1VMv.h"
#include "RoomDialog1VMv.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "records/QZCourseHost.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Lists read in failure messages.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace room1vmvtest {

constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;

// A one-to-many video course whose role, style, sub type and groups a test
// sets.
class Course final : public QZCourse
{
public:
    int style = 16;
    quint64 id = 900014;
    QMap<unsigned, int> ints{{10003, -1}};
    QMap<unsigned, quint64> int64s;

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetIntValue(unsigned key) const override { return ints.value(key, 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    void SetSubCourseType(int type) { m_subCourseType = type; }
    void SetDemoClassRoom(bool demo) { m_isDemoClass = demo; }
    // A group of these member uids.
    void AddGroup(quint64 groupId, const QString& name, const std::vector<quint64>& uids)
    {
        QSharedPointer<QZGroup> group(new QZGroup);
        group->Init(groupId, name, m_groupList.size());
        int position = 0;
        for (quint64 uid : uids) {
            QSharedPointer<QZGroupMember> member(new QZGroupMember);
            member->Init(uid, uid, 0, QStringLiteral("student %1").arg(uid), position++);
            group->AddMember(member);
        }
        m_groupList.append(group);
    }
    void SetVirtualGroup(quint64 groupId)
    {
        QSharedPointer<QZGroup> group(new QZGroup);
        group->Init(groupId, QStringLiteral("VirtualGroup"), 0);
        m_virtualGroup = group;
    }
};

// The room's context a test makes (its constructors are protected), on a
// room service that records the tiles' and the microphone's calls.
class Context final : public Room1VMvContext
{
public:
    Context(IQZCourse* course, const IQZUser* user, RecordingMediaRoomService* service)
        : Room1VMvContext(course, user, nullptr, nullptr, service)
    {
    }
};

// The course with its teacher, the user in a course role (the user record's
// role style the same unless told), the five areas and the dialog on
// demand.
struct Room
{
    Course course;
    TestUser user;
    RecordingMediaRoomService* service = nullptr;
    std::unique_ptr<Context> context;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;
    std::unique_ptr<RoomDialog1VMv> dialog;

    Room(int role, quint64 uid, int admin = 0, int style = 16)
    {
        course.style = style;
        course.ints[10003] = role;
        course.int64s[30002] = kTeacher;
        user.uid = uid;
        user.roleStyle = role < 0 ? 0 : role;
        user.admin = admin;
        service = new RecordingMediaRoomService();
        context = std::make_unique<Context>(&course, &user, service);
        context->InitContextPrivilege();
    }

    void MakeDialog()
    {
        areas = {std::make_shared<RoomCaptionWidget1VMv>(context.get()),
                 std::make_shared<RoomIMWidget1VMv>(context.get()),
                 std::make_shared<RoomMediaWidget1VMv>(context.get()),
                 std::make_shared<RoomOtherWidget1VMv>(context.get()),
                 std::make_shared<RoomWBWidget1VMv>(context.get())};
        dialog = std::make_unique<RoomDialog1VMv>(context.get(), areas, nullptr);
    }

    // The dialog and its areas, initialised (the pairs made).
    void Open()
    {
        MakeDialog();
        for (auto& area : areas) {
            area->Init();
        }
        // Then, as the controller does after the first picture, the views
        // left for later.
        for (auto& area : areas) {
            area->MakeLeftViews();
        }
    }

    template <typename Area> Area* AreaOf() const
    {
        for (const auto& area : areas) {
            if (auto* found = dynamic_cast<Area*>(area.get())) {
                return found;
            }
        }
        return nullptr;
    }
    template <typename V> V* View() const
    {
        for (const auto& area : areas) {
            if (auto* found = static_cast<RoomAreaDelegate*>(area.get())->FindView<V>()) {
                return found;
            }
        }
        return nullptr;
    }
    template <typename M> M* Model() const
    {
        for (const auto& area : areas) {
            if (auto* found = static_cast<RoomAreaDelegate*>(area.get())->FindModel<M>()) {
                return found;
            }
        }
        return nullptr;
    }

    ~Room()
    {
        for (auto& area : areas) {
            area->UnInit();
        }
        dialog.reset();
        areas.clear();
    }
};

} // namespace room1vmvtest
