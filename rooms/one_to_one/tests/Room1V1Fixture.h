#pragma once

#include "RoomContext1V1.h"
#include "RoomDelegates1V1.h"
#include "RoomDialog1V1.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace room1v1test {

constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kConsultant = 30001;

// A course record whose role, members, times and values a test sets.
class Course final : public QZCourse
{
public:
    int style = 0;
    quint64 id = 4242;
    int typeEx = 0;
    QString usePoint;
    QMap<unsigned, int> ints{{10003, -1}};
    QMap<unsigned, quint64> int64s;
    QMap<unsigned, QString> texts;

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetCourseTypeEx() const override { return typeEx; }
    QString GetUsePoint() const override { return usePoint; }
    int GetIntValue(unsigned key) const override { return ints.value(key, 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    QString GetStringValue(unsigned key) const override { return texts.value(key); }
    void SetDemoClassRoom(bool demo) { m_isDemoClass = demo; }
    void SetShowFt(bool show) { m_showFt = show; }
    void SetOwnBook(quint64 bookId, const QString& name)
    {
        m_ownExtraData.id = bookId;
        m_ownExtraData.text[CourseExtraData::TEXT_NAME] = name;
    }
    bool RuntimeFlag() const { return m_runtimeFlag; }
    void SetH5ClassRoom(bool h5) { m_isH5ClassRoom = h5; }
    void SetAllowControl(bool allow) { m_allowControl = allow; }
    void SetBookType(const QString& type, bool h5List)
    {
        m_bookType = type;
        m_hasBookH5List = h5List;
    }
    void SetRecordEnabled(bool enabled) { m_recordEnabled = enabled; }
    void SetTimes(qint64 start, qint64 end, qint64 classEnd)
    {
        m_startTime = start;
        m_endTime = end;
        m_classEndTime = classEnd;
    }
};

// The one-to-one context a test makes (its constructors are protected),
// on a room service that records the tiles' calls.
class Context final : public RoomContext1V1
{
public:
    Context(IQZCourse* course, const IQZUser* user, RecordingMediaRoomService* service,
            IServiceCourseMgr* courseMgr = nullptr)
        : RoomContext1V1(course, user, nullptr, courseMgr, service)
    {
    }
};

// A dialog whose clock and early-leave answer the test sets.
class Dialog final : public RoomDialog1V1
{
public:
    using RoomDialog1V1::RoomDialog1V1;
    int answer = 2;
    int asked = 0;

protected:
    int ShowLeaveClassBox() override
    {
        ++asked;
        return answer;
    }
};

// The seed-like course: teacher, student, the user's role, a class running
// from 1000 to 4600.
struct Room
{
    Course course;
    TestUser user;
    RecordingMediaRoomService* service = nullptr;
    std::unique_ptr<Context> context;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;
    std::unique_ptr<Dialog> dialog;

    explicit Room(int role, quint64 uid)
    {
        course.style = 0;
        course.ints[10003] = role;
        course.int64s[30001] = kStudent;
        course.int64s[30002] = kTeacher;
        course.texts[10014] = QStringLiteral("Stu Dent");
        course.texts[10011] = QStringLiteral("Tea Cher");
        user.uid = uid;
        user.roleStyle = role;
        service = new RecordingMediaRoomService();
        context = std::make_unique<Context>(&course, &user, service);
        context->InitContextPrivilege();
    }

    // The dialog with the five areas (not yet initialised).
    void MakeDialog()
    {
        areas = {std::make_shared<RoomCaptionWidget1V1>(context.get()),
                 std::make_shared<RoomIMWidget1V1>(context.get()),
                 std::make_shared<RoomMediaWidget1V1>(context.get()),
                 std::make_shared<RoomOtherWidget1V1>(context.get()),
                 std::make_shared<RoomWBWidget1V1>(context.get())};
        dialog = std::make_unique<Dialog>(context.get(), areas, nullptr);
    }

    void InitAreas()
    {
        for (auto& area : areas) {
            area->Init();
        }
        // Then, as the controller does after the first picture, the views
        // left for later.
        for (auto& area : areas) {
            area->MakeLeftViews();
        }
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

// Closes every modal box that opens while fn runs (a camera notice, say).
template <typename Fn> void ClosingModalBoxes(Fn fn)
{
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, []() {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    closer.start(20);
    fn();
}

} // namespace room1v1test
