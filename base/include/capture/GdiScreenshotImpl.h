#pragma once

#include "capture/ScreenshotBase.h"

#include <QImage>
#include <atomic>
#include <memory>

namespace capture_detail {
class XcbLink;
struct ScreenFacts;
} // namespace capture_detail

// The capture used by screen sharing: the capture rectangle of the window
// stretched into an output picture of the destination size, the pointer
// drawn on it, then read back into the caller's buffer. Over an X
// connection of its own, opened by the first capture's thread and closed
// by UnInit or the end; on a platform without an X11 screen every capture
// fails.
class QZ_API GdiScreenshotImpl : public ScreenshotBase
{
    Q_OBJECT
public:
    explicit GdiScreenshotImpl(QObject* parent = nullptr);
    ~GdiScreenshotImpl() override;

    void Init(const WId& window, const int& dstW, const int& dstH) override;
    void UnInit() override;
    bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen) override;

    // Failed reads since the last Init, shared by every object: only the
    // first ten are logged.
    static std::atomic<int> print_num_;

private:
    void InitDC();
    void UnInitDC();
    // The capture's own X connection, opened on the calling thread when
    // there is none; false when no X11 screen or no connection.
    bool OpenLink();
    // Grow-only spare buffer; the capture path never uses it.
    void ValidRgbPtrBuffer(unsigned char*& buffer, size_t length);

    bool initialised_ = false;
    QImage canvas_; // the output picture kept between captures
    size_t spareCapacity_ = 0;
    std::unique_ptr<capture_detail::XcbLink> link_;
    std::unique_ptr<capture_detail::ScreenFacts> facts_;
};
