/*
 * Sets up, serves and winds down the room of one course. InitQZRoom takes a course thread, has
 * factories make a media manager and a sink for the room's kind, introduces them to each other,
 * and then opens the handles and makes the capture sources. Room operations go on to one of the
 * managers and do nothing, or give a default, while it is null. UninitQZRoom undoes the setup and
 * keeps the course thread running until both managers are wound down; the slow part can move to
 * the roomretire thread, which the free functions also expose. The screen facts are shared by all
 * rooms under their own lock.
 */
#include "ServiceQZRoom.h"

#include "MediaThreadRegistry.h"
#include "RoomLines.h"
#include "RoomMediaParts.h"
#include "RoomRetirement.h"
#include "RoomSinkParts.h"
#include "records/IQZCourse.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>
#include <utility>

using namespace roomlines;

namespace {

// A label for log lines: the low 32 bits of the pointer as a signed decimal, so it can be
// negative. InitQZRoom and the destructor print it alike, which lets their lines be matched to one
// object.
QString Address(const void* object)
{
    return QString::number(static_cast<qint32>(reinterpret_cast<quintptr>(object)));
}

// Sizes rounded toward zero to a multiple of 4, as the encoders want them.
int Down4(int value)
{
    // The remainder takes the sign of the value, hence the rounding toward zero: 767 gives 764, -5
    // gives -4, and 0 stays 0.
    return value - value % 4;
}

// Guards the pointer below, not the object behind it: readers copy the pointer under the lock and
// use the facts after letting it go.
std::mutex g_screenFactsLock;
QSharedPointer<IScreenFacts> g_screenFacts;

} // namespace

// Leaves the calling method, with a log line, when there is no media manager. op must be a string
// literal, as it is joined to the prefix at compile time; void methods pass an empty result, which
// leaves a plain return.
#define MEDIA_OR(op, result)                                                                                 \
    if (media_manager_ == nullptr) {                                                                         \
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::" op), LogLevel::Info, kMediaNull);                         \
        return result;                                                                                       \
    }
// The same guard for methods that need the sink.
#define SINK_OR(op, result)                                                                                  \
    if (sink_manager_ == nullptr) {                                                                          \
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::" op), LogLevel::Info, kSinkNull);                          \
        return result;                                                                                       \
    }

// The caller gets a bare pointer to a room that holds nothing until InitQZRoom.
IServiceQZRoom* CreateServiceQZRoom()
{
    return new ServiceQZRoom;
}

bool FinishRoomEnds(int timeoutMs)
{
    return roomretire::Finish(timeoutMs);
}

// UninitQZRoom moves the managers to this thread, and takes null to mean that there is none to
// move to.
QThread* RoomEndsThread()
{
    return roomretire::Thread();
}

// UninitQZRoom takes false to mean that the step was not accepted, and then runs the work itself.
bool QueueRoomEnd(const QString& name, std::function<void()> fn)
{
    return roomretire::Queue(name, std::move(fn));
}

bool RoomEndsIdle()
{
    return roomretire::Idle();
}

// The new facts count from the next SetCaptureSize or SetWindowCaptureSize, which fetch them on
// each call; parameters already handed to a source stay as they are.
void SetRoomScreenFacts(QSharedPointer<IScreenFacts> facts)
{
    std::lock_guard<std::mutex> g(g_screenFactsLock);
    g_screenFacts = std::move(facts);
}

// The copy keeps the facts alive for the caller even if SetRoomScreenFacts swaps them meanwhile.
// It is null until some are set.
QSharedPointer<IScreenFacts> ServiceQZRoom::ScreenFacts()
{
    std::lock_guard<std::mutex> g(g_screenFactsLock);
    return g_screenFacts;
}

ServiceQZRoom::ServiceQZRoom()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ServiceQZRoom"), LogLevel::Info, QString());
}

ServiceQZRoom::~ServiceQZRoom()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::~ServiceQZRoom"), LogLevel::Plain,
              QStringLiteral("will ~ServiceQZRoom [%1]").arg(Address(this)));
    // Returns at once if the room was never initialised or was already wound down, so an earlier
    // explicit call does no harm.
    UninitQZRoom();
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::~ServiceQZRoom"), LogLevel::Info,
              QStringLiteral("already ~ServiceQZRoom"));
    // Empty by now: the sources are filled only after b_init_qzroom_ is set, and UninitQZRoom
    // resets them.
    screen_sharing_.reset();
    courseware_recording_.reset();
    window_record_.reset();
}

// ---------------------------------------------------------------- lifecycle

void ServiceQZRoom::InitQZRoom(const IQZUser* lpUser, const IQZCourse* lpCourse, const IQZRoom* lpRoom)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::InitQZRoom"), LogLevel::Plain,
              QStringLiteral("init qz room [%1]").arg(Address(this)));
    // A second call keeps the first course. To change course, UninitQZRoom has to come first.
    if (b_init_qzroom_) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::InitQZRoom"), LogLevel::Info,
                  QStringLiteral("b_init_qzroom_ true"));
        return;
    }
    // Nothing has been taken yet, so after this return the room is still uninitialised and the
    // call can be repeated.
    if (lpUser == nullptr || lpCourse == nullptr || lpRoom == nullptr) {
        // 0 marks the null one: a missing course alone reads "lpUser=1 null, lpCourse=0 null,
        // lpRoom=1 null".
        auto mark = [](const void* p) { return p == nullptr ? QStringLiteral("0") : QStringLiteral("1"); };
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::InitQZRoom"), LogLevel::Info,
                  QStringLiteral("lpUser=%1 null, lpCourse=%2 null, lpRoom=%3 null")
                      .arg(mark(lpUser), mark(lpCourse), mark(lpRoom)));
        return;
    }
    // Kept as a member because UninitQZRoom withdraws the thread by this key and has no course
    // object to ask.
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
        // A holder count of 1 means this room alone uses the thread; otherwise the wait would hold
        // up the other holder's tasks.
        if (const QSharedPointer<ThreadTask> thread =
                MediaThreadRegistry::GetInstance().GetThread(course_key_)) {
            // Taken now, not inside the task, so the wait covers only ends queued up to this
            // point. A later ticket could include this room's own end, which joins this very
            // thread, and each would then wait for the other.
            const quint64 before = roomretire::Ticket();
            thread->AddTask(QStringLiteral("AfterTheLastRoomsEnd"), [before] {
                // A time-out is only logged; the thread then goes on with its next task.
                if (!roomretire::FinishUpTo(before, roomretire::kEndsBeforeWaitMs)) {
                    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::InitQZRoom"), LogLevel::Info,
                              QStringLiteral("the last room's end still runs after %1 ms")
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
    // A missing factory does not stop the setup: that manager stays null, the room still counts as
    // initialised, and calls that need the manager end at their null checks.
    if (!makeMedia || !makeSink) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::InitQZRoom"), LogLevel::Info,
                  QStringLiteral("room kind %1 not available").arg(QLatin1String(RoomKindName(kind))));
    }
    // Both are made before either is initialised, because each one's InitQZRoom is given the
    // other.
    media_manager_ = makeMedia ? makeMedia(lpUser, lpCourse) : nullptr;
    sink_manager_ = makeSink ? makeSink(lpUser, lpCourse, lpRoom) : nullptr;
    if (media_manager_ != nullptr) {
        // The media side comes first, so the sink it receives here is constructed but not yet
        // initialised, or null if its factory was missing.
        media_manager_->InitQZRoom(sink_manager_);
    }
    if (sink_manager_ != nullptr) {
        sink_manager_->InitQZRoom(media_manager_);
    }
    // Attached only after both managers are initialised, so the handles do not lead to a
    // half-built one.
    sink_slots_.Attach(sink_manager_);
    media_slots_.Attach(media_manager_);
    b_init_qzroom_ = true;

    auto makeCapture = [&](CaptureKind which) {
        RoomFactories::CaptureFactory make = factories.Capture(which);
        QSharedPointer<ICaptureSource> source = make ? make() : QSharedPointer<ICaptureSource>();
        if (source) {
            // The manager still belongs to this room, which is why UninitQZRoom resets the sources
            // before it deletes the manager.
            source->SetMediaManager(media_manager_);
            // A grab in progress at the close ends on the room ends' thread,
            // before this room's media manager goes there.
            source->SetEndLine([](std::function<void()> end) {
                // True only on the interface thread and when the queue takes the step. On another
                // thread, or without an application object, the test stops before the move and
                // nothing is queued.
                QCoreApplication* app = QCoreApplication::instance();
                return app != nullptr && QThread::currentThread() == app->thread() &&
                       roomretire::Queue(QStringLiteral("CaptureEnd"), std::move(end));
            });
        }
        return source;
    };
    // Any of the three can come back empty when its kind has no factory, so the capture methods
    // each test their own source.
    screen_sharing_ = makeCapture(CaptureKind::ScreenSharing);
    courseware_recording_ = makeCapture(CaptureKind::CourseWareRecording);
    window_record_ = makeCapture(CaptureKind::WindowRecord);
}

// Works in two halves: the caller's thread ends the captures, cuts the handles and empties the
// members, then wind does the slow part, here or on the room ends' thread. On return the room can
// be initialised again, even if the old managers are still being wound down.
void ServiceQZRoom::UninitQZRoom()
{
    if (!b_init_qzroom_) {
        return;
    }
    // Cleared before the work, so a call arriving from within the teardown returns at the test
    // above.
    b_init_qzroom_ = false;
    // Has to precede the resets, as it needs courseware_recording_ still set. The other two
    // sources get no Stop call here, only their release.
    StopRecordPlayBack();
    screen_sharing_.reset();
    window_record_.reset();
    courseware_recording_.reset();
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
              QStringLiteral("[leave class]UninitQZRoom start"));

    // No handle reaches the sink or the media manager from here on: they
    // are wound down and deleted below, perhaps on another thread.
    sink_slots_.Attach(nullptr);
    media_slots_.Attach(nullptr);
    // From here the locals, and then wind, own the managers; the null members make later calls on
    // this room end at their checks.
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
        // Called on the caller's thread before any move, and also when wind ends up running in
        // place.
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
        // Works on captured copies and not on the room object, which may be gone by the time this
        // runs. The lambda is mutable because it resets its own copy of courseThread.
        if (sink != nullptr) {
            sink->UninitQZRoom();
        }
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("UninitQZRoom-1"));
        if (media != nullptr) {
            media->UninitQZRoom();
        }
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("UninitQZRoom-2"));
        if (courseThread) {
            // Joined after both managers are wound down but before the deletes, so no task on the
            // course thread can meet a deleted manager.
            courseThread->StopAndJoin();
            courseThread.reset();
        }
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("UninitQZRoom-3"));
        // The sink goes first, so the media manager it was given in InitQZRoom still exists while
        // its destructor runs.
        delete sink;
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("UninitQZRoom-4"));
        delete media;
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("[leave class]UninitQZRoom finished"));
    };
    // Each of those steps waits on another thread (the engine's leave,
    // logout and unload, the joins): on the interface thread they go to
    // the room ends' thread, and the window closes meanwhile.
    QCoreApplication* app = QCoreApplication::instance();
    // Null when called off the interface thread or without an application object; the work is then
    // done in place.
    QThread* ends =
        app != nullptr && QThread::currentThread() == app->thread() ? roomretire::Thread() : nullptr;
    // Null for a missing manager and also for one that is not a QObject; movable accepts both, as
    // there is nothing to move.
    QObject* sinkObject = dynamic_cast<QObject*>(sink);
    QObject* mediaObject = dynamic_cast<QObject*>(media);
    // Qt lets an object be moved only from the thread it lives on, and not while it has a parent.
    const auto movable = [](const QObject* object) {
        return object == nullptr ||
               (object->thread() == QThread::currentThread() && object->parent() == nullptr);
    };
    // Both or neither: wind handles the two managers in one run, so one that cannot move keeps the
    // other here too.
    if (ends != nullptr && movable(sinkObject) && movable(mediaObject)) {
        // Their timers and queued calls go with them.
        for (QObject* object : {sinkObject, mediaObject}) {
            if (object != nullptr) {
                // Comes before the queueing, since wind may start, and delete the objects, as soon
                // as it is queued.
                object->moveToThread(ends);
            }
        }
        // Queued as a copy, so the original is still whole for the call below if the queue refuses
        // it.
        if (roomretire::Queue(QStringLiteral("UninitQZRoom"), wind)) {
            QZ_LOG_FN(QStringLiteral("ServiceQZRoom::UninitQZRoom"), LogLevel::Info,
                      QStringLiteral("[leave class]the rest on the room ends' thread"));
            return;
        }
    }
    // Here the caller is held until the joins and deletes are done.
    wind();
}

void ServiceQZRoom::EnterQZRoom()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EnterQZRoom"), LogLevel::Info, QString());
    SINK_OR("EnterQZRoom", );
    sink_manager_->EnterQZRoom();
}

void ServiceQZRoom::LeaveQZRoom()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::LeaveQZRoom"), LogLevel::Info,
              QStringLiteral("[leave class]3-leave qz room"));
    SINK_OR("LeaveQZRoom", );
    // The managers, the course thread and the handles stay until UninitQZRoom.
    sink_manager_->LeaveQZRoom();
}

// ---------------------------------------------------------------- video

// ---------------------------------------------------------------- room level

void ServiceQZRoom::StartCaptureScreen() {}

void ServiceQZRoom::StopCaptureScreen() {}

// Both the request and the response of an engine switch go through the sink, while ReconnectAVSDK
// and SetSwitchMode go to the media manager.
void ServiceQZRoom::ResponseSwitchAVSDK(EAVSDKType engine)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ResponseSwitchAVSDK"), LogLevel::Info, QString());
    SINK_OR("ResponseSwitchAVSDK", );
    sink_manager_->ResponseSwitchAVSDK(engine);
}

void ServiceQZRoom::RequestSwitchAVSDK(EAVSDKType engine)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::RequestSwitchAVSDK"), LogLevel::Info, QString());
    SINK_OR("RequestSwitchAVSDK", );
    sink_manager_->RequestSwitchAVSDK(engine);
}

void ServiceQZRoom::ReconnectAVSDK()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ReconnectAVSDK"), LogLevel::Info, QString());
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
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendMsg"), LogLevel::Info, QString());
    // Unlike its neighbours, it drops the message without a further log line.
    if (media_manager_ == nullptr) {
        return;
    }
    media_manager_->SendMsg(n, first, second);
}

void ServiceQZRoom::SetSwitchMode(ESDKSwitchMode mode)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetSwitchMode"), LogLevel::Info, QString());
    MEDIA_OR("SetSwitchMode", );
    media_manager_->SetSwitchMode(mode);
}

// Without a media manager, version keeps whatever the caller put in it.
void ServiceQZRoom::GetSDKVersion(QString& version)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetSDKVersion"), LogLevel::Info, QString());
    MEDIA_OR("GetSDKVersion", );
    media_manager_->GetSDKVersion(version);
}

// ---------------------------------------------------------------- audio

// ---------------------------------------------------------------- speech grading

// ---------------------------------------------------------------- network, whiteboard stream

// ---------------------------------------------------------------- online state

void ServiceQZRoom::OnPingTest(bool)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OnPingTest"), LogLevel::Info, QString());
}

void ServiceQZRoom::OnOnlineStateChanged(EOnlineState state)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OnOnlineStateChanged"), LogLevel::Plain,
              QStringLiteral("eState=%1").arg(int(state)));
    SINK_OR("OnOnlineStateChanged", );
    sink_manager_->OnOnlineStateChanged(state);
}

void ServiceQZRoom::OnSubstituteNotify(unsigned int, QString)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OnSubstituteNotify"), LogLevel::Info, QString());
}

// ---------------------------------------------------------------- detection

EISSTATE ServiceQZRoom::GetLocalCameraState()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetLocalCameraState"), LogLevel::Info, QString());
    return media_manager_ != nullptr ? media_manager_->GetLocalCameraState() : IS_STATE_UNKNOWN;
}

void ServiceQZRoom::IntelliSense()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IntelliSense"), LogLevel::Info, QString());
    MEDIA_OR("IntelliSense", );
    media_manager_->IntelliSense();
}

// ---------------------------------------------------------------- captures

void ServiceQZRoom::SetCaptureSize(const int&, const int&)
{
    // The size is worked out below from the course style and the screen facts, not taken from the
    // arguments.
    if (!screen_sharing_) {
        return;
    }
    // A new object on each call, so parameters handed over earlier are not changed under a running
    // capture.
    QSharedPointer<SCaptureParam> param(new SCaptureParam);
    QSharedPointer<IScreenFacts> facts = ScreenFacts();
    param->winId = facts ? facts->DesktopWindow() : 0;
    int cw = 0;
    int ch = 0;
    // A failed query may have written one of the two, so both go back to 0.
    if (facts && !facts->ClientSize(param->winId, cw, ch)) {
        cw = ch = 0;
    }
    const int style = media_manager_ != nullptr ? media_manager_->GetCourseStyle() : COURSE_STYLE_UNSET;
    if (style == 1) {
        // Source and target get the same size, so nothing is scaled: a ratio of 1.5 gives 1440 by
        // 1080, and without facts it is 960 by 720.
        const float ratio = facts ? facts->DevicePixelRatio() : 1.0f;
        param->w = param->dst_w = static_cast<int>(960.0f * ratio);
        param->h = param->dst_h = static_cast<int>(720.0f * ratio);
    } else {
        // Only the source size follows the screen: a client area of 1366 by 767 becomes 1364 by
        // 764, sent as 1280 by 720.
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

// Null without a source. The room drops the source in UninitQZRoom, so the pointer should be
// fetched again after a new InitQZRoom.
ICaptureExtendVideoSource* ServiceQZRoom::getCaptureVideoSource()
{
    return screen_sharing_ ? screen_sharing_->VideoSource() : nullptr;
}

void ServiceQZRoom::setCaptureRender(ICaptureRender* render)
{
    if (!screen_sharing_) {
        return;
    }
    // The callback keeps a bare pointer, so render must outlive it. Passing null detaches a
    // renderer: the new callback then ignores the frames.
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
    // The caller's numbers go through unchanged; unlike the other two captures, nothing is
    // measured or rounded to a multiple of 4.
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

void ServiceQZRoom::SetWindowCaptureSize(const int&, const int&, QZWindowHandle window)
{
    if (!window_record_) {
        return;
    }
    QSharedPointer<SCaptureParam> param(new SCaptureParam);
    param->winId = window;
    // Window 0 gets 5 frames a second and a source size of 0 by 0; a real window gets 8 and its
    // measured size.
    param->fps = window != 0 ? 8 : 5;
    int cw = 0;
    int ch = 0;
    QSharedPointer<IScreenFacts> facts = ScreenFacts();
    // No window has no client area to measure: the sizes stay 0.
    if (window == 0 || !facts || !facts->ClientSize(window, cw, ch)) {
        cw = ch = 0;
    }
    // A client area of 1023 by 770 gives 1020 by 768.
    param->w = Down4(cw);
    param->h = Down4(ch);
    param->dst_w = 1280;
    param->dst_h = 720;
    param->cursor = 1;
    // Set only for this capture; the other two leave the field at its default.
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
