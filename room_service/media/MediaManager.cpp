/*
 * Runs the classroom's AV engine from entry to leave. A list notice is handed to the switch
 * thread, where StartSwitch walks one engine through load, login and enter, and falls back to the
 * next ones when that fails at entry. The engine calls themselves run on the media thread: RunStep
 * posts a body there and blocks its caller until SignalSyncResult reports that step, a timeout
 * passes or the room is closing. A single slot under m_stepLock carries this report, so one step
 * is awaited at a time. InitQZRoom must run before a switch, and UninitQZRoom stops the switch
 * thread before it tears the engine down in reverse order.
 */
#include "MediaManager.h"

#include "AVRTHostObject.h"
#include "MediaBus.h"
#include "MediaThreadRegistry.h"
#include "QZRoomInputAVData.h"
#include "QZRoomIntelliSense.h"
#include "SnapshotController.h"
#include "avrt/AVInterfaces.h"
#include "com/ConnectionPoint.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "imora/ClassSettingsRecords.h"
#include "ipc/CoursewarePlayer.h"
#include "log/LogManager.h"
#include "logrecords/LogCollector.h"
#include "ping/ClassEventLog.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "roles/ClassRoles.h"
#include "room/IRoomStateNotify.h"
#include "room/LiveStreamConfig.h"
#include "strategy/STRUNAManager.h"
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

namespace {

// A player that listens takes a frame at once; one that hangs is let go.
constexpr int kPlayerSendTimeoutMs = 3000;

// Error codes are negative ints that go out as unsigned decimal text, so -100 is written as
// 4294967196. Search logs and reports for that form.
QString U32(int code)
{
    return QString::number(quint32(code));
}

// Copies the text into a string of its own, so a c_str() taken from the result is valid for the
// whole call it is passed to. The length counts UTF-16 units, not characters: a surrogate pair
// counts as two.
std::u16string Wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

} // namespace

// ---------------------------------------------------------------- lifecycle

MediaManager::MediaManager(const IQZUser* user, const IQZCourse* course, QObject* parent)
    : QObject(parent), m_user(user, borrowed::GoneUser()), m_course(course, borrowed::GoneCourse())
{
    // The key, role, style and uid are read here first because the parts built below depend on
    // them: the media thread is looked up by course key, and the facts passed to the jobs carry
    // role, style and uid as plain values taken at that moment.
    if (user != nullptr) {
        m_userRole = user->GetRoleStyle();
    }
    if (course != nullptr) {
        m_courseKey = course->GetCourseKey();
        m_courseStyle = int(course->GetCourseStyle());
        m_recordEnabled = course->IsRecordEnabled();
    }
    if (user != nullptr) {
        m_ownUid = user->GetUID();
    }
    m_switchThread = new ThreadTask(QStringLiteral("thread_switch_sdk"), {}, {}, this);
    // Managers with the same course key share this thread, so work posted by another room of the
    // course may run between two tasks of this one.
    m_thread = std::make_unique<MediaThreadParts>(MediaThreadRegistry::GetInstance().GetThread(m_courseKey));
    m_micVolume = std::make_unique<MediaVolumeState>();
    m_speakerVolume = std::make_unique<MediaVolumeState>();
    // Both levels run from 0 to 100. These are placeholders until InitQZRoom stores the room's
    // starting levels.
    m_micVolume->level.store(100);
    m_speakerVolume->level.store(100);
    // The audio first: the devices act through it.
    const MediaCourseFacts facts{m_user, m_course, m_userRole, m_courseStyle, m_ownUid};
    m_audio = std::make_unique<MediaAudio>(m_engine, *m_thread, *m_micVolume, *m_speakerVolume);
    // The lambda reads m_video when it is called, not now. m_video is still empty at this point,
    // so the MediaDevices constructor must not call it. Reading it late also means that a video
    // job put in by UseVideo is the one that answers.
    m_devices = std::make_unique<MediaDevices>(m_engine, *m_thread, facts, static_cast<QObject&>(*this),
                                               *m_audio, [this] { return m_video->GetVideoState(); });
    m_capture = std::make_unique<MediaCapture>(m_engine, *m_thread, m_course);
    // VideoParts dereferences m_devices and m_thread, so both must exist before this line.
    m_video = std::make_unique<MediaVideo>(VideoParts());
    m_detection = std::make_unique<MediaDetection>(m_engine, *m_thread, *this, facts);
}

MediaManager::~MediaManager()
{
    const auto started = std::chrono::steady_clock::now();
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Info,
              QStringLiteral("will ~MediaManager"));
    m_devices->EndPageCalls();
    // Runs while the guard of m_thread is still open, because the teardown posts its own leave,
    // logout and free steps through it. If the owner has already called UninitQZRoom, this call
    // returns at once.
    MediaManager::UninitQZRoom();
    // Waits for a task still running; later ones find no manager.
    m_thread->Close();
    // Styles 0 and 26 take their starting levels from the ROOMVOLCONFIG node in InitQZRoom, so the
    // levels of such a class are not written over the user's saved ones.
    if (m_courseStyle != 0 && m_courseStyle != 26) {
        ConfigManager::GetInstance()->SetAudioInputDeviceVolume(m_micVolume->level.load());
        ConfigManager::GetInstance()->SetAudioOutputDeviceVolume(m_speakerVolume->level.load());
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Info,
              QStringLiteral("delete thread_switch_sdk_ start"));
    // The thread was already stopped and joined in UninitQZRoom. Once the pointer is null,
    // OnSwitchThread drops whatever it is given.
    delete m_switchThread;
    m_switchThread = nullptr;
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Info,
              QStringLiteral("delete thread_switch_sdk_ end"));
    // Every object of the runtime goes before its library.
    m_engine.ReplaceAVRoom({});
    m_engine.ReplaceRuntime({});
    // m_host is a plain pointer to the object that m_hostRef keeps alive, so it is cleared first.
    // Both go after the room and the runtime, which were given this object as their host and
    // callback sink.
    m_host = nullptr;
    m_hostRef.Reset();
    m_networkHandler.Reset();
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Info,
              QStringLiteral("delete p_sdk_manager_"));
    m_engine.DropLoader();
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Info,
              QStringLiteral("already ~MediaManager"));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    QZ_LOG_FN(QStringLiteral("MediaManager::~MediaManager"), LogLevel::Plain,
              QStringLiteral("Function '%1' took %2 ms.")
                  .arg(QStringLiteral("MediaManager::~MediaManager"))
                  .arg(tookMs));
}

// Prepares the room but loads no engine into use; that waits for the engine list. When the host
// object cannot be made, the method returns early and neither the starting volumes nor the stream
// watch are set up.
void MediaManager::InitQZRoom(IRoomSinkManager* sink)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::InitQZRoom"), LogLevel::Info, QString());
    // Arms the next UninitQZRoom, which does its work once per arming and otherwise returns at its
    // first check.
    m_uninitialised.store(false);
    m_sink = sink;
    m_engine.Loader()->InitSDKManager();
    // The engine list comes with the class's entry, a few round trips after
    // this: its first engine's library is opened meanwhile.
    m_engine.Loader()->PreloadFirstSDK();
    {
        // A previous teardown may have left a step half reported. Clearing the slot makes a late
        // report of it count as stray instead of answering the first step of this room.
        std::lock_guard<std::mutex> guard(m_stepLock);
        m_stepsAborted = false;
        m_pendingStep = MediaStep::None;
    }
    // The host object outlives UninitQZRoom, so a second start finds it here and just attaches it
    // to the manager again below.
    if (!m_host) {
        CAVRTHostObject* host = nullptr;
        if (com::Failed(CAVRTHostObject::Create(&host)) || host == nullptr) {
            QZ_LOG_FN(QStringLiteral("MediaManager::InitQZRoom"), LogLevel::Info,
                      QStringLiteral("create host object failed"));
            return;
        }
        // Adopt takes over the reference Create handed out, so none is added here. The plain
        // pointer beside it keeps the concrete type, which the casts to the single callback
        // interfaces need.
        m_hostRef = com::ComPtr<AVRT::IAVRuntimeHost>::Adopt(static_cast<AVRT::IAVRuntimeHost*>(host));
        m_host = host;
    }
    if (m_devices->PageApplies() && !m_devices->RoomSetting()) {
        m_devices->SetRoomSettingManager(MakeRoomSettingManager());
    }
    m_host->SetMediaManager(this, 0);
    m_host->setAudioDataCallback(m_audio.get());
    if (auto input = m_host->InputService()) {
        // The temporary returned by Lock lives until the end of this statement, so the course
        // stays held for the whole call. The same pattern is used wherever a raw user or course
        // pointer is passed on.
        input->InitInputAVData(m_course.Lock().get());
    }
    if (!m_networkHandler) {
        CAVNetworkCBHandler* handler = nullptr;
        if (com::Succeeded(CAVNetworkCBHandler::Create(&handler)) && handler != nullptr) {
            m_networkHandler = com::ComPtr<CAVNetworkCBHandler>::Adopt(handler);
            m_networkHandler->Init(m_courseKey, this);
        }
    }
    if (!m_spQZIntelliSense) {
        m_spQZIntelliSense = std::make_shared<QZRoomIntelliSense>();
    }
    if (m_networkHandler) {
        m_networkHandler->SetIntelliSense(m_spQZIntelliSense.get());
    }
    m_spQZIntelliSense->InitQZRoom();
    int mic = 100;
    int speaker = 100;
    // Styles 0, 26 and 9999 take their levels from the ROOMVOLCONFIG node; when that is missing or
    // not an object, both stay at 100. Other styles use the levels saved in the configuration.
    // Either way the result is clamped before it is stored: 130 becomes 100 and -5 becomes 0.
    if (m_courseStyle == 0 || m_courseStyle == 26 || m_courseStyle == 9999) {
        QJsonValue node;
        if (STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("ROOMVOLCONFIG"), node) &&
            node.isObject()) {
            mic = STRUNAManager::GetInstance()->GetSTRUNANodeValue(node.toObject(),
                                                                   QStringLiteral("micphonevol"), 100);
            speaker = STRUNAManager::GetInstance()->GetSTRUNANodeValue(node.toObject(),
                                                                       QStringLiteral("speakervol"), 100);
        }
    } else {
        mic = ConfigManager::GetInstance()->GetAudioInputDeviceVolume(75);
        speaker = ConfigManager::GetInstance()->GetAudioOutputDeviceVolume(100);
    }
    // The levels obtained here are the room's starting levels.
    m_micVolume->level.store(qBound(0, mic, 100));
    m_speakerVolume->level.store(qBound(0, speaker, 100));
    StartStreamWatch();
}

// Call this while the user and the course are still valid. The stream watch and the detection page
// are stopped before the two records are let go, so neither is left working on them.
void MediaManager::LeaveOwnerThread()
{
    StopStreamWatch();
    if (m_devices->PageApplies()) {
        m_devices->CloseRoomDeviceDetect();
    }
    // The owner may free these once this returns; the media thread's tasks
    // still queued then read stand-ins.
    m_user.Release();
    m_course.Release();
}

void MediaManager::UninitQZRoom()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info, QStringLiteral("start"));
    // The exchange reads and sets the flag in one step, so of two callers, such as the owner and
    // then the destructor, just the first does the teardown.
    if (m_uninitialised.exchange(true)) {
        QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("already unic"));
        return;
    }
    // Zero stands for no engine in the ini file. Unlike PublishCurrentSDK, this does not tell the
    // courseware player.
    SaveCurrentSDK(0);
    StopStreamWatch();
    if (m_switchThread != nullptr) {
        // A step still waiting ends now; the stop drops what is queued.
        {
            // The flag is set under the lock WaitSyncResult tests it with. Without that, the
            // waiter could test the flag, miss the notify and then sleep until its timeout.
            std::lock_guard<std::mutex> guard(m_stepLock);
            m_stepsAborted = true;
        }
        m_stepChanged.notify_all();
        QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("thread_switch_sdk_ start stop"));
        // The step lock must not be held here: the switch thread needs it to wake from
        // WaitSyncResult, and joining while holding it would block both threads.
        m_switchThread->StopAndJoin();
        QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("thread_switch_sdk_ end stop"));
        // The abort flag is taken back after the join because TearDownAVSide runs its own steps
        // next. With the flag still set, RunStep would answer -1 to them and the engine would stay
        // loaded.
        std::lock_guard<std::mutex> guard(m_stepLock);
        m_stepsAborted = false;
        m_pendingStep = MediaStep::None;
    }
    // A step the switch thread stopped waiting for may still be queued on
    // the media thread: it ends first, so the teardown sees the engine it
    // loaded and no step touches the runtime while it goes.
    m_thread->Drain("UninitQZRoom", m_stepTimeoutMs);
    TearDownAVSide();
    // The host is detached after the teardown because the engine's callbacks are connected to it
    // and may still arrive while the room is being left.
    if (m_host) {
        m_host->SetMediaManager(nullptr, 0);
        m_host->setAudioDataCallback(nullptr);
        if (auto input = m_host->InputService()) {
            input->UninitInputAVData();
        }
    }
    if (m_networkHandler) {
        m_networkHandler->Detach();
    }
    if (m_spQZIntelliSense) {
        QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("m_spQZIntelliSense UninitQZRoom"));
        m_spQZIntelliSense->UninitQZRoom();
    }
    // The runtime object is released before UninitSDKManager, since its code lives in the library
    // the loader manages.
    m_engine.ReplaceRuntime({});
    if (m_engine.Loader()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
                  QStringLiteral("UninitSDKManager"));
        m_engine.Loader()->UninitSDKManager();
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info, QStringLiteral("end"));
}

// Runs on the thread that called UninitQZRoom, as the switch thread has ended by now. Up to three
// steps may be awaited here, so the caller can be blocked for up to three step timeouts.
void MediaManager::TearDownAVSide()
{
    // A quit that never ran (or was dropped with the switch thread) leaves
    // the engine loaded: leave it here while the course thread still runs.
    if (!m_engine.Loader() || !m_engine.Loader()->IsSDKValid()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::UninitQZRoom"), LogLevel::Info,
              QStringLiteral("[leave class]exit the AV side without a quit"));
    // Makes OnAVSDKListChangeNotify ignore further engine lists. The flag is cleared again by
    // SetSwitchMode when a new entry begins.
    m_quitting.store(true);
    ExitAndFreeAVRoom();
}

// ---------------------------------------------------------------- helpers

bool MediaManager::OnSwitchThread(const char* name, std::function<void()> fn)
{
    // False covers two cases: the work was queued, or there is no switch thread and it was
    // dropped. True means that fn has already run.
    if (m_switchThread == nullptr) {
        return false;
    }
    if (m_switchThread->IsCurrentThread()) {
        fn();
        return true;
    }
    // The media thread's guard is used for this thread as well, so a task that is still queued
    // when the manager closes the guard does not run.
    m_switchThread->AddTask(QLatin1String(name), m_thread->Guarded(std::move(fn)));
    return false;
}

// Opens the slot for one step and forgets the last result. It has to run before the step's body is
// posted, or a quick report would find no matching step and be lost as stray.
void MediaManager::ResetSyncEvent(MediaStep step)
{
    std::lock_guard<std::mutex> guard(m_stepLock);
    m_pendingStep = step;
    m_stepSignalled = false;
    m_stepResult = 0;
}

// The first report of the awaited step wins. A second one, or one for another step, is logged and
// changes nothing: if Login has failed with -1 and a 0 for it follows, the failure stands.
void MediaManager::SignalSyncResult(MediaStep step, int code)
{
    {
        std::lock_guard<std::mutex> guard(m_stepLock);
        if (m_pendingStep == step && !m_stepSignalled) {
            m_stepResult = code;
            m_stepSignalled = true;
            m_stepChanged.notify_all();
            return;
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SignalSyncResult"), LogLevel::Info,
              QStringLiteral("stray report %1 code=%2").arg(int(step)).arg(code));
}

// Turns the slot into one code. With failCode -100 and timeoutCode -7, a report of 0 gives 0, a
// report of -5 gives -100, no report in time gives -7 and an abort gives -1. The reported number
// itself is not passed on. When a report and an abort are both present, the report counts.
int MediaManager::WaitSyncResult(int failCode, int timeoutMs, int timeoutCode)
{
    std::unique_lock<std::mutex> guard(m_stepLock);
    // The predicate is tested before sleeping, so a report that came in before this call is not
    // missed, and a spurious wake-up goes back to waiting.
    const bool done = m_stepChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                             [this] { return m_stepSignalled || m_stepsAborted; });
    const bool signalled = m_stepSignalled;
    const int result = m_stepResult;
    // From here on a late report of this step is stray.
    m_pendingStep = MediaStep::None;
    if (!done) {
        return timeoutCode;
    }
    if (!signalled) {
        return -1;
    }
    return result == 0 ? 0 : failCode;
}

// Posts body to the media thread and waits for its report. A timeout ends the wait but not the
// body, which may still run later, so a body must capture what it needs by value. One caller at a
// time: the switch thread, or the teardown once that thread is joined.
int MediaManager::RunStep(MediaStep step, const char* name, std::function<void()> body, int failCode,
                          int timeoutCode)
{
    // Waiting here would block the very thread that has to run the body, so on the media thread
    // the body runs directly and the answer is 0 whatever its outcome.
    if (m_thread->OnIt()) {
        // Nothing awaits a step run in place; its report, if any, is stray.
        body();
        return 0;
    }
    {
        // Keeps a closing room from starting another step. If the abort comes just after this
        // check, ResetSyncEvent leaves the flag set and WaitSyncResult returns -1 at once, but the
        // body is already queued; the Drain in UninitQZRoom covers that case.
        std::lock_guard<std::mutex> guard(m_stepLock);
        if (m_stepsAborted) {
            return -1;
        }
    }
    ResetSyncEvent(step);
    m_thread->OnMediaThread(name, std::move(body));
    return WaitSyncResult(failCode, m_stepTimeoutMs, timeoutCode);
}

// ---------------------------------------------------------------- small readers

com::ComPtr<AVRT::IAVRoom> MediaManager::AVRoom() const
{
    return m_engine.AVRoom();
}

com::ComPtr<AVRT::IAVRuntime> MediaManager::Runtime() const
{
    return m_engine.Runtime();
}

EAVSDKType MediaManager::GetCurrentSDK()
{
    return m_engine.GetCurrentSDK();
}

void MediaManager::GetSDKVersion(QString& version)
{
    // The copy keeps the runtime object alive if the media thread replaces it during the call.
    // Without a runtime, version is left as the caller passed it.
    const com::ComPtr<AVRT::IAVRuntime> runtime = m_engine.Runtime();
    if (!runtime) {
        return;
    }
    // Filled with zeros, so the text is terminated, and empty, even if the call writes nothing.
    char16_t buffer[100] = {};
    runtime->GetVersion(buffer, 100);
    version = QString::fromUtf16(buffer);
}

void MediaManager::OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C& reply)
{
    if (m_networkHandler) {
        // The reply counts in seconds and the handler in milliseconds: 5 becomes 5000. A reply
        // that arrives before InitQZRoom has made the handler is dropped.
        m_networkHandler->SetReportInterval(quint32(reply.intervalSec) * 1000);
    }
}

int MediaManager::GetCourseRoleCode(const IQZCourse* course, const IQZUser* user)
{
    return CourseRoleOf(course, user);
}

int MediaManager::GetClassTimeSlot(qint64 secondsSinceEpoch)
{
    // Local time, exact to the second: a start at 10:00:00 gives slot 0, 10:30:00 gives 1, and
    // 10:15:00 or 10:00:01 gives 2. ApplyVoiceProcessing compares the slot with the user's accent
    // setting.
    const QTime t = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).time();
    if (t.minute() == 0 && t.second() == 0) {
        return 0;
    }
    if (t.minute() == 30 && t.second() == 0) {
        return 1;
    }
    return 2;
}

int MediaManager::GetAsrEngineType()
{
    QString text;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/AsrEngine"), QStringLiteral("0"), text);
    // toInt gives 0 for text that is not a number, so such text and an explicit 0 both end as
    // engine type 2, while "3" gives 3.
    const int value = text.toInt();
    return value != 0 ? value : 2;
}

bool MediaManager::IsLiveClassStyle() const
{
    // Lists the styles that are not live, so a style added later counts as live unless it is
    // entered here. ApplyRoomConfig picks the engine's live settings by this answer.
    switch (m_courseStyle) {
    case 0:
    case 2:
    case 9:
    case 16:
    case 126:
    case 9999:
        return false;
    default:
        return true;
    }
}

void MediaManager::BuildRoomTypeText(QString& out) const
{
    // Without a course the text is emptied, not left as it was. Otherwise four numbers are joined
    // by colons: type 1, style 0, sub type 2 and room type 3 give "1:0:2:3".
    if (m_course == nullptr) {
        out.clear();
        return;
    }
    out = QStringLiteral("%1:%2:%3:%4")
              .arg(m_course->GetCourseTypeEx())
              .arg(int(m_course->GetCourseStyle()))
              .arg(int(m_course->GetSubCourseType()))
              .arg(m_course->GetRoomType());
}

// ---------------------------------------------------------------- engine list

void MediaManager::SetSVCSDKList(QVector<EAVSDKType>& list)
{
    if (m_engine.Loader()) {
        m_engine.Loader()->GetSDKList(list);
    }
}

void MediaManager::OnAVSDKListChangeNotify(const QZSDKListChangeNotify_New& notice)
{
    // The notice belongs to the caller and may be gone when the switch thread gets to it, so a
    // copy is captured and the method calls itself again there.
    QZSDKListChangeNotify_New data = notice;
    if (m_switchThread == nullptr || !m_switchThread->IsCurrentThread()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                  QStringLiteral("切换线程外"));
        OnSwitchThread("OnAVSDKListChangeNotify", [this, data] { OnAVSDKListChangeNotify(data); });
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
              QStringLiteral("begin"));
    // Tested on the switch thread, not when the notice arrives, so a list that was queued before a
    // leave is ignored as well.
    if (m_quitting.load()) {
        return;
    }
    if (quint64(data.cid_) != m_courseKey) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                  QStringLiteral("data.cid_ != cid_"));
    } else {
        PrintSVCSDKList(data);
        const EAVSDKType current = m_engine.SwitchedSDK();
        // Engine ids arrive as signed bytes. An engine numbered 200 comes in as -56, and casting
        // both sides to quint8 makes the two compare equal. When the list's first engine is the
        // one already reached, nothing is switched, even if the rest of the list differs.
        if (!data.vec_sdk_.empty() && quint8(data.vec_sdk_[0]) == quint8(current & 0xFF)) {
            QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                      QStringLiteral("sdk_switch_ok_ == data.vec_sdk_[0] ==%1").arg(int(current)));
        } else {
            PrintSDKList();
            QString forcedText;
            IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ForceSDK"), QStringLiteral("0"),
                                            forcedText);
            const int forced = forcedText.toInt();
            m_sdkTryList.clear();
            bool run = true;
            EAVSDKType chosen = SDK_NONE;
            if (forced != 0) {
                // A forced engine replaces the whole list, so a failed switch has no second engine
                // to fall back to.
                m_sdkTryList.push_back(EAVSDKType(forced));
                chosen = EAVSDKType(forced);
            } else if (data.vec_sdk_.empty()) {
                QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                          QStringLiteral("vec_sdk_ is empty"));
                // With an engine running, an empty list changes nothing. With none running, run
                // stays true and StartSwitch gets an empty list, which it reports as code -6.
                if (current != SDK_NONE) {
                    // A running class keeps its line: the list is no engine to move to.
                    QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                              QStringLiteral("engine %1 kept, no switch to an empty list").arg(int(current)));
                    run = false;
                }
                // No box on this thread: at entry the switch reports the empty list.
            } else {
                for (std::int8_t engine : data.vec_sdk_) {
                    // The cast through quint8 undoes the sign, so -56 becomes 200 again before it
                    // is used as an engine type.
                    m_sdkTryList.push_back(EAVSDKType(quint8(engine)));
                }
                chosen = m_sdkTryList.front();
            }
            if (chosen != SDK_NONE) {
                QSharedPointer<SDKInfo> info;
                // Just the first engine is looked up. If it is not registered here the whole
                // switch is called off, even when later ones in the list are.
                m_engine.Loader()->FindSDK(chosen, &info);
                if (!info) {
                    QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info,
                              QStringLiteral("engine %1 is not registered; engine %2 kept")
                                  .arg(int(chosen))
                                  .arg(int(current)));
                    MediaBus::LocalNoSDK(chosen);
                    run = false;
                }
            }
            if (run) {
                // StartSwitch takes the list by value, so the reordering done by FallBack leaves
                // m_sdkTryList as it was received.
                StartSwitch(m_sdkTryList);
            }
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnAVSDKListChangeNotify"), LogLevel::Info, QStringLiteral("end"));
}

void MediaManager::SetSwitchMode(ESDKSwitchMode mode)
{
    // The mode changes at once, but the quitting flag is cleared in a switch thread task. That
    // order lets a leave that is still queued finish as a leave before the new entry takes the
    // flag back.
    m_switchMode.store(mode);
    if (mode == SDK_SWITCH_ENTRY) {
        // In turn on the switch thread, after a quit still queued there.
        OnSwitchThread("NewEntry", [this] {
            if (m_quitting.exchange(false)) {
                QZ_LOG_FN(QStringLiteral("MediaManager::SetSwitchMode"), LogLevel::Info,
                          QStringLiteral("new entry after a leave"));
            }
        });
    }
}

void MediaManager::PrintSVCSDKList(const QZSDKListChangeNotify_New& data)
{
    // The loop follows the real length of the vector; sdk_num_ from the notice is logged beside it
    // but not used as a bound.
    const int n = int(data.vec_sdk_.size());
    QZ_LOG_FN(QStringLiteral("MediaManager::PrintSVCSDKList"), LogLevel::Plain,
              QStringLiteral("SVCSDKList(%1) Begin").arg(n));
    QZ_LOG_FN(QStringLiteral("MediaManager::PrintSVCSDKList"), LogLevel::Plain,
              QStringLiteral("SVCSDKList [cid= %1],[source_uid= %2],[sdk_num= %3]")
                  .arg(quint64(data.cid_))
                  .arg(quint64(data.source_uid_))
                  .arg(int(data.sdk_num_)));
    for (int i = 0; i < n; ++i) {
        QZ_LOG_FN(QStringLiteral("MediaManager::PrintSVCSDKList"), LogLevel::Plain,
                  QStringLiteral("SVC_SDK_%1 = %2").arg(i).arg(int(quint8(data.vec_sdk_[size_t(i)]))));
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::PrintSVCSDKList"), LogLevel::Plain,
              QStringLiteral("SVCSDKList(%1) End").arg(n));
}

void MediaManager::PrintSDKList()
{
    const int count = m_engine.Loader()->GetSDKCount();
    QZ_LOG_FN(QStringLiteral("MediaManager::PrintSDKList"), LogLevel::Plain,
              QStringLiteral("LocalSDKList(%1) Begin").arg(count));
    for (int i = 0; i < count; ++i) {
        QSharedPointer<SDKInfo> info;
        if (m_engine.Loader()->GetSDKByIndex(i, &info)) {
            QZ_LOG_FN(QStringLiteral("MediaManager::PrintSDKList"), LogLevel::Plain,
                      QStringLiteral("SDK_%1 = %2").arg(i).arg(int(info->eType)));
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::PrintSDKList"), LogLevel::Plain,
              QStringLiteral("LocalSDKList(%1) End").arg(count));
}

void MediaManager::StartSwitch(QVector<EAVSDKType> tryList)
{
    // Read once, because the mode is set back to in-class further down while the last messages
    // still have to name the mode this switch ran in.
    const ESDKSwitchMode mode = m_switchMode.load();
    QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
              QStringLiteral("start SwitchMode=%1").arg(int(mode)));
    int code = -1;
    EAVSDKType engine = tryList.isEmpty() ? SDK_NONE : tryList.front();
    if (engine == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                  QStringLiteral("switch_sdk == SDK_NONE"));
        code = -6;
    } else {
        NotifyValidSDKList(tryList);
        MediaBus::AVSDKSwitching(mode, engine);
        code = 0;
        // Extra attempts apply at entry alone. GetSDKReconnectTimes gives 0 here, so there is one
        // attempt; an override that gave 2 would make it three. The qMax keeps a negative count
        // from skipping the loop, which would leave code at 0 with nothing connected.
        const int extra = mode == SDK_SWITCH_ENTRY ? qMax(0, GetSDKReconnectTimes(engine)) : 0;
        for (int attempt = 1; attempt <= extra + 1; ++attempt) {
            QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                      QStringLiteral("StartSwitch Switch start, %1 times connect sdk %2.")
                          .arg(attempt)
                          .arg(int(engine)));
            code = Switch(engine);
            QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                      QStringLiteral("StartSwitch Switch end , %1 times connect sdk %2.")
                          .arg(attempt)
                          .arg(int(engine)));
            if (code == 0) {
                break;
            }
        }
        if (code != 0 && mode == SDK_SWITCH_ENTRY) {
            // In a one-to-one class (style 0), an account that is neither its student nor its
            // teacher does not fall back: a successful fallback changes the engine list for the
            // whole class.
            const quint64 student = m_course ? m_course->GetInt64Value(COURSE_KEY_STUDENT_UID) : 0;
            const quint64 teacher = m_course ? m_course->GetInt64Value(COURSE_KEY_TEACHER_UID) : 0;
            if (m_courseStyle == 0 && m_ownUid != student && m_ownUid != teacher) {
                QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                          QStringLiteral("StartSwitch, Third-party accounts for 1V1 courses do not "
                                         "participate in switching."));
            } else {
                // On success FallBack also writes the engine it reached into engine, so the lines
                // below publish and store that one instead of the one that failed.
                if (FallBack(tryList, &engine)) {
                    code = 0;
                }
            }
        }
        if (code == 0) {
            PublishCurrentSDK(engine);
            // ExitAndFreeAVRoom put this back to SDK_NONE if an engine was left, so the new value
            // appears once the room has been entered. The subscriptions that were waiting are sent
            // after it.
            m_engine.SetSwitchedSDK(engine);
            DelaySubscribe();
        } else {
            PublishCurrentSDK(0);
        }
    }
    // Sent for every outcome, including the empty list. The code goes out unsigned, so -6 arrives
    // as 4294967290 on Windows.
    MediaBus::AVSDKSwitched(mode, engine, (unsigned long)(code));
    // The sink hears that the first switch is over whether or not it succeeded; an entry with an
    // empty list is the exception.
    if (mode == SDK_SWITCH_ENTRY && engine != SDK_NONE && m_sink != nullptr) {
        m_sink->OnFirstAVSDKSwitched();
    }
    // Entry ends with this switch. A later list is handled as an in-class change, which gets one
    // attempt and no fallback.
    SetSwitchMode(SDK_SWITCH_IN_CLASS);
    QZ_LOG_FN(
        QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
        QStringLiteral("end.  SwitchMode=%1, eCurSDK=%2, code=%3").arg(int(mode)).arg(int(engine)).arg(code));
    if (code == 0 && m_devices->PageApplies()) {
        if (auto page = m_devices->RoomSetting()) {
            if (m_devices->RoomDeviceDetectSkipped()) {
                QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                          QStringLiteral("ShowDeviceDetectPage skipped (TestMode NoRoomDeviceDetect)"));
            } else {
                QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                          QStringLiteral("ShowDeviceDetectPage"));
                page->ShowDeviceDetectPage();
            }
        }
    }
}

// Tries the rest of the list in order; index 0 is skipped because that engine has just failed.
// When none is reached, false is returned and both tryList and engine are unchanged.
bool MediaManager::FallBack(QVector<EAVSDKType>& tryList, EAVSDKType* engine)
{
    const EAVSDKType failed = *engine;
    for (int i = 1; i < tryList.size(); ++i) {
        const EAVSDKType next = tryList[i];
        QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                  QStringLiteral("StartSwitch, engine %1 failed; trying engine %2 here first")
                      .arg(int(failed))
                      .arg(int(next)));
        if (Switch(next) != 0) {
            continue;
        }
        // Reached: the class moves there, the engine that failed last.
        QVector<EAVSDKType> proposed{next};
        // Builds the order proposed to the class. For the list 2, 5, 7 where 2 and 5 failed and 7
        // was reached, the result is 7, 5, 2: the reached engine first, the untouched order
        // between, the first failure last.
        for (EAVSDKType other : tryList) {
            if (other != next && other != failed) {
                proposed << other;
            }
        }
        proposed << failed;
        QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
                  QStringLiteral("StartSwitch, ChangeSDKList."));
        ChangeSDKList(proposed);
        tryList = proposed;
        *engine = next;
        return true;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartSwitch"), LogLevel::Info,
              QStringLiteral("StartSwitch, no engine of the list reached; the class keeps its list"));
    return false;
}

// Returns 0 once the room is entered, or the code of the step that stopped it. Load gives -100, or
// -7 on a timeout; login -100 or -8; enter -108 or -9. An abort, or SDK_NONE as engine, gives -1.
int MediaManager::Switch(EAVSDKType engine)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info, QStringLiteral("start"));
    int code = -1;
    if (engine == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                  QStringLiteral("eSDK == SDK_NONE."));
    } else {
        code = 0;
        // An engine left behind by an earlier attempt that stopped halfway is still valid here, so
        // it is left and freed before the next one is loaded. If that fails, nothing new is
        // loaded.
        if (m_engine.Loader()->IsSDKValid()) {
            code = ExitAndFreeAVRoom();
            if (code != 0) {
                QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                          QStringLiteral("ExitAndFreeAVRoom fail, code=%1").arg(U32(code)));
            }
        }
        if (code == 0) {
            // ExitAndFreeAVRoom sets this before it logs out; it is cleared so that the coming
            // login does not start with a logout still marked as requested.
            m_logoutRequested.store(false);
            QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                      QStringLiteral("EWCT_SYNC_CALL LoadAVSDK start."));
            code = RunStep(
                MediaStep::Load, "LoadAVSDK", [this, engine] { LoadAVSDK(engine); }, -100, -7);
            if (code != 0) {
                QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                          QStringLiteral("LoadAVSDK fail code=%1").arg(U32(code)));
            } else {
                QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                          QStringLiteral("EWCT_SYNC_CALL LoadAVSDK end."));
                QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                          QStringLiteral("EWCT_SYNC_CALL LoginAVSDK start."));
                code = RunStep(
                    MediaStep::Login, "LoginAVSDK", [this] { LoginAVSDK(); }, -100, -8);
                if (code != 0) {
                    QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                              QStringLiteral("LoginAVSDK fail code=%1").arg(U32(code)));
                } else {
                    QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                              QStringLiteral("EWCT_SYNC_CALL LoginAVSDK end."));
                    QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                              QStringLiteral("EWCT_SYNC_CALL EnterAVRoom start."));
                    code = RunStep(
                        MediaStep::Enter, "EnterAVRoom", [this] { EnterAVRoom(); }, -108, -9);
                    if (code != 0) {
                        QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                                  QStringLiteral("EnterAVRoom fail code=%1").arg(U32(code)));
                    } else {
                        QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                                  QStringLiteral("EWCT_SYNC_CALL EnterAVRoom end."));
                        // On the media thread, the room's one caller, as every
                        // other call into it: the devices it restores go there
                        // too, and come before the audio starts on them.
                        const int entered = RunStep(
                            MediaStep::Entered, "FinishedEnterAVRoom",
                            [this] {
                                // FinishedEnterAVRoom makes no report of its own, so the body adds
                                // one after it. Without this the switch thread would wait for the
                                // full timeout although the work was done.
                                FinishedEnterAVRoom();
                                SignalSyncResult(MediaStep::Entered, 0);
                            },
                            -1, -1);
                        // The outcome is logged but does not change code. The room is entered by
                        // now, so a slow restore of the devices does not count as a failed switch.
                        QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
                                  entered == 0 ? QStringLiteral("FinishedEnterAVRoom")
                                               : QStringLiteral("FinishedEnterAVRoom still runs"));
                    }
                }
            }
        }
    }
    if (code != 0) {
        // Each failed attempt sends its own report, so an entry that falls through three engines
        // leaves three records.
        ReportSwitchError(engine, code);
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::Switch"), LogLevel::Info,
              QStringLiteral("end dwErrCode=%1").arg(U32(code)));
    return code;
}

void MediaManager::SaveCurrentSDK(int type)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/SDKInfo/sdk"), QString::number(type));
}

void MediaManager::PublishCurrentSDK(int type)
{
    // Written before the send, so the ini file holds the current engine whether or not a player is
    // there to be told.
    SaveCurrentSDK(type);
    // The player is a program of its own that may not run; nothing waits
    // for it, and one that does not listen is simply not told.
    const bool started = coursewareplayer::Send(
        QString::fromLatin1(coursewareplayer::kEngineTypeCmd), QString::number(type), kPlayerSendTimeoutMs,
        [type](bool delivered) {
            // On the send's own thread, which may outlive this manager.
            QZ_LOG_FN(QStringLiteral("MediaManager::PublishCurrentSDK"), LogLevel::Plain,
                      delivered ? QStringLiteral("[Info] courseware player told sdk %1").arg(type)
                                : QStringLiteral("[Info] no courseware player to tell sdk %1").arg(type));
        });
    if (!started) {
        QZ_LOG_FN(QStringLiteral("MediaManager::PublishCurrentSDK"), LogLevel::Info,
                  QStringLiteral("no thread for the courseware player's message"));
    }
}

void MediaManager::NotifyValidSDKList(const QVector<EAVSDKType>& tryList)
{
    if (m_switchMode.load() == SDK_SWITCH_ENTRY) {
        MediaBus::AVSDKValidList(tryList);
    }
}

void MediaManager::ReportSwitchError(int type, int code)
{
    QString version;
    // Stays empty when the attempt failed before a runtime was loaded.
    GetSDKVersion(version);
    QJsonObject record;
    record.insert(QStringLiteral("app_switch_time"),
                  QString::number(TimeUtils::GetInstance()->GetCurrentCRTMSecond()));
    record.insert(QStringLiteral("app_sdk_version"), version);
    record.insert(QStringLiteral("app_source_sdkID"), QString::number(type));
    // The reason is the unsigned form of the code: a load timeout, -7, is recorded as 4294967289.
    record.insert(QStringLiteral("app_switch_reason"), U32(code));
    record.insert(QStringLiteral("app_switch_type"), QStringLiteral("0"));
    record.insert(QStringLiteral("app_type"), QStringLiteral("windows"));
    record.insert(QStringLiteral("app_userId"), QString::number(m_user ? m_user->GetRelId() : 0));
    record.insert(QStringLiteral("app_courseId"), QString::number(m_course ? m_course->GetId() : 0));
    record.insert(QStringLiteral("app_user_role"), QString::number(m_user ? m_user->GetRoleStyle() : -1));
    RealLogModel::GetInstance()->SendTextLog(
        "sdk_switch_error", "log_message",
        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)), true);
}

// ---------------------------------------------------------------- steps

void MediaManager::LoadAVSDK(EAVSDKType engine)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::LoadAVSDK"), LogLevel::Info, QStringLiteral("begin"));
    // A runtime still held is freed first. FreeAVSDK then reports the Free step while Load is
    // awaited, so that report is logged as stray and does not end the wait.
    if (m_engine.HeldRuntime()) {
        FreeAVSDK();
    }
    // Starts as a failure, so that a library that does not load, or gives no runtime, is reported
    // as -100 without a branch of its own.
    com::HRESULT hr = com::E_FAIL;
    AVRT::IAVRuntime* loaded = nullptr;
    if (m_engine.Loader()->LoadSDK(engine, &loaded) && loaded != nullptr) {
        m_engine.ReplaceRuntime(com::ComPtr<AVRT::IAVRuntime>::Adopt(loaded));
        com::ComPtr<com::IConnectionPointContainer> container;
        if (com::Succeeded(m_engine.HeldRuntime().As(container)) && container) {
            com::ComPtr<com::IConnectionPoint> point;
            if (com::Succeeded(container->FindConnectionPoint(AVRT::IAVRuntimeCallback::kIid, point.Put())) &&
                point) {
                com::ULONG cookie = 0;
                // Connected before InitRuntime, so that callbacks raised during the initialisation
                // already reach the host. The cookie is kept for FreeAVSDK, which needs it to
                // disconnect.
                point->Advise(static_cast<AVRT::IAVRuntimeCallback*>(m_host), &cookie);
                m_runtimeCallbackCookie = cookie;
            }
        }
        hr = m_engine.HeldRuntime()->InitRuntime(static_cast<AVRT::IAVRuntimeHost*>(m_host));
        InitAutoSwitchConfig();
        if (auto input = m_host->InputService()) {
            input->SetSDKType(int(engine));
        }
    }
    // Load is complete when this body ends, so success is reported here too. LoginAVSDK and
    // EnterAVRoom report just their failures.
    SignalSyncResult(MediaStep::Load, hr < 0 ? -100 : 0);
    QZ_LOG_FN(
        QStringLiteral("MediaManager::LoadAVSDK"), LogLevel::Plain,
        QStringLiteral("end %1 ").arg(hr >= 0 ? QStringLiteral("hr==S_OK. errcoed=AVSDKSWITCH_ERROR_OK")
                                              : QStringLiteral("hr!=S_OK. errcoed=AVSDKSWITCH_ERROR_LOAD")));
}

void MediaManager::LoginAVSDK()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::LoginAVSDK"), LogLevel::Info, QStringLiteral("begin"));
    AVRT::IAVEndpoint* raw = nullptr;
    m_engine.Loader()->CreateLocalEndpoint(m_ownUid, &raw);
    com::ComPtr<AVRT::IAVEndpoint> endpoint = com::ComPtr<AVRT::IAVEndpoint>::Adopt(raw);
    com::HRESULT hr = com::E_FAIL;
    if (m_engine.HeldRuntime() && endpoint) {
        // A recorded course uses the fixed scene 1000; other courses ask GetRoomScene.
        const int scene = m_recordEnabled ? 1000 : GetRoomScene();
        hr = m_engine.HeldRuntime()->StartAVRuntime(
            endpoint.Get(), m_courseKey, m_courseStyle,
            GetCourseRoleCode(m_course.Lock().get(), m_user.Lock().get()), scene, GetAsrEngineType());
    }
    // Any nonzero result counts as failure, positive ones included, unlike the hr < 0 tests of the
    // other steps. A 0 means that the login has started: the wait goes on until a Login report
    // arrives, or ends with -8.
    if (hr != 0) {
        SignalSyncResult(MediaStep::Login, -1);
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::LoginAVSDK"), LogLevel::Info, QStringLiteral("end"));
}

void MediaManager::EnterAVRoom()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::EnterAVRoom"), LogLevel::Info, QStringLiteral("begin"));
    com::HRESULT hr = com::E_FAIL;
    // Needs a runtime and no room. A room left over from before makes this step fail instead of
    // being replaced, so LogoutAVSDK or FreeAVSDK must have run first.
    if (!m_engine.HeldRuntime() || AVRoom()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::EnterAVRoom"), LogLevel::Info,
                  QStringLiteral("if (m_spRuntime && !m_spAVRoom) fail"));
    } else {
        AVRT::IAVRoom* raw = nullptr;
        hr = m_engine.HeldRuntime()->CreateAVRoom(m_courseKey, &raw);
        if (raw != nullptr) {
            const com::ComPtr<AVRT::IAVRoom> room = com::ComPtr<AVRT::IAVRoom>::Adopt(raw);
            // Stored before InitRoom because ApplyRoomConfig fetches the room through AVRoom(),
            // and would find nothing to configure otherwise.
            m_engine.ReplaceAVRoom(room);
            com::ComPtr<com::IConnectionPointContainer> container;
            if (com::Succeeded(room.As(container)) && container) {
                // Connects one callback interface. An engine that does not offer it is passed over
                // and the cookie keeps its value; LogoutAVSDK uses the cookies to disconnect.
                auto advise = [&](const com::IID& iid, com::IUnknown* sink, quint32& cookie) {
                    com::ComPtr<com::IConnectionPoint> point;
                    if (com::Succeeded(container->FindConnectionPoint(iid, point.Put())) && point) {
                        com::ULONG value = 0;
                        point->Advise(sink, &value);
                        cookie = value;
                    }
                };
                // Each cast picks the base of m_host that belongs to the interface, since the room
                // calls the sink through that one. The sinks are connected before InitRoom and
                // EnterRoom so that early events are not lost.
                advise(AVRT::IAVRoomCallback::kIid, static_cast<AVRT::IAVRoomCallback*>(m_host),
                       m_roomCallbackCookie);
                advise(AVRT::IAVSDKErrorCallback::kIid, static_cast<AVRT::IAVSDKErrorCallback*>(m_host),
                       m_sdkErrorCookie);
                advise(AVRT::IAVRoomSpeechGradingCallback::kIid,
                       static_cast<AVRT::IAVRoomSpeechGradingCallback*>(m_host), m_speechGradingCookie);
                // The capture stage drives the whiteboard sender's state.
                advise(AVRT::IAVRoomScreenCaptureCallback::kIid,
                       static_cast<AVRT::IAVRoomScreenCaptureCallback*>(m_host), m_screenCaptureCookie);
            }
            hr = room->InitRoom(nullptr);
            if (hr < 0) {
                QZ_LOG_FN(QStringLiteral("MediaManager::EnterAVRoom"), LogLevel::Info,
                          QStringLiteral("m_spAVRoom->InitRoom fail"));
            } else {
                // The settings go in between InitRoom and EnterRoom, so they are in place when the
                // room is entered.
                ApplyRoomConfig();
                hr = room->EnterRoom();
            }
        }
    }
    // After a failure the room object stays stored. ExitAndFreeAVRoom finds it through AVRoom()
    // and cleans it up in its logout step, even though no login may be marked.
    if (hr < 0) {
        SignalSyncResult(MediaStep::Enter, -1);
        QZ_LOG_FN(QStringLiteral("MediaManager::EnterAVRoom"), LogLevel::Info, QStringLiteral(" end fail"));
    } else {
        QZ_LOG_FN(QStringLiteral("MediaManager::EnterAVRoom"), LogLevel::Info, QStringLiteral("end succeed"));
    }
}

// Brings the devices, data callbacks, audio and video back on a newly entered room. It runs as a
// step of its own on the media thread, after the engine has reported the entry.
void MediaManager::FinishedEnterAVRoom()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::FinishedEnterAVRoom"), LogLevel::Info, QStringLiteral("start"));
    m_devices->InitDevice();
    ns_qz_assistant::LogCollector& collector = ns_qz_assistant::LogCollector::Instance();
    collector.UpdateVADevIdFromDevToSysRes();
    collector.UploadDevInfoToElk();
    com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    const EAVSDKType engine = GetCurrentSDK();
    if (room) {
        com::ComPtr<AVRT::IAVRoomAudioVisualData> data;
        if (com::Succeeded(room.As(data)) && data) {
            data->StartAudioVisualData(static_cast<AVRT::IAVRoomAudioVisualDataCallback*>(m_host));
        }
        com::ComPtr<AVRT::IAVDataControl> control;
        if (com::Succeeded(room.As(control)) && control) {
            // Engines differ in whether they hand out raw audio and video, so each callback is
            // started just where the engine in use supports it.
            if (MediaEngineParts::IsSDKFeatureSupported(engine, QStringLiteral("audio_data_callback"))) {
                StartAudioData(control.Get());
            }
            if (MediaEngineParts::IsSDKFeatureSupported(engine, QStringLiteral("video_data_callback"))) {
                control->StartVideoDataCallback(static_cast<AVRT::IAVVideoDataCallback*>(m_host));
            }
        }
    }
    m_detection->StartRTTMonitor(3000);
    AfterEnterAVRoom();
    MediaBus::EnterQZRoom(0);
    // From here on ExitAndFreeAVRoom runs a LeaveAVRoom step; before this it goes straight to the
    // logout.
    m_engine.SetInAVRoom(true);
    // Preview windows can be registered before the room is entered, so the remote ones are
    // subscribed on the new engine now. The loop runs over a copy, which lets SubscribeVideo
    // change the video job's own map. The user's own uid is skipped, as its picture is local.
    const std::map<quint64, QZWindowHandle> windows = m_video->PreviewWindows();
    for (const auto& entry : windows) {
        if (m_user != nullptr && entry.first != m_ownUid) {
            m_video->SubscribeVideo(entry.first, entry.second, true);
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::FinishedEnterAVRoom"), LogLevel::Info, QStringLiteral("end"));
}

void MediaManager::StartAudioData(AVRT::IAVDataControl* control)
{
    auto* callback = static_cast<AVRT::IAVAudioDataCallback*>(m_host);
    const int role = m_user != nullptr ? m_user->GetRoleStyle() : roles::kNoRole;
    // Both paths start the callback; they differ in the flag, which is true for anyone but a
    // student in styles 1 and 14.
    if ((m_courseStyle == 1 || m_courseStyle == 14) && m_user != nullptr && role != roles::kStudent) {
        control->StartAudioDataCallback(callback, true);
        QZ_LOG_FN(QStringLiteral("MediaManager::FinishedEnterAVRoom"), LogLevel::Info,
                  QStringLiteral("audio data callback set successful."));
        return;
    }
    if (m_courseStyle == 0 && m_course != nullptr && !m_course->IsDemoClassRoom() && m_user != nullptr &&
        role == roles::kTeacher) {
        // Applied before the callback starts, so that the first audio delivered is already
        // processed with these settings.
        ApplyVoiceProcessing();
    }
    control->StartAudioDataCallback(callback, false);
    QZ_LOG_FN(QStringLiteral("MediaManager::FinishedEnterAVRoom"), LogLevel::Info,
              QStringLiteral("Error: audio data callback not set."));
}

void MediaManager::ApplyVoiceProcessing()
{
    DataProvider* data = DataProvider::GetInstance();
    // Must come before mode is read below: a user who is not allowed the feature has the switch
    // reset, and the reset value is what then decides.
    if (!data->GetAccessRuleKrispAllowed()) {
        // The user record is the data provider's own, lent here read-only;
        // the stand-in that answers after the owner let go is never reset.
        auto access = m_user.Lock();
        if (access.get() != borrowed::GoneUser()) {
            const_cast<IQZUser*>(access.get())->ResetAccentSwitch();
        }
    }
    if (data->IsVisibleAiNosieUI()) {
        QString open;
        IniManager::GetSubConfigIniValue(QStringLiteral("/ai_denoise/is_open"), QStringLiteral("0"), open);
        const bool on = open == QLatin1String("1");
        m_audio->SetEnableAiDeNoise(on);
        // Event 75 counts the other way round from event 77: here 0 means on and 1 means off,
        // while 77 logs 1 for on.
        InsertCourseLog(75, on ? 0 : 1,
                        on ? QStringLiteral("open ai denosie") : QStringLiteral("close ai denosie"));
    }
    const int mode = m_user->GetAccentSwitch();
    const int slot = GetClassTimeSlot(m_course->GetStartTime());
    bool krispOn = false;
    // Mode 0 is off and mode 3 is on. Mode 1 is on for classes that start on the hour, mode 2 for
    // those that start at half past. For a 10:30:00 start the slot is 1, so mode 2 turns it on,
    // while mode 1 is logged as 0.
    if (mode == 0) {
        m_audio->SetEnableAiKrisp(false);
    } else if ((mode == 1 && slot == 0) || (mode == 2 && slot == 1) || mode == 3) {
        m_audio->SetEnableAiKrisp(true);
        krispOn = true;
    }
    InsertCourseLog(77, krispOn ? 1 : 0, krispOn ? QStringLiteral("1") : QStringLiteral("0"));
    InsertCourseLog(76, mode, QStringLiteral("krisp status"));
}

void MediaManager::InsertCourseLog(int event, int action, const QString& text)
{
    // The shared pointer keeps the log alive through the insert. With no current log the entry is
    // dropped.
    const std::shared_ptr<IClassEventLog> log = ClassEventLog::Current();
    if (log) {
        log->InsertLog(event, action, m_ownUid, 0, m_course->GetId(), m_courseStyle, 2, 0, text, nullptr);
    }
}

// Undoes a switch in reverse: leave, logout, free. Each step depends on the current state, so a
// half-finished entry is cleaned up as well. A failed step does not stop the later ones, and the
// code returned is that of the last step run: leave -107, logout 0 and free 0 give 0.
int MediaManager::ExitAndFreeAVRoom()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Plain,
              QStringLiteral("[leave class]ExitAndFreeAVRoom start"));
    if (m_devices->PageApplies()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Plain,
                  QStringLiteral("[leave class]ExitAndFreeAVRoom start222"));
        m_devices->CloseRoomDeviceDetect();
    }
    int code = 0;
    // Reset before the first step, so that a list naming this same engine again is not dismissed
    // as already reached.
    m_engine.SetSwitchedSDK(SDK_NONE);
    if (m_engine.InAVRoom()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL LeaveAVRoom start."));
        code = RunStep(
            MediaStep::Leave, "LeaveAVRoom", [this] { LeaveAVRoom(); }, -107, -10);
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL LeaveAVRoom end."));
    }
    // The room is tested as well as the login, because an entry that failed can leave a room
    // object without a completed leave.
    if (m_loggedIn.load() || AVRoom()) {
        m_logoutRequested.store(true);
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL LogoutAVSDK start."));
        code = RunStep(
            MediaStep::Logout, "LogoutAVSDK", [this] { LogoutAVSDK(); }, -103, -11);
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL LogoutAVSDK end."));
    }
    if (m_engine.Loader()->IsSDKValid()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL FreeAVSDK start."));
        code = RunStep(
            MediaStep::Free, "FreeAVSDK", [this] { FreeAVSDK(); }, -103, -12);
        QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Info,
                  QStringLiteral("EWCT_SYNC_CALL FreeAVSDK end."));
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::ExitAndFreeAVRoom"), LogLevel::Plain,
              QStringLiteral("[leave class]ExitAndFreeAVRoom end"));
    return code;
}

void MediaManager::LeaveAVRoom()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::LeaveAVRoom"), LogLevel::Info,
              QStringLiteral("LeaveAVRoom begin"));
    // Audio and video are stopped while the room is still entered, before LeaveRoom ends it.
    StopAudioPrivate();
    StopVideoPrivate();
    const com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    const com::HRESULT hr = room ? room->LeaveRoom() : com::E_FAIL;
    // Only a failure is reported from here. After a successful call the wait lasts until a Leave
    // report arrives, or ends with -10.
    if (hr < 0) {
        SignalSyncResult(MediaStep::Leave, -1);
        QZ_LOG_FN(QStringLiteral("MediaManager::LeaveAVRoom"), LogLevel::Info,
                  QStringLiteral("LeaveRoom fail. end"));
    } else {
        QZ_LOG_FN(QStringLiteral("MediaManager::LeaveAVRoom"), LogLevel::Info,
                  QStringLiteral("LeaveRoom wait return end"));
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::LeaveAVRoom"), LogLevel::Info, QStringLiteral("LeaveAVRoom end"));
}

void MediaManager::Unadvise(const com::IID& iid, quint32& cookie, AVRT::IAVRoom* room)
{
    com::ComPtr<com::IConnectionPointContainer> container;
    if (room == nullptr ||
        com::Failed(room->QueryInterface(com::IConnectionPointContainer::kIid, container.PutVoid())) ||
        !container) {
        return;
    }
    com::ComPtr<com::IConnectionPoint> point;
    if (com::Succeeded(container->FindConnectionPoint(iid, point.Put())) && point) {
        point->Unadvise(cookie);
        // Zero marks the callback as disconnected. If the connection point is not found, the
        // cookie is left as it is.
        cookie = 0;
    }
}

void MediaManager::LogoutAVSDK()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("begin"));
    // This local reference keeps the room usable down to GetRoomID, after UninitRoom, and ends
    // with the block, so it is gone before StopAVRuntime is called.
    if (const com::ComPtr<AVRT::IAVRoom> room = AVRoom()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("spCP1"));
        Unadvise(AVRT::IAVRoomCallback::kIid, m_roomCallbackCookie, room.Get());
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("spCP2"));
        Unadvise(AVRT::IAVSDKErrorCallback::kIid, m_sdkErrorCookie, room.Get());
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("spCP3"));
        Unadvise(AVRT::IAVRoomSpeechGradingCallback::kIid, m_speechGradingCookie, room.Get());
        // Tested first because an engine may not offer the screen capture callback, in which case
        // there is nothing to disconnect.
        if (m_screenCaptureCookie != 0) {
            Unadvise(AVRT::IAVRoomScreenCaptureCallback::kIid, m_screenCaptureCookie, room.Get());
        }
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("logout1"));
        room->UninitRoom();
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("logout2"));
        if (m_engine.HeldRuntime()) {
            m_engine.HeldRuntime()->DestroyAVRoom(room->GetRoomID());
        }
        m_engine.ReplaceAVRoom({});
    }
    com::HRESULT hr = 0;
    if (m_engine.HeldRuntime()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("logout3"));
        hr = m_engine.HeldRuntime()->StopAVRuntime();
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("logout4"));
    }
    // When nobody is logged in, no logout report is to be expected, so success is signalled at
    // once. While logged in, the step stays open until a Logout report arrives, or ends with -11.
    // Without a runtime hr stays 0, which counts as success.
    if (hr < 0) {
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info, QStringLiteral("end fail"));
        SignalSyncResult(MediaStep::Logout, -1);
    } else if (!m_loggedIn.load()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::LogoutAVSDK"), LogLevel::Info,
                  QStringLiteral(" end succeed"));
        SignalSyncResult(MediaStep::Logout, 0);
    }
}

void MediaManager::FreeAVSDK()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::FreeAVSDK"), LogLevel::Info, QStringLiteral("begin"));
    // Read before the engine is freed, because the log lines below still need to name it.
    const EAVSDKType engine = GetCurrentSDK();
    com::HRESULT hr = 0;
    if (m_engine.HeldRuntime()) {
        com::ComPtr<com::IConnectionPointContainer> container;
        if (com::Succeeded(m_engine.HeldRuntime().As(container)) && container) {
            com::ComPtr<com::IConnectionPoint> point;
            if (com::Succeeded(container->FindConnectionPoint(AVRT::IAVRuntimeCallback::kIid, point.Put())) &&
                point) {
                point->Unadvise(m_runtimeCallbackCookie);
                m_runtimeCallbackCookie = 0;
            }
        }
        QZ_LOG_FN(QStringLiteral("MediaManager::FreeAVSDK"), LogLevel::Info,
                  QStringLiteral("UninitRuntime() SDK:%1").arg(int(engine)));
        hr = m_engine.HeldRuntime()->UninitRuntime();
        // The runtime goes before FreeSDK unloads its library. The container and point above hold
        // references too, and they end with this block, also ahead of that call.
        m_engine.ReplaceRuntime({});
        QZ_LOG_FN(QStringLiteral("MediaManager::FreeAVSDK"), LogLevel::Info,
                  QStringLiteral("UninitRuntime() SDK:%1 , HR=%2").arg(int(engine)).arg(hr, 0, 16));
    }
    m_engine.ReplaceAVRoom({});
    m_devices->ClearDeviceLists();
    m_engine.Loader()->FreeSDK();
    // RunStep maps any nonzero report to its own failCode, so the caller sees -103 here, not -105.
    SignalSyncResult(MediaStep::Free, hr >= 0 ? 0 : -105);
    QZ_LOG_FN(QStringLiteral("MediaManager::FreeAVSDK"), LogLevel::Info, QStringLiteral("end"));
}

// ---------------------------------------------------------------- hooks

MediaVideoParts MediaManager::VideoParts()
{
    // The struct is built from references to this manager's parts, so m_thread and m_devices must
    // already be set when this is called.
    return MediaVideoParts{m_engine, *m_thread, *this, m_ownUid, *m_devices};
}

// Replaces the video job and destroys the one before it. The devices pick the new one up by
// themselves, as their callback looks at m_video on each call.
void MediaManager::UseVideo(std::unique_ptr<MediaVideo> video)
{
    m_video = std::move(video);
}

bool MediaManager::DelaySubscribe()
{
    return m_video->SubscribePending();
}

bool MediaManager::StopVideoPrivate()
{
    return m_video->StopVideoPrivate();
}

bool MediaManager::StopAudioPrivate()
{
    return m_audio->StopAudioPrivate();
}

void MediaManager::ChangeSDKList(QVector<EAVSDKType> engines)
{
    // Without a sink, before InitQZRoom, the proposal is dropped.
    if (m_sink != nullptr) {
        m_sink->ChangeSDKList(engines);
    }
}

void MediaManager::AfterEnterAVRoom()
{
    // An anonymous member enters the room without having the audio started.
    if (GetCourseRoleCode(m_course.Lock().get(), m_user.Lock().get()) != roles::kAnonymous) {
        m_audio->doStartAudio(true);
    }
}

int MediaManager::GetSDKReconnectTimes(EAVSDKType)
{
    // Counts extra attempts after the first, so 0 means that StartSwitch connects once.
    return 0;
}

void MediaManager::InitAutoSwitchConfig()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/SdkAutoSwitchThreshold/enable"), QStringLiteral("0"));
    IniManager::SetSubConfigIniValue(QStringLiteral("/AutoSwitchSDK/MaxSDKErrorCodeTimes"),
                                     QStringLiteral("0"));
}

void MediaManager::ApplyRoomConfig()
{
    com::ComPtr<AVRT::IAVRoomConfig> config;
    const com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    // An engine that has no configuration interface is entered with its own defaults.
    if (!room || com::Failed(room.As(config)) || !config) {
        return;
    }
    auto set = [&](const char* key, const QString& value) {
        config->SetValue(Wide(QLatin1String(key)).c_str(), Wide(value).c_str());
    };
    // Both locks are held to the end of the method because SnapshotController gets plain pointers.
    // It is declared after them, so it is destroyed before they let go.
    const auto user = m_user.Lock();
    const auto course = m_course.Lock();
    SnapshotController snapshot(user.get(), course.get());
    if (snapshot.Init()) {
        const int state = snapshot.GetSnapshotReason();
        set("Record", state != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        // Recording and capture are separate: for a user of type 1 in a style 0 class with state
        // 0, Record is 0 and capture is 1. If the controller's Init fails, neither key is set.
        const bool teacherOneToOne = m_user != nullptr && m_user->GetUserType() == 1 && m_course != nullptr &&
                                     int(m_course->GetCourseStyle()) == 0;
        set("capture", teacherOneToOne || state != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (m_user != nullptr && !m_user->GetChatToken().isEmpty()) {
        // The engine's session attribute "token": it enters the class under
        // the member's id only with the member's own sign-in token.
        set("token", m_user->GetChatToken());
    }
    const int style = m_course != nullptr ? int(m_course->GetCourseStyle()) : m_courseStyle;
    // Styles 1 and 14 get a push name made of course key and uid: course 88 and user 7 give
    // "88_7_2".
    if (m_user != nullptr && (style == 1 || style == 14) && m_course != nullptr) {
        set("live.push.v2", tr("%1_%2_2").arg(m_course->GetCourseKey()).arg(m_user->GetUID()));
    }
    // Styles such as 2, 9 or 16 are neither one-to-one nor live, and for them sdkClassType is not
    // set.
    if (style == 0) {
        set("sdkClassType", QStringLiteral("1"));
    } else if (IsLiveClassStyle()) {
        set("sdkClassType", QStringLiteral("2"));
    }
    QString roomType;
    BuildRoomTypeText(roomType);
    set("roomtype", roomType);
    const int role = m_course != nullptr ? m_course->GetIntValue(COURSE_KEY_COURSE_ROLE) : -1;
    const auto teacher = [](int r) { return roles::IsTeachingRole(r); };
    // In live styles a teaching role enters as broadcaster and everyone else, including a member
    // without a known role, as a live viewer. The roomtype set above is then set again to
    // "liveroom".
    if (IsLiveClassStyle()) {
        if (teacher(role)) {
            set("roletype", QStringLiteral("broadcaster"));
        } else {
            set("live", QStringLiteral("1"));
        }
        set("live.enable", QStringLiteral("1"));
        set("roomtype", QStringLiteral("liveroom"));
    }
    if (roles::IsStudentRole(role)) {
        set("role", QStringLiteral("0"));
    } else if (teacher(role)) {
        set("role", QStringLiteral("1"));
    } else if (m_course != nullptr && m_course->IsAllowControl()) {
        // Reached by members who neither teach nor study in a course that allows control. The one
        // whose uid is the controller key gets role 2; the others get no role key. The test
        // against 0 keeps an unset controller from matching an own uid of 0.
        const quint64 controller = m_course->GetInt64Value(COURSE_KEY_CONTROLLER_KEY);
        if (controller != 0 && m_user != nullptr && controller == m_ownUid) {
            set("role", QStringLiteral("2"));
        }
    }
    set("EnableQztv", QStringLiteral("1"));
}
