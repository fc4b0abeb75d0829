#include "ServiceQZRoom.h"

#include "MediaThreadRegistry.h"
#include "RoomRetirement.h"
#include "RoomSinkParts.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>
#include <utility>

namespace {

const QString kModule = QStringLiteral("QZRoom");
const QString kMediaNull = QStringLiteral("media_manager_ null");
const QString kSinkNull = QStringLiteral("sink_manager_ null");
const QString kTestNull = QStringLiteral("pMediaManagerTest null");
const QString kNoEngine = QStringLiteral("Failed[NoMediaEngine]");

void Line(const char* op, const QString& text)
{
    LogManager::WriteQZClientLog(kModule, QStringLiteral("ServiceQZRoom::") + QLatin1String(op), text);
}

void Info(const char* op, const QString& text = QString())
{
    Line(op, QStringLiteral("[Info] %1").arg(text));
}

QString B(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString N(quint64 value)
{
    return QString::number(value);
}

QString Hex(QZWindowHandle window)
{
    return QString::number(window, 16);
}

QString Address(const void* object)
{
    return QString::number(static_cast<qint32>(reinterpret_cast<quintptr>(object)));
}

// Sizes rounded toward zero to a multiple of 4, as the encoders want them.
int Down4(int value)
{
    return value - value % 4;
}

std::mutex g_screenFactsLock;
QSharedPointer<IScreenFacts> g_screenFacts;

} // namespace

#define MEDIA_OR(op, result)                                                                                 \
    if (media_manager_ == nullptr) {                                                                         \
        Info(op, kMediaNull);                                                                                \
        return result;                                                                                       \
    }
#define SINK_OR(op, result)                                                                                  \
    if (sink_manager_ == nullptr) {                                                                          \
        Info(op, kSinkNull);                                                                                 \
        return result;                                                                                       \
    }
#define TEST_OR(op, result)                                                                                  \
    IRoomMediaManagerTest* test = TestMediaManager();                                                        \
    if (test == nullptr) {                                                                                   \
        Info(op, kTestNull);                                                                                 \
        return result;                                                                                       \
    }

IServiceQZRoom* CreateServiceQZRoom()
{
    return new ServiceQZRoom;
}

bool FinishRoomEnds(int timeoutMs)
{
    return roomretire::Finish(timeoutMs);
}

QThread* RoomEndsThread()
{
    return roomretire::Thread();
}

bool QueueRoomEnd(const QString& name, std::function<void()> fn)
{
    return roomretire::Queue(name, std::move(fn));
}

bool RoomEndsIdle()
{
    return roomretire::Idle();
}

void SetRoomScreenFacts(QSharedPointer<IScreenFacts> facts)
{
    std::lock_guard<std::mutex> g(g_screenFactsLock);
    g_screenFacts = std::move(facts);
}

QSharedPointer<IScreenFacts> ServiceQZRoom::ScreenFacts()
{
    std::lock_guard<std::mutex> g(g_screenFactsLock);
    return g_screenFacts;
}

ServiceQZRoom::ServiceQZRoom()
    : users_(std::make_shared<RoomPart<IServiceQZRoomUsersCtrl2>::Slot>(RoomSinkParts::Absent().users)),
      hands_(std::make_shared<RoomPart<IServiceQZRoomHandsCtrl>::Slot>(RoomSinkParts::Absent().hands)),
      text_(std::make_shared<RoomPart<IServiceQZRoomTextCtrl>::Slot>(RoomSinkParts::Absent().text)),
      subclass_text_(std::make_shared<RoomPart<IServiceQZSubClassRoomTextCtrl>::Slot>(
          RoomSinkParts::Absent().subClassText)),
      board_(std::make_shared<RoomPart<IServiceQZRoomWBControl>::Slot>(RoomSinkParts::Absent().board))
{
    Info("ServiceQZRoom");
}

ServiceQZRoom::~ServiceQZRoom()
{
    Line("~ServiceQZRoom", QStringLiteral("will ~ServiceQZRoom [%1]").arg(Address(this)));
    UninitQZRoom();
    Info("~ServiceQZRoom", QStringLiteral("already ~ServiceQZRoom"));
    screen_sharing_.reset();
    courseware_recording_.reset();
    window_record_.reset();
}

IRoomMediaManagerTest* ServiceQZRoom::TestMediaManager() const
{
    return media_manager_ != nullptr ? media_manager_->AsTest() : nullptr;
}

void ServiceQZRoom::AttachSinkParts(IRoomSinkManager* sink)
{
    if (sink == nullptr) {
        users_->Detach();
        hands_->Detach();
        text_->Detach();
        subclass_text_->Detach();
        board_->Detach();
        // No handle reaches them now.
        sink_parts_.reset();
        return;
    }
    sink_parts_ = std::make_unique<RoomSinkParts>(sink);
    users_->Attach(&sink_parts_->users);
    hands_->Attach(&sink_parts_->hands);
    text_->Attach(&sink_parts_->text);
    subclass_text_->Attach(&sink_parts_->subClassText);
    board_->Attach(&sink_parts_->board);
}

// ---------------------------------------------------------------- lifecycle

void ServiceQZRoom::InitQZRoom(const IQZUser* lpUser, const IQZCourse* lpCourse, const IQZRoom* lpRoom)
{
    Line("InitQZRoom", QStringLiteral("init qz room [%1]").arg(Address(this)));
    if (b_init_qzroom_) {
        Info("InitQZRoom", QStringLiteral("b_init_qzroom_ true"));
        return;
    }
    if (lpUser == nullptr || lpCourse == nullptr || lpRoom == nullptr) {
        auto mark = [](const void* p) { return p == nullptr ? QStringLiteral("0") : QStringLiteral("1"); };
        Info("InitQZRoom", QStringLiteral("lpUser=%1 null, lpCourse=%2 null, lpRoom=%3 null")
                               .arg(mark(lpUser), mark(lpCourse), mark(lpRoom)));
        return;
    }
    course_key_ = lpCourse->GetCourseKey();
    // The media manager takes the course thread from the registry when it
    // is made, so the thread comes first.
    MediaThreadRegistry::GetInstance().CreateThread(course_key_);
    course_thread_held_ = true;
    // One engine serves the process: this room's steps on its new course
    // thread come after the end of a room still going (a retest right after
    // a close), waited for there, not here. The input worker does the same
    // for the decoration models.
    if (!roomretire::Idle() && MediaThreadRegistry::GetInstance().HolderCount(course_key_) == 1) {
        if (const QSharedPointer<ThreadTask> thread =
                MediaThreadRegistry::GetInstance().GetThread(course_key_)) {
            const quint64 before = roomretire::Ticket();
            thread->AddTask(QStringLiteral("AfterTheLastRoomsEnd"), [before] {
                if (!roomretire::FinishUpTo(before, roomretire::kEndsBeforeWaitMs)) {
                    Info("InitQZRoom", QStringLiteral("the last room's end still runs after %1 ms")
                                           .arg(roomretire::kEndsBeforeWaitMs));
                }
            });
        }
    }

    const RoomKind kind =
        RoomKindOf(lpCourse->GetCourseStyle(), [lpCourse] { return lpCourse->IsDemoClassRoom(); });
    RoomFactories& factories = RoomFactories::Instance();
    RoomFactories::MediaFactory makeMedia = factories.Media(kind);
    RoomFactories::SinkFactory makeSink = factories.Sink(kind);
    if (!makeMedia || !makeSink) {
        Info("InitQZRoom",
             QStringLiteral("room kind %1 not available").arg(QLatin1String(RoomKindName(kind))));
    }
    media_manager_ = makeMedia ? makeMedia(lpUser, lpCourse) : nullptr;
    sink_manager_ = makeSink ? makeSink(lpUser, lpCourse, lpRoom) : nullptr;
    if (media_manager_ != nullptr) {
        media_manager_->InitQZRoom(sink_manager_);
    }
    if (sink_manager_ != nullptr) {
        sink_manager_->InitQZRoom(media_manager_);
    }
    AttachSinkParts(sink_manager_);
    b_init_qzroom_ = true;

    auto makeCapture = [&](CaptureKind which) {
        RoomFactories::CaptureFactory make = factories.Capture(which);
        QSharedPointer<ICaptureSource> source = make ? make() : QSharedPointer<ICaptureSource>();
        if (source) {
            source->SetMediaManager(media_manager_);
            // A grab in progress at the close ends on the room ends' thread,
            // before this room's media manager goes there.
            source->SetEndLine([](std::function<void()> end) {
                QCoreApplication* app = QCoreApplication::instance();
                return app != nullptr && QThread::currentThread() == app->thread() &&
                       roomretire::Queue(QStringLiteral("CaptureEnd"), std::move(end));
            });
        }
        return source;
    };
    screen_sharing_ = makeCapture(CaptureKind::ScreenSharing);
    courseware_recording_ = makeCapture(CaptureKind::CourseWareRecording);
    window_record_ = makeCapture(CaptureKind::WindowRecord);
}

void ServiceQZRoom::UninitQZRoom()
{
    if (!b_init_qzroom_) {
        return;
    }
    b_init_qzroom_ = false;
    StopRecordPlayBack();
    screen_sharing_.reset();
    window_record_.reset();
    courseware_recording_.reset();
    Info("UninitQZRoom", QStringLiteral("[leave class]UninitQZRoom start"));

    // No handle reaches the sink from here on: it is wound down and deleted
    // below, perhaps on another thread.
    AttachSinkParts(nullptr);
    IRoomSinkManager* sink = std::exchange(sink_manager_, nullptr);
    IRoomMediaManager* media = std::exchange(media_manager_, nullptr);
    // A room made for the same course from here on gets a thread of its
    // own; this one's ends after the managers' last steps.
    QSharedPointer<ThreadTask> courseThread;
    if (course_thread_held_) {
        courseThread = MediaThreadRegistry::GetInstance().WithdrawThread(course_key_);
        course_thread_held_ = false;
    }
    course_key_ = 0;
    if (sink != nullptr) {
        sink->LeaveOwnerThread();
    }
    if (media != nullptr) {
        media->LeaveOwnerThread();
    }
    // The sink and the media side are wound down while the course thread
    // still runs: their last tasks (a sink handler waiting on the media
    // thread, the media manager leaving the AV room there) can finish
    // instead of waiting out their time-outs on a stopped thread.
    auto wind = [sink, media, courseThread]() mutable {
        if (sink != nullptr) {
            sink->UninitQZRoom();
        }
        Info("UninitQZRoom", QStringLiteral("UninitQZRoom-1"));
        if (media != nullptr) {
            media->UninitQZRoom();
        }
        Info("UninitQZRoom", QStringLiteral("UninitQZRoom-2"));
        if (courseThread) {
            courseThread->StopAndJoin();
            courseThread.reset();
        }
        Info("UninitQZRoom", QStringLiteral("UninitQZRoom-3"));
        delete sink;
        Info("UninitQZRoom", QStringLiteral("UninitQZRoom-4"));
        delete media;
        Info("UninitQZRoom", QStringLiteral("[leave class]UninitQZRoom finished"));
    };
    // Each of those steps waits on another thread (the engine's leave,
    // logout and unload, the joins): on the interface thread they go to
    // the room ends' thread, and the window closes meanwhile.
    QCoreApplication* app = QCoreApplication::instance();
    QThread* ends =
        app != nullptr && QThread::currentThread() == app->thread() ? roomretire::Thread() : nullptr;
    QObject* sinkObject = dynamic_cast<QObject*>(sink);
    QObject* mediaObject = dynamic_cast<QObject*>(media);
    const auto movable = [](const QObject* object) {
        return object == nullptr ||
               (object->thread() == QThread::currentThread() && object->parent() == nullptr);
    };
    if (ends != nullptr && movable(sinkObject) && movable(mediaObject)) {
        // Their timers and queued calls go with them.
        for (QObject* object : {sinkObject, mediaObject}) {
            if (object != nullptr) {
                object->moveToThread(ends);
            }
        }
        if (roomretire::Queue(QStringLiteral("UninitQZRoom"), wind)) {
            Info("UninitQZRoom", QStringLiteral("[leave class]the rest on the room ends' thread"));
            return;
        }
    }
    wind();
}

void ServiceQZRoom::EnterQZRoom()
{
    Info("EnterQZRoom");
    SINK_OR("EnterQZRoom", );
    sink_manager_->EnterQZRoom();
}

void ServiceQZRoom::LeaveQZRoom()
{
    Info("LeaveQZRoom", QStringLiteral("[leave class]3-leave qz room"));
    SINK_OR("LeaveQZRoom", );
    sink_manager_->LeaveQZRoom();
}

// ---------------------------------------------------------------- video

void ServiceQZRoom::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    Line("SetPreviewWnd", QStringLiteral("(uid=%1, hWnd=0x%2)").arg(N(uid), Hex(hWnd)));
    MEDIA_OR("SetPreviewWnd", );
    media_manager_->Video().SetPreviewWnd(uid, hWnd);
}

QZWindowHandle ServiceQZRoom::GetPreviewWnd(USERID uid)
{
    Line("GetPreviewWnd", QStringLiteral("(uid=%1)").arg(N(uid)));
    MEDIA_OR("GetPreviewWnd", 0);
    return media_manager_->Video().GetPreviewWnd(uid);
}

void ServiceQZRoom::StartVideo(bool bPublishVideo)
{
    Line("StartVideo", QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    MEDIA_OR("StartVideo", );
    media_manager_->Video().StartVideo(bPublishVideo);
}

void ServiceQZRoom::StopVideo()
{
    Info("StopVideo");
    MEDIA_OR("StopVideo", );
    media_manager_->Video().StopVideo();
}

void ServiceQZRoom::PublishVideo(bool bPublishVideo)
{
    Line("PublishVideo", QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    MEDIA_OR("PublishVideo", );
    media_manager_->Video().PublishVideo(bPublishVideo);
}

void ServiceQZRoom::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    Line("SubscribeVideo", QStringLiteral("(%1, 0x%2, %3)").arg(N(uid), Hex(hWnd), B(subscribe)));
    MEDIA_OR("SubscribeVideo", );
    media_manager_->Video().SubscribeVideo(uid, hWnd, subscribe);
}

void ServiceQZRoom::GetVideoDeviceList(QZDeviceList* list)
{
    Info("GetVideoDeviceList");
    MEDIA_OR("GetVideoDeviceList", );
    media_manager_->Devices().GetVideoDeviceList(list);
}

void ServiceQZRoom::SetVideoDevice(DEVICEID devid)
{
    Line("SetVideoDevice", QStringLiteral("(devid=%1)").arg(N(devid)));
    MEDIA_OR("SetVideoDevice", );
    media_manager_->Devices().SetVideoDevice(devid);
}

DEVICEID ServiceQZRoom::GetVideoDevice()
{
    Info("GetVideoDevice");
    MEDIA_OR("GetVideoDevice", 0);
    return media_manager_->Devices().GetVideoDevice();
}

void ServiceQZRoom::ResetEncodeResolution(USERID uID, QZWindowHandle hWnd, int nWidth, int nHeight)
{
    Line("ResetEncodeResolution",
         QStringLiteral("uID=%1, hWnd=%2, nWidth=%3, nHeight=%4")
             .arg(N(uID), Hex(hWnd), QString::number(nWidth), QString::number(nHeight)));
    MEDIA_OR("ResetEncodeResolution", );
    media_manager_->Video().ResetEncodeResolution(uID, hWnd, nWidth, nHeight);
}

bool ServiceQZRoom::IsVideoPublished()
{
    MEDIA_OR("IsVideoPublished", false);
    const bool published = media_manager_->Video().IsVideoPublished();
    Line("IsVideoPublished", QStringLiteral("IsVideoPublished = %1").arg(B(published)));
    return published;
}

bool ServiceQZRoom::IsVideoStreamStarted(USERID uid)
{
    MEDIA_OR("IsVideoStreamStarted", false);
    const bool started = media_manager_->Video().IsVideoStreamStarted(uid);
    Line("IsVideoStreamStarted", QStringLiteral("(%1) = %2").arg(N(uid), B(started)));
    return started;
}

void ServiceQZRoom::ChangeMirrorMode(bool mirror)
{
    MEDIA_OR("ChangeMirrorMode", );
    media_manager_->Video().EnableMirrorMode(mirror);
}

void ServiceQZRoom::RaiseDeviceDetectPage()
{
    MEDIA_OR("RaiseDeviceDetectPage", );
    media_manager_->Devices().RaiseDeviceDetectPage();
}

// ---------------------------------------------------------------- room level

void ServiceQZRoom::StartCaptureScreen() {}

void ServiceQZRoom::StopCaptureScreen() {}

void ServiceQZRoom::ResponseSwitchAVSDK(EAVSDKType engine)
{
    Info("ResponseSwitchAVSDK");
    SINK_OR("ResponseSwitchAVSDK", );
    sink_manager_->ResponseSwitchAVSDK(engine);
}

void ServiceQZRoom::RequestSwitchAVSDK(EAVSDKType engine)
{
    Info("RequestSwitchAVSDK");
    SINK_OR("RequestSwitchAVSDK", );
    sink_manager_->RequestSwitchAVSDK(engine);
}

void ServiceQZRoom::ReconnectAVSDK()
{
    Info("ReconnectAVSDK");
    MEDIA_OR("ReconnectAVSDK", );
    media_manager_->ReconnectAVSDK();
}

EAVSDKType ServiceQZRoom::GetCurrentSDK()
{
    // Asked outside the initialised time too (a room window closing): no
    // engine then.
    return media_manager_ != nullptr ? media_manager_->GetCurrentSDK() : SDK_NONE;
}

void ServiceQZRoom::SendMsg(int n, const QString& first, const QString& second)
{
    Info("SendMsg");
    if (media_manager_ == nullptr) {
        return;
    }
    media_manager_->SendMsg(n, first, second);
}

void ServiceQZRoom::EnableFaceBeauty(bool enable)
{
    Info("EnableFaceBeauty");
    MEDIA_OR("EnableFaceBeauty", );
    media_manager_->Video().EnableFaceBeauty(enable);
}

void ServiceQZRoom::EnableMirrorMode(bool enable)
{
    Line("EnableMirrorMode", QStringLiteral("(%1)").arg(B(enable)));
    MEDIA_OR("EnableMirrorMode", );
    media_manager_->Video().EnableMirrorMode(enable);
}

void ServiceQZRoom::SetSwitchMode(ESDKSwitchMode mode)
{
    Info("SetSwitchMode");
    MEDIA_OR("SetSwitchMode", );
    media_manager_->SetSwitchMode(mode);
}

void ServiceQZRoom::GetSDKVersion(QString& version)
{
    Info("GetSDKVersion");
    MEDIA_OR("GetSDKVersion", );
    media_manager_->GetSDKVersion(version);
}

void ServiceQZRoom::updateVirtualBackground(const QString& imagePath)
{
    Info("updateVirtualBackground", QStringLiteral("begine updateVirtualBackground"));
    MEDIA_OR("updateVirtualBackground", );
    media_manager_->Video().updateVirtualBackground(imagePath);
}

void ServiceQZRoom::updateBeautyValue(int type, float value)
{
    Info("updateBeautyValue", QStringLiteral("begine updateBeautyValue"));
    MEDIA_OR("updateBeautyValue", );
    media_manager_->Video().updateBeautyValue(type, value);
}

void ServiceQZRoom::updateThirdVirtualBackground(bool enable, const QString& imagePath)
{
    Info("updateThirdVirtualBackground", QStringLiteral("begine updateThirdVirtualBackground"));
    MEDIA_OR("updateThirdVirtualBackground", );
    media_manager_->Video().updateThirdVirtualBackground(enable, imagePath);
}

void ServiceQZRoom::CloseRoomDeviceDetect()
{
    if (media_manager_ != nullptr) {
        media_manager_->Devices().CloseRoomDeviceDetect();
    }
}

// ---------------------------------------------------------------- audio

void ServiceQZRoom::GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list)
{
    Line("GetAudioDeviceList", QStringLiteral("(dir=%1)").arg(int(dir)));
    MEDIA_OR("GetAudioDeviceList", );
    media_manager_->Devices().GetAudioDeviceList(dir, list);
}

void ServiceQZRoom::SetAudioDevice(EDeviceDirect dir, DEVICEID devid)
{
    Line("SetAudioDevice", QStringLiteral("(dir=%1,devid=%2)").arg(QString::number(int(dir)), N(devid)));
    MEDIA_OR("SetAudioDevice", );
    media_manager_->Devices().SetAudioDevice(dir, devid);
}

DEVICEID ServiceQZRoom::GetAudioDevice(EDeviceDirect dir)
{
    Line("GetAudioDevice", QStringLiteral("(dir=%1)").arg(int(dir)));
    MEDIA_OR("GetAudioDevice", 0);
    return media_manager_->Devices().GetAudioDevice(dir);
}

void ServiceQZRoom::SetVolume(EDeviceDirect dir, int nVol)
{
    Line("SetVolume", QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    MEDIA_OR("SetVolume", );
    media_manager_->Audio().SetVolume(dir, nVol);
}

int ServiceQZRoom::GetVolume(EDeviceDirect dir)
{
    MEDIA_OR("GetVolume", 0);
    return media_manager_->Audio().GetVolume(dir);
}

void ServiceQZRoom::SetMgrVolume(EDeviceDirect dir, int nVol)
{
    Line("SetMgrVolume", QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    MEDIA_OR("SetMgrVolume", );
    media_manager_->Audio().SetMgrVolume(dir, nVol);
}

int ServiceQZRoom::GetMgrVolume(EDeviceDirect dir)
{
    Info("GetMgrVolume", QStringLiteral("(dir=%1)").arg(int(dir)));
    MEDIA_OR("GetMgrVolume", 0);
    return media_manager_->Audio().GetMgrVolume(dir);
}

void ServiceQZRoom::SetMicEnhanceLevel(long lLevel)
{
    Line("SetMicEnhanceLevel", QStringLiteral("(lLevel=%1)").arg(lLevel));
    MEDIA_OR("SetMicEnhanceLevel", );
    media_manager_->Audio().SetMicEnhanceLevel(lLevel);
}

long ServiceQZRoom::GetMicEnhanceLevel()
{
    Info("GetMicEnhanceLevel");
    MEDIA_OR("GetMicEnhanceLevel", 0);
    return media_manager_->Audio().GetMicEnhanceLevel();
}

void ServiceQZRoom::RecordAudio(bool bRecord, const QString& lpwsPath, const QString& lpwsName)
{
    Line("RecordAudio",
         QStringLiteral("bRecord=%1, lpwsPath=%2, lpwsName=%3").arg(B(bRecord), lpwsPath, lpwsName));
    MEDIA_OR("RecordAudio", );
    if (bRecord && !Tools::IsExist(lpwsPath)) {
        Info("RecordAudio", QStringLiteral("bRecord null"));
        return;
    }
    media_manager_->Audio().RecordAudio(bRecord, lpwsPath, lpwsName);
}

void ServiceQZRoom::SetKaraokeSetup(bool enable, const QString& music, bool second)
{
    Info("SetKaraokeSetup");
    MEDIA_OR("SetKaraokeSetup", );
    media_manager_->Audio().SetKaraokeSetup(enable, music, second);
}

void ServiceQZRoom::ResetKaraoke()
{
    Info("ResetKaraoke");
    MEDIA_OR("ResetKaraoke", );
    media_manager_->Audio().ResetKaraoke();
}

void ServiceQZRoom::MuteUser(USERID uid, bool bEnable)
{
    Line("MuteUser", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    MEDIA_OR("MuteUser", );
    media_manager_->Audio().MuteUser(uid, bEnable);
}

void ServiceQZRoom::StartAudio(bool bEnable, bool bPublish)
{
    Line("StartAudio", QStringLiteral("(bEnable=%1,bPublish=%2)").arg(B(bEnable), B(bPublish)));
    MEDIA_OR("StartAudio", );
    media_manager_->Audio().StartAudio(bEnable, bPublish);
}

void ServiceQZRoom::PublishAudio(bool bEnable)
{
    Line("PublishAudio", QStringLiteral("(bEnable=%1)").arg(B(bEnable)));
    MEDIA_OR("PublishAudio", );
    media_manager_->Audio().PublishAudio(bEnable);
}

void ServiceQZRoom::ScribleAudio(USERID uid, bool bEnable)
{
    Info("ScribleAudio", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    MEDIA_OR("ScribleAudio", );
    media_manager_->Audio().ScribleAudio(uid, bEnable);
}

bool ServiceQZRoom::IsAudioPublished()
{
    Info("IsAudioPublished");
    MEDIA_OR("IsAudioPublished", false);
    return media_manager_->Audio().IsAudioPublished();
}

bool ServiceQZRoom::SetQZPlayerStatus(bool playing)
{
    Info("SetQZPlayerStatus");
    MEDIA_OR("SetQZPlayerStatus", false);
    return media_manager_->Audio().SetQZPlayerStatus(playing);
}

void ServiceQZRoom::SetEnableAiDeNoise(bool& enable)
{
    Info("SetEnableAiDeNoise");
    MEDIA_OR("SetEnableAiDeNoise", );
    media_manager_->Audio().SetEnableAiDeNoise(enable);
}

void ServiceQZRoom::SetEnableAiKrisp(bool& enable)
{
    Info("SetEnableAiKrisp");
    MEDIA_OR("SetEnableAiKrisp", );
    media_manager_->Audio().SetEnableAiKrisp(enable);
}

// ---------------------------------------------------------------- speech grading

void ServiceQZRoom::BeginSpeechGrading(const QString& lpwsInfo)
{
    Line("BeginSpeechGrading", QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    MEDIA_OR("BeginSpeechGrading", );
    media_manager_->Audio().BeginSpeechGrading(lpwsInfo);
}

void ServiceQZRoom::EndSpeechGrading(const QString& lpwsReason)
{
    Line("EndSpeechGrading", QStringLiteral("lpwsReason=%1").arg(lpwsReason));
    MEDIA_OR("EndSpeechGrading", );
    media_manager_->Audio().EndSpeechGrading(lpwsReason);
}

void ServiceQZRoom::StarPlayAudioFile(const QString& lpwsInfo)
{
    Line("StarPlayAudioFile", QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    MEDIA_OR("StarPlayAudioFile", );
    media_manager_->Audio().StarPlayAudioFile(lpwsInfo);
}

void ServiceQZRoom::StopPlayAudioFile()
{
    Info("StopPlayAudioFile");
    MEDIA_OR("StopPlayAudioFile", );
    media_manager_->Audio().StopPlayAudioFile();
}

void ServiceQZRoom::StarPlayAudioUrl(const QString& url)
{
    Info("StarPlayAudioUrl");
    MEDIA_OR("StarPlayAudioUrl", );
    media_manager_->Audio().StarPlayAudioUrl(url);
}

void ServiceQZRoom::StopPlayAudioUrl()
{
    Info("StopPlayAudioUrl");
    MEDIA_OR("StopPlayAudioUrl", );
    media_manager_->Audio().StopPlayAudioUrl();
}

// ---------------------------------------------------------------- network, whiteboard stream

void ServiceQZRoom::StartRTTMonitor(quint32 interval)
{
    Info("StartRTTMonitor");
    MEDIA_OR("StartRTTMonitor", );
    media_manager_->Detection().StartRTTMonitor(interval);
}

void ServiceQZRoom::StopRTTMonitor()
{
    Info("StopRTTMonitor");
    MEDIA_OR("StopRTTMonitor", );
    media_manager_->Detection().StopRTTMonitor();
}

void ServiceQZRoom::OpenWBStreamSender(ESnapshotReason reason)
{
    Info("OpenWBStreamSender");
    if (media_manager_ == nullptr) {
        Info("OpenWBStreamSender", kMediaNull);
        Info("OpenWBStreamSender",
             QStringLiteral("OpenWBStreamSender(%1) Failed[NoMediaEngine]").arg(int(reason)));
        return;
    }
    media_manager_->Capture().OpenWBStreamSender(reason);
}

void ServiceQZRoom::CloseWBStreamSender()
{
    Info("CloseWBStreamSender");
    if (media_manager_ == nullptr) {
        Info("CloseWBStreamSender", kMediaNull);
        Info("CloseWBStreamSender", kNoEngine);
        return;
    }
    media_manager_->Capture().CloseWBStreamSender();
}

EWBSenderState ServiceQZRoom::GetSenderState()
{
    Info("GetSenderState");
    if (media_manager_ == nullptr) {
        Info("GetSenderState", kMediaNull);
        Info("GetSenderState", kNoEngine);
        return WB_SENDER_NO_MEDIA_MANAGER;
    }
    return media_manager_->Capture().GetSenderState();
}

void ServiceQZRoom::SendWBStream(IRingBuffer* frame, int size, int width, int height)
{
    if (media_manager_ == nullptr) {
        Info("SendWBStream", kMediaNull);
        Info("SendWBStream", kNoEngine);
        return;
    }
    media_manager_->Capture().SendWBStream(frame, size, width, height);
}

// ---------------------------------------------------------------- online state

void ServiceQZRoom::OnPingTest(bool)
{
    Info("OnPingTest");
}

void ServiceQZRoom::OnOnlineStateChanged(EOnlineState state)
{
    Line("OnOnlineStateChanged", QStringLiteral("eState=%1").arg(int(state)));
    SINK_OR("OnOnlineStateChanged", );
    sink_manager_->OnOnlineStateChanged(state);
}

void ServiceQZRoom::OnSubstituteNotify(quint32, const QString&)
{
    Info("OnSubstituteNotify");
}

// ---------------------------------------------------------------- detection

void ServiceQZRoom::StartAudioDetect()
{
    Info("StartAudioDetect");
    MEDIA_OR("StartAudioDetect", );
    media_manager_->Detection().StartAudioDetect();
}

void ServiceQZRoom::StopAudioDetect()
{
    Info("StopAudioDetect");
    MEDIA_OR("StopAudioDetect", );
    media_manager_->Detection().StopAudioDetect();
}

EISSTATE ServiceQZRoom::GetLocalCameraState()
{
    Info("GetLocalCameraState");
    return media_manager_ != nullptr ? media_manager_->GetLocalCameraState() : IS_STATE_UNKNOWN;
}

void ServiceQZRoom::IntelliSense()
{
    Info("IntelliSense");
    MEDIA_OR("IntelliSense", );
    media_manager_->IntelliSense();
}

// ---------------------------------------------------------------- device test

void ServiceQZRoom::SwitchToTestMode(bool on)
{
    IRoomMediaManagerTest* test = TestMediaManager();
    if (test == nullptr) {
        Info("SwitchToTestMode");
        return;
    }
    test->SwitchToTestMode(on);
}

void ServiceQZRoom::StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker)
{
    IRoomMediaManagerTest* test = TestMediaManager();
    if (test == nullptr) {
        Info("StartMicrophoneWizard");
        return;
    }
    test->StartMicrophoneWizard(mic, speaker);
}

void ServiceQZRoom::StopMicrophoneWizard()
{
    TEST_OR("StopMicrophoneWizard", );
    test->StopMicrophoneWizard();
}

void ServiceQZRoom::SetMicWizardEnhanceLevel(quint32 level)
{
    TEST_OR("SetMicWizardEnhanceLevel", );
    test->SetMicWizardEnhanceLevel(level);
}

void ServiceQZRoom::StartSpeakerWizard(DEVICEID speaker, const QString& soundFile)
{
    TEST_OR("StartSpeakerWizard", );
    test->StartSpeakerWizard(speaker, soundFile);
}

void ServiceQZRoom::StopSpeakerWizard()
{
    TEST_OR("StopSpeakerWizard", );
    test->StopSpeakerWizard();
}

void ServiceQZRoom::StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd)
{
    TEST_OR("StartCameraPreview", );
    test->StartCameraPreview(camera, hWnd);
}

void ServiceQZRoom::StopCameraPreview()
{
    TEST_OR("StopCameraPreview", );
    test->StopCameraPreview();
}

void ServiceQZRoom::StartAudioWizard(DEVICEID mic, DEVICEID speaker)
{
    TEST_OR("StartAudioWizard", );
    test->StartAudioWizard(mic, speaker);
}

void ServiceQZRoom::StopAudioWizard()
{
    TEST_OR("StopAudioWizard", );
    test->StopAudioWizard();
}

void ServiceQZRoom::StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd)
{
    TEST_OR("StartVideoWizard", );
    test->StartVideoWizard(camera, hWnd);
}

void ServiceQZRoom::StopVideoWizard()
{
    TEST_OR("StopVideoWizard", );
    test->StopVideoWizard();
}

void ServiceQZRoom::GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength)
{
    TEST_OR("GetRTTStatics", );
    test->GetRTTStatics(first, firstLength, second, secondLength);
}

void ServiceQZRoom::SetAutoTest(bool on)
{
    TEST_OR("SetAutoTest", );
    test->SetAutoTest(on);
}

void ServiceQZRoom::SetAutoTestLang(const QString& lang)
{
    TEST_OR("SetAutoTestLang", );
    test->SetAutoTestLang(lang);
}

void ServiceQZRoom::AsyncGetAudioDeviceList(EDeviceDirect side)
{
    TEST_OR("AsyncGetAudioDeviceList", );
    test->AsyncGetAudioDeviceList(side);
}

void ServiceQZRoom::AsyncGetVideoDeviceList()
{
    TEST_OR("AsyncGetVideoDeviceList", );
    test->AsyncGetVideoDeviceList();
}

// ---------------------------------------------------------------- decorations

bool ServiceQZRoom::RDC_ResetDecorations(const char* data)
{
    MEDIA_OR("RDC_ResetDecorations", false);
    return media_manager_->Video().RDC_ResetDecorations(data);
}

bool ServiceQZRoom::RDC_ClearAll()
{
    MEDIA_OR("RDC_ClearAll", false);
    return media_manager_->Video().RDC_ClearAll();
}

bool ServiceQZRoom::RegisterReInitDecoration(std::function<void()> callback)
{
    MEDIA_OR("RegisterReInitDecoration", false);
    return media_manager_->Video().RegisterReInitDecoration(std::move(callback));
}

// ---------------------------------------------------------------- captures

void ServiceQZRoom::SetCaptureSize(const int&, const int&)
{
    if (!screen_sharing_) {
        return;
    }
    QSharedPointer<SCaptureParam> param(new SCaptureParam);
    QSharedPointer<IScreenFacts> facts = ScreenFacts();
    param->winId = facts ? facts->DesktopWindow() : 0;
    int cw = 0;
    int ch = 0;
    if (facts && !facts->ClientSize(param->winId, cw, ch)) {
        cw = ch = 0;
    }
    const int style = media_manager_ != nullptr ? media_manager_->GetCourseStyle() : COURSE_STYLE_UNSET;
    if (style == 1) {
        const float ratio = facts ? facts->DevicePixelRatio() : 1.0f;
        param->w = param->dst_w = static_cast<int>(960.0f * ratio);
        param->h = param->dst_h = static_cast<int>(720.0f * ratio);
    } else {
        param->w = Down4(cw);
        param->h = Down4(ch);
        param->dst_w = 1280;
        param->dst_h = 720;
    }
    param->cursor = 1;
    param->fps = 5;
    screen_sharing_->setCaptureParam(param);
}

void ServiceQZRoom::StartScreenSharing()
{
    if (screen_sharing_) {
        screen_sharing_->Start();
    }
}

void ServiceQZRoom::StopScreenSharing()
{
    if (screen_sharing_) {
        screen_sharing_->Stop();
    }
}

void ServiceQZRoom::SwitchScreenSharing(const EAVSDKType&) {}

ICaptureExtendVideoSource* ServiceQZRoom::getCaptureVideoSource()
{
    return screen_sharing_ ? screen_sharing_->VideoSource() : nullptr;
}

void ServiceQZRoom::setCaptureRender(ICaptureRender* render)
{
    if (!screen_sharing_) {
        return;
    }
    screen_sharing_->SetFrameCallback([render](QSharedPointer<SVideoFrame> frame) {
        if (render != nullptr) {
            render->OnCaptureFrame(frame);
        }
    });
}

void ServiceQZRoom::SetCaptureRect(const QZWindowHandle& window, const int& x, const int& y, const int& w,
                                   const int& h, const int& dst_w, const int& dst_h)
{
    if (!courseware_recording_) {
        return;
    }
    QSharedPointer<SCaptureParam> param(new SCaptureParam);
    param->winId = window;
    param->x = x;
    param->y = y;
    param->w = w;
    param->h = h;
    param->dst_w = dst_w;
    param->dst_h = dst_h;
    param->cursor = 0;
    param->fps = 4;
    courseware_recording_->setCaptureParam(param);
}

void ServiceQZRoom::StartRecordPlayBack()
{
    if (courseware_recording_) {
        courseware_recording_->Start();
    }
}

void ServiceQZRoom::StopRecordPlayBack()
{
    if (courseware_recording_) {
        courseware_recording_->Stop();
    }
}

void ServiceQZRoom::StartScreenShot(QZWindowHandle window, std::string path, const int& left, const int& top,
                                    const int& right, const int& bottom)
{
    if (media_manager_ != nullptr) {
        media_manager_->Capture().StartScreenShot(window, path, left, top, right, bottom);
    }
}

void ServiceQZRoom::StopScreenShot()
{
    if (media_manager_ != nullptr) {
        media_manager_->Capture().StopScreenShot();
    }
}

void ServiceQZRoom::UpdateScreenShotRegion(const int& left, const int& top, const int& right,
                                           const int& bottom)
{
    if (media_manager_ != nullptr) {
        media_manager_->Capture().UpdateScreenShotRegion({left, top, right, bottom});
    }
}

void ServiceQZRoom::SetWindowCaptureSize(const int&, const int&, QZWindowHandle window)
{
    if (!window_record_) {
        return;
    }
    QSharedPointer<SCaptureParam> param(new SCaptureParam);
    param->winId = window;
    param->fps = window != 0 ? 8 : 5;
    int cw = 0;
    int ch = 0;
    QSharedPointer<IScreenFacts> facts = ScreenFacts();
    // No window has no client area to measure: the sizes stay 0.
    if (window == 0 || !facts || !facts->ClientSize(window, cw, ch)) {
        cw = ch = 0;
    }
    param->w = Down4(cw);
    param->h = Down4(ch);
    param->dst_w = 1280;
    param->dst_h = 720;
    param->cursor = 1;
    param->share = false;
    window_record_->setCaptureParam(param);
}

void ServiceQZRoom::StartWindowRecord()
{
    if (window_record_) {
        window_record_->Start();
    }
}

void ServiceQZRoom::StopWindowRecord()
{
    if (window_record_) {
        window_record_->Stop();
    }
}

ICaptureExtendVideoSource* ServiceQZRoom::getCaptureWindowVideoSource()
{
    return window_record_ ? window_record_->VideoSource() : nullptr;
}
