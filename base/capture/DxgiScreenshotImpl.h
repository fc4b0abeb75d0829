#pragma once

#include "capture/ScreenshotBase.h"

#include <QImage>
#include <memory>

namespace capture_detail {
class XcbLink;
struct ScreenFacts;
} // namespace capture_detail

// Whole first screen, scaled to the output size; the window, the capture
// rectangle and the cursor flag are not used. A failed grab fails the call.
class DxgiScreenshotImpl : public ScreenshotBase
{
    Q_OBJECT
public:
    explicit DxgiScreenshotImpl(QObject* parent = nullptr);
    ~DxgiScreenshotImpl() override;

    void Init(const WId& window, const int& dstW, const int& dstH) override;
    void UnInit() override;
    bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen) override;

private:
    bool duplicating_ = false;
    QImage image_;
    std::unique_ptr<capture_detail::ScreenFacts> facts_;
    // Its own X connection, opened by the first capture's thread.
    std::unique_ptr<capture_detail::XcbLink> link_;
};
