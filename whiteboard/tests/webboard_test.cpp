// The web boards (one-to-one and many-student): the page-call dispatch,
// page loading with its retries and crash recovery, the load-end start-up
// sequence, page calls to class records, class notifications to page
// messages, member changes and speech grading. The page is a list and the
// browser's operations are recorded; the class manager is the recording one.
#include "QZWhiteBoard1V1H5.h"
#include "QZWhiteBoardH5.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "qzcef/QZCefQt.h"
#include "room/IServiceQZRoom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using svcfacadetest::RecordingClassMgr;

// The manager comes from the process-wide SVCManager, so its records outlive a single test. Tests
// therefore compare sizes before and after, read back(), or clear a list first. The cast gives
// null when another manager is installed, and the tests use the result unchecked, so the recording
// one must be in place before they run.
RecordingClassMgr* Mgr()
{
    return dynamic_cast<RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
}

// The room service's speech part, recorded.
class RecordingSpeech : public IServiceQZRoomSpeechGrading
{
public:
    // Every recorded call becomes one string, a verb and then the text as it was passed. One list
    // for all of them lets a test check order across kinds, such as a stopped sound before an
    // ended grading.
    void BeginSpeechGrading(const QString& info) override { calls << "begin " + info; }
    void EndSpeechGrading(const QString& reason) override { calls << "end " + reason; }
    void StarPlayAudioFile(const QString& info) override { calls << "play " + info; }
    void StopPlayAudioFile() override { calls << "stopplay"; }
    // The two calls for sound by address are accepted but leave no entry, so the counts of calls
    // in the speech test don't include them.
    void StarPlayAudioUrl(const QString&) override {}
    void StopPlayAudioUrl() override {}
    QStringList calls;
};

// Wraps either board so that a test can drive it without a browser. The protected overrides turn
// page operations into entries of actions, while the public helpers reach into the board's own
// state and entry points. The base depends on the template parameter, so inherited names need
// this-> or a using declaration to be found.
template <typename Board> class Web : public wbtest::Recording<Board>
{
public:
    using Recording = wbtest::Recording<Board>;
    using Recording::sent;
    explicit Web(QWidget* parent = nullptr) : Recording(parent) {}
    void Setup(IQZUser* user, IQZCourse* course, RecordingSpeech* speech)
    {
        this->InitWBInfo(user, course, reinterpret_cast<IServiceQZRoom*>(course), nullptr);
        // The board asks this function for the speech service, which leads every speech call to
        // the recorder. Only the pointer is captured, so the recorder must outlive the board; the
        // fixture's member does, since boards are locals of the test bodies.
        this->speech_ = [speech] { return speech; };
    }
    // Plays a call from the page. The argument order differs from OnJSCallCPlus, which takes the
    // address first; here it comes last because few tests need one.
    void Call(const QString& id, const QString& content, const QString& url = QString())
    {
        this->OnJSCallCPlus(url, id, content);
    }
    void Switch(ELoadTryType type) { this->SwitchCdnLoadH5(type); }
    ELoadTryType TryType() const { return this->try_type_; }
    int CurrentPage() const { return this->current_page_; }
    void SetCurrentPage(int page) { this->current_page_ = page; }
    // Message names in the order they were sent, duplicates included, so a comparison pins both
    // the sequence and the number of messages.
    QStringList Types() const
    {
        QStringList types;
        for (const auto& m : sent) {
            types << m.first;
        }
        return types;
    }
    // Parses the last message of this type. Text that is no JSON object gives an empty
    // QJsonObject, so expecting an empty object also passes for text that can't be parsed.
    QJsonObject LastObject(const QString& type) const
    {
        return QJsonDocument::fromJson(this->Last(type).toUtf8()).object();
    }
    // Looks only at entries written by PageLogError, but the needle may match the id, the content
    // or the message, as all three share one string.
    bool HasError(const QString& needle) const
    {
        for (const QString& a : actions) {
            if (a.startsWith("error") && a.contains(needle)) {
                return true;
            }
        }
        return false;
    }

    // Browser operations and logged page errors go into this one list in call order, so a test can
    // check that a ping comes before its load.
    QStringList actions;
    // What TicksSinceCreate answers. The default lies above the 15000 limit of the late stars
    // check, so a board counts as old enough unless a test lowers it.
    quint32 ticks = 20000;

protected:
    // With no browser to drop the old page, the override tells the board itself through PageGone.
    // The tests of queued messages rest on this: after a load or reload the board must hold its
    // messages until the next load end.
    void LoadPage(const QString& url) override
    {
        this->PageGone(QStringLiteral("test"));
        actions << "load " + url;
    }
    void StopPage() override { actions << "stop"; }
    // The flag is written as a number, so a reload that ignores the cache reads "reload 1".
    void ReloadPage(bool ignoreCache) override
    {
        this->PageGone(QStringLiteral("test"));
        actions << QStringLiteral("reload %1").arg(ignoreCache);
    }
    // The three texts are filled in by a single arg call. Chained calls would also replace a "%1"
    // that happened to stand in the page's content.
    void PageLogError(const QString& id, const QString& content, const QString& message) override
    {
        actions << QStringLiteral("error %1|%2|%3").arg(id, content, message);
    }
    void ReportPing(const QString& url) override { actions << "ping " + url; }
    void CreatePage(const QString& url, const QString& tag) override
    {
        actions << "create " + url + " " + tag;
    }
    quint32 TicksSinceCreate() const override { return ticks; }
};

using OneToOne = Web<QZWhiteBoard1V1H5>;
using Many = Web<QZWhiteBoardH5>;

// Adds 64-bit values by key to the shared course record. A key that isn't set reads as 0.
class H5Course : public wbtest::Course
{
public:
    QMap<unsigned, quint64> int64s;
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key); }
};

// Every test gets a fresh user, course and speech recorder. Ready hands their addresses to the
// boards, so a test can change the course or user afterwards, as the address test does with text
// 23.
class WebBoard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user.relId = 500;
        user.roleStyle = 0; // a student
        course.id = 7001;
        course.style = 0;
        course.h5 = true;
        course.courseId = 88;
        // The tests trace these texts to the page: 23 is the address to load, 24 returns base64
        // coded as headUrl, 25 as countNum, and 10004 is sent as courseAll without its line break.
        // 10011 and 10014 are the names in the appointment list.
        course.texts = {{23, "https://h5.test/h5course/7001/index.html"},
                        {24, "https://h5.test/h5course/7001/course.js"},
                        {25, "6"},
                        {10004, "{\n\"all\": 1}"},
                        {10011, "Tea"},
                        {10014, "Stu"}};
        // These two ids pair with the names above in the appointment list: the entry for 1001 is
        // named "Tea" and has the role "tea".
        course.int64s = {{30002, 1001}, {30001, 1002}};
        // Only this list is emptied between tests. The other records of the manager keep what
        // earlier tests left, so a test must not expect them to start empty.
        Mgr()->AddInfoWriteOnBoardSeen.clear();
    }
    // Gives the board a browser before its class data, so it can take page calls and load ends
    // without CreateWB. A test of CreateWB itself must call Setup alone, or there would be no page
    // left to make.
    template <typename B> void Ready(B& board)
    {
        board.GiveBrowser();
        board.Setup(&user, &course, &speech);
    }
    // Without onlyEvent each entry is event * 100 + action, so 5916 is event 59, action 16. With
    // an event given, only that event's entries come back, and as bare actions.
    std::vector<int> Since(size_t from, int onlyEvent = 0) { return wbtest::EventsSince(from, onlyEvent); }

    wbtest::User user;
    H5Course course;
    RecordingSpeech speech;
};

// ------------------------------------------------------------- dispatch

TEST_F(WebBoard, DispatchMatchesIdsIgnoringCaseAndKnowsEachBoardsIds)
{
    const char* shared[] = {"gSetData",
                            "pageData",
                            "scrollData",
                            "wbAddData",
                            "wbDelData",
                            "wbEditData",
                            "wbClearData",
                            "wbReqData",
                            "clAddData",
                            "clDelData",
                            "clEditData",
                            "clClearData",
                            "clReqData",
                            "notifyData",
                            "courseAreaData",
                            "js2cpp_startplayaudio",
                            "js2cpp_stopplayaudio",
                            "js2cpp_refresh",
                            "restartclassroom"};
    const char* oneToOneOnly[] = {"newH5StarData",   "js2cpp_video",         "js2cpp_playVideo",
                                  "instructionOper", "instructionWinToggle", "attnGrabOper"};
    OneToOne one;
    Many many;
    Ready(one);
    Ready(many);
    // Counts only the unknown-id errors. Handlers may well log other errors about the empty "{}"
    // content, and those don't matter here.
    const auto unknown = [](const QStringList& actions) { return actions.filter("UnDefine ID").size(); };
    for (const char* id : shared) {
        // Each id is sent as written and in capitals, and both spellings must find a handler on
        // both boards.
        for (const QString& spelled : {QString(id), QString(id).toUpper()}) {
            one.actions.clear();
            many.actions.clear();
            one.Call(spelled, "{}");
            many.Call(spelled, "{}");
            EXPECT_EQ(unknown(one.actions), 0) << spelled.toStdString();
            EXPECT_EQ(unknown(many.actions), 0) << spelled.toStdString();
        }
    }
    for (const char* id : oneToOneOnly) {
        one.actions.clear();
        many.actions.clear();
        one.Call(id, "{}");
        many.Call(id, "{}");
        EXPECT_EQ(unknown(one.actions), 0) << id;
        // The whole list is compared: one error and nothing else. The message names
        // QZWhiteBoard1V1H5 on the many-student board as well, so changing that text on either
        // board breaks this check.
        EXPECT_EQ(
            many.actions,
            QStringList{QStringLiteral("error %1|{}|QZWhiteBoard1V1H5::OnJSCallCPlus UnDefine ID").arg(id)})
            << id;
    }
    one.actions.clear();
    one.Call("noSuchId", "x");
    EXPECT_EQ(one.actions, QStringList{"error noSuchId|x|QZWhiteBoard1V1H5::OnJSCallCPlus UnDefine ID"});
}

TEST_F(WebBoard, LateStarsOnlyAfterFifteenSeconds)
{
    OneToOne board;
    Ready(board);
    // The bus is one object for the whole process, so the spy would also hear other boards. Only
    // this board makes calls while it listens.
    QSignalSpy stars(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnStarData);
    struct Case
    {
        quint32 ticks;
        const char* content;
        int emitted;
    };
    // The limit is exclusive: 15000 still emits nothing and 15001 emits once. A num of 0 is
    // dropped however late it comes, while the text "3" counts as a number.
    const Case cases[] = {{14999, "{\"num\":2}", 0},
                          {15000, "{\"num\":2}", 0},
                          {15001, "{\"num\":2}", 1},
                          {15001, "{\"num\":0}", 0},
                          {15001, "{\"num\":\"3\"}", 1}};
    for (const Case& c : cases) {
        stars.clear();
        board.ticks = c.ticks;
        board.Call("newh5stardata", c.content);
        EXPECT_EQ(stars.size(), c.emitted) << c.ticks << " " << c.content;
        if (c.emitted == 1) {
            // The signal carries the page's content unchanged, not a rebuilt JSON text.
            EXPECT_EQ(stars[0][0].toString(), QString(c.content));
        }
    }
}

TEST_F(WebBoard, RestartClassroomAndBadContent)
{
    for (bool oneToOne : {true, false}) {
        OneToOne one;
        Many many;
        // The two board types are unrelated pointers to the conditional operator, so one side is
        // cast to the common base and the other then converts by itself.
        QZWhiteBoardWeb* board = oneToOne ? static_cast<QZWhiteBoardWeb*>(&one) : &many;
        Ready(one);
        Ready(many);
        QSignalSpy books(board, &QZWhiteBoardBase::signChangeH5Book);
        QSignalSpy bus(BroadcastSignalManager::GetInstance(),
                       &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify);
        const auto call = [&](const char* content) {
            if (oneToOne) {
                one.Call("restartclassroom", content);
            } else {
                many.Call("restartclassroom", content);
            }
        };
        // None of these three changes the book: one has type 1, one has an array where data should
        // be an object, and one has a plain http address. They parse as JSON, yet they must not
        // reach the bus either, which the count of 1 further down covers.
        call("{\"type\":1,\"data\":{\"id\":\"5\"}}");
        call("{\"type\":0,\"data\":[1]}");
        call("{\"data\":{\"id\":\"9\",\"TeaCourseH5Source\":\"http://plain.test/a\"}}");
        EXPECT_EQ(books.size(), 0);
        // Content that isn't JSON differs from the refused calls above in that it is logged as an
        // error, with the id and the content.
        call("not json");
        QStringList& actions = oneToOne ? one.actions : many.actions;
        EXPECT_TRUE(
            actions.contains("error restartclassroom|not json|QZWhiteBoard1V1H5::OnJSCallCPlus H5CourseLoad "
                             "json prase fail"));
        // The id is greater than 4294967295, so it comes through whole only if it is read and kept
        // as a 64-bit number. Type is left out here and the call still works.
        call("{\"data\":{\"id\":\"12345678901\",\"name\":\"B\",\"TeaCourseH5Source\":\"https://t/x\","
             "\"StuCourseH5Source\":\"https://s/x\",\"H5PageCount\":\"9\",\"Controller\":\"c\"}}");
        ASSERT_EQ(books.size(), 1);
        const auto item = books[0][0].value<ListItmData>();
        EXPECT_EQ(item.nId, 12345678901ull);
        EXPECT_EQ(item.nBookType, 1);
        EXPECT_EQ(*item.text(1), "B");
        EXPECT_EQ(*item.text(6), "https://t/x");
        EXPECT_EQ(*item.text(7), "https://s/x");
        EXPECT_EQ(*item.text(8), "9");
        EXPECT_EQ(*item.text(9), "c");
        ASSERT_EQ(bus.size(), 1);
        // The bus gets the same id as text. Its single entry also shows that the refused calls
        // before this one sent nothing.
        EXPECT_EQ(bus[0][1].toString(), "12345678901");
    }
}

TEST_F(WebBoard, CourseAreaAndInstructions)
{
    OneToOne board;
    Ready(board);
    QSignalSpy area(BroadcastSignalManager::GetInstance(),
                    &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify);
    board.Call("courseAreaData", "nope");
    EXPECT_EQ(area.size(), 0);
    EXPECT_TRUE(board.HasError("courseAreaData json prase fail"));
    // Text and number are mixed on purpose: "10" and 20 are both accepted as coordinates. Only the
    // arrival of the signal is checked, not the values it carries.
    board.Call("courseAreaData", "{\"pX\":\"10\",\"pY\":20,\"width\":300,\"height\":200}");
    ASSERT_EQ(area.size(), 1);

    QStringList instructions;
    int toggles = 0;
    // Both callbacks hold references to locals declared after the board. That works because they
    // run only inside the calls below, while the locals still exist.
    board.RegisterInstructionCallback([&](QString type) { instructions << type; });
    board.RegisterInstructionVisibleCallback([&] { ++toggles; });
    board.Call("instructionOper", "{\"type\":\"go\"}");
    // Bad content is dropped without a log entry here, unlike courseAreaData, which logs its parse
    // failure. The last check of this test holds that difference.
    board.Call("instructionOper", "bad");
    // The toggle needs no content, so an empty string is enough to run its callback.
    board.Call("instructionWinToggle", "");
    EXPECT_EQ(instructions, QStringList{"go"});
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(board.HasError("instructionOper"));
}

// ------------------------------------------------- loading and retries

TEST_F(WebBoard, PageAddressWithAndWithoutQuery)
{
    // The one-to-one board picks the joining sign: "?" when the address has no query, "&" when it
    // has one. The many-student board puts "?" and digits at the end even after a query, which
    // gives "p?a=1?123".
    const QRegularExpression oneQuery("^https://h5\\.test/p\\?qz_timestamp=\\d+$");
    const QRegularExpression oneAmp("^https://h5\\.test/p\\?a=1&qz_timestamp=\\d+$");
    const QRegularExpression many("^https://h5\\.test/p\\?a=1\\?\\d+$");
    OneToOne one;
    Many board;
    Ready(one);
    Ready(board);
    QString url;
    course.texts[23] = "https://h5.test/p";
    one.BrowserLoadUrl(url, false);
    EXPECT_TRUE(oneQuery.match(url).hasMatch()) << url.toStdString();
    course.texts[23] = "https://h5.test/p?a=1";
    one.BrowserLoadUrl(url, true);
    EXPECT_TRUE(oneAmp.match(url).hasMatch()) << url.toStdString();
    // The list holds only the second call's entries. So BrowserLoadUrl with false just fills in
    // the address, and with true it also pings and then loads that same address.
    EXPECT_EQ(one.actions, (QStringList{"ping " + url, "load " + url}));
    board.BrowserLoadUrl(url, false);
    EXPECT_TRUE(many.match(url).hasMatch()) << url.toStdString();
}

TEST_F(WebBoard, LoadErrorsRetryOnceThenShowTheErrorLayer)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int>> errors; // url, code
        std::vector<int> events;                         // event * 100 + action
        int loads;
        int errorLayers;
        int pings;
    };
    // Codes -101 and -105 earn one retry, logged as 5908 after the 5916 of the error itself. In
    // the first case the first error reloads, and the second and third each show the layer: 1
    // load, 2 layers. Code -102 and a local file go straight to the layer without a ping, and the
    // file is logged under event 58 instead of 59.
    const Case cases[] = {
        {"-101 three times",
         {{"https://h5.test/x", -101}, {"https://h5.test/x", -101}, {"https://h5.test/x", -101}},
         {5916, 5908, 5916, 5916},
         1,
         2,
         4},
        {"-105", {{"https://h5.test/x", -105}}, {5916, 5908}, 1, 0, 2},
        {"-102", {{"https://h5.test/x", -102}}, {5916}, 0, 1, 0},
        {"file", {{"file:///tmp/x.html", -101}}, {5807}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // A new board for each case gives back the single retry, which an earlier case may have
        // used up.
        OneToOne board;
        Ready(board);
        QSignalSpy errorLayer(&board, &QZWhiteBoardBase::showErrPage);
        const size_t before = wbtest::LogCount();
        for (const auto& e : c.errors) {
            board.slotLoadError(e.first, true, e.second);
            // The try type reads LoadTryFirst after every error, even when the retry is spent. It
            // can't be used to tell whether a retry has already happened on this path.
            EXPECT_EQ(board.TryType(), LoadTryFirst) << c.name;
        }
        EXPECT_EQ(Since(before), c.events) << c.name;
        EXPECT_EQ(board.actions.filter(QRegularExpression("^load ")).size(), c.loads) << c.name;
        EXPECT_EQ(board.actions.filter(QRegularExpression("^ping ")).size(), c.pings) << c.name;
        EXPECT_EQ(errorLayer.size(), c.errorLayers) << c.name;
    }
}

TEST_F(WebBoard, PageGivesUpRetriesOnceOnOneToOneOnly)
{
    OneToOne one;
    Many many;
    Ready(one);
    Ready(many);
    QSignalSpy oneLayer(&one, &QZWhiteBoardBase::showErrPage);
    QSignalSpy manyLayer(&many, &QZWhiteBoardBase::showErrPage);
    const size_t before = wbtest::LogCount();
    // The first call logs 5903, then 5907 with a new load. The second logs 5903 alone and shows
    // the layer, so the one-to-one board ends with one load and one layer.
    one.Call("showerrorpage", "gave up", "https://h5.test/a");
    one.Call("showerrorpage", "gave up", "https://h5.test/a");
    EXPECT_EQ(Since(before), (std::vector<int>{5903, 5907, 5903}));
    EXPECT_EQ(oneLayer.size(), 1);
    EXPECT_EQ(one.actions.filter(QRegularExpression("^load ")).size(), 1);
    // Here the try type does stay changed after the retry, unlike after load errors, because no
    // load end has arrived to reset it.
    EXPECT_EQ(one.TryType(), LoadTryTimeout);

    const size_t manyBefore = wbtest::LogCount();
    // The many-student board has no retry on this path: the layer shows at once and nothing is
    // logged.
    many.Call("showerrorpage", "gave up", "https://h5.test/a");
    EXPECT_EQ(manyLayer.size(), 1);
    EXPECT_TRUE(Since(manyBefore).empty());
}

TEST_F(WebBoard, RenderDeathsAndTheCrashLayersReload)
{
    struct Case
    {
        int crashNum;
        int status;
        int event;
        bool crashLayer;
        bool reload;
    };
    // With crashNum 0 the death is logged as 5904 and no crash layer shows; status 1 makes the
    // board reload at once, status 2 doesn't. With crashNum 1 it is logged as 5913 and the layer
    // shows whatever the status, with no reload from the board.
    const Case cases[] = {{0, 2, 5904, false, false},
                          {0, 1, 5904, false, true},
                          {1, 0, 5913, true, false},
                          {1, 7, 5913, true, false}};
    for (const Case& c : cases) {
        OneToOne board;
        Ready(board);
        QSignalSpy crash(&board, &QZWhiteBoardBase::emitShowCrashPage);
        const size_t before = wbtest::LogCount();
        board.slotRenderProcessTerminated(c.crashNum, c.status, "https://h5.test/p");
        EXPECT_EQ(Since(before), std::vector<int>{c.event});
        EXPECT_EQ(crash.size(), c.crashLayer ? 1 : 0);
        EXPECT_EQ(board.actions.contains("reload 1"), c.reload);
        // The page counts as not ready after every kind of death, including the case where a
        // reload has already begun.
        EXPECT_FALSE(board.IsPageReady());
    }
    OneToOne board;
    Ready(board);
    const size_t before = wbtest::LogCount();
    // This is the reload asked for from the crash layer. It loads the course's own address with a
    // new timestamp rather than the address the page died on.
    board.slotLoadCrashBeforePage();
    EXPECT_EQ(Since(before), std::vector<int>{5905});
    EXPECT_EQ(
        board.actions
            .filter(QRegularExpression("^load https://h5.test/h5course/7001/index.html\\?qz_timestamp="))
            .size(),
        1);
}

TEST_F(WebBoard, CreateWbReportsAndMakesThePage)
{
    OneToOne board;
    // Setup without GiveBrowser, so CreateWB finds no page and has to make one.
    board.Setup(&user, &course, &speech);
    const size_t before = wbtest::LogCount();
    EXPECT_TRUE(board.CreateWB());
    EXPECT_EQ(Since(before), std::vector<int>{5900});
    ASSERT_EQ(board.actions.size(), 1);
    EXPECT_TRUE(board.actions[0].endsWith(" QZWhiteBoard1V1H5"));
    // A second CreateWB succeeds but makes no further page and logs no new create entry in
    // actions, so calling it twice does no harm.
    EXPECT_TRUE(board.CreateWB());
    EXPECT_EQ(board.actions.size(), 1);

    OneToOne empty;
    course.texts[23].clear();
    empty.Setup(&user, &course, &speech);
    // An empty course page gives "?qz_timestamp=..." only: still an address.
    EXPECT_TRUE(empty.CreateWB());
}

// ------------------------------------------------------------- load end

TEST_F(WebBoard, LoadEndSendsTheStartupMessagesInOrder)
{
    // The setting is shared by the process and read for boardSet, where it becomes PlugLog. It
    // must be off again before the teacher's board below, whose boardSet is expected to be empty.
    IniManager::SetTestmodeIniValue("/TestMode/EnableWebLog", "1");
    OneToOne board;
    Ready(board);
    // Both messages come before the page is up, so the board holds them. They appear later after
    // the start-up messages, in the order they were made.
    board.MemberChange("enter", "tea", "[{\"a\":1}]");
    board.CallJs("scroll", "{}");
    EXPECT_TRUE(board.sent.isEmpty());
    const size_t storage = Mgr()->AddConsistentStorageSeen.size();
    // A load end that reports failure releases nothing: neither the start-up messages nor the held
    // ones.
    board.slotLoadEnd("https://h5.test/p", false, 200);
    EXPECT_TRUE(board.sent.isEmpty());
    board.slotLoadEnd("https://h5.test/p", true, 200);
    // The order is fixed: the start-up messages to boardSet, then the two held messages, then the
    // video notice. Held messages must not overtake boardSet, or the page would get class data
    // before its own set-up.
    EXPECT_EQ(board.Types(),
              (QStringList{"appointMemberList", "toolsColorSet", "course", "user", "courseAll", "userAll",
                           "url", "boardSet", "memberChange", "scroll", "cpp2js_isAllowPlayVideo"}));
    EXPECT_EQ(board.Last("toolsColorSet"), "{\"color\":\"0078FF\"}");
    EXPECT_EQ(board.LastObject("boardSet"), QJsonObject({{"PlugLog", "true"}}));
    // The course text has a line break after the brace, and the message has none.
    EXPECT_EQ(board.Last("courseAll"), "{\"all\": 1}");
    const QJsonObject url = board.LastObject("url").value("h5Course").toObject();
    EXPECT_EQ(url.value("countNum").toString(), "6");
    // The address travels base64 coded, so it is decoded before it is compared with course text
    // 24.
    EXPECT_EQ(QByteArray::fromBase64(url.value("headUrl").toString().toLatin1()),
              "https://h5.test/h5course/7001/course.js");
    // Exactly one record over both load ends, so the failed one stored nothing. It saves the
    // course's book id, 88, under the key h5BookData.
    ASSERT_EQ(Mgr()->AddConsistentStorageSeen.size(), storage + 1);
    const auto& book = Mgr()->AddConsistentStorageSeen.back();
    ASSERT_EQ(book.items.size(), 1u);
    EXPECT_EQ(book.items[0].key, L"h5BookData");
    EXPECT_EQ(QJsonDocument::fromJson(QString::fromStdWString(book.items[0].value).toUtf8()).object(),
              QJsonObject({{"bookid", "88"}}));
    EXPECT_TRUE(board.PageLoadOk());
    IniManager::SetTestmodeIniValue("/TestMode/EnableWebLog", "0");

    // A teacher's board sends no tools colour; the web log is off.
    user.roleStyle = 1;
    OneToOne teacher;
    Ready(teacher);
    teacher.slotLoadEnd("https://h5.test/p", true, 200);
    EXPECT_FALSE(teacher.Types().contains("toolsColorSet"));
    EXPECT_EQ(teacher.LastObject("boardSet"), QJsonObject());

    // The many-student base: no colour, no video notice.
    Many many;
    Ready(many);
    // This board is driven through OnLoadEnd directly, while the one-to-one board gets its load
    // end through slotLoadEnd.
    many.OnLoadEnd("https://h5.test/p", true, 200);
    EXPECT_EQ(many.Types(), (QStringList{"appointMemberList", "course", "user", "courseAll", "userAll", "url",
                                         "boardSet"}));

    // A server's error answer is no courseware: the error page shows and
    // nothing of the class goes into it, on every board kind.
    Many failing;
    Ready(failing);
    OneToOne failingOne;
    Ready(failingOne);
    for (int status : {404, 500}) {
        // The spies are made anew for each status, so a count of 1 means one error page for 404
        // and another for 500 on the same board.
        QSignalSpy manyError(&failing, &QZWhiteBoardBase::showErrPage);
        failing.OnLoadEnd("https://h5.test/p", true, status);
        EXPECT_EQ(manyError.count(), 1) << status;
        EXPECT_TRUE(failing.Types().isEmpty()) << failing.Types().join(',').toStdString();
        QSignalSpy oneError(&failingOne, &QZWhiteBoardBase::showErrPage);
        failingOne.slotLoadEnd("https://h5.test/p", true, status);
        EXPECT_EQ(oneError.count(), 1) << status;
        // Less is asked of the one-to-one board: only that no course message goes out, where the
        // many-student board must send nothing at all.
        EXPECT_FALSE(failingOne.Types().contains("course")) << failingOne.Types().join(',').toStdString();
        EXPECT_FALSE(failingOne.PageLoadOk());
    }
}

TEST_F(WebBoard, PageStateComesBackAfterARetryACrashOrARefreshWith200Only)
{
    enum class How
    {
        Retry = 1,
        Crash,
        Refresh,
        FirstRefresh, // a page that never showed the class
    };
    struct Case
    {
        const char* name;
        How how;
        int status;
        bool restored;
    };
    // Only a status of 200 after an interrupted page brings the state back. The first refresh
    // shows that 200 alone isn't enough: with no earlier good load there is nothing to return to.
    const Case cases[] = {{"retry 200", How::Retry, 200, true},
                          {"retry 404", How::Retry, 404, false},
                          {"crash 200", How::Crash, 200, true},
                          {"crash 404", How::Crash, 404, false},
                          {"refresh 200", How::Refresh, 200, true},
                          {"refresh 404", How::Refresh, 404, false},
                          {"first refresh", How::FirstRefresh, 200, false}};
    for (const Case& c : cases) {
        OneToOne board;
        Ready(board);
        // This earlier good load is the only difference between Refresh and FirstRefresh, as both
        // call RefreshWB below.
        if (c.how == How::Refresh) {
            board.slotLoadEnd("https://h5.test/p", true, 200);
        }
        // Set after the first load, so that a request for page 4 can only come from this value and
        // not from a default of 1.
        board.SetCurrentPage(4);
        if (c.how == How::Crash) {
            // Status 2 starts no reload of its own, so the load end below plays the part of the
            // reload that follows a crash.
            board.slotRenderProcessTerminated(0, 2, QString());
        } else if (c.how == How::Retry) {
            board.Switch(LoadTryNetError);
        } else {
            board.RefreshWB();
        }
        // Counts are taken after the interruption and before the load end, so that only the
        // restoring requests fall between them.
        const size_t gets = Mgr()->GetInfoWriteOnBoardSeen.size();
        const size_t storage = Mgr()->GetConsistentStorageSeen.size();
        const size_t before = wbtest::LogCount();
        board.slotLoadEnd("https://h5.test/p", true, c.status);
        EXPECT_EQ(board.TryType(), LoadTryFirst) << c.name;
        // Restoring means one request to the class for the board's records and one for its
        // storage. Either both are made or neither.
        EXPECT_EQ(Mgr()->GetInfoWriteOnBoardSeen.size(), gets + (c.restored ? 1 : 0)) << c.name;
        EXPECT_EQ(Mgr()->GetConsistentStorageSeen.size(), storage + (c.restored ? 1 : 0)) << c.name;
        // A failed load doesn't clear this flag. After "refresh 404" it is still true from the
        // load before the refresh, while "retry 404" never had a good load and stays false.
        EXPECT_EQ(board.PageLoadOk(), c.status == 200 || c.how == How::Refresh) << c.name;
        if (c.restored) {
            EXPECT_EQ(Mgr()->GetInfoWriteOnBoardSeen.back().page, 4);
            EXPECT_EQ(board.LastObject("pageData").value("curPage").toString(), "4");
        }
        const auto events = Since(before, 59);
        // Action 14 of event 59 is logged once, and only when a crashed page comes back with 200.
        // Retries and refreshes restore the state without it.
        EXPECT_EQ(std::count(events.begin(), events.end(), 14),
                  c.how == How::Crash && c.status == 200 ? 1 : 0)
            << c.name;
        // Only the reload it was set for.
        const size_t after = Mgr()->GetInfoWriteOnBoardSeen.size();
        // The wish to restore is used up by the first load end, even a failed one: after "retry
        // 404" this good load end asks the class for nothing.
        board.slotLoadEnd("https://h5.test/p", true, 200);
        EXPECT_EQ(Mgr()->GetInfoWriteOnBoardSeen.size(), after) << c.name;
    }
}

TEST_F(WebBoard, ControlCommandsOfTheOneToOneBoard)
{
    OneToOne board;
    Ready(board);
    board.SetCurrentPage(7);
    // The clear must go out for page 7 before the board returns to page 1. In the other order the
    // class would be told to clear the wrong page.
    board.ClearStoreSkia();
    ASSERT_FALSE(Mgr()->ClearInfoWriteOnBoardSeen.empty());
    EXPECT_EQ(Mgr()->ClearInfoWriteOnBoardSeen.back().page, 7);
    EXPECT_EQ(board.CurrentPage(), 1);

    // Before the page is up this request sends nothing; the same call after the load end sends its
    // message and logs 7400.
    board.ShowSwitchH5List();
    EXPECT_TRUE(board.sent.isEmpty());
    // Two texts are set before the page exists. What counts is that the last instructionData the
    // page receives is the later one.
    board.SetInstructionData("first");
    board.SetInstructionData("second");
    board.slotLoadEnd("https://h5.test/p", true, 200);
    EXPECT_EQ(board.Last("instructionData"), "second");
    const size_t before = wbtest::LogCount();
    board.ShowSwitchH5List();
    EXPECT_EQ(board.Last("textbooksAlertToggle"), "{\"data\":\"a\"}");
    EXPECT_EQ(Since(before), std::vector<int>{7400});
}

TEST_F(WebBoard, MessagesDuringAReloadWaitForItsLoadEnd)
{
    OneToOne board;
    Ready(board);
    board.slotLoadEnd("https://h5.test/p", true, 200);
    // Empties the list of the first start-up, so that everything found later belongs to the
    // reload.
    board.sent.clear();
    board.ReloadTeaching();
    board.CallJs("wbData", "{}");
    EXPECT_TRUE(board.sent.isEmpty());
    board.slotLoadEnd("https://h5.test/p", true, 200);
    const QStringList types = board.Types();
    EXPECT_EQ(types.first(), "appointMemberList");
    // The message made during the reload comes after the new boardSet, as on a first load. A
    // reloaded page has lost its set-up and needs it again first.
    EXPECT_LT(types.indexOf("boardSet"), types.indexOf("wbData"));
}

// ------------------------------------------------------- page to class

TEST_F(WebBoard, BoardDataFromThePageBecomesClassRecords)
{
    for (bool oneToOne : {true, false}) {
        OneToOne one;
        Many many;
        Ready(one);
        Ready(many);
        const auto call = [&](const char* id, const char* content) {
            if (oneToOne) {
                one.Call(id, content);
            } else {
                many.Call(id, content);
            }
        };
        RecordingClassMgr* mgr = Mgr();
        mgr->AddInfoWriteOnBoardSeen.clear();
        // The numbers are chosen to be too large for their fields and keep only the low bits: type
        // 300 becomes 300 - 256 = 44, page 65537 becomes 1, and localID 70000 becomes 70000 -
        // 65536 = 4464. The one localID is given to every item.
        call("wbAddData", "{\"textBookID\":\"12\",\"textBookType\":300,\"page\":65537,\"localID\":70000,"
                          "\"data\":[{\"value\":\"a\"},{\"value\":{\"k\":1}}]}");
        ASSERT_EQ(mgr->AddInfoWriteOnBoardSeen.size(), 1u);
        const auto& add = mgr->AddInfoWriteOnBoardSeen[0];
        EXPECT_EQ(add.classId, static_cast<int64_t>(course.GetCourseKey()));
        EXPECT_EQ(add.textBookId, 12);
        EXPECT_EQ(add.textBookType, 44);
        EXPECT_EQ(add.page, 1);
        ASSERT_EQ(add.items.size(), 2u);
        EXPECT_EQ(add.items[0].localId, 4464);
        EXPECT_EQ(add.items[1].localId, 4464);
        EXPECT_EQ(add.items[0].value, L"a");
        // A value that is an object is passed on as JSON text. It is parsed again here so that
        // spacing and key order don't matter, while the plain text "a" arrives as it was.
        EXPECT_EQ(QJsonDocument::fromJson(QString::fromStdWString(add.items[1].value).toUtf8()).object(),
                  QJsonObject({{"k", 1}}));

        // Class data carries a localID in each item and keeps it whole: 70000 stays 70000 here,
        // where board data above cut it to 4464.
        call("clAddData", "{\"data\":[{\"localID\":70000,\"value\":\"a\"},{\"localID\":8}]}");
        EXPECT_EQ(mgr->AddClassDataSeen.back().items[0].localId, 70000);
        EXPECT_EQ(mgr->AddClassDataSeen.back().items[1].localId, 8);
        // A call without data still makes a record, only with no items.
        call("wbAddData", "{\"page\":2}");
        EXPECT_TRUE(mgr->AddInfoWriteOnBoardSeen.back().items.empty());
        // Only text that reads as a number is taken as a server id. The bare number 16 and the
        // text "x" are both dropped, which leaves 15 and 17.
        call("wbDelData", "{\"data\":[\"15\",16,\"x\",\"17\"]}");
        EXPECT_EQ(mgr->DelInfoWriteOnBoardSeen.back().serverIds, (std::vector<int32_t>{15, 17}));
        call("clEditData", "{\"data\":[{\"svcID\":\"9\",\"value\":\"v\"}]}");
        EXPECT_EQ(mgr->EditClassDataSeen.back().items[0].serverId, 9);
        call("wbReqData", "{\"page\":3,\"beginID\":\"40\"}");
        EXPECT_EQ(mgr->GetInfoWriteOnBoardSeen.back().beginId, 40);
        // An array is valid JSON but has no fields to read, so the clear still goes out, with page
        // 0.
        call("clClearData", "[1,2]");
        EXPECT_EQ(mgr->ClearClassDataSeen.back().page, 0);

        // Text that isn't JSON makes no record, in contrast to the array above. The error is
        // logged under the handler's name, H5WhiteboardAddData, not under the id the page used.
        const size_t adds = mgr->AddInfoWriteOnBoardSeen.size();
        call("wbAddData", "x");
        EXPECT_EQ(mgr->AddInfoWriteOnBoardSeen.size(), adds);
        const QString name = oneToOne ? "QZWhiteBoard1V1H5" : "QZWhiteBoardH5";
        const QStringList& actions = oneToOne ? one.actions : many.actions;
        EXPECT_TRUE(actions.contains("error H5WhiteboardAddData|x|" + name +
                                     "::H5WhiteboardAddData json prase fail"));
    }
}

TEST_F(WebBoard, PageScrollStorageAndNoticesFromThePage)
{
    OneToOne board;
    Many many;
    Ready(board);
    Ready(many);
    RecordingClassMgr* mgr = Mgr();
    const size_t before = wbtest::LogCount();
    // One page turn does three things on the one-to-one board: it tells the class, updates the
    // current page and logs event 66 with actions 0 and 1. The many-student board below tells the
    // class but doesn't log event 66.
    board.Call("pageData", "{\"textBookID\":5,\"textBookType\":1,\"curPage\":3}");
    EXPECT_EQ(mgr->SetBookCurrentPageSeen.back().page, 3);
    EXPECT_EQ(mgr->SetBookCurrentPageSeen.back().reserved, L"");
    EXPECT_EQ(board.CurrentPage(), 3);
    EXPECT_EQ(Since(before, 66), (std::vector<int>{0, 1}));
    const size_t manyBefore = wbtest::LogCount();
    many.Call("pageData", "{\"textBookID\":5,\"textBookType\":1,\"curPage\":9}");
    EXPECT_EQ(mgr->SetBookCurrentPageSeen.back().page, 9);
    EXPECT_TRUE(Since(manyBefore, 66).empty());

    board.Call("scrollData", "{\"page\":2}");
    EXPECT_EQ(mgr->SetBookScrollbarPosSeen.back().horizontal, L"");
    // Scroll positions are taken only from text: "10" passes, while the number 5 becomes an empty
    // string. The call before, without data, is still sent with an empty horizontal position.
    board.Call("scrollData", "{\"page\":2,\"data\":{\"SXData\":\"10\",\"SYData\":5}}");
    EXPECT_EQ(mgr->SetBookScrollbarPosSeen.back().horizontal, L"10");
    EXPECT_EQ(mgr->SetBookScrollbarPosSeen.back().vertical, L"");

    struct Storage
    {
        const char* content;
        int adds, dels, gets;
    };
    // The operate value picks the request: 1 adds, 2 deletes and 0 reads, and it may be a number
    // or text, as "2" shows. An unknown value such as 3 does nothing.
    const Storage storage[] = {{"{\"operate\":1,\"data\":[{\"key\":\"k\",\"value\":\"v\"}]}", 1, 0, 0},
                               {"{\"operate\":\"2\",\"data\":[{\"key\":\"k\"}]}", 0, 1, 0},
                               {"{\"operate\":0}", 0, 0, 1},
                               {"{\"operate\":3}", 0, 0, 0}};
    for (const Storage& s : storage) {
        // The manager still holds requests from other tests, so each case measures only the growth
        // of the three lists.
        const size_t a = mgr->AddConsistentStorageSeen.size();
        const size_t d = mgr->DelConsistentStorageSeen.size();
        const size_t g = mgr->GetConsistentStorageSeen.size();
        board.Call("gSetData", s.content);
        EXPECT_EQ(mgr->AddConsistentStorageSeen.size() - a, static_cast<size_t>(s.adds)) << s.content;
        EXPECT_EQ(mgr->DelConsistentStorageSeen.size() - d, static_cast<size_t>(s.dels)) << s.content;
        EXPECT_EQ(mgr->GetConsistentStorageSeen.size() - g, static_cast<size_t>(s.gets)) << s.content;
    }
    EXPECT_EQ(mgr->DelConsistentStorageSeen.back().keys, std::vector<std::wstring>{L"k"});
    // A value that is a number isn't turned into text. The entry is still stored, with an empty
    // value.
    board.Call("gSetData", "{\"operate\":1,\"data\":[{\"key\":\"k\",\"value\":5}]}");
    EXPECT_EQ(mgr->AddConsistentStorageSeen.back().items[0].value, L"");

    // Targets must be text: "1001" and "1002" are kept and the number 7 is dropped. The notice
    // itself is passed to the class as JSON text.
    board.Call("notifyData", "{\"notifyData\":{\"a\":1},\"targeUID\":[\"1001\",\"1002\",7]}");
    const auto& notice = mgr->GeneralNoticeSeen.back();
    EXPECT_EQ(notice.targetUserIds, (std::vector<int64_t>{1001, 1002}));
    EXPECT_EQ(QJsonDocument::fromJson(QString::fromStdWString(notice.text).toUtf8()).object(),
              QJsonObject({{"a", 1}}));

    QSignalSpy video(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify);
    // "Down" gives the video-down callback. The second call has a status that isn't known, so it
    // must add nothing, and the count stays at 1.
    board.Call("js2cpp_video", "{\"video_status\":\"Down\"}");
    board.Call("js2cpp_playVideo", "{\"video_status\":\"sideways\"}");
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video[0][0].value<WBCallbackType>(), WB_CALLBACK_VIDEO_DOWN);
}

// ------------------------------------------------------- class to page

TEST_F(WebBoard, ClassNotificationsBecomePageMessages)
{
    OneToOne board;
    Ready(board);
    board.slotLoadEnd("https://h5.test/p", true, 200);
    board.sent.clear();

    SetBookCurrentPageNotify_S2C turn;
    turn.classId = 77;
    turn.text_book_id_ = 12;
    turn.text_book_type_ = 1;
    turn.cur_page_ = 7;
    // A page turn from the class becomes two messages: pageData with the new page, then wbData
    // with operate 4 and empty data for that same page. The board also takes the page as its
    // current one.
    board.OnSetBookCurrentPageNotify(&turn);
    ASSERT_EQ(board.Types(), (QStringList{"pageData", "wbData"}));
    EXPECT_EQ(board.LastObject("pageData").value("curPage").toString(), "7");
    QJsonObject wb = board.LastObject("wbData");
    EXPECT_EQ(wb.value("page").toString(), "7");
    EXPECT_EQ(wb.value("operate").toString(), "4");
    EXPECT_EQ(wb.value("data").toArray(), QJsonArray());
    EXPECT_EQ(board.CurrentPage(), 7);

    WhiteboardDataNotify_S2C data;
    data.classId = 77;
    // The class's answer to the board's own ask (no sender) reaches the
    // page, as a member's items do.
    const int before = board.sent.size();
    board.OnWhiteboardDataNotify(&data);
    ClassDataNotify_S2C classData;
    board.OnClassDataNotify(&classData);
    // One message for each of the two empty notifications: neither a missing sender nor an empty
    // item list holds them back.
    EXPECT_EQ(board.sent.size(), before + 2);
    // This id doesn't fit in 32 bits, so ownerID below is right only if it stays a 64-bit number
    // until it becomes text.
    data.senderId = 9000000000LL;
    for (int id : {3, 4, 5}) {
        ServerGraphicInfo item;
        item.serverId = id;
        item.ownerId = 9000000000LL;
        // Three forms of value, told apart only when operate is 1: a JSON object, a JSON array and
        // text that isn't JSON.
        item.value = id == 3 ? L"{\"p\":1}" : (id == 4 ? L"[1]" : L"abc");
        item.data = {1, 2, 3};
        data.items.push_back(item);
    }
    struct Op
    {
        int operate;
        const char* data; // JSON of "data"; nullptr: no key
    };
    // The same three items give different data for each operate: 2 lists only the server ids as
    // text, 4 gives an empty array, and 9 leaves the key out altogether.
    const Op ops[] = {{2, "[\"3\",\"4\",\"5\"]"}, {4, "[]"}, {9, nullptr}};
    for (const Op& op : ops) {
        data.operate = static_cast<int8_t>(op.operate);
        board.OnWhiteboardDataNotify(&data);
        wb = board.LastObject("wbData");
        if (op.data == nullptr) {
            EXPECT_FALSE(wb.contains("data"));
        } else {
            EXPECT_EQ(QJsonDocument(wb.value("data").toArray()).toJson(QJsonDocument::Compact),
                      QByteArray(op.data));
        }
    }
    data.operate = 1;
    board.OnWhiteboardDataNotify(&data);
    const QJsonArray entries = board.LastObject("wbData").value("data").toArray();
    ASSERT_EQ(entries.size(), 3);
    // With operate 1 each item is sent in full. Object text becomes a real object, the array
    // becomes an empty object, and "abc", which isn't JSON, leaves the value key out.
    EXPECT_EQ(entries[0].toObject().value("value").toObject(), QJsonObject({{"p", 1}}));
    EXPECT_EQ(entries[1].toObject().value("value").toObject(), QJsonObject());
    EXPECT_FALSE(entries[2].toObject().contains("value"));
    EXPECT_EQ(entries[0].toObject().value("ownerID").toString(), "9000000000");
    // The item holds three bytes, yet the page is told a length of 0 and an empty text. The
    // defaults -1 and "x" make a missing key fail here rather than pass as 0 or empty.
    EXPECT_EQ(entries[0].toObject().value("byteDataLength").toInt(-1), 0);
    EXPECT_EQ(entries[0].toObject().value("byteData").toString("x"), "");

    AddInfoWriteOnBoard_S2C back;
    back.result = 1;
    ServerGraphicInfoEx ex;
    ex.serverId = 31;
    ex.localId = 4;
    back.items = {ex, ex};
    const int count = board.sent.size();
    // A result other than 0 comes back as the return value and sends nothing to the page. Only the
    // second try, with result 0, gives wbBackData.
    EXPECT_EQ(board.OnAddInfoWriteOnBoard(&back), 1);
    EXPECT_EQ(board.sent.size(), count);
    back.result = 0;
    board.OnAddInfoWriteOnBoard(&back);
    const QJsonArray pairs = board.LastObject("wbBackData").value("data").toArray();
    // The same item was put in twice and both pairs arrive, so the board doesn't merge duplicates.
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].toObject().value("svcID").toString(), "31");
    EXPECT_EQ(pairs[0].toObject().value("localID").toString(), "4");
    EXPECT_FALSE(board.LastObject("wbBackData").contains("operate"));

    ConsistentStorageNotify_S2C storage;
    storage.classId = 77;
    storage.operate = 1;
    // Stored values follow another rule than board items: "abc" stays as text here instead of
    // being left out. An array still becomes an empty object.
    for (const wchar_t* value : {L"abc", L"{\"o\":1}", L"[1,2]"}) {
        KeyValueEx entry;
        entry.key = L"k";
        entry.value = value;
        entry.ownerId = 1001;
        storage.items.push_back(entry);
    }
    board.OnConsistentStorageNotify(&storage);
    const QJsonArray values = board.LastObject("gSetData").value("data").toArray();
    EXPECT_EQ(values[0].toObject().value("value").toString(), "abc");
    EXPECT_EQ(values[1].toObject().value("value").toObject(), QJsonObject({{"o", 1}}));
    EXPECT_EQ(values[2].toObject().value("value").toObject(), QJsonObject());
    EXPECT_EQ(values[0].toObject().value("ownerUID").toString(), "1001");

    // A class id above 2^53: exact as text, a number in notices.
    turn.classId = (1LL << 53) + 1;
    board.OnSetBookCurrentPageNotify(&turn);
    // A double can't hold 2^53 + 1 and would round it to 9007199254740992, so the last digit
    // proves that the id never passed through one.
    EXPECT_EQ(board.LastObject("pageData").value("CID").toString(), "9007199254740993");
    GeneralNoticeNotify_S2C notice;
    notice.cid_ = (1LL << 53) + 1;
    notice.ownerId = 1002;
    notice.text = L"h\u00e9";
    board.OnGeneralNoticeNotify(&notice);
    // The parsed string still contains a backslash and "u00E9", so the letter was escaped before
    // it was put into the JSON message. The page therefore gets plain ASCII that it has to
    // unescape itself.
    EXPECT_EQ(board.LastObject("notifyData").value("notifyData").toString(), "h\\u00E9");
    EXPECT_TRUE(board.LastObject("notifyData").value("CID").isDouble());

    Many many;
    Ready(many);
    many.OnLoadEnd("u", true, 200);
    const int manySent = many.sent.size();
    many.OnGeneralNoticeNotify(&notice);
    // The many-student board passes no class notices on to its page, even after a good load end.
    EXPECT_EQ(many.sent.size(), manySent);
}

// ------------------------------------------------------------- members

using wbtest::Member;

// Checks who is announced to the page and how often. The appointment list comes from the course's
// ids and names, while the arrival messages depend on the member's role, protocol and the frame's
// style.
TEST_F(WebBoard, MemberArrivalsAndTheAppointmentList)
{
    user.roleStyle = 1;
    OneToOne board;
    Ready(board);
    board.slotLoadEnd("https://h5.test/p", true, 200);
    board.sent.clear();
    QSharedPointer<IQZRemoteUser> teacher(new Member(1001, 1));
    board.OnTeacherEnterRoom(teacher);
    // The same teacher enters twice. The appointment list goes out only the first time, but
    // memberChange and otherEnter are sent again on each arrival.
    board.OnTeacherEnterRoom(teacher);
    EXPECT_EQ(board.Types(),
              (QStringList{"appointMemberList", "memberChange", "otherEnter", "memberChange", "otherEnter"}));
    const QJsonArray list = board.LastObject("appointMemberList").value("list").toArray();
    ASSERT_EQ(list.size(), 2);
    // The entry's uid and name are those of the course record. The list has two entries although
    // only the teacher has arrived, so it doesn't wait for the student.
    EXPECT_EQ(list[0].toObject(),
              QJsonObject({{"userid", "0"}, {"uid", "1001"}, {"name", "Tea"}, {"role", "tea"}}));
    EXPECT_EQ(list[1].toObject().value("name").toString(), "Stu");

    struct Case
    {
        int uiStyle;
        quint64 uid;
        int role;
        bool newProtocol;
        QStringList types;
    };
    // Everyone here gives otherEnter. Role 0 adds memberChange, and the video notice as well when
    // the member isn't on the new protocol. Role 64 gives memberChange only with a uiStyle of 2,
    // and role 192 never gets beyond otherEnter.
    const Case cases[] = {
        {0, 1002, 0, false, {"otherEnter", "memberChange", "cpp2js_isAllowPlayVideo"}},
        {0, 1002, 0, true, {"otherEnter", "memberChange"}},
        {0, 64, 64, true, {"otherEnter"}},
        {2, 64, 64, true, {"otherEnter", "memberChange"}},
        {0, 1003, 192, true, {"otherEnter"}},
    };
    for (const Case& c : cases) {
        OneToOne b;
        Ready(b);
        // The style has to be set before the load end and the arrival, since the member messages
        // depend on it.
        b.SetFrameInfo(0, nullptr, QRect(), c.uiStyle, false);
        b.slotLoadEnd("https://h5.test/p", true, 200);
        b.sent.clear();
        b.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(c.uid, c.role, c.newProtocol)));
        QStringList types = b.Types();
        // The list is taken out before comparing, as this table is about arrival messages only.
        types.removeAll("appointMemberList");
        EXPECT_EQ(types, c.types) << c.uiStyle << " " << c.role;
        if (c.types.contains("cpp2js_isAllowPlayVideo")) {
            EXPECT_EQ(b.Last("cpp2js_isAllowPlayVideo"), "{\"type\":\"class\"}");
        }
    }
    // A student arriving with the own uid gets no notice.
    user.roleStyle = 0;
    OneToOne own;
    Ready(own);
    own.slotLoadEnd("https://h5.test/p", true, 200);
    own.sent.clear();
    own.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(user.GetUID(), 0)));
    EXPECT_FALSE(own.Types().contains("otherEnter"));
}

// ------------------------------------------------------------- speech

TEST_F(WebBoard, SpeechGradingStartStopRefreshAndResults)
{
    OneToOne board;
    Ready(board);
    board.slotLoadEnd("https://h5.test/p", true, 200);
    struct Bad
    {
        const char* content;
        const char* code;
    };
    // A timeout must be above 0: zero, a negative number and a missing one all give code -1, and
    // content that isn't JSON gives -2. The page is told of each failure, and the speech service
    // is never called.
    const Bad bad[] = {{"{\"timeout\":0}", "-1"}, {"{\"timeout\":-3}", "-1"}, {"{}", "-1"}, {"x", "-2"}};
    for (const Bad& b : bad) {
        board.Call("js2cpp_startspeechgrading", b.content);
        const QJsonObject failure = board.LastObject("cpp2js_onspeechgraded");
        EXPECT_EQ(failure, QJsonObject({{"cbtype", "statechanged"},
                                        {"code", b.code},
                                        {"message", "BeginSpeechGradingFailed"}}))
            << b.content;
    }
    EXPECT_TRUE(speech.calls.isEmpty());

    const size_t before = wbtest::LogCount();
    // The timeout may be text: "5" starts the grading and sets the timer to 8000 ms, as checked
    // below. The board adds the course, user and book ids to the fields sent by the page.
    board.Call("js2cpp_startspeechgrading", "{\"timeout\":\"5\",\"ref\":\"abc\"}");
    ASSERT_EQ(speech.calls.size(), 1);
    const QJsonObject begun =
        QJsonDocument::fromJson(speech.calls[0].mid(QStringLiteral("begin ").size()).toUtf8()).object();
    EXPECT_EQ(begun.value("ref").toString(), "abc");
    EXPECT_EQ(begun.value("course_id").toString(), QString::number(course.GetCourseKey()));
    EXPECT_EQ(begun.value("user_id").toString(), QString::number(user.GetUID()));
    EXPECT_EQ(begun.value("book_id").toString(), "88");
    EXPECT_EQ(board.GradingTimer()->interval(), 8000);
    EXPECT_TRUE(board.GradingTimer()->isActive());
    EXPECT_EQ(Since(before, 73), std::vector<int>{0});

    board.Call("js2cpp_startplayaudio", "{\"f\":1}");
    // A refresh stops the sound first and then ends the running grading with reason 1. The four
    // calls are then begin, play, stopplay and end.
    board.Call("js2cpp_refresh", "");
    ASSERT_EQ(speech.calls.size(), 4);
    EXPECT_EQ(speech.calls[2], "stopplay");
    // The text is compared as written, including the space before the last brace, so a change in
    // how this JSON is put together shows up here.
    EXPECT_TRUE(speech.calls[3].startsWith("end {\"code\":0,\"reason\":\"1\",\"info\":{"));
    EXPECT_TRUE(speech.calls[3].endsWith(" }"));
    // With no sound and no grading left, a second refresh makes no calls, so the first one must
    // have cleared both states.
    board.Call("js2cpp_refresh", "");
    EXPECT_EQ(speech.calls.size(), 4);

    // Results: a state change with code 0 keeps the grading, another code
    // ends it; a final result ends it whatever its code.
    board.Call("js2cpp_startspeechgrading", "{\"timeout\":5}");
    board.OnSpeechGradingResult(0, "{\"cbtype\":\"statechanged\",\"code\":0}");
    EXPECT_TRUE(board.GradingBusy());
    EXPECT_TRUE(board.GradingTimer()->isActive());
    board.OnSpeechGradingResult(0, "{\"cbtype\":\"statechanged\",\"code\":3}");
    EXPECT_FALSE(board.GradingBusy());
    EXPECT_FALSE(board.GradingTimer()->isActive());
    board.Call("js2cpp_startspeechgrading", "{\"timeout\":5}");
    board.OnSpeechGradingResult(0, "{\"cbtype\":\"speechresult\",\"code\":4,\"wavfile\":\"a.wav\"}");
    EXPECT_FALSE(board.GradingBusy());
    // A result that can't be parsed is still handed to the page unchanged.
    board.OnSpeechGradingResult(0, "not json");
    EXPECT_EQ(board.Last("cpp2js_onspeechgraded"), "not json");

    // No grading is running at this point, yet the page's stop still reaches the speech service.
    // The page's own info is kept, and book_id is added to it.
    board.Call("js2cpp_stopspeechgrading", "{\"info\":{\"x\":1}}");
    const QJsonObject stop =
        QJsonDocument::fromJson(speech.calls.last().mid(QStringLiteral("end ").size()).toUtf8()).object();
    EXPECT_EQ(stop.value("info").toObject().value("x").toInt(), 1);
    EXPECT_EQ(stop.value("info").toObject().value("book_id").toString(), "88");
    const int calls = speech.calls.size();
    // A stop that isn't JSON is dropped without a call to the service.
    board.Call("js2cpp_stopspeechgrading", "nope");
    EXPECT_EQ(speech.calls.size(), calls);

    // The time-out ends a running grading with reason 0.
    board.Call("js2cpp_startspeechgrading", "{\"timeout\":5}");
    const size_t timeoutBefore = wbtest::LogCount();
    // The slot is called by name instead of waiting 8000 ms. The board lives in this thread, so it
    // runs before the next line, and the checks can follow at once.
    QMetaObject::invokeMethod(&board, "slotTimeOut");
    EXPECT_TRUE(speech.calls.last().startsWith("end {\"code\":0,\"reason\":\"0\""));
    EXPECT_EQ(Since(timeoutBefore, 73), std::vector<int>{3});
}

} // namespace
