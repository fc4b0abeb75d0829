#pragma once

#include "CaptureBase.h"

#include <memory>

// The teacher's desktop, 5 times a second with the pointer, to the media
// manager's screen-sharing stream and the AV room's capture input; in the
// one-to-N room also onto the queue for the class-stream pusher, with an
// overlay that marks, and lets the user move, the shared area.
//
// Threads: as CaptureBase; the overlay's callback arrives on the GUI
// thread and only moves the capture rectangle.
class ScreenSharing : public CaptureBase
{
public:
    ScreenSharing();
    ~ScreenSharing() override;

    void Start() override;
    void Stop() override;

    // The capture size of the one-to-N room, in logical pixels.
    static constexpr int kShareWidth = 960;
    static constexpr int kShareHeight = 720;

private:
    void moveToOverlay(const std::shared_ptr<SRect>& rect);

    std::unique_ptr<ICaptureOverlay> rect_frame_;
    // Without an overlay the shared area sits in the middle of the desktop.
    bool m_centred = false;
};

// One window onto the frame queue while the course's recording switch is
// on; nothing is delivered to the media manager.
class WindowRecord : public CaptureBase
{
public:
    WindowRecord();

    void Start() override;
    void Stop() override;
};
