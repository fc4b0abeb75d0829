#include "capture/WgcScreenshotImpl.h"

#include "capture/X11Capture.h"

#include <cstring>

using namespace capture_detail;

namespace {

const char kNotSupported[] = "WGC is not supported on this machine.";
const char kNoDevice[] = "WGC is unavailable because D3D11 device creation failed.";
const char kBadWindow[] = "WGC check failed because the target window handle is invalid.";
const char kBadSize[] = "WGC check failed because the target window has an invalid capture size.";

bool Fail(QString* reason, const QString& text)
{
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

} // namespace

WgcScreenshotImpl::WgcScreenshotImpl() : ScreenshotBase(nullptr) {}

WgcScreenshotImpl::~WgcScreenshotImpl()
{
    UnInit();
}

void WgcScreenshotImpl::Init(const WId& window, const int& dstW, const int& dstH)
{
    // The X work waits for the first capture, on the capturing thread;
    // only the screen facts are taken here (Qt's, read on its thread).
    ScreenshotBase::Init(window, dstW, dstH);
    facts_ = std::make_unique<ScreenFacts>(CurrentScreenFacts());
}

void WgcScreenshotImpl::UnInit()
{
    if (link_ && initialized_) {
        link_->Unredirect(window_);
    }
    link_.reset();
    lastContentSize_ = QSize();
    initialized_ = false;
}

bool WgcScreenshotImpl::EnsureInitialized()
{
    if (initialized_) {
        return true;
    }
    if (!facts_ || facts_->kind == ScreenFacts::Kind::Unknown) {
        // Init ran off the GUI thread before the facts were read: they are
        // on their way.
        facts_ = std::make_unique<ScreenFacts>(CurrentScreenFacts());
    }
    if (facts_->kind != ScreenFacts::Kind::X || window_ == 0) {
        return false;
    }
    if (!link_) {
        link_ = std::make_unique<XcbLink>(facts_->display);
    }
    if (!link_->IsValid() || !link_->HasComposite() || !link_->Redirect(window_, nullptr, nullptr)) {
        link_.reset();
        return false;
    }
    QSize size;
    if (link_->Size(window_, &size)) {
        lastContentSize_ = size;
    }
    initialized_ = true;
    return true;
}

bool WgcScreenshotImpl::GetWndData(int /*cursorFlag*/, unsigned char* data, size_t dataLen)
{
    if (data == nullptr || dstW_ <= 0 || dstH_ <= 0 || dataLen < FrameBytes()) {
        return false;
    }
    if (!EnsureInitialized()) {
        return false;
    }
    QImage content = link_->GrabContent(window_);
    if (content.isNull()) {
        return false;
    }
    const QSize contentSize = content.size();
    if (content.format() != QImage::Format_ARGB32) {
        content = content.convertToFormat(QImage::Format_ARGB32);
    }
    // The pointer is part of the picture whatever the flag says.
    QPoint pointer;
    if (link_->PointerIn(window_, &pointer) && content.rect().contains(pointer)) {
        DrawCursor(content, pointer);
    }
    QRect source(capture_x_, capture_y_, capture_w_, capture_h_);
    if (source.width() < 1 || source.height() < 1) {
        source = content.rect();
    }
    source = source.intersected(content.rect());
    if (source.isEmpty()) {
        return false;
    }
    if (source.size() == QSize(dstW_, dstH_)) {
        const size_t rowBytes = static_cast<size_t>(dstW_) * 4;
        for (int y = 0; y < dstH_; ++y) {
            std::memcpy(data + rowBytes * static_cast<size_t>(y),
                        content.constScanLine(source.y() + y) + static_cast<size_t>(source.x()) * 4,
                        rowBytes);
        }
    } else {
        const QImage scaled =
            content.copy(source).scaled(dstW_, dstH_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        CopyOut(scaled, data);
    }
    lastContentSize_ = contentSize;
    return true;
}

bool IsWgcAvailable(WId window, QString* reason)
{
    const ScreenFacts facts = CurrentScreenFacts();
    if (facts.kind != ScreenFacts::Kind::X) {
        return Fail(reason, QString::fromLatin1(kNotSupported));
    }
    XcbLink link(facts.display);
    if (!link.IsValid()) {
        return Fail(reason, QString::fromLatin1(kNoDevice));
    }
    if (!link.HasComposite()) {
        return Fail(reason, QString::fromLatin1(kNotSupported));
    }
    if (window == 0) {
        return true;
    }
    QSize size;
    if (!link.Size(window, &size)) {
        return Fail(reason, QString::fromLatin1(kBadWindow));
    }
    QString error;
    int code = 0;
    if (!link.Redirect(window, &error, &code)) {
        return Fail(reason, QStringLiteral("WGC is unavailable: %1 (0x%2)")
                                .arg(error)
                                .arg(QString::number(code, 16).toUpper()));
    }
    const QImage picture = link.GrabContent(window);
    link.Unredirect(window);
    if (size.width() < 1 || size.height() < 1 || picture.isNull()) {
        return Fail(reason, QString::fromLatin1(kBadSize));
    }
    return true;
}
