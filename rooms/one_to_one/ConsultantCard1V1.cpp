#include "ConsultantCard1V1.h"

#include "ControlStatusCombo1V1.h"
#include "bus/ServiceTypes.h"
#include "room_ui/RoomContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CC1V1Widget::CC1V1Widget(const RoomContext* context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("CC1V1Widget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_status = new QLabel(this);
    m_status->setFixedSize(14, 14);
    layout->addWidget(m_status);
    auto* texts = new QVBoxLayout();
    m_nick = new QLabel(this);
    m_nick->setObjectName(QStringLiteral("label_nick_name"));
    m_nick->setTextFormat(Qt::PlainText);
    m_role = new QLabel(this);
    m_role->setObjectName(QStringLiteral("label_role"));
    m_role->setTextFormat(Qt::PlainText);
    texts->addWidget(m_nick);
    texts->addWidget(m_role);
    layout->addLayout(texts);
    m_combo = new ControlStatusComboBox(this);
    layout->addWidget(m_combo);
    layout->addStretch();
    connect(m_combo, &ControlStatusComboBox::signalChangeControlState, this,
            &CC1V1Widget::signalChangeRoomStatus);
    show();
}

void CC1V1Widget::SetCCUser(quint64 uid, bool online)
{
    const QSharedPointer<IQZRemoteUser> member = m_context ? m_context->FindRemoteUserByUID(uid) : nullptr;
    if (member.isNull()) {
        return;
    }
    m_uid = uid;
    // Member names are shown as plain text.
    m_nick->setText(member->GetNickName());
    m_role->setText(member->GetRole() == 65 ? QObject::tr("#TIP_CRIT") : QObject::tr("#TIP_CC"));
    m_status->setStyleSheet(
        QStringLiteral("background:%1;border-radius:7px;")
            .arg(online ? QStringLiteral("rgb(38,183,155)") : QStringLiteral("rgb(153,153,153)")));
    emit SignalUpdateCCControlVisible(true);
}

QString CC1V1Widget::NickName() const
{
    return m_nick->text();
}

QString CC1V1Widget::RoleText() const
{
    return m_role->text();
}

void CC1V1Widget::SetControlStatus(int state)
{
    m_combo->SetCurrentIndex(state);
}

void CC1V1Widget::SetControlMode(int mode)
{
    m_combo->SetMode(mode);
}

void CC1V1Widget::HideDropList()
{
    m_combo->CloseDropList();
}

BubbleTipWnd::BubbleTipWnd(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("BubbleTipWnd{background:rgb(255,247,229);border:1px solid rgb(255,172,0);"
                                 "border-radius:8px;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 10);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(0);
    row->addStretch();
    m_close = new QPushButton(QStringLiteral("\u00D7"), this);
    m_close->setObjectName(QStringLiteral("button_close"));
    m_close->setFlat(true);
    m_close->setFixedSize(24, 24);
    row->addWidget(m_close);
    layout->addLayout(row);
    m_tip = new QLabel(tr("You may take control of the classroom."), this);
    m_tip->setObjectName(QStringLiteral("label_tip"));
    m_tip->setAlignment(Qt::AlignCenter);
    m_tip->setStyleSheet(QStringLiteral("color:rgb(51,51,51);font-size:14px;"));
    layout->addWidget(m_tip);
    // Closed by its button: hidden, not deleted; the view deletes it.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

QString BubbleTipWnd::TipText() const
{
    return m_tip->text();
}
