// The student class details page: the detail request and its records, the
// scene's spots and clock rules, the cards, columns and treasure box, the
// reward overlay, and the page's pushes, rewards and visit reports against
// the back-end stand-in.
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "details/ClassDetailsInfoWidget.h"
#include "details/ClassDetailsItems.h"
#include "details/ClassDetailsScene.h"
#include "details/ClassDetailsWidget.h"
#include "details/PlayTreasureBox.h"
#include "records/IQZUser.h"
#include "standin/SettingsWriter.h"
#include "student/ClassDetailRecords.h"
#include "student/StudentOutclassWidget.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "timetable/StudentClock.h"
#include "utils/Tools.h"
#include "widgets/AnimatedButtons.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr qint64 kNow = 1767225600; // a fixed "now" for the clock rules

QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds one element of a reply's nodeList. The url key is written only for a non-null string, so
// the default argument gives a node without that key. awardNum repeats the type, so a mixed-up
// node shows in its reward.
QJsonObject NodeJson(int type, int status, const QString& url = QString())
{
    QJsonObject node{{"type", type},
                     {"name", QStringLiteral("node %1").arg(type)},
                     {"status", status},
                     {"awardType", 1},
                     {"awardNum", type}};
    if (!url.isNull()) {
        node["url"] = url;
    }
    return node;
}

// A detail reply's "res" a course record accepts, with every key.
QJsonObject DetailRes()
{
    // The preview and work objects both carry isOld 1, so nodes 3 and 5 need no url of their own:
    // they take previewUrl and reviewUrl. multiVideoUrl mixes a text with the number 5, which
    // shows what becomes of an entry that is no text.
    return {{"id", 77},
            {"courseType", 1},
            {"qzCourseType", 0},
            {"startTime", 1000},
            {"endTime", 2800},
            {"teaId", 10001},
            {"teaRole", 2},
            {"stuId", 20001},
            {"stuRole", 1},
            {"courseId", 55},
            {"courseCover", "http://pics.test/c.png?x=1"},
            {"courseName", "Animals"},
            {"courseTypeName", "1v1"},
            {"teachName", "Ms Lee"},
            {"teachPic", "http://pics.test/t.png"},
            {"serviceTime", 5},
            {"status", "normal"},
            {"menus", QJsonArray{QJsonObject{{"type", "other"}},
                                 QJsonObject{{"type", "lookBack"},
                                             {"isShow", 1},
                                             {"status", 1},
                                             {"multiVideoUrl", QJsonArray{"https://v.test/1", 5}}}}},
            {"preview", QJsonObject{{"isOld", 1}}},
            {"previewUrl", "https://p.test/preview"},
            {"work", QJsonObject{{"isOld", 1}}},
            {"reviewUrl", "https://p.test/review"},
            {"nodeList", QJsonArray{NodeJson(3, 2), NodeJson(4, 1), NodeJson(5, 0),
                                    NodeJson(6, 0, "https://b.test"), NodeJson(7, 0)}}};
}

// Wraps a res object in a reply the task accepts: code 10000 marks success, and the same res under
// code 500 is refused further down. logId sits beside res, not inside it.
QByteArray Ok(const QJsonObject& res)
{
    return Json({{"code", 10000}, {"logId", "L1"}, {"res", res}});
}

// A student signed in on the façade's own record, as the sign-in leaves it.
class SignedInStudent
{
public:
    // chatToken: the stand-in seed's token of the account when a stand-in answers.
    explicit SignedInStudent(quint64 userId = 20001, const QString& isBuy = QStringLiteral("no"),
                             const QString& chatToken = QStringLiteral("not-checked"))
    {
        // The user record lives in a singleton, so signing in changes state that outlasts this
        // object. DataProvider is pointed at SVCManager as its user source, then the record is
        // filled through its parser. The result is checked with EXPECT because gtest's ASSERT
        // macros cannot be used in a constructor.
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
        IQZUser* user = SVCManager::GetInstance()->GetEditableQZUser();
        EXPECT_TRUE(user->ParseUserInfo({{"userId", double(userId)},
                                         {"nickName", "student1"},
                                         {"chatToken", chatToken},
                                         {"isBuy", isBuy},
                                         {"roleStyle", 0}}));
    }
    // Empties the shared record and detaches the source, so the next test begins with nobody
    // signed in; BoxAbsentAndPanOncePerUser depends on that for its first half.
    ~SignedInStudent()
    {
        SVCManager::GetInstance()->GetEditableQZUser()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
};

// The texts of one language for the test's lifetime.
class Texts
{
public:
    explicit Texts(const QString& lang)
    {
        // A failed load is reported but does not stop the test, so look here first when many text
        // comparisons fail together.
        EXPECT_TRUE(m_translator.load(QStringLiteral(":/qm/res/lang/langStudent_%1.qm").arg(lang)));
        QCoreApplication::installTranslator(&m_translator);
    }
    ~Texts() { QCoreApplication::removeTranslator(&m_translator); }

private:
    QTranslator m_translator;
};

// The injected clock for one test.
class Clock
{
public:
    // The installed function holds its own share of the value, so Set() moves the time without
    // installing anything again. The hook is global and the destructor clears it instead of
    // restoring an earlier one, so two Clock objects must not be alive together: the tests below
    // create one inside a loop body and another only after the loop.
    explicit Clock(qint64 now) : m_now(std::make_shared<qint64>(now))
    {
        auto value = m_now;
        studentclock::SetNowForTests([value]() { return *value; });
    }
    ~Clock() { studentclock::SetNowForTests({}); }
    void Set(qint64 now) { *m_now = now; }

private:
    std::shared_ptr<qint64> m_now;
};

QStringList Toasts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy) {
        texts << call.at(0).toString();
    }
    return texts;
}

// Takes what would go to the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls the handler by its name, so this must stay a slot called open that
    // takes a QUrl. That is also why the class needs Q_OBJECT and the moc include at the end of
    // the file.
    void open(const QUrl& url) { urls << url; }
};

// --- the detail request ---

class DetailReplies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataProvider::GetInstance()->SetStudyCenter(true);
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        // Nobody listens there: a check that is sent fails in transfer.
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/TextbookHost", "127.0.0.1:1");
    }
    // The ini file outlasts the test, so the dead address is emptied again and does not reach
    // later tests.
    void TearDown() override { Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/TextbookHost", ""); }

    // The task's one signal for a detail reply, then the given paper replies.
    QSharedPointer<QZCourseDetail> Run(const QByteArray& reply, int* answers = nullptr,
                                       const std::function<void(EnterClassDetailTask*)>& after = {})
    {
        // The reply is handed straight to OnNetworkResponse, so the detail itself needs no
        // request. The QPointer tells whether the task has deleted itself.
        QPointer<EnterClassDetailTask> task = new EnterClassDetailTask();
        QSignalSpy spy(task.data(), &EnterClassDetailTask::SignalFinishedRequestClassDetail);
        task->OnNetworkResponse(EnterClassDetailTask::kDetail, 0, reply, QVariant());
        if (after) {
            after(task);
        }
        if (answers != nullptr) {
            *answers = spy.count();
        }
        // No event loop runs here, so deferred deletions take place only when sent by hand. A task
        // that has answered must be gone after this; one that has not is deleted below, and the
        // caller gets a null pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(task.isNull() || spy.isEmpty());
        if (spy.isEmpty()) {
            delete task.data();
            return {};
        }
        return spy.at(0).at(0).value<QSharedPointer<QZCourseDetail>>();
    }
};

// Changes one part of the full reply at a time and checks whether it is still accepted and what
// the detail then holds. courseCover, courseName and serviceTime are required; a missing teachPic
// or a status of the wrong type only leaves an empty text.
TEST_F(DetailReplies, RequiredAndOptionalKeys)
{
    struct Case
    {
        const char* what;
        // An empty function leaves the reply as DetailRes() builds it.
        std::function<void(QJsonObject&)> change;
        bool ok;
        // Given only for some accepted replies; a refused one has no detail to look at.
        std::function<void(const QZCourseDetail&)> check;
    };
    // Captures the pointer, not the text, which holds because the callers pass string literals.
    auto without = [](const char* key) { return [key](QJsonObject& res) { res.remove(key); }; };
    auto nodes = [](QJsonArray list) { return [list](QJsonObject& res) { res["nodeList"] = list; }; };
    const Case cases[] = {
        {"all keys",
         {},
         true,
         [](const QZCourseDetail& d) {
             EXPECT_EQ(d.courseName, "Animals");
             EXPECT_EQ(d.logId, "L1");
             EXPECT_EQ(d.course->GetCourseId(), 55);
             ASSERT_TRUE(d.playback);
             // The number 5 becomes an empty text and keeps its place, so positions in the list
             // still match the reply.
             EXPECT_EQ(d.playback->multiVideoUrl, (QStringList{"https://v.test/1", ""}));
             ASSERT_EQ(d.nodeList.size(), 5);
             EXPECT_EQ(d.nodeList[0]->url, "https://p.test/preview"); // res."previewUrl", no check
             EXPECT_TRUE(d.nodeList[0]->isOld);
             EXPECT_EQ(d.nodeList[2]->url, "https://p.test/review");
         }},
        {"no courseCover", without("courseCover"), false, {}},
        {"no courseName", without("courseName"), false, {}},
        {"no serviceTime", without("serviceTime"), false, {}},
        {"no teachPic", without("teachPic"), true,
         [](const QZCourseDetail& d) { EXPECT_TRUE(d.teachPic.isEmpty()); }},
        {"status as a number", [](QJsonObject& r) { r["status"] = 3; }, true,
         [](const QZCourseDetail& d) { EXPECT_TRUE(d.status.isEmpty()); }},
        {"menus without lookBack",
         [](QJsonObject& r) {
             r["menus"] = QJsonArray{QJsonObject{{"type", "x"}}};
         },
         true,
         [](const QZCourseDetail& d) {
             EXPECT_FALSE(d.playback);
             EXPECT_EQ(d.nodeList.size(), 5);
         }},
        {"lookBack with isShow 0",
         [](QJsonObject& r) {
             r["menus"] = QJsonArray{QJsonObject{{"type", "lookBack"}, {"isShow", 0}}};
         },
         true,
         [](const QZCourseDetail& d) {
             ASSERT_EQ(d.nodeList.size(), 4);    // the class card is dropped
             EXPECT_EQ(d.nodeList[1]->index, 3); // and leaves a gap
         }},
        {"no preview object", without("preview"), true,
         [](const QZCourseDetail& d) {
             // The type 3 node goes with its preview object, and type 4 keeps index 2: without
             // paper checks the numbers are not closed up, unlike in PaperChecksInEitherOrder.
             ASSERT_EQ(d.nodeList.size(), 4);
             EXPECT_EQ(d.nodeList[0]->type, 4);
             EXPECT_EQ(d.nodeList[0]->index, 2);
         }},
        {"preview isOld -1",
         [](QJsonObject& r) {
             r["preview"] = QJsonObject{{"isOld", -1}};
         },
         true, [](const QZCourseDetail& d) { EXPECT_EQ(d.nodeList.size(), 4); }},
        {"preview isOld 2: no address",
         [](QJsonObject& r) {
             // An isOld of 2 keeps the card but gives it no address, whereas -1 above drops the
             // card and leaves four of five.
             r["preview"] = QJsonObject{{"isOld", 2}};
         },
         true, [](const QZCourseDetail& d) { EXPECT_TRUE(d.nodeList[0]->url.isEmpty()); }},
        {"new-style preview without url",
         [](QJsonObject& r) {
             // With isOld 0 the node itself has to bring its url. The type 3 node of DetailRes()
             // has none, so the whole reply is refused, not just the card.
             r["preview"] = QJsonObject{{"isOld", 0}};
         },
         false,
         {}},
        {"nodeList no array", [](QJsonObject& r) { r["nodeList"] = QJsonObject{}; }, false, {}},
        {"element no object", nodes({NodeJson(3, 1), 5}), false, {}},
        {"node without status", nodes({QJsonObject{{"type", 2}, {"name", "a"}}}), false, {}},
        {"dropped node at the end", nodes({NodeJson(2, 1, "https://x.test"), NodeJson(4, 1)}), true,
         [](const QZCourseDetail& d) { EXPECT_EQ(d.nodeList.size(), 2); }},
        {"empty nodeList", nodes({}), true,
         [](const QZCourseDetail& d) { EXPECT_TRUE(d.nodeList.isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject res = DetailRes();
        if (c.change) {
            c.change(res);
        }
        const auto detail = Run(Ok(res));
        // ASSERT rather than EXPECT, since the check below dereferences the detail.
        ASSERT_EQ(!detail.isNull(), c.ok);
        if (c.check) {
            c.check(*detail);
        }
    }
    // Failures of the reply itself.
    for (const QByteArray& body :
         {QByteArray(), QByteArray("<html>"), QByteArray(R"({"res":{"a":1}})"),
          QByteArray(R"({"code":10000,"res":[1]})"), Json({{"code", 500}, {"res", DetailRes()}})}) {
        // An empty body, text that is no JSON, a missing code, a res that is an array and a code
        // of 500 must each lead to one signal with a null detail. The count matters as much as the
        // null: with no signal at all Run() would return null too.
        SCOPED_TRACE(body.toStdString());
        int answers = 0;
        EXPECT_TRUE(Run(body, &answers).isNull());
        EXPECT_EQ(answers, 1);
    }
    int answers = 0;
    QPointer<EnterClassDetailTask> task = new EnterClassDetailTask();
    QSignalSpy spy(task.data(), &EnterClassDetailTask::SignalFinishedRequestClassDetail);
    // The body is complete and would be accepted, but the nonzero second argument reports a failed
    // transfer, and that wins.
    task->OnNetworkResponse(EnterClassDetailTask::kDetail, 28, Ok(DetailRes()), QVariant());
    answers = spy.count();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(spy.at(0).at(0).value<QSharedPointer<QZCourseDetail>>().isNull());
}

// A new-style preview or work card whose check is answered stays only if the answer says that its
// paper exists. The detail therefore waits for two answers, which may come in either order, and is
// signalled when both are in.
TEST_F(DetailReplies, PaperChecksInEitherOrder)
{
    QJsonObject res = DetailRes();
    res["preview"] = QJsonObject{{"isOld", 0}};
    // isOld counts as 0 both as a number and as the text "0"; either makes the task check the
    // paper. The class node of type 4 needs no check and has no url.
    res["work"] = QJsonObject{{"isOld", "0"}};
    res["nodeList"] =
        QJsonArray{NodeJson(3, 1, "https://q.test/pre"), NodeJson(4, 0), NodeJson(5, 0, "https://q.test/w")};
    struct Case
    {
        const char* what;
        unsigned long first;
        QByteArray firstBody;
        QByteArray secondBody;
        QList<int> types; // left after both answers
    };
    // Only the boolean true counts as existing. The text "true" and an unreadable body remove the
    // card as false does, so {3, 4, 5} becomes {4, 5} for the preview and {3, 4} for the review.
    const Case cases[] = {
        {"both exist, review first",
         EnterClassDetailTask::kReviewExist,
         R"({"isExisted":true})",
         R"({"isExisted":true})",
         {3, 4, 5}},
        {"preview missing",
         EnterClassDetailTask::kPaperExist,
         R"({"isExisted":false})",
         R"({"isExisted":true})",
         {4, 5}},
        {"\"true\" is no true",
         EnterClassDetailTask::kPaperExist,
         R"({"isExisted":"true"})",
         R"({"isExisted":true})",
         {4, 5}},
        {"unreadable answer", EnterClassDetailTask::kReviewExist, "<html>", R"({"isExisted":true})", {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int answers = -1;
        const auto detail = Run(Ok(res), &answers, [&c](EnterClassDetailTask* task) {
            // Both waits must be open before the first answer is fed in. A failing ASSERT leaves
            // only this lambda, not the test.
            ASSERT_TRUE(task->IsWaitingForPaper());
            ASSERT_TRUE(task->IsWaitingForReview());
            QSignalSpy spy(task, &EnterClassDetailTask::SignalFinishedRequestClassDetail);
            task->OnNetworkResponse(c.first, 0, c.firstBody, QVariant());
            EXPECT_EQ(spy.count(), 0); // only after the second answer
            const unsigned long second = c.first == EnterClassDetailTask::kPaperExist
                                             ? EnterClassDetailTask::kReviewExist
                                             : EnterClassDetailTask::kPaperExist;
            task->OnNetworkResponse(second, 0, c.secondBody, QVariant());
        });
        ASSERT_FALSE(detail.isNull());
        QList<int> types;
        for (int i = 0; i < detail->nodeList.size(); ++i) {
            types << detail->nodeList[i]->type;
            // After paper checks the gaps are closed: the types {4, 5} carry the indices 1 and 2,
            // not 2 and 3.
            EXPECT_EQ(detail->nodeList[i]->index, i + 1); // renumbered
        }
        EXPECT_EQ(types, c.types);
    }

    // Checks that fail in transfer (nobody at the textbook address) keep
    // both cards.
    QSharedPointer<QZCourseDetail> detail;
    // Not deleted here, as the task deletes itself after answering. This time no answer is fed in:
    // the checks go out to port 1, and their failure has to come back while WaitFor waits.
    auto* task = new EnterClassDetailTask();
    QObject::connect(task, &EnterClassDetailTask::SignalFinishedRequestClassDetail,
                     [&detail](QSharedPointer<QZCourseDetail> d) { detail = d; });
    task->OnNetworkResponse(EnterClassDetailTask::kDetail, 0, Ok(res), QVariant());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !detail.isNull(); }, 35000));
    EXPECT_EQ(detail->nodeList.size(), 3);
}

// --- the scene ---

QSharedPointer<StudentClassInfo> Lesson(qint64 start, qint64 end, const QString& absent = QString())
{
    // The times are in seconds. A test marks a missed lesson by the absent text 缺席; the default
    // leaves it empty.
    auto info = QSharedPointer<StudentClassInfo>::create();
    info->appointId = 77;
    info->startTime = start;
    info->endTime = end;
    info->absent = absent;
    return info;
}

QSharedPointer<QZCourseDetail> Detail(const QList<QPair<int, int>>& typesAndStatuses)
{
    // Nodes are numbered from 1 in list order and each is worth 5, the amount the reward texts
    // below expect. Playback is left unset; a test that needs one assigns it.
    auto detail = QSharedPointer<QZCourseDetail>::create();
    int index = 0;
    for (const auto& [type, status] : typesAndStatuses) {
        auto node = QSharedPointer<QZCourseDetailNode>::create();
        node->index = ++index;
        node->type = type;
        node->status = status;
        node->awardNum = 5;
        node->name = QStringLiteral("task %1").arg(index);
        detail->nodeList.append(node);
    }
    return detail;
}

QList<QPair<int, int>> Repeat(int n, QPair<int, int> node)
{
    QList<QPair<int, int>> nodes;
    for (int i = 0; i < n; ++i) {
        nodes.append(node);
    }
    return nodes;
}

// The reward overlays on screen (without the main window's content layer
// they are windows of their own).
QList<PlayTreasureBoxWidget*> Overlays()
{
    // topLevelWidgets() also returns hidden windows, so an overlay counts until it is deleted, not
    // until it disappears.
    QList<PlayTreasureBoxWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<PlayTreasureBoxWidget*>(widget)) {
            found << overlay;
        }
    }
    return found;
}

// One scene is filled again with 0 to 11 columns, so each round also checks that the previous
// columns are replaced and not added to. Ten is the highest number with spots; eleven nodes give
// an empty scene of the basic width.
TEST(ClassDetailsScene, SpotsAndWidths)
{
    Clock clock(kNow);
    ClassDetailsGraphicsScene scene(Lesson(kNow + 7200, kNow + 9000), nullptr);
    // Indexed by the number of columns: up to four fit into the basic width of 2458, five need
    // 2558, and ten reach 4916, twice the basic width.
    const int widths[] = {2458, 2458, 2458, 2458, 2458, 2558, 3049, 3541, 4032, 4524, 4916, 2458};
    for (int n = 0; n <= 11; ++n) {
        SCOPED_TRACE(n);
        scene.SetCourseDetail(Detail(Repeat(n, {2, 1})));
        const QVector<int> spots = ClassDetailsGraphicsScene::SpotsFor(n);
        ASSERT_EQ(scene.Items().size(), spots.size());
        EXPECT_EQ(spots.size(), n <= 10 ? n : 0);
        for (int i = 0; i < spots.size(); ++i) {
            // pos() is the column's origin; its foot lies 290 to the right and 698 below, and that
            // foot must stand on the spot's anchor.
            const QPointF foot = scene.Items()[i]->pos() + QPointF(290, 698);
            EXPECT_EQ(foot, ClassDetailsGraphicsScene::Anchor(spots[i]));
        }
        int width = 0;
        int height = 0;
        scene.GetSceneSize(width, height);
        EXPECT_EQ(width, widths[n]);
        EXPECT_EQ(height, 1536);
    }
    EXPECT_EQ(ClassDetailsGraphicsScene::SpotsFor(1), QVector<int>{2});
    EXPECT_EQ(ClassDetailsGraphicsScene::SpotsFor(2), (QVector<int>{1, 3}));
    // Node types outside 2 to 7 leave their spot empty.
    scene.SetCourseDetail(Detail({{2, 1}, {9, 1}, {1, 1}, {5, 0}}));
    // Types 9 and 1 give no column, yet the type 5 node, fourth in the list, still stands on
    // anchor 3 instead of moving up beside the first.
    ASSERT_EQ(scene.Items().size(), 2);
    EXPECT_EQ(scene.Items()[1]->pos() + QPointF(290, 698), ClassDetailsGraphicsScene::Anchor(3));
}

// At most one column is highlighted, and the clock decides which. The lesson lasts 1800 seconds,
// so a start 1801 seconds ago means that it ended one second ago and the highlight passes to the
// box.
TEST(ClassDetailsScene, HighlightByTheClock)
{
    struct Case
    {
        // Positive before the start, negative after it. The limits belong to the later state: at
        // 3600 the class is unlocked, and at 180 it takes the highlight from the preview.
        qint64 startIn; // start - now
        int activeType; // 0: none
        bool classUnlocked;
    };
    // preview pending, class locked, box pending.
    const Case cases[] = {
        {3601, 3, false}, {3600, 3, true}, {181, 3, true}, {180, 4, true}, {-1, 4, true}, {-1801, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startIn);
        Clock clock(kNow);
        ClassDetailsGraphicsScene scene(Lesson(kNow + c.startIn, kNow + c.startIn + 1800), nullptr);
        scene.SetCourseDetail(Detail({{3, 1}, {4, 0}, {7, 1}}));
        int active = 0;
        for (ClassDetailsGraphicsItem* item : scene.Items()) {
            if (item->IsActive()) {
                EXPECT_EQ(active, 0);
                active = item->GetNodeType();
            }
        }
        EXPECT_EQ(active, c.activeType);
        // The class node arrives with status 0, so it is the clock that has unlocked it.
        EXPECT_EQ(!scene.Items()[1]->IsLocked(), c.classUnlocked);
    }
    // One column: only the class column, within the hour before it.
    Clock clock(kNow);
    ClassDetailsGraphicsScene scene(Lesson(kNow + 3600, kNow + 5400), nullptr);
    scene.SetCourseDetail(Detail({{4, 0}}));
    EXPECT_TRUE(scene.Items()[0]->IsActive());
    scene.SetCourseDetail(Detail({{3, 1}}));
    EXPECT_FALSE(scene.Items()[0]->IsActive());
}

// Moves the clock by hand and calls Check() directly instead of waiting for the alarms. The class
// column is first locked, then unlocked one hour before the start while the preview keeps the
// highlight, and highlighted three minutes before.
TEST(ClassDetailsScene, ClassTimersUnlockAndHighlightInTime)
{
    Clock clock(kNow);
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 an int can hold. The alarm
    // therefore has to wait in steps, each at most the 86,400,000 ms of a day, and look at the
    // clock again after a step.
    const qint64 start = kNow + 30 * 24 * 3600;
    ClassDetailsGraphicsScene scene(Lesson(start, start + 1800), nullptr);
    scene.SetCourseDetail(Detail({{3, 1}, {4, 0}, {5, 0}}));
    ClassDetailsGraphicsItem* lesson = scene.Items()[1];
    ASSERT_NE(scene.OneHourAlarm(), nullptr);
    ASSERT_NE(scene.ThreeMinuteAlarm(), nullptr);
    // A lesson 30 days ahead waits in steps of at most a day.
    EXPECT_LE(scene.OneHourAlarm()->IntervalMs(), 24 * 3600 * 1000);
    EXPECT_GT(scene.OneHourAlarm()->IntervalMs(), 0);
    EXPECT_TRUE(lesson->IsLocked());
    // Early checks change nothing.
    clock.Set(start - 3601);
    scene.OneHourAlarm()->Check();
    EXPECT_TRUE(lesson->IsLocked());
    clock.Set(start - 3600);
    scene.OneHourAlarm()->Check();
    EXPECT_TRUE(lesson->IsPending());
    EXPECT_TRUE(scene.Items()[0]->IsActive());
    clock.Set(start - 180);
    scene.ThreeMinuteAlarm()->Check();
    EXPECT_TRUE(lesson->IsActive());
    EXPECT_FALSE(scene.Items()[0]->IsActive());

    // Begun already: the class column unlocks at once, no 3-minute alarm.
    ClassDetailsGraphicsScene begun(Lesson(kNow - 60, kNow + 1740), nullptr);
    // This lesson started 60 seconds ago, so both limits have already passed when the scene is
    // filled.
    begun.SetCourseDetail(Detail({{3, 2}, {4, 0}}));
    EXPECT_TRUE(begun.Items()[1]->IsPending());
    EXPECT_EQ(begun.ThreeMinuteAlarm(), nullptr);
}

TEST(ClassDetailsScene, BoxAbsentAndPanOncePerUser)
{
    Clock clock(kNow);
    {
        // The lesson ended 5400 seconds ago and the box is pending, so it is the absence that
        // makes the box inactive.
        ClassDetailsGraphicsScene scene(Lesson(kNow - 7200, kNow - 5400, "缺席"), nullptr);
        scene.SetCourseDetail(Detail({{4, 2}, {7, 1}}));
        ASSERT_NE(scene.TreasureBox(), nullptr);
        EXPECT_TRUE(scene.TreasureBox()->IsBoxInactive());
    }
    // Nobody signed in: no pan and no flag, no crash.
    QGraphicsView view;
    ClassDetailsGraphicsScene scene(Lesson(kNow + 7200, kNow + 9000), nullptr);
    scene.SetView(&view);
    scene.SetCourseDetail(Detail(Repeat(8, {2, 1})));
    EXPECT_EQ(scene.PanAnimation(), nullptr);

    SignedInStudent student(20555);
    // The flag is kept per user id in the settings, which outlast the run; writing 0 makes the pan
    // count as not yet shown.
    const QString key = QStringLiteral("/ClassDetailOpen/20555");
    IniManager::SetSubConfigIniValue(key, "0");
    scene.SetCourseDetail(Detail(Repeat(8, {2, 1})));
    ASSERT_NE(scene.PanAnimation(), nullptr);
    // Halfway through, the view stands at the far right: eight columns are 4032 wide, and less the
    // 2458 that are visible this gives 1574.
    EXPECT_EQ(scene.PanAnimation()->keyValueAt(0.5).toInt(), 4032 - 2458);
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue(key, 0), 1);
    // Stopped before the second load, or the last check would find the first pan still running.
    scene.PanAnimation()->stop();
    scene.SetCourseDetail(Detail(Repeat(8, {2, 1})));
    EXPECT_NE(scene.PanAnimation()->state(), QAbstractAnimation::Running);
}

TEST(ClassDetailsScene, LightCycleAndColumnsStartOnePerStep)
{
    Clock clock(kNow);
    ClassDetailsGraphicsScene scene(Lesson(kNow + 7200, kNow + 9000), nullptr);
    // The six states of one cycle: the lights come on one after another, stay on for two more
    // steps and go out together. The scene is new, so its first step has to match the first row.
    const bool expected[][3] = {{true, false, false}, {true, true, false}, {true, true, true},
                                {true, true, true},   {true, true, true},  {false, false, false}};
    for (const auto& step : expected) {
        scene.OnTimerLightStatus();
        for (int light = 0; light < 3; ++light) {
            // Each light is a pair of items, the lit one at the even index and the dark one after
            // it; exactly one of the two is visible.
            EXPECT_EQ(scene.LightItem(light * 2)->isVisible(), step[light]);
            EXPECT_EQ(scene.LightItem(light * 2 + 1)->isVisible(), !step[light]);
        }
    }
    // Locked ordinary columns stay still; a locked box moves; a dead one does not.
    scene.SetCourseDetail(Detail({{3, 1}, {5, 0}, {7, 0}, {7, 3}}));
    // One step handles one column. There are four, so after the fifth step nothing is left to
    // start and the timer must have stopped.
    for (int i = 0; i < 5; ++i) {
        scene.OnTimerStartItem();
    }
    EXPECT_TRUE(scene.Items()[0]->Group()->IsAnimating());
    EXPECT_FALSE(scene.Items()[1]->Group()->IsAnimating());
    EXPECT_TRUE(scene.Items()[2]->Group()->IsAnimating());
    EXPECT_FALSE(scene.Items()[3]->Group()->IsAnimating());
    EXPECT_FALSE(scene.StartTimer()->isActive());
}

// --- cards, columns and the box ---

TEST(ClassDetailsCards, BackgroundLockBadgeAndMarker)
{
    Clock clock(kNow);
    using P = ClassDetailsPixmapCache;
    // What a column must show for a type, a status and the highlight. The row with status 5
    // expects kCount as its background and no marker, which is the result for a status without a
    // look of its own.
    struct Case
    {
        int type;
        int status;
        bool active;
        P::Picture background;
        double height;
        bool badge;
        ClassDetailsGraphicsItem::Marker marker;
    };
    const Case cases[] = {
        {2, 0, false, P::CardLocked, 358, false, ClassDetailsGraphicsItem::Blue},
        {2, 1, false, P::CardPending, 408, true, ClassDetailsGraphicsItem::Yellow},
        {2, 1, true, P::CardActive, 408, true, ClassDetailsGraphicsItem::Yellow},
        {5, 2, false, P::CardFinished, 358, false, ClassDetailsGraphicsItem::Green},
        {6, 5, false, P::kCount, 358, false, ClassDetailsGraphicsItem::NoMarker},
        {4, 1, false, P::CardPending, 428, false, ClassDetailsGraphicsItem::Yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.status << "/" << c.active);
        auto detail = Detail({{c.type, c.status}});
        ClassDetailsGraphicsItem column(detail, detail->nodeList[0], Lesson(kNow + 7200, kNow + 9000),
                                        QPointF(0, 0), nullptr);
        column.SetActive(c.active);
        auto* card = static_cast<ClassDetailsGraphicsCard*>(column.Group()->Card());
        EXPECT_EQ(card->BackgroundPicture(), c.background);
        // Height and position are linked in the last check: a class card 428 high rests at 702 -
        // 428 - 114 = 160, the same y as a card 358 high, while one 408 high rests at 110.
        EXPECT_EQ(card->boundingRect().height(), c.height);
        EXPECT_EQ(card->ShowsWaitingBadge(), c.badge);
        EXPECT_EQ(column.ChooseMarker(), c.marker);
        EXPECT_EQ(column.Hand()->isVisible(), c.active);
        // A pending ordinary card rests 50 higher than the others.
        EXPECT_EQ(card->pos().y(), c.type == 4 ? 702 - 428 - 114 : c.height == 408 ? 110 : 160);
    }
}

// Two limits lie close together: exactly 180 seconds before the start the light is already on but
// the marker is still yellow, and one second later the marker is red. The status is compared with
// case, so t_absent gives the blue marker and T_absent does not.
TEST(ClassDetailsCards, ClassMarkerLightAndTitleByTheClock)
{
    Texts texts("Cn");
    const qint64 start = kNow + 1000;
    const qint64 end = start + 1800;
    struct Case
    {
        qint64 now;
        QString status;
        ClassDetailsGraphicsItem::Marker marker;
        ClassDetailsPixmapCache::Picture light;
    };
    const Case cases[] = {
        {start - 181, "", ClassDetailsGraphicsItem::Yellow, ClassDetailsPixmapCache::ClassLightBefore},
        {start - 180, "", ClassDetailsGraphicsItem::Yellow, ClassDetailsPixmapCache::ClassLightOn},
        {start - 179, "", ClassDetailsGraphicsItem::Red, ClassDetailsPixmapCache::ClassLightOn},
        {start + 10, "t_absent", ClassDetailsGraphicsItem::Blue, ClassDetailsPixmapCache::ClassLightOn},
        {start + 10, "T_absent", ClassDetailsGraphicsItem::Red, ClassDetailsPixmapCache::ClassLightOn},
        {end, "", ClassDetailsGraphicsItem::Yellow, ClassDetailsPixmapCache::ClassLightOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now - start);
        Clock clock(c.now);
        auto info = Lesson(start, end);
        info->status = c.status;
        auto detail = Detail({{4, 1}});
        ClassDetailsGraphicsItem column(detail, detail->nodeList[0], info, QPointF(0, 0), nullptr);
        auto* card = static_cast<ClassDetailsGraphicsBeginClassCard*>(column.Group()->Card());
        EXPECT_EQ(column.ChooseMarker(), c.marker);
        EXPECT_EQ(card->LightPicture(), c.light);
        // Two title lines until the end, then one; at exactly the end time the lesson counts as
        // over.
        EXPECT_EQ(card->TitleLines().size(), c.now < end ? 2 : 1);
    }
    // After the class (or absent) the date line ends with the weekday.
    Clock clock(kNow);
    // Built from local time, as the expected date text is local too. 8 March 2026 is a Sunday.
    const qint64 sunday = QDateTime(QDate(2026, 3, 8), QTime(19, 0)).toSecsSinceEpoch();
    auto detail = Detail({{4, 2}});
    // The clock stands before this lesson, so the absence and not the time shortens the title to
    // one line. The light still follows the clock and shows the state before class.
    auto absent = Lesson(sunday, sunday + 1800, "缺席");
    ClassDetailsGraphicsItem column(detail, detail->nodeList[0], absent, QPointF(0, 0), nullptr);
    auto* card = static_cast<ClassDetailsGraphicsBeginClassCard*>(column.Group()->Card());
    EXPECT_EQ(card->TitleLines(), QStringList{"03/08 周日"});
    EXPECT_EQ(card->LightPicture(), ClassDetailsPixmapCache::ClassLightBefore);
    EXPECT_EQ(column.ChooseMarker(), ClassDetailsGraphicsItem::Blue);
}

// A press on the class card leads to one result: a click signal, a playback signal or a toast.
// Absence, the end of the lesson, the playback record, the lock and the test mode setting decide
// which.
TEST(ClassDetailsCards, PressRules)
{
    Texts texts("Cn");
    const qint64 start = kNow + 7200;
    const qint64 end = start + 1800;
    // The bridge is a singleton, so the spy would also record toasts from elsewhere in the
    // program; it is cleared right before the presses of a case.
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    ClassDetailsGraphicsScene scene(Lesson(start, end), nullptr);
    QSignalSpy clicks(&scene, &ClassDetailsGraphicsScene::SignalClickDetailItem);
    QSignalSpy playbacks(&scene, &ClassDetailsGraphicsScene::SignalClickPlayback);

    struct Case
    {
        const char* what;
        qint64 now;
        int status;
        QString absent;
        QString testMode; // "-": not written
        QSharedPointer<QZCoursePlayback> playback;
        int clicks;
        QString playbackUrl;
        QString toast;
    };
    // videoUrl is set in each record, so isUseH5Url alone decides between it and the first entry
    // of multiVideoUrl. With status 2 the record's own clickTip is shown instead of the general
    // text.
    auto playback = [](int status, bool h5, QStringList multi, const QString& tip = QString()) {
        auto p = QSharedPointer<QZCoursePlayback>::create();
        p->status = status;
        p->isUseH5Url = h5;
        p->videoUrl = "https://h5.test/play";
        p->multiVideoUrl = multi;
        p->clickTip = tip;
        return p;
    };
    const QString hour = QStringLiteral("开课前1小时内解锁“开始上课”，请耐心等待~");
    const QString none = QStringLiteral("很抱歉，本节课暂无课程回放");
    // Absence beats an open status. A locked class opens for the test mode "1", but not for "0" or
    // "x". From the end time itself on, an open status leads to the playback instead of the class.
    const Case cases[] = {
        {"absent", kNow, 1, "缺席", "-", {}, 0, "", "缺席"},
        {"open", kNow, 1, "", "-", {}, 1, "", ""},
        {"locked, test mode 1", kNow, 0, "", "1", {}, 1, "", ""},
        {"locked, test mode 0", kNow, 0, "", "0", {}, 0, "", hour},
        {"locked, test mode x", kNow, 0, "", "x", {}, 0, "", hour},
        {"over at endTime, no playback", end, 1, "", "-", {}, 0, "", none},
        {"over, status 2", end, 1, "", "-", playback(2, true, {}, "soon"), 0, "", "soon"},
        {"over, H5", end, 1, "", "-", playback(1, true, {"https://m.test/1"}), 0, "https://h5.test/play", ""},
        {"over, first of the list", end, 1, "", "-", playback(1, false, {"https://m.test/1"}), 0,
         "https://m.test/1", ""},
        {"over, empty list", end + 5, 1, "", "-", playback(1, false, {}), 0, "", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock(c.now);
        // The setting lies in a file and would carry over, so each case writes its own value, and
        // the key is cleared after the loop.
        Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/ShowEnterClassBtn",
                        c.testMode == "-" ? "" : c.testMode);
        auto info = Lesson(start, end, c.absent);
        auto detail = Detail({{4, c.status}});
        detail->playback = c.playback;
        auto* column =
            new ClassDetailsGraphicsItem(detail, detail->nodeList[0], info, QPointF(500, 1200), nullptr);
        // The column has to be in the scene before the press, because the results are read from
        // the scene's signals.
        scene.addItem(column);
        toasts.clear();
        clicks.clear();
        playbacks.clear();
        column->Group()->Card()->Press();
        column->Group()->Card()->Press(); // a second press adds no second connection
        // Two presses give exactly twice the count of one. A connection added by each press would
        // give three: one signal for the first press and two for the second.
        EXPECT_EQ(clicks.count(), c.clicks * 2);
        EXPECT_EQ(playbacks.count(), c.playbackUrl.isEmpty() ? 0 : 2);
        if (!c.playbackUrl.isEmpty()) {
            EXPECT_EQ(playbacks.at(0).at(0).toString(), c.playbackUrl);
        }
        const QStringList expected = c.toast.isEmpty() ? QStringList() : QStringList{c.toast, c.toast};
        EXPECT_EQ(Toasts(toasts), expected);
        // Deleting a graphics item also takes it out of its scene, so the next case starts without
        // it.
        delete column;
    }
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/ShowEnterClassBtn", "");

    // An ordinary locked card: the toast; open: the click.
    Clock clock(kNow);
    auto detail = Detail({{2, 0}, {2, 1}});
    auto* locked = new ClassDetailsGraphicsItem(detail, detail->nodeList[0], Lesson(start, end),
                                                QPointF(500, 1200), nullptr);
    auto* open = new ClassDetailsGraphicsItem(detail, detail->nodeList[1], Lesson(start, end),
                                              QPointF(900, 1200), nullptr);
    scene.addItem(locked);
    scene.addItem(open);
    toasts.clear();
    clicks.clear();
    locked->Group()->Card()->Press();
    open->Group()->Card()->Press();
    EXPECT_EQ(Toasts(toasts), QStringList{QStringLiteral("当前任务未解锁，请先完成前面的课程任务")});
    ASSERT_EQ(clicks.count(), 1);
    // Compares pointers: the signal must carry the very node of the detail, not a copy.
    EXPECT_EQ(clicks.at(0).at(0).value<QSharedPointer<QZCourseDetailNode>>(), detail->nodeList[1]);
}

// The lesson is over, so the status decides what a press does. Keep status 1 last: plays is not
// cleared between the rounds, so its count of one also shows that the statuses 0 and 3 played
// nothing.
TEST(ClassDetailsCards, TreasureBoxStates)
{
    Texts texts("Cn");
    Clock clock(kNow);
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    ClassDetailsGraphicsScene scene(Lesson(kNow - 7200, kNow - 5400), nullptr);
    QSignalSpy toko(&scene, &ClassDetailsGraphicsScene::SignalPlayTokoAnimation);
    QSignalSpy plays(&scene, &ClassDetailsGraphicsScene::SignalPlayTreasureBox);
    for (int status : {0, 3, 1}) {
        SCOPED_TRACE(status);
        scene.SetCourseDetail(Detail({{2, 2}, {7, status}}));
        // Fetched in each round, since SetCourseDetail replaces the columns and the old box with
        // them.
        GraphicsTreasureBoxParent* box = scene.TreasureBox();
        ASSERT_NE(box, nullptr);
        toasts.clear();
        toko.clear();
        box->Press();
        box->Press();
        switch (status) {
        case 0:
            EXPECT_EQ(toasts.count(), 2);
            ASSERT_EQ(toko.count(), 2); // one connection, two emits
            EXPECT_TRUE(toko.at(0).at(0).toString().endsWith("/sound/toko/4.wav"));
            break;
        case 3:
            EXPECT_EQ(Toasts(toasts).value(0),
                      QStringLiteral("很遗憾你没有完成课程，不能开启本节课的宝箱了，下次记得要按时上课哦~"));
            break;
        default:
            // The first press opens the box; the second gives the reward message.
            ASSERT_EQ(plays.count(), 1);
            EXPECT_EQ(plays.at(0).at(0).toInt(), 5);
            // The press moves the box from 1 to 2 on the spot, without a new reply. The marker
            // turns green, no column keeps the highlight, and the second press finds an opened
            // box.
            EXPECT_EQ(box->Box()->GetStatus(), 2);
            EXPECT_EQ(scene.Items()[1]->ChooseMarker(), ClassDetailsGraphicsItem::Green);
            EXPECT_EQ(Toasts(toasts), QStringList{QStringLiteral("你已获得了5学豆奖励哦~")});
            for (ClassDetailsGraphicsItem* item : scene.Items()) {
                EXPECT_FALSE(item->IsActive());
            }
            break;
        }
    }
}

// The cache must keep a picture once loaded but must not keep a failed attempt, so that a file
// which arrives later is still picked up. The first check needs a process in which this picture
// has not been loaded yet.
TEST(ClassDetailsCards, PictureCacheRetriesWhileMissing)
{
    using P = ClassDetailsPixmapCache;
    const QString path = IniManager::GetImageResFolderPath() + P::PathOf(P::Lock);
    const QString aside = path + ".aside";
    QFile::remove(aside);
    const bool had = QFile::exists(path);
    if (had) {
        ASSERT_TRUE(QFile::rename(path, aside));
    }
    // The folder may be absent when no pictures are installed, and save() does not create it.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(P::GetInstance()->Get(P::Lock).isNull());
    // The size of 9 x 7 identifies this picture in the checks below.
    QImage picture(9, 7, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    EXPECT_EQ(P::GetInstance()->Get(P::Lock).size(), QSize(9, 7));
    QFile::remove(path);
    EXPECT_EQ(P::GetInstance()->Get(P::Lock).size(), QSize(9, 7)); // kept once loaded
    if (had) {
        QFile::rename(aside, path);
    }
}

// --- the reward overlay ---

TEST(RewardOverlay, FrameOrderFadeAndText)
{
    Texts texts("Cn");
    EXPECT_EQ(PlayTreasureBoxWidget::RewardText(5), QStringLiteral("学豆 ×5"));
    EXPECT_TRUE(PlayTreasureBoxWidget::RewardText(0).isEmpty());

    QTemporaryDir dir;
    // Each frame is as wide as its number, so the width read back from the scene names the file it
    // came from.
    for (int i = 1; i <= 30; ++i) {
        QImage frame(i, 2, QImage::Format_ARGB32);
        frame.fill(Qt::blue);
        ASSERT_TRUE(frame.save(dir.filePath(QStringLiteral("%1.png").arg(i))));
    }
    // A file that is no picture must not count as a frame: the folder holds 31 files, the scene 30
    // frames.
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    PlayTreasureBoxScene scene(QString(), nullptr);
    scene.PlayFolder(dir.path());
    ASSERT_EQ(scene.FrameCount(), 30);
    // Name order: 1, 10, 11, ..., 19, 2, 20, ..., 3, 30, 4, ..., 9.
    QList<int> order;
    for (int i = 0; i < scene.FrameCount(); ++i) {
        order << scene.FrameSizeAt(i).width();
    }
    EXPECT_EQ(order.mid(0, 4), (QList<int>{1, 10, 11, 12}));
    EXPECT_EQ(order.mid(10, 3), (QList<int>{19, 2, 20}));
    EXPECT_EQ(order.mid(22, 3), (QList<int>{3, 30, 4}));
    EXPECT_EQ(order.last(), 9);
    // Frame 0 is current after PlayFolder(), so 29 steps lead to index 29. The fade begins at step
    // 21 and runs along with the remaining frames.
    for (int step = 1; step < 30; ++step) {
        scene.OnPlayFrame();
        EXPECT_EQ(scene.IsFading(), step >= 21) << step;
    }
    EXPECT_EQ(scene.Frame(), 29);
    scene.OnPlayFrame();
    EXPECT_FALSE(scene.FrameTimer()->isActive());

    // Ten frames fade after the last one; no folder fades at once.
    QTemporaryDir ten;
    for (int i = 0; i < 10; ++i) {
        QImage frame(4, 4, QImage::Format_ARGB32);
        frame.fill(Qt::green);
        ASSERT_TRUE(frame.save(ten.filePath(QStringLiteral("%1.png").arg(i))));
    }
    PlayTreasureBoxScene shorter(QString(), nullptr);
    shorter.PlayFolder(ten.path());
    // Nine steps reach the last of ten frames, well short of step 21, so the fade begins only with
    // the step after the last frame.
    for (int step = 1; step < 10; ++step) {
        shorter.OnPlayFrame();
    }
    EXPECT_FALSE(shorter.IsFading());
    shorter.OnPlayFrame();
    EXPECT_TRUE(shorter.IsFading());
    PlayTreasureBoxScene none(QString(), nullptr);
    none.PlayFolder(dir.filePath("missing"));
    EXPECT_TRUE(none.IsFading());
}

TEST(RewardOverlay, PlaysTheInstalledSequenceThenGoes)
{
    Texts texts("Cn");
    // Nothing here deletes the overlay. It has to go by itself, and the QPointer becomes null when
    // it does.
    QPointer<PlayTreasureBoxWidget> overlay = PlayTreasureBoxWidget::ShowBoxAnimation(5);
    ASSERT_FALSE(overlay.isNull());
    EXPECT_EQ(overlay->Scene()->Text(), QStringLiteral("学豆 ×5"));
    // More than 21 frames are needed for the fade to start at step 21, so this test depends on the
    // installed pictures.
    EXPECT_GT(overlay->Scene()->FrameCount(), 21);
    // The whole 2458 x 1536 scene fits by the smaller ratio.
    overlay->resize(1600, 1200);
    // 1200 / 1536 is 0.781 and 1600 / 2458 is 0.651, so here the width decides.
    EXPECT_DOUBLE_EQ(overlay->View()->transform().m11(), qMin(1200 / 1536.0, 1600 / 2458.0));
    // About 3 s: 21 steps of 125 ms and the fade.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return overlay.isNull(); }, 15000));
}

// --- the info panel ---

TEST(ClassDetailsInfo, TimeTextAndPictureNames)
{
    Texts texts("Cn");
    // 6 March 2026 is a Friday, and the second lesson falls on the Friday after: the same weekday
    // must not be taken for today. 1500 seconds are the 25 minutes in the expected texts.
    const QDateTime today(QDate(2026, 3, 6), QTime(12, 0));
    Clock clock(today.toSecsSinceEpoch());
    const qint64 tonight = QDateTime(QDate(2026, 3, 6), QTime(19, 0)).toSecsSinceEpoch();
    EXPECT_EQ(ClassDetailsInfoWidget::FormatClassTime(tonight, tonight + 1500),
              QStringLiteral("今天 19:00-19:25"));
    const qint64 friday = QDateTime(QDate(2026, 3, 13), QTime(19, 0)).toSecsSinceEpoch();
    EXPECT_EQ(ClassDetailsInfoWidget::FormatClassTime(friday, friday + 1500),
              QStringLiteral("03月13日 周五 19:00-19:25"));
    // The query is dropped from the file name. The folder in the address has to matter as well,
    // since a.jpg from two folders must give two files. An address without a file name gives no
    // path.
    const QString cover = ClassDetailsInfoWidget::PicturePath("http://pics.test/a/a.jpg?x=1");
    EXPECT_TRUE(QFileInfo(cover).fileName().startsWith("details_"));
    EXPECT_TRUE(cover.endsWith("_a.jpg"));
    EXPECT_NE(cover, ClassDetailsInfoWidget::PicturePath("http://pics.test/b/a.jpg"));
    EXPECT_TRUE(ClassDetailsInfoWidget::PicturePath("http://pics.test/").isEmpty());
}

TEST(ClassDetailsInfo, OnlyASuccessfulDownloadBecomesThePicture)
{
    ClassDetailsInfoWidget panel(Lesson(kNow, kNow + 1800), nullptr);
    auto detail = QSharedPointer<QZCourseDetail>::create();
    // A new name for each run, so no file of an earlier run can be found in the picture folder,
    // and port 1 keeps a real download from succeeding.
    detail->courseCover =
        QStringLiteral("http://127.0.0.1:1/covers/%1.png").arg(QUuid::createUuid().toString(QUuid::Id128));
    panel.SetCourseDetail(detail); // starts the download (which cannot succeed)
    const QString target = panel.CoverPath();
    ASSERT_FALSE(target.isEmpty());
    // Downloads go to this side name first. Its suffix tells QImage nothing, so the saves below
    // name the PNG format themselves.
    const QString part = target + ".part";
    QImage picture(12, 9, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    // A failed download: the partial file goes, no picture.
    ASSERT_TRUE(picture.save(part, "PNG"));
    // The partial file is a complete, readable picture, so the false flag is the only reason to
    // refuse it.
    panel.OnDownloadResponse(ClassDetailsInfoWidget::kCover, false, part, target);
    EXPECT_TRUE(panel.CoverPixmap().isNull());
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(target));
    // A good one is stored under its name and shown.
    ASSERT_TRUE(picture.save(part, "PNG"));
    panel.OnDownloadResponse(ClassDetailsInfoWidget::kCover, true, part, target);
    EXPECT_EQ(panel.CoverPixmap().size(), QSize(12, 9));
    EXPECT_TRUE(QFile::exists(target));
    // The next visit reads it from the folder.
    ClassDetailsInfoWidget again(Lesson(kNow, kNow + 1800), nullptr);
    again.SetCourseDetail(detail);
    // Read right after SetCourseDetail, with no download answer in between.
    EXPECT_EQ(again.CoverPixmap().size(), QSize(12, 9));
}

// --- the page against the stand-in ---

class DetailsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        // Each test gets its own back end. A failed ASSERT in SetUp skips the test body, so the
        // tests may rely on a running one.
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        standin::Settings settings;
        // The ports are read from the running back end, so the settings are written after Start().
        // The sign-in comes last, as its token is also taken from there.
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
        settings.dataDir = backend.DataDir();
        settings.studyCenter = true;
        ASSERT_TRUE(standin::Write(settings, nullptr));
        student = std::make_unique<SignedInStudent>(20001, QStringLiteral("no"),
                                                    backend.Token(QStringLiteral("student1")));
    }
    void TearDown() override
    {
        // Overlays without a parent would outlive the test and be counted by the next one.
        qDeleteAll(Overlays());
        student.reset();
    }

    QSharedPointer<StudentClassInfo> SeedLesson()
    {
        // Starts now and lasts 1800 seconds, so the lesson is running while a test uses it. Each
        // call gives a new object, so a test may change its own.
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->appointId = 900001;
        info->courseType = 1;
        info->startTime = QDateTime::currentSecsSinceEpoch();
        info->endTime = info->startTime + 1800;
        return info;
    }

    QList<int> Visits()
    {
        // Asks the back end which visits it has recorded, which proves that a report arrived and
        // not merely that it was sent.
        QByteArray body;
        EXPECT_EQ(backend.Get("/_backend/student/visits", &body), 200);
        QList<int> types;
        for (const QJsonValue& visit : QJsonDocument::fromJson(body).object().value("visits").toArray()) {
            types << visit.toObject().value("type").toInt();
        }
        return types;
    }

    static void Push(unsigned long type, quint64 cid)
    {
        // Emits the broadcast signal directly, so no push has to travel from the back end. cid
        // names the lesson and uid the signed-in student.
        auto data = QSharedPointer<PushNotifyInfo>::create();
        data->cid = cid;
        data->uid = 20001;
        emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnCoursePushMessage(
            type, QStringLiteral("{}"), data);
    }

    testsupport::BackendProcess backend;
    std::unique_ptr<SignedInStudent> student;
};

// A push for this lesson either fetches the detail again (3, 8, 13 and 14) or leaves the page (0).
// One that arrives during a request is kept and acted on after the reply, and a later one replaces
// it.
TEST_F(DetailsPage, LoadsTheSeedLessonAndFollowsPushes)
{
    QSignalSpy hides(MainCommonBridge::GetInstance(), &MainCommonBridge::HideLoadingStatusSignal);
    ClassDetailsWidget page(SeedLesson(), nullptr);
    page.resize(1600, 1000);
    page.show();
    QSignalSpy back(&page, &ClassDetailsWidget::SignalGoBackToLastPage);
    page.RequestClassDetail(false);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !page.IsRequestInFlight(); }, 15000));
    ASSERT_FALSE(page.CourseDetail().isNull());
    EXPECT_EQ(page.CourseDetail()->nodeList.size(), 5); // both papers exist
    EXPECT_EQ(page.Scene()->Items().size(), 5);
    EXPECT_EQ(page.CourseDetail()->course->GetCourseId(), 900001);

    // Another lesson's push changes nothing; the top byte of cid is ignored.
    Push(3, 900002);
    EXPECT_FALSE(page.IsRequestInFlight());
    // 5 << 56 fills only the top byte; the lower 56 bits still read 900001.
    Push(3, (quint64(5) << 56) | 900001);
    EXPECT_TRUE(page.IsRequestInFlight());
    // During the request: a later push wins (type 8 after type 0 stays).
    Push(0, 900001);
    Push(8, 900001);
    EXPECT_EQ(page.PendingPushAction(), 1);
    // Counted during the request. The reply under way is followed by the fetch that push 8 asked
    // for and must not hide the loading layer in between, so the count rises by one for both
    // fetches together.
    const int hidden = hides.count();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !page.IsRequestInFlight(); }, 20000));
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(hides.count(), hidden + 1); // one fetch more, then one hide
    // Type 0 during a request leaves after the reply and hides nothing.
    Push(13, 900001);
    Push(0, 900001);
    const int before = hides.count();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return back.count() == 1; }, 15000));
    EXPECT_FALSE(page.IsRequestInFlight());
    EXPECT_EQ(hides.count(), before);
    // Outside a request, type 0 leaves at once; type 14 fetches again.
    Push(0, 900001);
    EXPECT_EQ(back.count(), 2);
    Push(14, 900001);
    EXPECT_TRUE(page.IsRequestInFlight());
    // Lets the last request finish before the page and the back end are destroyed.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !page.IsRequestInFlight(); }, 15000));
}

TEST_F(DetailsPage, RewardsSoundsAndVisitReports)
{
    Texts texts("Cn");
    auto info = SeedLesson();
    info->appointId = 900021; // a lesson this test has not visited
    // The flag is stored in the settings and may be left from an earlier run; 0 makes this the
    // first visit.
    IniManager::SetSubConfigIniValue("/EnterDetails/900021", "0");
    ClassDetailsWidget page(info, nullptr);
    page.resize(1600, 1000);
    // First visit: the greeting, and never a status sound on this page.
    EXPECT_TRUE(page.LastTokoSound().endsWith("/sound/toko/12.wav"));
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/EnterDetails/900021", 0), 1);
    page.OnFinishedRequestClassDetailSlot(Detail({}));
    EXPECT_TRUE(page.LastTokoSound().endsWith("/sound/toko/12.wav"));

    // One bean animation per reply, with the node's earlier reward.
    qDeleteAll(Overlays());
    auto overlays = []() { return Overlays().size(); };
    // A reward is due when a card that was pending in one reply is finished in the next. Card 3 is
    // finished when first seen, so this reply plays nothing.
    auto first = Detail({{3, 2}, {5, 1}, {6, 1}});
    page.OnFinishedRequestClassDetailSlot(first);
    EXPECT_EQ(overlays(), 0);
    // Cards 5 and 6 both go from 1 to 2, yet one overlay appears. It shows the 5 of the earlier
    // reply, not the 9 of this one, so the page has to compare with the old detail before
    // replacing it.
    auto second = Detail({{3, 2}, {5, 2}, {6, 2}});
    second->nodeList[1]->awardNum = 9;
    page.OnFinishedRequestClassDetailSlot(second);
    ASSERT_EQ(overlays(), 1);
    EXPECT_EQ(Overlays().first()->Scene()->Text(), QStringLiteral("学豆 ×5"));

    // Status sounds of a later visit.
    struct Case
    {
        QList<QPair<int, int>> nodes;
        int qzCourseType;
        QString sound;
    };
    // A pending box gives sound 14 with qzCourseType 0 and nothing with 1. An opened box or an
    // empty list gives 15. A pending preview before a locked class gives 9 or 10 by the course
    // type, and the last row, with nothing pending before the open class, stays silent.
    const Case cases[] = {
        {{}, 0, "/sound/toko/15.wav"},
        {{{3, 2}, {7, 2}}, 0, "/sound/toko/15.wav"},
        {{{3, 2}, {7, 1}}, 0, "/sound/toko/14.wav"},
        {{{3, 2}, {7, 1}}, 1, ""},
        {{{3, 1}, {4, 0}}, 0, "/sound/toko/9.wav"},
        {{{3, 1}, {4, 0}}, 1, "/sound/toko/10.wav"},
        {{{3, 0}, {4, 1}}, 1, ""},
    };
    for (const Case& c : cases) {
        auto later = SeedLesson();
        later->qzCourseType = c.qzCourseType;
        ClassDetailsWidget visit(later, nullptr); // /EnterDetails/900001 was set by an earlier visit
        IniManager::SetSubConfigIniValue("/EnterDetails/900001", "1");
        visit.OnFinishedRequestClassDetailSlot(Detail(c.nodes));
        EXPECT_TRUE(c.sound.isEmpty() ? visit.LastTokoSound().isEmpty()
                                      : visit.LastTokoSound().endsWith(c.sound))
            << c.sound.toStdString() << " got " << visit.LastTokoSound().toStdString();
    }

    // Visit reports: an old-style preview and work in the system browser
    // (http and https only), the treasure box.
    UrlCatcher opened;
    QDesktopServices::setUrlHandler("https", &opened, "open");
    // file is caught as well, so an address of that kind that got through would land in the list
    // and fail the comparison instead of being opened.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    // isOld true sends the address to the system browser, where the handlers above catch it.
    auto node = [](int type, const QString& url) {
        auto n = QSharedPointer<QZCourseDetailNode>::create();
        n->type = type;
        n->url = url;
        n->isOld = true;
        return n;
    };
    page.SlotClickDetailItem(node(3, "https://old.test/preview"));
    page.SlotClickDetailItem(node(5, "https://old.test/work"));
    // Neither a file address nor an empty one is opened: both end in the same toast, and neither
    // is reported as a visit.
    page.SlotClickDetailItem(node(3, "file:///etc/passwd"));
    page.SlotClickDetailItem(node(5, ""));
    page.SlotPlayTreasureBox(5);
    // The handlers point to a local object, so they have to be removed before it goes out of
    // scope.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl("https://old.test/preview"), QUrl("https://old.test/work")}));
    EXPECT_EQ(Toasts(toasts), (QStringList{QStringLiteral("URL地址为空"), QStringLiteral("URL地址为空")}));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Visits().size() >= 3; }, 15000));
    QList<int> visits = Visits(); // sent side by side: any order
    std::sort(visits.begin(), visits.end());
    EXPECT_EQ(visits, (QList<int>{2, 3, 7}));
    EXPECT_EQ(ClassDetailsWidget::GetSignType(2), 6);
    EXPECT_EQ(ClassDetailsWidget::GetSignType(6), 0);
}

TEST_F(DetailsPage, ExpiredPlaybackAndFailedReply)
{
    Texts texts("Cn");
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    // The page is not shown in this test, so the last check asks isVisibleTo(), which tells
    // whether the button would appear along with the page; isVisible() would be false in any case.
    ClassDetailsWidget page(SeedLesson(), nullptr);
    auto detail = Detail({{4, 2}});
    // The expiry flag outranks the address, which is well formed here: no web page opens and a
    // toast explains why.
    detail->isExpiredCoursePlayback = 1;
    page.OnFinishedRequestClassDetailSlot(detail);
    page.SlotClickPlayback("https://play.test/");
    EXPECT_EQ(page.CurrentWebPage(), nullptr);
    EXPECT_EQ(Toasts(toasts).last(), QStringLiteral("课程回放已经超过期限"));
    // A failed reply keeps the cards and toasts.
    page.OnFinishedRequestClassDetailSlot({});
    // The same pointer as before: a null reply must not replace the detail or clear the scene.
    EXPECT_EQ(page.CourseDetail(), detail);
    EXPECT_EQ(page.Scene()->Items().size(), 1);
    EXPECT_EQ(Toasts(toasts).last(), QStringLiteral("课程详情数据错误"));
    // No scroll range: no arrows.
    EXPECT_FALSE(page.MoveLeftButton()->isVisibleTo(&page));
}

TEST_F(DetailsPage, ShellOpensRefreshesAndLeavesTheDetails)
{
    qRegisterMetaType<QSharedPointer<IQZCourse>>("QSharedPointer<IQZCourse>");
    auto* shell = new StudentOutclassWidget(nullptr);
    shell->resize(1600, 1000);
    // These three states open the details page; state 3 enters the lesson instead, as in the last
    // test.
    for (int status : {1, 4, 5}) {
        SCOPED_TRACE(status);
        // Null in the first round. Later it holds the page of the round before, and the click has
        // to build another one instead of using that again.
        QPointer<ClassDetailsWidget> previous(shell->ClassDetails());
        shell->SlotClickCardItem(status, SeedLesson());
        ASSERT_NE(shell->ClassDetails(), nullptr);
        EXPECT_NE(shell->ClassDetails(), previous.data());
        EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kClassDetails);
        EXPECT_FALSE(shell->CameFromMyClasses());
        EXPECT_TRUE(shell->ClassDetails()->IsRequestInFlight());
        ASSERT_TRUE(
            testsupport::WaitFor([&]() { return !shell->ClassDetails()->IsRequestInFlight(); }, 15000));
    }
    // A refresh fetches the detail again in the same page.
    QPointer<ClassDetailsWidget> details(shell->ClassDetails());
    // The end of a request alone would not show that its reply was applied, so the counter has to
    // rise by exactly one.
    const int replies = details->AppliedReplies();
    shell->RefreshRequest(eUserRefresh);
    EXPECT_TRUE(details->IsRequestInFlight());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return details->AppliedReplies() == replies + 1; }, 15000));
    EXPECT_EQ(shell->ClassDetails(), details.data());
    // Back: a fresh timetable, the details page gone.
    QSignalSpy device(shell, &StudentOutclassWidget::SignalShowDeviceCheck);
    emit details->SignalGoBackToLastPage();
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kTimetable);
    EXPECT_EQ(shell->PreviousPage(), StudentOutclassWidget::kClassDetails);
    EXPECT_NE(shell->Timetable(), nullptr);
    // The shell forgets the page at once, but the object goes by a deferred deletion, which the
    // next line carries out as no event loop is running.
    EXPECT_EQ(shell->ClassDetails(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(details.isNull());
    ASSERT_FALSE(device.isEmpty());
    EXPECT_TRUE(device.last().at(0).toBool());
    // The shell is released through the interface's own function, and the deferred deletions are
    // then sent by hand, before the fixture takes down the sign-in and the back end.
    IStudentOutClassWidget::DestroyOutClass(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Entering a lesson the stand-in refuses: the loading layer goes again and
// the error shows; the seed lesson opens its course.
TEST_F(DetailsPage, ShellEnteringARefusedLessonReleasesTheLoadingLayer)
{
    qRegisterMetaType<QSharedPointer<IQZCourse>>("QSharedPointer<IQZCourse>");
    auto* shell = new StudentOutclassWidget(nullptr); // in the shell's own language, En
    QSignalSpy shows(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowLoadingStatusSignal);
    QSignalSpy hides(MainCommonBridge::GetInstance(), &MainCommonBridge::HideLoadingStatusSignal);
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    QList<QSharedPointer<IQZCourse>> courses;
    // The bridge outlives the test, so the connection is tied to this local object. It is declared
    // after courses and therefore destroyed first, which cuts the connection before the list it
    // writes to goes away.
    QObject guard;
    QObject::connect(MainCommonBridge::GetInstance(), &MainCommonBridge::SignalFinishedCreateCourse, &guard,
                     [&courses](QSharedPointer<IQZCourse> course) { courses << course; });

    auto refused = SeedLesson();
    refused->appointId = 424242; // no such lesson: the stand-in answers a code other than 10000
    shell->SlotClickCardItem(3, refused);
    // Checked without waiting: the loading layer has to appear during the click itself.
    ASSERT_EQ(shows.count(), 1);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return hides.count() == 1; }, 15000));
    EXPECT_EQ(hides.at(0).at(0).toInt(), 1500);
    EXPECT_EQ(Toasts(toasts), QStringList{QStringLiteral("The classroom data is wrong")});
    // A refusal gives no course signal at all, not one with a null course.
    EXPECT_TRUE(courses.isEmpty());

    shell->SlotClickCardItem(3, SeedLesson());
    // The count covers both attempts, so two means that a successful entry releases the loading
    // layer too. The toast count staying at one shows that it raised no error.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return hides.count() == 2; }, 15000));
    ASSERT_EQ(courses.size(), 1);
    ASSERT_FALSE(courses.at(0).isNull());
    EXPECT_EQ(courses.at(0)->GetId(), 900001u);
    EXPECT_EQ(toasts.count(), 1);
    IStudentOutClassWidget::DestroyOutClass(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

#include "class_details_test.moc"
