#include "widgets/Toast.h"

#include "widgets/Passive.h"
#include "widgets/WidgetEnv.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

const int kFadeMs = 1000;
// Kept clear at the edges of the screen's free area, and between notices.
const int kEdge = 16;
const int kGap = 8;

// The notices shown now, oldest first: a new one is placed clear of them.
QList<QPointer<Toast>>& Shown()
{
    static QList<QPointer<Toast>> shown;
    return shown;
}

// The window the notice belongs to: its parent's, else the program's
// active one (a notice of the program's own doing, such as a device opened
// in class, has no parent). None when neither is shown.
const QWidget* OwnerWindow(const QWidget* w)
{
    const QWidget* owner = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }
    if (owner == nullptr || owner == w || qobject_cast<const Toast*>(owner) != nullptr ||
        !owner->isVisible() || owner->isMinimized()) {
        return nullptr;
    }
    return owner;
}

// Where the notice may lie: its window inside the screen's free area (the
// desktop's panels left out), else that free area of the primary screen.
QRect FreeArea(const QWidget* w)
{
    const QWidget* owner = OwnerWindow(w);
    const QScreen* screen =
        owner != nullptr && owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
    if (owner != nullptr) {
        const QRect inside = free.intersected(owner->frameGeometry());
        if (inside.width() >= 160 && inside.height() >= 52) {
            return inside;
        }
    }
    return free;
}

// Where a top notice starts: 50 px under the top of its area, or under the
// window's own top bars (the widgets it marks "noticesBelow": a room's
// caption), so no bar of the window is covered.
int TopOf(const QWidget* w)
{
    const QRect area = FreeArea(w);
    int top = area.top();
    if (const QWidget* owner = OwnerWindow(w)) {
        for (const QWidget* bar : owner->findChildren<QWidget*>()) {
            if (bar->property("noticesBelow").toBool() && bar->isVisible()) {
                top = std::max(top, bar->mapToGlobal(QPoint(0, bar->height())).y());
            }
        }
    }
    return top + 50;
}

// At the wanted top, moved down past every notice it would overlap, and
// kept inside the free area as far as it fits there.
void Place(Toast* toast, int wantedTop)
{
    const QRect area = FreeArea(toast);
    if (!area.isValid()) {
        return;
    }
    QRect place(area.x() + (area.width() - toast->width()) / 2, wantedTop, toast->width(), toast->height());
    QList<QPointer<Toast>>& shown = Shown();
    shown.removeAll(QPointer<Toast>());
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPointer<Toast>& other : shown) {
            if (other != toast && other->isVisible() &&
                other->geometry().adjusted(0, -kGap, 0, kGap).intersects(place)) {
                place.moveTop(other->geometry().bottom() + 1 + kGap);
                moved = true;
            }
        }
    }
    place.moveTop(qMax(area.top(), qMin(place.top(), area.bottom() + 1 - place.height())));
    place.moveLeft(qMax(area.left(), place.left()));
    toast->move(place.topLeft());
    if (!shown.contains(toast)) {
        shown.append(toast);
    }
}

void Centre(Toast* w)
{
    const QRect area = FreeArea(w);
    Place(w, area.y() + (area.height() - w->height()) / 2);
}

void AtTop(Toast* w)
{
    Place(w, TopOf(w));
}

Toast* NewOnTop(const QString& text, QWidget* parent)
{
    auto* toast = new Toast(parent);
    toast->setWindowFlags(toast->windowFlags() | Qt::WindowStaysOnTopHint);
    passive::TakesNoFocus(toast);
    toast->setText(text);
    return toast;
}

} // namespace

Toast::Toast(QWidget* parent) : QWidget(parent)
{
    setObjectName("Toast");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    passive::TakesNoFocus(this);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 0, 10, 0);

    m_label = new QLabel(this);
    m_label->setObjectName("toastText");
    // Server messages reach toasts as they came: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumHeight(52);
    m_label->setStyleSheet(QStringList{"background-color: transparent;", "border-radius: 26px;",
                                       "color: #FFFFFF;", "font-family: microsoft yahei;", "font-size: 16px;",
                                       "padding-left:25px;", "padding-right:25px;"}
                               .join('\n'));
    layout->addWidget(m_label);

    m_closeButton = new QPushButton(QStringLiteral("×"), this);
    m_closeButton->setObjectName("toastClose");
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setStyleSheet(
        "QPushButton { background: transparent; border: none; color: #FFFFFF; font-size: "
        "22px; padding: 0; } QPushButton:hover { color: #DDDDDD; }");
    m_closeButton->hide();
    layout->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &Toast::OnClickClose);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Toast::OnTimer);
    m_animation = new QPropertyAnimation(this, "windowOpacity", this);
}

void Toast::showTip(const QString& text, int timeMs, QWidget* parent)
{
    Toast* toast = NewOnTop(text, parent);
    toast->Fit();
    Centre(toast);
    toast->showAnimation(timeMs);
}

void Toast::showTopTip(const QString& text, int timeMs, QWidget* parent)
{
    Toast* toast = NewOnTop(text, parent);
    toast->Fit();
    AtTop(toast);
    toast->showAnimation(timeMs);
}

void Toast::showCloseTip(const QString& text, QWidget* parent)
{
    Toast* toast = NewOnTop(text, parent);
    toast->showCloseAnimation();
    Centre(toast);
}

void Toast::showCloseTopTip(const QString& text, QWidget* parent)
{
    Toast* toast = NewOnTop(text, parent);
    toast->showCloseAnimation();
    AtTop(toast);
}

void Toast::setText(const QString& text)
{
    m_label->setText(text);
}

QString Toast::Text() const
{
    return m_label->text();
}

void Toast::Fit()
{
    m_label->setWordWrap(false);
    adjustSize();
    const QRect area = FreeArea(this);
    const int most = area.isValid() ? qMax(160, area.width() - 2 * kEdge) : width();
    if (width() <= most) {
        return;
    }
    // Wrapped to the free area's width, as tall as its lines need; the
    // layout's least size for one line goes first, else it holds the width.
    m_label->setWordWrap(true);
    if (layout() != nullptr) {
        layout()->activate();
    }
    const int high = layout() != nullptr && layout()->hasHeightForWidth()
                         ? layout()->totalHeightForWidth(most)
                         : sizeHint().height();
    resize(most, qMax(high, minimumSizeHint().height()));
}

void Toast::showAnimation(int timeMs)
{
    m_animation->setDuration(kFadeMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->start();
    show();
    m_timer->start(timeMs);
}

void Toast::showCloseAnimation()
{
    m_closeButton->show();
    Fit();
    m_animation->setDuration(kFadeMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->start();
    show();
}

void Toast::OnTimer()
{
    m_timer->stop();
    // A fade-in still running becomes the fade-out in place.
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(kFadeMs);
    connect(m_animation, &QPropertyAnimation::finished, this, &Toast::OnFinishedAnimation,
            Qt::UniqueConnection);
    m_animation->start();
}

void Toast::OnFinishedAnimation()
{
    close();
    deleteLater();
}

void Toast::OnClickClose()
{
    m_timer->stop();
    m_animation->stop();
    close();
    deleteLater();
}

void Toast::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRoundedRect(rect(), 26, 26, Qt::AbsoluteSize);
}

// --- notice tip ---

NoticeTipWidget::NoticeTipWidget(QWidget* parent)
    : ScaledImageWidget(WidgetEnv::ImagePath("/room/1VMv/notice/bubble_right.png"), 10, 10, 50, 10, parent)
{
    setObjectName("NoticeTipWidget");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(210, 100);
}

void NoticeTipWidget::ShowNoticeTip(QPoint point, QString text, int timeMs, QWidget* parent)
{
    auto* tip = new NoticeTipWidget(parent);
    tip->SetText(text);
    if (parent != nullptr) {
        point = parent->mapToGlobal(point);
    }
    tip->MoveNoticeTip(point);
    tip->show();
    tip->StartTimeOut(timeMs);
}

void NoticeTipWidget::SetText(const QString& text)
{
    m_text = text;
    update();
}

void NoticeTipWidget::MoveNoticeTip(const QPoint& point)
{
    move(point.x() - 160, point.y() - 100);
}

void NoticeTipWidget::StartTimeOut(int timeMs)
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &NoticeTipWidget::OnTimeOutSlot);
    m_timer->start(timeMs);
}

void NoticeTipWidget::OnTimeOutSlot()
{
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
    close();
}

void NoticeTipWidget::paintEvent(QPaintEvent* event)
{
    ScaledImageWidget::paintEvent(event);
    if (m_text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}
