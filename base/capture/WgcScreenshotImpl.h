#pragma once

#include "capture/ScreenshotBase.h"

#include <QString>

// Window capture through the system's graphics-capture service. This
// platform has none, so the capture is never available: every GetWndData
// fails (after the usual buffer checks) and the availability check says why.
class WgcScreenshotImpl : public ScreenshotBase
{
public:
    WgcScreenshotImpl();
    ~WgcScreenshotImpl() override;

    void Init(const WId& window, const int& dstW, const int& dstH) override;
    void UnInit() override;
    bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen) override;

private:
    bool EnsureInitialized();
    bool initialized_ = false;
};

// Whether graphics capture can work for the window (0: for any window); on
// false the reason is written when one is asked for.
bool IsWgcAvailable(WId window, QString* reason = nullptr);
