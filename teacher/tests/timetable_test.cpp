// The timetable page: the stand-in's page with the teacher's lessons and its
// test channel, the page-call table (every id, letter case, unknown ids, bad
// contents), the roads into a class (page enter, notices, notes, the web
// classroom, the answer page) and the course pushes.
#include "NoticeWidget.h"
#include "TeacherTestSupport.h"
#include "TeacherTimetableWidget.h"
#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "data/RoomStatistics.h"
#include "qzcef/QZCefQt.h"
#include "utils/TimeUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace teachertest;

namespace {

// What the page reported through its channel, in order.
struct Reports
{
    explicit Reports(QZCefQt* cef)
    {
        // The page's other calls come through the same signal, so the id picks out the test
        // channel. Each report is a JSON object whose kind, name and text the methods below read.
        QObject::connect(cef, &QZCefQt::OnJsCallCPlus, cef, [this](QString, QString id, QString content) {
            if (id == QLatin1String("teacher_page_report")) {
                list << QJsonDocument::fromJson(content.toUtf8()).object();
            }
        });
    }
    int Count(const QString& kind, const QString& name) const
    {
        int n = 0;
        for (const QJsonObject& r : list) {
            n += r.value("kind").toString() == kind && r.value("name").toString() == name ? 1 : 0;
        }
        return n;
    }
    QString Last(const QString& kind, const QString& name) const
    {
        // Searches from the newest report back. No match gives an empty string, the same as a
        // report without text, so tests wait on Count first.
        for (int i = list.size() - 1; i >= 0; --i) {
            if (list[i].value("kind").toString() == kind && list[i].value("name").toString() == name) {
                return list[i].value("text").toString();
            }
        }
        return QString();
    }
    QList<QJsonObject> list;
};

// The main program's side of the bridge, as the class manager and the page
// host answer it.
struct MainProgram
{
    // The bridge is a singleton that outlives this object, and the lambdas hold this. Each
    // connection is therefore kept and cut in the destructor; otherwise a later test's signal
    // would call into a dead object.
    MainProgram()
    {
        MainCommonBridge* bridge = MainCommonBridge::GetInstance();
        connections << QObject::connect(
            bridge,
            QOverload<const QString&, EEnterRoomMode>::of(&MainCommonBridge::SignalEnterClassCourseJson),
            [this](const QString& json, EEnterRoomMode mode) {
                // The entry is noted before the hook runs, so a request made from inside the hook
                // would be listed after the one that caused it. The text is "json", the mode as a
                // number, then the JSON as received.
                entered << QStringLiteral("json %1 %2").arg(int(mode)).arg(json);
                if (duringHandOff) {
                    duringHandOff();
                }
            });
        connections << QObject::connect(bridge, &MainCommonBridge::SignalEnterClassCourseByCidAndStyle,
                                        [this](COURSEID cid, ECourseStyle style) {
                                            entered << QStringLiteral("cid %1 %2").arg(cid).arg(int(style));
                                        });
        // The asker passes a bool by reference and reads it once the emit returns, so the answer
        // must be written in a direct call. Or-ing with the old value keeps a yes that another
        // listener gave.
        connections << QObject::connect(
            bridge, &MainCommonBridge::SignalIsInAgoraClass, &context,
            [this](bool& res) { res = res || inAgoraClass; }, Qt::DirectConnection);
        // This question has no out parameter: the answer is a second signal, sent before the first
        // emit returns.
        connections << QObject::connect(bridge, &MainCommonBridge::SignalIsInClass, [this]() {
            bool res = inClass;
            emit MainCommonBridge::GetInstance()->SignalInClassRes(res);
        });
        connections << QObject::connect(bridge, &MainCommonBridge::SignalClassList,
                                        [this](const QString& list) { classLists << list; });
        connections << QObject::connect(bridge, &MainCommonBridge::SignalOutClassTokenError,
                                        [this]() { ++tokenErrors; });
    }
    ~MainProgram()
    {
        for (const auto& c : connections) {
            QObject::disconnect(c);
        }
    }
    QStringList entered;
    QStringList classLists;
    int tokenErrors = 0;
    bool inAgoraClass = false;
    bool inClass = false;
    // Empty unless a test sets it; it runs inside the hand-off, while the page's call is still on
    // the stack.
    std::function<void()> duringHandOff;
    QObject context;
    QList<QMetaObject::Connection> connections;
};

// Opened URLs, instead of the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        // URL handlers hold for the whole process, and Qt calls the method by its name, so Open
        // has to be a slot of a class with Q_OBJECT. That is also why the moc output is included
        // at the end.
        QDesktopServices::setUrlHandler("https", this, "Open");
        QDesktopServices::setUrlHandler("http", this, "Open");
    }
    ~UrlCatcher() override
    {
        // Without this, Qt would keep a handler that points to a destroyed object, and later tests
        // could not open URLs normally.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

class Timetable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<TeacherTimetableWidget>();
        page->resize(900, 600);
        page->show();
    }
    void TearDown() override
    {
        page->close();
        QPointer<QZCefQt> cef(page->Browser());
        // Gives the close up to a second to take effect before the page is deleted.
        WaitFor([&]() { return !page->isVisible(); }, 1000);
        page.reset();
    }
    void Call(const QString& id, const QString& content)
    {
        // Skips the browser: the call is handled before this returns, so tests can check its
        // effects on the next line without waiting. The first argument, the page's address, is
        // left empty.
        page->OnJSCallCPlusPlusSlot(QString(), id, content);
    }
    // Answers the notice that a call opens, inside its loop.
    static std::unique_ptr<WhenShown> OnNotice(std::function<void(NoticeWidget*)> answer)
    {
        // A call that opens a notice does not return until the notice closes, so the answer must
        // be set up beforehand. The caller has to keep the returned object in a variable: it
        // watches for the notice as long as it lives.
        return std::make_unique<WhenShown>([]() { return Shown<NoticeWidget>(); },
                                           [answer](QWidget* w) { answer(static_cast<NoticeWidget*>(w)); });
    }
    static QString Notice(qint64 startOffset, int end, int classTypeId, quint64 id)
    {
        // The start is sent as a string and the id as a JSON number. A double holds integers
        // exactly up to 2^53, far above the ids used here.
        const qint64 now = TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"startTimeStamp", QString::number(now + startOffset)},
                                      {"id", double(id)},
                                      {"end", end},
                                      {"classTypeId", classTypeId}})
                .toJson(QJsonDocument::Compact));
    }

    // Members are built in this order and destroyed in reverse, so the user and the main program's
    // answers are there before the page and outlast it.
    SignedIn signedIn;
    MainProgram main;
    std::unique_ptr<TeacherTimetableWidget> page;
};

TEST_F(Timetable, PageShowsTheLessonsAndAnswersRulesDeviceAndRefresh)
{
    // The listeners are attached before the load starts, so that no early report is missed.
    Reports reports(page->Browser());
    QSignalSpy loadEnds(page->Browser(), &QZCefQt::OnLoadEnd);
    QStringList calls;
    QObject::connect(page->Browser(), &QZCefQt::OnJsCallCPlus, page.get(),
                     [&calls](QString url, QString id, QString content) {
                         // Kept for the failure message: if no class list comes, it shows which
                         // calls did arrive, each cut to 200 characters.
                         calls << url + " " + id + " " + content.left(200);
                     });
    page->LoadTimeTable();
    // The stand-in's page hands over its class list once it has the lessons.
    ASSERT_TRUE(WaitFor([&]() { return !main.classLists.isEmpty(); }, kPageMs))
        << calls.join("\n").toStdString();
    const QJsonArray starts = QJsonDocument::fromJson(main.classLists.last().toUtf8()).array();
    EXPECT_GE(starts.size(), 2);
    EXPECT_FALSE(starts.at(0).toObject().value("startTimeStamp").toString().isEmpty());
    // One refresh suggestion after the load ends; the page fetches its lessons again.
    ASSERT_TRUE(WaitFor([&]() { return reports.Count("refreshed", "lessons") == 1; }, kPageMs));
    EXPECT_EQ(reports.Count("notice", "native_h5_suggestRefresh"), 1);

    // The two ids differ in letter case on purpose. The answers travel through the browser to the
    // page and back over its channel, hence the waits.
    Call("cpp_CocosRules", "");
    Call("CPP_DEVICEINFO", "");
    ASSERT_TRUE(WaitFor([&]() { return reports.Count("notice", "native_h5_deviceInfo") == 1; }));
    ASSERT_TRUE(WaitFor([&]() { return reports.Count("notice", "native_h5_cocosRules") == 1; }));
    const QJsonObject rules =
        QJsonDocument::fromJson(reports.Last("notice", "native_h5_cocosRules").toUtf8()).object();
    for (const char* key : {"cocos_rules", "last_score", "current_cpu_usage", "current_memory_usage"}) {
        EXPECT_TRUE(rules.contains(key)) << key;
    }
    const QJsonObject device =
        QJsonDocument::fromJson(reports.Last("notice", "native_h5_deviceInfo").toUtf8()).object();
    for (const char* key : {"cpu_name", "memory", "device_id", "app_version"}) {
        EXPECT_TRUE(device.value(key).isString()) << key;
    }

    // Three load ends close together give one suggestion, after the last.
    const int before = reports.Count("notice", "native_h5_suggestRefresh");
    for (int i = 0; i < 3; ++i) {
        page->OnLoadEndSlot(QStringLiteral("https://sub.frame/"), false, 200);
    }
    // First waits for the one suggestion, then watches 1200 ms more for a second. Without the
    // second check, three separate suggestions could pass, as the wait ends at the first.
    ASSERT_TRUE(WaitFor([&]() { return reports.Count("notice", "native_h5_suggestRefresh") == before + 1; }));
    EXPECT_TRUE(testsupport::StaysFalse(
        [&]() { return reports.Count("notice", "native_h5_suggestRefresh") > before + 1; }, 1200));

    // Enter on the page hands the lesson's enter-class JSON over, mode 0.
    EventLogs logs;
    // This time the page's own script starts the hand-off, so the lesson data, the browser channel
    // and the slot are tested together.
    QVector<QString> enter{QStringLiteral("window.teacherTimetable.enter(0)")};
    page->Browser()->CallJS2(enter);
    ASSERT_TRUE(WaitFor([&]() { return !main.entered.isEmpty(); }, kPageMs));
    ASSERT_TRUE(main.entered.at(0).startsWith("json 0 {"));
    // "json 0 " is 7 characters long, so mid(7) starts at the opening brace.
    const QJsonObject json = QJsonDocument::fromJson(main.entered.at(0).mid(7).toUtf8()).object();
    EXPECT_EQ(json.value("courseRole").toInt(), 2);
}

TEST_F(Timetable, TokenRefusedPageReportsTokenError)
{
    // Must be set before the load, so that the page is requested with the wrong token.
    signedIn.user.token = QStringLiteral("not-the-token");
    page->LoadTimeTable();
    ASSERT_TRUE(WaitFor([&]() { return main.tokenErrors == 1; }, kPageMs));
    // Shows that the error came in as the page's call and not from the widget's own checks.
    EXPECT_EQ(page->LastCallId(), "cpp_TokenError");
}

TEST_F(Timetable, PageCallTable)
{
    UrlCatcher urls;
    QSignalSpy booking(page.get(), &TeacherTimetableWidget::BookALessonUrl);
    QSignalSpy courseware(page.get(), &TeacherTimetableWidget::emitQZPContentInfo);
    QSignalSpy jump(page.get(), &TeacherTimetableWidget::JumpUrl);
    QSignalSpy agora(page.get(), &TeacherTimetableWidget::EnterAgoraClass);

    Call("CPP_TOKENERROR", "expired");
    EXPECT_EQ(main.tokenErrors, 1);
    Call("cpp_classlist", R"([{"startTimeStamp":"1"}])");
    EXPECT_EQ(main.classLists, QStringList{R"([{"startTimeStamp":"1"}])"});
    Call("no_such_call", "{}");
    // An unknown id is still remembered as the last call, though nothing acts on it.
    EXPECT_EQ(page->LastCallId(), "no_such_call");
    Call("cpp_LoadComplete", "x");
    Call("cpp_NoteRecentlyClass", "{}");

    struct BookCase
    {
        QString content;
        int opened;
    };
    // An empty object, text that is not JSON and an array all lack the address, so no signal may
    // go out. The valid row stands last because the spy is cleared before each row, and its entry
    // is read after the loop.
    for (const BookCase& c : {BookCase{"{}", 0}, BookCase{"not json", 0}, BookCase{"[1]", 0},
                              BookCase{R"({"book_a_lesson_url":"https://h/b"})", 1}}) {
        booking.clear();
        Call("Cpp_Book_A_Lesson", c.content);
        EXPECT_EQ(booking.size(), c.opened) << c.content.toStdString();
    }
    EXPECT_EQ(booking.at(0).at(0).toString(), "https://h/b");

    // Holds escaped quotes and an escaped line break, which parsing and writing again could
    // change; the text must come out as it went in.
    const QString content = "{\"book\":\"a \\\"b\\\"\\nc\"}";
    Call("cpp_QzpBookInfo", content);
    ASSERT_EQ(courseware.size(), 1);
    EXPECT_EQ(courseware.at(0).at(0).toString(), content);

    struct OpenCase
    {
        QString content;
        QString opened;
    };
    const OpenCase opens[] = {
        {"example.test/help", "https://example.test/help"},
        {"http://example.test/a", "http://example.test/a"},
        {"https://example.test/b", "https://example.test/b"},
        {"HTTPS://example.test/c", "https://HTTPS://example.test/c"},
        {"", ""},
    };
    for (const OpenCase& c : opens) {
        EXPECT_EQ(TeacherTimetableWidget::OpenUrlTarget(c.content), c.opened) << c.content.toStdString();
    }
    Call("cpp_OpenURL", "example.test/help");
    Call("cpp_OpenURL", "");
    // Two calls but one opened address: an empty target never reaches the desktop.
    EXPECT_EQ(urls.opened, QStringList{"https://example.test/help"});

    // The answer page and the web classroom ask whether a class is open.
    main.inClass = true;
    // The page asks over the bridge whether a class is open; a yes drops the request, and it is
    // not kept for later.
    Call("h5_native_open_answer_page", R"({"url":"https://h/answer"})");
    EXPECT_EQ(jump.size(), 0);
    main.inClass = false;
    Call("H5_NATIVE_OPEN_ANSWER_PAGE", R"({"url":"https://h/answer"})");
    Call("h5_native_open_answer_page", R"({"nourl":1})");
    Call("h5_native_open_answer_page", "not json");
    // Four requests, one jump: the first is refused by the open class, the last two carry no
    // usable address.
    ASSERT_EQ(jump.size(), 1);
    EXPECT_EQ(jump.at(0).at(0).toString(), "https://h/answer");

    EventLogs logs;
    Call("cpp_EnterAgoraClass", "https://web.class/room?id=1");
    ASSERT_EQ(agora.size(), 1);
    EXPECT_EQ(agora.at(0).at(0).toString(), "https://web.class/room?id=1");
    // The room's address must also appear in the event log, once and unchanged.
    ASSERT_EQ(logs.Of(79).size(), 1);
    EXPECT_EQ(logs.Of(79).at(0).value("reserved").toString(), "https://web.class/room?id=1");
}

TEST_F(Timetable, EnterRequestRefusals)
{
    // Each refusal is tested with the other reason switched off, so that one cannot hide a failure
    // of the other.
    page->SetOutclassSpeechgradingOpen(true);
    Call("cpp_EnterClass", R"({"id":1})");
    page->SetOutclassSpeechgradingOpen(false);
    main.inAgoraClass = true;
    Call("cpp_EnterClass", R"({"id":2})");
    main.inAgoraClass = false;
    EXPECT_TRUE(main.entered.isEmpty());
    // With both reasons gone the request goes through, which shows that the two before it were
    // refused because of the flags and not because of their content.
    Call("CPP_ENTERCLASS", R"({"id":3})");
    EXPECT_EQ(main.entered, QStringList{R"(json 0 {"id":3})"});
}

TEST_F(Timetable, HandOffDuringAHandOffIsRefusedWithoutDeadlock)
{
    // The class manager's handling runs a local loop in which the page asks again.
    main.duringHandOff = [this]() {
        // Clears itself first, so the later hand-off of id 6 does not start the loop again. The
        // running lambda must not touch its captures after this line's effect on duringHandOff,
        // other than through what is still on the stack.
        main.duringHandOff = nullptr;
        QEventLoop loop;
        // Queued before the loop starts and run inside it, so id 5 is requested while the hand-off
        // of id 4 is unfinished. The loop can be captured by reference because it cannot leave
        // this scope before quit is called.
        QTimer::singleShot(0, [this, &loop]() {
            Call("cpp_EnterClass", R"({"id":5})");
            loop.quit();
        });
        loop.exec();
    };
    Call("cpp_EnterClass", R"({"id":4})");
    // Id 5 is dropped, not queued: it does not turn up after id 4 is finished either.
    EXPECT_EQ(main.entered, QStringList{R"(json 0 {"id":4})"});
    // The block must end with the hand-off, or no class could be entered after the first one.
    Call("cpp_EnterClass", R"({"id":6})");
    EXPECT_EQ(main.entered.size(), 2);
}

TEST_F(Timetable, NoticeTimingTable)
{
    struct Case
    {
        qint64 startOffset; // start minus now
        int end;
        int classTypeId;
        bool deviceSettingOpen;
        bool shown;
        int countdown;
        int closeTime;
        bool enterButton;
    };
    // The end counts in seconds from the start. At -100 the lesson has begun but 600 - 100 = 500
    // seconds remain, so the notice shows with a countdown of 0. At -600 nothing remains and no
    // notice comes. A class type of 3 or an open device setting hides the enter button but not the
    // notice.
    const Case cases[] = {
        {120, 600, 0, false, true, 120, 720, true}, {120, 600, 3, false, true, 120, 720, false},
        {120, 600, 0, true, true, 120, 720, false}, {-100, 600, 0, false, true, 0, 500, true},
        {-600, 600, 0, false, false, 0, 0, false},  {-700, 600, 0, false, false, 0, 0, false},
    };
    quint64 id = 7000;
    for (const Case& c : cases) {
        // A course is announced once, so each row needs an id of its own.
        ++id;
        page->SetDeviceSettingOpen(c.deviceSettingOpen);
        bool shown = false;
        int countdown = -1;
        bool button = false;
        auto answer = OnNotice([&](NoticeWidget* notice) {
            shown = true;
            countdown = notice->CountdownSeconds();
            // isHidden tells whether the button itself was hidden; isVisible would also depend on
            // its parents.
            button = !notice->EnterButton()->isHidden();
            // Ends the notice's loop; without it the Call below would not return.
            notice->closeQZDialog();
        });
        Call("cpp_NoticeEnterClass", Notice(c.startOffset, c.end, c.classTypeId, id));
        EXPECT_EQ(shown, c.shown) << c.startOffset;
        if (c.shown) {
            // The clock moves on between building the notice and reading the countdown, hence the
            // 2 seconds of tolerance.
            EXPECT_NEAR(countdown, c.countdown, 2) << c.startOffset;
            EXPECT_EQ(button, c.enterButton) << c.startOffset;
        }
    }
}

TEST_F(Timetable, NoticeOncePerCourseAndEachDialogEntersItsOwnCourse)
{
    EventLogs logs;
    // While the first notice is open, a second for another course and a note
    // arrive; the open dialog's button still enters its own course.
    bool nestedShown = false;
    // Runs inside the first notice's loop, so the two calls arrive while course 8001 is still on
    // screen.
    auto first = OnNotice([&](NoticeWidget* notice) {
        Call("cpp_NoticeEnterClass", Notice(60, 600, 0, 8002));
        Call("cpp_NoteBeforeClass", R"({"cid":8003,"style":1,"start":30,"expire":60})");
        // Looks for a notice other than the open one; the later arrivals must not stack a second
        // dialog on it.
        nestedShown = Shown<NoticeWidget>() != notice;
        notice->EnterButton()->click();
    });
    Call("cpp_NoticeEnterClass", Notice(60, 600, 0, 8001));
    EXPECT_FALSE(nestedShown);
    // The style is 0 and the id is 8001, though 8002 and 8003 came later: the button is tied to
    // the course of its own dialog, not to the latest one.
    EXPECT_EQ(main.entered, QStringList{"cid 8001 0"});
    EXPECT_EQ(logs.Of(45).size(), 2);
    EXPECT_EQ(logs.Of(45).at(0).value("reserved").toString(), R"({"user_id":"10001","appoint_id": "8001"})");

    // Once closed, the course is never announced again.
    first.reset();
    bool again = false;
    auto second = OnNotice([&](NoticeWidget* notice) {
        again = true;
        notice->closeQZDialog();
    });
    Call("cpp_NoticeEnterClass", Notice(60, 600, 0, 8001));
    EXPECT_FALSE(again);
    EXPECT_EQ(logs.Of(45).size(), 2);

    // Bad contents: nothing.
    for (const char* bad : {"", "not json", "[]"}) {
        Call("cpp_NoticeEnterClass", bad);
    }
    // The count of 2 from the first part is the base: neither the repeat nor the unreadable
    // contents may add an entry.
    EXPECT_EQ(logs.Of(45).size(), 2);
}

TEST_F(Timetable, NoticeInThatClassOrAnother)
{
    auto course = QSharedPointer<TestCourse>::create();
    course->key = 8101;
    // Being in a class is set up by two things here: the current course with its key and a room
    // widget.
    DataProvider::GetInstance()->SetCurrentCourse(course);
    QWidget room;
    DataProvider::GetInstance()->SetRoomWidget(&room);
    bool shown = false;
    // No notice is expected, but if one came unanswered the test would hang in its loop; this
    // closes it and records the failure.
    auto none = OnNotice([&](NoticeWidget* notice) {
        shown = true;
        notice->closeQZDialog();
    });
    Call("cpp_NoticeEnterClass", Notice(60, 600, 0, 8101));
    EXPECT_FALSE(shown);
    // Removed so that the next notice is answered by the watcher that reads its text.
    none.reset();

    QString text;
    auto other = OnNotice([&](NoticeWidget* notice) {
        shown = true;
        text = notice->NoticeText();
        notice->closeQZDialog();
    });
    // Course 8102 is not the open 8101, so the teacher is told about the wrong room instead of
    // getting no notice.
    Call("cpp_NoticeEnterClass", Notice(60, 600, 0, 8102));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(text.startsWith("You are in the wrong QZ room! Your lesson begins in")) << text.toStdString();
}

TEST_F(Timetable, NoteRolesAndRepeats)
{
    struct Case
    {
        int roleStyle;
        bool shown;
    };
    quint64 cid = 8200;
    for (const Case& c :
         {Case{1, true}, Case{4, true}, Case{6, true}, Case{7, true}, Case{126, true}, Case{5, false}}) {
        signedIn.user.roleStyle = c.roleStyle;
        bool shown = false;
        auto answer = OnNotice([&](NoticeWidget* notice) {
            shown = true;
            EXPECT_FALSE(notice->EnterButton()->isHidden());
            notice->closeQZDialog();
        });
        // The id is raised before use, giving 8201 to 8206, so no row is silenced as a repeat of
        // an earlier one.
        Call("cpp_NoteBeforeClass",
             QStringLiteral(R"({"cid":%1,"style":2,"start":30,"expire":60})").arg(++cid));
        EXPECT_EQ(shown, c.shown) << c.roleStyle;
    }
    // The same cid twice: the second shows nothing, even after the first did.
    signedIn.user.roleStyle = 1;
    int shownCount = 0;
    {
        // The inner scope removes this watcher before the second call, so a repeat would be
        // counted once, by the watcher below.
        auto answer = OnNotice([&](NoticeWidget* notice) {
            ++shownCount;
            notice->EnterButton()->click();
        });
        Call("cpp_NoteBeforeClass", R"({"cid":8300,"style":2,"start":30,"expire":60})");
    }
    auto answer = OnNotice([&](NoticeWidget* notice) {
        ++shownCount;
        notice->closeQZDialog();
    });
    Call("cpp_NoteBeforeClass", R"({"cid":8300,"style":2,"start":30,"expire":60})");
    EXPECT_EQ(shownCount, 1);
    // The note's style, 2, goes along with its cid into the entry.
    EXPECT_EQ(main.entered, QStringList{"cid 8300 2"});
}

TEST_F(Timetable, CoursePushes)
{
    QSignalSpy subscribe(page.get(), &TeacherTimetableWidget::emitCourseSubscribeMsg);
    QSignalSpy loads(page->Browser(), &QZCefQt::OnLoadEnd);
    auto* bus = BroadcastSignalManager::GetInstance();
    auto record = QSharedPointer<PushNotifyInfo>::create();
    record->beg_tm = 1772413500;

    struct Case
    {
        unsigned long type;
        bool withRecord;
        bool refreshes;
    };
    // Relaying and refreshing are separate: 1004 does both, 2 is relayed, and 0 comes without a
    // record, so there is nothing to relay, yet the page refreshes.
    for (const Case& c : {Case{1004, true, true}, Case{2, true, false}, Case{0, false, true}}) {
        EventLogs logs;
        subscribe.clear();
        // Taken before the push, so that loads from earlier rows do not count as this row's
        // refresh.
        const int before = loads.size();
        emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(
            c.type, QStringLiteral("{\"t\":%1}").arg(c.type),
            c.withRecord ? record : QSharedPointer<PushNotifyInfo>());
        // The relay happens within the emit and can be checked at once, whereas the page load
        // below needs a wait.
        EXPECT_EQ(subscribe.size(), c.withRecord ? 1 : 0) << c.type;
        if (c.withRecord) {
            EXPECT_EQ(subscribe.at(0).at(0).toInt(), int(c.type));
            EXPECT_EQ(subscribe.at(0).at(1).toULongLong(), record->beg_tm);
        }
        ASSERT_EQ(logs.Of(9029).size(), 1) << c.type;
        EXPECT_EQ(logs.Of(9029).at(0).value("reserved").toString(), QString::number(c.type));
        if (c.refreshes) {
            EXPECT_TRUE(WaitFor([&]() { return loads.size() > before; }, kPageMs)) << c.type;
        }
    }
    // With a class room open the page reloads in place (its address kept).
    QWidget room;
    DataProvider::GetInstance()->SetRoomWidget(&room);
    const QString url = loads.last().at(0).toString();
    const int before = loads.size();
    // Sent without a record, so what is tested here is the reload alone.
    emit bus->signal_IServicePushMsgCallback_OnCoursePushMessage(13, "{}", QSharedPointer<PushNotifyInfo>());
    ASSERT_TRUE(WaitFor([&]() { return loads.size() > before; }, kPageMs));
    EXPECT_EQ(loads.last().at(0).toString(), url);
}

TEST(TimetableHost, HostUrlTable)
{
    const QString base = "https://main.test:8443/Qz/Timetable/index?relId=1&lang=En";
    struct Case
    {
        QString host;
        QString defaultUrl;
        QString url;
    };
    const Case cases[] = {
        {"other.test", base, "https://other.test/Qz/Timetable/index?relId=1&lang=En"},
        {"http://other.test", base, "http://other.test/Qz/Timetable/index?relId=1&lang=En"},
        {"https://other.test:1", base, "https://other.test:1/Qz/Timetable/index?relId=1&lang=En"},
        {"myhttphost", base, "myhttphost/Qz/Timetable/index?relId=1&lang=En"},
        {"other.test", "https://main.test/Qz/Timetable/index", "https://other.test/Qz/Timetable/index?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TeacherTimetableWidget::HostUrl(c.host, c.defaultUrl), c.url) << c.host.toStdString();
    }
}

} // namespace

#include "timetable_test.moc"
