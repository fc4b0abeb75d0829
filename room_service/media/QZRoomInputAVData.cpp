#include "QZRoomInputAVData.h"

#include "ChildPidFile.h"
#include "InputPreviewFrame.h"
#include "MediaBus.h"
#include "MediaThreadRegistry.h"
#include "RoomRetirement.h"
#include "beauty/BeautyShm.h"
#include "bus/CallbackDelegate.h"
#include "capture/CaptureBase.h"
#include "com/ComPtr.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IAVDataBridge.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "thread/ThreadTask.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <cstring>

namespace {

std::int64_t TickMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Logs how long its scope took, under the given name.
class TimeChecker
{
public:
    explicit TimeChecker(const char* name) : m_name(name), m_start(std::chrono::steady_clock::now()) {}
    ~TimeChecker();
    TimeChecker(const TimeChecker&) = delete;
    TimeChecker& operator=(const TimeChecker&) = delete;

private:
    const char* m_name;
    std::chrono::steady_clock::time_point m_start;
};

TimeChecker::~TimeChecker()
{
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    QZ_LOG(LogLevel::Info,
           QStringLiteral("Function '%1' took %2 ms.").arg(QString::fromLatin1(m_name)).arg(tookMs));
}

} // namespace

// ---------------------------------------------------------------- object

com::HRESULT CQZRoomInputAVData::Create(CQZRoomInputAVData** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    com::ComObject<CQZRoomInputAVData>* made = nullptr;
    const com::HRESULT hr = com::ComObject<CQZRoomInputAVData>::CreateInstance(&made);
    if (com::Failed(hr)) {
        *out = nullptr;
        return hr;
    }
    made->AddRef();
    *out = made;
    return com::S_OK;
}

CQZRoomInputAVData::CQZRoomInputAVData() : m_preview(std::make_unique<InputPreviewFrame>())
{
    QString open;
    IniManager::GetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("0"),
                                     open);
    QString background;
    IniManager::GetSubConfigIniValue(
        QStringLiteral("/VideoEffect/%1").arg(DataProvider::GetInstance()->GetVirBkIniKey()), QString(),
        background);
    // A server left over from a run that crashed would hold the channel's
    // names; only our own program of that recorded pid is ended, on the
    // programs' thread before any start there (the caller waits for
    // neither).
    m_programs.QueueEndLeftover(QStringLiteral("QZVideoEffectApp"));
    if (open == QLatin1String("1")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("will set m_open_video_effect  true"));
        QueueVideoEffect(background, true);
    }
    QString beauty;
    IniManager::GetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("0"), beauty);
    m_faceBeautyEnabled.store(beauty == QLatin1String("1"));
    // The effect settings' preview shows the camera as this object has it.
    render::RegisterRenderSource(this);
    m_recordFrameNotified.store(false);
    m_programs.QueueEndLeftover(QStringLiteral("voxmill"));
}

CQZRoomInputAVData::~CQZRoomInputAVData() = default;

com::HRESULT CQZRoomInputAVData::FinalConstruct()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("FinalConstruct"));
    return com::S_OK;
}

void CQZRoomInputAVData::FinalRelease()
{
    TimeChecker timer("CQZRoomInputAVData::FinalRelease");
    QZ_LOG(LogLevel::Info, QStringLiteral("FinalRelease"));
    m_recordFrameNotified.store(false);
    freeVideoEffectProcess();
    stopBeautyProcess();
    m_worker.End();
    // The detector lives until the end; the thread that used it has ended.
    m_models.ResetFaceDetect();
    // The programs end on their own thread, not awaited here (the release
    // at class exit runs on the window's thread).
    InputEffectPrograms::Retire(m_programsHeld);
    // Returns once no preview call into this object runs.
    render::UnregisterRenderSource(this);
}

void CQZRoomInputAVData::ReadFaceDetectNode()
{
    QJsonValue node;
    auto* strategy = STRUNAManager::GetInstance();
    if (!strategy->GetSTRUNANode(QStringLiteral("FACEDETECT"), node) || !node.isObject()) {
        return;
    }
    const QJsonObject object = node.toObject();
    // Out-of-range values are clamped: the cache size divides, the percent
    // and the time bound a report.
    m_smoothValue = qBound(0, strategy->GetSTRUNANodeValue(object, QStringLiteral("SelfSmoothValue"), 0), 3);
    m_faceChangeTime =
        qBound(0, strategy->GetSTRUNANodeValue(object, QStringLiteral("SelfFaceCountChangeTime"), 2), 3600);
    m_faceCacheFrames =
        qBound(1, strategy->GetSTRUNANodeValue(object, QStringLiteral("SelfFaceCacheFrame"), 10), 300);
    m_faceValidPercent =
        qBound(0, strategy->GetSTRUNANodeValue(object, QStringLiteral("SelfVaildFaceCountPecent"), 70), 100);
    m_faceDetectEnabled = true;
    m_beautyModelEnabled = true;
}

void CQZRoomInputAVData::ReadTestModeKeys()
{
    const auto key = [](const char* name) {
        QString value;
        IniManager::GetTestmodeIniValue(QString::fromLatin1(name), QStringLiteral("0"), value);
        return value;
    };
    if (key("/TestMode/EnableQZFaceBeautify") == QLatin1String("1")) {
        m_faceDetectEnabled = true;
        m_beautyModelEnabled = true;
        m_smoothValue = 1;
    }
    m_beautyOutputEnabled = key("/TestMode/EnableQZFaceBeautifyOutPut") == QLatin1String("1");
    if (key("/TestMode/EnableISOpt") == QLatin1String("1")) {
        const auto level = [&](const char* name) {
            const int value = key(name).toInt();
            return value < 0 || value > 2 ? 1 : value;
        };
        m_faceDetectLevel = level("/TestMode/facedetectlevel");
        m_beautyFaceLevel = level("/TestMode/beautyfacelevel");
        m_videoDecorateLevel = level("/TestMode/videodecoratelevel");
    }
}

com::HRESULT CQZRoomInputAVData::InitInputAVData(const IQZCourse* course)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    m_isTeacher = user != nullptr && user->GetUserType() == 1;
    m_frameIntervalTimer.invalidate();
    m_fpsTimer.invalidate();
    m_fpsFrameCount = 0;
    DataProvider::GetInstance()->ClearTeacherInputVideoFpsRecords();
    DataProvider::GetInstance()->ClearTeacherInputFrameIntervalWarnings();
    if (course != nullptr) {
        m_courseId = course->GetId();
        m_subCourseType = int(course->GetSubCourseType());
        m_courseStyle = int(course->GetCourseStyle());
        m_recordEnabled = course->IsRecordEnabled();
    }
    m_programs.SetCourse(m_courseId, m_subCourseType);
    if (user != nullptr && user->GetUserType() == 1) {
        const bool allowed = DataProvider::GetInstance()->GetAccessRuleBeautyAllowed() &&
                             !DataProvider::GetInstance()->IsBeautyBlackListed();
        SVCManager::GetInstance()->InsertLog(72, allowed ? 1 : 0, user->GetRelId(), 0, m_courseId,
                                             m_subCourseType, 2, 0, QString());
        initBeautyProcess();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("InitInputAVData"));
    if (course != nullptr) {
        m_mediaThread = MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey());
    }
    ReadFaceDetectNode();
    m_decorationEnabled = true;
    QJsonValue node;
    auto* strategy = STRUNAManager::GetInstance();
    if (strategy->GetSTRUNANode(QStringLiteral("QZINTELLISENSEOPT"), node) && node.isObject()) {
        const QJsonObject object = node.toObject();
        m_faceDetectLevel = strategy->GetSTRUNANodeValue(object, QStringLiteral("facedetectlevel"), 0);
        m_beautyFaceLevel = strategy->GetSTRUNANodeValue(object, QStringLiteral("beautyfacelevel"), 0);
        m_videoDecorateLevel = strategy->GetSTRUNANodeValue(object, QStringLiteral("videodecoratelevel"), 0);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("decoration enabled: %1").arg(m_decorationEnabled ? 1 : 0));
    ReadTestModeKeys();
    m_faceCount.Configure(m_faceCacheFrames, m_faceValidPercent, m_faceChangeTime);
    // The decoration runtime and the beautifier are the process's one pair,
    // made and released on the input worker: a room made while the last
    // one's end still runs (a retest right after a close) makes them once
    // that end has released its own, waited for on this worker.
    const quint64 endsBefore = roomretire::Ticket();
    m_worker.Start(
        [this, endsBefore] {
            if (!roomretire::FinishUpTo(endsBefore, roomretire::kEndsBeforeWaitMs)) {
                QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::BeforeRun"), LogLevel::Info,
                          QStringLiteral("the last room's end still runs after %1 ms")
                              .arg(roomretire::kEndsBeforeWaitMs));
            }
            BeforeRun();
        },
        [this] { AfterRun(); });
    m_decorationReleased.store(false);
    m_faceDetectReleased.store(false);
    m_beautyReleased.store(false);
    return com::S_OK;
}

com::HRESULT CQZRoomInputAVData::UninitInputAVData()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    m_frameIntervalTimer.invalidate();
    m_fpsTimer.invalidate();
    m_fpsFrameCount = 0;
    DataProvider::GetInstance()->ClearTeacherInputVideoFpsRecords();
    DataProvider::GetInstance()->ClearTeacherInputFrameIntervalWarnings();
    m_worker.Stop();
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
    return com::S_OK;
}

bool CQZRoomInputAVData::AnyModelWanted() const
{
    return m_faceDetectEnabled || ActiveBeauty() || m_decorationEnabled;
}

void CQZRoomInputAVData::BeforeRun()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("face detect %1, beauty %2, decoration %3")
                               .arg(m_faceDetectEnabled ? 1 : 0)
                               .arg(ActiveBeauty() ? 1 : 0)
                               .arg(m_decorationEnabled ? 1 : 0));
    if (!AnyModelWanted()) {
        return;
    }
    if (!m_models.InitFaceDetect()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("InitFaceDetect() Failed"));
        return;
    }
    if (m_decorationEnabled && !m_models.InitDecoration()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("InitDecoration() Failed @"));
        return;
    }
    if (ActiveBeauty() && !m_models.InitFaceBeautify()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("InitFaceBeautify() Failed @"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("CQZRoomInputAVData::BeforeRun() already finished."));
}

void CQZRoomInputAVData::AfterRun()
{
    TimeChecker timer("CQZRoomInputAVData::AfterRun");
    QZ_LOG(LogLevel::Info, QStringLiteral("begin CQZRoomInputAVData afterrun."));
    if (!m_beautyReleased.load()) {
        ReleaseFaceBeautify();
    }
    if (!m_decorationReleased.load()) {
        ReleaseDecoration();
    }
    m_models.DropVideoProcess();
    m_geometryKnown = false;
    freeVideoEffectProcess();
    QZ_LOG(LogLevel::Info, QStringLiteral("end CQZRoomInputAVData afterrun."));
}

std::shared_ptr<const render::I420Frame> CQZRoomInputAVData::CurrentFrame()
{
    if (!m_renderStarted.load()) {
        return {};
    }
    return m_preview->CurrentFrame();
}

std::shared_ptr<BeautyShmChannel>
CQZRoomInputAVData::generateOutputFrame(const FrameDesc& desc, std::uint8_t* data, bool deferResult,
                                        const InputEffectPrograms::ServerPicture& picture, bool* replaced,
                                        std::function<void()>* sendCamera)
{
    if (data == nullptr || desc.width <= 0 || desc.height <= 0) {
        return {};
    }
    const bool started = m_renderStarted.load();
    const std::shared_ptr<BeautyShmChannel> beauty = m_programs.BeautyChannel();
    if (!started && !beauty) {
        return {};
    }
    const int w = desc.width;
    const int h = desc.height;
    m_preview->Suspend();
    if (beauty) {
        // Only packed 640 x 480 frames cross, straight from and into the
        // camera's buffer; the processor's latest picture comes back
        // whatever frame it was made from. Every frame is counted.
        const std::size_t bytes = std::size_t(w) * h * 3 / 2;
        const std::uint64_t id = m_programs.NextBeautyFrameId();
        if (desc.stride == w && bytes == BeautyShm::kFrameBytes) {
            // The preview shows the processor's picture: it reads it now.
            if (deferResult && !started) {
                if (m_programs.SpendPicture(picture, data, desc)) {
                    // The camera's frame is in the picture's buffer now: it
                    // goes on from there once the buffer is given back.
                    *replaced = true;
                    *sendCamera = [beauty, spent = picture.taken, bytes, id] {
                        beauty->WriteFrame(spent->data.data(), bytes, id);
                    };
                } else if (picture.taken) {
                    *replaced = beauty->WriteFrameReplacing(data, bytes, id, picture.taken->data.data());
                } else if (picture.inBlock) {
                    *replaced = m_programs.ReplaceFromServerBlock(data, desc, beauty.get(), id);
                } else {
                    beauty->WriteFrame(data, bytes, id);
                }
                return beauty;
            }
            beauty->WriteFrame(data, bytes, id);
            std::uint64_t resultId = 0;
            beauty->ReadFrame(data, bytes, &resultId);
        }
    }
    // The preview's copy only while a preview is started: nobody reads one
    // otherwise.
    if (!started) {
        return {};
    }
    m_preview->Publish(data, w, h, m_inputFrameCount.load());
    return {};
}

void CQZRoomInputAVData::ReleaseFaceBeautify()
{
    m_beautyReleased.store(true);
    m_models.ReleaseFaceBeautify();
}

void CQZRoomInputAVData::ReleaseDecoration()
{
    m_decorationReleased.store(true);
    if (m_models.ReleaseDecoration(ActiveBeauty() && !m_beautyReleased.load())) {
        m_geometryKnown = false;
    }
}

bool CQZRoomInputAVData::HasFrameGeometryChanged(int width, int height, int stride, int sdkType)
{
    if (m_geometryKnown && sdkType == m_lastSdkType && width == m_lastWidth && height == m_lastHeight &&
        stride == m_lastStride) {
        return false;
    }
    m_geometryKnown = true;
    m_lastSdkType = sdkType;
    m_lastWidth = width;
    m_lastHeight = height;
    m_lastStride = stride;
    return true;
}

void CQZRoomInputAVData::LagMonitor()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_frameIntervalTimer.isValid()) {
        const qint64 interval = m_frameIntervalTimer.restart();
        if (interval > 200) {
            DataProvider::GetInstance()->AddTeacherInputFrameIntervalWarning(interval, now);
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnAvInputData"), LogLevel::Warning,
                      QStringLiteral("[LagMonitor] WARNING: teacher frame interval is %1 ms.").arg(interval));
        }
    } else {
        m_frameIntervalTimer.start();
    }
    if (!m_fpsTimer.isValid()) {
        m_fpsTimer.start();
        m_fpsFrameCount = 1;
        return;
    }
    ++m_fpsFrameCount;
    const qint64 elapsed = m_fpsTimer.elapsed();
    if (elapsed >= 60000) {
        const int fps = int(double(m_fpsFrameCount) * 1000.0 / double(elapsed) + 0.5);
        DataProvider::GetInstance()->AddTeacherInputVideoFps(fps, now);
        QZ_LOG_FN(
            QStringLiteral("CQZRoomInputAVData::OnAvInputData"), LogLevel::Info,
            QStringLiteral("[LagMonitor] teacher input FPS: %1 (sampled over %2 ms)").arg(fps).arg(elapsed));
        m_fpsTimer.restart();
        m_fpsFrameCount = 0;
    }
}

com::HRESULT CQZRoomInputAVData::OnAvInputData(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                               std::int32_t stride)
{
    if (m_isTeacher) {
        LagMonitor();
    }
    // The shared screen goes out in place of the camera meanwhile.
    if (m_faceDetectReleased.load() || screenSharingActive.load()) {
        return com::E_FAIL;
    }
    if (!AnyModelWanted()) {
        return com::S_OK;
    }
    if (data == nullptr || width <= 0 || height <= 0 || stride < width) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Skip invalid video frame: width=%1 height=%2 stride=%3")
                                   .arg(width)
                                   .arg(height)
                                   .arg(stride));
        return com::E_FAIL;
    }
    const FrameDesc desc{width, height, stride};
    m_worker.HandOverFrame([this, data, desc] { return OnInputVideoFrame(data, desc); });
    return com::S_OK;
}

std::function<void()> CQZRoomInputAVData::OnInputVideoFrame(std::uint8_t* data, FrameDesc desc)
{
    const std::uint64_t count = m_inputFrameCount.fetch_add(1) + 1;
    const bool effect = count > 4 && m_programs.EffectActive();
    // The camera's buffer is read once and written once while the caller
    // waits: the frame and the server's new picture change places, and the
    // frame goes on from the picture's buffer (to the processor, or without
    // one to the server) once the buffer is given back; the processor's
    // picture goes to the server straight from its block. Without a new
    // picture the server's last one comes in as the frame goes out (and
    // the processor's only when the server has none).
    const InputEffectPrograms::ServerPicture picture =
        effect ? m_programs.TakeServerPicture(desc) : InputEffectPrograms::ServerPicture();
    std::shared_ptr<BeautyShmChannel> pending;
    bool replaced = false;
    std::function<void()> sendCamera;
    if (count > 1) {
        pending = generateOutputFrame(desc, data, effect, picture, &replaced, &sendCamera);
    }
    std::function<void()> later;
    if (effect) {
        if (pending) {
            later = [this, desc, pending, sendCamera] {
                if (sendCamera) {
                    sendCamera();
                }
                m_programs.TakeMadePicture();
                m_programs.SendToEffectServer(nullptr, desc, pending);
            };
        } else if (!replaced && m_programs.SpendPicture(picture, data, desc)) {
            // The frame (or the processor's picture in it) goes to the
            // server from the picture's buffer.
            replaced = true;
            later = [this, desc, spent = picture.taken] {
                m_programs.TakeMadePicture();
                m_programs.SendToEffectServer(spent->data.data(), desc, nullptr);
            };
        } else {
            m_programs.SendToEffectServer(data, desc, nullptr);
        }
        if (!replaced) {
            m_programs.ReplaceFrame(data, desc, picture, pending);
        }
    }
    OnVideoFrameData(data, desc.width, desc.height, desc.stride);
    auto bridge = IAVDataBridge::instance();
    if (m_courseStyle == 1 || m_courseStyle == 14) {
        bridge->notifyVideoDataArrived(data, desc.width, desc.height);
    }
    if (m_courseStyle == 0 && m_recordEnabled && !m_recordFrameNotified.exchange(true)) {
        bridge->notifyTeacherVideoDataArrived(data, desc.width * desc.height * 3 / 2, desc.width,
                                              desc.height);
    }
    return later;
}

void CQZRoomInputAVData::OnVideoFrameData(std::uint8_t* data, int width, int height, int stride)
{
    if (!AnyModelWanted()) {
        return;
    }
    if (data == nullptr || width <= 0 || height <= 0 || stride < width) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Skip invalid video frame: width=%1 height=%2 stride=%3")
                                   .arg(width)
                                   .arg(height)
                                   .arg(stride));
        return;
    }
    if (HasFrameGeometryChanged(width, height, stride, m_sdkType.load())) {
        if (!m_models.ReinitProcessors(width, height, m_sdkType.load(), SmoothLevel())) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("Reinitialize failed: width=%1 height=%2").arg(width).arg(height));
            m_geometryKnown = false;
            return;
        }
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> guard(m_callbackLock);
            callback = m_decorationRuntimeCallback;
        }
        if (callback) {
            callback();
        }
        // The classroom's decoration model keeps the lists that came before
        // the runtime and sends them once it hears of it. Announced with
        // the first frame: by then the model listens (the runtime is made
        // when the input starts, often before the classroom's models).
        if (m_models.AnnounceRuntime()) {
            CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
                "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated");
        }
    }
    // The faces are for what is drawn on the picture: with no decoration
    // on it, no beauty and no face count asked for, the detector and the
    // frame road rest (the runtime is still told of above, so a list that
    // comes later wakes them).
    const IInputDecorateRuntime* runtime = m_models.DecorateRuntime();
    const bool facesWanted =
        m_faceDetectEnabled || ActiveBeauty() || (runtime != nullptr && runtime->Shows());
    std::vector<QRect> faces;
    int faceCount = 0;
    if (facesWanted) {
        if (IInputFaceDetect* detect = m_models.FaceDetect()) {
            detect->Detect(data, width, height, stride, &faces, &faceCount);
        }
        HandleFaceCount(faceCount);
    }
    if (m_models.VideoProcess() == nullptr && !m_models.QueryVideoProcess()) {
        // Once until a processor comes: a line for every camera frame would
        // flood the log (and cost each frame a write).
        if (!m_noVideoProcessLogged) {
            m_noVideoProcessLogged = true;
            QZ_LOG(LogLevel::Info, QStringLiteral("!m_spVideoProcess && !QueryVideoProcess() return "));
        }
        return;
    }
    m_noVideoProcessLogged = false;
    if (!facesWanted || (!ActiveBeauty() && !m_decorationEnabled)) {
        return;
    }
    m_models.ApplySmoothing(SmoothLevel());
    m_models.VideoProcess()->Process(data, width, height, stride, faces, faceCount);
}

void CQZRoomInputAVData::HandleFaceCount(int count)
{
    if (m_beautyOutputEnabled) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnMessage"), LogLevel::Info,
                  QStringLiteral("CQZRoomInputAVData::OnMessage Detect nFaceCount:%1\n").arg(count));
    }
    int report = 0;
    if (m_faceCount.Push(count, m_tick ? m_tick() : TickMs(), &report)) {
        MediaBus::FaceDetectReport(report);
    }
}

com::HRESULT CQZRoomInputAVData::SetSDKType(int type)
{
    m_sdkType.store(type);
    QZ_LOG(LogLevel::Info, QStringLiteral("will call SetSDKType"));
    m_worker.Run(
        QStringLiteral("SetSDKType"), [this, type] { OnSetSDKType(type); }, InputWorker::kHandOverMs);
    return com::S_OK;
}

void CQZRoomInputAVData::OnSetSDKType(int type)
{
    if (!m_models.QueryVideoProcess()) {
        return;
    }
    if (type == 2) {
        m_models.VideoProcess()->Init(1, 2, 320, 240);
    } else if (type == 8 || type == 12) {
        m_models.VideoProcess()->Init(2, 0, 640, 480);
    }
}

com::HRESULT CQZRoomInputAVData::EnableFaceBeauty(bool enable)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("enable face beauty  -- %1").arg(enable ? 1 : 0));
    m_faceBeautyEnabled.store(enable);
    return com::S_OK;
}

com::HRESULT CQZRoomInputAVData::UpdateVirtualBackground(const std::string& imagePath)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("update background path  -- %1").arg(QString::fromStdString(imagePath)));
    // No picture is the panel's "no background" and the caption's switch-off:
    // the effect ends (the default picture is only for a class entered with
    // the effect on and no picture saved).
    QueueVideoEffect(QString::fromStdString(imagePath), !imagePath.empty());
    return com::S_OK;
}

com::HRESULT CQZRoomInputAVData::updateBeautyValue(int type, float value)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("update beauty type and value : %1 %2").arg(type).arg(double(value), 0, 'g'));
    return com::S_OK;
}

com::HRESULT CQZRoomInputAVData::updateThirdVirtualBackground(bool enable, const QString& imagePath)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("update beauty type and value : %1 %2").arg(enable ? 1 : 0).arg(imagePath));
    return com::S_OK;
}

void CQZRoomInputAVData::OnMediaThread(const QString& name, std::function<void()> fn)
{
    const QSharedPointer<ThreadTask> thread = m_mediaThread.toStrongRef();
    if (!thread) {
        QZ_LOG(LogLevel::Info, QStringLiteral("%1: no media thread").arg(name));
        return;
    }
    if (thread->IsCurrentThread()) {
        fn();
        return;
    }
    // The task holds a reference: the object outlives the queued call.
    com::ComPtr<IServiceQZRoomInputAVData> self(static_cast<IServiceQZRoomInputAVData*>(this));
    thread->AddTask(name, [self, fn] { fn(); });
}

com::HRESULT CQZRoomInputAVData::OnOptimizationLevel(int level)
{
    OnMediaThread(QStringLiteral("OnOptimizationLevel_Sync"),
                  [this, level] { OnOptimizationLevel_Sync(level); });
    return com::S_OK;
}

void CQZRoomInputAVData::OnOptimizationLevel_Sync(int level)
{
    const auto close = [this](const char* name, std::function<void()> fn) {
        QZ_LOG(LogLevel::Info, QStringLiteral("will call %1").arg(QLatin1String(name)));
        m_worker.Run(QString::fromLatin1(name), std::move(fn), 0);
        QZ_LOG(LogLevel::Info, QStringLiteral("already call %1").arg(QLatin1String(name)));
    };
    if (level >= m_videoDecorateLevel && m_decorationEnabled && !m_decorationReleased.load()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Close Decoration Model"));
        close("UninitDecorationModel", [this] {
            if (!m_decorationReleased.load()) {
                ReleaseDecoration();
            }
        });
    }
    if (level >= m_faceDetectLevel && m_faceDetectEnabled && !m_faceDetectReleased.load()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Close Face Detect Model"));
        // The detector stays until the object goes: releasing it here would
        // also refuse every later frame.
        close("UninitFaceDetectModel", [] {});
    }
    if (level >= m_beautyFaceLevel && ActiveBeauty() && !m_beautyReleased.load()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Close Beauty Face Model"));
        close("UninitBeautyFaceModel", [this] {
            if (!m_beautyReleased.load()) {
                ReleaseFaceBeautify();
            }
        });
    }
}

com::HRESULT CQZRoomInputAVData::ResetDecorations(const char* text)
{
    const QString copy = text == nullptr ? QString() : QString::fromUtf8(text);
    OnMediaThread(QStringLiteral("ResetDecorations_Sync"), [this, copy] { ResetDecorations_Sync(copy); });
    return com::S_OK;
}

void CQZRoomInputAVData::ResetDecorations_Sync(const QString& text)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will add task ResetDecorations_Sync"));
    // The task owns its text: a task dropped unrun frees it with itself.
    m_worker.Run(
        QStringLiteral("ResetDecorations_Sync"),
        [this, utf8 = text.toStdString()] {
            if (IInputDecorateRuntime* runtime = m_models.DecorateRuntime()) {
                runtime->ApplyDecorations(utf8);
            }
        },
        InputWorker::kHandOverMs);
    QZ_LOG(LogLevel::Info, QStringLiteral("already deal task ResetDecorations_Sync"));
}

com::HRESULT CQZRoomInputAVData::ClearAll()
{
    OnMediaThread(QStringLiteral("ClearAll_Sync"), [this] { ClearAll_Sync(); });
    return com::S_OK;
}

void CQZRoomInputAVData::ClearAll_Sync()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will add task ClearAll_Sync"));
    m_worker.Run(
        QStringLiteral("ClearAll_Sync"),
        [this] {
            if (IInputDecorateRuntime* runtime = m_models.DecorateRuntime()) {
                runtime->Clear();
            }
        },
        InputWorker::kHandOverMs);
    QZ_LOG(LogLevel::Info, QStringLiteral("already deal task ClearAll_Sync"));
}

com::HRESULT CQZRoomInputAVData::SetDecorationRuntimeCallback(std::function<void()> callback)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_decorationRuntimeCallback = std::move(callback);
    return com::S_OK;
}
