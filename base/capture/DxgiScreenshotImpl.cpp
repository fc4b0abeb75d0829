#include "capture/DxgiScreenshotImpl.h"

#include "capture/X11Capture.h"

#include <QGuiApplication>
#include <QScreen>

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
    duplicating_ = HasX11Screen();
}

void DxgiScreenshotImpl::UnInit()
{
    duplicating_ = false;
    image_ = QImage();
}

bool DxgiScreenshotImpl::GetWndData(int /*cursorFlag*/, unsigned char* data, size_t dataLen)
{
    if (!CheckBuffer("DxgiScreenshotImpl::GetWndData", data, dataLen)) {
        return false;
    }
    if (!duplicating_) {
        return false;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return false;
    }
    const QRect whole(QPoint(0, 0), screen->geometry().size() * screen->devicePixelRatio());
    image_ = GrabWindowRect(0, whole);
    if (image_.isNull()) {
        return false;
    }
    QImage canvas(dstW_, dstH_, QImage::Format_ARGB32);
    StretchInto(canvas, image_.convertToFormat(QImage::Format_ARGB32), Scaling::Fast);
    CopyOut(canvas, data);
    return true;
}
