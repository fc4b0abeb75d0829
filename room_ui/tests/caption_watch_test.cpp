// The caption's model and view (title, head count, entry reports) and the
// bandwidth watch, against recording class managers and a room service that
// keeps its published states.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/LogLines.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/AVBandWidth.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A course whose name, style, times and sub-class key a test sets.
class WatchCourse final : public QZCourse
{
public:
    // Both end times get the same value, so a test needn't know which of them the code under test
    // reads.
    WatchCourse(int courseStyle, const QString& name, qint64 end = 0, quint64 courseId = 7070) : id(courseId)
    {
        style = courseStyle;
        m_courseName = name;
        m_endTime = end;
        m_classEndTime = end;
    }
    int style = 0;
    int role = -1;
    quint64 id = 7070;
    void SetSubClassKey(quint64 key) { m_subClassKey = key; }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // The key is built from style and id together. Replies have to carry this key, not the plain
    // id, to be taken as this course's.
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
};

// Keeps what is published and records the switches.
class PublishingService final : public NullRoomService
{
public:
    // Both media start as published, so the first switch-off has something to stop.
    bool audio = true;
    bool video = true;
    QStringList calls;

    void PublishVideo(bool publish) override
    {
        calls << QStringLiteral("PublishVideo %1").arg(publish);
        video = publish;
    }
    bool IsVideoPublished() override { return video; }
    void StartAudio(bool enable, bool publish) override
    {
        calls << QStringLiteral("StartAudio %1 %2").arg(enable).arg(publish);
        // Audio counts as published only if it is both enabled and published: "StartAudio 1 0"
        // would leave it off.
        audio = enable && publish;
    }
    void PublishAudio(bool publish) override
    {
        calls << QStringLiteral("PublishAudio %1").arg(publish);
        audio = publish;
    }
    bool IsAudioPublished() override { return audio; }
};

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, IServiceQZRoom* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

// Returns a copy made under the manager's lock, so later requests don't change what the caller
// holds. Nothing here empties the recorded list, which is why the tests compare its size with one
// taken beforehand.
std::vector<SubClassGetOnlineUserCount_C2S> CountRequests()
{
    auto* mgr = svcfacadetest::RecordingClassLC();
    std::lock_guard<std::mutex> guard(mgr->lock);
    return mgr->onlineCountSeen;
}

// A reply that is accepted as it stands when the key matches. The tests spoil one field at a time
// to show that each is checked.
SubClassGetOnlineUserCount_S2C WholeClassReply(quint64 classKey, int count)
{
    SubClassGetOnlineUserCount_S2C reply;
    reply.scope = 1;
    reply.classKey = static_cast<int64_t>(classKey);
    reply.classOnlineCount = count;
    return reply;
}

// ---------------------------------------------------------------- caption view

struct CaptionRoom
{
    CaptionRoom(int style, bool named) : course(style, named ? QStringLiteral("Spring reading") : QString())
    {
        // An unnamed room gets no course at all, a null pointer, and not a course with an empty
        // name.
        context = std::make_unique<TestContext>(named ? &course : nullptr, &user);
        room = std::make_unique<BareRoomDialog>(context.get());
        auto* title = new QWidget(room.get());
        title->setObjectName(QStringLiteral("room_left_widget_container_title"));
        auto* count = new QWidget(room.get());
        count->setObjectName(QStringLiteral("room_left_widget_container_user_count"));
        view = std::make_unique<ViewCaptionBase>(context.get());
        // Both containers must be in place by now, since the view looks for them by object name.
        view->InitView();
    }
    QLabel* Title() const { return room->findChild<QLabel*>(QStringLiteral("caption_label_title")); }

    // Declared in the order of dependence: the view goes first at destruction, then the room, then
    // the context, and last the course and user they refer to.
    WatchCourse course;
    TestUser user;
    std::unique_ptr<TestContext> context;
    std::unique_ptr<RoomDialogBase> room;
    std::unique_ptr<ViewCaptionBase> view;
};

TEST(CaptionView, TitleAndHeadCountByCourse)
{
    // Styles 1 and 14 have a head count, 0 and 9 have none. The last row has no course: the title
    // falls back to the text key and there is no head count, although its style is 1.
    struct Case
    {
        int style;
        bool named;
        QString title;
        bool headCount;
    } cases[] = {
        {0, true, QStringLiteral("Spring reading"), false},
        {1, true, QStringLiteral("Spring reading"), true},
        {14, true, QStringLiteral("Spring reading"), true},
        {9, true, QStringLiteral("Spring reading"), false},
        {1, false, QStringLiteral("#TITLE_WINDOW_TEXT"), false},
    };
    for (const Case& c : cases) {
        CaptionRoom room(c.style, c.named);
        QLabel* title = room.Title();
        ASSERT_NE(title, nullptr) << c.style;
        EXPECT_EQ(title->text(), c.title) << c.style;
        EXPECT_EQ(title->toolTip(), c.title) << c.style;
        EXPECT_EQ(title->maximumWidth(), 650);
        EXPECT_EQ(room.room->windowTitle(), c.title) << c.style;
        EXPECT_EQ(room.view->UserCountLabel() != nullptr, c.headCount) << c.style;
        // Label and timer exist together or not at all, so a room without a head count sends no
        // requests for one.
        EXPECT_EQ(room.view->CountTimer() != nullptr, c.headCount) << c.style;
        if (c.headCount) {
            // Before the first reply the count reads 1, not 0 or an empty text.
            EXPECT_EQ(room.view->UserCountLabel()->text(), QStringLiteral("1"));
            EXPECT_EQ(room.view->CountTimer()->interval(), 1000);
            EXPECT_TRUE(room.view->CountTimer()->isActive());
        }
    }
}

// The head count's picture looks as it did under its old sheet of its own
// (the picture as the label's border image).
TEST(CaptionView, TheHeadCountPictureLooksAsUnderItsOldSheet)
{
    // Style 1 is used because it has a head count, and the picture belongs to that.
    CaptionRoom room(1, true);
    auto* picture = room.room->findChild<QLabel*>(QStringLiteral("img_lable"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->styleSheet().isEmpty());
    auto* old = new QLabel(room.room.get());
    old->setFixedSize(25, 25);
    old->setStyleSheet(
        QStringLiteral("QLabel{border-image:url(:/caption/res/image/caption/user_count.png);}"));
    room.room->show();
    EXPECT_EQ(picture->size(), QSize(25, 25));
    const QImage now = picture->grab().toImage();
    EXPECT_EQ(now, old->grab().toImage());
    // Equal grabs could both be blank. This looks for one pixel that differs from the top left
    // corner and stops at the first.
    bool drawn = false;
    for (int y = 0; y < now.height() && !drawn; ++y) {
        for (int x = 0; x < now.width() && !drawn; ++x) {
            drawn = now.pixel(x, y) != now.pixel(0, 0);
        }
    }
    EXPECT_TRUE(drawn) << "the picture is drawn";
}

TEST(CaptionView, AsksTheCountEverySecondAndShowsOnlyItsOwnReplies)
{
    CaptionRoom room(1, true);
    const quint64 cid = room.course.GetCourseKey();
    const size_t before = CountRequests().size();
    // At one request a second the two take about two seconds; the limit of five leaves room for a
    // slow machine.
    ASSERT_TRUE(testsupport::WaitFor([&] { return CountRequests().size() >= before + 2; }, 5000));
    const auto sent = CountRequests().back();
    EXPECT_EQ(sent.scope, 1);
    EXPECT_EQ(sent.classKey, cid);
    EXPECT_EQ(sent.requesterTag, 0u);
    EXPECT_TRUE(sent.subClassKeys.empty());

    QLabel* label = room.view->UserCountLabel();
    // Four replies, each wrong in one field: another class key, scope 0, a foreign tag, a result
    // other than 0. All carry 7, so a label that changes from 1 to 7 betrays a missing check.
    SubClassGetOnlineUserCount_S2C other = WholeClassReply(cid + 1, 7);
    SubClassGetOnlineUserCount_S2C perGroup = WholeClassReply(cid, 7);
    perGroup.scope = 0;
    SubClassGetOnlineUserCount_S2C tagged = WholeClassReply(cid, 7);
    tagged.requesterTag = 2;
    SubClassGetOnlineUserCount_S2C failed = WholeClassReply(cid, 7);
    failed.result = 3;
    for (const auto& reply : {other, perGroup, tagged, failed}) {
        EXPECT_EQ(room.view->OnSubClassGetOnlineUserCount(reply), 0);
        EXPECT_EQ(label->text(), QStringLiteral("1"));
    }
    // The same reply with nothing spoiled gets through, so the refusals above were not due to the
    // key or the scope as such.
    room.view->OnSubClassGetOnlineUserCount(WholeClassReply(cid, 23));
    EXPECT_EQ(label->text(), QStringLiteral("23"));
}

// ---------------------------------------------------------------- caption model

TEST(CaptionModel, ReportsEntryAndLeavingOnlyInTheStudentProgram)
{
    WatchCourse course(0, QStringLiteral("One to one"));
    TestUser user;
    TestContext context(&course, &user);
    ModelCaptionBase model(&context);
    LogLines log;

    // The switch belongs to a shared object and outlasts the test, so it is set explicitly at the
    // start and put back afterwards.
    DataProvider::GetInstance()->SetStudyCenter(false);
    model.OnEnterQZRoom(0);
    model.OnLeaveQZRoom(0);
    EXPECT_EQ(log.Count(QStringLiteral("[ReportInOrLeaveClass]")), 0);

    DataProvider::GetInstance()->SetStudyCenter(true);
    // An entry with a code other than 0 failed and is not reported. Leaving is reported whatever
    // its code, as the 7 below shows.
    model.OnEnterQZRoom(5);
    EXPECT_EQ(log.Count(QStringLiteral("[ReportInOrLeaveClass]")), 0);
    model.OnEnterQZRoom(0);
    model.OnLeaveQZRoom(7);
    // Put back before the assertions: a failed ASSERT returns at once and would leave the student
    // program switched on for later tests.
    DataProvider::GetInstance()->SetStudyCenter(false);
    const QStringList lines = log.Since().filter(QStringLiteral("[ReportInOrLeaveClass]"));
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[ReportInOrLeaveClass]iin ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("[ReportInOrLeaveClass]iout ")));
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral("/Im/login_room?"))) << line.toStdString();
        // The signature must appear masked in the log, not with its value.
        EXPECT_TRUE(line.contains(QStringLiteral("tsign=***"))) << line.toStdString();
    }

    // Only a failed transfer of the report's own request is logged.
    model.OnNetworkResponse(ModelCaptionBase::kReportRequestId, 0, "ok", {});
    // A failure with code 6, but of another request's id; together with the code 0 before it, this
    // leaves the last call as the one to be logged.
    model.OnNetworkResponse(99, 6, "other", {});
    model.OnNetworkResponse(ModelCaptionBase::kReportRequestId, 6, "down", {});
    EXPECT_EQ(log.Count(QStringLiteral("report failed")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("[ReportInOrLeaveClass]report failed(code:6,msg:down)")), 1);
}

// The reports reach the student web service of the stand-in as the signed-in
// student: "iin" on a successful entry, "iout" on leaving, once each.
TEST(CaptionModel, TheStandInSeesEntryThenLeavingOnce)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("1"));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/StudentApiHost"),
                                        QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    // This user is shared through the manager, not a local copy, so the test fills it in and
    // resets it at the end.
    IQZUser* student = SVCManager::GetInstance()->GetEditableQZUser();
    ASSERT_NE(student, nullptr);
    const QJsonObject record{{"nickName", "student1"},
                             {"userImg", ""},
                             {"type", "stu"},
                             {"chatToken", backend.Token(QStringLiteral("student1"))},
                             {"ssoToken", backend.Token(QStringLiteral("student1"))},
                             {"relId", 20001},
                             {"roleStyle", 0}};
    ASSERT_TRUE(student->ParseUserInfo(record));
    WatchCourse course(0, QStringLiteral("One to one"), 0, 900001);
    TestContext context(&course, student);
    ModelCaptionBase model(&context);
    LogLines log;

    const auto reports = [&backend]() {
        QByteArray body;
        EXPECT_EQ(backend.Get(QStringLiteral("/_backend/im/login_room"), &body), 200);
        QStringList types;
        for (const QJsonValue& r : QJsonDocument::fromJson(body).object().value("reports").toArray()) {
            types << r.toObject().value("type").toString();
        }
        return types;
    };
    DataProvider::GetInstance()->SetStudyCenter(true);
    model.OnEnterQZRoom(0);
    // Wait for the entry to arrive before leaving. Sent back to back, the two reports could arrive
    // in either order and the comparison below would be unreliable.
    EXPECT_TRUE(testsupport::WaitFor([&] { return reports().size() == 1; }, 10000));
    model.OnLeaveQZRoom(0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return reports().size() == 2; }, 10000));
    DataProvider::GetInstance()->SetStudyCenter(false);
    EXPECT_EQ(reports(), (QStringList{QStringLiteral("iin"), QStringLiteral("iout")}));
    // Both were answered; nothing failed.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Count(QStringLiteral("report failed")), 0);
    // The token signs the reports, but must not show up in the log.
    EXPECT_EQ(log.Count(backend.Token(QStringLiteral("student1"))), 0);
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("0"));
    student->Reset();
}

// ---------------------------------------------------------------- bandwidth watch

class Watch final : public ModelAVBandWidth
{
public:
    using ModelAVBandWidth::ModelAVBandWidth;
    QJsonValue node;
    bool found = true;

protected:
    // Replaces the reading of the configuration. The node is filled in even when the result is
    // false, so a test can check that a value is ignored when it was reported as not found.
    bool ReadStrategyNode(QJsonValue& out) override
    {
        out = node;
        return found;
    }
};

// An interval of 0, the default here, doesn't mean "at once": the watch then keeps its own 180
// seconds. The auto close object holds just a 0; what counts for the tests is that it is present.
QJsonObject Node(int enable, int interval1v1 = 0, bool autoClose = false)
{
    QJsonObject pattern{{"enable_av_switch_pattern", enable}, {"interval_after_course_1V1", interval1v1}};
    QJsonObject node{{"av_switch_pattern", pattern}};
    if (autoClose) {
        node.insert("auto_close_room", QJsonObject{{"interval_auto_close_room", 0}});
    }
    return node;
}

class BandWidthWatch : public ::testing::Test
{
protected:
    // Builds course, service, context and watch for one role: roleStyle 1 stands for a teacher, 0
    // for a student. A test may call it again for another setup, and has to set the node anew as
    // the watch is a new one.
    void Make(int style, int roleStyle)
    {
        course = std::make_unique<WatchCourse>(style, QStringLiteral("c"), kEnd);
        user.roleStyle = roleStyle;
        service = new PublishingService();
        context = std::make_unique<ServiceContext>(course.get(), &user, service);
        watch = std::make_unique<Watch>(context.get());
        // The watch reads its time from the fixture's now, so tests jump to a second by assigning
        // it and need not wait.
        watch->SetClock([this] { return now; });
        watch->InitModel();
    }
    void TearDown() override
    {
        for (const char* key :
             {"/TestMode/AVSwitchPatternInterval_1v1", "/TestMode/AVSwitchPatternInterval_other",
              "/TestMode/AutoCloseRoomInterval", "/TestMode/NoticeAutoCloseRoomInterval"}) {
            // These settings are stored outside the fixture and would reach the next test. A "0"
            // counts as not set.
            IniManager::SetTestmodeIniValue(QString::fromLatin1(key), QStringLiteral("0"));
        }
        // Null if the test ended before it called Make.
        if (watch) {
            watch->UnInitModel();
        }
    }
    // A whole-class count at that second, and the switches it caused.
    QStringList CountAt(qint64 second, int count)
    {
        // The time has to be set before the reply, because the watch judges the count by the clock
        // at the moment it arrives.
        now = second;
        // Dropping the earlier calls makes the result hold just what this count caused.
        service->calls.clear();
        EXPECT_EQ(watch->OnSubClassGetOnlineUserCount(WholeClassReply(course->GetCourseKey(), count)), 1);
        QCoreApplication::processEvents();
        return service->calls;
    }

    // The course's end in seconds. The tests give their times as distances from it.
    static constexpr qint64 kEnd = 1700000000;
    std::unique_ptr<WatchCourse> course;
    TestUser user;
    PublishingService* service = nullptr;
    std::unique_ptr<ServiceContext> context;
    std::unique_ptr<Watch> watch;
    qint64 now = kEnd;
};

TEST_F(BandWidthWatch, AloneAfterTheIntervalPreviewsAndPublishesBackOnlyWhatItStopped)
{
    Make(0, 1);
    watch->node = Node(1);
    // The node is read on entry, so it has to be set before this call.
    watch->OnEnterQZRoom(0);
    QSignalSpy counts(RoomBridge::GetInstance(), &RoomBridge::signalOnlineNumbersUpdateMsg);

    // The interval must be exceeded, not just reached: at 180 seconds nothing happens, at 181 both
    // media stop.
    EXPECT_TRUE(CountAt(kEnd + 180, 1).isEmpty());
    EXPECT_EQ(CountAt(kEnd + 181, 1),
              (QStringList{QStringLiteral("StartAudio 0 0"), QStringLiteral("PublishVideo 0")}));
    EXPECT_TRUE(watch->AudioSwitched());
    EXPECT_TRUE(watch->VideoSwitched());
    EXPECT_TRUE(CountAt(kEnd + 200, 1).isEmpty()); // nothing left to stop
    // A second person is back, so what the watch stopped is started again, audio first.
    EXPECT_EQ(CountAt(kEnd + 210, 2),
              (QStringList{QStringLiteral("StartAudio 1 1"), QStringLiteral("PublishAudio 1"),
                           QStringLiteral("PublishVideo 1")}));
    // Each of the four counts is passed on to the bridge, including the two that switched nothing.
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts.last().at(0).toInt(), 2);

    // After leaving, media the member stopped themselves is not restarted.
    CountAt(kEnd + 220, 1);
    watch->OnLeaveQZRoom(0);
    // The count of 1 at second 220 stopped the media again. After leaving, even three people
    // present don't bring them back.
    EXPECT_TRUE(CountAt(kEnd + 230, 3).isEmpty());
}

TEST_F(BandWidthWatch, PatternOffOrOtherIntervalsNeverUnpublishEarly)
{
    Make(0, 1);
    watch->node = Node(0);
    watch->OnEnterQZRoom(0);
    // With the pattern off, being alone long past both intervals still stops nothing.
    EXPECT_TRUE(CountAt(kEnd + 5000, 1).isEmpty());

    Make(9, 1); // a lecture course waits the other interval, 600 s
    watch->node = Node(1);
    watch->OnEnterQZRoom(0);
    EXPECT_TRUE(CountAt(kEnd + 600, 1).isEmpty());
    EXPECT_FALSE(CountAt(kEnd + 601, 1).isEmpty());
}

TEST_F(BandWidthWatch, TestModeIntervalsOnlyLowerAndOnlyWithAnAutoCloseObject)
{
    struct Case
    {
        const char* value;
        bool autoClose;
        int expected;
    } cases[] = {
        {"30", true, 30}, {"300", true, 180}, {"0", true, 180}, {"x", true, 180}, {"30", false, 180}};
    // One watch goes through all cases, so each entry must also undo the one before: after the 30
    // of the first case, the 300 of the second has to give 180 again.
    Make(0, 1);
    for (const Case& c : cases) {
        // 30 is below the node's 180 and is taken; 300 is above it and is not. "0" and "x" are no
        // usable intervals, and without the auto close object even 30 is ignored.
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/AVSwitchPatternInterval_1v1"),
                                        QString::fromLatin1(c.value));
        watch->node = Node(1, 180, c.autoClose);
        watch->OnEnterQZRoom(0);
        EXPECT_EQ(watch->OneToOneIntervalSec(), c.expected) << c.value << c.autoClose;
    }
    // The other two intervals have no test mode value here and keep 55 and 60 minutes. The 0 in
    // the auto close object doesn't replace them.
    EXPECT_EQ(watch->CloseNoticeIntervalSec(), 3300);
    EXPECT_EQ(watch->AutoCloseIntervalSec(), 3600);
}

TEST_F(BandWidthWatch, MissingOrOddNodesKeepTheDefaults)
{
    Make(0, 1);
    // In turn: a usable value reported as not found, an array in place of an object, an empty
    // object, and fields of the wrong type. The 5 of the first must not be taken, so 15 is
    // expected there as well.
    const std::pair<bool, QJsonValue> nodes[] = {
        {false, QJsonObject{{"interval_check_online_persons", 5}}},
        {true, QJsonValue(QJsonArray{1, 2})},
        {true, QJsonObject{}},
        {true, QJsonObject{{"interval_check_online_persons", "soon"}, {"av_switch_pattern", "on"}}},
    };
    for (const auto& node : nodes) {
        watch->found = node.first;
        watch->node = node.second;
        watch->OnEnterQZRoom(0);
        EXPECT_EQ(watch->CheckOnlineIntervalSec(), 15);
        EXPECT_FALSE(watch->PatternSwitchEnabled());
        EXPECT_EQ(watch->OneToOneIntervalSec(), 180);
        EXPECT_EQ(watch->OtherIntervalSec(), 600);
    }
}

TEST_F(BandWidthWatch, RepliesOfOtherClassesAndRequestersAreIgnored)
{
    Make(9, 1);
    // A reply per group is matched by this key, one for the whole class by the course key.
    course->SetSubClassKey(5151);
    QSignalSpy counts(RoomBridge::GetInstance(), &RoomBridge::signalOnlineNumbersUpdateMsg);
    const quint64 key = course->GetCourseKey();
    SubClassGetOnlineUserCount_S2C other = WholeClassReply(key + 1, 4);
    SubClassGetOnlineUserCount_S2C failed = WholeClassReply(key, 4);
    failed.result = 1;
    SubClassGetOnlineUserCount_S2C tagged = WholeClassReply(key, 4);
    tagged.requesterTag = 1;
    SubClassGetOnlineUserCount_S2C noGroup = WholeClassReply(key, 4);
    noGroup.scope = 0;
    // The class key is right, but the one group listed is not this course's, so there is no count
    // to take.
    noGroup.groups = {{6000, 3}};
    for (const auto& reply : {other, failed, tagged, noGroup}) {
        EXPECT_EQ(watch->OnSubClassGetOnlineUserCount(reply), 0);
    }
    EXPECT_EQ(counts.size(), 0);
    SubClassGetOnlineUserCount_S2C group = noGroup;
    // The group 6000 is skipped and the first match wins: 9 is passed on, not the 11 of the
    // repeated key.
    group.groups = {{6000, 3}, {5151, 9}, {5151, 11}};
    EXPECT_EQ(watch->OnSubClassGetOnlineUserCount(group), 1);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 9);
}

TEST_F(BandWidthWatch, TeachersAskEveryIntervalOnTheirOwnCountStudentsNever)
{
    Make(9, 1);
    watch->node = QJsonObject{{"interval_check_online_persons", 3}};
    const size_t before = CountRequests().size();
    watch->OnEnterQZRoom(0);
    // The first request goes out on entry, without waiting for a tick.
    EXPECT_EQ(CountRequests().size(), before + 1);
    EXPECT_EQ(CountRequests().back().classKey, course->GetCourseKey());
    EXPECT_EQ(CountRequests().back().scope, 1);
    EXPECT_TRUE(watch->CheckTimer()->isActive());

    // A second model's ticks do not bring this one's request forward.
    Watch second(context.get());
    second.node = watch->node;
    second.InitModel();
    second.OnEnterQZRoom(0);
    EXPECT_EQ(CountRequests().size(), before + 2);
    // Each model counts its own ticks. With an interval of 3, two ticks each send nothing, while a
    // shared counter would have reached 3 on the way to 4. The third tick of the first model then
    // sends its request.
    second.OnTimerCheckData();
    second.OnTimerCheckData();
    watch->OnTimerCheckData();
    watch->OnTimerCheckData();
    EXPECT_EQ(CountRequests().size(), before + 2);
    watch->OnTimerCheckData();
    EXPECT_EQ(CountRequests().size(), before + 3);
    // The second model is local to this test, so it is shut down here; TearDown looks after the
    // fixture's watch alone.
    second.UnInitModel();

    Make(9, 0);
    const size_t students = CountRequests().size();
    watch->OnEnterQZRoom(0);
    // With no node set the interval is the default 15, so 40 ticks would have been enough for two
    // requests by a teacher.
    for (int tick = 0; tick < 40; ++tick) {
        watch->OnTimerCheckData();
    }
    EXPECT_EQ(CountRequests().size(), students);
}

TEST_F(BandWidthWatch, SpeechCacheGoesTwoSecondsAfterTheEndForEveryRole)
{
    // A student, since for this role the watch sends no count requests; the clearing must not
    // depend on them.
    Make(9, 0);
    QString base;
    IniManager::GetCommonConfigPath(base);
    const QString folder = QDir(base).filePath(QStringLiteral("Cache/asr"));
    // A folder within the folder, with a file in it, so that the removal has to go through all
    // levels.
    ASSERT_TRUE(QDir().mkpath(folder + "/part"));
    QFile file(folder + "/part/a.pcm");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pcm");
    // Closed before the watch clears the folder: Windows does not delete a file that is still open
    // this way.
    file.close();
    watch->OnEnterQZRoom(0);
    // Exactly two seconds after the end is still too early; the folder goes at the first tick past
    // that, here at three.
    now = kEnd + 2;
    watch->OnTimerCheckData();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(watch->AsrFilesCleared());
    now = kEnd + 3;
    watch->OnTimerCheckData();
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(watch->AsrFilesCleared());
    // The clearing takes away the speech folder and must leave the configuration folder above it.
    EXPECT_TRUE(QDir(base).exists());
}

} // namespace
