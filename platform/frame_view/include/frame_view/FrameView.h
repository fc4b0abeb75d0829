#pragma once

// A widget that shows the newest frame of a platform/render target, pulled
// at the screen's refresh rate (a frame that did not change is not taken or
// painted again) and scaled into the widget with its aspect kept, on black.
// Subclasses choose when it polls and may feed pictures of their own.
//
// Threads: GUI thread; the engine fills the target on its own.
// Layer: Qt Widgets and platform/render only.

#include "render/RenderTargets.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <QtGlobal>

class QTimer;

// The room settings library builds on this one copy (linked in, hidden) and
// exports a subclass, so the base is exported with it: its users' casts and
// the type checks of a sanitizer build need its type information.
#define FRAMEVIEW_API __attribute__((visibility("default")))

namespace frameview {

class FRAMEVIEW_API FrameView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qulonglong framesPainted READ FramesPainted)
    Q_PROPERTY(qulonglong framesDropped READ FramesDropped)

public:
    // How the target is read. Take: its frame is taken (this view is its
    // only reader). Copy: its frame is copied and stays for other readers.
    enum class Reading
    {
        Take,
        Copy
    };

    FrameView(QWidget* parent, Reading reading);
    ~FrameView() override;

    quint64 Target() const { return m_target; }
    bool Mirrored() const { return m_mirrored; }
    // Frames painted, and frames that were replaced before a paint could
    // show them.
    qulonglong FramesPainted() const { return m_painted; }
    qulonglong FramesDropped() const { return m_dropped; }
    // The picture shown last (null before the first); a deep copy.
    QImage LastImage() const { return m_image.copy(); }

protected:
    // Forgets the picture and the frames seen; 0 shows none. The target
    // need not be registered yet.
    void SelectTarget(quint64 target);
    void SetMirror(bool mirrored);
    // Drawn in grey while there is no picture.
    void SetPlaceholder(const QString& text);
    void StartPolling();
    void StopPolling();
    // Called at display rate while polling.
    virtual void Poll() { TakeTargetFrame(); }
    // The target's newest frame, when a new one came: true then (a repaint
    // is scheduled).
    bool TakeTargetFrame();
    // A picture of the subclass's own: fill BackFrame(), then show it.
    render::Frame& BackFrame() { return m_frames[m_back]; }
    void ShowBackFrame();

    void paintEvent(QPaintEvent* event) override;

private:
    const Reading m_reading;
    QTimer* m_timer = nullptr;
    quint64 m_target = 0;
    quint64 m_seen = 0;
    qulonglong m_painted = 0;
    qulonglong m_dropped = 0;
    bool m_mirrored = false;
    bool m_fresh = false;
    QString m_placeholder;
    QImage m_image;
    // Two frame buffers: the one m_image wraps, and the one the next frame
    // is taken into.
    render::Frame m_frames[2];
    int m_back = 0;
};

} // namespace frameview
