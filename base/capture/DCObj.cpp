#include "capture/DCObj.h"

#include "capture/X11Capture.h"
#include "log/LogManager.h"

#include <cstdlib>

using namespace capture_detail;

namespace {
}

std::atomic<int> DCObj::print_num_{0};

DCObj::DCObj(QObject* /*parent*/) : QObject(nullptr) {}

DCObj::~DCObj()
{
    UnInitDC();
}

void DCObj::Init(const WId& window, const int& dstW, const int& dstH)
{
    UnInitDC();
    window_ = window;
    dstW_ = dstW;
    dstH_ = dstH;
    InitDC();
    QZ_LOG(LogLevel::Plain, QStringLiteral("DCObj::Init dstW_:%1,dstH_:%2").arg(dstW_).arg(dstH_));
}

void DCObj::UnInit()
{
    UnInitDC();
}

void DCObj::SetCaptureRect(const int& x, const int& y, const int& w, const int& h)
{
    capture_x_ = x;
    capture_y_ = y;
    capture_w_ = w;
    capture_h_ = h;
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("DCObj::SetCaptureRect capture_x_:%1,capture_y_:%2,capture_w_:%3,capture_h_:%4")
               .arg(x)
               .arg(y)
               .arg(w)
               .arg(h));
}

void DCObj::InitDC()
{
    print_num_ = 0;
    facts_ = std::make_unique<ScreenFacts>(CurrentScreenFacts());
    if (facts_->kind != ScreenFacts::Kind::X) {
        QZ_LOG(LogLevel::Info, "DCObj::InitDC no X11 screen");
        return;
    }
    // Its own connection, on the display Qt runs on: a capture on another
    // thread touches nothing of Qt's GUI.
    link_ = std::make_unique<XcbLink>(facts_->display);
    QSize client;
    if (!link_->IsValid() || !link_->Size(window_, &client)) {
        link_.reset();
        QZ_LOG(LogLevel::Info, "DCObj::InitDC window not found");
        return;
    }
    winWidth_ = client.width();
    winHeight_ = client.height();
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("DCObj::InitDC winWidth_:%1,winHeight_:%2").arg(winWidth_).arg(winHeight_));
    if (dstW_ > 0 && dstH_ > 0) {
        canvas_ = QImage(dstW_, dstH_, QImage::Format_RGB32);
        canvas_.fill(Qt::black);
    }
    initialised_ = true;
}

void DCObj::UnInitDC()
{
    initialised_ = false;
    canvas_ = QImage();
    link_.reset();
    print_num_ = 0;
}

void DCObj::ValidRgbPtrBuffer(unsigned char*& buffer, size_t length)
{
    if (spareCapacity_ < length) {
        spareCapacity_ = length;
        std::free(buffer);
        buffer = static_cast<unsigned char*>(std::malloc(length));
    }
}

bool DCObj::GetWndData(int cursorFlag, unsigned char* data, size_t dataLen)
{
    const size_t frameBytes =
        dstW_ > 0 && dstH_ > 0 ? static_cast<size_t>(dstW_) * static_cast<size_t>(dstH_) * 4 : 0;
    if (data == nullptr || frameBytes == 0) {
        QZ_LOG(LogLevel::Info, "DCObj::GetWndData data null");
        return false;
    }
    if (dataLen < frameBytes) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("DCObj::GetWndData buffer too small: %1 < %2").arg(dataLen).arg(frameBytes));
        return false;
    }
    bool ok = initialised_ && !canvas_.isNull();
    if (ok) {
        const QRect source = cursorFlag != 0 ? QRect(0, 0, winWidth_, winHeight_)
                                             : QRect(capture_x_, capture_y_, capture_w_, capture_h_);
        const QImage picture = GrabWindowRect(*link_, *facts_, window_, source);
        ok = !picture.isNull();
        if (ok) {
            StretchInto(canvas_, picture, Scaling::Smooth);
            QPoint origin;
            QPoint pointer;
            if (cursorFlag != 0 && winWidth_ > 0 && winHeight_ > 0 && link_->Origin(window_, &origin) &&
                PointerPosition(*link_, *facts_, &pointer)) {
                const QPoint pos = pointer - origin;
                const float fx = static_cast<float>(static_cast<double>(dstW_) / winWidth_);
                const float fy = static_cast<float>(static_cast<double>(dstH_) / winHeight_);
                DrawCursor(canvas_, QPoint(static_cast<int>(fx * static_cast<float>(pos.x())),
                                           static_cast<int>(fy * static_cast<float>(pos.y()))));
            }
        }
    }
    if (!ok) {
        if (++print_num_ <= 10) {
            QZ_LOG(LogLevel::Info, "DCObj::GetWndData StretchBlt res false");
        }
        return false;
    }
    CopyOut(canvas_, data);
    return true;
}
