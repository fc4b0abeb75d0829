/*
 * Builds box-layout frames, one horizontal and two vertical, and can give a frame a companion: a
 * translucent tool window that lies exactly over it. The frame passes its own show, hide, move and
 * resize events on to the companion, while the companion filters the room window's events to catch
 * what the frame is not told. Both paths set the same global position, so their order doesn't
 * matter. A frame's resize is also announced through RoomBridge. A modal-style countdown dialog,
 * driven by a one-second timer, stands apart from the frames.
 */
#include "room_ui/RoomFrames.h"

#include "frame/ChildrenMask.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "widgets/Passive.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

// ---------------------------------------------------------------- RoomTopWidget

RoomTopWidget::RoomTopWidget(RoomDialogBase* dialog, QWidget* frame)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_frame(frame),
      m_dialog(dialog)
{
    setAttribute(Qt::WA_TranslucentBackground);
    passive::TakesNoFocus(this);
    m_mask = ChildrenMask::Keep(this);
    // The frame gets no move event when the whole room window moves, since its place inside the
    // parent is unchanged. Watching the room window closes that gap.
    if (QWidget* room = Room()) {
        room->installEventFilter(this);
    }
}

RoomTopWidget::~RoomTopWidget() = default;

// The dialog wins over the frame's own top-level window. The result is null when there is neither
// dialog nor frame, so callers test it.
QWidget* RoomTopWidget::Room() const
{
    if (m_dialog) {
        return m_dialog;
    }
    return m_frame ? m_frame->window() : nullptr;
}

void RoomTopWidget::ShowWithFrame()
{
    // Mapped before its room, the companion is a window of its own: the
    // window manager focuses it and stacks it for nobody.
    QWidget* room = Room();
    // A null handle means the room has no native window yet, which counts as not shown. The
    // companion then stays hidden, and eventFilter() shows it once the room is up.
    const QWindow* roomWindow = room ? room->windowHandle() : nullptr;
    if (!room || (roomWindow && roomWindow->isVisible())) {
        show();
    }
}

void RoomTopWidget::ChildShapeChanged()
{
    m_mask->Update();
}

// The companion is a top-level window, so its position is in screen coordinates and the frame's
// corner has to be mapped to global ones first.
void RoomTopWidget::FollowFrame()
{
    if (m_frame) {
        move(m_frame->mapToGlobal(QPoint(0, 0)));
    }
}

bool RoomTopWidget::event(QEvent* event)
{
    // A platform that activates each window it shows (the offscreen one, a
    // window manager that overlooks the hints) gives the room its
    // activation back.
    if (event->type() == QEvent::WindowActivate) {
        QWidget* room = Room();
        if (room && room->isVisible()) {
            room->activateWindow();
        }
    }
    return QWidget::event(event);
}

void RoomTopWidget::showEvent(QShowEvent* event)
{
    // Catches up with any change of place that happened while the companion was hidden.
    FollowFrame();
    QWidget::showEvent(event);
}

bool RoomTopWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
        FollowFrame();
        break;
    // Qt sends ShowToParent after the widget has been shown, later than Show. Only a visible frame
    // brings its companion up, so one hidden in the meantime keeps it hidden.
    case QEvent::ShowToParent:
        // The room window is on the screen now.
        if (m_frame && m_frame->isVisible() && !isVisible()) {
            show();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- CircularCountdownWidget

CircularCountdownWidget::CircularCountdownWidget(int seconds, QWidget* parent)
    : QDialog(parent), m_totalSeconds(seconds), m_remainingSeconds(seconds)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont font = m_label->font();
    font.setPointSize(36);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: white; background-color: transparent;"));
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CircularCountdownWidget::onTimeout);
    UpdateLabel();
}

CircularCountdownWidget::~CircularCountdownWidget() = default;

void CircularCountdownWidget::startCountdown()
{
    // A restart begins again from the full time, as starting a running QTimer restarts its
    // interval. The first tick comes one second later.
    m_remainingSeconds = m_totalSeconds;
    UpdateLabel();
    m_timer->start(1000);
}

QString CircularCountdownWidget::text() const
{
    return m_label->text();
}

void CircularCountdownWidget::UpdateLabel()
{
    // Zero or negative totals read "0", never a minus sign.
    m_label->setText(m_remainingSeconds <= 0 ? QStringLiteral("0") : QString::number(m_remainingSeconds));
}

void CircularCountdownWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The label is in no layout and is centred by hand: in a 300 by 200 dialog its corner lands at
    // (100, 50).
    m_label->setGeometry((width() - 100) / 2, (height() - 100) / 2, 100, 100);
}

void CircularCountdownWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 122));
    // The radius of 50 matches the 100-pixel label box. The ring drawn next on the same ellipse is
    // 6 wide, so it spans radii 47 to 53.
    painter.drawEllipse(centre, 50, 50);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 77), 6));
    painter.drawEllipse(centre, 50, 50);
}

// From 3 seconds the ticks are 2, 1 and 0, and the tick for 0 comes just before countdownFinished.
// Started with 0, the first timeout reaches -1: no tick is sent, but the dialog still finishes,
// one second after the start.
void CircularCountdownWidget::onTimeout()
{
    --m_remainingSeconds;
    if (m_remainingSeconds >= 0) {
        UpdateLabel();
        emit countdownTick(m_remainingSeconds);
        update();
    }
    if (m_remainingSeconds <= 0) {
        // Stopped before the signal and accept(), so no further timeout can count on or finish
        // twice.
        m_timer->stop();
        emit countdownFinished();
        accept();
    }
}

// ---------------------------------------------------------------- RoomFrameBase

RoomFrameBase::RoomFrameBase(FrameOrientation orientation, RoomDialogBase* dialog, FrameCompanion companion,
                             QWidget* parent)
    : QWidget(parent), m_horizontal(orientation == FrameOrientation::Horizontal), m_dialog(dialog)
{
    // Signal to signal: listeners connect to the bridge once and needn't know the individual
    // frames.
    connect(this, &RoomFrameBase::signalAdjustFrame, RoomBridge::GetInstance(),
            &RoomBridge::signalAdjustFrame);
    if (m_horizontal) {
        m_layout = new QHBoxLayout(this);
    } else {
        m_layout = new QVBoxLayout(this);
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (companion == FrameCompanion::TopWidget) {
        // The companion is a child of this frame, so Qt deletes it along with the frame. Without
        // this choice no companion is made here, and the event handlers test the pointer.
        m_topWidget = new RoomTopWidget(m_dialog, this);
    }
}

RoomFrameBase::~RoomFrameBase() = default;

void RoomFrameBase::AddWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

void RoomFrameBase::InsertWidget(int index, QWidget* widget)
{
    m_layout->insertWidget(index, widget);
}

void RoomFrameBase::AddLayoutItem(QLayoutItem* item)
{
    // The layout takes ownership of the item, so the caller must not delete it.
    m_layout->addItem(item);
}

void RoomFrameBase::InsertLayoutItem(int index, QLayoutItem* item)
{
    // As with QBoxLayout in general, a negative index appends at the end.
    m_layout->insertItem(index, item);
}

void RoomFrameBase::AddSpacer(int size)
{
    m_layout->addItem(CreateSpacer(size));
}

void RoomFrameBase::InsertSpacer(int index, int size)
{
    m_layout->insertItem(index, CreateSpacer(size));
}

// A negative size asks for a stretching gap, any other for a fixed one along the layout's
// direction. In a horizontal frame, 12 gives a gap 12 wide that keeps its width, while -1 gives
// one that starts from a hint of 20 and takes up spare room. The caller hands the new item to the
// layout, which then owns it.
QSpacerItem* RoomFrameBase::CreateSpacer(int size) const
{
    if (m_horizontal) {
        return size < 0 ? new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)
                        : new QSpacerItem(size, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    return size < 0 ? new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding)
                    : new QSpacerItem(20, size, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void RoomFrameBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_topWidget) {
        m_topWidget->resize(event->size());
    }
    // Sent after the companion has its new size, so directly connected listeners see both in step.
    emit signalAdjustFrame();
}

void RoomFrameBase::showEvent(QShowEvent* event)
{
    if (m_topWidget) {
        m_topWidget->ShowWithFrame();
    }
    QWidget::showEvent(event);
}

void RoomFrameBase::hideEvent(QHideEvent* event)
{
    if (m_topWidget) {
        // Hiding a parent doesn't hide child widgets that are windows themselves, so the companion
        // has to be hidden explicitly.
        m_topWidget->hide();
    }
    QWidget::hideEvent(event);
}

void RoomFrameBase::moveEvent(QMoveEvent* event)
{
    if (m_topWidget) {
        // Covers moves of the frame within its parent; moves of the room window arrive through the
        // companion's event filter.
        m_topWidget->move(mapToGlobal(QPoint(0, 0)));
    }
    QWidget::moveEvent(event);
}

namespace {

void PaintBackground(QWidget* frame)
{
    QPainter painter(frame);
    painter.fillRect(frame->rect(), QColor(239, 233, 219));
}

} // namespace

RoomLeftFrame::RoomLeftFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent)
    : RoomFrameBase(FrameOrientation::Horizontal, dialog, companion, parent)
{
}

void RoomLeftFrame::paintEvent(QPaintEvent*)
{
    PaintBackground(this);
}

void RoomLeftFrame::moveEvent(QMoveEvent* event)
{
    RoomFrameBase::moveEvent(event);
}

void RoomLeftFrame::resizeEvent(QResizeEvent* event)
{
    RoomFrameBase::resizeEvent(event);
}

RoomMiddleFrame::RoomMiddleFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent)
    : RoomFrameBase(FrameOrientation::Vertical, dialog, companion, parent)
{
}

void RoomMiddleFrame::paintEvent(QPaintEvent*)
{
    PaintBackground(this);
}

RoomRightFrame::RoomRightFrame(RoomDialogBase* dialog, FrameCompanion companion, QWidget* parent)
    : RoomFrameBase(FrameOrientation::Vertical, dialog, companion, parent)
{
}

void RoomRightFrame::paintEvent(QPaintEvent*)
{
    PaintBackground(this);
}
