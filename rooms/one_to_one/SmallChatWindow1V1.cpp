/*
 * Builds a frameless bubble cut to the outline of its picture and runs its cycle of showing and
 * hiding. SetChatMessage only prepares the text, while ShowWindow plays the sound, shows the
 * window and restarts the timer. The two do not call each other, so a caller sets the text first.
 */
#include "SmallChatWindow1V1.h"

#include "common/AppPaths.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "room_ui/ToolSound.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kBubbleWidth = 262;
constexpr int kBubbleHeight = 68;

} // namespace

SmallChatWindow1V1::SmallChatWindow1V1(QWidget* parent)
    : ScaledImageBottomWidget(QStringLiteral(":/chat/resources/chat/small_chat_bk.png"), 5, 241, 12, 5, 9, 12,
                              parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* frame = new QFrame(this);
    frame->setFixedSize(kBubbleWidth, kBubbleHeight);
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    // The margins leave 262 - 29 - 50 = 183 by 68 - 12 - 18 = 38 pixels, just enough for the 182
    // by 37 label.
    inner->setContentsMargins(29, 12, 50, 18);
    inner->setSpacing(0);
    m_textLabel = new QLabel(frame);
    m_textLabel->setObjectName(QStringLiteral("smallChatText"));
    m_textLabel->setFixedSize(kLabelWidth, 37);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    // Chat text is the sender's: never markup.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setStyleSheet(
        QStringLiteral("color:rgb(51,51,51);font-size:14px;font-family:\"微软雅黑\",\"Noto Sans CJK SC\";"));
    inner->addWidget(m_textLabel);
    adjustSize();
    // Without a compositing manager the transparent rest of the window shows
    // black around the bubble: the window is cut to the bubble's picture.
    const QImage shape = grab().toImage();
    if (shape.hasAlphaChannel()) {
        setMask(QBitmap::fromImage(shape.createAlphaMask()));
    }

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &SmallChatWindow1V1::slotHideWindow);
}

SmallChatWindow1V1::~SmallChatWindow1V1()
{
    delete m_hideTimer;
    m_hideTimer = nullptr;
}

QString SmallChatWindow1V1::ReplaceImageTags(const QString& text)
{
    static const QRegularExpression kTag(QStringLiteral("\\[Image:\\{[A-Za-z0-9]{32}(\\.jpg|\\.png)\\}\\]"));
    QString result;
    int position = 0;
    // Each pass copies the plain text up to the next tag or replaces the tag at the current
    // position. With "hi " before a tag, the first pass copies three characters and the second
    // writes the placeholder and jumps past the bracket. A tag that does not fit the pattern stays
    // as text.
    while (position < text.size()) {
        const QRegularExpressionMatch match = kTag.match(text, position);
        if (!match.hasMatch()) {
            result += text.mid(position);
            break;
        }
        if (match.capturedStart() == position) {
            const int close = text.indexOf(QLatin1Char(']'), match.capturedStart());
            result += QStringLiteral("[图片]");
            position = close + 1;
        } else {
            result += text.mid(position, match.capturedStart() - position);
            position = match.capturedStart();
        }
    }
    return result;
}

void SmallChatWindow1V1::SetChatMessage(const QString& text)
{
    const QString converted = ReplaceImageTags(text);
    const QFontMetrics metrics(m_textLabel->font());
    // Cut to two label widths, 2 * 182 = 364 pixels, because the label wraps the text.
    m_textLabel->setText(metrics.elidedText(converted, Qt::ElideRight, 2 * m_textLabel->maximumWidth()));
}

QString SmallChatWindow1V1::SoundPath()
{
    return AppPaths::ProgramDir() + QStringLiteral("/sound/chatTip.wav");
}

void SmallChatWindow1V1::ShowWindow()
{
    ToolSound::Play(this, m_sound, SoundPath());
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    // With the room missing or minimised the window is not shown, but the sound has played and the
    // timer still restarts.
    if (room != nullptr && !room->isMinimized()) {
        show();
    }
    m_hideTimer->start(kHideAfterMs);
}

void SmallChatWindow1V1::slotHideWindow()
{
    // Matters when the slot is called directly: a timer still running would otherwise fire later.
    m_hideTimer->stop();
    hide();
}
