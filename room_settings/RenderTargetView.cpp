#include "room_settings/RenderTargetView.h"

// The page's preview is its target's only reader.
RenderTargetView::RenderTargetView(QWidget* parent) : frameview::FrameView(parent, Reading::Take) {}

RenderTargetView::~RenderTargetView() = default;

void RenderTargetView::SetTarget(quint64 target)
{
    SelectTarget(target);
    if (target != 0) {
        StartPolling();
    } else {
        StopPolling();
    }
}

bool RenderTargetView::TakeFrame()
{
    return TakeTargetFrame();
}
