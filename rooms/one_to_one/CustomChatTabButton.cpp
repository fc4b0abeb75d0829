/*
 * Paints a push button and, on top of it, a red badge with the unread count. SetUnreadCount stores
 * the count and asks for a repaint; paintEvent then gets the badge's place from BadgeRect and its
 * text from BadgeText, and both read the same stored count and scale.
 */
#include "CustomChatTabButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kMaxShownCount = 99;
constexpr int kBadgeWidth = 18;
constexpr int kBadgeWideExtra = 8;
constexpr int kBadgeHeight = 14;
constexpr int kBadgeRadius = 6;
constexpr int kBadgeTop = 2;
constexpr int kBadgeFontPt = 8;

} // namespace

CustomChatTabButton::CustomChatTabButton(QWidget* parent) : QPushButton(parent) {}

void CustomChatTabButton::SetUnreadCount(int count)
{
    m_unreadCount = count;
    update();
}

void CustomChatTabButton::SetScale(int scale)
{
    m_scale = scale;
}

QRect CustomChatTabButton::BadgeRect(int textWidth) const
{
    // The caption is centred, so this is its right end. With width 100, text width 40, scale 1 and
    // count 100 the badge starts at 70 and is 18 + 8 = 26 wide.
    const int x = static_cast<int>(width() * 0.5 + textWidth * 0.5);
    int badgeWidth = kBadgeWidth * m_scale;
    if (m_unreadCount > kMaxShownCount) {
        badgeWidth += kBadgeWideExtra;
    }
    return QRect(x, kBadgeTop, badgeWidth, kBadgeHeight * m_scale);
}

QString CustomChatTabButton::BadgeText() const
{
    if (m_unreadCount < 1) {
        return QString();
    }
    return m_unreadCount > kMaxShownCount ? QStringLiteral("99+") : QString::number(m_unreadCount);
}

void CustomChatTabButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (m_unreadCount < 1) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Measured before the badge font is set, while the painter still has the button's own font.
    const QRect badge = BadgeRect(painter.fontMetrics().horizontalAdvance(text()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 80, 63));
    const int radius = kBadgeRadius * m_scale;
    painter.drawRoundedRect(badge, radius, radius);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(kBadgeFontPt);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The wide badge's text sits a pixel higher.
    painter.drawText(m_unreadCount > kMaxShownCount ? badge.translated(0, -1) : badge, Qt::AlignCenter,
                     BadgeText());
}
