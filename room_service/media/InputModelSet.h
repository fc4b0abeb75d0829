#pragma once

// The camera input's models, owned and used on the input's worker thread
// only: the face detector, the decoration runtime, the beautifier (the
// runtime's own or the stand-alone one) and the frame road that draws on
// the frame. The library adapters behind the makers are InputModels.cpp.

#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The faces of the decorations library the input object uses.
class IInputFrameProcess
{
public:
    virtual ~IInputFrameProcess() = default;
    virtual int Init(int mode1, int mode2, int width, int height) = 0;
    // Works on the I420 frame in place.
    virtual int Process(std::uint8_t* data, int width, int height, int stride,
                        const std::vector<QRect>& faces, int faceCount) = 0;
};

class IInputFaceDetect
{
public:
    virtual ~IInputFaceDetect() = default;
    virtual int Init(int mode1, int mode2) = 0;
    virtual int Detect(const std::uint8_t* data, int width, int height, int stride, std::vector<QRect>* faces,
                       int* faceCount) = 0;
};

class IInputFaceBeautify
{
public:
    static constexpr int kSmoothLevel = 1; // 0 to 3
    static constexpr int kWhiten = 2;      // 0 off, 1 on

    virtual ~IInputFaceBeautify() = default;
    virtual bool SetBeautifyParam(int param, int value) = 0;
    // Its frame road; null when it has none.
    virtual IInputFrameProcess* VideoProcess() = 0;
};

class IInputDecorateRuntime
{
public:
    virtual ~IInputDecorateRuntime() = default;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void ApplyDecorations(const std::string& utf8) = 0;
    virtual void Clear() = 0;
    // True while the last list applied has a decoration to draw.
    virtual bool Shows() const = 0;
    virtual IInputFrameProcess* VideoProcess() = 0;
    // The runtime's own beautifier, gone with the runtime; null without one.
    virtual IInputFaceBeautify* FaceBeautify() { return nullptr; }
};

// Makers of the models, filled by the decorations library when it loads.
struct InputModelMakers
{
    std::function<std::unique_ptr<IInputFaceDetect>()> faceDetect;
    std::function<std::unique_ptr<IInputDecorateRuntime>()> decorateRuntime;
    // The stand-alone beautifier, for beauty without a decoration runtime.
    std::function<std::unique_ptr<IInputFaceBeautify>()> faceBeautify;

    static void Set(InputModelMakers makers);
    static InputModelMakers Get();
};

class InputModelSet
{
public:
    bool InitFaceDetect();
    bool InitDecoration();
    bool InitFaceBeautify();
    void ReleaseFaceBeautify();
    // True when the stand-alone beautifier took over from the runtime's
    // (standAloneWanted): the frame road is set up anew for the next frame.
    bool ReleaseDecoration(bool standAloneWanted);
    bool QueryVideoProcess();
    bool ReinitProcessors(int width, int height, int sdkType, int smoothLevel);
    void ApplySmoothing(int level);
    // True once per runtime: its first frame announces it.
    bool AnnounceRuntime();

    IInputFaceDetect* FaceDetect() const { return m_faceDetect.get(); }
    IInputDecorateRuntime* DecorateRuntime() const { return m_decorateRuntime.get(); }
    IInputFrameProcess* VideoProcess() const { return m_spVideoProcess; }
    void DropVideoProcess() { m_spVideoProcess = nullptr; }
    void ResetFaceDetect() { m_faceDetect.reset(); }

private:
    std::unique_ptr<IInputFaceDetect> m_faceDetect;
    std::unique_ptr<IInputDecorateRuntime> m_decorateRuntime;
    IInputFrameProcess* m_spVideoProcess = nullptr;
    // The runtime's own (borrowed) or the stand-alone one (m_ownBeautify).
    IInputFaceBeautify* m_faceBeautify = nullptr;
    std::unique_ptr<IInputFaceBeautify> m_ownBeautify;
    bool m_faceBeautifyBorrowed = true;
    int m_appliedSmooth = -1; // the level the beautifier has, -1 not set
    bool m_faceDetectReady = false;
    bool m_videoProcessReady = false;
    bool m_runtimeAnnounced = false; // OnVDRunTimeCreated sent for this runtime
};
