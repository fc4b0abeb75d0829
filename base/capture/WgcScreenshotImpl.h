#pragma once

#include "capture/ScreenshotBase.h"

#include <QSize>
#include <QString>
#include <memory>

namespace capture_detail {
class XcbLink;
struct ScreenFacts;
} // namespace capture_detail

// One window's own picture, as the window holds it off screen (the X
// composite extension): windows above it do not hide it, and the pointer
// is always drawn where it is over the window. The capture rectangle is in
// the picture's pixels; an empty one takes the whole window. All X work
// waits for the first capture, and a failed start is tried again on the
// next. Nothing is logged: the availability check says why a capture
// cannot work.
//
// Threads: one thread at a time uses an object; the first capture's thread
// opens its X connection. The availability check runs on any thread.
class WgcScreenshotImpl : public ScreenshotBase
{
public:
    WgcScreenshotImpl();
    ~WgcScreenshotImpl() override;

    void Init(const WId& window, const int& dstW, const int& dstH) override;
    void UnInit() override;
    bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen) override;

    // The window's size as the last capture found it.
    QSize LastContentSize() const { return lastContentSize_; }

private:
    bool EnsureInitialized();

    bool initialized_ = false;
    QSize lastContentSize_;
    std::unique_ptr<capture_detail::ScreenFacts> facts_;
    // Its own X connection, opened by the capturing thread.
    std::unique_ptr<capture_detail::XcbLink> link_;
};

// Whether graphics capture can work for the window (0: for any window); on
// false the reason is written when one is asked for.
bool IsWgcAvailable(WId window, QString* reason = nullptr);
