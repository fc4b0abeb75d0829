#include "capture/GdiScreenshotImpl.h"

#include "capture/X11Capture.h"
#include "log/LogManager.h"

#include <cstdlib>

using namespace capture_detail;

namespace {
}

std::atomic<int> GdiScreenshotImpl::print_num_{0};

GdiScreenshotImpl::GdiScreenshotImpl(QObject* parent) : ScreenshotBase(parent) {}

GdiScreenshotImpl::~GdiScreenshotImpl()
{
    UnInitDC();
}

void GdiScreenshotImpl::Init(const WId& window, const int& dstW, const int& dstH)
{
    // A second Init replaces what the first acquired.
    UnInitDC();
    ScreenshotBase::Init(window, dstW, dstH);
    InitDC();
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("GdiScreenshotImpl::Init dstW_:%1,dstH_:%2").arg(dstW_).arg(dstH_));
}

void GdiScreenshotImpl::UnInit()
{
    UnInitDC();
}

void GdiScreenshotImpl::InitDC()
{
    print_num_ = 0;
    // Facts not read yet (an Init off the GUI thread before any on it) are
    // looked for again at the first capture.
    if (CurrentScreenFacts().kind == ScreenFacts::Kind::NotX) {
        QZ_LOG(LogLevel::Info, "GdiScreenshotImpl::InitDC no X11 screen");
        return;
    }
    if (dstW_ > 0 && dstH_ > 0) {
        canvas_ = QImage(dstW_, dstH_, QImage::Format_RGB32);
        canvas_.fill(Qt::black);
    }
    initialised_ = true;
}

void GdiScreenshotImpl::UnInitDC()
{
    initialised_ = false;
    canvas_ = QImage();
    link_.reset();
    facts_.reset();
    print_num_ = 0;
}

bool GdiScreenshotImpl::OpenLink()
{
    if (link_) {
        return true;
    }
    const ScreenFacts facts = CurrentScreenFacts();
    if (facts.kind != ScreenFacts::Kind::X) {
        return false;
    }
    // Opened by the capturing thread, on the display Qt runs on.
    auto link = std::make_unique<XcbLink>(facts.display);
    if (!link->IsValid()) {
        return false;
    }
    link_ = std::move(link);
    facts_ = std::make_unique<ScreenFacts>(facts);
    return true;
}

void GdiScreenshotImpl::ValidRgbPtrBuffer(unsigned char*& buffer, size_t length)
{
    if (spareCapacity_ < length) {
        spareCapacity_ = length;
        std::free(buffer);
        buffer = static_cast<unsigned char*>(std::malloc(length));
    }
}

bool GdiScreenshotImpl::GetWndData(int cursorFlag, unsigned char* data, size_t dataLen)
{
    if (!CheckBuffer("GdiScreenshotImpl::GetWndData", data, dataLen)) {
        return false;
    }
    bool ok = initialised_ && !canvas_.isNull();
    if (ok && capture_w_ > 0 && capture_h_ > 0) {
        ok = OpenLink();
        const QImage picture = ok ? GrabWindowRect(*link_, *facts_, window_,
                                                   QRect(capture_x_, capture_y_, capture_w_, capture_h_))
                                  : QImage();
        ok = !picture.isNull();
        if (ok) {
            StretchInto(canvas_, picture, Scaling::Smooth);
            QPoint origin;
            QPoint pointer;
            if (cursorFlag != 0 && link_->Origin(window_, &origin) &&
                PointerPosition(*link_, *facts_, &pointer)) {
                // The pointer is placed relative to the capture origin, so it
                // lands where it is on the shared picture.
                const QPoint pos = pointer - origin - QPoint(capture_x_, capture_y_);
                const float fx = static_cast<float>(static_cast<double>(dstW_) / capture_w_);
                const float fy = static_cast<float>(static_cast<double>(dstH_) / capture_h_);
                DrawCursor(canvas_, QPoint(static_cast<int>(fx * static_cast<float>(pos.x())),
                                           static_cast<int>(fy * static_cast<float>(pos.y()))));
            }
        }
    }
    if (!ok) {
        const int failures = ++print_num_;
        if (failures <= 10) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("GdiScreenshotImpl::GetWndData res false %1").arg(0));
        }
        return false;
    }
    CopyOut(canvas_, data);
    return true;
}
