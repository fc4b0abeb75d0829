#pragma once

// The local camera input: every captured camera frame passes through this
// object on its way from the engine's capture thread to the encoder. The
// frame is handed to the worker thread "QZRoomInputAVDataThread", which runs
// face detection and the frame processor (beauty, decorations) on it in
// place, and returned within 500 ms. The room's host object makes one on the
// first request and keeps it; the media manager drives it through
// IServiceQZRoomInputAVData.
//
// The models come from makers registered by the decorations library; none
// registered: no model, frames pass unchanged. Two outside programs from
// "QZEffect" beside the program may work on the frames too: the video
// effect server (its own pair of shared blocks, ClientCommunicator) and,
// for teachers, the beauty processor (the beauty channel); a program that
// is missing or ends leaves the frames as they are.
//
// Threads: the worker (InputWorker) owns the models (InputModelSet) and
// each frame; the two programs' links are InputEffectPrograms, with a
// thread of their own. A frame's buffer is never touched after
// OnAvInputData returns.

#include "InputEffectPrograms.h"
#include "InputFaceCount.h"
#include "InputModelSet.h"
#include "InputWorker.h"
#include "avrt/AVObjects.h"
#include "com/Object.h"
#include "render/RenderSource.h"

#include <QElapsedTimer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BeautyShmChannel;
class IQZCourse;
class InputPreviewFrame;
class ThreadTask;

struct IServiceQZRoomInputAVData : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{2D6CA7A7-62E0-45B3-BF4E-BEBD0E563EB6}");

    virtual com::HRESULT InitInputAVData(const IQZCourse* course) = 0;
    virtual com::HRESULT UninitInputAVData() = 0;
    virtual com::HRESULT SetSDKType(int type) = 0;
    virtual com::HRESULT EnableFaceBeauty(bool enable) = 0;
    virtual com::HRESULT UpdateVirtualBackground(const std::string& imagePath) = 0;
    virtual com::HRESULT updateBeautyValue(int type, float value) = 0;
    virtual com::HRESULT updateThirdVirtualBackground(bool enable, const QString& imagePath) = 0;
    virtual com::HRESULT OnOptimizationLevel(int level) = 0;
    virtual void Reserved1(int, int) = 0;
    virtual void Reserved2(int, int, int, int) = 0;
};

struct IDecorateRuntimeProxy : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{7461638E-83E4-48F4-9CA1-9AFAA041D3BC}");

    virtual com::HRESULT Reserved1() = 0;
    virtual com::HRESULT Reserved2() = 0;
    virtual com::HRESULT ResetDecorations(const char* text) = 0;
    virtual com::HRESULT ClearAll() = 0;
    virtual com::HRESULT SetDecorationRuntimeCallback(std::function<void()> callback) = 0;
};

class CQZRoomInputAVData : public com::ObjectRoot,
                           public IServiceQZRoomInputAVData,
                           public AVRT::IAVInputData,
                           public IDecorateRuntimeProxy,
                           public render::IRenderSource
{
public:
    using Interfaces =
        com::InterfaceMap<IServiceQZRoomInputAVData, AVRT::IAVInputData, IDecorateRuntimeProxy>;

    static com::HRESULT Create(CQZRoomInputAVData** out);

    CQZRoomInputAVData();
    ~CQZRoomInputAVData();
    com::HRESULT FinalConstruct();
    void FinalRelease();

    // IServiceQZRoomInputAVData
    com::HRESULT InitInputAVData(const IQZCourse* course) override;
    com::HRESULT UninitInputAVData() override;
    com::HRESULT SetSDKType(int type) override;
    com::HRESULT EnableFaceBeauty(bool enable) override;
    com::HRESULT UpdateVirtualBackground(const std::string& imagePath) override;
    com::HRESULT updateBeautyValue(int type, float value) override;
    com::HRESULT updateThirdVirtualBackground(bool enable, const QString& imagePath) override;
    com::HRESULT OnOptimizationLevel(int level) override;
    void Reserved1(int, int) override {}
    void Reserved2(int, int, int, int) override {}
    // IAVInputData
    com::HRESULT OnAvInputData(std::uint8_t* data, std::int32_t width, std::int32_t height,
                               std::int32_t stride) override;
    // IDecorateRuntimeProxy
    com::HRESULT Reserved1() override { return com::E_NOTIMPL; }
    com::HRESULT Reserved2() override { return com::E_NOTIMPL; }
    com::HRESULT ResetDecorations(const char* text) override;
    com::HRESULT ClearAll() override;
    com::HRESULT SetDecorationRuntimeCallback(std::function<void()> callback) override;

    // IRenderSource
    void Start() override { m_renderStarted.store(true); }
    void Stop() override { m_renderStarted.store(false); }
    std::shared_ptr<const render::I420Frame> CurrentFrame() override;

    // Frames handed over so far (tests).
    std::uint64_t InputFrameCount() const { return m_inputFrameCount.load(); }
    int FaceCacheFrames() const { return m_faceCacheFrames; }
    int FaceValidPercent() const { return m_faceValidPercent; }
    int FaceChangeTime() const { return m_faceChangeTime; }
    int Levels() const { return m_videoDecorateLevel * 100 + m_faceDetectLevel * 10 + m_beautyFaceLevel; }
    int SmoothValue() const { return m_smoothValue; }
    // The millisecond clock of the face-count report (tests).
    void SetTickSource(std::function<std::int64_t()> tick) { m_tick = std::move(tick); }

    // The video effect server (QZVideoEffectApp) and the beauty processor
    // (QZBeautyProcessor): see InputEffectPrograms.
    void startVideoEffectProcess(const QString& backgroundPath)
    {
        m_programs.startVideoEffectProcess(backgroundPath);
    }
    void freeVideoEffectProcess() { m_programs.freeVideoEffectProcess(); }
    void QueueVideoEffect(const QString& backgroundPath, bool on)
    {
        m_programs.QueueVideoEffect(backgroundPath, on);
    }
    void initBeautyProcess() { m_programs.initBeautyProcess(); }
    void startBeautyProcess() { m_programs.startBeautyProcess(); }
    void stopBeautyProcess() { m_programs.stopBeautyProcess(); }
    // State of the two programs (tests).
    qint64 EffectServerPid() const { return m_programs.EffectServerPid(); }
    qint64 BeautyProcessorPid() const { return m_programs.BeautyProcessorPid(); }
    bool EffectChannelReady() const { return m_programs.EffectChannelReady(); }
    bool BeautyProcessorRunning() const { return m_programs.BeautyProcessorRunning(); }
    std::uint64_t BeautyFrameId() const { return m_programs.BeautyFrameId(); }

private:
    using FrameDesc = InputFrameDesc;

    void ReadFaceDetectNode();
    void ReadTestModeKeys();
    void BeforeRun();
    void AfterRun();
    void LagMonitor();
    // Returns what is left once the buffer is given back.
    std::function<void()> OnInputVideoFrame(std::uint8_t* data, FrameDesc desc);
    void OnVideoFrameData(std::uint8_t* data, int width, int height, int stride);
    void HandleFaceCount(int count);
    void OnSetSDKType(int type);
    void OnOptimizationLevel_Sync(int level);
    void ResetDecorations_Sync(const QString& text);
    void ClearAll_Sync();
    // Runs fn on the course's media thread: inline there, else queued.
    void OnMediaThread(const QString& name, std::function<void()> fn);

    // The beauty exchange and the preview's copy. With deferResult and no
    // preview, the processor's picture is left in its block: the channel
    // comes back for the server's step to take it from there, and the
    // server's picture (when given) replaces the frame as it goes out
    // (*replaced); *sendCamera, when set, sends the camera's frame to the
    // processor once the buffer is given back.
    std::shared_ptr<BeautyShmChannel> generateOutputFrame(const FrameDesc& desc, std::uint8_t* data,
                                                          bool deferResult,
                                                          const InputEffectPrograms::ServerPicture& picture,
                                                          bool* replaced, std::function<void()>* sendCamera);
    void ReleaseFaceBeautify();
    void ReleaseDecoration();
    bool HasFrameGeometryChanged(int width, int height, int stride, int sdkType);
    // The user's switch holds on the next frame: off leaves the face as it
    // came, decorations or not.
    int SmoothLevel() const { return ActiveBeauty() ? m_smoothValue : 0; }
    bool AnyModelWanted() const;
    bool ActiveBeauty() const { return m_beautyModelEnabled && m_faceBeautyEnabled.load(); }

    std::atomic<int> m_sdkType{0};
    bool m_faceDetectEnabled = false;
    bool m_beautyModelEnabled = false;
    std::atomic<bool> m_faceBeautyEnabled{false};
    bool m_beautyOutputEnabled = false;
    bool m_decorationEnabled = false;
    int m_videoDecorateLevel = 1;
    int m_faceDetectLevel = 1;
    int m_beautyFaceLevel = 1;
    std::atomic<bool> m_decorationReleased{true};
    std::atomic<bool> m_faceDetectReleased{true};
    std::atomic<bool> m_beautyReleased{true};
    int m_smoothValue = 0;
    int m_faceChangeTime = 2;
    int m_faceCacheFrames = 10;
    int m_faceValidPercent = 70;

    bool m_isTeacher = false;
    QElapsedTimer m_frameIntervalTimer;
    QElapsedTimer m_fpsTimer;
    int m_fpsFrameCount = 0;
    quint64 m_courseId = 0;
    int m_subCourseType = 0;
    int m_courseStyle = 0;
    bool m_recordEnabled = false;
    std::atomic<bool> m_recordFrameNotified{false};
    std::atomic<std::uint64_t> m_inputFrameCount{0};

    QWeakPointer<ThreadTask> m_mediaThread;
    InputWorker m_worker;

    // Worker thread only.
    InputModelSet m_models;
    bool m_geometryKnown = false;
    bool m_noVideoProcessLogged = false;
    int m_lastSdkType = 0;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    int m_lastStride = 0;
    FaceCountFilter m_faceCount;
    std::function<std::int64_t()> m_tick;

    std::atomic<bool> m_renderStarted{false};
    const std::unique_ptr<InputPreviewFrame> m_preview;

    std::mutex m_callbackLock;
    std::function<void()> m_decorationRuntimeCallback;

    // Shared with its retirement, which outlives this object (FinalRelease).
    const std::shared_ptr<InputEffectPrograms> m_programsHeld = std::make_shared<InputEffectPrograms>();
    InputEffectPrograms& m_programs = *m_programsHeld;
};
