#pragma once

// A widget that paints one platform/render target: the newest frame,
// pulled at the screen's refresh rate (a frame that did not change is not
// copied or painted again), scaled into the widget with its aspect kept.
// The device pages of the room and of the main program show camera
// previews with it.
//
// Threads: GUI thread; the engine fills the target on its own.

#include "render/RenderTargets.h"
#include "room_settings/RoomSettingExport.h"

#include <QImage>
#include <QWidget>
#include <QtGlobal>

class QTimer;

class QZROOMSETTING_API RenderTargetView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qulonglong framesPainted READ FramesPainted)
    Q_PROPERTY(qulonglong framesDropped READ FramesDropped)

public:
    explicit RenderTargetView(QWidget* parent = nullptr);
    ~RenderTargetView() override;

    // 0 paints black. The target need not be registered yet.
    void SetTarget(quint64 target);
    quint64 Target() const { return m_target; }
    void SetMirrored(bool mirrored);
    // Frames painted, and frames the target received that were replaced
    // before a paint could show them.
    qulonglong FramesPainted() const { return m_painted; }
    qulonglong FramesDropped() const { return m_dropped; }
    // Takes the newest frame now, as the display-rate timer does; true when
    // a new one came (a repaint is then scheduled).
    bool TakeFrame();
    // The picture painted last (null before the first); a deep copy.
    QImage LastImage() const { return m_image.copy(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    quint64 m_target = 0;
    quint64 m_seen = 0;
    qulonglong m_painted = 0;
    qulonglong m_dropped = 0;
    bool m_mirrored = false;
    bool m_fresh = false;
    QImage m_image;
    // Two frame buffers: the one m_image wraps, and the one the next frame
    // is taken into.
    render::Frame m_frames[2];
    int m_back = 0;
};
