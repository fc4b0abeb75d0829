// The capture sources' factories and the overlay maker the user interface
// sets.
#include "CaptureBase.h"
#include "CourseWareRecording.h"
#include "ScreenSharing.h"

#include <mutex>

namespace {

std::mutex g_overlayLock;
CaptureOverlayMaker g_overlayMaker;

// Filled when the library loads, beside the media managers.
const bool g_capturesRegistered = [] {
    RegisterCaptureSources();
    return true;
}();

} // namespace

void SetCaptureOverlayMaker(CaptureOverlayMaker maker)
{
    std::lock_guard<std::mutex> g(g_overlayLock);
    g_overlayMaker = std::move(maker);
}

CaptureOverlayMaker GetCaptureOverlayMaker()
{
    std::lock_guard<std::mutex> g(g_overlayLock);
    return g_overlayMaker;
}

void RegisterCaptureSources()
{
    RoomFactories& factories = RoomFactories::Instance();
    factories.SetCapture(CaptureKind::ScreenSharing,
                         [] { return QSharedPointer<ICaptureSource>(new ScreenSharing()); });
    factories.SetCapture(CaptureKind::CourseWareRecording,
                         [] { return QSharedPointer<ICaptureSource>(new CourseWareRecording()); });
    factories.SetCapture(CaptureKind::WindowRecord,
                         [] { return QSharedPointer<ICaptureSource>(new WindowRecord()); });
}
