// The enter-class details task against the back-end stand-in: the signed
// request, every way a reply can end, and the task's own end.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "records/QZCourseStudyCenter.h"
#include "tests/helpers/FixtureSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/RecordsTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "urls/EnterClassRoomTask.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// SetUp gives this same value to both sides: the client's common ini and the back end's data
// directory. Requests are accepted as long as the two copies agree, which
// TheStandInChecksTheSignature breaks on purpose.
const char* kSalt = "0123456789abcdef";

// Runs the event loop until the object is gone; deferred deletes posted
// outside a running loop need their own push.
bool WaitUntilDeleted(const QPointer<QObject>& guard, int timeoutMs = 15000)
{
    return testsupport::WaitFor(
        [&guard] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // QPointer turns null when its QObject is destroyed, so this check never touches freed
            // memory. A false result from the function means the object was still alive at the
            // timeout.
            return guard.isNull();
        },
        timeoutMs);
}

// GoogleTest builds a new fixture object for each test, so every test gets its own back-end
// process and signed-in user, while the DataProvider, NetworkManager and ini settings are
// process-wide and must be set or restored around it.
class EnterClassTask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        httptest::EnsureLogs();
        fixtures::ResetSettingsFiles();
        // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs;
        // student is then null, and resetting a null unique_ptr does nothing.
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        PointStudentApiAt(QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
        IniManager::SetCommonConfigIniValue("/SIGN/login_salt", kSalt);
        fixtures::WriteFile(backend.DataDir() + "/student_sign_salt", kSalt);
        DataProvider::GetInstance()->SetStudyCenter(true);
        student = std::make_unique<recordstest::SignedInUser>(
            QJsonObject{{"userId", 20001},
                        {"nickName", "Stu"},
                        {"chatToken", backend.Token(QStringLiteral("student1"))}});
    }
    void TearDown() override
    {
        // Requests still in flight are given up to ten seconds to finish before the signed-in user
        // and the study-center flag are taken away from under them.
        NetworkManager::GetInstance()->waitForDone(10000);
        student.reset();
        DataProvider::GetInstance()->SetStudyCenter(false);
    }

    static void PointStudentApiAt(const QString& host)
    {
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/StudentApiHost", host);
    }

    // Stores the back end's answer for one lesson as lessons/<id>.json; for example, id 990001
    // becomes lessons/990001.json. The body is written as given, so it may be malformed on
    // purpose.
    void Reply(qint64 appointId, const QByteArray& body)
    {
        fixtures::WriteFile(backend.DataDir() + QStringLiteral("/lessons/%1.json").arg(appointId), body);
    }

    // The defaults describe a task that neither ended nor signalled. A null course alone is
    // ambiguous, so tests read it together with signalCount: 1 with null is a reported failure, 0
    // is silence.
    struct Outcome
    {
        bool ended = false;
        int signalCount = 0;
        QSharedPointer<IQZCourse> course;
    };

    // Starts a task and runs the event loop until it has deleted itself.
    Outcome Run(qint64 appointId, EnterClassRoomTask* task = nullptr)
    {
        Outcome outcome;
        if (task == nullptr) {
            task = new EnterClassRoomTask;
        }
        QPointer<QObject> guard(task);
        // Connected before the start, so a signal emitted from inside StartRequestEnterClass is
        // counted too. Counting, rather than setting a flag, exposes a task that reports twice.
        QObject::connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass,
                         [&outcome](QSharedPointer<IQZCourse> course) {
                             ++outcome.signalCount;
                             outcome.course = course;
                         });
        task->StartRequestEnterClass(appointId, 1, 1614596400);
        outcome.ended = WaitUntilDeleted(guard);
        return outcome;
    }

    testsupport::BackendProcess backend;
    std::unique_ptr<recordstest::SignedInUser> student;
};

// An undefined res leaves the key out, whereas a default-constructed QJsonValue is null and is
// written as "res": null. Envelope(10000, QJsonValue()) therefore tests a present but null node.
QByteArray Envelope(int code, const QJsonValue& res)
{
    QJsonObject reply{{"code", code}, {"msg", "ok"}};
    if (!res.isUndefined()) {
        reply.insert("res", res);
    }
    return QJsonDocument(reply).toJson();
}

TEST_F(EnterClassTask, ReplyBecomesTheCurrentCourse)
{
    Reply(990001, Envelope(10000, recordstest::LoadFixture("student_style0_1v1.json")));
    const Outcome outcome = Run(990001);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(outcome.signalCount, 1);
    ASSERT_FALSE(outcome.course.isNull());
    EXPECT_NE(dynamic_cast<QZCourseStudyCenter*>(outcome.course.data()), nullptr);
    EXPECT_EQ(outcome.course->GetId(), 990001u);
    // QSharedPointer equality compares addresses, so the provider must hold the very object that
    // was signalled, not an equal copy.
    EXPECT_EQ(DataProvider::GetInstance()->getCurrentCourse(), outcome.course);
}

TEST_F(EnterClassTask, SeedLessonOfTheStudent)
{
    // No Reply call here: the lesson comes from the back end's own seed data.
    const Outcome outcome = Run(900001);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(outcome.signalCount, 1);
    ASSERT_FALSE(outcome.course.isNull());
    EXPECT_EQ(outcome.course->GetId(), 900001u);
    EXPECT_EQ(outcome.course->GetInt64Value(30003), 10001u); // the seed's teacher
}

TEST_F(EnterClassTask, RepliesThatEndWithoutACourse)
{
    struct Case
    {
        qint64 appointId;
        QByteArray body; // empty: no fixture
        const char* logLine;
    };
    // Each row stops at a different point: a code other than 10000 for a lesson without a fixture,
    // a res that is an array, a res that is null, and a body that does not parse. Distinct ids
    // keep one row's fixture from answering another.
    const Case cases[] = {
        {424242, {}, "code != 10000, json="},
        {424243, Envelope(10000, QJsonArray{1}), "res node is empty, json="},
        {424244, Envelope(10000, QJsonValue()), "res node is empty, json="},
        {424245, "not json at all", " ReadJson json = not json at all"},
    };
    for (const Case& c : cases) {
        if (!c.body.isEmpty()) {
            Reply(c.appointId, c.body);
        }
        const Outcome outcome = Run(c.appointId);
        EXPECT_TRUE(outcome.ended) << c.appointId;
        // The caller's loading layer waits for this one signal.
        EXPECT_EQ(outcome.signalCount, 1) << c.appointId;
        EXPECT_TRUE(outcome.course.isNull()) << c.appointId;
        // All rows look alike to the caller, so the log line is what proves which branch was
        // taken.
        EXPECT_TRUE(httptest::WaitForMainLog(c.logLine)) << c.logLine;
    }
}

TEST_F(EnterClassTask, UnreadableLessonGivesANullCourse)
{
    // The code is 10000 and res is a non-empty object, so the envelope checks pass and the failure
    // comes later, when the course is initialized from it.
    Reply(990002, Envelope(10000, QJsonObject{{"id", 1}}));
    const Outcome outcome = Run(990002);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(outcome.signalCount, 1);
    EXPECT_TRUE(outcome.course.isNull());
    EXPECT_TRUE(httptest::WaitForMainLog("create course, Initialize fail, json=["));
}

TEST_F(EnterClassTask, TheStandInChecksTheSignature)
{
    // Replaces the back end's copy alone; the client still signs with kSalt. The lesson stored
    // next is the one that succeeds in ReplyBecomesTheCurrentCourse, so the null course is down to
    // the signature.
    fixtures::WriteFile(backend.DataDir() + "/student_sign_salt", "another-salt-000");
    Reply(990001, Envelope(10000, recordstest::LoadFixture("student_style0_1v1.json")));
    const Outcome outcome = Run(990001);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signalCount, 1);
    EXPECT_TRUE(outcome.course.isNull());
}

TEST_F(EnterClassTask, TransferErrorIsTheEmptyBodyCase)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening without a port lets the system pick a free one. It must be read before close(),
    // after which serverPort() returns 0; connecting to the closed port then fails without any
    // HTTP reply.
    const quint16 port = closed.serverPort();
    closed.close();
    PointStudentApiAt(QStringLiteral("127.0.0.1:%1").arg(port));
    const Outcome outcome = Run(990001);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signalCount, 1);
    EXPECT_TRUE(outcome.course.isNull());
    EXPECT_TRUE(httptest::WaitForMainLog("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = "));
}

// Replaces just the address building, so the rest of the real task runs against whatever URL the
// test supplies.
class UnsendableTask : public EnterClassRoomTask
{
protected:
    QString MakeRequestUrl(qint64, long, qint64) const override { return m_url; }

public:
    explicit UnsendableTask(QString url) : m_url(std::move(url)) {}

private:
    QString m_url;
};

// The client would drop these without a reply; the task must not wait for
// one, and its caller hears of the failure (its loading layer is up).
TEST_F(EnterClassTask, UnsendableAddressEndsTheTask)
{
    for (const char* url : {"", "ftp://127.0.0.1/x"}) {
        // The task deletes itself, so the raw new has no matching delete. The lesson id has no
        // effect on the address, as the override ignores its arguments.
        const Outcome outcome = Run(990001, new UnsendableTask(url));
        EXPECT_TRUE(outcome.ended) << url;
        EXPECT_EQ(outcome.signalCount, 1);
        EXPECT_TRUE(outcome.course.isNull());
    }
    EXPECT_TRUE(httptest::WaitForMainLog("enter class url is not usable"));

    // Other request ids end the task as well.
    auto* task = new EnterClassRoomTask;
    QPointer<QObject> guard(task);
    int signalCount = 0;
    QObject::connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass,
                     [&signalCount] { ++signalCount; });
    // Calls the handler directly, with no request started. The body is a valid lesson, so the
    // missing signal must come from the request id 5 and not from a bad reply.
    task->OnNetworkResponse(5, 0, Envelope(10000, recordstest::LoadFixture("student_style0_1v1.json")),
                            QVariant());
    EXPECT_TRUE(WaitUntilDeleted(guard));
    EXPECT_EQ(signalCount, 0);

    // A null class record as well.
    auto* noInfo = new EnterClassRoomTask;
    QPointer<QObject> noInfoGuard(noInfo);
    int noInfoSignals = 0;
    QObject::connect(noInfo, &EnterClassRoomTask::SignalFinishedRequestEnterClass,
                     [&noInfoSignals](QSharedPointer<IQZCourse> course) {
                         EXPECT_TRUE(course.isNull());
                         ++noInfoSignals;
                     });
    // Unlike the foreign request id above, which ends silently, a null record is a failed start:
    // the caller still gets one signal, carrying a null course.
    noInfo->StartRequestEnterClass(QSharedPointer<StudentClassInfo>());
    EXPECT_TRUE(WaitUntilDeleted(noInfoGuard));
    EXPECT_EQ(noInfoSignals, 1);
}

} // namespace
