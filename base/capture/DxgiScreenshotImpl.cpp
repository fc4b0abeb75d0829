#include "capture/DxgiScreenshotImpl.h"

#include "capture/X11Capture.h"

using namespace capture_detail;

DxgiScreenshotImpl::DxgiScreenshotImpl(QObject* parent) : ScreenshotBase(parent) {}

DxgiScreenshotImpl::~DxgiScreenshotImpl()
{
    UnInit();
}

void DxgiScreenshotImpl::Init(const WId& window, const int& dstW, const int& dstH)
{
    ScreenshotBase::Init(window, dstW, dstH);
    // Failures stay silent: every capture then answers false.
    link_.reset();
    facts_ = std::make_unique<ScreenFacts>(CurrentScreenFacts());
    duplicating_ = facts_->kind == ScreenFacts::Kind::X;
}

void DxgiScreenshotImpl::UnInit()
{
    duplicating_ = false;
    image_ = QImage();
    link_.reset();
}

bool DxgiScreenshotImpl::GetWndData(int /*cursorFlag*/, unsigned char* data, size_t dataLen)
{
    if (!CheckBuffer("DxgiScreenshotImpl::GetWndData", data, dataLen)) {
        return false;
    }
    if (!duplicating_) {
        return false;
    }
    if (!link_) {
        // Opened by the capturing thread, on the display Qt runs on.
        link_ = std::make_unique<XcbLink>(facts_->display);
    }
    const QRect whole(QPoint(0, 0), facts_->primaryNative.size());
    image_ = GrabWindowRect(*link_, *facts_, 0, whole);
    if (image_.isNull()) {
        return false;
    }
    QImage canvas(dstW_, dstH_, QImage::Format_ARGB32);
    StretchInto(canvas, image_.convertToFormat(QImage::Format_ARGB32), Scaling::Fast);
    CopyOut(canvas, data);
    return true;
}
