// Capture on a platform without an X11 screen (the offscreen platform):
// every capture fails cleanly.
#include "capture/DCObj.h"
#include "capture/DxgiScreenshotImpl.h"
#include "capture/GdiScreenshotImpl.h"
#include "capture/WgcScreenshotImpl.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Starts each capture class on a small window or on none and asks it for one frame, which has to
// be refused by returning false. The buffer is filled with 0x11 beforehand, so a refused capture
// that wrote to its start would show. The base class alone reports success.
TEST(CaptureWithoutX11, EveryImplementationRefuses)
{
    QWidget window;
    window.resize(50, 50);
    window.show();
    std::vector<unsigned char> frame(16 * 16 * 4, 0x11);

    GdiScreenshotImpl gdi;
    gdi.SetCaptureRect(0, 0, 50, 50);
    gdi.Init(window.winId(), 16, 16);
    EXPECT_FALSE(gdi.GetWndData(1, frame.data(), frame.size()));
    DxgiScreenshotImpl dxgi;
    dxgi.Init(0, 16, 16);
    EXPECT_FALSE(dxgi.GetWndData(0, frame.data(), frame.size()));
    DCObj old;
    old.Init(window.winId(), 16, 16);
    EXPECT_FALSE(old.GetWndData(1, frame.data(), frame.size()));
    EXPECT_EQ(frame.front(), 0x11);

    // The base captures nothing and reports success.
    ScreenshotBase base;
    base.Init(0, 16, 16);
    EXPECT_TRUE(base.GetWndData(0, frame.data(), frame.size()));
    // Four bytes a pixel: 16 by 16 makes 1024.
    EXPECT_EQ(base.FrameBytes(), 16u * 16u * 4u);
}

TEST(CaptureWithoutX11, GraphicsCaptureIsNotAvailable)
{
    QString reason;
    EXPECT_FALSE(IsWgcAvailable(0, &reason));
    EXPECT_EQ(reason, "WGC is not supported on this machine.");
    // The reason is optional and may be left out.
    EXPECT_FALSE(IsWgcAvailable(0));
    WgcScreenshotImpl wgc;
    wgc.Init(0, 8, 8);
    std::vector<unsigned char> frame(8 * 8 * 4);
    EXPECT_FALSE(wgc.GetWndData(0, frame.data(), frame.size()));
    EXPECT_FALSE(wgc.GetWndData(0, nullptr, frame.size()));
    wgc.UnInit();
    // Asking after UnInit is allowed and refused like before.
    EXPECT_FALSE(wgc.GetWndData(0, frame.data(), frame.size()));
}

} // namespace
