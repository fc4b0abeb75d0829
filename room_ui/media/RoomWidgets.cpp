#include "room_ui/RoomWidgets.h"

#include "widgets/Passive.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr int kBadgeSize = 36;
constexpr int kBlinkMs = 500;
constexpr int kNinePartMargin = 1;

// Draws a picture over a rectangle keeping its corners and edges unscaled.
void DrawNineParts(QPainter& painter, const QRect& target, const QPixmap& picture, int m)
{
    const int w = picture.width();
    const int h = picture.height();
    // With no room for two margins and a middle, a part would have zero or negative size, so the
    // whole picture is stretched instead. With m = 1 this catches a picture or target of 2 pixels
    // or less on either side.
    if (w <= 2 * m || h <= 2 * m || target.width() <= 2 * m || target.height() <= 2 * m) {
        painter.drawPixmap(target, picture);
        return;
    }
    const int xs[] = {0, m, w - m, w};
    const int ys[] = {0, m, h - m, h};
    // QRect::right() is left + width - 1, hence the + 1 to get the outer edge. A target at 0 that
    // is 100 wide with m = 1 gives 0, 1, 99, 100, so the middle column takes all the stretching.
    const int xt[] = {target.left(), target.left() + m, target.right() + 1 - m, target.right() + 1};
    const int yt[] = {target.top(), target.top() + m, target.bottom() + 1 - m, target.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            painter.drawPixmap(QRect(xt[col], yt[row], xt[col + 1] - xt[col], yt[row + 1] - yt[row]), picture,
                               QRect(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]));
        }
    }
}

} // namespace

HandUpStateWindow::HandUpStateWindow(QWidget* parent)
    : QWidget(parent), m_sprite(QStringLiteral(":/media/res/image/media/handup.png"))
{
    setFixedSize(kBadgeSize, kBadgeSize);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    passive::TakesNoFocus(this);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_timer, &QTimer::timeout, this, &HandUpStateWindow::slotTimeOut);
    m_timer.start(kBlinkMs);
}

void HandUpStateWindow::slotTimeOut()
{
    ++m_ticks;
    update();
}

void HandUpStateWindow::paintEvent(QPaintEvent*)
{
    if (m_sprite.isNull()) {
        return;
    }
    QPainter painter(this);
    // Odd ticks show the 36-pixel cell at x = 108 and even ticks the one at x = 36, so the badge
    // changes picture on every timeout.
    const int cell = (m_ticks % 2) ? 108 : 36;
    painter.drawPixmap(rect(), m_sprite, QRect(cell, 0, kBadgeSize, kBadgeSize));
}

AVChangeMaskWnd::AVChangeMaskWnd(QWidget* parent)
    : QWidget(parent), m_background(QStringLiteral(":/mask/res/image/mask/BotomImage.png"))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    passive::TakesNoFocus(this);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* tip = new QLabel(this);
    tip->setObjectName(QStringLiteral("label_tip"));
    tip->setScaledContents(true);
    tip->setAlignment(Qt::AlignCenter);
    tip->setStyleSheet(QStringLiteral(
        "QLabel#label_tip\n{\n    color: rgb(255,255,255);\n    font: 75 13px \"微软雅黑\";\n}"));
    tip->setText(tr("#TIP_AUDIOCHANNEL_CHOOSE"));
    rows->addWidget(tip);
}

void AVChangeMaskWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawNineParts(painter, rect(), m_background, kNinePartMargin);
}

GradientWidget::GradientWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 100);
}

void GradientWidget::SetColors(const QColor& start, const QColor& end)
{
    m_start = start;
    m_end = end;
    update();
}

void GradientWidget::SetStartColor(const QColor& start)
{
    m_start = start;
    update();
}

void GradientWidget::SetEndColor(const QColor& end)
{
    m_end = end;
    update();
}

void GradientWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient line runs from y = 0 to the current height, so it is rebuilt on each paint and
    // follows a resize without any stored geometry.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_start);
    gradient.setColorAt(1, m_end);
    painter.fillRect(rect(), gradient);
}

PictureRow::PictureRow(const QString& objectName, const QString& sheet, QWidget* parent)
    : QWidget(parent), m_standIn(std::make_unique<QWidget>())
{
    setObjectName(objectName);
    m_standIn->setObjectName(objectName);
    // A plain QWidget paints a style sheet background only with this attribute set.
    m_standIn->setAttribute(Qt::WA_StyledBackground);
    m_standIn->setAttribute(Qt::WA_DontShowOnScreen);
    m_standIn->setStyleSheet(sheet);
    m_leaves = new DrawnLeaves(this);
}

PictureRow::~PictureRow() = default;

void PictureRow::DrawLeaves(const QList<QWidget*>& leaves)
{
    m_leaves->Adopt(leaves);
}

bool PictureRow::Draws(const QWidget* leaf) const
{
    return m_leaves->Draws(leaf);
}

QString PictureRow::PictureSheet() const
{
    return m_standIn->styleSheet();
}

void PictureRow::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (m_drawn.isNull() || m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        m_standIn->resize(size());
        m_standIn->ensurePolished();
        // What the widget's background paint asks of its style.
        QStyleOption option;
        option.initFrom(m_standIn.get());
        QPainter drawn(&m_drawn);
        m_standIn->style()->drawPrimitive(QStyle::PE_Widget, &option, &drawn, m_standIn.get());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
    // The leaves are drawn on every paint, over the background, and are never part of the cached
    // pixmap.
    m_leaves->Draw(painter);
}

RingWidget::RingWidget(QWidget* parent) : QWidget(parent)
{
    // sizePolicy() returns a copy, so the changed flag takes effect only once the policy is set
    // back.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}
