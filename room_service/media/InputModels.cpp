// The local camera input's models from the decoration library and the face
// detection library: the detector, the decoration runtime and its frame
// road, the stand-alone beautifier, registered when the room service loads (tests register fakes over
// them). The detector's faces reach the frame road of the same frame
// through the worker thread's last detection.

#include "InputModelSet.h"
#include "decorations/DecorateRuntime.h"
#include "decorations/DecorationManager.h"
#include "decorations/IFaceDetect.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <dlfcn.h>

namespace {

// Anchors dladdr to the code of this file.
void ThisCodeAnchor() {}

// The face detection library and its image libraries (OpenCV and what it
// brings, a fifth of a program's start-up relocations) are opened when the
// first camera input makes its detector, not when the room service loads:
// beside the room service's library, or in the library folder beside the
// program that holds this code. Never closed: detectors may outlive any
// owner here.
struct FaceDetectLibrary
{
    using NewFn = IFaceDetect* (*)();
    using DelFn = void (*)(IFaceDetect*);
    NewFn create = nullptr;
    DelFn destroy = nullptr;

    static const FaceDetectLibrary& Get()
    {
        static const FaceDetectLibrary library = Open();
        return library;
    }

private:
    static FaceDetectLibrary Open()
    {
        FaceDetectLibrary library;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&ThisCodeAnchor), &info) == 0 || info.dli_fname == nullptr) {
            return library;
        }
        const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        void* handle = nullptr;
        for (const QString& path : {folder + QStringLiteral("/libQZFaceDetect.so"),
                                    folder + QStringLiteral("/../lib/libQZFaceDetect.so")}) {
            if (QFileInfo::exists(path)) {
                handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
                break;
            }
        }
        if (handle == nullptr) {
            const char* error = dlerror();
            QZ_LOG_FN(QStringLiteral("FaceDetectLibrary"), LogLevel::Plain,
                      QStringLiteral("face detection library not opened beside %1: %2")
                          .arg(folder, QString::fromLocal8Bit(error != nullptr ? error : "")));
            return library;
        }
        // The library's two factories (C++ names, IFaceDetect.h).
        library.create = reinterpret_cast<NewFn>(dlsym(handle, "_Z15g_NewFaceDetectv"));
        library.destroy = reinterpret_cast<DelFn>(dlsym(handle, "_Z15g_DelFaceDetectP11IFaceDetect"));
        if (library.create == nullptr || library.destroy == nullptr) {
            library.create = nullptr;
            library.destroy = nullptr;
        }
        return library;
    }
};

// The input worker thread's latest detection; the detector owns the array
// until its next detection that finds faces.
struct LastDetection
{
    IFace** faces = nullptr;
    std::int32_t count = 0;
    // Landmarks only while decorations are shown: the pendants follow
    // them, smoothing needs the face's box only.
    bool landmarks = false;
};
thread_local LastDetection t_last;

class FaceDetectModel final : public IInputFaceDetect
{
public:
    FaceDetectModel()
        : m_library(FaceDetectLibrary::Get()),
          m_detector(m_library.create != nullptr ? m_library.create() : nullptr)
    {
    }
    ~FaceDetectModel() override
    {
        if (m_detector != nullptr) {
            m_detector->Uninit();
            m_library.destroy(m_detector);
        }
        t_last.faces = nullptr;
        t_last.count = 0;
    }
    int Init(int format, int orientation) override
    {
        return m_detector != nullptr && m_detector->Init(format, orientation) ? 0 : -1;
    }
    int Detect(const std::uint8_t* data, int width, int height, int stride, std::vector<QRect>* faces,
               int* faceCount) override
    {
        if (m_detector == nullptr) {
            return -1;
        }
        IFace** found = nullptr;
        std::int32_t count = 0;
        const bool ok = t_last.landmarks
                            ? m_detector->DetectWithLandmarks(data, width, height, stride, &found, &count)
                            : m_detector->Detect(data, width, height, stride, &found, &count);
        t_last.faces = ok ? found : nullptr;
        t_last.count = ok ? count : 0;
        if (faces != nullptr) {
            faces->clear();
            for (std::int32_t i = 0; i < t_last.count; ++i) {
                FaceRect r{};
                if (found[i] != nullptr && found[i]->GetRect(&r)) {
                    faces->push_back(QRect(r.x, r.y, r.width, r.height));
                }
            }
        }
        if (faceCount != nullptr) {
            *faceCount = t_last.count;
        }
        return ok ? 0 : -1;
    }

private:
    const FaceDetectLibrary& m_library;
    IFaceDetect* m_detector;
};

class FrameProcessModel final : public IInputFrameProcess
{
public:
    void Bind(IVideoFrameProcess* frames, IFaceBeautify* beautify)
    {
        m_frames = frames;
        m_beautify = beautify;
    }
    int Init(int pixelSelector, int orientationSelector, int width, int height) override
    {
        if (m_frames == nullptr ||
            !m_frames->SetVideoFormat(pixelSelector, orientationSelector, width, height)) {
            return -1;
        }
        // The overlay was made anew: the beautify settings go again.
        if (m_beautify != nullptr) {
            std::int32_t level = 0;
            std::int32_t whiten = 0;
            m_beautify->GetBeautifyParam(IFaceBeautify::kSmoothLevel, &level);
            m_beautify->GetBeautifyParam(IFaceBeautify::kWhiten, &whiten);
            m_beautify->SetBeautifyParam(IFaceBeautify::kSmoothLevel, level);
            m_beautify->SetBeautifyParam(IFaceBeautify::kWhiten, whiten);
        }
        return 0;
    }
    int Process(std::uint8_t* data, int width, int height, int stride, const std::vector<QRect>&,
                int faceCount) override
    {
        if (m_frames == nullptr) {
            return -1;
        }
        IFace** faces = faceCount > 0 && faceCount == t_last.count ? t_last.faces : nullptr;
        return m_frames->ProcessVideoFrame(data, width, height, stride, faces,
                                           faces != nullptr ? faceCount : 0)
                   ? 0
                   : -1;
    }

private:
    IVideoFrameProcess* m_frames = nullptr;
    IFaceBeautify* m_beautify = nullptr;
};

// A beautifier's settings, and the frame road of the object that has it.
class FaceBeautifyModel final : public IInputFaceBeautify
{
public:
    void Bind(IFaceBeautify* beautify, IInputFrameProcess* frames)
    {
        m_beautify = beautify;
        m_frames = frames;
    }
    bool SetBeautifyParam(int param, int value) override
    {
        return m_beautify != nullptr && m_beautify->SetBeautifyParam(param, value);
    }
    IInputFrameProcess* VideoProcess() override { return m_beautify != nullptr ? m_frames : nullptr; }

private:
    IFaceBeautify* m_beautify = nullptr;
    IInputFrameProcess* m_frames = nullptr;
};

// The decoration library's stand-alone beautifier, with an overlay of its
// own.
class OwnFaceBeautifyModel final : public IInputFaceBeautify
{
public:
    OwnFaceBeautifyModel() : m_beautify(DecorationObjManager::s_NewFaceBeautify())
    {
        m_frames.Bind(dynamic_cast<IVideoFrameProcess*>(m_beautify), m_beautify);
        m_face.Bind(m_beautify, &m_frames);
    }
    ~OwnFaceBeautifyModel() override
    {
        if (m_beautify != nullptr) {
            DecorationObjManager::s_DelFaceBeautify(m_beautify);
        }
    }
    bool Made() const { return m_beautify != nullptr; }
    bool SetBeautifyParam(int param, int value) override { return m_face.SetBeautifyParam(param, value); }
    IInputFrameProcess* VideoProcess() override { return m_face.VideoProcess(); }

private:
    IFaceBeautify* m_beautify;
    FrameProcessModel m_frames;
    FaceBeautifyModel m_face;
};

class DecorateRuntimeModel final : public IInputDecorateRuntime
{
public:
    DecorateRuntimeModel() : m_runtime(DecorationObjManager::s_NewDecorateRuntime())
    {
        m_frames.Bind(dynamic_cast<IVideoFrameProcess*>(m_runtime), dynamic_cast<IFaceBeautify*>(m_runtime));
        m_beautify.Bind(dynamic_cast<IFaceBeautify*>(m_runtime), &m_frames);
    }
    ~DecorateRuntimeModel() override { Shutdown(); }
    bool Init() override { return m_runtime != nullptr && m_runtime->Init(); }
    void Shutdown() override
    {
        if (m_runtime != nullptr) {
            m_runtime->Uninit();
            DecorationObjManager::s_DelDecorateRuntime(m_runtime);
            m_runtime = nullptr;
        }
        m_frames.Bind(nullptr, nullptr);
        m_beautify.Bind(nullptr, nullptr);
        m_shows = false;
        t_last.landmarks = false;
    }
    void ApplyDecorations(const std::string& utf8) override
    {
        if (m_runtime != nullptr && m_runtime->ResetDecorations(utf8.c_str())) {
            const QJsonDocument list = jsontext::Parse(QByteArray::fromStdString(utf8));
            m_shows = list.isArray() && !list.array().isEmpty();
            t_last.landmarks = m_shows;
        }
    }
    void Clear() override
    {
        if (m_runtime != nullptr && m_runtime->ClearDecorations()) {
            m_shows = false;
            t_last.landmarks = false;
        }
    }
    bool Shows() const override { return m_runtime != nullptr && m_shows; }
    IInputFrameProcess* VideoProcess() override { return m_runtime != nullptr ? &m_frames : nullptr; }
    IInputFaceBeautify* FaceBeautify() override { return m_runtime != nullptr ? &m_beautify : nullptr; }

private:
    IDecorateRuntime* m_runtime;
    bool m_shows = false;
    FrameProcessModel m_frames;
    FaceBeautifyModel m_beautify;
};

const bool g_modelsRegistered = [] {
    InputModelMakers makers;
    makers.faceDetect = [] { return std::unique_ptr<IInputFaceDetect>(new FaceDetectModel()); };
    makers.decorateRuntime = [] {
        return std::unique_ptr<IInputDecorateRuntime>(new DecorateRuntimeModel());
    };
    makers.faceBeautify = [] {
        auto model = std::make_unique<OwnFaceBeautifyModel>();
        return model->Made() ? std::unique_ptr<IInputFaceBeautify>(std::move(model)) : nullptr;
    };
    InputModelMakers::Set(std::move(makers));
    return true;
}();

} // namespace
