#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// Small widgets that the media tool bars and the room's tips place over the
// classroom.
//
// Threads: GUI thread; each is owned by its Qt parent.

// A raised-hand badge over a member's video, blinking between two sprite
// cells every 500 ms while it lives.
class QZUIROOM_API HandUpStateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HandUpStateWindow(QWidget* parent = nullptr);
    int Ticks() const { return m_ticks; }

public slots:
    void slotTimeOut();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_sprite;
    int m_ticks = 0;
    QTimer m_timer;
};

// The dark tip strip shown while the room chooses its audio channel. Its
// background picture is stretched by nine parts with one-pixel margins.
class QZUIROOM_API AVChangeMaskWnd : public QWidget
{
    Q_OBJECT
public:
    explicit AVChangeMaskWnd(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
};

// A panel filled with a vertical two-colour gradient, start at the top.
class QZUIROOM_API GradientWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GradientWidget(QWidget* parent = nullptr);
    void SetColors(const QColor& start, const QColor& end);
    void SetStartColor(const QColor& start);
    void SetEndColor(const QColor& end);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_start = QColor(0, 0, 0, 0);
    QColor m_end = QColor(0, 0, 0, 255);
};

// The square ring of the intellisense hints; only its size rules live here,
// its drawing comes with the hints.
class QZUIROOM_API RingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RingWidget(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize minimumSizeHint() const override { return QSize(32, 32); }
};
