/*
 * Draws a two-button page switch and keeps track of the selected page and of unread chat messages.
 * A click on the other button, or a call to SwitchToChat, updates the stored page and the button
 * styles first and then emits emitSwitchPage, so receivers find the new state in place. Unread
 * messages are counted only while chat is not the current page, and each new count is pushed to
 * the chat button's badge; SwitchToChat clears it. Sizes and style sheets are worked out once, in
 * the constructor.
 */
#include "SwitchPageCom.h"

#include "CustomChatTabButton.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// The sizes fit together: two buttons of 88 plus a margin of 2 on either side make 180, and 26
// plus 2 above and below makes 30. Change one and the others must follow.
constexpr int kWidth = 180;
constexpr int kHeight = 30;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kMargin = 2;
constexpr int kSelectedRadius = 13;
constexpr int kFontPx = 14;
constexpr int kMaskRadius = 15;

} // namespace

// The switch's layout and its two buttons.
struct SwitchPageCom::Form
{
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* info_pushButton = nullptr;
    CustomChatTabButton* chat_pushButton = nullptr;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty()) {
            form->setObjectName(QStringLiteral("SwitchPageCom"));
        }
        form->resize(410, 91);
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        info_pushButton = new QPushButton(form);
        info_pushButton->setObjectName(QStringLiteral("info_pushButton"));
        horizontalLayout->addWidget(info_pushButton);
        chat_pushButton = new CustomChatTabButton(form);
        chat_pushButton->setObjectName(QStringLiteral("chat_pushButton"));
        horizontalLayout->addWidget(chat_pushButton);
        form->setWindowTitle(QCoreApplication::translate("SwitchPageCom", "Form"));
        info_pushButton->setText(QCoreApplication::translate("SwitchPageCom", "Info"));
        chat_pushButton->setText(QCoreApplication::translate("SwitchPageCom", "Chat"));
    }
};

SwitchPageCom::SwitchPageCom(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Makes the type known by name, which a queued connection carrying PAGE_INDEX needs.
    qRegisterMetaType<PAGE_INDEX>("PAGE_INDEX");

    setFixedSize(kWidth * m_scale, kHeight * m_scale);
    m_form->chat_pushButton->SetScale(m_scale);
    for (QPushButton* button :
         {m_form->info_pushButton, static_cast<QPushButton*>(m_form->chat_pushButton)}) {
        button->setFixedSize(kButtonWidth * m_scale, kButtonHeight * m_scale);
        // Selection is shown by style sheet alone, so the buttons hold no checked state of their
        // own.
        button->setCheckable(false);
        button->setEnabled(true);
    }
    m_selectedStyle =
        QStringLiteral("background-color:#FFFFFF; border-radius: %1px; font-size:%2px;font-family:"
                       "Microsoft YaHei;color: #FF850A;")
            .arg(kSelectedRadius * m_scale)
            .arg(kFontPx * m_scale);
    m_unselectedStyle =
        QStringLiteral(
            "background: transparent; border: none;font-size:%1px;font-family:Microsoft YaHei; color: black;")
            .arg(kFontPx * m_scale);
    // Needs both style strings, so it comes after they are built; the page matches the initial
    // m_currentPage.
    ShowSelected(PAGE_INFO);
    setContentsMargins(kMargin * m_scale, kMargin * m_scale, kMargin * m_scale, kMargin * m_scale);
    connect(m_form->info_pushButton, &QPushButton::clicked, this, &SwitchPageCom::OnFirstClicked);
    connect(m_form->chat_pushButton, &QPushButton::clicked, this, &SwitchPageCom::OnSecondClicked);
}

SwitchPageCom::~SwitchPageCom()
{
    // Frees only the struct; the layout and the buttons are children of the widget, and Qt deletes
    // them with it.
    delete m_form;
}

QPushButton* SwitchPageCom::FirstButton() const
{
    return m_form->info_pushButton;
}

CustomChatTabButton* SwitchPageCom::SecondButton() const
{
    return m_form->chat_pushButton;
}

void SwitchPageCom::ShowSelected(int page)
{
    const bool first = page == PAGE_INFO;
    m_form->info_pushButton->setStyleSheet(first ? m_selectedStyle : m_unselectedStyle);
    m_form->chat_pushButton->setStyleSheet(first ? m_unselectedStyle : m_selectedStyle);
}

// Three calls with the information page current take the badge from 0 to 3; with chat current the
// count stays as it is.
void SwitchPageCom::SetUnLookChatNum(const int& /*count*/)
{
    if (m_currentPage == PAGE_CHAT) {
        return;
    }
    ++m_unreadCount;
    QZ_LOG(LogLevel::Info, QStringLiteral("chat_nums:%1").arg(m_unreadCount));
    m_form->chat_pushButton->SetUnreadCount(m_unreadCount);
}

void SwitchPageCom::SwitchToChat()
{
    m_unreadCount = 0;
    m_currentPage = PAGE_CHAT;
    ShowSelected(PAGE_CHAT);
    m_form->chat_pushButton->SetUnreadCount(0);
    emit emitSwitchPage(PAGE_CHAT);
}

// The number is stored as given, while the look has just two cases: anything but PAGE_INFO draws
// the chat button as selected.
void SwitchPageCom::SetCurrentPage(const int& page)
{
    m_currentPage = page;
    ShowSelected(page == PAGE_INFO ? PAGE_INFO : PAGE_CHAT);
}

void SwitchPageCom::SetButtonText(const QString& first, const QString& second)
{
    m_form->info_pushButton->setText(first);
    m_form->chat_pushButton->setText(second);
}

void SwitchPageCom::SetButtonDisabled(const int& which)
{
    if (which == 1) {
        m_form->info_pushButton->setEnabled(false);
    } else if (which == 2) {
        m_form->chat_pushButton->setEnabled(false);
    }
}

void SwitchPageCom::SetScale(const int& scale)
{
    m_scale = scale;
    m_form->chat_pushButton->SetScale(scale);
}

void SwitchPageCom::OnFirstClicked()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("info_pushButton click"));
    // A click on the page already shown changes nothing and sends no signal.
    if (m_currentPage == PAGE_INFO) {
        return;
    }
    m_currentPage = PAGE_INFO;
    ShowSelected(PAGE_INFO);
    emit emitSwitchPage(PAGE_INFO);
}

void SwitchPageCom::OnSecondClicked()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("chat_pushButton click"));
    if (m_currentPage != PAGE_CHAT) {
        SwitchToChat();
    }
}

void SwitchPageCom::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#EAEAEA")));
    // Fills the whole rectangle; the rounded outline comes from the mask set below.
    painter.drawRect(rect());
    // Cut at the radius of the scale the switch was built with (1): a later
    // scale is the badge's alone.
    QPainterPath path;
    // The shape lies one pixel inside each edge, so 180 by 30 gives 178 by 28. The region takes
    // whole-number points, hence the conversion with toPolygon.
    path.addRoundedRect(QRectF(rect().adjusted(1, 1, -1, -1)), kMaskRadius, kMaskRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
