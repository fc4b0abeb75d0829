/*
 * Sets up two capture sources on top of CaptureBase, which does the capturing. ScreenSharing first
 * settles where the shared area lies, from the overlay or the middle of the desktop, then installs
 * DeliverShared and starts the base. WindowRecord installs no callback, so its frames go to the
 * queue alone. Both drop their callback after the base has stopped.
 */
#include "ScreenSharing.h"

#include "ServiceQZRoom.h"
#include "log/LogManager.h"

#include <QDebug>

namespace {

void DeliverShared(SCaptureFrame* frame, bool sharing, IRoomMediaManager* media)
{
    if (media == nullptr) {
        QZ_LOG_FN(QStringLiteral("ScreenSharing::Start::callback"), LogLevel::Info,
                  "media_manager_ is nullptr.");
        return;
    }
    if (!sharing) {
        return;
    }
    media->Capture().DeliverScreenSharingFrame(frame->data, frame->size, frame->width, frame->height);
    media->Capture().DeliverCaptureFrame(5, frame->data, frame->size, frame->width, frame->height);
}

} // namespace

ScreenSharing::ScreenSharing() = default;

ScreenSharing::~ScreenSharing()
{
    // The capture thread goes before the overlay whose position it follows.
    stopCaptureThread();
    rect_frame_.reset();
}

// Only the position follows the overlay; the capture size stays as it was.
void ScreenSharing::moveToOverlay(const std::shared_ptr<SRect>& rect)
{
    if (!rect) {
        return;
    }
    qDebug() << "rect geo : (" << rect->x << "," << rect->y << "," << rect->w << "," << rect->h << ")";
    setCapturePosition(rect->x, rect->y);
}

void ScreenSharing::Start()
{
    IRoomMediaManager* media = mediaManager();
    if (media == nullptr) {
        QZ_LOG(LogLevel::Info, "ScreenSharing::Start media_manager_ null");
        return;
    }
    if (media->GetCourseStyle() == 1) {
        // The overlay is made on the first start that needs it and kept for later ones; m_centred
        // remembers that none could be had, so the maker is not asked again.
        if (!rect_frame_ && !m_centred) {
            CaptureOverlayMaker make = GetCaptureOverlayMaker();
            rect_frame_ = make ? make() : nullptr;
            if (rect_frame_) {
                auto rect = std::make_shared<SRect>();
                rect->w = kShareWidth;
                rect->h = kShareHeight;
                rect_frame_->setCornersVisible(false);
                rect_frame_->setRect(rect);
                rect_frame_->setRectChangedCallback(
                    [this](std::shared_ptr<SRect> moved) { moveToOverlay(moved); });
            } else {
                m_centred = true;
                QZ_LOG(LogLevel::Info, "no capture overlay: the shared area is centred on the desktop");
            }
        } else if (rect_frame_) {
            // A restart goes back to where the overlay was last dropped; before any report
            // lastRect is false and the position is left alone.
            SRect last;
            if (rect_frame_->lastRect(last)) {
                setCapturePosition(last.x, last.y);
            }
        }
        if (rect_frame_) {
            rect_frame_->show();
        } else if (const std::shared_ptr<const SCaptureParam> param = captureParam()) {
            QSharedPointer<IScreenFacts> facts = ServiceQZRoom::ScreenFacts();
            int width = 0;
            int height = 0;
            if (facts && facts->ClientSize(param->winId, width, height)) {
                // Half of the spare room goes on each side: a 1920x1080 desktop with a 960x720
                // area gives (480, 180). A desktop smaller than the area would give a negative
                // offset, which is raised to 0.
                setCapturePosition(std::max(0, (width - param->w) / 2), std::max(0, (height - param->h) / 2));
            }
        }
    }
    // Installed before the base starts, so the capture has its receiver from the beginning.
    setCaptureFrameCallback(DeliverShared);
    CaptureBase::Start();
}

void ScreenSharing::Stop()
{
    if (mediaManager() == nullptr) {
        QZ_LOG(LogLevel::Info, "ScreenSharing::Stop media_manager_ null");
        return;
    }
    if (rect_frame_) {
        rect_frame_->hide();
    }
    QZ_LOG(LogLevel::Info, "ScreenSharing::Stop");
    CaptureBase::Stop();
    setCaptureFrameCallback(nullptr);
}

WindowRecord::WindowRecord()
{
    setQueueOnly();
}

void WindowRecord::Start()
{
    if (mediaManager() == nullptr) {
        QZ_LOG(LogLevel::Info, "WindowRecord::Start media_manager_ null");
        return;
    }
    setCaptureFrameCallback(nullptr);
    CaptureBase::Start();
}

void WindowRecord::Stop()
{
    QZ_LOG(LogLevel::Info, "WindowRecord::Stop");
    CaptureBase::Stop();
    // Emptied after the stop, so that frames left from this recording do not open the next one.
    clearQueue();
    setCaptureFrameCallback(nullptr);
}
