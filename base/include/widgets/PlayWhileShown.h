#pragma once

#include "common/QZExport.h"

#include <QBasicTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <memory>

class QMovie;
class QWidget;

// An animated picture plays only while the widget that shows it can be
// seen: a movie left running behind a hidden frame (a loading picture once
// the board has loaded, a timer's animation that waits to be shown) decodes
// and repaints its frames all class long. Starts the movie when the widget
// is shown (also with its window or a parent), stops it when hidden, and
// starts it again at its end while shown (the pictures loop). The movie
// owns the watch.
//
// Threads: GUI thread only.
QZ_API void PlayWhileShown(QMovie* movie, QWidget* shownIn);

// A picture's frames played in a loop while a widget is shown, as a movie
// under PlayWhileShown plays them (first frame at once when shown, each
// frame for its own delay, from the first again when shown after a hide),
// for a widget that paints the frame itself. The frames and delays of a
// file are read once for the program: a movie probes the image plugins and
// decodes its frames again for every widget, at every start.
//
// Threads: GUI thread only.
class QZ_API LoopWhileShown final : public QObject
{
    Q_OBJECT
public:
    // Owned by shownIn. A file that cannot be read is logged and shows
    // nothing.
    LoopWhileShown(const QString& file, QWidget* shownIn);
    ~LoopWhileShown() override;

    // The frame to show: null until first shown, or for an unreadable file.
    QPixmap Frame() const;
    bool Playing() const { return m_playing; }

    struct Frames;

signals:
    // Another frame is to be shown.
    void FrameChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Start();
    void Stop();
    void Show(int index);

    std::shared_ptr<const Frames> m_frames;
    QPointer<QWidget> m_shownIn;
    QBasicTimer m_timer;
    int m_index = -1;
    bool m_playing = false;
};
