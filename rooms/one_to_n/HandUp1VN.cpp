/*
 * Runs raised hands and microphone places in the one-to-N room. The model subscribes to the room's
 * bus events and passes them to the view, which builds its widgets by role: a counter bar and a
 * list window for the teacher, a hand button and a list in the chat frame for a student. A click
 * only asks the room service for a new hand state. The widgets change when the service's lists
 * come back through OnHandStateChanged, so those lists, not the clicks, decide what is shown.
 */
#include "HandUp1VN.h"

#include "HandUpWidgets1VN.h"
#include "RoomDialog1VN.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"

#include <QVBoxLayout>
#include <algorithm>

namespace {

// The user record's administrator flag.
constexpr int kAdminValue = 4;

// The same table serves connecting and disconnecting, so a row added here is covered in both
// directions.
const BusSubscription kHandUpRows[] = {
    BUS_ROW(IServiceQZRoomAudioCallback, OnAudioData),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback, OnHandStateChanged),
};

// Only the answer matters; the user found is dropped. A null list holds nobody.
bool Holds(const QSharedPointer<IQZRemoteUserList>& list, USERID uid)
{
    QSharedPointer<IQZRemoteUser> user;
    return list && list->FindUser(uid, user);
}

} // namespace

ModelHandUpBase::ModelHandUpBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelHandUpBase::~ModelHandUpBase() = default;

// Null when no view is attached or it is of another type, so each handler tests it before passing
// an event on.
ViewHandUpBase* ModelHandUpBase::HandUpView() const
{
    return dynamic_cast<ViewHandUpBase*>(GetRoomView().get());
}

void ModelHandUpBase::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    RegisterBusSubscriptions(this, kHandUpRows, BusConnection::Connect);
}

// Has to mirror RegisterObserver row for row, or an event would still reach a model that has
// signed off.
void ModelHandUpBase::UnRegisterObserver()
{
    RoomModelDelegate::UnRegisterObserver();
    RegisterBusSubscriptions(this, kHandUpRows, BusConnection::Disconnect);
}

void ModelHandUpBase::OnAudioData(USERID uid, int volume, int)
{
    if (ViewHandUpBase* view = HandUpView()) {
        view->UpdateAudioLevel(uid, volume);
    }
}

// A teacher's own client ignores this; for the others the view gives up the microphone if this
// member holds it.
void ModelHandUpBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    if (IsTeacher()) {
        return;
    }
    if (ViewHandUpBase* view = HandUpView()) {
        view->LeaveMicOnTeacherLeave();
    }
}

void ModelHandUpBase::OnHandStateChanged(QSharedPointer<IQZRemoteUserList> lpTalking,
                                         QSharedPointer<IQZRemoteUserList> lpHandUp)
{
    if (ViewHandUpBase* view = HandUpView()) {
        view->OnHandStateChanged(lpTalking, lpHandUp);
    }
}

// Connected from construction on, before InitView has made any widget. Requests from elsewhere in
// the room thus end in the same slot as those of the teacher's list, and Qt drops the connection
// with the view.
ViewHandUpBase::ViewHandUpBase(const RoomContext* context) : RoomViewDelegate(context)
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalHanup1VN, this,
            &ViewHandUpBase::OnStudentOnMicOffMicStateSlot);
}

ViewHandUpBase::~ViewHandUpBase() = default;

void ViewHandUpBase::InitView()
{
    RoomViewDelegate::InitView();
    QWidget* room = RoomWindowParent();
    if (IsTeacher()) {
        // MakeTeacherList refuses until this is set, so no list window can appear before InitView
        // or for another role.
        m_teacherRole = true;
        // Found by object name, not made here. A room without the bar gets no counter signals, and
        // PlaceTeacherList has nothing to place against.
        m_counterBar = room ? room->findChild<HandupTeacherWidget*>(
                                  QStringLiteral("room_mid_widget_container_handup_onmic"))
                            : nullptr;
        if (m_counterBar) {
            connect(m_counterBar, &HandupTeacherWidget::signalShowHandupWidget, this,
                    &ViewHandUpBase::slotShowHandupOnMicWidget);
            connect(this, &ViewHandUpBase::signalHandupOnMicCountChange, m_counterBar,
                    &HandupTeacherWidget::OnHandupOnMicCountChangeSlot);
        }
    } else if (IsStudent()) {
        const RoomContext* context = GetRoomContext();
        QWidget* board = context ? context->GetRoomTopLeftWidget() : nullptr;
        m_handButton = new HandupStudentWidget1VN(board, GetCurrentUserID());
        // The list goes above the chat page in the chat frame's column, so
        // it pushes the chat's lines down instead of lying over them: the
        // chat frame is made for it when the chat has not asked for it yet.
        auto* dialog = qobject_cast<RoomDialog1VN*>(room);
        ChatFrame* frame = dialog != nullptr ? dialog->GetChatFrame() : nullptr;
        m_studentList = new StudentHandUpListWidget(GetCurrentUserID(), frame);
        if (auto* column = frame != nullptr ? qobject_cast<QVBoxLayout*>(frame->layout()) : nullptr) {
            column->insertWidget(0, m_studentList);
            m_studentList->hide();
        }
        connect(m_handButton, &HandupStudentWidget1VN::signalStudentHandUp, this,
                &ViewHandUpBase::OnStudentHandUp);
    }
}

// deleteLater leaves the bar alive until control is back in the event loop, so this may run from
// one of its own signals. With the pointer cleared, a second call passes the bar by.
void ViewHandUpBase::DestroyAllWnd()
{
    if (m_counterBar) {
        m_counterBar->close();
        m_counterBar->deleteLater();
        m_counterBar = nullptr;
    }
    RoomViewDelegate::DestroyAllWnd();
}

// Makes the window on first need and returns the same one afterwards; null for anyone who is not a
// teacher. The room window is its parent and so owns it.
TeacherHandUpListWidget* ViewHandUpBase::MakeTeacherList()
{
    if (m_teacherList || !m_teacherRole) {
        return m_teacherList;
    }
    m_teacherList = new TeacherHandUpListWidget(IsAssistant(), RoomWindowParent());
    connect(m_teacherList, &TeacherHandUpListWidget::signalHandUpStateChange, this,
            &ViewHandUpBase::OnStudentOnMicOffMicStateSlot);
    connect(m_teacherList, &TeacherHandUpListWidget::signalOffWall, this,
            [](USERID uid) { emit RoomBridge::GetInstance()->signalOffWall(uid); });
    return m_teacherList;
}

void ViewHandUpBase::slotShowHandupOnMicWidget()
{
    // Null for a student, so the rest is skipped without a separate check of the role.
    if (MakeTeacherList()) {
        // Where the user dragged it stays its place.
        if (!m_teacherListPlaced) {
            PlaceTeacherList();
            m_teacherListPlaced = true;
        }
        m_teacherList->show();
        m_teacherList->raise();
    }
}

void ViewHandUpBase::PlaceTeacherList()
{
    const RoomContext* context = GetRoomContext();
    const QWidget* room = RoomWindowParent();
    if (!room || !m_counterBar) {
        return;
    }
    const QWidget* caption = context ? context->GetRoomCaptionFrame() : nullptr;
    // The room's rectangle on the screen, less the caption at the top, so the list does not cover
    // the caption.
    const QRect inside = QRect(room->mapToGlobal(QPoint(0, 0)), room->size())
                             .adjusted(0, caption ? caption->height() : 0, 0, 0);
    const QPoint bar = m_counterBar->mapToGlobal(QPoint(0, 0));
    constexpr int kGap = 8;
    // To the left of the bar with its top level with it. With the bar at x 1000 and a list 300
    // wide, the left edge is 1000 - 300 - 8 = 692.
    QRect place(QPoint(bar.x() - m_teacherList->width() - kGap, bar.y()), m_teacherList->size());
    // Each move shifts the rectangle without resizing it. Left and top come last so that they win:
    // a list larger than the room keeps its upper left corner inside. With the room starting at x
    // 100 and the bar at 200, the same list would begin at -108 and is moved to 100.
    place.moveRight(std::min(place.right(), inside.right()));
    place.moveBottom(std::min(place.bottom(), inside.bottom()));
    place.moveLeft(std::max(place.left(), inside.left()));
    place.moveTop(std::max(place.top(), inside.top()));
    m_teacherList->move(place.topLeft());
}

// Serves the teacher's list, the bridge's signal and LeaveMicOnTeacherLeave. Going off the
// microphone sets the hand down, not back to raised. The name is only passed on with the signal.
void ViewHandUpBase::OnStudentOnMicOffMicStateSlot(USERID id, QString name, bool bOnMic)
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service) {
        return;
    }
    // Another member's hand is the teacher's to set: the room service turns
    // a student's request for someone else into one for the student's own
    // hand.
    if (IsTeacher() || classrules::SameMember(id, GetCurrentUserUID())) {
        service->Hands()->SetHandState(bOnMic ? HAND_STATE_ON_MIC : HAND_STATE_DOWN, id);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("the hand of %1 is not this member's to set").arg(id));
    }
    // Sent after the check on whose hand it is, whichever way that went; only a missing service
    // stops it.
    emit RoomBridge::GetInstance()->signalHandupOnWall(id, name, bOnMic);
}

void ViewHandUpBase::OnStudentHandUp(USERID id, bool up)
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service) {
        return;
    }
    const RoomPart<IServiceQZRoomHandsCtrl> hands = service->Hands();
    // A student's button speaks for its own member only, so here a foreign id ends the call.
    if (!classrules::SameMember(id, GetCurrentUserUID())) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the hand of %1 is not this member's to raise").arg(id));
        return;
    }
    // A member with the administrator flag goes straight onto the microphone instead of waiting
    // with a raised hand, and the method returns before up is read.
    const IQZUser* user = GetUser();
    if (id == GetCurrentUserUID() && user && user->GetIntValue(kAdminValue) != 0) {
        hands->SetHandState(HAND_STATE_ON_MIC, id);
        return;
    }
    hands->SetHandState(up ? HAND_STATE_RAISED : HAND_STATE_DOWN, id);
}

// Counts first, then updates the rows, then reports. With 2 on the microphone and 3 hands up a
// teacher's view signals (2, 3) and a student's (2, 0), as hands are not counted for students. A
// null list counts as 0 but leaves the rows shown as they are.
void ViewHandUpBase::OnHandStateChanged(QSharedPointer<IQZRemoteUserList> talking,
                                        QSharedPointer<IQZRemoteUserList> handUp)
{
    int onMic = 0;
    int hands = 0;
    if (talking) {
        // Starts at 0 so that a call which sets nothing counts as nobody.
        qint32 count = 0;
        talking->GetCount(&count);
        onMic = count;
    }
    if (handUp && !IsStudent()) {
        qint32 count = 0;
        handUp->GetCount(&count);
        hands = count;
    }
    // Empty lists change nothing in a window that has no rows yet.
    if (hands > 0 || onMic > 0) {
        MakeTeacherList();
    }
    // Once the window exists it is given empty lists too; otherwise the last row would stay after
    // its hand went down.
    if (handUp && !IsStudent() && m_teacherList) {
        m_teacherList->UpdateHandUpList(handUp);
    }
    if (talking) {
        if (IsStudent()) {
            if (m_studentList) {
                m_studentList->UpdateOnMicList(talking);
            }
            if (m_handButton) {
                // The button takes its state from the service's list, so it also follows when the
                // teacher puts the student on or off the microphone.
                m_handButton->SetOnMic(Holds(talking, GetCurrentUserID()));
            }
        } else if (m_teacherList) {
            m_teacherList->UpdateOnMicList(talking);
        }
    }
    emit signalHandupOnMicCountChange(onMic, hands);
}

// Levels are shown in the student's list only; in other roles the event ends here.
void ViewHandUpBase::UpdateAudioLevel(USERID uid, int volume)
{
    if (IsStudent() && m_studentList) {
        m_studentList->UpdateVolume(uid, volume);
    }
}

void ViewHandUpBase::LeaveMicOnTeacherLeave()
{
    // The button exists only for students, and its state comes from the last list received. If
    // that had this member on the microphone, the slot sets the hand down and reports it with an
    // empty name.
    if (m_handButton && m_handButton->IsOnMic()) {
        OnStudentOnMicOffMicStateSlot(GetCurrentUserUID(), QString(), false);
    }
}
