// Every stand-in route that answers course JSON, for every course of the
// default seed and every seeded member, read by the client the way the
// class road reads it: the lesson list on the out-of-class page, the class
// information behind its Enter, the browser's enter-room request behind a
// hand-over, the student client's enter-class details and the mock lesson.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "classes/ClassCreator.h"
#include "classes/DemoClass.h"
#include "common/MainCommonBridge.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "records/IQZBook.h"
#include "records/QZCourse.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/BrowserCallClient.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/QZUrlManager.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 10000;
// A lesson without seeded times starts when it is asked for; its pages
// are read a few seconds apart, never hours (a wrong zone is 8 hours).
constexpr qint64 kClockSlackSec = 120;

// Collects one HTTP reply of the receiver form.
class Reply : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    int code = -1;
    QByteArray body;

public slots:
    void OnNetworkResponse(unsigned long, int res_code, QByteArray data, QVariant)
    {
        code = res_code;
        body = data;
        done = true;
    }
};

struct Lesson
{
    quint64 id = 0;
    int style = -1;
    int classType = 0;
    qint64 start = 0;
};

class CourseJsonRoutes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        // The hosts are read once, when the façade starts: settings first.
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        SVCManager::GetInstance();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        QFile seed(backend.DataDir() + QStringLiteral("/seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(seed.readAll()).object();
        accounts = root.value(QStringLiteral("accounts")).toArray();
        courseCount = root.value(QStringLiteral("courses")).toArray().size();
        ASSERT_FALSE(accounts.isEmpty());
        ASSERT_GT(courseCount, 0);
    }
    void TearDown() override
    {
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetStudyCenter(false);
    }

    // The class manager's own steps: the class information of the id and
    // style, its reply's data, then the creator that parses it.
    QSharedPointer<IQZCourse> FromClassInformation(COURSEID cid, ECourseStyle style)
    {
        QString url;
        QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(cid, style, static_cast<ECourseSubType>(-1),
                                                              DataProvider::GetInstance()->GetQZUser(), url);
        Reply reply;
        NetworkManager::GetInstance()->Get(url, ClassCreator::kClassInfoRequestId, &reply, nullptr,
                                           ClassCreator::kClassInfoTimeoutMs, QVariant());
        if (!testsupport::WaitFor([&]() { return reply.done; }, kWaitMs)) {
            ADD_FAILURE() << "no class information reply for " << cid;
            return {};
        }
        QJsonObject object;
        if (ClassCreator::ReadClassInfoReply(QStringLiteral("test"), ClassCreator::kClassInfoRequestId,
                                             reply.code, reply.body,
                                             object) != ClassCreator::ClassInfoReply::Ok) {
            ADD_FAILURE() << reply.body.constData();
            return {};
        }
        return Create(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    static QSharedPointer<IQZCourse> Create(const QString& json)
    {
        QSharedPointer<IQZCourse> course;
        bool finished = false;
        auto* creator = new ClassCreator(1, json, nullptr);
        // A member who is neither the teacher nor the student (a consultant)
        // has the class information fetched first: the answer comes later.
        const QMetaObject::Connection connection =
            QObject::connect(creator, &ClassCreator::FinishedCreateQZCourseSignal,
                             [&course, &finished](int, QSharedPointer<IQZCourse> made) {
                                 course = made;
                                 finished = true;
                             });
        creator->CreateQZCourse();
        testsupport::WaitFor([&finished]() { return finished; }, kWaitMs);
        QObject::disconnect(connection);
        return course;
    }

    // The enter-class JSON a signal of the main/common bridge hands to the
    // class manager, made into a course as the manager does.
    static QSharedPointer<IQZCourse> FromEnterSignal(const std::function<void()>& request)
    {
        QStringList texts;
        const QMetaObject::Connection connection = QObject::connect(
            MainCommonBridge::GetInstance(),
            QOverload<const QString&, EEnterRoomMode>::of(&MainCommonBridge::SignalEnterClassCourseJson),
            [&texts](const QString& json, EEnterRoomMode) { texts.append(json); });
        request();
        const bool arrived = testsupport::WaitFor([&]() { return !texts.isEmpty(); }, kWaitMs);
        QObject::disconnect(connection);
        if (!arrived) {
            ADD_FAILURE() << "no enter-class JSON reached the class manager";
            return {};
        }
        return Create(texts.first());
    }

    testsupport::BackendProcess backend;
    QJsonArray accounts;
    int courseCount = 0;
};

// What every road must give: the lesson the list named, its key as the
// class's signalling key, its start as the list gave it.
void ExpectLesson(const IQZCourse* course, const Lesson& lesson, const std::string& where)
{
    ASSERT_NE(course, nullptr) << where;
    EXPECT_EQ(course->GetId(), lesson.id) << where;
    EXPECT_EQ(course->GetCourseStyle(), lesson.style) << where;
    EXPECT_EQ(course->GetCourseKey(), QZCourse::MakeKey(lesson.style, lesson.id)) << where;
    EXPECT_LE(qAbs(course->GetStartTime() - lesson.start), kClockSlackSec) << where;
}

// The student client's details carry the courseware the class information
// names: the student's book where there is one, else the lesson's book.
void ExpectSameCourseware(const IQZCourse* info, const IQZCourse* student, const std::string& where)
{
    ASSERT_NE(info, nullptr) << where;
    ASSERT_NE(student, nullptr) << where;
    // (The student client takes every lecture as H5.)
    if (info->IsH5ClassRoom()) {
        EXPECT_TRUE(student->IsH5ClassRoom()) << where;
    }
    IQZBook* book = info->GetCurrentBook(QZ_BOOK_PDF);
    IQZBook* got = student->GetCurrentBook(QZ_BOOK_PDF);
    ASSERT_NE(book, nullptr) << where;
    ASSERT_NE(got, nullptr) << where;
    auto* pdf = static_cast<IQZBookPDF*>(book);
    const bool own = !pdf->GetStudentFileKey().isEmpty();
    EXPECT_EQ(got->GetBookUrl(), own ? pdf->GetStudentBookUrl() : pdf->GetBookUrl()) << where;
    EXPECT_EQ(static_cast<IQZBookPDF*>(got)->GetFileKey(), own ? pdf->GetStudentFileKey() : pdf->GetFileKey())
        << where;
    EXPECT_EQ(static_cast<IQZBookPDF*>(got)->GetFileKey().size(), 32) << where;
    if (info->IsH5ClassRoom()) {
        IQZBook* h5 = info->GetCurrentBook(QZ_BOOK_H5);
        IQZBook* gotH5 = student->GetCurrentBook(QZ_BOOK_H5);
        ASSERT_NE(h5, nullptr) << where;
        ASSERT_NE(gotH5, nullptr) << where;
        EXPECT_EQ(static_cast<IQZBookH5*>(gotH5)->GetPageCount(), static_cast<IQZBookH5*>(h5)->GetPageCount())
            << where;
    }
}

} // namespace

TEST_F(CourseJsonRoutes, EverySeededLessonParsesOnEveryRoad)
{
    QSet<QPair<quint64, int>> seen;
    for (const QJsonValue& value : accounts) {
        const QJsonObject account = value.toObject();
        const quint64 uid = account.value("uid").toVariant().toULongLong();
        const int role = account.value("role").toInt();
        const QString name = account.value("name").toString();
        clienttest::TestUser user(uid, name, account.value("token").toString(), role);
        DataProvider::GetInstance()->SetUserSource(&user);

        const QJsonArray lessons = clienttest::FetchLessons(kWaitMs);
        EXPECT_FALSE(lessons.isEmpty()) << name.toStdString();

        for (int i = 0; i < lessons.size(); ++i) {
            const QJsonObject record = lessons.at(i).toObject();
            Lesson lesson;
            lesson.id = record.value("appointId").toVariant().toULongLong();
            lesson.style = record.value("qzCourseType").toInt(-1);
            lesson.classType = record.value("courseType").toInt();
            lesson.start = record.value("startTime").toVariant().toLongLong();
            const std::string where = name.toStdString() + " lesson " + std::to_string(lesson.id);
            ASSERT_GT(lesson.id, 0u) << where;
            ASSERT_GE(lesson.style, 0) << where;
            EXPECT_TRUE(record.value("startTime").isDouble()) << where;
            EXPECT_GT(record.value("endTime").toVariant().toLongLong(), lesson.start) << where;
            EXPECT_FALSE(clienttest::LessonName(record).isEmpty()) << where;
            EXPECT_LE(qAbs(lesson.start - QDateTime::currentSecsSinceEpoch()), kClockSlackSec) << where;
            seen.insert({lesson.id, lesson.style});

            // Enter on the lesson: the class manager looks the class up.
            COURSEID cid = 0;
            ECourseStyle style = COURSE_STYLE_UNSET;
            const QMetaObject::Connection byId = QObject::connect(
                MainCommonBridge::GetInstance(), &MainCommonBridge::SignalEnterClassCourseByCidAndStyle,
                [&](COURSEID c, ECourseStyle s) {
                    cid = c;
                    style = s;
                });
            clienttest::EnterLesson(record);
            QObject::disconnect(byId);
            ASSERT_EQ(cid, lesson.id) << where;
            ASSERT_EQ(style, lesson.style) << where;
            QSharedPointer<IQZCourse> course = FromClassInformation(cid, style);
            ExpectLesson(course.data(), lesson, where + " class information");
            if (course) {
                // The class's own role: the signed-in account's.
                EXPECT_EQ(course->GetIntValue(COURSE_KEY_COURSE_ROLE), role) << where;
            }

            // A hand-over of the lesson: the browser's enter-room request.
            BrowserCall::BrowserCallClient browser;
            course = FromEnterSignal([&]() {
                browser.HandleLaunchPayload(clienttest::EnterRoomPayload(
                    QString::number(uid), QString::number(lesson.id), lesson.style));
            });
            ExpectLesson(course.data(), lesson, where + " hand-over");

            // Enter in the student client: the lesson's enter-class details,
            // reported by the task Enter makes (null when refused).
            DataProvider::GetInstance()->SetStudyCenter(true);
            QObject taskOwner;
            EnterClassRoomTask* task = clienttest::EnterLesson(record, &taskOwner);
            ASSERT_NE(task, nullptr) << where;
            QList<QSharedPointer<IQZCourse>> made;
            QObject::connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass,
                             [&made](QSharedPointer<IQZCourse> c) { made.append(c); });
            const bool replied = testsupport::WaitFor([&]() { return !made.isEmpty(); }, kWaitMs);
            DataProvider::GetInstance()->SetStudyCenter(false);
            ASSERT_TRUE(replied) << where;
            if (QZCourse::StyleGroupOf(lesson.style, -1) < 0) {
                // A style the student client has no room for: its parse refuses it.
                EXPECT_TRUE(made.first().isNull()) << where;
                continue;
            }
            ExpectLesson(made.first().data(), lesson, where + " student details");
            ExpectSameCourseware(course.data(), made.first().data(), where + " student details");
            if (made.first()) {
                EXPECT_EQ(made.first()->GetStartTime(), lesson.start) << where;
                EXPECT_EQ(made.first()->GetClassTypeCode(), lesson.classType) << where;
            }
        }

        // The demo-class request's mock lesson of a material, a teacher's
        // or a student's (a consultant has none).
        if (role == 0 || role == 1) {
            DemoClassWidget dialog;
            QSharedPointer<IQZCourse> mock = FromEnterSignal(
                [&]() { democlass::RequestLessonDetail(&dialog, QStringLiteral("863021"), false); });
            ASSERT_NE(mock, nullptr) << name.toStdString() << " mock lesson";
            EXPECT_TRUE(mock->IsDemoClassRoom());
            EXPECT_EQ(mock->GetIntValue(COURSE_KEY_COURSE_ROLE), role) << name.toStdString();
        }
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    // Between them the accounts reach every seeded course.
    EXPECT_EQ(seen.size(), courseCount);
}

#include "course_json_routes_test.moc"
