// The one-to-one chat's classroom entry tips: the history in time order,
// live events only once the history has come and only when it did not show
// them, other members' events never, and the members' names from the
// course.
#include "Chat1V1.h"
#include "Room1V1Fixture.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassHandUpRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

class RecordingChat final : public ModelChat1V1
{
public:
    explicit RecordingChat(const RoomContext* context)
        : ModelChat1V1(context, QString(), QStringLiteral("1v1"), true)
    {
    }
    QStringList tips;
    using ModelChat1V1::GetUserNickNameByUid;

protected:
    void InsertHistoryTip(const QString& json) override { tips << json; }
};

// The "list" of a tip as "enter:name@time" lines.
QStringList Lines(const QString& tip)
{
    QStringList lines;
    const QJsonArray list = QJsonDocument::fromJson(tip.toUtf8()).object().value("list").toArray();
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        const QString kind = object.keys().value(0);
        lines << kind + QLatin1Char(':') + object.value(kind).toString();
    }
    return lines;
}

qint64 At(int h, int m, int s)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s)).toSecsSinceEpoch();
}

EnterClassroomHistoryNotify_S2C History(quint64 classId)
{
    EnterClassroomHistoryNotify_S2C record;
    record.classId = qint64(classId);
    EnterClassroomHistoryNotify_S2C::UserInfo student;
    student.userId = qint64(kStudent);
    student.name = L"Stu";
    student.items.push_back({0, At(10, 0, 5)});
    EnterClassroomHistoryNotify_S2C::UserInfo teacher;
    teacher.userId = qint64(kTeacher);
    teacher.name = L"Tea";
    teacher.items.push_back({0, At(9, 59, 50)});
    EnterClassroomHistoryNotify_S2C::UserInfo observer;
    observer.userId = 77777;
    observer.name = L"Obs";
    observer.items.push_back({0, At(9, 0, 0)});
    record.members = {student, teacher, observer};
    return record;
}

} // namespace

TEST(Chat1V1, HistoryInTimeOrderLiveEventsOnceAndOnlyTheTwoMembers)
{
    // The room's own English catalogue, as its controller installs it.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/qm/res/lang/lang1V1_En.qm")));
    QCoreApplication::installTranslator(&english);
    Room room(1, kTeacher);
    RecordingChat chat(room.context.get());
    const quint64 cid = room.context->GetCID();

    // Before the history: not shown (the history will).
    ClassEnterNotify early;
    early.classId = cid;
    early.uid = kStudent;
    early.name = L"Stu";
    early.value2 = quint64(At(10, 0, 5));
    EXPECT_EQ(chat.OnEnterClassNotify(&early), 0);
    EXPECT_TRUE(chat.tips.isEmpty());

    const EnterClassroomHistoryNotify_S2C history = History(cid);
    EXPECT_EQ(chat.OnEnterClassroomHistoryNotify(&history), 0);
    ASSERT_EQ(chat.tips.size(), 1);
    EXPECT_EQ(Lines(chat.tips[0]),
              QStringList({"enter:09:59:50 Tea  enter classroom", "enter:10:00:05 Stu  enter classroom"}));

    // The same entry again: the history showed it.
    EXPECT_EQ(chat.OnEnterClassNotify(&early), 0);
    EXPECT_EQ(chat.tips.size(), 1);

    // A new exit of the student is shown on its own; a consultant's never.
    ClassLeaveNotify leave;
    leave.classId = cid;
    leave.uid = kStudent;
    leave.text = L"Stu";
    leave.value2 = quint64(At(10, 30, 0));
    EXPECT_EQ(chat.OnLeaveClassNotify(&leave), 0);
    ASSERT_EQ(chat.tips.size(), 2);
    EXPECT_EQ(Lines(chat.tips[1]), QStringList{"leave:10:30:00 Stu  leave classroom"});
    leave.uid = kConsultant;
    EXPECT_EQ(chat.OnLeaveClassNotify(&leave), 0);
    EXPECT_EQ(chat.tips.size(), 2);

    // A second history without a switch repeats the earlier lines.
    EXPECT_EQ(chat.OnEnterClassroomHistoryNotify(&history), 0);
    EXPECT_EQ(Lines(chat.tips.last()).size(), 4);
}

TEST(Chat1V1, AnotherClassOrNoCourseIsRefused)
{
    Room room(0, kStudent);
    RecordingChat chat(room.context.get());
    const EnterClassroomHistoryNotify_S2C other = History(room.context->GetCID() + 1);
    EXPECT_EQ(chat.OnEnterClassroomHistoryNotify(&other), -1);
    ClassEnterNotify enter;
    enter.classId = room.context->GetCID() + 1;
    EXPECT_EQ(chat.OnEnterClassNotify(&enter), -1);
    EXPECT_EQ(chat.OnEnterClassNotify(nullptr), -1);
    EXPECT_TRUE(chat.tips.isEmpty());
}

TEST(Chat1V1, NamesComeFromTheCourse)
{
    Room room(0, kStudent);
    RecordingChat chat(room.context.get());
    QString name = QStringLiteral("kept");
    chat.GetUserNickNameByUid(kStudent, name);
    EXPECT_EQ(name, QStringLiteral("Stu Dent"));
    chat.GetUserNickNameByUid(kTeacher, name);
    EXPECT_EQ(name, QStringLiteral("Tea Cher"));
    name = QStringLiteral("kept");
    chat.GetUserNickNameByUid(99, name);
    EXPECT_EQ(name, QStringLiteral("kept"));
}

TEST(Translate1V1, StudentsAreaIsAskedOnTheMainHost)
{
    Room room(1, kTeacher);
    ModelTranslate1V1 translate(room.context.get());
    const QString url = translate.StudentAreaUrl();
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("/api/user/getUserAreaDetail?user_id=20001")))
        << url.toStdString();
}
