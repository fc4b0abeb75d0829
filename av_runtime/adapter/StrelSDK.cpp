// The adapter's life: construction, the engine type, InitSDK, Login, Logout,
// UnInitSDK, the road of engine events and tasks to worker 1, the dispatch
// table and the timers of the message target.

#include "adapter/StrelSDK.h"

#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "base/Thread.h"
#include "roles/ClassRoles.h"

#include <clarivox/clarivox.h>
#include <cstdio>
#include <cstring>
#include <limits>

namespace avrt {

using namespace QZ::Media;

namespace {

// The two engine types the adapter distinguishes. Any other value can be stored but is treated as
// the default.
constexpr std::int32_t kEngineDefault = 8;
constexpr std::int32_t kEngineOther = 12;

// Shared by every adapter in the process, and atomic so that any thread may read it without a
// lock. InitSDK hands the engine the type in force at that moment; a value stored later reaches
// UseSdk only with the next InitSDK.
std::atomic<std::int32_t> g_engineType{kEngineDefault};

// A null state (the library refused the format) leaves the microphone as
// it is.
void* CreateDenoiser(int sampleRate, int channels)
{
    const cx_config config{sampleRate, channels};
    return cx_create(&config);
}
void DestroyDenoiser(void* handle)
{
    cx_destroy(static_cast<cx_state*>(handle));
}

bool IsBroadcasterRole(long role)
{
    return roles::IsTeachingRole(role);
}

// Every class type outside this list makes Login set m_bLargeRoom.
bool IsSmallClass(long classType)
{
    return classType == 0 || classType == 2 || classType == 9 || classType == 16 || classType == 126 ||
           classType == 9999;
}

} // namespace

std::int32_t StoredEngineType()
{
    return g_engineType.load();
}

// Narrows the stored value to a type the adapter can work with. With 5 stored, StoredEngineType
// answers 5 and this answers 8.
std::int32_t EffectiveEngineType()
{
    return g_engineType.load() == kEngineOther ? kEngineOther : kEngineDefault;
}

// Stores the value even if it is unknown. The result tells the caller which case it was: 1 for 8
// or 12, 0 for anything else.
int StoreEngineType(std::int32_t type)
{
    g_engineType.store(type);
    return type == kEngineDefault || type == kEngineOther ? 1 : 0;
}

// Writes the id in plain decimal, the form ParseEndpoint reads back. The largest value has 20
// digits, so the buffer cannot overflow.
std::string EndpointText(std::uint64_t endpointId)
{
    char text[128] = {};
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(endpointId));
    return text;
}

// Reads the leading digits and stops at the first other character: "42abc" gives 42, while "echo"
// and an empty id give 0. Zero therefore means no endpoint, and Login refuses it as a user's id.
std::uint64_t ParseEndpoint(const std::string& userId)
{
    std::uint64_t value = 0;
    for (char c : userId) {
        if (c < '0' || c > '9') {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because an unsigned overflow would wrap silently into some
        // other member's id. 18446744073709551615 still passes; with a final 6 the value so far,
        // 1844674407370955161, exceeds the limit of 1844674407370955160 and the result is 0.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Spreads the indexes 0 to 9 evenly over 0 to 100 and rounds: 5 times 100 / 9 is 55.6, hence 56.
// Indexes outside the table are clamped, so -3 gives 0 and 12 gives 100, and the array is never
// read out of bounds.
int AudioLevelPercent(int levelIndex)
{
    static const int kPercent[10] = {0, 11, 22, 33, 44, 56, 67, 78, 89, 100};
    if (levelIndex < 0) {
        return 0;
    }
    return levelIndex > 9 ? 100 : kPercent[levelIndex];
}

// ---------------------------------------------------------------- construction

CStrelSDK::CStrelSDK()
{
    ResetLocalPublishState();
    // The keys must equal the text that TypeName returns for each event, since DispatchEvent finds
    // the handler by that text alone. An event type without an entry is logged and dropped.
    const std::pair<const char*, Handler> table[] = {
        {"EngineInitializeEvent", &CStrelSDK::OnEngineInitializeEvent},
        {"EngineSessionStateEvent", &CStrelSDK::OnEngineSessionStateEvent},
        {"EngineMediaPublishStatusEvent", &CStrelSDK::OnEngineMediaPublishStatusEvent},
        {"EngineFirstPictureEvent", &CStrelSDK::OnEngineFirstPictureEvent},
        {"EngineNoPictureEvent", &CStrelSDK::OnEngineNoPictureEvent},
        {"EngineRecoverPictureEvent", &CStrelSDK::OnEngineRecoverPictureEvent},
        {"EngineFirstAudioEvent", &CStrelSDK::OnEngineFirstAudioEvent},
        {"EngineRecoverAudioEvent", &CStrelSDK::OnEngineRecoverAudioEvent},
        {"EngineNoAudioEvent", &CStrelSDK::OnEngineNoAudioEvent},
        {"EngineALREvent", &CStrelSDK::OnEngineALREvent},
        {"EngineSessionMessageEvent", &CStrelSDK::OnEngineSessionMessageEvent},
        {"EngineSpeedMonitorEvent", &CStrelSDK::OnEngineSpeedMonitorEvent},
        {"EngineDeviceChangedEvent", &CStrelSDK::OnEngineDeviceChangedEvent},
        {"EngineQztvTimePlayed", &CStrelSDK::OnEngineQztvTimePlayed},
        {"EngineLiveUrlUpdateEvent", &CStrelSDK::OnEngineLiveUrlUpdateEvent},
        {"EngineLiveEvent", &CStrelSDK::OnEngineLiveEvent},
        {"EngineSdkSwitchEvent", &CStrelSDK::OnEngineSdkSwitchEvent},
        {"EnginePlayfileEndEvent", &CStrelSDK::OnEnginePlayfileEndEvent},
    };
    for (const auto& entry : table) {
        m_mapEventHandler.emplace(entry.first, entry.second);
    }
    // Login takes the time for its log folder name from this function object, so a different clock
    // can be put in its place.
    m_utcClock = [] { return std::time(nullptr); };
}

// The order matters. Events are refused first, then the engine is shut down, and only then are the
// audio link and the denoiser freed, which its audio thread may use until that point. The queue is
// emptied last, while the object still exists.
CStrelSDK::~CStrelSDK()
{
    AVRT_LOG_INFO("will CStrelSDK::~CStrelSDK()");
    if (m_pEventReceiver) {
        m_pEventReceiver->Stop();
    }
    m_bRelease.store(true);
    if (m_bOwnsEngine) {
        // No UnInitSDK ran: the engine would keep this object as its
        // listener and refuse the next adapter.
        AVRT_LOG_INFO("the engine is still initialised: uninitialising it");
        MediaEngine::UnInit();
        m_bOwnsEngine = false;
    }
    ReleaseAudioLink();
    // The engine no longer calls the microphone hook that uses it.
    if (m_hDeNoise != nullptr) {
        DestroyDenoiser(m_hDeNoise);
        m_hDeNoise = nullptr;
    }
    // The flush below may still deliver queued events. With m_bRelease set they are deleted and
    // not dispatched, so the empty table is not consulted.
    m_mapEventHandler.clear();
    FlushWindowTarget();
    AVRT_LOG_INFO("already CStrelSDK::~CStrelSDK()");
}

HRESULT CStrelSDK::DetachFramework()
{
    FlushWindowTarget();
    return CSDKBase::DetachFramework();
}

// Cuts the link to the worker thread and waits until it has dealt with what was already posted.
// Without the wait a queued message could reach m_window after the adapter is gone.
void CStrelSDK::FlushWindowTarget()
{
    // Once the thread pointer is gone no engine thread posts; what is already
    // queued reaches the target, which hands it back to the engine.
    CMessageThread* thread = m_windowThread.exchange(nullptr);
    m_engineReady = false;
    // On the worker thread itself, or with the worker stopped, there is nothing to wait for.
    // Otherwise the synchronous message serves only for its wait; its reply is ignored.
    if (thread != nullptr && !thread->IsOnThread() && thread->IsRunning()) {
        int ignored = 0;
        thread->SendSyncMessage(kMessageUser + 100, 0, 0, &ignored);
    }
}

// ---------------------------------------------------------------- the message target

bool CStrelSDK::CreateWindowTarget()
{
    // Binds the adapter to the worker on whose thread InitSDK runs; events, tasks and timers are
    // all handled there from then on. Without a current worker m_engineReady is false and SetTimer
    // does nothing.
    CFCallWorker* worker = CFCallWorker::GetCurrentWorker();
    m_windowThread.store(worker);
    m_engineReady = worker != nullptr;
    return worker != nullptr;
}

void CStrelSDK::DestroyWindowTarget()
{
    CMessageThread* thread = m_windowThread.load();
    if (thread != nullptr) {
        // Relies on the timer ids being consecutive. A new timer id must lie between these two, or
        // it keeps running after UnInitSDK.
        for (std::uint32_t id = kTimerAudioWatch; id <= kTimerLiveRestart; ++id) {
            thread->KillThreadTimer(id, &m_window);
        }
    }
    m_engineReady = false;
    // The thread pointer stays: queued messages still reach the target,
    // which hands them back to the engine.
}

// Has no effect before CreateWindowTarget and after DestroyWindowTarget, so late calls cannot
// start a timer for an engine that has been shut down.
void CStrelSDK::SetTimer(std::uint32_t id, std::uint32_t periodMs)
{
    if (CMessageThread* thread = m_windowThread.load(); thread != nullptr && m_engineReady) {
        thread->SetThreadTimer(id, periodMs, &m_window);
    }
}

// Needs only the thread pointer and not m_engineReady, so a timer can still be stopped once the
// target is closed.
void CStrelSDK::KillTimer(std::uint32_t id)
{
    if (CMessageThread* thread = m_windowThread.load()) {
        thread->KillThreadTimer(id, &m_window);
    }
}

// Runs on the worker thread and is the last owner of each posted event and task. They go back to
// the engine even when they are no longer handled, so every successful post ends in exactly one
// delete.
LPARAM CStrelSDK::Window::OnTargetMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgEngineEvent: {
        auto* event = reinterpret_cast<EngineEvent*>(lParam);
        if (m_owner->m_engineReady && !m_owner->m_bRelease.load()) {
            m_owner->DispatchEvent(event);
        }
        // The event dies here, so handlers must copy whatever they want to keep.
        MediaEngine::DeleteEvent(event);
        break;
    }
    case kMsgEngineTask: {
        auto* task = reinterpret_cast<EngineTask*>(lParam);
        if (m_owner->m_engineReady && !m_owner->m_bRelease.load()) {
            task->Run();
        }
        MediaEngine::DeleteTask(task);
        break;
    }
    case kMessageTimer:
        if (m_owner->m_engineReady) {
            m_owner->OnTimer(static_cast<std::uint32_t>(wParam));
        }
        break;
    default:
        break;
    }
    return 0;
}

void CStrelSDK::DispatchEvent(EngineEvent* event)
{
    if (event == nullptr) {
        return;
    }
    const char* name = event->TypeName();
    // A null name is treated like an unknown one, because building the lookup key from a null
    // pointer would be undefined behaviour.
    auto found = name != nullptr ? m_mapEventHandler.find(name) : m_mapEventHandler.end();
    if (found == m_mapEventHandler.end()) {
        AVRT_LOG_INFO("unhandled engine event [%s]", name != nullptr ? name : "(null)");
        return;
    }
    (this->*found->second)(event);
}

// The two watch timers keep running and act only on a change, while the recovery and live restart
// timers are stopped as they fire and so work once.
void CStrelSDK::OnTimer(std::uint32_t id)
{
    switch (id) {
    case kTimerAudioWatch:
        if (m_bLocalAudioOk != m_bPrevLocalAudioOk || m_bForceAudioCheck != 0) {
            m_bForceAudioCheck = 0;
            // Only the loss is reported from here. The return of local sound is announced by
            // SoundArrived, so this branch merely brings the previous flag up to date.
            if (m_bLocalAudioOk == 0) {
                OnDelAudioStream(m_ullLocalUserID, GetAudioStreamID(m_ullLocalUserID),
                                 DelAVStreamReasonDefault);
            }
            m_bPrevLocalAudioOk = m_bLocalAudioOk;
        }
        break;
    case kTimerVideoWatch:
        if (m_bLocalVideoOk != m_bPrevLocalVideoOk || m_bForceVideoCheck != 0) {
            m_bForceVideoCheck = 0;
            if (m_bLocalVideoOk == 0) {
                OnDelVideoStream(m_ullLocalUserID, GetVideoStreamID(m_ullLocalUserID),
                                 DelAVStreamReasonDefault);
            }
            m_bPrevLocalVideoOk = m_bLocalVideoOk;
        }
        break;
    case kTimerNetworkMonitor:
        ReportNetworkStatistics();
        break;
    case kTimerRecover:
        // Stopped before the attempt, because OnErrorRecover may set the same timer for the next
        // try. Killing it afterwards would cancel that try and end the recovery.
        KillTimer(kTimerRecover);
        OnErrorRecover();
        break;
    case kTimerLiveRestart:
        KillTimer(kTimerLiveRestart);
        // Cleared before the call, so StartLiveByErr does not find its own restart still marked as
        // pending.
        m_bLiveRestartPending = 0;
        StartLiveByErr();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- engine threads

void CStrelSDK::OnEvent(EngineEvent* event)
{
    if (event == nullptr) {
        return;
    }
    // Engine threads come in here, so nothing but the atomics is read and the work is handed to
    // the worker. Ownership comes with the pointer: either the post succeeds and OnTargetMessage
    // deletes the event, or it is deleted here.
    CMessageThread* thread = m_windowThread.load();
    if (m_bRelease.load() || thread == nullptr) {
        AVRT_LOG_INFO("m_bRelease already ture");
        MediaEngine::DeleteEvent(event);
        return;
    }
    if (!thread->PostTargetMessage(&m_window, kMsgEngineEvent, 0, reinterpret_cast<LPARAM>(event))) {
        MediaEngine::DeleteEvent(event);
    }
}

// Follows the same ownership rule as OnEvent: a task that cannot be posted is deleted at once and
// never run.
void CStrelSDK::OnTask(EngineTask* task)
{
    if (task == nullptr) {
        return;
    }
    CMessageThread* thread = m_windowThread.load();
    if (m_bRelease.load() || thread == nullptr) {
        AVRT_LOG_INFO("m_bRelease already ture");
        MediaEngine::DeleteTask(task);
        return;
    }
    if (!thread->PostTargetMessage(&m_window, kMsgEngineTask, 0, reinterpret_cast<LPARAM>(task))) {
        MediaEngine::DeleteTask(task);
    }
}

// ---------------------------------------------------------------- lifecycle

HRESULT CStrelSDK::InitSDK()
{
    AVRT_LOG_INFO("Invoke Start");
    if (MediaEngine::Init(this) != 0) {
        return com::E_FAIL;
    }
    // Set before UseSdk is tried, so that the destructor shuts the engine down even if this method
    // fails below.
    m_bOwnsEngine = true;
    m_bRelease.store(false);
    const std::int32_t effective = EffectiveEngineType();
    AVRT_LOG_INFO("Invoke Start[***************InternalSDK:%u/%u******************]",
                  static_cast<unsigned>(effective), static_cast<unsigned>(StoredEngineType()));
    if (MediaEngine::UseSdk(effective) != 0) {
        return com::E_FAIL;
    }
    // In a new adapter m_windowThread is null until this call, and OnEvent deletes whatever the
    // engine sends before it.
    CreateWindowTarget();
    if (m_strLogBase.empty()) {
        m_strLogBase = AppFolders::LogsDir();
        EnsureFolder(CTextConvert(m_strLogBase.c_str()).GetWide(), false);
    }
    IAVRTFrameWork* framework = m_pAVRTFramework.load();
    // The video sink is optional: if the framework, the host or the service is missing,
    // initialisation goes on without it. A sink found earlier is kept.
    if (!m_spVideoSink && framework != nullptr) {
        IAVRuntimeHost* host = nullptr;
        // QueryObject signals success with a non-zero value, unlike the HRESULT calls around it.
        if (framework->QueryObject(kObjRuntimeHost, com::IidOf<IAVRuntimeHost>(),
                                   reinterpret_cast<void**>(&host)) != 0 &&
            host != nullptr) {
            com::IUnknown* sink = nullptr;
            if (com::Succeeded(
                    host->QueryService(SID_AVInputData, SID_AVInputData, reinterpret_cast<void**>(&sink))) &&
                sink != nullptr) {
                // Adopt takes over the reference that QueryService returned, so no Release follows
                // for the sink, while the host's reference is released by hand below.
                m_spVideoSink = com::ComPtr<com::IUnknown>::Adopt(sink);
            }
            host->Release();
        }
    }
    if (m_spVideoSink) {
        m_spVideoSink.As(m_spVideoFrameSink);
    }
    if (m_pAudioLink == nullptr) {
        m_pAudioLink = CreateUdpAudioProcessor(160, ReadUdpAudioSettings());
    }
    // A second initialisation keeps the state the audio hook may be using
    // (a new one would leak the first and swap it under the hook).
    if (m_hDeNoise == nullptr) {
        m_hDeNoise = CreateDenoiser(16000, 1);
    }
    m_pDeNoiseOut.assign(320, 0);
    return com::S_OK;
}

// Stops the processor before destroying it. The null check and the reset let UnInitSDK and the
// destructor both call this without freeing the link twice.
void CStrelSDK::ReleaseAudioLink()
{
    if (m_pAudioLink != nullptr) {
        StopAudioProcessor(m_pAudioLink);
        DestroyUdpAudioProcessor(m_pAudioLink);
        m_pAudioLink = nullptr;
    }
}

// Takes the parts down in order of dependence: the engine first, because its threads use the audio
// link and the denoiser, then the timers, the sinks and the device cache.
HRESULT CStrelSDK::UnInitSDK()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine::UnInit();
    m_bOwnsEngine = false;
    // The engine's audio thread is gone: nothing uses the link any more.
    ReleaseAudioLink();
    m_pAudioLinkOut.clear();
    AVRT_LOG_INFO("Engine.Uinit() Ok");
    DestroyWindowTarget();
    AVRT_LOG_INFO("DestroyWindow Ok");
    m_spVideoFrameSink.Reset();
    m_spVideoSink.Reset();
    IAVRTFrameWork* framework = m_pAVRTFramework.load();
    // Without a framework the method ends here with S_FALSE, and the denoiser is left for the
    // destructor to free.
    if (framework == nullptr) {
        AVRT_LOG_INFO("m_pAVRTFramework null");
        return com::S_FALSE;
    }
    // Starts as null because the result of QueryObject is not looked at; the pointer alone decides
    // whether the device cache is cleared.
    IAVDeviceMgr* devices = nullptr;
    framework->QueryObject(kObjDeviceMgr, com::IidOf<IAVDeviceMgr>(), reinterpret_cast<void**>(&devices));
    AVRT_LOG_INFO("Get DevMgr() %s", devices != nullptr ? "ok" : "nullptr");
    if (devices != nullptr) {
        const HRESULT hr = devices->ClearDeviceCache();
        AVRT_LOG_INFO("DevMgr->Uninit() %#X", static_cast<unsigned>(hr));
        devices->Release();
    }
    if (m_hDeNoise != nullptr) {
        DestroyDenoiser(m_hDeNoise);
        m_hDeNoise = nullptr; // a second UnInitSDK must not free it again
    }
    m_pDeNoiseOut.clear();
    return com::S_OK;
}

// Records who the user is, builds the log path and the engine configuration, then starts the
// engine. S_OK means that InitializeSdk accepted the start; the host learns the real outcome
// through OnRuntimeStarted, raised by OnEngineInitializeEvent.
HRESULT CStrelSDK::Login(std::uint64_t endpointId, std::uint64_t loginId, long loginParam1, long loginParam2,
                         long loginParam3, int loginParam4)
{
    static_cast<void>(loginParam4);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // Zero stands for no endpoint throughout the adapter, so it cannot be a user's own id.
    if (endpointId == 0) {
        return com::E_INVALIDARG;
    }
    m_nClassType = static_cast<std::int32_t>(loginParam1);
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu]", static_cast<unsigned long long>(endpointId));
    m_ullLocalUserID = endpointId;
    m_strLocalUser = EndpointText(endpointId);
    m_nUserRole = static_cast<std::int32_t>(loginParam2);

    // Built from the logs folder each time, so a second login does not nest.
    if (m_strLogBase.empty()) {
        m_strLogBase = AppFolders::LogsDir();
    }
    const std::time_t now = m_utcClock();
    std::tm utc{};
    gmtime_r(&now, &utc);
    char level[160] = {};
    std::snprintf(level, sizeof level, "/strel_%llu", static_cast<unsigned long long>(loginId));
    // Assigned from the base and not appended to the old path, so each login gets a fresh path:
    // the base, a folder for the login id, then a name made from the UTC time. Only the first of
    // these two levels is created here.
    m_strLogPath = m_strLogBase + level;
    EnsureFolder(CTextConvert(m_strLogPath.c_str()).GetWide(), false);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(level, sizeof level, "/strel_%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    m_strLogPath += level;

    EngineConfig config;
    config.logPath = m_strLogPath;
    config.userId = m_strLocalUser;
    m_bBroadcaster = IsBroadcasterRole(loginParam2);
    if (m_bBroadcaster && loginParam3 == 1000) {
        m_bBroadcasterMix = true;
    }
    m_bLargeRoom = !IsSmallClass(loginParam1);
    // Cleared first, so that text from an earlier login cannot reach an engine type or class that
    // takes none. Only type 12 in a large room gets the text; a broadcaster there has both values
    // set to true.
    m_extraConfig.clear();
    if (EffectiveEngineType() == kEngineOther && m_bLargeRoom) {
        char extra[100] = {};
        std::snprintf(extra, sizeof extra, "{\"isLiveRoom\":true,\"isBroadCaster\":%s}",
                      IsBroadcasterRole(loginParam2) ? "true" : "false");
        m_extraConfig = extra;
    }
    config.extraConfig = m_extraConfig;
    AVRT_LOG_INFO("CStrelSDK::Login：MediaEngine::SDK()->InitializeSdk() begin ");
    // A text without a leading number gives 0 through atoi, and a number outside 0 to 2 falls back
    // to 0 as well, so a setting of 7 acts like no setting. The type is handed over before
    // InitializeSdk.
    int cameraType = std::atoi(ReadIni(AppFolders::SettingsIniPath(), "Camera/type", "0").c_str());
    if (cameraType < 0 || cameraType > 2) {
        cameraType = 0;
    }
    engine->SetCameraType(cameraType);
    const int result = MediaEngine::InitializeSdk(&config);
    AVRT_LOG_INFO("CStrelSDK::Login：MediaEngine::SDK()->InitializeSdk() end ");
    if (result == 0) {
        // Marks that there is an engine for Logout to terminate; after a failed start it stays as
        // it was.
        m_bEngineStarted = 1;
        engine->SetDeviceChangeCallback(this);
        m_mapSdkErrorTimes.clear();
        ReadSwitchSettings();
        CreateTestReceiver();
    }
    // Made only when loginParam2 is 0, and kept over repeated logins until Logout deletes it.
    if (loginParam2 == 0 && !m_pSpeechGrading) {
        m_pSpeechGrading =
            std::make_unique<CSpeechGrading>(static_cast<std::uint8_t>(EffectiveEngineType()), endpointId,
                                             loginId, static_cast<int>(loginParam3), loginParam4, true);
    }
    return result == 0 ? com::S_OK : com::E_FAIL;
}

// Brings the result of the start that Login requested. A code other than 0 is passed to the host
// as -1 in unsigned form, 4294967295.
void CStrelSDK::OnEngineInitializeEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineInitializeEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[Code:%d]", event->code);
    if (event->code != 0) {
        OnRuntimeStarted(static_cast<std::uint32_t>(-1));
        return;
    }
    if (MediaEngine* engine = MediaEngine::SDK()) {
        // The reports are switched on before the host hears of the start, so they are already
        // requested when it reacts to OnRuntimeStarted.
        engine->EnableSpeedMonitor(1);
        engine->EnableMediaEvents(1);
        engine->EnableStatistics(1);
        engine->EnableAudioLevelReport(1);
    }
    OnRuntimeStarted(0);
}

HRESULT CStrelSDK::Logout()
{
    AVRT_LOG_INFO("Invoke Start");
    AVRT_LOG_INFO("CStrelSDK::Logout delete m_pSpeechGrading start");
    m_pSpeechGrading.reset();
    AVRT_LOG_INFO("CStrelSDK::Logout delete m_pSpeechGrading end");
    // A logout without a started engine, or a second one in a row, succeeds without another
    // TerminateSdk or callback.
    if (m_bEngineStarted == 0) {
        return com::S_OK;
    }
    if (MediaEngine::SDK() == nullptr) {
        AVRT_LOG_INFO("CStrelSDK::Logout MediaEngine::SDK() null");
        return com::E_FAIL;
    }
    AVRT_LOG_INFO("CStrelSDK::Logout：MediaEngine::SDK()->TerminateSdk() begin");
    CLogBase::GetInstance().Stop();
    MediaEngine::TerminateSdk();
    AVRT_LOG_INFO("CStrelSDK::Logout：MediaEngine::SDK()->TerminateSdk() end");
    // Cleared before the callback, so a Logout called from within OnRuntimeStoped returns at once.
    m_bEngineStarted = 0;
    OnRuntimeStoped(0);
    AVRT_LOG_INFO("Invoke Start[CStrelSDK::Logout finished]");
    return com::S_OK;
}

} // namespace avrt
