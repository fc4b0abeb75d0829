// The class manager with a fake room library: requests while creating or
// while a room is open, the close-time answers, the style groups, a room
// library that refuses, the restart record, student courses that arrive
// while a room is open, and the live push driven from another thread.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "classes/AssistantSuppression.h"
#include "classes/ClassManager.h"
#include "classes/ClassStream.h"
#include "classes/ClientRoomController.h"
#include "classes/QZRoomDefault.h"
#include "classes/RoomLibraries.h"
#include "classes/ServiceCourseMgr.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "log/LogManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/TeacherChangeRestart.h"
#include "records/QZUser.h"
#include "room/IAVDataBridge.h"
#include "room/LiveStreamConfig.h"
#include "room_ui/IServiceCourseMgr.h"
#include "rtmp/MediaInterfaces.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/MainLog.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/PrivateHome.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"
#include "utils/DiskQueue.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class FakeController : public ClientRoomController
{
public:
    using ClientRoomController::ClientRoomController;
    bool InitController(IQZCourse* course, const IQZUser*, QWidget*, IServiceCourseMgr* mgr) override;
    void CloseRoom() override { ++closeCalls; }
    qint64 GetCloseTime() override { return closeTime; }

    // The room's own close: begun, then finished (the controller is gone
    // after Finish).
    void Begin()
    {
        closeTime = 0;
        emit BeginCloseRoomSignal();
    }
    void Finish() { emit DestroyRoomControllerSignal(this); }

    qint64 closeTime = -1;
    int closeCalls = 0;
    quint64 courseId = 0;
    bool hadCourseService = false;
};

struct FakeLibrary
{
    QList<QPointer<FakeController>> made;
    QList<int> destroyedIndexes;
    bool initResult = true;
};

FakeLibrary g_libraries[2];

bool FakeController::InitController(IQZCourse* course, const IQZUser*, QWidget*, IServiceCourseMgr* mgr)
{
    courseId = course->GetId();
    hadCourseService = mgr != nullptr;
    return g_libraries[0].initResult;
}

template <int N> IRoomController* Create(int index)
{
    auto* controller = new FakeController(index);
    g_libraries[N].made.append(controller);
    return controller;
}

template <int N> void Destroy(IRoomController* controller)
{
    g_libraries[N].destroyedIndexes.append(controller->GetClassIndex());
    delete controller;
}

QString RecordPath(const QString& name)
{
    return testsupport::SourceDir() + QStringLiteral("/base/tests/data/records/") + name;
}

// An enter-class JSON from the course record fixtures, with its id.
QString CourseJson(const QString& fixture, quint64 id)
{
    QFile file(RecordPath(fixture));
    file.open(QIODevice::ReadOnly);
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    object.insert(QStringLiteral("id"), QJsonValue(static_cast<qint64>(id)));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString RestartRecord()
{
    QString value;
    Tools::ReadIni(AppPaths::OldProductIniPath(), QStringLiteral("RESTARTINFO/enterclassjson"),
                   QStringLiteral("?"), value);
    return value;
}

using Member = clienttest::TestUser;

class ClassManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The façade makes itself the data provider's user source when it
        // is first used; the tests' users come after it.
        SVCManager::GetInstance();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        g_libraries[0] = {};
        g_libraries[1] = {};
        RoomLibraries* table = RoomLibraries::GetInstance();
        for (auto kind : {RoomLibraries::Kind::OneToOne, RoomLibraries::Kind::OneToN,
                          RoomLibraries::Kind::OneToManyVideo, RoomLibraries::Kind::OneToFour}) {
            table->Set(kind, {&Create<0>, &Destroy<0>});
        }
        QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::SignalNoticeMainMessage, &manager,
                         [this](const QString& text) { notices.append(text); });
        QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::SignalNoticeMainMessageForceClose,
                         &manager, [this](const QString& text) { notices.append("force:" + text); });
    }
    void TearDown() override
    {
        RoomLibraries::GetInstance()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetStudyCenter(false);
    }

    FakeController* Room(int i = -1) const
    {
        const auto& made = g_libraries[0].made;
        return made.isEmpty() ? nullptr : made.at(i < 0 ? made.size() - 1 : i).data();
    }

    // The program's one manager keeps a room still open until the process
    // ends; a test's own manager leaves it behind, so the rooms a test left
    // open go once its manager has (that still points at them till then).
    struct RoomsLeftOpen
    {
        ~RoomsLeftOpen()
        {
            for (FakeLibrary& library : g_libraries) {
                for (const QPointer<FakeController>& room : library.made) {
                    delete room.data();
                }
            }
        }
    } roomsLeftOpen;
    ClassManager manager;
    QStringList notices;
};

} // namespace

TEST_F(ClassManagerTest, RequestWhileOpenClosesTheRoomAndOpensTheNewOneWhenItIsGone)
{
    QSignalSpy destroyed(&manager, &ClassManager::DestoryClassRoomSignal);
    const QString first = CourseJson("teacher_style0_1v1.json", 700001);
    manager.CreateClass(first, false);
    ASSERT_TRUE(manager.HasRoomController());
    EXPECT_EQ(Room()->courseId, 700001u);
    EXPECT_TRUE(Room()->hadCourseService);
    EXPECT_TRUE(manager.IsInRoom());
    EXPECT_TRUE(manager.HeapTrimTimer()->isActive()) << "a class gives its freed heap back";
    // The record is the request, compact.
    EXPECT_EQ(RestartRecord(),
              QString::fromUtf8(QJsonDocument::fromJson(first.toUtf8()).toJson(QJsonDocument::Compact)));

    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700002), false);
    ASSERT_EQ(g_libraries[0].made.size(), 1);
    EXPECT_EQ(Room()->closeCalls, 1);

    Room()->Begin();
    EXPECT_FALSE(manager.IsInRoom());
    EXPECT_FALSE(manager.HeapTrimTimer()->isActive());
    EXPECT_TRUE(manager.CloseRoomTimer()->isActive());
    Room(0)->Finish();
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_EQ(g_libraries[0].destroyedIndexes.size(), 1);
    EXPECT_FALSE(manager.CloseRoomTimer()->isActive());
    ASSERT_EQ(g_libraries[0].made.size(), 2);
    EXPECT_EQ(Room()->courseId, 700002u);
    // A resumed request does not write the record again: the destroyed room
    // emptied it.
    EXPECT_EQ(RestartRecord(), QString());
}

TEST_F(ClassManagerTest, EnterForTheOpenClassLeavesItOpenUnlessTheRequestIsARestart)
{
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), false);
    ASSERT_TRUE(manager.HasRoomController());
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), false);
    EXPECT_EQ(Room()->closeCalls, 0);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(g_libraries[0].made.size(), 1);
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), true);
    EXPECT_EQ(Room()->closeCalls, 1);
}

// Closing the room takes it off the screen at once and ends its leave a
// moment later: the class asked for meanwhile (its link clicked again right
// away) opens once the room is gone, with no notice of a room the user no
// longer sees; a student's course too.
TEST_F(ClassManagerTest, ARequestWhileTheRoomClosesOpensOnceTheRoomIsGone)
{
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), false);
    ASSERT_TRUE(manager.HasRoomController());
    Room()->Begin();
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), false);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(',').toStdString();
    EXPECT_EQ(g_libraries[0].made.size(), 1);
    Room()->Finish();
    ASSERT_EQ(g_libraries[0].made.size(), 2);
    EXPECT_EQ(Room()->courseId, 700001u);
}

TEST_F(ClassManagerTest, CloseTimeDecidesWhetherARequestIsRefused)
{
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700001), false);
    ASSERT_TRUE(manager.HasRoomController());
    struct Case
    {
        qint64 closeTime;
        bool refused;
        const char* notice;
    };
    const Case cases[] = {
        {-1, false, ""},
        {0, true, "#NOTICE_ALREADY_IN_CLASS"},
        {1, true, "#NOTICE_ALREADY_CLOSING_CLASS"},
        {5, true, "#NOTICE_ALREADY_CLOSING_CLASS"},
        {6, true, "force:#NOTICE_ALREADY_IN_CLASS_AND_NEED_RESTART"},
    };
    for (const Case& c : cases) {
        notices.clear();
        Room()->closeTime = c.closeTime;
        EXPECT_EQ(manager.CheckInClass(), c.refused) << c.closeTime;
        EXPECT_EQ(notices.join(','), QString::fromLatin1(c.notice)) << c.closeTime;

        // An ordinary request is refused only by a close that hangs: one
        // made while the room closes waits for it, silently. An automatic
        // one never is refused: it asks the room to close and waits.
        const bool hung = c.closeTime > 5;
        notices.clear();
        const int closeCalls = Room()->closeCalls;
        manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700009), false);
        EXPECT_EQ(Room()->closeCalls, closeCalls + (hung ? 0 : 1)) << c.closeTime;
        EXPECT_EQ(notices.join(','), QString::fromLatin1(hung ? c.notice : "")) << c.closeTime;
        manager.CreateClass(CourseJson("teacher_style0_1v1.json", 700009), true);
        EXPECT_EQ(Room()->closeCalls, closeCalls + (hung ? 1 : 2)) << c.closeTime;
    }
    // The bridge's question is answered before the emit returns.
    bool inClass = false;
    QObject::connect(
        MainCommonBridge::GetInstance(), &MainCommonBridge::SignalInClassRes, &manager,
        [&inClass](bool& res) { inClass = res; }, Qt::DirectConnection);
    emit MainCommonBridge::GetInstance()->SignalIsInClass();
    EXPECT_TRUE(inClass);
}

TEST_F(ClassManagerTest, StyleGroupsChooseTheirLibraryAndOthersOpenNothing)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Set(RoomLibraries::Kind::OneToN, {&Create<1>, &Destroy<1>});
    for (int group : {1, 2, 12}) {
        ASSERT_NE(table->ForStyleGroup(group), nullptr) << group;
        EXPECT_EQ(table->ForStyleGroup(group)->create, &Create<1>) << group;
    }
    for (int group : {0, 3, 4}) {
        EXPECT_EQ(table->ForStyleGroup(group)->create, &Create<0>) << group;
    }
    for (int group : {-1, 5, 13}) {
        EXPECT_EQ(table->ForStyleGroup(group), nullptr) << group;
    }

    // Style 8 is of group -1: no room, back to idle, the record kept.
    manager.CreateClass(CourseJson("teacher_style8_common.json", 700001), false);
    EXPECT_FALSE(manager.HasRoomController());
    EXPECT_FALSE(manager.IsCreatingCourse());
    EXPECT_EQ(manager.CourseStyleGroup(), -1);
    EXPECT_TRUE(g_libraries[0].made.isEmpty());
    EXPECT_TRUE(g_libraries[1].made.isEmpty());
    EXPECT_FALSE(RestartRecord().isEmpty());

    // Style 1 (open class) is group 1.
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700002), false);
    ASSERT_EQ(g_libraries[1].made.size(), 1);
    EXPECT_EQ(manager.CourseStyleGroup(), 1);

    // The controller goes back to the library that made it, even when the
    // table has changed meanwhile.
    table->Set(RoomLibraries::Kind::OneToN, {&Create<0>, &Destroy<0>});
    g_libraries[1].made.first()->Finish();
    EXPECT_EQ(g_libraries[1].destroyedIndexes.size(), 1);
    EXPECT_TRUE(g_libraries[0].destroyedIndexes.isEmpty());
    EXPECT_EQ(RestartRecord(), QString());
}

TEST_F(ClassManagerTest, FailingInitAndBadRequestsEndInIdle)
{
    g_libraries[0].initResult = false;
    const QString json = CourseJson("teacher_style0_1v1.json", 700001);
    manager.CreateClass(json, false);
    EXPECT_FALSE(manager.HasRoomController());
    EXPECT_EQ(g_libraries[0].made.size(), 1);
    EXPECT_EQ(g_libraries[0].destroyedIndexes.size(), 1);
    EXPECT_FALSE(manager.IsCreatingCourse());
    EXPECT_FALSE(RestartRecord().isEmpty());

    // Text that is not JSON is kept raw and ends the creation with no course.
    g_libraries[0].initResult = true;
    manager.CreateClass(QStringLiteral("{\"id\": 1,"), false);
    EXPECT_EQ(RestartRecord(), QStringLiteral("{\"id\": 1,"));
    EXPECT_FALSE(manager.IsCreatingCourse());
    EXPECT_EQ(g_libraries[0].made.size(), 1);
}

TEST_F(ClassManagerTest, StudentCourseWhileARoomIsOpenWaitsForIt)
{
    DataProvider::GetInstance()->SetStudyCenter(true);
    auto course = [](quint64 id) {
        QSharedPointer<IQZCourse> c = DataProvider::GetInstance()->CreateNewCourse();
        QFile file(RecordPath("student_style0_1v1.json"));
        file.open(QIODevice::ReadOnly);
        QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        object.insert("id", static_cast<qint64>(id));
        EXPECT_TRUE(c->ParseEnterClassJson(object));
        return c;
    };
    emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course(800001));
    ASSERT_EQ(g_libraries[0].made.size(), 1);
    EXPECT_EQ(Room()->courseId, 800001u);

    // Open and not closing: no second room; the course waits and the open
    // room is asked to close.
    emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course(800002));
    EXPECT_EQ(g_libraries[0].made.size(), 1);
    EXPECT_EQ(Room()->closeCalls, 1);
    ASSERT_FALSE(manager.PendingStudentCourse().isNull());

    Room()->Finish();
    ASSERT_EQ(g_libraries[0].made.size(), 2);
    EXPECT_EQ(Room()->courseId, 800002u);
    EXPECT_TRUE(manager.PendingStudentCourse().isNull());

    // Asked for while that room closes: it waits for it, with no notice.
    Room()->Begin();
    emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course(800003));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(',').toStdString();
    EXPECT_EQ(g_libraries[0].made.size(), 2);
    Room()->Finish();
    ASSERT_EQ(g_libraries[0].made.size(), 3);
    EXPECT_EQ(Room()->courseId, 800003u);
}

namespace {

// Written on the push thread while the test polls it from its own.
struct PushLog
{
    template <typename F> auto Locked(F f)
    {
        std::lock_guard<std::mutex> g(lock);
        return f(*this);
    }
    std::mutex lock;
    QList<std::shared_ptr<SMEStartParam>> starts;
    int stops = 0;
    int engines = 0;
    QList<bool> systemAudio;
    QList<ICaptureExtendVideoSource*> sources;
    QSet<QThread*> engineThreads;
};

class FakeGenerator : public IVideoGenerator
{
public:
    explicit FakeGenerator(PushLog& log) : m_log(log) {}
    void setFpsAndResolution(int32_t, int32_t, int32_t) override {}
    int32_t getFps() override { return 0; }
    void setVideoSource(ICaptureExtendVideoSource* source) override
    {
        m_log.Locked([source](PushLog& l) { l.sources.append(source); });
    }
    void resetVideoSource() override {}
    void setFrameCallback(VideoFrameCallback) override {}
    bool start() override { return true; }
    void stop() override {}

private:
    PushLog& m_log;
};

// The library's interface over the test's log.
class FakeEngine : public IRtmpPushEngine
{
public:
    explicit FakeEngine(PushLog& log) : m_log(log), m_generator(std::make_shared<FakeGenerator>(log)) {}
    int32_t init() override { return 0; }
    void setAudioGenerator(std::shared_ptr<IAudioGenerator>) override {}
    void setVideoGenerator(std::shared_ptr<IVideoGenerator>) override {}
    std::shared_ptr<IVideoGenerator> getVideoGenerator() override { return m_generator; }
    void setCaptureSystemAudio(bool on) override
    {
        m_log.Locked([on](PushLog& l) {
            l.engineThreads.insert(QThread::currentThread());
            l.systemAudio.append(on);
        });
    }
    void setAudioEncoder(std::shared_ptr<IAudioEncoder>) override {}
    void setVideoEncoder(std::shared_ptr<IVideoEncoder>) override {}
    std::shared_ptr<IAudioEncoder> getAudioEncoder() override { return {}; }
    std::shared_ptr<IVideoEncoder> getVideoEncoder() override { return {}; }
    void addMediaOutput(std::shared_ptr<IRTMPMediaOutput>) override {}
    bool removeMediaOutput(std::shared_ptr<IRTMPMediaOutput>) override { return true; }
    int32_t start(std::shared_ptr<SMEStartParam> param) override
    {
        m_log.Locked([&param](PushLog& l) {
            l.engineThreads.insert(QThread::currentThread());
            l.starts.append(param);
        });
        return 7; // a failed start changes nothing for the class
    }
    bool stop() override
    {
        m_log.Locked([](PushLog& l) {
            l.engineThreads.insert(QThread::currentThread());
            ++l.stops;
        });
        return true;
    }
    std::shared_ptr<SLiveStreamInfo> getLiveStreamInfo() override
    {
        return std::make_shared<SLiveStreamInfo>();
    }

private:
    PushLog& m_log;
    std::shared_ptr<FakeGenerator> m_generator;
};

// A screen of the test's own; only its address matters here.
class NoScreen : public ICaptureExtendVideoSource
{
public:
    QSharedPointer<SVideoFrame> getVideoFrame() override { return {}; }
};

} // namespace

TEST_F(ClassManagerTest, LivePushStartsOnceOnAPushThreadOfItsOwn)
{
    PushLog log;
    manager.SetPushEngineFactory(
        [&log](IRtmpPushEngineObserver* observer) -> std::shared_ptr<IRtmpPushEngine> {
            EXPECT_NE(observer, nullptr) << "the push's state comes back to the class";
            log.Locked([](PushLog& l) { ++l.engines; });
            return std::make_shared<FakeEngine>(log);
        });
    Member teacher(10001, "teacher1", "token-teacher1", 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700003), false);
    ASSERT_TRUE(manager.HasRoomController());

    auto config = QSharedPointer<SLiveStreamConfig>::create();
    config->prefix = "rtmp://push.test/live/";
    config->fps = 15;
    config->gop = 2;
    config->bitrateKbps = 800;
    // The room service notifies from its own threads.
    std::thread([this, config]() {
        manager.onUserEnterRoomAvRoom(config);
        manager.onUserEnterRoomAvRoom(config);
    }).join();
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return log.Locked([](PushLog& l) { return l.starts.size() >= 1; }); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.engines, 1);
    ASSERT_EQ(log.starts.size(), 1);
    const SMEStartParam& param = *log.starts.first();
    const QString key = QString::number(manager.CurrentCourse()->GetCourseKey());
    EXPECT_EQ(param.url, QStringLiteral("rtmp://push.test/live/%1_%2_2")
                             .arg(key)
                             .arg(teacher.GetQZUser()->GetUID())
                             .toStdString());
    EXPECT_EQ(param.fps, 15);
    EXPECT_EQ(param.gop_seconds, 2);
    EXPECT_EQ(param.video_bitrate, 800);
    EXPECT_EQ(param.sample_rate, 48000);
    EXPECT_EQ(param.channels, 1);
    EXPECT_EQ(param.sample_format, SampleFloatPlanar);
    EXPECT_EQ(param.height % 2, 0);
    EXPECT_EQ(param.width % 4, 0);

    // Screen share lends its source to the generator and mixes the desktop in.
    NoScreen screen;
    std::thread([this, &screen]() { manager.onUserWillStartSnaplet(&screen); }).join();
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return log.Locked([](PushLog& l) { return l.sources.size() == 1; }); }));
    std::thread([this]() { manager.onUserWillStopSnaplet(); }).join();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return log.Locked([](PushLog& l) { return l.systemAudio.size() == 2; }); }));
    EXPECT_EQ(log.sources, (QList<ICaptureExtendVideoSource*>{&screen, nullptr}));
    EXPECT_EQ(log.systemAudio, (QList<bool>{true, false}));

    std::thread([this]() { manager.onUserLeaveRoomAvRoom(); }).join();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsPushing(); }));
    EXPECT_EQ(log.stops, 1);
    // Every engine call on one thread, and not the GUI thread.
    EXPECT_EQ(log.engineThreads.size(), 1);
    EXPECT_FALSE(log.engineThreads.contains(qApp->thread()));
}

// A push server that takes the connection and never answers: entering and
// leaving the class leave the GUI thread turning, and the leave cuts the
// pending connect instead of waiting out its time-out.
TEST_F(ClassManagerTest, APushServerThatNeverAnswersHoldsNeitherEntryNorLeave)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Member teacher(10001, "teacher1", "token-teacher1", 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700003), false);
    ASSERT_TRUE(manager.HasRoomController());
    auto config = QSharedPointer<SLiveStreamConfig>::create();
    config->prefix = QStringLiteral("rtmp://127.0.0.1:%1/live/").arg(silent.serverPort()).toStdString();
    config->fps = 15;
    config->gop = 1;
    config->bitrateKbps = 400;
    testsupport::GuiPulse pulse;
    manager.onUserEnterRoomAvRoom(config);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return silent.hasPendingConnections(); }, 10000));
    QTcpSocket* peer = silent.nextPendingConnection();
    QElapsedTimer leaving;
    leaving.start();
    manager.onUserLeaveRoomAvRoom();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsPushing(); }, 4000))
        << "the leave waited for the push server";
    EXPECT_LT(leaving.elapsed(), 2500);
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return peer->state() == QAbstractSocket::UnconnectedState; }, 2000));
    EXPECT_LT(pulse.LongestGapMs(), 300);
    EXPECT_GT(pulse.Beats(), 0);
}

TEST_F(ClassManagerTest, ALiveClassIsPushedToTheServerWithTheRealEngine)
{
    if (!testsupport::NginxRtmp::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
    testsupport::NginxRtmp nginx;
    ASSERT_TRUE(nginx.Start(testsupport::TempHome() + QStringLiteral("/nginx")))
        << nginx.Error().toStdString();
    Member teacher(10001, "teacher1", "token-teacher1", 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700003), false);
    ASSERT_TRUE(manager.HasRoomController());
    auto config = QSharedPointer<SLiveStreamConfig>::create();
    config->prefix = nginx.Url(QString()).toStdString();
    config->fps = 15;
    config->gop = 1;
    config->bitrateKbps = 400;
    // The room's camera, as the room service hands it to the data bridge.
    std::vector<unsigned char> picture(size_t(320) * 240 * 3 / 2, 128);
    QTimer camera;
    QObject::connect(&camera, &QTimer::timeout, [&picture] {
        IAVDataBridge::instance()->notifyVideoDataArrived(picture.data(), 320, 240);
    });
    camera.start(40);
    manager.onUserEnterRoomAvRoom(config);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return manager.IsPushing(); }));
    const QString stream = QStringLiteral("%1_%2_2")
                               .arg(manager.CurrentCourse()->GetCourseKey())
                               .arg(teacher.GetQZUser()->GetUID());
    // nginx writes the recording as the push arrives.
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return QFileInfo(nginx.RecordPath(stream)).size() > 20000; }, 20000));
    manager.onUserLeaveRoomAvRoom();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsPushing(); }));
    nginx.Stop();
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   nginx.RecordPath(stream)});
    ASSERT_TRUE(testsupport::Ended(ffprobe, 30000));
    QStringList codecs = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    codecs.sort();
    EXPECT_EQ(codecs, (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
}

// The teacher enters a live class while its push server hangs (SIGSTOP):
// the tiles are never told the class is recorded until the push publishes,
// which it does within seconds of the server going on; a teacher who leaves
// and enters again publishes again, and the state follows each step.
TEST_F(ClassManagerTest, APushServerStoppedAtEntryIsPublishedToOnceItGoesOn)
{
    if (!testsupport::NginxRtmp::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
    testsupport::NginxRtmp nginx;
    ASSERT_TRUE(nginx.Start(testsupport::TempHome() + QStringLiteral("/nginx-late")))
        << nginx.Error().toStdString();
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    QList<ELivePushState> shown;
    // Gone before the list: the manager's end, after a failed step too,
    // still tells of its state.
    QObject listening;
    QObject::connect(bridge, &MainCommonBridge::LivePushStateChanged, &listening,
                     [&shown](ELivePushState state) { shown.append(state); });
    auto asked = [bridge] {
        ELivePushState state = ELivePushState::NoPush;
        emit bridge->SignalLivePushState(state);
        return state;
    };
    EXPECT_EQ(asked(), ELivePushState::NoPush);
    nginx.Pause();
    Member teacher(10001, "teacher1", "token-teacher1", 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700003), false);
    ASSERT_TRUE(manager.HasRoomController());
    EXPECT_EQ(asked(), ELivePushState::Connecting) << "a live class before its push";
    auto config = QSharedPointer<SLiveStreamConfig>::create();
    config->prefix = nginx.Url(QString()).toStdString();
    config->fps = 15;
    config->gop = 1;
    config->bitrateKbps = 400;
    std::vector<unsigned char> picture(size_t(320) * 240 * 3 / 2, 128);
    QTimer camera;
    QObject::connect(&camera, &QTimer::timeout, [&picture] {
        IAVDataBridge::instance()->notifyVideoDataArrived(picture.data(), 320, 240);
    });
    camera.start(40);
    const QString stream = QStringLiteral("%1_%2_2")
                               .arg(manager.CurrentCourse()->GetCourseKey())
                               .arg(teacher.GetQZUser()->GetUID());
    // The engine's retries as its log shows them.
    LogManager::InitInstance({LogManager::LOG_MAIN});
    auto failedRetries = [] { return testsupport::MainLogText().count(QStringLiteral("init rtmp is : 6")); };
    const int retriesBefore = failedRetries();
    testsupport::GuiPulse pulse;
    manager.onUserEnterRoomAvRoom(config);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return failedRetries() > retriesBefore; }, 20000))
        << "a retry while the server hangs";
    EXPECT_EQ(asked(), ELivePushState::Connecting);
    EXPECT_FALSE(shown.contains(ELivePushState::Publishing));

    nginx.Resume();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return asked() == ELivePushState::Publishing; }, 10000));
    EXPECT_LT(since.elapsed(), 10000);
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return QFileInfo(nginx.RecordPath(stream)).size() > 20000; }, 20000));
    EXPECT_EQ(shown.last(), ELivePushState::Publishing);

    manager.onUserLeaveRoomAvRoom();
    EXPECT_EQ(asked(), ELivePushState::Connecting);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsPushing(); }));
    manager.onUserEnterRoomAvRoom(config);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return asked() == ELivePushState::Publishing; }, 10000));
    EXPECT_EQ(shown.last(), ELivePushState::Publishing);
    manager.onUserLeaveRoomAvRoom();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsPushing(); }));
    EXPECT_LT(pulse.LongestGapMs(), 300) << "the GUI thread waited on the push";
    // Every change was raised once, in order.
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]) << i;
}

TEST(ClassStreamTest, SizeFollowsTheScreenAndTheAddressIsSigned)
{
    struct Case
    {
        int aspectWidth, aspectHeight, screenHeight, width, height;
    };
    const Case cases[] = {
        {640, 480, 1080, 960, 720},  {1280, 720, 1080, 1280, 720}, {640, 480, 700, 884, 664},
        {1280, 720, 700, 1180, 664}, {640, 480, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const classstream::Size size =
            classstream::ClassStreamSize(c.aspectWidth, c.aspectHeight, c.screenHeight);
        EXPECT_EQ(size.width, c.width) << c.aspectWidth << "x" << c.screenHeight;
        EXPECT_EQ(size.height, c.height) << c.aspectWidth << "x" << c.screenHeight;
    }
    const QString address = QStringLiteral("rtmp://push.test/live/123_456_2");
    EXPECT_EQ(classstream::SignAddress(address, QString(), 1700000000), address);
    // MD5 of "k3y" + "/live/123_456_2" + "1700000000".
    EXPECT_EQ(classstream::SignAddress(address, QStringLiteral("k3y"), 1700000000),
              address + QStringLiteral("?wsSecret=e09272adc2c303fe8ae4aa7de4b2fe36&wsTime=1700000000"));
}

// --- against the back-end stand-in ---

namespace {

// Each case in a profile of its own (the restart record, the course
// configuration file), against a stand-in of its own.
class StandInTest : public ClassManagerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.IsValid());
        // The hosts are read once, when the façade starts: settings first.
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        ClassManagerTest::SetUp();
    }

    // Made first, so the stand-in's data folder is inside it, and gone last.
    testsupport::PrivateHome home;
    testsupport::BackendProcess backend;
};

} // namespace

TEST_F(StandInTest, EnterOnALessonOpensTheSeedCourse)
{
    Member student(20001, "student1", backend.Token(QStringLiteral("student1")), 0);
    DataProvider::GetInstance()->SetUserSource(&student);
    const QJsonArray lessons = clienttest::FetchLessons();
    // The PDF class, the H5 lesson, the one-to-N class, the video class,
    // the lecture, the one-to-many video class and the one-to-four class.
    ASSERT_EQ(lessons.size(), 7);

    clienttest::EnterLesson(lessons.at(0).toObject());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return manager.HasRoomController(); }, 10000));
    EXPECT_EQ(Room()->courseId, 900001u);
    EXPECT_EQ(manager.EnterMode(), 3);

    // The room's end empties the restart record.
    EXPECT_FALSE(RestartRecord().isEmpty());
    Room()->Begin();
    Room()->Finish();
    EXPECT_FALSE(manager.HasRoomController());
    EXPECT_EQ(RestartRecord(), QString());
}

TEST_F(StandInTest, LatestRequestWinsWhileACourseIsBeingCreated)
{
    // student2 is neither member of this one-to-one course: its course
    // comes from the class information, so the creation waits for a reply.
    Member other(20002, "student2", backend.Token(QStringLiteral("student2")), 0);
    DataProvider::GetInstance()->SetUserSource(&other);
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 900001), false);
    ASSERT_TRUE(manager.IsCreatingCourse());
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700005), false);
    manager.CreateClass(CourseJson("teacher_style1_open.json", 700006), false);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return manager.HasRoomController(); }, 10000));
    EXPECT_FALSE(manager.IsCreatingCourse());
    ASSERT_EQ(g_libraries[0].made.size(), 1);
    EXPECT_EQ(Room()->courseId, 700006u);

    // A lookup that fails still ends the creation.
    manager.CreateClass(CourseJson("teacher_style0_1v1.json", 900002), true);
    Room()->Finish();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !manager.IsCreatingCourse(); }, 10000));
    EXPECT_FALSE(manager.HasRoomController());
}

TEST_F(StandInTest, CourseConfigurationKeepsOnlyTheLatestReply)
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    QDir().mkpath(base + "/config");
    QFile defaults(CServiceCourseMgr::DefaultConfigFilePath());
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"res":{"tool_sets":{"normalclass":{"student":{"pen":0,"undo":2}}}}})");
    defaults.close();

    CServiceCourseMgr service;
    ToolSet tools;
    service.GetToolSet(false, false, tools);
    EXPECT_TRUE(service.IsToolSetLoaded());
    EXPECT_FALSE(tools.pen);
    EXPECT_TRUE(tools.undo);
    EXPECT_FALSE(QFile::exists(CServiceCourseMgr::ConfigFilePath()));

    Member teacher(10001, "teacher1", backend.Token(QStringLiteral("teacher1")), 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    service.RequestCourseConfig();
    ASSERT_TRUE(
        testsupport::WaitFor([]() { return QFile::exists(CServiceCourseMgr::ConfigFilePath()); }, 10000));
    service.GetToolSet(false, false, tools);
    EXPECT_TRUE(tools.pen);
    EXPECT_FALSE(tools.undo);
    service.GetToolSet(true, false, tools);
    EXPECT_FALSE(tools.rectangle);

    // An older request's reply, an empty body and a body without "res"
    // change nothing.
    const QByteArray allOff = R"({"res":{"tool_sets":{"normalclass":{"student":{}}}}})";
    service.slotNetworkResponse(11, 0, allOff, QStringLiteral("11_1"));
    service.slotNetworkResponse(11, 0, QByteArray(), service.RequestKey());
    service.slotNetworkResponse(11, 0, R"({"code":1})", service.RequestKey());
    service.GetToolSet(false, false, tools);
    EXPECT_TRUE(tools.pen);

    // The latest: a tool set without tool keys turns them off; a missing
    // tool set keeps its values. The file is replaced whole: a reader that
    // opened it before still reads the earlier reply entire.
    QFile reader(CServiceCourseMgr::ConfigFilePath());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    service.slotNetworkResponse(11, 0, allOff, service.RequestKey());
    // Written on the disk writer's thread, not the interface's.
    ASSERT_TRUE(diskqueue::Drain(10000));
    const QByteArray earlier = reader.readAll();
    EXPECT_TRUE(QJsonDocument::fromJson(earlier).object().contains("res")) << earlier.toStdString();
    EXPECT_NE(earlier, allOff);
    QFile stored(CServiceCourseMgr::ConfigFilePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), allOff);
    service.GetToolSet(false, false, tools);
    EXPECT_FALSE(tools.pen);
    EXPECT_FALSE(tools.word);
    service.GetToolSet(false, true, tools);
    EXPECT_TRUE(tools.pen);
}

TEST(CourseConfiguration, ADamagedKeptFileIsSaid)
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    QDir().mkpath(base + "/config");
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const std::pair<QByteArray, const char*> cases[] = {
        {"[1, 2]", "it holds an array, not an object"},
        {"{\"res\":", "not JSON"},
        {"{\"code\":1}", "it has no \"res\" object"},
    };
    QStringList toasts;
    QObject context;
    QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::ShowToastMessageSignal, &context,
                     [&toasts](const QString& text, int) { toasts.append(text); });
    for (const auto& [body, said] : cases) {
        QFile kept(CServiceCourseMgr::ConfigFilePath());
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(body);
        kept.close();
        toasts.clear();
        CServiceCourseMgr service;
        // The user is told too, once the caller's windows listen.
        EXPECT_TRUE(toasts.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(toasts, QStringList{"#COURSE_CONFIG_DAMAGED_TIP"}) << body.toStdString();
        LogManager::Flush();
        QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("course configuration file %1 is damaged: %2")
                                      .arg(CServiceCourseMgr::ConfigFilePath(), QLatin1String(said))))
            << body.toStdString() << "\n"
            << text.right(1500).toStdString();
    }
    // A sound file says nothing.
    QFile kept(CServiceCourseMgr::ConfigFilePath());
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write("{\"res\": {}}");
    kept.close();
    toasts.clear();
    {
        CServiceCourseMgr service;
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
    LogManager::UninitInstance();
    QFile::remove(CServiceCourseMgr::ConfigFilePath());
}

TEST_F(ClassManagerTest, EnterFromResponseRestartsByKindAndCode)
{
    QStringList toasts;
    QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::ShowToastMessageSignal, &manager,
                     [&toasts](const QString& text, int) { toasts.append(text); });
    const QJsonObject data =
        QJsonDocument::fromJson(CourseJson("teacher_style0_1v1.json", 700007).toUtf8()).object();
    auto reply = [&data](const QJsonValue& code, bool withData) {
        QJsonObject res;
        if (withData) {
            res.insert("data", data);
        }
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"code", code}, {"res", res}}).toJson());
    };
    struct Case
    {
        int kind;
        QString reply;
        bool restarts;
        const char* toasts;
    };
    const Case cases[] = {
        {101, reply(1, true), true, "#SWITCH_H5BOOK_TIP"},
        {101, reply(20000, true), false, "#SWITCH_H5BOOK_TIP,#SWITCH_ERROR_TIP"},
        {101, reply(5, true), false, "#SWITCH_H5BOOK_TIP"},
        {100, reply(7, true), true, "#SWITCH_H5BOOK_TIP"},
        {104, reply(0, true), true, "#SWITCH_H5BOOK_TIP"},
        {104, reply(1, false), false, "#SWITCH_H5BOOK_TIP"},
        {104, reply("x", true), false, "#SWITCH_H5BOOK_TIP"},
        {104, QStringLiteral("[1]"), false, "#SWITCH_H5BOOK_TIP"},
    };
    CServiceCourseMgr service;
    service.SetClassManager(&manager);
    for (const Case& c : cases) {
        toasts.clear();
        const int made = g_libraries[0].made.size();
        service.EnterClassRoomFromResponse(c.reply, c.kind);
        // The restart runs after the caller has returned.
        EXPECT_EQ(g_libraries[0].made.size(), made);
        QCoreApplication::processEvents();
        EXPECT_EQ(g_libraries[0].made.size(), made + (c.restarts ? 1 : 0)) << c.kind << c.reply.toStdString();
        EXPECT_EQ(toasts.join(','), QString::fromLatin1(c.toasts)) << c.kind;
        if (manager.HasRoomController()) {
            Room()->Finish();
        }
    }
}

// The in-room course switch of the student client: a lesson the stand-in
// refuses shows the error and opens nothing.
TEST_F(StandInTest, InRoomSwitchToARefusedLessonToastsTheError)
{
    DataProvider::GetInstance()->SetStudyCenter(true);
    Member student(20001, "student1", backend.Token(QStringLiteral("student1")), 0);
    DataProvider::GetInstance()->SetUserSource(&student);
    QStringList toasts;
    QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::ShowToastMessageSignal, &manager,
                     [&toasts](const QString& text, int) { toasts.append(text); });
    CServiceCourseMgr service;
    service.SetClassManager(&manager);
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    service.RequestEnterClass(424242, 1, now); // no such lesson
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !toasts.isEmpty(); }, 15000));
    EXPECT_EQ(toasts, QStringList{"#SWITCH_ERROR_TIP"});
    EXPECT_FALSE(manager.HasRoomController());
    EXPECT_FALSE(manager.IsCreatingCourse());
}

namespace {

class RecordingCourseService : public IServiceCourseMgr
{
public:
    void RequestCourseConfig() override {}
    bool IsToolSetLoaded() override { return false; }
    void GetToolSet(bool, bool, ToolSet&) override {}
    void ReStartRoom(const QString&) override {}
    void EnterClassRoomFromResponse(const QString& reply, int requestKind) override
    {
        replies.append(reply);
        kinds.append(requestKind);
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    }
    void RequestEnterClass(qint64, long, qint64) override {}

    QStringList replies;
    QList<int> kinds;
    bool onGuiThread = true;
};

} // namespace

TEST_F(StandInTest, TeacherChangeRestartsTheOpenCourseOnly)
{
    QFile file(RecordPath("teacher_style0_1v1.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    json.insert("id", 900001);
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    ASSERT_TRUE(course->ParseEnterClassJson(json));
    const quint64 key = course->GetCourseKey();

    RecordingCourseService service;
    MainFrame frame(1.0, QPoint(0, 0), MainFrameParts::Defaults());
    const TeacherChangeRestart restart(frame.ContentStack(), &service);
    QWidget roomWindow;
    DataProvider::GetInstance()->SetRoomWidget(&roomWindow);
    Member student(20001, "student1", backend.Token(QStringLiteral("student1")), 0);
    DataProvider::GetInstance()->SetUserSource(&student);

    // "cid" as text and as a number both name the open course.
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": \"%1\"}").arg(key));
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": %1}").arg(key));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return service.replies.size() == 2; }, 10000));
    EXPECT_EQ(service.kinds, (QList<int>{104, 104}));
    EXPECT_TRUE(service.onGuiThread);
    EXPECT_TRUE(service.replies.first().contains("\"code\":1"));

    // Another course, another type, no room window or a teacher: nothing.
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": %1}").arg(key + 1));
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(12, QStringLiteral("{\"cid\": %1}").arg(key));
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("[1]"));
    Member teacher(10001, "teacher1", backend.Token(QStringLiteral("teacher1")), 1);
    DataProvider::GetInstance()->SetUserSource(&teacher);
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": %1}").arg(key));
    DataProvider::GetInstance()->SetUserSource(&student);
    DataProvider::GetInstance()->SetRoomWidget(nullptr);
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": %1}").arg(key));
    // A reply to any of them would have come by the time this one does.
    DataProvider::GetInstance()->SetRoomWidget(&roomWindow);
    emit frame.ContentStack()->emitOnCourseSubscribeMsg(13, QStringLiteral("{\"cid\": %1}").arg(key));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return service.replies.size() == 3; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.replies.size(), 3);
    DataProvider::GetInstance()->SetRoomWidget(nullptr);
}

TEST(ClassSideServices, DefaultRoomFeaturesAndTheSuppressionCommand)
{
    CQZRoomDefault room;
    QString features = QStringLiteral("old;");
    EXPECT_TRUE(room.GetFeatures(features));
    EXPECT_EQ(features,
              QStringLiteral("changebook;video_zoomout;1v1h5book;1v1_video_wall;sdkswitch;sdkswitch;"
                             "1v1h5star;cc_control_room_change_book;1v1_2020_platfrom;support_new_qzp;"));

    // No relay service: two failed attempts, no hang.
    const QString name = QStringLiteral("suppression-%1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(assistant::NotifyServiceAssistantSuppression(true, name, 1000));

    QLocalServer server;
    ASSERT_TRUE(server.listen(name));
    EXPECT_TRUE(assistant::NotifyServiceAssistantSuppression(false, name, 1000));
    ASSERT_TRUE(server.waitForNewConnection(testsupport::Patience(1000)));
    QLocalSocket* peer = server.nextPendingConnection();
    QByteArray received;
    ASSERT_TRUE(testsupport::WaitFor([&]() {
        received += peer->readAll();
        return received.endsWith('|');
    }));
    EXPECT_EQ(received, QByteArray(R"({"command":"assistant_notification_suppression","enabled":false}|)"));
}
