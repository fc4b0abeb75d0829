#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QDialog>
#include <QWidget>

class ChildrenMask;
class QBoxLayout;
class QLabel;
class QLayoutItem;
class QSpacerItem;
class QTimer;
class RoomDialogBase;

// A transparent top-level window pinned to the top-left corner of one room
// frame, so that widgets can float over the native window the frame holds.
// Once shown it follows every move of the room dialog.
//
// It is the room window's tool window: on the screen only while its frame
// is, shown after the room window itself, and never the active window, so
// the room keeps the keyboard whenever the companion shows again or is
// clicked.
//
// Threads: GUI thread.
class QZUIROOM_API RoomTopWidget : public QWidget
{
    Q_OBJECT
public:
    RoomTopWidget(RoomDialogBase* dialog, QWidget* frame);
    ~RoomTopWidget() override;

    // The frame was shown: the companion shows too, at once when the room
    // window is on the screen, else once it is.
    void ShowWithFrame();
    // A child cut itself to a shape (QWidget::setMask): the window, cut to
    // its children, follows, so the board shows around the shape even
    // without a compositing manager.
    void ChildShapeChanged();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowFrame();
    QWidget* Room() const;

    QWidget* m_frame = nullptr;
    RoomDialogBase* m_dialog = nullptr;
    ChildrenMask* m_mask = nullptr;
};

// The modal overlay that counts whole seconds down before a demo
// recording starts.
class QZUIROOM_API CircularCountdownWidget : public QDialog
{
    Q_OBJECT
public:
    CircularCountdownWidget(int seconds, QWidget* parent = nullptr);
    ~CircularCountdownWidget() override;

    void startCountdown();
    QString text() const;

signals:
    void countdownFinished();
    void countdownTick(int remainingSeconds);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onTimeout();

private:
    void UpdateLabel();

    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
    int m_totalSeconds = 0;
    int m_remainingSeconds = 0;
};

enum class FrameOrientation : int
{
    Horizontal = 1,
    Vertical = 2,
};

enum class FrameCompanion : int
{
    None = 1,
    TopWidget = 2, // a RoomTopWidget floats over the frame
};

// One of the room dialog's frames: a plain widget with one box layout.
// Every resize is announced on the room bridge (signalAdjustFrame); a
// companion top widget follows the frame's size, position and visibility.
//
// Threads: GUI thread.
class QZUIROOM_API RoomFrameBase : public QWidget
{
    Q_OBJECT
public:
    RoomFrameBase(FrameOrientation orientation, RoomDialogBase* dialog, FrameCompanion companion,
                  QWidget* parent);
    ~RoomFrameBase() override;

    void AddWidget(QWidget* widget);
    void InsertWidget(int index, QWidget* widget);
    void AddLayoutItem(QLayoutItem* item);
    void InsertLayoutItem(int index, QLayoutItem* item);
    void AddSpacer(int size);
    void InsertSpacer(int index, int size);
    QBoxLayout* GetLayout() const { return m_layout; }
    QWidget* GetTopWidget() const { return m_topWidget; }
    // size < 0: an expanding 20 x 20 spacer along the frame; else a fixed
    // spacer of that length.
    QSpacerItem* CreateSpacer(int size) const;

signals:
    void signalAdjustFrame();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QBoxLayout* m_layout = nullptr;
    bool m_horizontal = true;
    RoomDialogBase* m_dialog = nullptr;
    RoomTopWidget* m_topWidget = nullptr;
};

class QZUIROOM_API RoomLeftFrame : public RoomFrameBase
{
    Q_OBJECT
public:
    RoomLeftFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class QZUIROOM_API RoomMiddleFrame : public RoomFrameBase
{
    Q_OBJECT
public:
    RoomMiddleFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QZUIROOM_API RoomRightFrame : public RoomFrameBase
{
    Q_OBJECT
public:
    RoomRightFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
