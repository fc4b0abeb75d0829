/*
 * Draws the consultant's card of a one-to-one room, the head picture on it and the tip bubble.
 * Member events pass a gate made of the own course role, the member's role and the hidden right
 * before they reach SetCCUser. That method is the one place that changes m_uid, and the other
 * handlers compare an event's uid with it to tell whether the shown member is concerned. The
 * widget around the card is not touched here: it has to follow SignalUpdateCCControlVisible.
 */
#include "ConsultantCard1V1.h"

#include "ControlStatusCombo1V1.h"
#include "roles/ClassRoles.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kFont = QStringLiteral("font-family:\"微软雅黑\";");

} // namespace

// ---------------------------------------------------------------- head

HeadStatusWidget::HeadStatusWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(52, 52);
    m_head = new QLabel(this);
    m_head->setGeometry(0, 0, 52, 52);
    m_head->setScaledContents(true);
    m_flag = new QLabel(this);
    // The flag ends flush with the head's lower right corner, as 38 + 14 = 52. It is created after
    // the head label, so it stacks above it.
    m_flag->setGeometry(38, 38, 14, 14);
    m_flag->setScaledContents(true);
    // Loads the first pictures. Until this call m_status is -1 and both labels are empty.
    SetStatus(1);
}

void HeadStatusWidget::SetStatus(int status)
{
    // Tested before the labels are cleared, so a value such as 2 leaves both pictures standing.
    if (status != 0 && status != 1) {
        return;
    }
    // One word selects both pictures: status 0 gives cc_online.svg and cc_online_flag.svg. The
    // resource files have to keep this naming pattern.
    const QString kind = status == 0 ? QStringLiteral("online") : QStringLiteral("offline");
    m_head->clear();
    m_head->setPixmap(QPixmap(QStringLiteral(":/images/resources/controlroom/cc_%1.svg").arg(kind)));
    m_flag->clear();
    m_flag->setPixmap(QPixmap(QStringLiteral(":/images/resources/controlroom/cc_%1_flag.svg").arg(kind)));
    m_status = status;
}

// ---------------------------------------------------------------- card

CC1V1Widget::CC1V1Widget(const RoomContext* context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("CC1V1Widget"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 19, 10, 19);

    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 0, 0);
    auto* headRow = new QHBoxLayout();
    headRow->setContentsMargins(0, 0, 0, 0);
    m_head = new HeadStatusWidget(this);
    m_head->setObjectName(QStringLiteral("cc_head_status"));
    headRow->addWidget(m_head);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto* nameRow = new QHBoxLayout();
    nameRow->setContentsMargins(0, 0, 0, 0);
    m_nick = new QLabel(this);
    m_nick->setObjectName(QStringLiteral("label_nick_name"));
    // Member names are shown as plain text.
    m_nick->setTextFormat(Qt::PlainText);
    // Name and role are 26 pixels high each and have no spacing between them, so together they
    // match the 52 pixel head.
    m_nick->setFixedHeight(26);
    m_nick->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nick->setStyleSheet(kFont + QStringLiteral("color:rgb(51,51,51);font-weight:bold;font-size:14px;"));
    nameRow->addWidget(m_nick);
    m_pulse = new VolumePulse(this);
    m_pulse->setObjectName(QStringLiteral("cc_volume_pulse"));
    m_pulse->setFixedSize(24, 24);
    nameRow->addWidget(m_pulse);
    texts->addLayout(nameRow);
    m_role = new QLabel(this);
    m_role->setObjectName(QStringLiteral("label_role"));
    m_role->setTextFormat(Qt::PlainText);
    m_role->setFixedHeight(26);
    m_role->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_role->setStyleSheet(kFont + QStringLiteral("color:rgb(153,153,153);font-size:12px;"));
    texts->addWidget(m_role);
    headRow->addLayout(texts);
    left->addLayout(headRow);
    // The expanding spacer takes the spare height and keeps the head row at the top. The right
    // column does the same for the drop-down.
    left->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(left);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    m_combo = new ControlStatusComboBox(this);
    right->addWidget(m_combo);
    right->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(right);

    // One signal is wired straight to the other, so listeners get the chosen state from the card
    // and need not know the drop-down.
    connect(m_combo, &ControlStatusComboBox::signalChangeControlState, this,
            &CC1V1Widget::signalChangeRoomStatus);
    show();
}

bool CC1V1Widget::IsHidden(const QSharedPointer<IQZRemoteUser>& user)
{
    // The right is a bit mask: 12 & 8 is 8, so that member is hidden, while 5 & 8 is 0 and the
    // member is visible.
    return (user->GetRight() & kHiddenRight) != 0;
}

// Reads m_context without a null test, so callers have to test it first, as both event handlers
// do.
bool CC1V1Widget::SeesConsultants() const
{
    return m_context->IsStudent() || m_context->IsTeacher() ||
           m_context->GetCourseRole() == roles::kAnonymous;
}

void CC1V1Widget::SetCCUser(quint64 uid, bool online)
{
    // Handled before the context test, so the card can be emptied without a context. The labels
    // keep their last text; the signal is what tells the owner to hide them.
    if (uid == 0) {
        // Reset before the signal goes out, so a listener that asks for ShownUid already gets 0.
        m_uid = 0;
        emit SignalUpdateCCControlVisible(false);
        return;
    }
    if (m_context == nullptr) {
        return;
    }
    m_uid = uid;
    // Only the consultant's own client gets the drop-down; for the others the card is display
    // only.
    m_combo->setVisible(uid == m_context->GetCurrentUserUID());
    const QSharedPointer<IQZRemoteUser> member = m_context->FindRemoteUserByUID(uid);
    if (member.isNull()) {
        return;
    }
    const int role = member->GetRole();
    m_nick->setText(member->GetNickName());
    // A role other than these two leaves the line empty, which also wipes the text of the member
    // shown before.
    m_role->setText(role == roles::kConsultant ? QObject::tr("#TIP_CC")
                    : role == roles::kCritic   ? QObject::tr("#TIP_CRIT")
                                               : QString());
    // The head counts the other way round from the flag passed in: online true becomes status 0,
    // false becomes 1.
    m_head->SetStatus(online ? 0 : 1);
    emit SignalUpdateCCControlVisible(true);
    show();
}

void CC1V1Widget::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull() || m_context == nullptr || m_context->GetRoomMembers() == nullptr) {
        return;
    }
    // On a consultant's client the entering member only triggers a refresh of the own card. The
    // own entry is looked up each time, because it may not be in the room's list yet when others
    // enter.
    if (IsConsultantRole(m_context->GetCourseRole())) {
        const quint64 own = m_context->GetCurrentUserUID();
        const QSharedPointer<IQZRemoteUser> self = m_context->FindRemoteUserByUID(own);
        if (!self.isNull()) {
            // A hidden consultant still sees the own card, just with the offline head, whereas on
            // the other clients the card is emptied.
            SetCCUser(own, !IsHidden(self));
        }
    } else if (SeesConsultants() && IsConsultantRole(user->GetRole()) && !IsHidden(user)) {
        // Does not ask whether the card is taken: if it shows uid 7 and a visible consultant 9
        // enters, it switches to 9.
        SetCCUser(user->GetUID(), true);
    }
}

void CC1V1Widget::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    // Other members' departures must not empty the card. The test for 0 keeps an empty card from
    // matching a member with uid 0.
    if (!user.isNull() && m_uid != 0 && user->GetUID() == m_uid) {
        SetCCUser(0, false);
    }
}

void CC1V1Widget::OnUserRightChanged(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull() || m_context == nullptr) {
        return;
    }
    if (IsConsultantRole(m_context->GetCourseRole())) {
        // Right changes of other members do not matter here, since this client shows only itself.
        if (user->GetUID() == m_context->GetCurrentUserUID()) {
            SetCCUser(user->GetUID(), !IsHidden(user));
        }
    } else if (SeesConsultants()) {
        // A taken card reacts only to its own member becoming hidden. With uid 7 shown, a
        // consultant 9 who becomes visible changes nothing; on an empty card the same event shows
        // 9.
        if (m_uid != 0) {
            if (user->GetUID() == m_uid && IsHidden(user)) {
                SetCCUser(0, false);
            }
        } else if (IsConsultantRole(user->GetRole()) && !IsHidden(user)) {
            SetCCUser(user->GetUID(), true);
        }
    }
}

void CC1V1Widget::SetVolumePulse(quint64 uid, int volume)
{
    // An empty card has m_uid 0, so without the first test audio data for uid 0 would move the
    // pulse.
    if (uid != 0 && uid == m_uid) {
        m_pulse->SetVolumePulse(volume);
    }
}

void CC1V1Widget::SetVolumePulseVisible(bool visible)
{
    m_pulse->setVisible(visible);
}

QString CC1V1Widget::NickName() const
{
    return m_nick->text();
}

QString CC1V1Widget::RoleText() const
{
    return m_role->text();
}

int CC1V1Widget::HeadStatus() const
{
    return m_head->Status();
}

int CC1V1Widget::VolumeLevel() const
{
    return m_pulse->GetLevel();
}

void CC1V1Widget::SetControlStatus(int state)
{
    m_combo->SetCurrentIndex(state);
}

void CC1V1Widget::SetControlMode(int mode)
{
    m_combo->SetMode(mode);
}

// Declared invokable, so a caller that holds the card as a plain QWidget can run it by name
// through the meta-object system.
void CC1V1Widget::HideDropList()
{
    m_combo->CloseDropList();
}

// ---------------------------------------------------------------- bubble

BubbleTipWnd::BubbleTipWnd(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // The bubble is a window of its own; without this attribute showing it would take the keyboard
    // focus from the room.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Leaves the area outside the painted path see-through. Otherwise the rounded corners and the
    // strip beside the pointer would show as a filled rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The lower 10 pixels hold the pointer.
    layout->setContentsMargins(10, 10, 10, 20);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(0);
    // Pushes the close button to the right end of its row.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("button_close"));
    m_close->setFlat(true);
    m_close->setFixedSize(24, 24);
    m_close->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;"
                                          "image:url(:/images/resources/controlroom/msg_tip_close.svg);}"));
    row->addWidget(m_close);
    layout->addLayout(row);
    m_tip = new QLabel(tr("You may take control of the classroom."), this);
    m_tip->setObjectName(QStringLiteral("label_tip"));
    m_tip->setAlignment(Qt::AlignCenter);
    m_tip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_tip->setStyleSheet(kFont + QStringLiteral("color:rgb(51,51,51);font-size:14px;"));
    layout->addWidget(m_tip);
    // Closed by its button: hidden, not deleted; the view deletes it.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

void BubbleTipWnd::paintEvent(QPaintEvent*)
{
    // A rounded bubble whose pointer, on its bottom edge near the left,
    // points down at the card.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel offset centres the 1 pixel pen on whole pixels, so the straight edges stay
    // sharp. For a height of 60 the body ends at 0.5 + 49 = 49.5 and the pointer's tip at 59.5,
    // just inside the widget.
    const QRectF body(0.5, 0.5, width() - 1.0, height() - 11.0);
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    QPainterPath pointer;
    // The base lies 1 pixel inside the body, so the two shapes overlap and unite into one outline
    // with no line across the pointer's root.
    pointer.moveTo(20, body.bottom() - 1);
    pointer.lineTo(30, body.bottom() + 10);
    pointer.lineTo(40, body.bottom() - 1);
    pointer.closeSubpath();
    path = path.united(pointer);
    painter.setPen(QPen(QColor(255, 172, 0), 1));
    painter.setBrush(QColor(255, 247, 229));
    painter.drawPath(path);
}

QString BubbleTipWnd::TipText() const
{
    return m_tip->text();
}
