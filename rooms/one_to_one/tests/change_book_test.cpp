// The trial class's book change in the one-to-one room: the followers'
// class-information requests against a refusing loopback port (one retry,
// and each new trigger starts again), the H5 board's book for the other
// members, the teacher's list replies, the change-book entry's rules, and
// the change-book window that keeps its first names and refuses an index
// the current list no longer has.
#include "ChangeBook1V1.h"
#include "ChangeBookWindow.h"
#include "Room1V1Fixture.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/LogLines.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// A loopback host:port that refuses connections: a port just released.
QString RefusingHost()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

// Every request of the room goes to a refusing port over plain http.
void RefusingHosts()
{
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("1"));
    const QString host = RefusingHost();
    for (const char* name : {"MainApiHost", "MainWebHost", "StudentApiHost"}) {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/") + name, host);
    }
}

// A trial room of the role, its whiteboard control made.
struct TrialRoom : Room
{
    TrialRoom(int role, quint64 uid) : Room(role, uid)
    {
        course.typeEx = 1;
        user.chatToken = QStringLiteral("tok");
        user.ssoToken = QStringLiteral("sso");
        context->InitWhiteBoard();
    }
};

void SwitchPush(quint64 cid, int type = ModelChangeBook1V1::kSwitchBookPush)
{
    QSharedPointer<PushNotifyInfo> info(new PushNotifyInfo());
    info->type = type;
    info->cid = cid;
    emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnCoursePushMessage(
        static_cast<unsigned long>(type), QStringLiteral("{\"type\":%1}").arg(type), info);
}

QByteArray ListReply(int code, const QJsonValue& list)
{
    QJsonObject res{{"bookPdfList", list}};
    return QJsonDocument(QJsonObject{{"code", code}, {"res", res}}).toJson(QJsonDocument::Compact);
}

const QJsonArray kTwoBooks{
    QJsonObject{{"id", 7001},
                {"name", "One"},
                {"teaUrl", "/courseware/book.pdf"},
                {"teaCourseSourceMd5", "a1"},
                {"stuUrl", "https://cdn.test/one.pdf"},
                {"stuCourseSourceMd5", "b1"}},
    QStringLiteral("not a book"),
    QJsonObject{{"id", "7002"}, {"name", "Two"}},
};

// The teacher's view with its board entry recorded.
class RecordingTeacherView : public ViewChangeBookTeacher1V1
{
public:
    using ViewChangeBookTeacher1V1::ViewChangeBookTeacher1V1;
    QList<bool> entries;
    void ShowChangeBookEntry(bool visible) override { entries << visible; }
};

} // namespace

TEST(ChangeBook, AFollowerRetriesOnceAndEachNewTriggerStartsAgain)
{
    RefusingHosts();
    LogLines log;
    TrialRoom room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    const quint64 cid = room.context->GetCID();
    const QString begin = QStringLiteral("RequestClassInfoJson begin");
    const QString fail = QStringLiteral("OnRequestCourseInfoJsonH5 Fail");

    // Another class's push and other push types start nothing.
    SwitchPush(cid + 1);
    SwitchPush(cid, 0);
    EXPECT_EQ(log.Count(begin), 0);

    SwitchPush(cid);
    QTRY_COMPARE_WITH_TIMEOUT(log.Count(fail), 1, testsupport::Patience(20000));
    EXPECT_EQ(log.Count(begin), 2);
    EXPECT_EQ(log.Count(QStringLiteral("OnRequestCourseInfoJsonH5 retry req")), 1);

    // The next push gets its own retry.
    SwitchPush(cid);
    QTRY_COMPARE_WITH_TIMEOUT(log.Count(fail), 2, testsupport::Patience(20000));
    EXPECT_EQ(log.Count(begin), 4);
    EXPECT_EQ(log.Count(QStringLiteral("OnRequestCourseInfoJsonH5 retry req")), 2);
}

TEST(ChangeBook, OnlyOtherMembersFollowAnotherH5Book)
{
    RefusingHosts();
    struct Case
    {
        const char* key;
        const char* value;
        int requests;
    };
    const Case cases[] = {
        {"h5BookData", "{\"bookid\": 7002}", 1},
        {"H5BOOKDATA", "{\"bookid\": 7002}", 1},
        {"h5BookData", "{\"bookid\": 7001}", 0}, // the book in use
        {"h5BookData", "not json", 0},
        {"h5BookData", "{}", 1}, // no id: 0, not the book in use
        {"h5BookDataX", "{\"bookid\": 7002}", 0},
    };
    for (const Case& c : cases) {
        TrialRoom room(64, kConsultant);
        room.course.SetCourseId(7001);
        ModelChangeBookOther1V1 model(room.context.get());
        model.OnConsistentStorageNotify(room.context->GetCID(), 1, kTeacher, QString::fromLatin1(c.key),
                                        QString::fromLatin1(c.value));
        EXPECT_EQ(model.RequestCount(), c.requests) << c.key << " " << c.value;
    }
    // A teacher or student with that model never follows the H5 board.
    for (int role : {0, 1}) {
        TrialRoom room(role, role == 0 ? kStudent : kTeacher);
        ModelChangeBookOther1V1 model(room.context.get());
        model.OnConsistentStorageNotify(room.context->GetCID(), 1, kTeacher, QStringLiteral("h5BookData"),
                                        QStringLiteral("{\"bookid\": 9}"));
        EXPECT_EQ(model.RequestCount(), 0) << role;
    }
}

TEST(ChangeBookTeacher, ListRepliesReplaceTheListOnlyWhenTaken)
{
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("0"));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/TextbookHost"),
                                        QStringLiteral("books.test"));
    TrialRoom room(1, kTeacher);
    ModelChangeBookTeacher1V1 model(room.context.get());
    model.slot1V1NewPdfList(202, 0, ListReply(1, kTwoBooks));
    ASSERT_EQ(model.GetBookNames(), QStringList({"One", "Two"}));
    LISTITMDATA item;
    ASSERT_TRUE(model.GetBookItem(0, item));
    EXPECT_EQ(item.nId, 7001u);
    EXPECT_EQ(item.nBookType, LISTITMDATA::BookPdf);
    EXPECT_EQ(item.strId, QStringLiteral("7001"));
    EXPECT_EQ(item.strTeaUrl, QStringLiteral("https://books.test/courseware/book.pdf"));
    EXPECT_EQ(item.strTeaMd5, QStringLiteral("a1"));
    EXPECT_EQ(item.strStuUrl, QStringLiteral("https://cdn.test/one.pdf"));
    EXPECT_EQ(item.strStuMd5, QStringLiteral("b1"));
    EXPECT_TRUE(item.strController.isEmpty());
    ASSERT_TRUE(model.GetBookItem(1, item));
    EXPECT_EQ(item.nId, 7002u);
    EXPECT_EQ(item.strId, QStringLiteral("7002"));
    EXPECT_EQ(item.strTeaUrl, QStringLiteral("https://books.test"));

    // Replies that are not taken leave the list.
    const QByteArray refused[] = {
        ListReply(0, QJsonArray{QJsonObject{{"id", 1}, {"name", "Zero"}}}),
        ListReply(1, QStringLiteral("no list")),
        QByteArray("{\"code\":1}"),
        QByteArray("not json"),
        QByteArray(),
    };
    for (const QByteArray& body : refused) {
        model.slot1V1NewPdfList(202, 0, body);
        EXPECT_EQ(model.GetBookNames(), QStringList({"One", "Two"})) << body.toStdString();
    }
    // Without the textbook setting the main web host goes before the path.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/TextbookHost"), QString());
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/MainWebHost"), QStringLiteral("web.test"));
    EXPECT_EQ(ModelChangeBookTeacher1V1::TextbookBase(), QStringLiteral("https://web.test"));
}

TEST(ChangeBookTeacher, TheEntryFollowsAStudentWhoseClientCanChangeBooks)
{
    struct Case
    {
        const char* what;
        int typeEx;
        bool showFt;
        int memberRole;
        QStringList features;
        QList<bool> entries;
    };
    const QStringList change{QStringLiteral("changebook")};
    const QList<Case> cases = {
        {"student with the feature", 1, true, 0, change, {true, false}},
        {"student role 240", 5, true, 240, change, {true, false}},
        {"no feature", 1, true, 0, {}, {false}},
        {"no isShowFt", 1, false, 0, change, {false}},
        {"use_point trial without the bit", 0, true, 0, change, {false}},
        {"a consultant", 1, true, 64, change, {}},
    };
    for (const Case& c : cases) {
        TrialRoom room(1, kTeacher);
        room.course.typeEx = c.typeEx;
        room.course.usePoint = QStringLiteral("free");
        room.course.SetShowFt(c.showFt);
        RecordingTeacherView view(room.context.get());
        const auto member = Member(kStudent, c.memberRole, QStringLiteral("s"), c.features);
        view.OnUserEnterRoom(member);
        view.OnUserLeaveRoom(member);
        EXPECT_EQ(view.entries, c.entries) << c.what;
    }
    // A student's own client shows no entry.
    TrialRoom student(0, kStudent);
    student.course.SetShowFt(true);
    RecordingTeacherView view(student.context.get());
    view.OnUserEnterRoom(Member(kStudent, 0, QStringLiteral("s"), change));
    EXPECT_TRUE(view.entries.isEmpty());
}

TEST(ChangeBookTeacher, TheWindowKeepsItsFirstNamesAndRefusesAStaleIndex)
{
    LogLines log;
    TrialRoom room(1, kTeacher);
    room.MakeDialog();
    auto model = std::make_shared<ModelChangeBookTeacher1V1>(room.context.get());
    auto view = std::make_shared<ViewChangeBookTeacher1V1>(room.context.get());
    model->SetRoomView(view);
    view->SetRoomModel(model);
    model->slot1V1NewPdfList(202, 0, ListReply(1, kTwoBooks));

    // The board's request opens the window with the list of that moment.
    model->OnWBCallBackNotify(static_cast<WBCallbackType>(ModelChangeBookTeacher1V1::kBoardAsksChangeBook),
                              QString());
    ChangeBookWindow* window = view->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->BookCount(), 2);
    EXPECT_EQ(window->parentWidget(), room.context->GetRoomWidget());

    model->slot1V1NewPdfList(202, 0, ListReply(1, QJsonArray{QJsonObject{{"id", 7003}, {"name", "Three"}}}));
    view->ShowChangeBookWindow();
    EXPECT_EQ(view->Window(), window);
    EXPECT_EQ(window->BookCount(), 2);

    // The second name is no book of the current list any more.
    view->slotChangBook(1);
    EXPECT_EQ(log.Count(QStringLiteral("book index 1 is outside the list of 1 books, refused")), 1);
    LISTITMDATA item;
    EXPECT_FALSE(model->GetBookItem(-1, item));
    EXPECT_TRUE(model->GetBookItem(0, item));
    EXPECT_EQ(item.strId, QStringLiteral("7003"));

    view->DestroyAllWnd();
    EXPECT_EQ(view->Window(), nullptr);
}
