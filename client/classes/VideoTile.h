#pragma once

#include "render/RenderTargets.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

// A member's video in a room window: registers a render target under a
// fresh opaque window id, which the room hands to the media engine, and
// paints the newest frame the engine put there.
//
// Threads: GUI thread. The engine submits frames to the target's double
// buffer on its own thread; the tile takes them on a GUI timer and repaints.
class VideoTile : public QWidget
{
    Q_OBJECT
    // Read by tests through the client's control socket.
    Q_PROPERTY(quint64 framesShown READ FramesShown)
    Q_PROPERTY(quint64 member READ Member)
public:
    explicit VideoTile(const QString& caption, QWidget* parent = nullptr);
    ~VideoTile() override;

    render::WindowId WindowId() const { return m_window; }
    quint64 FramesShown() const { return m_framesShown; }
    // Who the tile shows, for its caption and log lines; 0 for nobody yet.
    void SetMember(quint64 uid, const QString& caption);
    quint64 Member() const { return m_uid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeFrame();

    render::WindowId m_window = 0;
    QTimer m_poll;
    QImage m_picture;
    QString m_caption;
    quint64 m_uid = 0;
    quint64 m_framesShown = 0;
};
