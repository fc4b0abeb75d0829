#include "PersonControlPanelWnd.h"

#include "config/IniManager.h"
#include "room_ui/RoomBridge.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTextDocument>

namespace {

QString MemberListFolder()
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/memberlist");
}

QString StarFolder()
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/star");
}

} // namespace

PersonControlPanelWnd::PersonControlPanelWnd(int height, int direction, const QString& picture, int left,
                                             int top, int right, int bottom, QWidget* parent)
    : ScaledImageWidget(picture, left, top, right, bottom, parent), m_scale(height / double(kDesignHeight)),
      m_direction(direction)
{
    setObjectName(QStringLiteral("person_control_panel"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(height * kDesignWidth / kDesignHeight, height);
    InitUI();
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &PersonControlPanelWnd::signalSendStar, bridge, &RoomBridge::signalSendStar);
    connect(this, &PersonControlPanelWnd::signalEnableMic, bridge, &RoomBridge::signalEnableMic);
    connect(this, &PersonControlPanelWnd::signalClosePanel, bridge, &RoomBridge::signalClosePanel);
}

void PersonControlPanelWnd::InitUI()
{
    const auto scaled = [this](int length) { return static_cast<int>(length * m_scale); };
    m_row = new QHBoxLayout(this);
    if (m_direction == 1) {
        m_row->setContentsMargins(scaled(10), 0, scaled(43), 0);
    } else {
        m_row->setContentsMargins(scaled(43), 0, scaled(10), 0);
    }
    m_row->setSpacing(scaled(10));
    const QString folder = MemberListFolder();
    m_starButton = new ImageColorButton(this);
    m_starButton->setObjectName(QStringLiteral("person_panel_star"));
    m_starButton->setFixedSize(scaled(32), scaled(32));
    m_starButton->SetButtomImage(folder + QStringLiteral("/sendstar.png"), QRectF(0, 0, 32, 32), true,
                                 QRectF(32, 0, 32, 32), false, QRectF(), false, QRectF());
    connect(m_starButton, &QPushButton::clicked, this, &PersonControlPanelWnd::slotSendStar);
    m_row->addWidget(m_starButton);
    m_micBox = new ImageCheckBox(this);
    m_micBox->setObjectName(QStringLiteral("person_panel_mic"));
    m_micBox->setFixedSize(scaled(32), scaled(32));
    m_micBox->SetNormalImage(folder + QStringLiteral("/personmute1.png"), QRect(0, 0, 32, 32), true,
                             QRect(32, 0, 32, 32), false, QRect(), false, QRect());
    m_micBox->SetCheckedImage(folder + QStringLiteral("/personmute2.png"), QRect(0, 0, 32, 32), true,
                              QRect(32, 0, 32, 32), false, QRect(), false, QRect());
    connect(m_micBox, &QCheckBox::stateChanged, this, &PersonControlPanelWnd::slotMicStateChanged);
    m_row->addWidget(m_micBox);
}

void PersonControlPanelWnd::SetUser(qulonglong uid, bool micOpen)
{
    m_uid = uid;
    m_micOpen = micOpen;
    // Showing the state must not send it back as the teacher's command.
    const QSignalBlocker blocker(m_micBox);
    m_micBox->setChecked(micOpen);
}

void PersonControlPanelWnd::slotSendStar()
{
    emit signalSendStar(m_uid, 0, 1);
    emit signalClosePanel();
}

void PersonControlPanelWnd::slotMicStateChanged(int nState)
{
    emit signalEnableMic(m_uid, nState == Qt::Checked);
    emit signalClosePanel();
}

// -------------------------------------------------------------- the tip

StarTipWnd::StarTipWnd(QWidget* parent)
    : ScaledImageWidget(StarFolder() + QStringLiteral("/star_tip.png"), 10, 10, 10, 10, parent)
{
    setObjectName(QStringLiteral("star_tip_wnd"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(143, 36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 11, 0);
    row->setSpacing(5);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("label_nickname_"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setStyleSheet(QStringLiteral("#label_nickname_{color:#FFC100;font:14px \"微软雅黑\";}"));
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_nameLabel, 0);
    auto* inner = new QHBoxLayout();
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(3);
    row->addLayout(inner);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label_icon"));
    icon->setFixedSize(15, 14);
    icon->setStyleSheet(QStringLiteral("#label_icon{border-image:url(%1);}")
                            .arg(StarFolder() + QStringLiteral("/tip_icon.png")));
    inner->addWidget(icon);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("label_star_add_count_"));
    m_countLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_countLabel->setStyleSheet(
        QStringLiteral("#label_star_add_count_{color:#FFC100;font:14px \"微软雅黑\";}"));
    inner->addWidget(m_countLabel);
}

void StarTipWnd::SetTip(const QString& name, int count)
{
    m_countLabel->setText(QStringLiteral("+%1").arg(count));
    const QFontMetrics metrics(m_nameLabel->font());
    m_nameLabel->setText(metrics.elidedText(name, Qt::ElideRight, m_nameLabel->width()));
    m_nameLabel->setToolTip(Qt::convertFromPlainText(name));
}
