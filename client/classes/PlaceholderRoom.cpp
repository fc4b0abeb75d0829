/*
 * Runs a simple class window with two video tiles on top of the room service. InitController
 * builds the window, works out who the other member is, connects the bus signals and enters the
 * room. Bus events then start the camera and point the other member's video at the remote tile.
 * Leave and the window's close button both end in CloseRoom, which announces the closing and
 * leaves the teardown to Finish on a later event loop turn. The handlers check m_room, which is
 * null without a user and again after Finish.
 */
#include "classes/PlaceholderRoom.h"

#include "bus/BroadcastSignalManager.h"
#include "classes/VideoTile.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace {

constexpr unsigned kStudentUidKey = 30001;
constexpr unsigned kTeacherUidKey = 30002;

// Closing the window asks the room to close instead.
class RoomWindow : public QWidget
{
public:
    explicit RoomWindow(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}
    // Has to come before close() in Finish; otherwise the close event would be ignored and sent
    // back to CloseRoom, and the window would stay open.
    void AllowClose() { m_allowClose = true; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_allowClose) {
            event->accept();
            return;
        }
        event->ignore();
        m_onClose();
    }

private:
    std::function<void()> m_onClose;
    bool m_allowClose = false;
};

} // namespace

IRoomController* PlaceholderRoom::CreateController(int classIndex)
{
    return new PlaceholderRoom(classIndex);
}

void PlaceholderRoom::DestroyController(IRoomController* controller)
{
    // Called inside the controller's own signal: deleted once it returned.
    if (controller != nullptr) {
        controller->deleteLater();
    }
}

PlaceholderRoom::PlaceholderRoom(int classIndex) : ClientRoomController(classIndex) {}

PlaceholderRoom::~PlaceholderRoom()
{
    // Finish resets m_room, so this runs only when the controller is destroyed without having gone
    // through it.
    if (m_room) {
        m_room->UninitQZRoom();
    }
    if (m_window) {
        // The registered widget is cleared only if it is still this window, so a window registered
        // later by someone else is kept.
        if (DataProvider::GetInstance()->GetRoomWidget() == m_window) {
            DataProvider::GetInstance()->SetRoomWidget(nullptr);
        }
        delete m_window;
    }
}

bool PlaceholderRoom::InitController(const IQZCourse* course, const IQZUser* user, QWidget* /*mainWidget*/,
                                     IServiceCourseMgr* /*courseMgr*/)
{
    // Refused before anything is built, so a failed call leaves no window and no registration
    // behind.
    if (course == nullptr) {
        return false;
    }
    auto* window = new RoomWindow([this]() { CloseRoom(); });
    m_window = window;
    window->setObjectName(QStringLiteral("PlaceholderRoomWindow"));
    window->setWindowTitle(course->GetCourseName());
    auto* layout = new QVBoxLayout(window);
    auto* name = new QLabel(course->GetCourseName(), window);
    name->setObjectName(QStringLiteral("courseName"));
    layout->addWidget(name);
    auto* id = new QLabel(QStringLiteral("%1").arg(course->GetId()), window);
    id->setObjectName(QStringLiteral("courseId"));
    layout->addWidget(id);
    auto* members = new QLabel(QStringLiteral("%1 / %2")
                                   .arg(course->GetInt64Value(kTeacherUidKey))
                                   .arg(course->GetInt64Value(kStudentUidKey)),
                               window);
    members->setObjectName(QStringLiteral("members"));
    layout->addWidget(members);
    const quint64 teacher = static_cast<quint64>(course->GetInt64Value(kTeacherUidKey));
    const quint64 student = static_cast<quint64>(course->GetInt64Value(kStudentUidKey));
    m_ownUid = user != nullptr ? user->GetUID() : 0;
    // The other member of a one-to-one class; in other classes the first
    // member who enters.
    m_otherUid = m_ownUid == teacher ? student : m_ownUid == student ? teacher : 0;
    auto* tiles = new QHBoxLayout;
    m_remoteTile = new VideoTile(QString(), window);
    m_remoteTile->setObjectName(QStringLiteral("remoteVideo"));
    // The uid stands in as the name until the member enters and brings a nickname.
    m_remoteTile->SetMember(m_otherUid, m_otherUid != 0 ? QString::number(m_otherUid) : QString());
    tiles->addWidget(m_remoteTile, 2);
    m_localTile = new VideoTile(user != nullptr ? user->GetNickName() : QString(), window);
    m_localTile->setObjectName(QStringLiteral("localVideo"));
    m_localTile->SetMember(m_ownUid, user != nullptr ? user->GetNickName() : QString());
    tiles->addWidget(m_localTile, 1);
    layout->addLayout(tiles);
    m_mediaState = new QLabel(tr("#PLACEHOLDER_ROOM_ENGINE_WAIT"), window);
    m_mediaState->setObjectName(QStringLiteral("mediaState"));
    layout->addWidget(m_mediaState);
    auto* leave = new QPushButton(tr("#PLACEHOLDER_ROOM_LEAVE"), window);
    leave->setObjectName(QStringLiteral("leave"));
    layout->addWidget(leave);
    connect(leave, &QPushButton::clicked, this, &PlaceholderRoom::CloseRoom);
    DataProvider::GetInstance()->SetRoomWidget(window);

    // Without a user the window still opens, but no room is created or entered.
    if (user != nullptr) {
        // The signals are connected before the room is entered, so members or an engine announced
        // during entry are not missed.
        ConnectRoomSignals();
        m_room.reset(CreateServiceQZRoom());
        m_room->InitQZRoom(user, course, &m_roomDefault);
        m_room->SetPreviewWnd(m_ownUid, m_localTile->WindowId());
        if (m_otherUid != 0) {
            // Waits in the room service until an engine is in.
            m_room->SubscribeVideo(m_otherUid, m_remoteTile->WindowId(), true);
        }
        m_room->EnterQZRoom();
    }
    window->show();
    return true;
}

VideoTile* PlaceholderRoom::RemoteTile() const
{
    return m_remoteTile.data();
}

VideoTile* PlaceholderRoom::LocalTile() const
{
    return m_localTile.data();
}

void PlaceholderRoom::ConnectRoomSignals()
{
    auto* bus = BroadcastSignalManager::GetInstance();
    // With this as the context object, the connections to the shared bus end when the controller
    // is destroyed.
    connect(
        bus, &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnAVSDKSwitched, this,
        [this](ESDKSwitchMode, EAVSDKType engine, unsigned long code) { OnEngineSwitched(engine, code); });
    auto entered = [this](QSharedPointer<IQZRemoteUser> member) {
        if (member) {
            OnMemberEntered(member->GetUID(), member->GetNickName());
        }
    };
    auto left = [this](QSharedPointer<IQZRemoteUser> member) {
        if (member) {
            OnMemberLeft(member->GetUID());
        }
    };
    connect(bus, &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this, entered);
    connect(bus, &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this,
            entered);
    connect(bus, &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom, this, left);
    connect(bus, &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom, this, left);
}

void PlaceholderRoom::OnEngineSwitched(int engine, unsigned long code)
{
    // An engine result can still arrive between CloseRoom and Finish; it must not start the camera
    // in a room that is being left.
    if (!m_room || m_closing.isValid()) {
        return;
    }
    if (code != 0) {
        m_engineIn = false;
        // The signed cast makes large codes readable as negative numbers: where long has 32 bits,
        // 4294967295 is shown as -1.
        const QString text = tr("#PLACEHOLDER_ROOM_ENGINE_FAILED").arg(engine).arg(static_cast<long>(code));
        QZ_LOG(LogLevel::Error,
               QStringLiteral("placeholder room %1: engine %2 did not enter the class, code %3")
                   .arg(GetClassIndex())
                   .arg(engine)
                   .arg(static_cast<long>(code)));
        m_mediaState->setText(text);
        return;
    }
    m_engineIn = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("placeholder room %1: engine %2 entered; camera on window 0x%3")
                               .arg(GetClassIndex())
                               .arg(engine)
                               .arg(m_localTile->WindowId(), 0, 16));
    m_mediaState->setText(tr("#PLACEHOLDER_ROOM_ENGINE_IN").arg(engine));
    // Repeated after every successful switch, so the engine now in use is told about the camera
    // and the remote window as well.
    m_room->StartVideo(true);
    if (m_otherUid != 0) {
        m_room->SubscribeVideo(m_otherUid, m_remoteTile->WindowId(), true);
    }
}

void PlaceholderRoom::OnMemberEntered(quint64 uid, const QString& name)
{
    if (!m_room || uid == m_ownUid || uid == 0) {
        return;
    }
    // The course may name a member without the role byte the room's
    // members carry.
    constexpr quint64 kRelIdMask = 0x00FFFFFFFFFFFFFFULL;
    // Only the low 56 bits are compared: 0x0100000000000005 and 0x0200000000000005 count as the
    // same member. The room's full uid then replaces the course's, so the subscription below and
    // OnMemberLeft use the form the room reports. If the place was open, the first member to enter
    // takes it, and others are ignored from then on.
    if (m_otherUid == 0 || (uid & kRelIdMask) == (m_otherUid & kRelIdMask)) {
        m_otherUid = uid;
    }
    if (uid != m_otherUid) {
        return;
    }
    m_remoteTile->SetMember(uid, name);
    QZ_LOG(LogLevel::Info, QStringLiteral("placeholder room %1: member %2 in, video to window 0x%3")
                               .arg(GetClassIndex())
                               .arg(uid)
                               .arg(m_remoteTile->WindowId(), 0, 16));
    m_room->SubscribeVideo(uid, m_remoteTile->WindowId(), true);
}

void PlaceholderRoom::OnMemberLeft(quint64 uid)
{
    // m_otherUid is kept, so the same member can come back to the remote tile while a different
    // one is still turned away.
    if (m_room && uid != 0 && uid == m_otherUid) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("placeholder room %1: member %2 left").arg(GetClassIndex()).arg(uid));
    }
}

void PlaceholderRoom::CloseRoom()
{
    // The running timer also marks the room as closing, so a second click on Leave or on the close
    // button does nothing.
    if (m_closing.isValid()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("placeholder room %1 closing").arg(GetClassIndex()));
    // Started before the signal, so a receiver that calls CloseRoom again returns at once, and
    // GetCloseTime already gives 0 instead of -1.
    m_closing.start();
    emit BeginCloseRoomSignal();
    // The main program destroys the controller inside the finish signal, so
    // it comes after the caller of CloseRoom has returned.
    QTimer::singleShot(0, this, &PlaceholderRoom::Finish);
}

void PlaceholderRoom::Finish()
{
    if (m_room) {
        // The room is left before it is uninitialised, and the reset keeps the destructor from
        // uninitialising it a second time.
        m_room->LeaveQZRoom();
        m_room->UninitQZRoom();
        m_room.reset();
    }
    if (m_window) {
        if (DataProvider::GetInstance()->GetRoomWidget() == m_window) {
            DataProvider::GetInstance()->SetRoomWidget(nullptr);
        }
        // The cast relies on InitController having stored a RoomWindow here. close() only hides
        // the window; the destructor deletes it.
        static_cast<RoomWindow*>(m_window.data())->AllowClose();
        m_window->close();
    }
    // Kept as the last statement because the receiver may give up the controller here.
    // DestroyController uses deleteLater, so the object still exists while this call returns.
    emit DestroyRoomControllerSignal(this);
}

qint64 PlaceholderRoom::GetCloseTime()
{
    // Whole seconds since closing began, rounded down: 2999 ms gives 2. Before that the result is
    // -1.
    return m_closing.isValid() ? m_closing.elapsed() / 1000 : -1;
}
