#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QPixmap>
#include <QWidget>

class QLabel;

// The small frameless window beside a group room's hand-up box that plays
// the raised-hand sprite (frames of 36 x 39 side by side) while it is shown:
// one frame each 100 ms, frames 1 to 15 over and over. A room gives the
// window it belongs to, or none for a window of its own.
//
// Threads: GUI thread.
class QZUIROOM_API HandUpSprite : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 36;
    static constexpr int kFrameHeight = 39;
    static constexpr int kLastFrame = 15;
    static constexpr int kTickMs = 100;

    explicit HandUpSprite(QWidget* parent = nullptr);

    void MoveTo(int x, int y);
    int FrameIndex() const { return m_frame; }
    int TimerId() const { return m_timerId; }
    QLabel* Label() const { return m_label; }

signals:
    void SignalCloseWidget();

public slots:
    void SlotPlayPng();
    void SlotClosePlayPng();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void StopTimer();

    QPixmap m_sprite;
    QLabel* m_label = nullptr;
    int m_frame = 0;
    int m_timerId = 0;
};
