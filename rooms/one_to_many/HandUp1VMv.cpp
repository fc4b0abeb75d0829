/*
 * Raises the user's hand for the class and lowers it again after a set time. A click starts the
 * timer, asks over the bridge whether the user is on the video wall, and, if the wall or the
 * microphone right allows it, writes a storage entry, locks the button and may show a popup. The
 * timer's end undoes all three. InitView has to run first to find the button, and UnInitView
 * removes an entry that is still standing.
 */
#include "HandUp1VMv.h"

#include "classrules/ClassRules.h"
#include "room_ui/HandUpSprite.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/ImageCheckBox.h"

#include <QTimer>

namespace {

using classrules::ClassKey;
using classrules::KeyFor;

constexpr int kHandUpEvent = 4;
constexpr int kHandUpAction = 1;
constexpr int kHandUpModule = 1;

} // namespace

ViewHandUp::ViewHandUp(const RoomContext* context) : RoomViewDelegate(context)
{
    connect(this, &ViewHandUp::GetUserVideoWallStateIFunction, RoomBridge::GetInstance(),
            &RoomBridge::signalIsUserVideoWall);
    connect(this, &ViewHandUp::SetHandUpStateIFunction, RoomBridge::GetInstance(),
            &RoomBridge::signalUserHandUp);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ViewHandUp::SlotHandUpWidgetClose);
}

// The popup has no parent (a window of its own): the view that made it
// deletes it.
ViewHandUp::~ViewHandUp()
{
    delete m_popup.data();
}

void ViewHandUp::InitView()
{
    RoomViewDelegate::InitView();
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    m_handUp = qobject_cast<ImageCheckBox*>(FindRoomChildWidget(QStringLiteral("ControlOptionHandup")));
    if (m_handUp) {
        m_handUp->setVisible(!IsTeacher());
        connect(m_handUp, &QCheckBox::clicked, this, &ViewHandUp::SlotHandUpBtnClicked);
    }
}

void ViewHandUp::UnInitView()
{
    // The flag limits the removal to an entry this view wrote and hasn't yet taken back.
    if (m_entryWritten) {
        SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(),
                                                           KeyFor(ClassKey::HandUp, HandUpNumber()));
        m_entryWritten = false;
    }
    m_timer->stop();
    RoomViewDelegate::UnInitView();
}

void ViewHandUp::SlotHandUpBtnClicked()
{
    // Started before the right is checked, so a refused click also ends in SlotHandUpWidgetClose,
    // which unchecks the button.
    m_timer->start(kHandUpMs);
    const quint64 number = HandUpNumber();
    bool onWall = false;
    // The answer is read from onWall right after the emit, so it has to be given during the call;
    // with no answer it stays false.
    emit GetUserVideoWallStateIFunction(number, onWall);
    const RoomMembers* members = GetRoomMembers();
    const unsigned long rights = members != nullptr ? members->GetUserClassRight(number) : 0;
    const bool allowed = onWall || (rights & CLASS_USER_RIGHT_MIC) != 0;
    if (!allowed) {
        if (m_handUp) {
            m_handUp->setEnabled(true);
        }
        return;
    }
    if (m_handUp) {
        // Locked until the timer ends, so a raised hand can't be raised again.
        m_handUp->setEnabled(false);
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::HandUp, number),
                                                    QString::number(number));
    m_entryWritten = true;
    InsertLog(CourseDataLogEvent(kHandUpEvent), CourseDataLogAction(kHandUpAction), GetCurrentUserUID(),
              CourseDataLogModule(kHandUpModule), CourseDataLogStatus(0), QString());
    emit SetHandUpStateIFunction(number, true);
    if (!onWall && m_handUp) {
        // The raised hand's window is made at the first raise that shows
        // it: a teacher never raises one.
        if (!m_popup) {
            m_popup = new HandupStudentWidget1VMv(nullptr);
        }
        QPoint point = m_handUp->mapToGlobal(QPoint(0, 0));
        point.rx() += m_popup->width();
        // A popup 40 pixels high goes 50 up, a quarter of its height clear of the button's top.
        point.ry() -= m_popup->height() * 5 / 4;
        m_popup->move(point);
        m_popup->show();
    }
}

void ViewHandUp::SlotHandUpWidgetClose()
{
    SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(), KeyFor(ClassKey::HandUp, HandUpNumber()));
    m_entryWritten = false;
    if (m_handUp) {
        m_handUp->setChecked(false);
        m_handUp->setEnabled(true);
    }
    if (m_popup && m_popup->isVisible()) {
        m_popup->close();
    }
    // The timer repeats by default, so it is stopped after its first timeout.
    m_timer->stop();
}
