// The courseware video kept in step between teacher and student: the
// transfer-data protocol on both sides, the student's re-check, and the
// player window over the courseware area.
#include "helpers/BareRoomDialog.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/ShownToasts.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"
#include "widgets/MediaPlay.h"
#include "widgets/MediaPlayerEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Bit 56 is set over the small number 10001, so the id needs all 64 bits. A 32-bit int would keep
// only 10001, and a double, whose steps are 16 wide at this size, would round the end to 10000;
// comparing targets with it shows the id travels whole.
constexpr quint64 kTeacher = (quint64(1) << 56) | 10001;
constexpr quint64 kStudent = 20001;
const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");

// A player that takes every command and reports what a test tells it to.
class FakePlayer final : public MediaPlayerEngine
{
public:
    // Points at the fixture's command list. It is static because the players are made inside the
    // engine factory, where a test has no chance to hand them anything, and it must be set before
    // the first command arrives.
    static QStringList* log;
    static FakePlayer* last;
    FakePlayer()
    {
        last = this;
        // The constructor still runs inside the factory, before the caller has the pointer and can
        // connect to Report, so a direct emit would reach nobody. Queued, it arrives with the next
        // turn of the event loop, and it is dropped if the player dies first.
        QMetaObject::invokeMethod(
            this, [this] { emit Report(WM_PLAYER_READY, 1); }, Qt::QueuedConnection);
    }
    ~FakePlayer() override
    {
        // A replacement may be built before the old player is destroyed; the check keeps the old
        // one from clearing a pointer that already names its successor.
        if (last == this) {
            last = nullptr;
        }
    }
    bool SendOpen(const QByteArray& record, int, int*) override
    {
        QString path;
        bool mode = false;
        ParseOpenRecord(record, &path, &mode);
        *log << QStringLiteral("open %1").arg(QFileInfo(path).fileName());
        return true;
    }
    void PostCommand(int message, quint64 wParam) override
    {
        // Size messages follow the window's layout and not the protocol, so they are left out;
        // otherwise the exact comparisons of the command list would depend on geometry.
        if (message != WM_PLAYER_SIZE) {
            *log << QStringLiteral("%1 %2").arg(message).arg(wParam);
        }
    }
};
QStringList* FakePlayer::log = nullptr;
FakePlayer* FakePlayer::last = nullptr;

// One message as the model handed it to its sender. The raw text is kept beside the parsed object
// because a payload that is empty or no JSON parses to an empty object, and only the text tells
// these apart.
struct Sent
{
    quint64 target;
    QString key;
    QJsonObject payload;
    QString text;
};

// Runs a real model and view pair between two recorded ends. Receive feeds a message to the model,
// which drives the view and through it the fake player, whose commands land in m_commands; what
// the model sends to others lands in m_sent. Tests call Enter first, since the pair does not exist
// before it.
class CoursewareVideo : public ::testing::Test
{
protected:
    CoursewareVideo()
    {
        SetQZPDownloadFolderForTests(m_folder.path());
        FakePlayer::log = &m_commands;
        MediaPlay::SetEngineFactory([](QWidget*) { return new FakePlayer(); });
    }
    // The pair is released by hand because m_sent and m_commands are declared after it and would
    // be destroyed before it, while the sender and the players still write to them. The factory
    // and folder go back last, as both are process-wide and would leak into the next test.
    ~CoursewareVideo() override
    {
        m_view.reset();
        m_model.reset();
        MediaPlay::SetEngineFactory({});
        SetQZPDownloadFolderForTests(QString());
    }

    void Enter(quint64 uid, int role)
    {
        // User and course are filled in before the context is built on them. The role goes into
        // both, so the two sources agree whichever one the code reads.
        m_user.uid = uid;
        m_user.roleStyle = role;
        m_course.ints[10003] = role;
        m_course.int64s[30001] = kStudent;
        m_course.int64s[30002] = kTeacher;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_context->UseRoomService(std::make_shared<NullRoomService>());
        m_model = std::make_shared<ModelQZPMediaBase>(m_context.get());
        m_view = std::make_shared<ViewQZPMediaBase>(m_context.get());
        // The pair is linked both ways and the sender replaced before InitModel, so whatever the
        // model does from its first step on already finds its view and is recorded.
        m_model->SetRoomView(m_view);
        m_view->SetRoomModel(m_model);
        m_model->SetSender([this](quint64 target, const QString& key, const QString& text) {
            m_sent.push_back({target, key, QJsonDocument::fromJson(text.toUtf8()).object(), text});
        });
        m_model->InitModel();
    }

    void Receive(const QString& key, const QString& value)
    {
        // The call is direct, with zeros for the arguments these tests do not use, so an answer
        // given at once is in m_sent when Receive returns.
        m_model->OnClassTransferDataKeyValueNotify(0, 0, 0, 0, 0, 0, key, value);
    }

    void MakeVideo(const QString& md5 = kMd5)
    {
        QFile file(QZPVideoPath(md5));
        // A failed ASSERT leaves only this helper, not the test that called it. The three bytes
        // written are no real video; the fake player never reads them, so it is the file's
        // existence that counts.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mp4");
    }

    // Plays through the fake player until it reports playing.
    void WaitOpened()
    {
        // Opening needs the event loop, since the player reports ready through a queued call. An
        // older "open" entry satisfies the wait at once, so a test that waits for a second opening
        // clears m_commands first.
        QTRY_VERIFY_WITH_TIMEOUT(m_commands.filter("open").size() > 0, testsupport::Patience(2000));
    }

    QTemporaryDir m_folder;
    // The context keeps pointers to the course and the user, so both are declared before it and
    // outlive it.
    TestCourse m_course;
    TestUser m_user;
    std::unique_ptr<TestContext> m_context;
    std::shared_ptr<ModelQZPMediaBase> m_model;
    std::shared_ptr<ViewQZPMediaBase> m_view;
    std::vector<Sent> m_sent;
    QStringList m_commands;
};

TEST(CoursewareVideoNames, OnlyMd5sAndReaders)
{
    EXPECT_TRUE(IsQZPVideoMd5(kMd5));
    EXPECT_TRUE(IsQZPVideoMd5(kMd5.toUpper()));
    // The hash becomes a file name, so both its length and its characters count: 31 and 33 digits
    // fail, and so do strings of exactly 32 characters with a "g" or a slash among them.
    for (const char* bad : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                            "../../../../etc/passwd0123456789a", "0123456789abcdef0123456789abcdeg",
                            "0123456789abcdef/123456789abcdef"}) {
        EXPECT_FALSE(IsQZPVideoMd5(bad)) << bad;
    }
    // The protocol carries numbers as text or as numbers, and flags as true/false or 1, so the
    // readers take both forms. Text that is no number, and a missing key, make them return false.
    const QJsonObject o = QJsonDocument::fromJson(R"({"a":"12000","b":7,"c":"x","d":1,"e":false})").object();
    qint64 n = -1;
    EXPECT_TRUE(ModelQZPMediaBase::ReadInt64(o, "a", &n));
    EXPECT_EQ(n, 12000);
    EXPECT_TRUE(ModelQZPMediaBase::ReadInt64(o, "b", &n));
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(ModelQZPMediaBase::ReadInt64(o, "c", &n));
    EXPECT_FALSE(ModelQZPMediaBase::ReadInt64(o, "z", &n));
    bool b = false;
    EXPECT_TRUE(ModelQZPMediaBase::ReadBool(o, "d", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ModelQZPMediaBase::ReadBool(o, "e", &b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(ModelQZPMediaBase::ReadBool(o, "a", &b));
}

TEST_F(CoursewareVideo, TheStudentAnswersQuestions)
{
    Enter(kStudent, 0);
    const QString failtip1 =
        QStringLiteral(R"({"fileMD5":"%1","fileType":"mp4","bookId":"9","failtip":1})").arg(kMd5);
    const QString failtip0 =
        QStringLiteral(R"({"fileMD5":"%1","fileType":"mp4","bookId":"9","failtip":0})").arg(kMd5);
    // failtip 1 answers at once, also for a missing file.
    m_model->OnAVSDKSwitched(SDK_SWITCH_ENTRY, SDK_STRELL8, 0);
    // The AV switch with a last argument of 0 came first on purpose: without it the question would
    // be held back, as AQuestionWaitsForTheAVRoom shows.
    Receive(ModelQZPMediaBase::kRequestKey, failtip1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].target, kTeacher);
    EXPECT_EQ(m_sent[0].key, ModelQZPMediaBase::kResponseKey);
    EXPECT_EQ(m_sent[0].payload.value("already"), QJsonValue(false));
    EXPECT_EQ(m_sent[0].payload.value("fileMD5").toString(), kMd5);
    EXPECT_EQ(m_sent[0].payload.value("fileType").toString(), "mp4");

    // failtip 0 with the file missing: no answer, a re-check every 3 s,
    // one true answer once the file is there.
    m_sent.clear();
    QTimer* recheck = m_model->RecheckTimer();
    EXPECT_EQ(recheck->interval(), 3000);
    // The key is spelled out here instead of using kRequestKey, so changing the constant's text,
    // which the other side has to match, fails the test.
    Receive(QStringLiteral("transfer_key_request_can_play_video"), failtip0);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(recheck->isActive());
    // The real interval has been checked above, so it can be cut to 5 ms. The 30 ms wait then
    // leaves room for several re-checks, and none may answer while the file is missing.
    recheck->setInterval(5);
    QTest::qWait(30);
    EXPECT_TRUE(m_sent.empty());
    MakeVideo();
    QTRY_COMPARE_WITH_TIMEOUT(m_sent.size(), size_t(1), testsupport::Patience(2000));
    EXPECT_EQ(m_sent[0].payload.value("already"), QJsonValue(true));
    // Time for further ticks after the answer: a timer left running would send a second one.
    QTest::qWait(30);
    EXPECT_EQ(m_sent.size(), 1u);
    EXPECT_FALSE(recheck->isActive());

    // A name that is no MD5 is refused; a question that is no JSON answers
    // for the file already kept.
    m_sent.clear();
    Receive(ModelQZPMediaBase::kRequestKey, QStringLiteral(R"({"fileMD5":"../x","failtip":1})"));
    EXPECT_TRUE(m_sent.empty());
    // With no name in the question the model falls back on the one it keeps. "already" is true
    // only if that is still kMd5, the single file in the folder, so the refused "../x" did not
    // replace it.
    Receive(ModelQZPMediaBase::kRequestKey, QStringLiteral("not json"));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].payload.value("already"), QJsonValue(true));
}

TEST_F(CoursewareVideo, AQuestionWaitsForTheAVRoom)
{
    Enter(kStudent, 0);
    // The file is there from the start, so the AV room is the only thing holding the answer back.
    // A switch ending in 1 has not brought the student in and keeps the question pending; 0
    // releases it.
    MakeVideo();
    Receive(ModelQZPMediaBase::kRequestKey, QStringLiteral(R"({"fileMD5":"%1","failtip":0})").arg(kMd5));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(m_model->IsCanPlayPending());
    m_model->OnAVSDKSwitched(SDK_SWITCH_ENTRY, SDK_STRELL8, 1);
    EXPECT_TRUE(m_sent.empty());
    m_model->OnAVSDKSwitched(SDK_SWITCH_ENTRY, SDK_STRELL8, 0);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].payload.value("already"), QJsonValue(true));
}

TEST_F(CoursewareVideo, TheStudentFollowsPlayPauseSeekAndStop)
{
    Enter(kStudent, 0);
    MakeVideo();
    // Not JSON, a bad name: nothing plays.
    Receive(ModelQZPMediaBase::kPlayKey, QStringLiteral("{"));
    Receive(ModelQZPMediaBase::kPlayKey, QStringLiteral(R"({"fileMD5":"zz","progress":3})"));
    // The player is made by the first play that is accepted, so a null pointer shows that neither
    // message got that far.
    EXPECT_EQ(m_view->Player(), nullptr);
    // Missing "progress" starts at 0.
    Receive(QStringLiteral("Transfer_Key_Play_Video"),
            QStringLiteral(R"({"fileMD5":"%1","left":0,"top":0,"width":1920,"height":1080})").arg(kMd5));
    WaitOpened();
    // The space after the number ties the filter to the message: an argument ends its entry, so
    // the same digits there do not match.
    EXPECT_EQ(m_commands.filter(QStringLiteral("%1 ").arg(WM_PLAYER_SEEK)).size(), 0);
    EXPECT_EQ(m_commands.value(0), QStringLiteral("open %1.mp4").arg(kMd5));
    // The teacher's play with a position seeks there.
    m_commands.clear();
    Receive(ModelQZPMediaBase::kPlayKey,
            QStringLiteral(R"({"fileMD5":"%1","progress":"42","left":0,"top":0,"width":960,"height":540})")
                .arg(kMd5));
    QTRY_VERIFY_WITH_TIMEOUT(m_commands.contains(QStringLiteral("%1 42").arg(WM_PLAYER_SEEK)),
                             testsupport::Patience(2000));

    m_commands.clear();
    Receive(ModelQZPMediaBase::kPauseKey, QString());
    EXPECT_EQ(m_commands, QStringList{QStringLiteral("%1 0").arg(WM_PLAYER_PAUSE)});
    // An echoed pause is no second command.
    Receive(ModelQZPMediaBase::kPauseKey, QString());
    Receive(ModelQZPMediaBase::kContinueKey, QString());
    Receive(ModelQZPMediaBase::kSeekKey, QStringLiteral(R"({"fileMD5":"%1","pos":"12000"})").arg(kMd5));
    Receive(ModelQZPMediaBase::kSeekKey, QStringLiteral("nope"));
    // Five messages give three commands: the repeated pause and the text that is no JSON add none.
    // The position goes through unchanged, from the text "12000" to the argument 12000.
    EXPECT_EQ(m_commands, QStringList({QStringLiteral("%1 0").arg(WM_PLAYER_PAUSE),
                                       QStringLiteral("%1 0").arg(WM_PLAYER_PLAY),
                                       QStringLiteral("%1 12000").arg(WM_PLAYER_SEEK)}));
    // The student's own player controls send nothing.
    m_view->PuaseQZPSlot(true);
    m_view->SeekQZPSlot(5);
    // The same slots send pause and seek messages in the teacher's room, so it is the role that
    // silences them here. If a student's controls did send, every command followed could come back
    // as a new one.
    EXPECT_TRUE(m_sent.empty());
    Receive(ModelQZPMediaBase::kStopKey, QString());
    EXPECT_EQ(m_view->GetMediaStatus(), int(MediaStopped));
}

TEST_F(CoursewareVideo, TheTeacherAsksBeforePlayingAndHandlesTheAnswer)
{
    Enter(kTeacher, 1);
    MakeVideo();
    const QString page =
        QStringLiteral(R"({"video_msg":{"md5":["%1"],"left":960,"top":540,"width":960,"height":540}})")
            .arg(kMd5);
    // Alone: plays at once, nothing sent.
    m_model->OnWBCallBackNotify(WB_CALLBACK_VIDEO_OPEN, page);
    WaitOpened();
    EXPECT_TRUE(m_sent.empty());
    m_model->OnWBCallBackNotify(WB_CALLBACK_VIDEO_CLOSE, page);
    EXPECT_EQ(m_view->GetMediaStatus(), int(MediaStopped));

    // The student comes in: the page's video asks first (failtip 1).
    m_sent.clear();
    auto student = QSharedPointer<TestMember>::create(kStudent, 0);
    // Nothing is playing at this point, so the entry itself must ask nothing; the single message
    // counted below belongs to the page opened after it.
    m_model->OnUserEnterRoom(student);
    EXPECT_TRUE(m_model->IsStudentInRoom());
    // Emptied for two checks: no command may appear while the answer is awaited, and the later
    // WaitOpened must see a new opening, not the one from before the student came.
    m_commands.clear();
    m_model->OnWBCallBackNotify(WB_CALLBACK_VIDEO_OPEN, page);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].target, kStudent);
    EXPECT_EQ(m_sent[0].key, ModelQZPMediaBase::kRequestKey);
    EXPECT_EQ(m_sent[0].payload.value("failtip"), QJsonValue(1));
    EXPECT_TRUE(m_commands.isEmpty());

    // "already" false: the teacher's toast, nothing plays.
    const QString no = QStringLiteral(R"({"fileMD5":"%1","already":false})").arg(kMd5);
    const ToastWatch toasts;
    Receive(ModelQZPMediaBase::kResponseKey, no);
    EXPECT_EQ(toasts.Texts(), QStringList{"#TIP_QZP_STU_VIDEO_DOWNLOADING_TOAST"});
    EXPECT_EQ(m_sent.size(), 1u);

    // "already" true: play for the class with the area, and the teacher's
    // own player.
    Receive(ModelQZPMediaBase::kResponseKey, QStringLiteral(R"({"fileMD5":"%1","already":1})").arg(kMd5));
    // The answer said 1 where the student's own code sends true; both count as yes. Target 0
    // addresses the whole class, unlike the question, which went to the student alone.
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[1].key, ModelQZPMediaBase::kPlayKey);
    EXPECT_EQ(m_sent[1].target, 0u);
    // The default of -1 makes a missing "progress" differ from a real 0.
    EXPECT_EQ(m_sent[1].payload.value("progress").toInt(-1), 0);
    EXPECT_EQ(m_sent[1].payload.value("left").toInt(), 960);
    EXPECT_EQ(m_sent[1].payload.value("height").toInt(), 540);
    EXPECT_EQ(m_sent[1].payload.value("bookId").toString(), QString::number(m_course.GetCourseId()));
    WaitOpened();

    // The teacher's controls go to the class.
    m_sent.clear();
    m_view->PuaseQZPSlot(true);
    m_view->PuaseQZPSlot(false);
    m_view->SeekQZPSlot(12);
    m_view->CloseQZPSlot();
    // One message for each control, in the order used. Pause carries an empty text, while the seek
    // position is sent as the text "12", which the student's reader accepts.
    ASSERT_EQ(m_sent.size(), 4u);
    EXPECT_EQ(m_sent[0].key, ModelQZPMediaBase::kPauseKey);
    EXPECT_TRUE(m_sent[0].text.isEmpty());
    EXPECT_EQ(m_sent[1].key, ModelQZPMediaBase::kContinueKey);
    EXPECT_EQ(m_sent[2].key, ModelQZPMediaBase::kSeekKey);
    EXPECT_EQ(m_sent[2].payload.value("pos"), QJsonValue("12"));
    EXPECT_EQ(m_sent[3].key, ModelQZPMediaBase::kStopKey);
}

TEST_F(CoursewareVideo, AStaleAnswerIsDroppedWhileTheStudentCatchesUp)
{
    Enter(kTeacher, 1);
    MakeVideo();
    m_model->OnWBCallBackNotify(
        WB_CALLBACK_VIDEO_OPEN,
        QStringLiteral(R"({"video_msg":{"md5":["%1"],"left":0,"top":0,"width":1920,"height":1080}})")
            .arg(kMd5));
    WaitOpened();
    // The fake player reports only that it is ready, so the test has to report playing itself;
    // otherwise the student would enter a room with no playback to catch up with.
    FakePlayer::last->Report(WM_PLAYER_PLAY, 0);
    QApplication::processEvents();
    // The student enters during playback: asked with failtip 0, pending.
    m_model->OnUserEnterRoom(QSharedPointer<TestMember>::create(kStudent, 0));
    ASSERT_EQ(m_sent.size(), 1u);
    // With failtip 0 the student stays silent until the file is there, so the teacher gets a late
    // yes instead of a no that would bring up the toast.
    EXPECT_EQ(m_sent[0].payload.value("failtip"), QJsonValue(0));
    EXPECT_TRUE(m_model->IsCanPlayPending());
    // Another file's answer is dropped.
    Receive(ModelQZPMediaBase::kResponseKey,
            QStringLiteral(R"({"fileMD5":"ffffffffffffffffffffffffffffffff","already":true})"));
    EXPECT_EQ(m_sent.size(), 1u);
    // The right answer: play, then seek to the teacher's position; pending
    // cleared.
    Receive(ModelQZPMediaBase::kResponseKey, QStringLiteral(R"({"fileMD5":"%1","already":true})").arg(kMd5));
    // The question, then play, then seek. Play comes first because it is what gives the student a
    // player; a seek ahead of it would find none.
    ASSERT_EQ(m_sent.size(), 3u);
    EXPECT_EQ(m_sent[1].key, ModelQZPMediaBase::kPlayKey);
    EXPECT_EQ(m_sent[2].key, ModelQZPMediaBase::kSeekKey);
    EXPECT_FALSE(m_model->IsCanPlayPending());
}

TEST_F(CoursewareVideo, ThePlayerSitsOverTheCourseArea)
{
    Enter(kStudent, 0);
    // No board: an empty rectangle.
    EXPECT_EQ(m_view->GetMediaArea(960, 540, 960, 540), QRect(0, 0, 0, 0));
    BareRoomDialog room(m_context.get());
    room.resize(1600, 900);
    auto* board = new QWidget(&room);
    board->setObjectName(QStringLiteral("widget_whiteboard"));
    // The view finds the board by its object name. A width of 1400 gives a height of 1400 * 9 / 16
    // = 787.5, cut to 787, and the 13 rows left over put the top at 13 / 2 = 6.
    board->setGeometry(0, 0, 1400, 800);
    // Before the board reports: its width, 16:9, centred on it.
    EXPECT_EQ(m_view->GetMediaArea(0, 0, 1920, 1080), QRect(0, (800 - 787) / 2, 1400, 787));
    m_view->SetCourseArea(100, 50, 1280, 720);
    EXPECT_EQ(m_view->CourseArea(), QRect(100, 50, 1280, 720));
    // The page is 1920 wide and the area 1280, a scale of 2/3, so 960x540 becomes 640x360. Here
    // left and top mark the middle of the player: x is 100 + 640 - 320 = 420 and y is 50 + 360 -
    // 180 = 230.
    EXPECT_EQ(m_view->GetMediaArea(960, 540, 960, 540), QRect(420, 230, 640, 360));
}

} // namespace
