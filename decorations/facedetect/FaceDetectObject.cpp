#include "FaceDetectObject.h"

#include <cstring>
#include <new>

namespace facedetect {

bool CFaceObject::GetRect(FaceRect* out)
{
    if (out == nullptr || !m_info) {
        return false;
    }
    std::memcpy(out, m_info.get(), sizeof(FaceRect));
    return true;
}

bool CFaceObject::GetLandmark(std::int32_t index, std::int32_t* out)
{
    if (index < 0 || index >= kFaceLandmarkCount || out == nullptr || !m_info || !m_landmarks) {
        return false;
    }
    const FacePoint p = m_info->landmarks[index];
    *out = std::int32_t(std::uint32_t(std::uint16_t(p.x)) | (std::uint32_t(std::uint16_t(p.y)) << 16));
    return true;
}

const FacePoint* CFaceObject::GetLandmarks()
{
    return m_info && m_landmarks ? m_info->landmarks : nullptr;
}

CFaceInfo* CFaceObject::GetFaceInfo(CFaceInfo* out)
{
    if (out == nullptr) {
        return nullptr;
    }
    if (m_info) {
        std::memcpy(out, m_info.get(), sizeof(CFaceInfo));
    } else {
        std::memset(out, 0, sizeof(CFaceInfo));
    }
    return out;
}

CFaceDetectObject::~CFaceDetectObject()
{
    DropFaces();
}

bool CFaceDetectObject::Init(std::int32_t format, std::int32_t orientation)
{
    if (m_initialised) {
        return true;
    }
    m_format = format;
    m_initialised = m_engine.Init(format, orientation, 3, 3);
    return m_initialised;
}

bool CFaceDetectObject::Uninit()
{
    if (!m_initialised) {
        return false;
    }
    m_engine.Uninit();
    m_initialised = false;
    DropFaces();
    return true;
}

void CFaceDetectObject::DropFaces()
{
    for (std::int32_t i = 0; m_faces && i < m_faceCount; ++i) {
        delete m_faces[i];
    }
    m_faces.reset();
    m_faceCount = 0;
}

bool CFaceDetectObject::Detect(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                               std::int32_t stride, IFace*** faces, std::int32_t* count)
{
    return Run(data, width, height, stride, faces, count, false);
}

bool CFaceDetectObject::DetectWithLandmarks(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                                            std::int32_t stride, IFace*** faces, std::int32_t* count)
{
    return Run(data, width, height, stride, faces, count, true);
}

bool CFaceDetectObject::Run(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                            std::int32_t stride, IFace*** faces, std::int32_t* count, bool landmarks)
{
    if (!m_initialised) {
        return false;
    }
    // The engine reads height rows of stride bytes: a frame that is not
    // there or rows shorter than the pixels are refused here.
    const std::int64_t pixelBytes = (m_format == 1 || m_format == 2) ? 3 : 1;
    if (data == nullptr || width < 1 || height < 1 ||
        std::int64_t(stride) < std::int64_t(width) * pixelBytes) {
        return false;
    }
    const FaceDetectResult result =
        m_engine.Process(ImageView{data, width, height, stride, m_format}, landmarks);
    if (faces == nullptr || !result || result->empty() || count == nullptr) {
        return false;
    }
    const std::size_t n = result->size();
    std::unique_ptr<IFace*[]> array(new (std::nothrow) IFace*[n]);
    if (!array) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        array[i] = new (std::nothrow) CFaceObject(landmarks, static_cast<std::int32_t>(i), (*result)[i]);
        if (array[i] == nullptr) {
            for (std::size_t k = 0; k < i; ++k) {
                delete array[k];
            }
            return false;
        }
    }
    DropFaces();
    m_faces = std::move(array);
    m_faceCount = static_cast<std::int32_t>(n);
    *count = m_faceCount;
    *faces = m_faces.get();
    return true;
}

bool CFaceDetectObject::SetDetectorKind(std::int32_t selector, std::int32_t kind)
{
    if (selector != 0) {
        return false;
    }
    m_engine.SetDetectorKind(kind);
    return true;
}

} // namespace facedetect

IFaceDetect* g_NewFaceDetect()
{
    return new (std::nothrow) facedetect::CFaceDetectObject();
}

void g_DelFaceDetect(IFaceDetect* detector)
{
    auto* object = static_cast<facedetect::CFaceDetectObject*>(detector);
    if (object == nullptr) {
        return;
    }
    // The last face array would be lost otherwise.
    if (object->IsInitialised()) {
        object->Uninit();
    }
    delete object;
}
