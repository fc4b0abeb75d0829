/*
 * Builds a one-to-four classroom that tests can drive without a server: a course, a user, a
 * context over a recording media service, and on demand the area delegates with their dialog.
 * Constructing a Room fills the course and user, then makes the context and sets its privileges;
 * Open adds the dialog, initialises the areas and makes their late views. Tests then reach a
 * feature's model or view by type through Model and View, and read what was asked of the media
 * side from the shared service pointer. Teardown runs in the destructor, areas first.
 */
#pragma once

#include "RoomDelegates1V4.h"
#include "RoomDialog1V4.h"
#include "helpers/AreaPairs.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "one_to_four/RoomContext1V4.h"
#include "records/QZCourseHost.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

// Lists read in failure messages.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace room1v4test {

constexpr quint64 kTeacher = 0x0100000000002711ULL; // teacher1 (role style 1 over 10001)
constexpr quint64 kStudent = 20001;

// A one-to-four course (style 9, sub type 5) whose students a test sets.
class Course final : public QZCourse
{
public:
    int style = 9;
    quint64 id = 900015;
    // Starts at -1 and is overwritten by Room with the role under test; an absent key reads as 0,
    // so it cannot be told from a stored 0.
    QMap<unsigned, int> ints{{10003, -1}};
    QMap<unsigned, quint64> int64s;

    Course() { m_subCourseType = 5; }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetIntValue(unsigned key) const override { return ints.value(key, 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    // The students of the class, in list order.
    void SetStudents(const std::vector<quint64>& uids)
    {
        // A new group is filled and then swapped in whole, so a second call replaces the earlier
        // students instead of adding to them. Positions count from 0 in the order of uids.
        QSharedPointer<QZGroup> group(new QZGroup);
        group->Init(1, QStringLiteral("VirtualGroup"), 0);
        int position = 0;
        for (quint64 uid : uids) {
            QSharedPointer<QZGroupMember> member(new QZGroupMember);
            member->Init(uid, uid, 0, QStringLiteral("student %1").arg(uid), position++);
            group->AddMember(member);
        }
        m_virtualGroup = group;
    }
};

class Context final : public RoomContext1V4
{
public:
    Context(IQZCourse* course, const IQZUser* user, RecordingMediaRoomService* service)
        : RoomContext1V4(course, user, nullptr, nullptr, service)
    {
    }
};

// The course with its teacher and students, the user in a course role, the
// five areas and the dialog on demand.
struct Room
{
    // Declaration order matters: the context is given pointers to course and user, so both stand
    // before it and outlive it.
    Course course;
    TestUser user;
    // Handed to the context on construction; kept here as a plain pointer for reading its recorded
    // calls, and not deleted by Room.
    RecordingMediaRoomService* service = nullptr;
    std::unique_ptr<Context> context;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;
    std::unique_ptr<RoomDialog1V4> dialog;

    Room(int role, quint64 uid, const std::vector<quint64>& students = {20001, 20002, 20003})
    {
        // Role, teacher and students are set before the context exists, so InitContextPrivilege
        // works on the final values. A negative role reaches the course unchanged but the user as
        // style 0.
        course.ints[10003] = role;
        course.int64s[30002] = kTeacher;
        course.SetStudents(students);
        user.uid = uid;
        user.roleStyle = role < 0 ? 0 : role;
        service = new RecordingMediaRoomService();
        context = std::make_unique<Context>(&course, &user, service);
        context->InitContextPrivilege();
    }

    void MakeDialog()
    {
        areas = {std::make_shared<RoomCaptionWidget1V4>(context.get()),
                 std::make_shared<RoomIMWidget1V4>(context.get()),
                 std::make_shared<RoomMediaWidget1V4>(context.get()),
                 std::make_shared<RoomOtherWidget1V4>(context.get()),
                 std::make_shared<RoomWBWidget1V4>(context.get())};
        dialog = std::make_unique<RoomDialog1V4>(context.get(), areas, nullptr);
    }

    void Open()
    {
        // The dialog comes before any Init, so the areas find it in place when they build their
        // views.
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

    QStringList Pairs() const
    {
        QStringList pairs;
        for (const auto& area : areas) {
            pairs << RegisteredPairs(*area);
        }
        return pairs;
    }
    template <typename V> V* View() const
    {
        for (const auto& area : areas) {
            // The cast is unchecked: whatever is put into areas must really be a RoomAreaDelegate.
            // The first area holding the type wins, and null means that no area has it.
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
        // Areas are uninitialised while dialog and context still live, then the dialog goes, then
        // the delegates. A Room that never made its dialog has an empty list and passes straight
        // through.
        for (auto& area : areas) {
            area->UnInit();
        }
        dialog.reset();
        areas.clear();
    }
};

} // namespace room1v4test
