#include "capture/ScreenshotBase.h"

#include "log/LogManager.h"

namespace {
}

ScreenshotBase::ScreenshotBase(QObject* /*parent*/) : QObject(nullptr) {}

ScreenshotBase::~ScreenshotBase() = default;

void ScreenshotBase::Init(const WId& window, const int& dstW, const int& dstH)
{
    window_ = window;
    dstW_ = dstW;
    dstH_ = dstH;
}

void ScreenshotBase::UnInit() {}

bool ScreenshotBase::GetWndData(int /*cursorFlag*/, unsigned char* /*data*/, size_t /*dataLen*/)
{
    return true;
}

void ScreenshotBase::SetCaptureRect(const int& x, const int& y, const int& w, const int& h)
{
    capture_x_ = x;
    capture_y_ = y;
    capture_w_ = w;
    capture_h_ = h;
    QZ_LOG(LogLevel::Plain, QStringLiteral("ScreenshotBase::SetCaptureRect capture_x_:%1,capture_y_:%2,"
                                           "capture_w_:%3,capture_h_:%4")
                                .arg(x)
                                .arg(y)
                                .arg(w)
                                .arg(h));
}

size_t ScreenshotBase::FrameBytes() const
{
    if (dstW_ <= 0 || dstH_ <= 0) {
        return 0;
    }
    return static_cast<size_t>(dstW_) * static_cast<size_t>(dstH_) * 4;
}

bool ScreenshotBase::CheckBuffer(const char* function, const unsigned char* data, size_t dataLen) const
{
    const QString fn = QString::fromLatin1(function);
    if (data == nullptr || dstW_ <= 0 || dstH_ <= 0) {
        QZ_LOG_FN(fn, LogLevel::Info, fn + " data null");
        return false;
    }
    if (dataLen < FrameBytes()) {
        QZ_LOG_FN(fn, LogLevel::Info,
                  QStringLiteral("%1 buffer too small: %2 < %3").arg(fn).arg(dataLen).arg(FrameBytes()));
        return false;
    }
    return true;
}
