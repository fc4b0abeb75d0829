#include "room_ui/SmallChatWindow.h"

#include "widgets/FrameWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

SmallChatWindow::SmallChatWindow(QWidget* parent)
    : ScaledImageWidget(QStringLiteral(":/chat/res/image/chat/chat_small_window_bk.png"), 8, 8, 8, 8, parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_hide = new QTimer(this);
    connect(m_hide, &QTimer::timeout, this, &SmallChatWindow::slotHideWindow);
    initUI();
}

SmallChatWindow::~SmallChatWindow() = default;

void SmallChatWindow::initUI()
{
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(15);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    const auto label = [this](QLabel* l, const char* name, const char* colour) {
        l->setObjectName(QLatin1String(name));
        // Names and texts come from the class's members: shown as they are, never as markup.
        l->setTextFormat(Qt::PlainText);
        l->setFixedHeight(20);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setStyleSheet(
            QStringLiteral("color:%1;font-size:13px;font-family:\"微软雅黑\";").arg(QLatin1String(colour)));
        return l;
    };
    m_name = label(new QLabel(this), "label_nick_name_", "#333333");
    // The line is cut to the width the bubble has when it paints: the view
    // sets the text before it sizes the bubble.
    auto* line = new ElideColorLabel(this);
    line->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(0x66, 0x66, 0x66));
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_text = label(line, "label_text_", "#666666");
    texts->addWidget(m_name);
    texts->addWidget(m_text);
    row->addLayout(texts);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("label_head_"));
    m_head->setFixedSize(40, 40);
    row->addWidget(m_head);
}

void SmallChatWindow::SetChatMessageInfo(QString name, QString text, EUserSex sex)
{
    if (m_name != nullptr) {
        m_name->setText(name);
        m_name->setToolTip(Qt::convertFromPlainText(name));
    }
    if (m_text != nullptr) {
        m_text->setText(text);
        m_text->setToolTip(Qt::convertFromPlainText(text));
    }
    if (m_head != nullptr) {
        const QPixmap head(static_cast<int>(sex) == 1
                               ? QStringLiteral(":/chat/res/image/chat/tea_man_header.png")
                               : QStringLiteral(":/chat/res/image/chat/tea_woman_header.png"));
        if (!head.isNull()) {
            m_head->setPixmap(head);
        }
    }
}

void SmallChatWindow::ShowWindow()
{
    show();
    m_hide->start(kShowMs);
}

void SmallChatWindow::slotHideWindow()
{
    m_hide->stop();
    hide();
}
