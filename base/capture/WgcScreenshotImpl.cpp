#include "capture/WgcScreenshotImpl.h"

namespace {
const char kNotSupported[] = "WGC is not supported on this machine.";
}

WgcScreenshotImpl::WgcScreenshotImpl() : ScreenshotBase(nullptr) {}

WgcScreenshotImpl::~WgcScreenshotImpl()
{
    UnInit();
}

void WgcScreenshotImpl::Init(const WId& window, const int& dstW, const int& dstH)
{
    // Platform work is deferred to the first capture.
    ScreenshotBase::Init(window, dstW, dstH);
}

void WgcScreenshotImpl::UnInit()
{
    initialized_ = false;
}

bool WgcScreenshotImpl::EnsureInitialized()
{
    // No graphics-capture service here: initialisation never succeeds and
    // is tried again on the next capture, as for a failed one.
    initialized_ = false;
    return initialized_;
}

bool WgcScreenshotImpl::GetWndData(int /*cursorFlag*/, unsigned char* data, size_t dataLen)
{
    if (data == nullptr || dstW_ <= 0 || dstH_ <= 0 || dataLen < FrameBytes()) {
        return false;
    }
    if (!IsWgcAvailable(0, nullptr)) {
        return false;
    }
    return EnsureInitialized();
}

bool IsWgcAvailable(WId /*window*/, QString* reason)
{
    if (reason != nullptr) {
        *reason = QString::fromLatin1(kNotSupported);
    }
    return false;
}
