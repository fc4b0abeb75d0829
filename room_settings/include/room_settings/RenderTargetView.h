#pragma once

// A widget that paints one platform/render target: the newest frame,
// pulled at the screen's refresh rate (a frame that did not change is not
// copied or painted again), scaled into the widget with its aspect kept.
// The device pages of the room and of the main program show camera
// previews with it, as the engine wrote them (the engine mirrors a camera's
// picture itself).
//
// Threads: GUI thread; the engine fills the target on its own.

#include "frame_view/FrameView.h"
#include "room_settings/RoomSettingExport.h"

#include <QtGlobal>

class QZROOMSETTING_API RenderTargetView : public frameview::FrameView
{
    Q_OBJECT

public:
    explicit RenderTargetView(QWidget* parent = nullptr);
    ~RenderTargetView() override;

    // 0 paints black. The target need not be registered yet.
    void SetTarget(quint64 target);
    // Takes the newest frame now, as the display-rate timer does; true when
    // a new one came (a repaint is then scheduled).
    bool TakeFrame();
};
