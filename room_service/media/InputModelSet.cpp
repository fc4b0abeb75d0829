/*
 * Makes, sets up and releases the camera input's models, and keeps one frame road pointing into
 * whichever model supplies it. The Init calls build models through the registered makers,
 * ReinitProcessors then prepares them for a frame size and type, and the Release calls take them
 * down. The beautifier and the road are plain pointers, often into the decoration runtime, so they
 * are cleared when their owner goes. A runtime's road is preferred over the stand-alone
 * beautifier's.
 */
#include "InputModelSet.h"

#include "log/LogManager.h"

#include <mutex>

namespace {

// Function-local: the libraries' makers are set while the libraries load,
// before or after this file's own globals.
struct MakerTable
{
    std::mutex lock;
    InputModelMakers makers;
};
MakerTable& Makers()
{
    static MakerTable table;
    return table;
}

} // namespace

void InputModelMakers::Set(InputModelMakers makers)
{
    MakerTable& table = Makers();
    std::lock_guard<std::mutex> guard(table.lock);
    table.makers = std::move(makers);
}

// Hands back a copy made under the lock, so a maker runs after the lock is let go and a slow one
// does not block Set.
InputModelMakers InputModelMakers::Get()
{
    MakerTable& table = Makers();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.makers;
}

bool InputModelSet::InitFaceDetect()
{
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceDetect"), LogLevel::Info,
              QStringLiteral("will InitFaceDetect"));
    if (!m_faceDetect) {
        const auto maker = InputModelMakers::Get().faceDetect;
        if (maker) {
            m_faceDetect = maker();
        }
    }
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceDetect"), LogLevel::Info,
              QStringLiteral("already InitFaceDetect"));
    // True even when no maker is set or it made nothing: callers test FaceDetect() for null, and
    // frames are processed without a detector.
    return true;
}

bool InputModelSet::InitDecoration()
{
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitDecoration"), LogLevel::Info,
              QStringLiteral("will InitDecoration"));
    if (m_decorateRuntime) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitDecoration"), LogLevel::Info,
                  QStringLiteral("already InitDecoration"));
        return true;
    }
    const auto maker = InputModelMakers::Get().decorateRuntime;
    if (maker) {
        m_decorateRuntime = maker();
    }
    if (!m_decorateRuntime) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitDecoration"), LogLevel::Info,
                  QStringLiteral("[QZRoomLC]CreateObject DecorateRuntime Failed"));
        return false;
    }
    if (m_decorateRuntime->Init()) {
        // A new runtime has to be announced again, so AnnounceRuntime is armed here.
        m_runtimeAnnounced = false;
        return true;
    }
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitDecoration"), LogLevel::Info,
              QStringLiteral("[QZRoomLC]Init DecorateRuntime Failed"));
    // A runtime that failed to start is not kept, so a later call tries again with a new one
    // instead of taking the early return above.
    m_decorateRuntime.reset();
    m_spVideoProcess = nullptr;
    return false;
}

bool InputModelSet::InitFaceBeautify()
{
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceBeautify"), LogLevel::Info,
              QStringLiteral("will InitFaceBeautify"));
    // A beautifier already held is kept, even if a runtime was made after it. The choice between
    // the runtime's and the stand-alone one falls only when there is none.
    if (m_faceBeautify == nullptr) {
        if (m_decorateRuntime) {
            m_faceBeautify = m_decorateRuntime->FaceBeautify();
            if (m_faceBeautify == nullptr) {
                QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceBeautify"), LogLevel::Info,
                          QStringLiteral("QueryObject FaceBeautify Failed"));
                return false;
            }
            m_faceBeautifyBorrowed = true;
        } else {
            const auto maker = InputModelMakers::Get().faceBeautify;
            if (maker) {
                m_ownBeautify = maker();
            }
            if (!m_ownBeautify) {
                QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceBeautify"), LogLevel::Info,
                          QStringLiteral("CreateObject FaceBeautify Failed"));
                return false;
            }
            m_faceBeautify = m_ownBeautify.get();
            m_faceBeautifyBorrowed = false;
        }
    }
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::InitFaceBeautify"), LogLevel::Info,
              QStringLiteral("already InitFaceBeautify"));
    return true;
}

void InputModelSet::ReleaseFaceBeautify()
{
    if (m_faceBeautify != nullptr) {
        if (m_faceBeautifyBorrowed) {
            // The runtime goes on drawing decorations: without smoothing.
            m_faceBeautify->SetBeautifyParam(IInputFaceBeautify::kSmoothLevel, 0);
        } else if (!m_decorateRuntime) {
            // The frame road was the beautifier's own.
            m_spVideoProcess = nullptr;
        }
        m_faceBeautify = nullptr;
        m_ownBeautify.reset();
    }
    // Forgets the level, so the next beautifier is sent its setting even when the number is the
    // same.
    m_appliedSmooth = -1;
}

bool InputModelSet::ReleaseDecoration(bool standAloneWanted)
{
    // Noted before the pointer is cleared, since the return below still needs it.
    const bool borrowed = m_faceBeautify != nullptr && m_faceBeautifyBorrowed;
    if (borrowed) {
        // The runtime's beautifier goes with it.
        m_faceBeautify = nullptr;
    }
    if (m_decorateRuntime) {
        m_decorateRuntime->Shutdown();
        // The runtime must be gone before InitFaceBeautify runs below: while it exists, that call
        // would borrow its beautifier again rather than make a stand-alone one.
        m_decorateRuntime.reset();
    }
    m_spVideoProcess = nullptr;
    // Decorations closed under load, beauty not: the stand-alone beautifier
    // takes over, set up for the next frame's size.
    return borrowed && standAloneWanted && InitFaceBeautify();
}

// Asks the runtime first and falls back to the beautifier only when that leaves no road. Without a
// runtime, a road already set is kept.
bool InputModelSet::QueryVideoProcess()
{
    if (m_decorateRuntime) {
        m_spVideoProcess = m_decorateRuntime->VideoProcess();
    }
    if (m_spVideoProcess == nullptr && m_faceBeautify != nullptr) {
        m_spVideoProcess = m_faceBeautify->VideoProcess();
    }
    return m_spVideoProcess != nullptr;
}

// The detector and the frame road number their modes differently: sdkType 8 gives the detector 3
// and 1 but the road 2 and 0, while sdkType 2 gives both 1 and 2. With neither runtime nor
// beautifier no road is set up and the result is still true.
bool InputModelSet::ReinitProcessors(int width, int height, int sdkType, int smoothLevel)
{
    m_faceDetectReady = false;
    m_videoProcessReady = false;
    const int type = sdkType;
    const bool small = type == 2;
    const bool large = type == 8 || type == 12;
    if (m_faceDetect) {
        m_faceDetect->Init(small ? 1 : large ? 3 : 0, small ? 2 : 1);
    }
    // Without a detector the frame processor still runs.
    m_faceDetectReady = true;
    const auto initProcess = [&] {
        m_spVideoProcess->Init(small ? 1 : large ? 2 : 0, small ? 2 : 0, width, height);
        m_videoProcessReady = true;
    };
    if (m_decorateRuntime) {
        if (!QueryVideoProcess()) {
            return false;
        }
        initProcess();
    }
    if (m_faceBeautify != nullptr) {
        // With a runtime the road was set up just above and serves the beautifier too. This branch
        // is for the stand-alone beautifier's road.
        if (!(m_videoProcessReady && m_decorateRuntime)) {
            if (!QueryVideoProcess()) {
                return false;
            }
            initProcess();
        }
        // Makes ApplySmoothing send the level again after the road's Init, even if it has not
        // changed.
        m_appliedSmooth = -1;
        ApplySmoothing(smoothLevel);
    }
    return true;
}

// Cheap to call often: an unchanged level returns at once. Whitening is switched off along with
// each new level.
void InputModelSet::ApplySmoothing(int level)
{
    if (m_faceBeautify == nullptr || level == m_appliedSmooth) {
        return;
    }
    m_faceBeautify->SetBeautifyParam(IInputFaceBeautify::kSmoothLevel, level);
    m_faceBeautify->SetBeautifyParam(IInputFaceBeautify::kWhiten, 0);
    m_appliedSmooth = level;
}

bool InputModelSet::AnnounceRuntime()
{
    if (!m_decorateRuntime || m_runtimeAnnounced) {
        return false;
    }
    m_runtimeAnnounced = true;
    return true;
}
