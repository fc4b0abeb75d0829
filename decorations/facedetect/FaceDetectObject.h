#pragma once

#include "FaceTracker.h"
#include "decorations/IFaceDetect.h"

#include <memory>
#include <vector>

namespace facedetect {

// One face of a call's list; shares the engine's record.
class CFaceObject final : public IFace
{
public:
    CFaceObject(bool landmarks, std::int32_t index, FaceRecord info)
        : m_landmarks(landmarks), m_index(index), m_info(std::move(info))
    {
    }
    std::int32_t GetIndex() override { return m_index; }
    bool GetRect(FaceRect* out) override;
    bool GetLandmark(std::int32_t index, std::int32_t* out) override;
    const FacePoint* GetLandmarks() override;
    CFaceInfo* GetFaceInfo(CFaceInfo* out) override;

private:
    bool m_landmarks;
    std::int32_t m_index;
    FaceRecord m_info;
};

class CFaceDetectObject final : public IFaceDetect
{
public:
    CFaceDetectObject() = default;
    ~CFaceDetectObject();
    CFaceDetectObject(const CFaceDetectObject&) = delete;
    CFaceDetectObject& operator=(const CFaceDetectObject&) = delete;

    bool Init(std::int32_t format, std::int32_t orientation) override;
    bool Uninit() override;
    bool Detect(const std::uint8_t* data, std::int32_t width, std::int32_t height, std::int32_t stride,
                IFace*** faces, std::int32_t* count) override;
    bool DetectWithLandmarks(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                             std::int32_t stride, IFace*** faces, std::int32_t* count) override;
    bool SetDetectorKind(std::int32_t selector, std::int32_t kind) override;

    bool IsInitialised() const { return m_initialised; }
    CFaceTracker& Engine() { return m_engine; }

private:
    bool Run(const std::uint8_t* data, std::int32_t width, std::int32_t height, std::int32_t stride,
             IFace*** faces, std::int32_t* count, bool landmarks);
    void DropFaces();

    CFaceTracker m_engine;
    std::int32_t m_format = 0;
    bool m_initialised = false;
    std::unique_ptr<IFace*[]> m_faces;
    std::int32_t m_faceCount = 0;
};

} // namespace facedetect
