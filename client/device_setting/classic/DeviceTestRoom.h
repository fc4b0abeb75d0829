#pragma once

// The classic dialog's device test room: builds the room service's room for
// the made-up course, enters it (in test mode for a guided detection),
// leaves it, tells a leave it asked for from another room's, and ties the
// broadcast bus's room callbacks to the dialog's slots. What the dialog
// does with each callback stays the dialog's.
//
// Threads: GUI thread only (the bus queues the room's callbacks there).

#include <QSharedPointer>
#include <QString>
#include <atomic>
#include <functional>

class IServiceQZRoom;
class QObject;

class DeviceTestRoom
{
public:
    using Factory = std::function<QSharedPointer<IServiceQZRoom>()>;

    // factory empty: the room service's own room.
    explicit DeviceTestRoom(Factory factory);

    const QSharedPointer<IServiceQZRoom>& Room() const { return m_room; }
    explicit operator bool() const { return !m_room.isNull(); }
    int RoomsMade() const { return m_roomsMade; }

    // A new room replaces the last one, entered with the signed-in user
    // (none signed in: built, not entered).
    void Init(bool guided);
    // Asks the room to leave; its answer comes through OnLeaveQZRoom.
    void Leave();
    // True once for the first leave answer after Leave(); false (logged)
    // for a leave this dialog did not ask for or a repeated one.
    bool TakeLeave();
    void Release() { m_room.reset(); }

    // The close road: previews, wizards, test mode and automatic test off.
    void EndTests();
    // Both audio directions' and the cameras' lists, answered on the bus.
    void RequestDeviceLists();
    void StopWizards();
    // A guided detection's text to the detection service (message 21) and
    // the detection log record (message 200); nothing without a room.
    void SendToService(const QString& text);
    void SendDetectionLog(const QString& text);

    // The room callbacks of the bus to receiver's slots of the same names.
    static void ConnectBus(QObject* receiver, bool connectIt);

private:
    QSharedPointer<IServiceQZRoom> Make();

    Factory m_factory;
    QSharedPointer<IServiceQZRoom> m_room;
    std::atomic<bool> m_roomLeft{false};
    bool m_leaveRequested = false;
    int m_roomsMade = 0;
};
