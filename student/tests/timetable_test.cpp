// The student's timetable: the first-page requests and their records, the
// lesson card's states on an injected clock, the carousel's geometry, the
// page's loads, the page shell and the student sign-in tasks. Replies come
// from a real HTTP server on loopback where the road matters.
#include "StudentClock.h"
#include "StudentTimeTableScene.h"
#include "StudentTimetableCards.h"
#include "StudentTimetableWidget.h"
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "student/StudentFirstPageTask.h"
#include "student/StudentLoginTasks.h"
#include "student/StudentOutclassWidget.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"
#include "widgets/SoundImageWidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// --- a small HTTP server on loopback: one reply per path ---

class LoopbackServer : public QObject
{
public:
    // A reply set with just a body goes out as status 200, so tests name a status only to depart
    // from that.
    struct Reply
    {
        int status = 200;
        QByteArray body;
    };

    LoopbackServer()
    {
        // Port 0 lets the system pick a free port, so tests on one machine do not collide. The
        // number is known only after listen(), which is why the fixtures read Port() from a
        // finished server when they write the host setting.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // One notification may stand for several waiting connections, so the queue is drained
            // until it returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // readyRead can fire several times for one request, and Serve() is entered again
                // with the same socket until headers and body are complete.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { Serve(socket); });
            }
        });
    }
    quint16 Port() const { return m_server.serverPort(); }
    void Set(const QString& path, QByteArray body, int status = 200)
    {
        // Setting a path again replaces its reply. Tests use this to make one request fail and
        // then let the reload succeed.
        m_replies[path] = {status, std::move(body)};
    }
    // Complete requests in order of arrival, query removed and repeats kept. The map below holds
    // just the latest body for each path, so a repeated request overwrites the earlier one.
    QStringList paths;
    std::map<QString, QByteArray> bodies;

private:
    void Serve(QTcpSocket* socket)
    {
        // The first chunk of a socket creates its empty buffer here, later chunks are appended.
        // The name is a reference into the map and dies with the erase further down.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // The blank line ends the headers. Until it has arrived the chunk stays in the buffer and
        // the next readyRead continues from there.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // A request without a Content-Length header counts as one with no body and is answered as
        // soon as its headers are in.
        int length = 0;
        for (const QByteArray& line : buffer.left(end).split('\n')) {
            // Header names ignore letter case, so the line is lowered before the comparison.
            // "content-length:" has 15 characters: from "Content-Length: 42\r" the cut leaves "
            // 42\r", which trims to 42.
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toInt();
            }
        }
        // The 4 is the blank line's own "\r\n\r\n". With the headers ending at 100 and a body of
        // 20 bytes, the request is whole at 124 bytes.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        // The request line reads as method, target, version, so "POST /a?b=1 HTTP/1.1" gives
        // "/a?b=1". value(1) yields an empty target where a malformed line has no second word.
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        // The query is cut off so that replies and the order checks can be written with the bare
        // path.
        const QString path =
            QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
        paths.append(path);
        // The body is copied out before the buffer goes. Swapping this line with the next would
        // read through a dangling reference.
        bodies[path] = buffer.mid(end + 4, length);
        m_buffers.erase(socket);
        const auto found = m_replies.find(path);
        // A path without a reply gets an empty 404, so the caller sees a failed request at once
        // instead of waiting for its timeout.
        const Reply reply = found != m_replies.end() ? found->second : Reply{404, QByteArray()};
        // The length is counted in bytes of the body. "Connection: close" tells the client to open
        // a new connection for its next request, which fits a server that serves one request per
        // socket.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
        // disconnectFromHost() lets the pending bytes go out before it closes, where abort() would
        // drop them.
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    std::map<QString, Reply> m_replies;
    // Requests still being received, by socket. An entry goes once its request is complete, so
    // parallel connections do not mix their bytes.
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

// Takes a whole object, so a test can shape the envelope itself, for instance a code given as
// text. Ok() below builds the usual one.
QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The envelope the tasks accept: code 10000 with the payload under "res". Refusals are written out
// by hand in the tests, since there the code or the payload is what varies.
QByteArray Ok(const QJsonObject& res)
{
    return Json({{"code", 10000}, {"msg", "ok"}, {"res", res}});
}

// A student signed in on the façade's own record, as the sign-in leaves it.
class SignedInStudent
{
public:
    // The record lives in process-wide singletons, so two of these must not overlap: the
    // destructor of either one signs the user out for both. The default is a student whose isBuy
    // is exactly "buy".
    explicit SignedInStudent(const QString& isBuy = QStringLiteral("buy"), quint64 userId = 20001)
    {
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
        IQZUser* user = SVCManager::GetInstance()->GetEditableQZUser();
        // The id goes in as a double because QJsonValue has no constructor for an unsigned 64-bit
        // number. 20001 is held exactly.
        EXPECT_TRUE(user->ParseUserInfo({{"userId", double(userId)},
                                         {"nickName", "student1"},
                                         {"chatToken", "token-student1"},
                                         {"isBuy", isBuy},
                                         {"roleStyle", 0}}));
    }
    ~SignedInStudent()
    {
        // Undoes the constructor, so that a later test starts with no user source and an empty
        // record. The test of a card without a signed-in user depends on this.
        SVCManager::GetInstance()->GetEditableQZUser()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetStudyCenter(false);
    }
    // Reads through DataProvider, not through SVCManager, so it answers with the source that the
    // constructor set.
    const IQZUser* User() const { return DataProvider::GetInstance()->GetQZUser(); }
};

// --- first-page replies ---

TEST(FirstPageReplies, ChecksAndRecords)
{
    // One reply and what must come of it. The task id decides which of the three signals carries
    // the outcome.
    struct Case
    {
        const char* what;
        unsigned long task;
        // 0 means that the transport succeeded. Anything else fails the request whatever the body
        // holds, as the row with code 28 and body "x" shows.
        int resCode;
        QByteArray body;
        bool success;
        const char* message; // "" not checked
    };
    // Inside the loop below the name conf belongs to a signal spy and hides this body, so the body
    // can be used in the table but not in the loop.
    const QByteArray conf = Ok({{"index", QJsonObject{{"tokoParkUrl", "https://park.test/"}}}});
    // The rows follow the checks a reply passes: transport and body, JSON, the code, a non-empty
    // object under "res", and for the global configuration also its "index". Where the server sent
    // a msg, that text is reported even though its code was good: an empty res with msg "ok" fails
    // with "ok". A code of "10000" as text counts like the number.
    const Case cases[] = {
        {"empty body", StudentFirstPageTask::kGlobalConf, 0, "", false, "#NETWORK_ERROR_REQUEST_IS_EMPTY"},
        {"transport error", StudentFirstPageTask::kUserInfo, 28, "x", false,
         "#NETWORK_ERROR_REQUEST_IS_EMPTY"},
        {"no JSON", StudentFirstPageTask::kTaskConf, 0, "<html>", false, "#STUDENT_FIRST_PAGE_NETWORK_FAIL"},
        {"empty res", StudentFirstPageTask::kGlobalConf, 0, R"({"code":10000,"msg":"ok","res":{}})", false,
         "ok"},
        {"res not object", StudentFirstPageTask::kUserInfo, 0, R"({"code":10000,"res":[1]})", false, ""},
        {"other code", StudentFirstPageTask::kUserInfo, 0, R"({"code":500,"msg":"busy","res":{"a":1}})",
         false, "busy"},
        {"no code", StudentFirstPageTask::kTaskConf, 0, R"({"res":{"a":1}})", false, ""},
        {"no index", StudentFirstPageTask::kGlobalConf, 0, Ok({{"other", 1}}), false, "ok"},
        {"conf", StudentFirstPageTask::kGlobalConf, 0, conf, true, "ok"},
        {"code as text", StudentFirstPageTask::kGlobalConf, 0,
         R"({"code":"10000","res":{"index":{"tokoParkUrl":"u"}}})", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new task and new spies for each row keep the counts at zero before the reply, so an
        // emission from an earlier row cannot satisfy a later one.
        StudentFirstPageTask task;
        QSignalSpy conf(&task, &StudentFirstPageTask::FinishedGetGlobalConfSignal);
        QSignalSpy user(&task, &StudentFirstPageTask::FinishedGetUserInfoSignal);
        QSignalSpy urls(&task, &StudentFirstPageTask::FinsisedGetStudentTaskInfoSignal);
        // The reply is handed straight to the handler. No request is sent, so the outcome is known
        // when the call returns.
        task.OnNetworkResponse(c.task, c.resCode, c.body, QVariant());
        QSignalSpy& spy = c.task == StudentFirstPageTask::kGlobalConf ? conf
                          : c.task == StudentFirstPageTask::kUserInfo ? user
                                                                      : urls;
        // The sum catches a second signal or one on the wrong road, the next check says it was the
        // right one. Both are ASSERTs because the lines after them read entry 0.
        ASSERT_EQ(conf.count() + user.count() + urls.count(), 1);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toBool(), c.success);
        if (*c.message != '\0') {
            EXPECT_EQ(spy.at(0).at(1).toString(), c.message);
        }
    }
}

TEST(FirstPageReplies, LessonFieldsAndPages)
{
    StudentFirstPageTask task;
    QSignalSpy lessons(&task, &StudentFirstPageTask::FinishedGetClassInfoSignal);
    // One usable lesson among four elements. It mixes numbers sent as text with null values: "123"
    // must become 123, a null start time 0 and a null teacher name an empty string. The 7, the
    // text and the empty object must leave no record.
    const QByteArray page =
        Json({{"code", 10000},
              {"res", QJsonObject{{"list", QJsonArray{QJsonObject{{"appointId", "123"},
                                                                  {"startTime", QJsonValue()},
                                                                  {"courseNameEn", "Animals"},
                                                                  {"qzCourseType", "14"},
                                                                  {"teaName", QJsonValue()}},
                                                      7, "text", QJsonObject{}}}}}});
    // Two pages in flight: each reply reports its own page number.
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 0, page, 3);
    // A list without lessons is still a good reply, checked at the end as success for page 2.
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 0, Ok({{"list", QJsonArray()}, {"x", 1}}), 2);
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 28, QByteArray(), 4);
    ASSERT_EQ(lessons.count(), 3);
    // The page number travels in the last argument of the request and comes back as argument 3 of
    // the signal. It is reported for the failed page 4 too, so the receiver knows which page to
    // ask for again.
    EXPECT_EQ(lessons.at(0).at(3).toInt(), 3);
    EXPECT_EQ(lessons.at(1).at(3).toInt(), 2);
    EXPECT_EQ(lessons.at(2).at(3).toInt(), 4);
    EXPECT_FALSE(lessons.at(2).at(0).toBool());
    // The records cross the signal inside a QVariant, so they are taken out by their exact list
    // type. Another type would give an empty list here and fail the size check.
    const auto list = lessons.at(0).at(2).value<StudentClassList>();
    ASSERT_EQ(list.size(), 1); // elements that are no objects, or empty ones, are skipped
    EXPECT_EQ(list[0]->appointId, 123);
    EXPECT_EQ(list[0]->startTime, 0);
    EXPECT_EQ(list[0]->qzCourseType, 14);
    EXPECT_EQ(list[0]->courseNameEn, "Animals");
    EXPECT_TRUE(list[0]->teaName.isEmpty());
    EXPECT_TRUE(lessons.at(1).at(0).toBool());
}

TEST(FirstPageReplies, BoughtFlagAndTrialCardRule)
{
    {
        // The inner block ends this student's sign-in before the next one starts. With both alive,
        // the destructors would reset a record they share.
        SignedInStudent student(QStringLiteral("buy"));
        StudentFirstPageTask task;
        QSignalSpy info(&task, &StudentFirstPageTask::FinishedGetUserInfoSignal);
        // The user signed in as "buy", and this reply carries "Buy". The reply rewrites the bought
        // flag on the shared record, so an exact comparison now turns it off. The level is sent as
        // text and the bean count as a number, and both must arrive as numbers.
        task.OnNetworkResponse(StudentFirstPageTask::kUserInfo, 0,
                               Ok({{"name", "Amy"}, {"curLevel", "-1"}, {"bean", 12}, {"isBuy", "Buy"}}), {});
        ASSERT_EQ(info.count(), 1);
        EXPECT_FALSE(student.User()->IsBuy()); // letter case counts
        const auto record = info.at(0).at(2).value<QSharedPointer<StudentUserInfo>>();
        EXPECT_EQ(record->curLevel, -1);
        EXPECT_EQ(record->bean, 12);
    }
    // An id of its own gives this student a separate key in the settings file, apart from the
    // other test that writes under ReceiveCard.
    SignedInStudent student(QStringLiteral("no"), 20077);
    const QString key = QStringLiteral("/ReceiveCard/%1").arg(student.User()->GetUID());
    // The setting is kept in a file, so it is put back to "0" first. A "1" from an earlier run
    // would suppress the card.
    IniManager::SetConfigIniValue(key, "0");
    StudentFirstPageTask task;
    QSignalSpy lessons(&task, &StudentFirstPageTask::FinishedGetClassInfoSignal);
    QSignalSpy card(&task, &StudentFirstPageTask::NeedReceiveCardSignal);
    const QByteArray empty = Ok({{"list", QJsonArray()}, {"n", 0}});
    // Not bought, card not yet taken and no lessons: the task asks for the trial card in place of
    // reporting a list, which is why the lesson count stays 0.
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 0, empty, 1);
    EXPECT_EQ(card.count(), 1);
    EXPECT_EQ(lessons.count(), 0);
    // A lesson in the list shows that the trial has been taken, and the task stores "1" under the
    // user's key. From then on the same empty reply as before is reported as a list.
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 0,
                           Ok({{"list", QJsonArray{QJsonObject{{"appointId", 5}}}}}), 1);
    EXPECT_EQ(lessons.count(), 1);
    QString stored;
    IniManager::GetConfigIniValue(key, "0", stored);
    EXPECT_EQ(stored, "1");
    // Once taken, an empty list is an empty list.
    task.OnNetworkResponse(StudentFirstPageTask::kClassList, 0, empty, 1);
    EXPECT_EQ(card.count(), 1);
    EXPECT_EQ(lessons.count(), 2);
}

// Even for bytes that cannot be decoded the signal is sent once, with a null pixmap, so the
// receiver has to test for null.
TEST(FirstPageReplies, PhotoThatIsNoPictureIsNull)
{
    StudentFirstPageTask task;
    QSignalSpy photo(&task, &StudentFirstPageTask::FinishedGetSudentPictureSignal);
    task.OnNetworkResponse(StudentFirstPageTask::kPicture, 0, "not a picture", {});
    ASSERT_EQ(photo.count(), 1);
    EXPECT_TRUE(photo.at(0).at(0).value<QPixmap>().isNull());
}

// --- lesson card states on an injected clock ---

class Clocked : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built from local date and time, so texts such as "12:00" come out the same whatever time
        // zone the machine uses. The weekday matters to the date texts.
        now = QDateTime(QDate(2026, 12, 16), QTime(10, 0)).toSecsSinceEpoch(); // a Wednesday
        // The clock reads the member at each call, so a test moves time by adding to now. Nothing
        // reacts to that by itself: the test calls an alarm's Check() to let the card notice.
        studentclock::SetNowForTests([this]() { return now; });
    }
    // The installed function holds a pointer to this fixture and must be taken out before the
    // fixture goes.
    void TearDown() override { studentclock::SetNowForTests({}); }

    // Times are in seconds from now, a negative start being in the past. With the default length a
    // start of -3600 ended half an hour ago, and one of -60 is still running.
    QSharedPointer<StudentClassInfo> Lesson(int qzCourseType, qint64 startIn, qint64 length = 1800)
    {
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->appointId = 1;
        info->qzCourseType = qzCourseType;
        info->startTime = now + startIn;
        info->endTime = info->startTime + length;
        return info;
    }

    qint64 now = 0;
};

TEST_F(Clocked, CardStatusByKindAndMoment)
{
    struct Case
    {
        const char* what;
        int qzCourseType;
        bool boughtUser; // false: a signed-in student who has not bought
        qint64 startIn;
        int status;
        bool enabled;
    };
    // Kind 5 may be entered from 180 seconds before the start, kinds 14 and 1 from 3600. Before
    // that, kind 5 offers preparation (status 1) with a working button, while the hour kinds show
    // status 2 with a disabled one. Kind 0 ends in status 4 for a student who has not bought, and
    // in 5 for one who has, so the end depends on the user as well as on the lesson.
    const Case cases[] = {
        {"ordinary before", 5, true, 600, 1, true},
        {"ordinary window", 5, true, 180, 3, true},
        {"ordinary running", 5, true, -60, 3, true},
        {"ordinary over", 5, true, -3600, 5, true},
        {"hour before", 14, true, 7200, 2, false},
        {"hour window", 1, true, 3600, 3, true},
        {"hour over", 14, true, -7200, 5, true},
        {"trial before", 0, false, 600, 1, true},
        {"trial window", 0, false, 100, 3, true},
        {"trial over", 0, false, -3600, 4, true},
        {"bought trial kind over", 0, true, -3600, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one row, so each row signs in its own kind of user and signs out before the
        // next.
        SignedInStudent student(c.boughtUser ? "buy" : "no");
        // The card works out its status while it is built, from the clock and the user of that
        // moment. The user therefore has to be signed in first.
        StudentGraphicsCourseItem card(Lesson(c.qzCourseType, c.startIn));
        EXPECT_EQ(card.Status(), c.status);
        EXPECT_EQ(card.Button()->IsButtonEnabled(), c.enabled);
    }
}

TEST_F(Clocked, CardMovesOnWithTheClock)
{
    SignedInStudent student;
    StudentGraphicsCourseItem card(Lesson(5, 600));
    ASSERT_EQ(card.Status(), 1);
    EXPECT_EQ(card.ButtonText(), "#GO_TO_PREPARE");
    ASSERT_TRUE(card.EnterAlarm()->IsArmed());
    // The start is 600 seconds away and the window opens 180 before it, which leaves 420 seconds
    // to wait.
    EXPECT_EQ(card.EnterAlarm()->IntervalMs(), 420 * 1000);
    // A check before the moment waits on.
    now += 100;
    // 100 seconds on, 500 remain and the window is still closed. An alarm that trusted its own
    // firing instead of the clock would switch here.
    card.EnterAlarm()->Check();
    EXPECT_EQ(card.Status(), 1);
    // 100 and 320 make 420, so exactly 180 seconds remain. The limit itself already belongs to the
    // window.
    now += 320;
    card.EnterAlarm()->Check();
    EXPECT_EQ(card.Status(), 3);
    // Entering the window also starts the button's zooming.
    EXPECT_EQ(card.Button()->IsZooming(), true);
    // The clock now stands exactly on the start of the lesson.
    now += 180;
    card.InClassAlarm()->Check();
    EXPECT_GE(card.Frame(), 0); // the in-class badge runs from the start
    // Now exactly at the end, 1800 seconds after the start. The end itself already counts as over.
    now += 1800;
    card.FinishedAlarm()->Check();
    card.InClassAlarm()->Check();
    EXPECT_EQ(card.Status(), 5);
    // -1 is the frame of a card that shows no in-class badge.
    EXPECT_EQ(card.Frame(), -1);
}

TEST_F(Clocked, FarLessonWaitsInDayStepsAndNeverChangesEarly)
{
    SignedInStudent student;
    // Thirty days are 2,592,000 seconds. In milliseconds that is 2,592,000,000, more than the
    // 2,147,483,647 an int interval can hold, so the wait has to be cut into steps.
    StudentGraphicsCourseItem card(Lesson(5, 30LL * 24 * 3600));
    EXPECT_EQ(card.Status(), 1);
    EXPECT_EQ(card.EnterAlarm()->IntervalMs(), static_cast<int>(LessonAlarm::kStepSeconds * 1000));
    // One step has passed and the lesson is still far off. Checking either alarm must change
    // nothing, and the enter alarm must be armed again for the next step.
    now += LessonAlarm::kStepSeconds;
    card.EnterAlarm()->Check();
    card.FinishedAlarm()->Check();
    EXPECT_EQ(card.Status(), 1);
    EXPECT_TRUE(card.EnterAlarm()->IsArmed());
}

TEST_F(Clocked, WithoutSignedInUserTheOrdinaryScheduleApplies)
{
    // For a student who has not bought, the same lesson would end in status 4. With no user at all
    // it must end like an ordinary one, and the card must cope with having no user record to ask.
    StudentGraphicsCourseItem card(Lesson(0, -3600));
    EXPECT_EQ(card.Status(), 5);
    card.OnGoFinishedClassStatusSlot();
    EXPECT_EQ(card.Status(), 5);
}

// A lesson card as a scroll step paints it: its scene rendered at a
// scale, the button included; a moving card draws its face picture.
QImage PaintedCard(StudentGraphicsCourseItem& card, double scale, bool moving = false)
{
    QGraphicsScene scene;
    // The default of false also brings a card back to rest that was painted moving before.
    card.SetMoving(moving);
    scene.addItem(&card);
    const QRectF source = card.sceneBoundingRect();
    // The image has the size of the card at the given scale, and the render call maps the card's
    // own rectangle onto all of it. Images of one scale can therefore be compared pixel by pixel.
    QImage image((source.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, two equal cards could differ in the
    // parts neither of them paints.
    image.fill(Qt::transparent);
    {
        // The painter has its own block because it must be finished before the image is handed on.
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), source);
    }
    // A scene deletes the items it still holds, and this card belongs to the caller, often on its
    // stack. Taking it out hands ownership back before the local scene goes, and lets the same
    // card be painted again.
    scene.removeItem(&card);
    return image;
}

// A card that painted before shows what a new card of the same lesson
// shows, at rest and moving (from its face picture): the time line moves on
// with the clock (the countdown's minutes, the date turning into the
// countdown), edited texts show at once and the in-class badge turns.
TEST_F(Clocked, RepaintedCardShowsWhatAFreshOneShows)
{
    struct Case
    {
        const char* what;
        qint64 startIn;
        qint64 later; // seconds the clock moves on after the first paint
        bool editRecord;
        int frames; // in-class frames turned after the first paint
    };
    // With 1800 seconds to go, 120 later the countdown falls from 30 to 28 minutes. At 3601
    // seconds the date is shown, and two seconds later 3599 remain, which is inside the last hour.
    // The running lesson leaves the clock alone and turns one frame.
    const Case cases[] = {
        {"countdown minutes", 1800, 120, false, 0},
        {"date becomes countdown", 3601, 2, false, 0},
        {"edited texts", 7200, 0, true, 0},
        {"in-class frame", -60, 0, false, 1},
    };
    // The texts a user reads (the keys alone would not fit the line).
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(":/qm/res/lang/langStudent_Cn.qm"));
    QCoreApplication::installTranslator(&chinese);
    SignedInStudent student;
    for (const bool moving : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (moving ? ", moving" : ", at rest"));
            // The clock is a member shared by the rows, so the starting moment is kept and put
            // back at the end of each one.
            const qint64 start = now;
            // Both cards of a row share this one record. An edit made after the first paint is
            // thus seen by the old card and by the fresh one alike.
            QSharedPointer<StudentClassInfo> info = Lesson(5, c.startIn);
            info->courseNameEn = QStringLiteral("Numbers");
            info->teaName = QStringLiteral("teacher1");
            StudentGraphicsCourseItem card(info);
            const QImage before = PaintedCard(card, 0.55, moving);
            if (!moving) {
                // Leaves the card with a layout for another scale. The next paint at 0.55 must not
                // reuse it.
                PaintedCard(card, 0.6); // laid out at another scale
            }
            now += c.later;
            if (c.editRecord) {
                info->courseNameEn = QStringLiteral("Colours and shapes");
                info->courseClassName = QStringLiteral("Class two");
                info->teaName = QStringLiteral("another teacher");
            }
            for (int i = 0; i < c.frames; ++i) {
                card.InClassPlayImageSlot();
            }
            const QImage repainted = PaintedCard(card, 0.55, moving);
            // Built after the clock has moved and the texts are edited, so it has no earlier paint
            // to hold on to and can serve as the measure.
            StudentGraphicsCourseItem fresh(info);
            for (int i = 0; i < c.frames; ++i) {
                fresh.InClassPlayImageSlot();
            }
            const QImage expected = PaintedCard(fresh, 0.55, moving);
            // Guards the comparison below: if the change were not visible, a card that repainted
            // nothing would pass as well.
            EXPECT_NE(before, expected); // the case changes what the card shows
            EXPECT_EQ(repainted, expected);
            if (moving) {
                // At rest it paints itself again, as a card that never moved.
                const QImage rested = PaintedCard(card, 0.55);
                // The face picture is not pixel for pixel what the card paints itself, so a
                // difference proves that the card went back to painting itself.
                EXPECT_NE(rested, repainted);
                EXPECT_EQ(rested, PaintedCard(fresh, 0.55));
            }
            now = start;
        }
    }
    // The translator is a local object and the tests after this one expect the untranslated keys,
    // so it is removed before the function ends.
    QCoreApplication::removeTranslator(&chinese);
}

// A course named alike in both languages, whose class bears the same name
// (as the stand-in's lessons are), shows its name once.
TEST_F(Clocked, ACardShowsANameOnce)
{
    SignedInStudent student;
    // The title joins the Chinese and the English name with a space, unless they are equal or one
    // is empty. The class line appears only where it differs from the name shown: "Class two"
    // stays, while "Numbers" under the title "Numbers" goes.
    const struct
    {
        const char* cn;
        const char* en;
        const char* className;
        const char* title;
        const char* classLine;
    } cases[] = {
        {"Lesson 900001", "Lesson 900001", "Lesson 900001", "Lesson 900001", ""},
        {"数字", "Numbers", "Class two", "数字 Numbers", "Class two"},
        {"", "Numbers", "Numbers", "Numbers", ""},
    };
    for (const auto& c : cases) {
        QSharedPointer<StudentClassInfo> info = Lesson(5, 3600);
        info->courseNameCn = QString::fromUtf8(c.cn);
        info->courseNameEn = QString::fromUtf8(c.en);
        info->courseClassName = QString::fromUtf8(c.className);
        StudentGraphicsCourseItem card(info);
        // The texts are read from a card that has been painted once, so they are the ones its
        // layout uses.
        PaintedCard(card, 0.55);
        EXPECT_EQ(card.TitleText(), QString::fromUtf8(c.title)) << c.en;
        EXPECT_EQ(card.ClassNameText(), QString::fromUtf8(c.classLine)) << c.en;
    }
}

TEST_F(Clocked, DateAndCountdownTexts)
{
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(":/qm/res/lang/langStudent_Cn.qm"));
    QCoreApplication::installTranslator(&chinese);
    // Minutes are rounded up: 3541 seconds give 60 and 30 seconds give 1, so a lesson still ahead
    // does not read as 0 minutes. A start in the past gives no text.
    EXPECT_EQ(StudentGraphicsCourseItem::MakeMinutesText(now + 59 * 60 + 1), "60分钟");
    EXPECT_EQ(StudentGraphicsCourseItem::MakeMinutesText(now + 30), "1分钟");
    EXPECT_EQ(StudentGraphicsCourseItem::MakeMinutesText(now - 1), "");
    // The clock stands at 10:00, so 7200 and 9000 seconds ahead are 12:00 and 12:30.
    EXPECT_EQ(StudentGraphicsCourseItem::MakeDateText(now + 7200, now + 9000, false), "今天 12:00-12:30");
    // Four days on, the text names date and weekday, with hours and minutes padded to two digits.
    // 1500 seconds after 09:05 is 09:30.
    const qint64 sunday = QDateTime(QDate(2026, 12, 20), QTime(9, 5)).toSecsSinceEpoch();
    EXPECT_EQ(StudentGraphicsCourseItem::MakeDateText(sunday, sunday + 1500, false),
              "12月20日 周日 09:05-09:30");
    // Started today: the full date.
    EXPECT_EQ(StudentGraphicsCourseItem::MakeDateText(now - 60, now + 1740, true),
              "12月16日 周三 09:59-10:29");
    QCoreApplication::removeTranslator(&chinese);
}

TEST(CardPictures, StoredNames)
{
    // The stored name ends in the last part of the path, behind a prefix that tells addresses
    // apart. The query takes no part in it, so an address whose parameters change still finds its
    // file.
    const QString a = StudentGraphicsCard::PictureFileName("https://h.test/a/b.png?x=1");
    EXPECT_TRUE(a.endsWith("_b.png")) << a.toStdString();
    EXPECT_EQ(a, StudentGraphicsCard::PictureFileName("https://h.test/a/b.png?y=2"));
    // Two lessons' covers of one name are two files.
    EXPECT_NE(StudentGraphicsCard::PictureFileName("https://h.test/1/cover.png"),
              StudentGraphicsCard::PictureFileName("https://h.test/2/cover.png"));
    // With nothing before the question mark there is no path to keep, and the text stays whole.
    EXPECT_TRUE(StudentGraphicsCard::PictureFileName("?abc").endsWith("_?abc"));
    // An address that ends in a slash, "." or ".." names no file, and ".." as a file name would
    // lead out of the picture folder. The empty result tells the caller that there is nothing to
    // store. In the last row the query is cut first and ".." is refused after that.
    for (const char* none :
         {"", "https://h.test/a/", "https://h.test/a/.", "https://h.test/..", "https://h.test/..?x"}) {
        EXPECT_TRUE(StudentGraphicsCard::PictureFileName(none).isEmpty()) << none;
    }
}

TEST(CardPictures, PresentFileNeedsNoDownloadAndAPartialOneNeverCounts)
{
    StudentGraphicsCard card;
    const QString url = QStringLiteral("https://h.test/present/photo.png");
    // The files below are created directly, so their folder must exist. mkpath() also succeeds
    // when it is already there.
    QDir().mkpath(StudentGraphicsCard::CourseFolder());
    const QString path =
        QDir(StudentGraphicsCard::CourseFolder()).filePath(StudentGraphicsCard::PictureFileName(url));
    // An empty working file stands for a download that was cut off. The temporary QFile closes it
    // again at the end of the statement.
    QFile(path + ".part").open(QIODevice::WriteOnly);
    QString found;
    // False means that no finished picture is there, despite the working file beside its name.
    EXPECT_FALSE(card.DownloadPicture(url, 2, found));
    // A failed download removes its working file; nothing counts as there.
    card.OnDownloadResponse(2, false, path + ".part", path);
    EXPECT_FALSE(QFile::exists(path + ".part"));
    EXPECT_FALSE(QFile::exists(path));
    // An empty file will do, since what is asked here is whether the final name exists. The second
    // call must give the same answer as the first.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(card.DownloadPicture(url, 2, found));
    EXPECT_TRUE(card.DownloadPicture(url, 2, found));
    EXPECT_EQ(found, path);
    QString none;
    // An address without a file name is refused as well, and the output path stays empty, so a
    // caller can tell this from a picture still to come.
    EXPECT_FALSE(card.DownloadPicture("https://h.test/dir/", 2, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(CardPictures, CardsDownloadingOnePictureKeepIt)
{
    // Two cards of one teacher: both downloads end, the second after the
    // first stored the picture.
    StudentGraphicsCard first;
    StudentGraphicsCard second;
    const QString url = QStringLiteral("https://h.test/shared/teacher.svg");
    QDir().mkpath(StudentGraphicsCard::CourseFolder());
    const QString path =
        QDir(StudentGraphicsCard::CourseFolder()).filePath(StudentGraphicsCard::PictureFileName(url));
    // Removes what an earlier run may have stored, so the content read at the end can only come
    // from this test.
    QFile::remove(path);
    // Each card writes to a working file of its own, here ".1.part" and ".2.part", while both aim
    // at the same final name.
    QFile part(path + ".1.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("picture");
    part.close();
    // A successful download moves the working file to its final name, which is why it is gone at
    // the end.
    first.OnDownloadResponse(3, true, path + ".1.part", path);
    // The second reports a working file that is no longer there.
    second.OnDownloadResponse(4, true, path + ".2.part", path);
    // The second report has nothing to move. A handler that deleted the target before moving would
    // have lost the picture the first card stored.
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("picture"));
    EXPECT_FALSE(QFile::exists(path + ".1.part"));
}

TEST(ExperienceCard, OpensTheTrialPageAndMarksTheSignedInUser)
{
    int opened = 0;
    // Counts the calls instead of starting a browser. The function refers to the local counter, so
    // it is taken out again on the last line of the test.
    StudentGraphicsExperienceCard::SetUrlOpenerForTests([&opened](const QUrl&) { ++opened; });
    {
        // Nobody signed in: the page opens, nothing is written, nothing breaks.
        StudentGraphicsExperienceCard card;
        card.Receive();
        EXPECT_TRUE(card.Received());
        EXPECT_EQ(opened, 1);
    }
    // From here on there is a user, so Receive() has a key to write under. The value is reset
    // first because it outlives a run.
    SignedInStudent student("no", 20088);
    const QString key = QStringLiteral("/ReceiveCard/%1").arg(student.User()->GetUID());
    IniManager::SetConfigIniValue(key, "0");
    StudentGraphicsExperienceCard card;
    card.Receive();
    card.Receive();
    // One opening from the first card and two from this one: a card already received still opens
    // the page when pressed again.
    EXPECT_EQ(opened, 3);
    QString stored;
    IniManager::GetConfigIniValue(key, "0", stored);
    EXPECT_EQ(stored, "1");
    StudentGraphicsExperienceCard::SetUrlOpenerForTests({});
}

TEST(CardButton, DisabledPressToastsAndReportsNothing)
{
    StudentGraphicsCard card;
    StudentButtonItem button(&card);
    QSignalSpy clicks(&button, &StudentButtonItem::OnClickItemButton);
    // The bridge is a singleton, so this spy would also count toasts from elsewhere in the
    // process. Nothing else runs during this test.
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    button.SetButtonEnabled(false);
    // A press on a disabled button is answered with a toast each time and not reported as a click.
    // Enabled again, the same call reports one.
    button.Press();
    button.Press();
    EXPECT_EQ(clicks.count(), 0);
    ASSERT_EQ(toasts.count(), 2);
    EXPECT_EQ(toasts.at(0).at(1).toInt(), 3000);
    button.SetButtonEnabled(true);
    button.Press();
    EXPECT_EQ(clicks.count(), 1);
    // A pulse asked for while another runs replaces it with its own loops.
    button.StartPulse(10);
    button.StartPulse(60);
    EXPECT_EQ(button.Animation()->loopCount(), 60);
}

// --- carousel ---

StudentClassList Lessons(int n)
{
    // Lessons with ids from 1 to n, two hours ahead on the machine's clock. The carousel tests
    // install no clock of their own, and their concern is places, not states.
    StudentClassList list;
    for (int i = 0; i < n; ++i) {
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->appointId = i + 1;
        info->startTime = QDateTime::currentSecsSinceEpoch() + 7200;
        info->endTime = info->startTime + 1800;
        list.append(info);
    }
    return list;
}

// The carousel as the timetable page holds it, shown at a size.
struct CarouselPage
{
    explicit CarouselPage(QSize size = QSize(1600, 1000)) : view(&scene, &page)
    {
        // Scene and view need each other: the view takes the scene when it is built, and the scene
        // learns of its view here, before any lesson is added.
        scene.SetView(&view);
        view.resize(size);
        page.show();
        // Lets the resize and show events through, so the view has worked out its scale before a
        // test measures it.
        QCoreApplication::processEvents();
    }
    // The order of these members matters. The view is built from the other two, so it comes last,
    // and being destroyed first it leaves while scene and parent still exist.
    QWidget page;
    StudentTimeTableScene scene;
    StudentTimeTableView view;
};

TEST(Carousel, Geometry)
{
    struct Case
    {
        int cards;
        double sceneWidth;
    };
    // Cards stand 1229 units apart, with the same distance free at both ends, so the width is
    // (cards + 1) * 1229: 2458 for one card, 4916 for three and 25809 for twenty.
    for (const Case& c : {Case{1, 2458}, Case{3, 4916}, Case{20, 25809}}) {
        SCOPED_TRACE(c.cards);
        CarouselPage carousel;
        StudentTimeTableScene& scene = carousel.scene;
        StudentTimeTableView& view = carousel.view;
        QWidget& page = carousel.page;
        // The width sets the scale: 2458 scene units, two card distances, fill the 1600 pixels.
        EXPECT_NEAR(view.GetViewScale(), 1600.0 / 2458, 1e-9);
        scene.AddClassInfo(Lessons(c.cards), 1);
        EXPECT_DOUBLE_EQ(scene.sceneRect().width(), c.sceneWidth);
        EXPECT_DOUBLE_EQ(scene.sceneRect().height(), 1536);
        ASSERT_EQ(scene.GetItemCount(), c.cards);
        // The first three cards are enough to show the even spacing, and qMin keeps the index
        // within a shorter list.
        for (int i = 0; i < qMin(c.cards, 3); ++i) {
            auto* card = scene.Items()[i];
            EXPECT_NEAR(card->Centre().x(), 1229.0 * (i + 1), 1e-6);
        }
        EXPECT_NEAR(scene.Items()[0]->zoomScale(), 1.0, 1e-9);
        EXPECT_EQ(view.GetCurrentIndex(), 0);
        // The first card is current after loading, so it is the last one too only when it is
        // alone.
        EXPECT_EQ(view.AtLast(), c.cards < 2);
        // At the first card there is nothing to the left, so both ways back are hidden.
        EXPECT_FALSE(view.LeftButton()->isVisibleTo(&page));
        EXPECT_FALSE(view.GoFirstButton()->isVisibleTo(&page));
    }
    // The scale falls in a straight line from 1 in the middle to 751.25 / 914, about 0.82194, at
    // one card distance. Half of that way, 614.5, takes half of the fall: 1 - 0.08903 = 0.91097.
    // Farther out it stays at the smallest value.
    EXPECT_NEAR(StudentTimeTableScene::ScaleAtDistance(614.5), 0.91097, 5e-6);
    EXPECT_NEAR(StudentTimeTableScene::ScaleAtDistance(1229), 0.82194, 5e-6);
    EXPECT_NEAR(StudentTimeTableScene::ScaleAtDistance(5000), 751.25 / 914, 1e-12);
    // A point belongs to the nearest card. The border between the first two lies 614.5 units past
    // the first centre, so 614 still gives index 0 and 615 gives 1. Points left of the first card
    // count as the first.
    EXPECT_EQ(StudentTimeTableScene::IndexAtSceneX(100), 0);
    EXPECT_EQ(StudentTimeTableScene::IndexAtSceneX(1229 + 614), 0);
    EXPECT_EQ(StudentTimeTableScene::IndexAtSceneX(1229 + 615), 1);
}

TEST(Carousel, DragsSnapAndArrowsAtTheEnds)
{
    CarouselPage carousel(QSize(1229 * 2, 1536)); // scale 1: scroll values are scene units
    StudentTimeTableScene& scene = carousel.scene;
    StudentTimeTableView& view = carousel.view;
    QWidget& page = carousel.page;
    // At scale 1 card i rests at scroll value i * 1229, and the bar ends at 4916 - 2458 = 2458,
    // where the third card rests.
    scene.AddClassInfo(Lessons(3), 1);
    // Dragged a little from the first card: back to it; far enough: the next.
    EXPECT_EQ(view.SnapTarget(-99), 0);
    EXPECT_EQ(view.SnapTarget(99), 0);
    // A drag to the left is negative and asks for the next card. From 200 a drag of -100 goes on
    // to 1229, although the first card is nearer: from 100 pixels on the direction decides, below
    // that the nearest card does.
    view.horizontalScrollBar()->setValue(200);
    EXPECT_EQ(view.SnapTarget(-100), 1229);
    // 200 past the second card, a drag of 100 to the right goes back to it. The short drag of -99
    // ends there too, as 1429 lies nearer to 1229 than to 2458.
    view.horizontalScrollBar()->setValue(1229 + 200);
    EXPECT_EQ(view.SnapTarget(100), 1229);
    EXPECT_EQ(view.SnapTarget(-99), 1229);
    view.horizontalScrollBar()->setValue(1229);
    EXPECT_EQ(view.GetCurrentIndex(), 1);
    EXPECT_TRUE(view.LeftButton()->isVisibleTo(&page));
    view.horizontalScrollBar()->setValue(2458);
    EXPECT_EQ(view.GetCurrentIndex(), 2);
    EXPECT_TRUE(view.AtLast());
    QSignalSpy next(&view, &StudentTimeTableView::SignalRequestNextPage);
    // At the last card there is nowhere to scroll, so moving right asks for another page instead.
    view.OnMoveRight();
    EXPECT_EQ(next.count(), 1);
    // This goes from the third card to the very first, not one step to the left.
    view.OnGoLeftItemSlot();
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(view.LeftButton()->isVisibleTo(&page));
    // A later page appends; a first page again replaces.
    scene.AddClassInfo(Lessons(2), 2);
    EXPECT_EQ(scene.GetItemCount(), 5);
    scene.AddClassInfo(Lessons(1), 1);
    EXPECT_EQ(scene.GetItemCount(), 1);
    // An empty first page leaves one placeholder item in the row, so the item count is 1 although
    // there is no lesson.
    scene.AddClassInfo({}, 1);
    ASSERT_EQ(scene.GetItemCount(), 1);
    EXPECT_TRUE(scene.Items()[0]->inherits("StudentGraphicsNoClassItem"));
}

// While the row scrolls the cards in view draw their face pictures (and
// only they hold one); the row rests when its animation ends or a moment
// after the last step.
TEST(Carousel, MovingCardsInViewDrawFacePicturesUntilTheRowRests)
{
    CarouselPage carousel;
    StudentTimeTableScene& scene = carousel.scene;
    StudentTimeTableView& view = carousel.view;
    scene.AddClassInfo(Lessons(20), 1);
    EXPECT_FALSE(scene.IsMoving());
    QScrollBar* bar = view.horizontalScrollBar();
    int mostHeld = 0;
    // The step of 97 is no divisor of the card distance, so the row is checked at many different
    // offsets, with cards partly in view at either edge.
    for (int value = 50; value <= bar->maximum(); value += 97) {
        bar->setValue(value);
        ASSERT_TRUE(scene.IsMoving());
        // repaint() paints before it returns. A mere update() would leave the cards as they were
        // at the previous step.
        view.viewport()->repaint();
        const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
        int held = 0;
        for (StudentGraphicsCardBase* card : scene.Items()) {
            const bool inView = card->sceneBoundingRect().intersects(shown);
            // Checked both ways: a card in view holds its picture, and one that has scrolled out
            // has given it up. That keeps the memory bounded however long the row is.
            EXPECT_EQ(card->HoldsFacePicture(), inView) << "value " << value;
            held += card->HoldsFacePicture() ? 1 : 0;
        }
        mostHeld = qMax(mostHeld, held);
    }
    // The view is two card distances wide, which leaves room for one card in the middle and parts
    // of its two neighbours. The exact number also proves that pictures were held during the loop.
    EXPECT_EQ(mostHeld, 3);
    // Held still: at rest after a moment.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !scene.IsMoving(); }, 2000));
    // An animated move rests as it ends.
    view.MoveToIndex(3);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return view.ScrollAnimation()->state() == QAbstractAnimation::Stopped; }, 2000));
    // Asked without waiting, since the end of the animation itself has to bring the row to rest,
    // not the delay that follows a plain scroll step.
    EXPECT_FALSE(scene.IsMoving());
    EXPECT_EQ(view.GetCurrentIndex(), 3);
}

// --- the page ---

class TimetablePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These settings turn the student requests to the loopback server over plain HTTP. They
        // must be written before a page sends its first request.
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/StudentApiHost",
                        QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        server.Set("/Conf/getGlobalConf", Ok({{"index", QJsonObject{{"tokoParkUrl", "http://park.test/"}}}}));
        server.Set("/AfterClass/afterClassEntrance", Ok({{"reviewUrl", "http://r.test/"},
                                                         {"unitUrl", "http://u.test/"},
                                                         {"reviewNum", 0},
                                                         {"unitNum", 3}}));
        server.Set("/User/getUserInfo", Ok({{"name", "Amy"}, {"curLevel", -99}, {"bean", 42}, {"pic", ""}}));
        // A start far in the future keeps the lesson ahead on the real clock, 1800 seconds long.
        // The times are doubles because they do not fit a 32-bit int.
        server.Set("/Lesson/lessonList", Ok({{"list", QJsonArray{QJsonObject{{"appointId", 9},
                                                                             {"startTime", 4102444800.0},
                                                                             {"endTime", 4102446600.0}}}}}));
    }
    // The port belongs to this fixture's server and closes with it, so the address must not stay
    // in the settings for later tests.
    void TearDown() override { Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/StudentApiHost", ""); }

    // Runs the event loop until the page has finished its load, well or badly. False means that
    // ten seconds were not enough.
    bool Loaded(StudentTimetableWidget& page)
    {
        return testsupport::WaitFor([&]() { return !page.Loading(); }, 10000);
    }

    // Built before SetUp() runs, so the port is known when the host setting is written. The
    // student stays signed in for the whole test.
    LoopbackServer server;
    SignedInStudent student;
};

TEST_F(TimetablePage, LoadsInDependencyOrder)
{
    StudentTimetableWidget page;
    page.resize(1600, 1000);
    // The spies are in place before the request, as they record just what is emitted after their
    // creation.
    QSignalSpy conf(&page, &StudentTimetableWidget::UpdateGlobalConfSignal);
    QSignalSpy urls(&page, &StudentTimetableWidget::UpdateStudentTaskUrkSignal);
    page.RequestFirstPage();
    ASSERT_TRUE(Loaded(page));
    // The task addresses go their own way; the rest waits on each other.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return urls.count() == 1; }, 10000));
    ASSERT_EQ(server.paths.size(), 4) << server.paths.join(' ').toStdString();
    // The task addresses are asked for beside the chain, so their place among the requests is not
    // fixed. They are taken out before the order of the other three is compared.
    QStringList dependent = server.paths;
    dependent.removeAll("/AfterClass/afterClassEntrance");
    EXPECT_EQ(dependent, (QStringList{"/Conf/getGlobalConf", "/User/getUserInfo", "/Lesson/lessonList"}));
    // The request body is form data, so it can be read with the same parser as a query string.
    const QUrlQuery sent(QString::fromUtf8(server.bodies["/Lesson/lessonList"]));
    EXPECT_EQ(sent.queryItemValue("page"), "1");
    EXPECT_EQ(sent.queryItemValue("size"), "20");
    EXPECT_FALSE(sent.queryItemValue("tsign").isEmpty());
    EXPECT_EQ(conf.count(), 1);
    EXPECT_EQ(page.Scene()->GetClassCount(), 1);
    EXPECT_EQ(page.MyPellEntry()->TextLineText(0), "Amy");
    // The level -99 from the prepared reply means that there is none.
    EXPECT_EQ(page.MyPellEntry()->TextLineText(1), "#NO_LEVEL");
    EXPECT_EQ(page.BeansEntry()->text(), "42");
    // isVisibleTo() asks whether the entry would show once its page is shown. isVisible() would be
    // false here, because this page is not shown.
    EXPECT_TRUE(page.TokoParkEntry()->isVisibleTo(&page));
    // Red dots by the waiting counts.
    EXPECT_FALSE(page.ReviewEntry()->Notice());
    EXPECT_TRUE(page.UnitEntry()->Notice());
}

// The mascot, wherever it stands, lies under the cards: the next card's
// button stays in sight and takes the click.
TEST_F(TimetablePage, TheMascotStaysUnderTheCards)
{
    const QJsonObject lesson{{"appointId", 9}, {"startTime", 4102444800.0}, {"endTime", 4102446600.0}};
    QJsonObject next = lesson;
    next.insert("appointId", 10);
    server.Set("/Lesson/lessonList", Ok({{"list", QJsonArray{lesson, next}}}));
    StudentTimetableWidget page;
    page.resize(1600, 1000);
    page.show();
    page.RequestFirstPage();
    ASSERT_TRUE(Loaded(page));
    ASSERT_EQ(page.Scene()->GetClassCount(), 2);
    // Stretched over the whole page, the mascot covers any point that is tested. If it lay above
    // the cards, childAt() would find it there.
    page.Toko()->setGeometry(page.rect());
    page.Toko()->show();
    for (const QString& name : {QStringLiteral("enter0"), QStringLiteral("enter1")}) {
        SCOPED_TRACE(name.toStdString());
        QGraphicsObject* button = nullptr;
        // Buttons are found by object name, the number being the place of their card in the row.
        // Plain graphics items have no object name and are passed over.
        for (QGraphicsItem* item : page.Scene()->items()) {
            QGraphicsObject* object = item->toGraphicsObject();
            if (object != nullptr && object->objectName() == name) {
                button = object;
            }
        }
        ASSERT_NE(button, nullptr);
        const QRect onView = page.View()->mapFromScene(button->sceneBoundingRect()).boundingRect();
        // The second card reaches beyond the view, so the button is cut to its visible part before
        // the middle is taken. The middle of the whole button might lie outside, where no click
        // can go.
        const QPoint middle =
            page.View()->viewport()->mapTo(&page, (onView & page.View()->viewport()->rect()).center());
        ASSERT_TRUE(page.rect().contains(middle));
        // childAt() gives the topmost widget at the point. Cards are graphics items, not widgets,
        // so a click reaches them when the view's viewport is found here.
        const QWidget* at = page.childAt(middle);
        ASSERT_NE(at, nullptr);
        // Name and class are compared as text, so a failure says which widget was in the way.
        EXPECT_EQ(at->objectName().toStdString() + " " + at->metaObject()->className(),
                  page.View()->viewport()->objectName().toStdString() + " " +
                      page.View()->viewport()->metaObject()->className());
    }
}

// The lesson card in the middle, where the row rests, ends above the round
// entries at the window's foot, at each 16:10 size: they stood over its
// lower edge and its button.
TEST_F(TimetablePage, TheRoundEntriesStayOffTheCardInTheMiddle)
{
    for (const QSize& size : {QSize(1600, 1000), QSize(1024, 640), QSize(2560, 1600)}) {
        SCOPED_TRACE(size.width());
        StudentTimetableWidget page;
        page.resize(size);
        page.show();
        page.RequestFirstPage();
        ASSERT_TRUE(Loaded(page));
        ASSERT_EQ(page.Scene()->GetClassCount(), 1);
        // The only lesson is the current one and rests in the middle of the view.
        auto* card = page.Scene()->Items().front();
        const QRect onView = page.View()->mapFromScene(card->sceneBoundingRect()).boundingRect();
        // Entries are placed in page coordinates and the card in scene coordinates, so the card
        // goes through the viewport to the page before the two are compared.
        const QRect onPage(page.View()->viewport()->mapTo(&page, onView.topLeft()), onView.size());
        for (QWidget* entry :
             {static_cast<QWidget*>(page.ReviewEntry()), static_cast<QWidget*>(page.UnitEntry())}) {
            EXPECT_LT(onPage.bottom(), entry->geometry().top())
                << entry->objectName().toStdString() << " at " << entry->y() << ", the card ends at "
                << onPage.bottom();
            // Keeping clear of the card must not push an entry out of the window.
            EXPECT_TRUE(page.rect().contains(entry->geometry())) << entry->objectName().toStdString();
        }
        // Its top stays clear of the bar of the student's own entries.
        EXPECT_GT(onPage.top(), page.MyPellEntry()->geometry().bottom());
    }
}

TEST_F(TimetablePage, StudentPhotoBecomesTheRoundPicture)
{
    server.Set("/photo.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60">)"
                             R"(<rect width="60" height="60" fill="#3a86ff"/></svg>)");
    // Replaces the fixture's reply, whose picture address is empty. The photo comes from the same
    // server, so its address needs the port of this run.
    server.Set(
        "/User/getUserInfo",
        Ok({{"name", "Amy"}, {"pic", QStringLiteral("http://127.0.0.1:%1/photo.svg").arg(server.Port())}}));
    StudentTimetableWidget page;
    // The cache key names the pixmap's content. It is taken before the load, so a change means
    // that a new picture was set in place of the default one.
    const qint64 before = page.MyPellEntry()->StudentPicture().cacheKey();
    page.RequestFirstPage();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return page.MyPellEntry()->StudentPicture().cacheKey() != before; }, 10000));
    // The photo is 60 by 60 and the entry keeps it at 90 by 90, so it has been scaled to the round
    // picture's own size.
    EXPECT_EQ(page.MyPellEntry()->StudentPicture().size(), QSize(90, 90));
}

TEST_F(TimetablePage, EachFailingReplyShowsTheReloadCard)
{
    for (const char* path : {"/Conf/getGlobalConf", "/AfterClass/afterClassEntrance", "/User/getUserInfo",
                             "/Lesson/lessonList"}) {
        SCOPED_TRACE(path);
        // Run again in each round to restore all four good replies, so that just the path under
        // test fails.
        SetUp();
        server.Set(path, R"({"code":401,"msg":"sign in again"})");
        StudentTimetableWidget page;
        QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
        page.RequestFirstPage();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return toasts.count() > 0; }, 10000));
        // The first toast carries the server's own msg.
        EXPECT_EQ(toasts.at(0).at(0).toString(), "sign in again");
        ASSERT_TRUE(Loaded(page));
        ASSERT_GE(page.Scene()->GetItemCount(), 1);
        // The task addresses are not part of the chain the lessons wait on. When they fail, the
        // lessons may still arrive and take the place of the reload card, so either sight is
        // accepted.
        EXPECT_TRUE(page.Scene()->Items()[0]->inherits("StudentGraphicsRequestFailItem") ||
                    page.Scene()->GetClassCount() > 0);
    }
    // The reload card's button loads the page again.
    SetUp();
    server.Set("/User/getUserInfo", R"({"code":500})");
    StudentTimetableWidget page;
    page.RequestFirstPage();
    ASSERT_TRUE(Loaded(page));
    ASSERT_EQ(page.Scene()->GetItemCount(), 1);
    // The cast proves the kind of card and gives access to its button, which the common base of
    // the row's items is not asked for.
    auto* failed = dynamic_cast<StudentGraphicsRequestFailItem*>(page.Scene()->Items()[0]);
    ASSERT_NE(failed, nullptr);
    // The server answers well again before the button is pressed, since the press starts the new
    // load.
    server.Set("/User/getUserInfo", Ok({{"name", "Amy"}}));
    failed->Button()->Press();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page.Scene()->GetClassCount() == 1; }, 10000));
}

TEST_F(TimetablePage, PushDuringALoadReloadsOnceAfterIt)
{
    StudentTimetableWidget page;
    page.RequestFirstPage();
    // The page counts as loading as soon as the request is made. Replies need the event loop,
    // which has not run yet, so the pushes below are sure to fall into the load.
    ASSERT_TRUE(page.Loading());
    auto* bus = BroadcastSignalManager::GetInstance();
    // Unhandled types are ignored.
    emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(2, "{}", {});
    EXPECT_FALSE(page.RefreshPending());
    // Two pushes of handled types during one load leave a single reload to be made after it.
    emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(1004, "{}", {});
    emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(1, "{}", {});
    EXPECT_TRUE(page.RefreshPending());
    // One load makes four requests, so eight mean that the second one has sent all of its own.
    // Checking Loading() alone could stop in the gap between the two loads.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return server.paths.size() >= 8 && !page.Loading(); }, 10000));
    QCoreApplication::processEvents();
    // Two, not three: the two pushes were merged.
    EXPECT_EQ(server.paths.count("/Conf/getGlobalConf"), 2);
    // Idle: a push reloads at once.
    emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(0, "{}", {});
    EXPECT_TRUE(page.Loading());
    ASSERT_TRUE(Loaded(page));
    EXPECT_EQ(server.paths.count("/Conf/getGlobalConf"), 3);
}

TEST(TimetableTexts, LevelsAndBeanRules)
{
    // Two negative levels are special: -99 stands for no level and -1 for "S". From 0 on the
    // number itself is shown.
    EXPECT_EQ(StudentTimetableWidget::LevelText(-99), "#NO_LEVEL");
    EXPECT_EQ(StudentTimetableWidget::LevelText(-1), "LV.S");
    EXPECT_EQ(StudentTimetableWidget::LevelText(0), "LV.0");
    EXPECT_EQ(StudentTimetableWidget::LevelText(12), "LV.12");
    const QString rules = StudentTimetableWidget::BeanRulesText();
    // Seven blank lines part eight paragraphs, with no line break left over after the last.
    EXPECT_EQ(rules.count("\n\n"), 7);
    EXPECT_FALSE(rules.endsWith('\n'));
    StudentTimetableWidget page;
    page.resize(1600, 1000);
    page.OnShowBeanMessage();
    QWidget* box = nullptr;
    // The box is made inside the page and not handed out, so it is looked up among the page's
    // children by class name.
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (w->inherits("StudentMessageBox")) {
            box = w;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(561, 581));
}

TEST(TimetableDecorations, AirshipAndRoundPhoto)
{
    QWidget page;
    // A missing picture: an invisible airship that still drifts while shown.
    AirshipWidget airship("/no/such/airship.png", &page);
    // The size does not come from the picture, so a missing file leaves the layout as it is.
    EXPECT_EQ(airship.size(), QSize(100, 56));
    page.show();
    QCoreApplication::processEvents();
    // The drift is tied to being shown: it runs from the show event, without end (-1 loops), and
    // hiding the widget stops it so that it costs nothing unseen.
    EXPECT_EQ(airship.Animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(airship.Animation()->loopCount(), -1);
    airship.hide();
    EXPECT_EQ(airship.Animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(GraphicsAirship("/no/such/airship.png").boundingRect(), QRectF(0, 0, 76, 56));

    EXPECT_TRUE(StudentTimetableAutoZoomButton::MakeRoundPixmap(QPixmap(), 45).isNull());
    // The photo is wider than high, and the result must still be a square of twice the radius: 45
    // gives 90 by 90.
    QPixmap photo(300, 200);
    photo.fill(Qt::red);
    const QImage round = StudentTimetableAutoZoomButton::MakeRoundPixmap(photo, 45).toImage();
    EXPECT_EQ(round.size(), QSize(90, 90));
    EXPECT_EQ(qAlpha(round.pixel(1, 1)), 0); // outside the circle
    // The middle keeps the photo's colour, so the circle cuts away the corners and leaves the
    // content alone.
    EXPECT_EQ(round.pixel(45, 45), QColor(Qt::red).rgba());
    // A null photo keeps the default picture.
    StudentTimetableAutoZoomButton button("/no/such/button.png", 300, &page);
    // Copying a pixmap shares its data and its cache key, so equal keys later mean that the button
    // kept the very same picture.
    const QPixmap before = button.StudentPicture();
    button.SetStudentPicture(QPixmap());
    EXPECT_EQ(button.StudentPicture().cacheKey(), before.cacheKey());
}

// --- the shell ---

template <typename T> bool Deleted(const QPointer<T>& object)
{
    return testsupport::WaitFor(
        [&]() {
            // deleteLater() takes effect through a posted event that plain event processing may
            // hold back outside a running loop. It is sent on here, and the QPointer turns null
            // once the object is gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        },
        2000);
}

TEST(Shell, FitsSixteenByTen)
{
    // The largest 16:10 area that fits. At 1600 by 1200 the width limits it, giving 1600 * 10 / 16
    // = 1000. At 1000 by 400 the height does, giving 400 * 16 / 10 = 640.
    EXPECT_EQ(OutClassParentPage::ContentSize({1600, 1200}), QSize(1600, 1000));
    EXPECT_EQ(OutClassParentPage::ContentSize({1000, 400}), QSize(640, 400));
    EXPECT_EQ(OutClassParentPage::ContentSize({1600, 1000}), QSize(1600, 1000));
}

TEST(Shell, PagesDeviceCheckAndRefresh)
{
    // Signal spies store arguments as QVariants, which needs the type registered under this name.
    qRegisterMetaType<QSharedPointer<IQZCourse>>("QSharedPointer<IQZCourse>");
    // Destroying a null shell must be harmless. It comes first, before any shell has been made
    // here.
    IStudentOutClassWidget::DestroyOutClass(nullptr);
    IOutClassWidget* made = IStudentOutClassWidget::CreateOutClassWidget(nullptr);
    auto* shell = dynamic_cast<StudentOutclassWidget*>(made);
    ASSERT_NE(shell, nullptr);
    QSignalSpy device(shell, &StudentOutclassWidget::SignalShowDeviceCheck);
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    // A web page asked for before its record: the toast, nothing else.
    shell->OnShowTokoParkSlot();
    shell->OnShowUnitTaskSlot();
    EXPECT_EQ(toasts.count(), 2);
    EXPECT_EQ(shell->CurrentPage(), 0);

    shell->LoadTimeTable();
    ASSERT_NE(shell->Timetable(), nullptr);
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kTimetable);
    // Loading the timetable sends the device check signal twice, first false and then true, and
    // the order is checked as well as the count.
    ASSERT_EQ(device.count(), 2);
    EXPECT_FALSE(device.at(0).at(0).toBool());
    EXPECT_TRUE(device.at(1).at(0).toBool());
    // Watches the page without owning it, so the test can tell a reload in place from a page that
    // was replaced, and see the old one deleted.
    QPointer<StudentTimetableWidget> first(shell->Timetable());
    // Refreshing the timetable reloads it in place.
    shell->RefreshRequest(eUserRefresh);
    EXPECT_EQ(shell->Timetable(), first.data());
    // Loading again makes a fresh page.
    shell->LoadTimeTable();
    EXPECT_NE(shell->Timetable(), first.data());
    EXPECT_TRUE(Deleted(first));
    // Statuses other than 1, 3, 4 and 5 do nothing.
    shell->SlotClickCardItem(2, QSharedPointer<StudentClassInfo>::create());
    shell->SlotClickCardItem(9, QSharedPointer<StudentClassInfo>::create());
    QSignalSpy course(MainCommonBridge::GetInstance(), &MainCommonBridge::SignalFinishedCreateCourse);
    // No course: the loading layer goes and the error toast shows.
    QSignalSpy hides(MainCommonBridge::GetInstance(), &MainCommonBridge::HideLoadingStatusSignal);
    // An empty course pointer is how a failed entry arrives. It must not be passed on as a created
    // course.
    shell->OnFinishedRequestEnterClassSlot({});
    EXPECT_EQ(course.count(), 0);
    ASSERT_EQ(hides.count(), 1);
    EXPECT_EQ(hides.at(0).at(0).toInt(), 1500);

    QPointer<QWidget> alive(shell);
    // Forgets the signals of the two loads, so what is counted next comes from the destruction.
    device.clear();
    IStudentOutClassWidget::DestroyOutClass(made);
    ASSERT_GE(device.count(), 1);
    // The last word on the device check is false, so it is not left on after the shell has gone.
    EXPECT_FALSE(device.last().at(0).toBool());
    EXPECT_TRUE(Deleted(alive));
}

// --- sign-in tasks ---

class LoginTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nobody is signed in yet: the source is connected here, and the tasks under test fill the
        // record.
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/StudentApiHost",
                        QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        // The bus outlives each test. Binding the connection to receiver ends it together with the
        // fixture, so later states do not reach a dead lambda.
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString& text) {
                             states.append(state);
                             texts.append(text);
                             // Set in one test alone. The delete call also clears the pointer, so
                             // a further state would not delete twice.
                             if (deleteInside != nullptr) {
                                 // As the sign-in page does, inside the emit.
                                 LoginAccountStudentTask::DeleteLoginAccountTask(&deleteInside);
                             }
                         });
    }
    void TearDown() override
    {
        // The record is shared by the whole process and a sign-in test fills it, so it is emptied
        // before the source is taken away.
        SVCManager::GetInstance()->GetEditableQZUser()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetStudyCenter(false);
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/StudentApiHost", "");
    }
    static void Reply(QObject* task, unsigned long id, int resCode, const QByteArray& body)
    {
        // The handler is called by name, which works for both kinds of task through a plain
        // QObject pointer. The argument types have to match its signature exactly, otherwise
        // invokeMethod() returns false. The direct connection makes the call finish before the
        // states are read.
        ASSERT_TRUE(QMetaObject::invokeMethod(task, "OnNetworkResponse", Qt::DirectConnection,
                                              Q_ARG(unsigned long, id), Q_ARG(int, resCode),
                                              Q_ARG(QByteArray, body), Q_ARG(QVariant, QVariant())));
    }

    LoopbackServer server;
    QObject receiver;
    QList<int> states;
    QStringList texts;
    LoginAccountBaseTask* deleteInside = nullptr;
};

TEST_F(LoginTasks, RefusalsEndInStateFive)
{
    struct Case
    {
        const char* what;
        bool phone;
        unsigned long id;
        int resCode;
        QByteArray body;
        const char* text; // "" none expected (no state)
    };
    // The checks run as for the first page, but the texts differ by step. A good code with an
    // empty res is still refused, worded differently for the account sign-in and for sending the
    // code. For user information the server's msg is used if there is one, with a fixed key as
    // fallback. The two rows without text succeed at a step between, which must not report a
    // failed sign-in.
    const Case cases[] = {
        {"empty body", false, 1, 0, "", "#NETWORK_ERROR_REQUEST_IS_EMPTY"},
        {"transport", true, 509, 7, "x", "qz_login_load_tips_error_wifi"},
        {"no JSON", false, 1, 0, "<b>", "Sorry,data error."},
        {"code", false, 1, 0, R"({"code":403,"msg":"wrong password"})", "wrong password"},
        {"code, no msg", true, 508, 0, R"({"code":403})", "Sorry,data error."},
        {"account, empty res", false, 1, 0, R"({"code":"10000","logId":"L-77","res":{}})",
         "Sorry,data error, res is empty."},
        {"send code, empty res", true, 508, 0, R"({"code":10000,"msg":"sent","res":{}})",
         "Sorry,data error,res is empty."},
        {"send code", true, 508, 0, R"({"code":10000,"res":{"sent":1}})", ""},
        {"register accepted: on to the name", true, 509, 0, R"({"code":10000,"res":{"userId":20001}})", ""},
        {"user info without name", false, 16, 0, R"({"code":10000,"msg":"no name","res":{"a":1}})",
         "no name"},
        {"user info, no res", true, 16, 0, R"({"code":10000})", "#STUDENT_FIRST_PAGE_NETWORK_FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states.clear();
        texts.clear();
        LoginAccountBaseTask* task = c.phone ? LoginPhoneNumberStudentTask::CreateLoginAccountTask(nullptr)
                                             : LoginAccountStudentTask::CreateLoginAccountTask(nullptr);
        // The task interface is not itself a QObject, so the cast goes across from the interface
        // to the object behind it.
        Reply(dynamic_cast<QObject*>(task), c.id, c.resCode, c.body);
        if (*c.text == '\0') {
            EXPECT_TRUE(states.isEmpty());
        } else {
            // Exactly one state is expected, so a refusal reported twice fails too.
            ASSERT_EQ(states, QList<int>{QZ_LOGIN_WEB_FAILED});
            // The expected text is translated in the same way as the reported one. For a key
            // without a translation that gives the key itself.
            EXPECT_EQ(texts.at(0), QCoreApplication::translate("QObject", c.text));
        }
        // Deleting through the phone class serves both kinds of task, and the caller's pointer is
        // null afterwards.
        LoginPhoneNumberStudentTask::DeleteLoginAccountTask(&task);
        EXPECT_EQ(task, nullptr);
    }
}

TEST_F(LoginTasks, AccountSignInFillsTheRecordThenAsksForTheName)
{
    // The code is text here, and the loginName differs from the one typed, to show which of the
    // two ends up in the record.
    server.Set("/Login/usernameLogin", Json({{"code", "10000"},
                                             {"logId", "L-1"},
                                             {"res", QJsonObject{{"userId", 20001},
                                                                 {"nickName", "n"},
                                                                 {"chatToken", "tok"},
                                                                 {"loginName", "server"}}}}));
    server.Set("/User/getUserInfo", Ok({{"name", "Amy"}}));
    auto* task =
        static_cast<LoginAccountStudentTask*>(LoginAccountStudentTask::CreateLoginAccountTask(nullptr));
    task->SetCurrentAreaCode("86", "x");
    EXPECT_FALSE(task->ReadTokenAndVerify());
    task->LoginQZAccount("amy", "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(task->UserName(), "amy");
    // Taken before any reply has come, so the tasks must fill this same record in place.
    const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
    ASSERT_NE(user, nullptr);
    // The first reply sets the nickname "n" and the second replaces it with "Amy". Waiting for
    // "Amy" therefore waits for both requests.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return user->GetNickName() == "Amy"; }, 5000));
    // The name given to the task, not the one the server sent.
    EXPECT_EQ(user->GetLoginName(), "amy");
    EXPECT_EQ(server.paths, (QStringList{"/Login/usernameLogin", "/User/getUserInfo"}));
    const QUrlQuery info(QString::fromUtf8(server.bodies["/User/getUserInfo"]));
    EXPECT_FALSE(info.queryItemValue("tsign").isEmpty());
    EXPECT_FALSE(states.contains(QZ_LOGIN_WEB_FAILED)) << texts.join("|").toStdString();
    delete task;
}

TEST_F(LoginTasks, PageDeletingTheTaskInsideTheEmit)
{
    // With this set, the connected handler deletes the task while the task is still emitting its
    // state.
    deleteInside = LoginAccountStudentTask::CreateLoginAccountTask(nullptr);
    QPointer<QObject> alive(dynamic_cast<QObject*>(deleteInside));
    // After the emit returns inside this call the task no longer exists, so its handler must not
    // touch a member from there on. The QPointer shows that the deletion happened at once, not
    // later.
    Reply(alive.data(), 1, 0, R"({"code":10000,"res":{}})");
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(deleteInside, nullptr);
    EXPECT_EQ(states, QList<int>{QZ_LOGIN_WEB_FAILED});
}

} // namespace
