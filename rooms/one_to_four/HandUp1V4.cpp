/*
 * Takes a raised hand from the click to its removal, and marks the tile of the member who raised
 * it. A click in the view stores a class entry under a key made from the user's uid and starts a
 * single-shot timer; the timer running out, or leaving the room, removes the entry. The model gets
 * the uid back from the key of a notice and looks for the tile with it. The two halves do not call
 * each other: the class store links them.
 */
#include "HandUp1V4.h"

#include "RoomKeys1V4.h"
#include "log/LogManager.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "widgets/ImageCheckBox.h"

#include <QTimer>

namespace {

constexpr int kHandUpEvent = 4;
constexpr int kHandUpAction = 1;
constexpr int kHandUpModule = 1;

} // namespace

void ModelHandUp1V4::RegisterConsistentStorageHandle()
{
    RoomModelDelegate::RegisterConsistentStorageHandle();
    RegisterConsistentStorageKey(room1v4::KeyText(room1v4::ClassKey::HandUp));
}

void ModelHandUp1V4::OnConsistentStorageNotify(quint64, quint8, quint64 writer, QString key, QString value)
{
    // Compares only the beginning, since the uid follows it and makes each member's key different.
    if (key.startsWith(room1v4::KeyText(room1v4::ClassKey::HandUp))) {
        OnCSHandUp(writer, key, value);
    }
}

// The value is not read: an empty one (the entry's removal) marks too.
void ModelHandUp1V4::OnCSHandUp(quint64, const QString& key, const QString&)
{
    if (key.isEmpty()) {
        return;
    }
    quint64 uid = 0;
    if (!room1v4::UidIn(room1v4::ClassKey::HandUp, key, &uid)) {
        // Only the first 64 characters are logged, so a long key cannot flood the log.
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("hand-up entry %1 carries no uid, ignored").arg(key.left(64)));
        return;
    }
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    // Ends at the first tile with this uid; if no tile has it, nothing happens.
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetUID() == uid) {
            manager->ToolBarControl().ShowHandUp();
            QZ_LOG(LogLevel::Info, QStringLiteral("hand-up mark on the tile of %1").arg(uid));
            return;
        }
    }
}

ViewHandUp1V4::ViewHandUp1V4(const RoomContext* context) : RoomViewDelegate(context)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ViewHandUp1V4::SlotHandUpWidgetClose);
}

ViewHandUp1V4::~ViewHandUp1V4() = default;

void ViewHandUp1V4::InitView()
{
    RoomViewDelegate::InitView();
    if (GetRoomContext() == nullptr) {
        return;
    }
    m_handUp = qobject_cast<ImageCheckBox*>(FindRoomChildWidget(QStringLiteral("button_1v4_student_handup")));
    // A room without this box is allowed: the pointer stays null and the later methods check it.
    if (m_handUp) {
        m_handUp->setVisible(!IsTeacher());
        connect(m_handUp, &QCheckBox::clicked, this, &ViewHandUp1V4::SlotHandUpBtnClicked);
    }
}

void ViewHandUp1V4::UnInitView()
{
    // Stopping the timer below means its slot will not run, so a hand still raised has its entry
    // removed here. An empty key means that none is pending.
    if (!m_storedKey.isEmpty()) {
        SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(), m_storedKey);
        m_storedKey.clear();
    }
    m_timer->stop();
    RoomViewDelegate::UnInitView();
}

void ViewHandUp1V4::SlotHandUpBtnClicked()
{
    const quint64 number = HandUpNumber();
    if (m_handUp) {
        // Stays disabled until SlotHandUpWidgetClose, so a second click cannot store another entry
        // while one is pending.
        m_handUp->setEnabled(false);
    }
    const QString key = room1v4::KeyFor(room1v4::ClassKey::HandUp, number);
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), key, QString::number(number));
    // Kept so that the removal uses exactly this key, whichever way the hand goes down.
    m_storedKey = key;
    InsertLog(CourseDataLogEvent(kHandUpEvent), CourseDataLogAction(kHandUpAction), GetCurrentUserUID(),
              CourseDataLogModule(kHandUpModule), CourseDataLogStatus(0), QString());
    if (m_handUp) {
        // The raised hand's window is made at the first raise: a teacher
        // never raises one.
        if (!m_animation) {
            m_animation = new HandUpStudentWidge1V4(RoomWindowParent());
        }
        PlaceWidget();
        m_animation->show();
    }
    m_timer->start(kHandUpMs);
}

void ViewHandUp1V4::SlotHandUpWidgetClose()
{
    // Removed under the key it was stored with.
    const QString key =
        m_storedKey.isEmpty() ? room1v4::KeyFor(room1v4::ClassKey::HandUp, HandUpNumber()) : m_storedKey;
    m_storedKey.clear();
    SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(), key);
    if (m_handUp) {
        m_handUp->setChecked(false);
        m_handUp->setEnabled(true);
    }
    if (m_animation && m_animation->isVisible()) {
        m_animation->close();
    }
    m_timer->stop();
}

void ViewHandUp1V4::PlaceWidget()
{
    // OnMove and OnSize come here as well, also before the first raise, when there is no animation
    // yet.
    if (!m_handUp || !m_animation) {
        return;
    }
    const QPoint point = m_handUp->mapToGlobal(QPoint(0, 0));
    m_animation->MoveTo(point.x() + m_handUp->width(), point.y() - m_animation->width());
}
