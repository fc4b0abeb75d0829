#pragma once

#include "bus/BroadcastSignalManager.h"
#include "room_ui/QZUIRoomExport.h"

#include <QByteArray>
#include <cstddef>

class QObject;

// One bus callback a room model receives: the bus's getters of the signal
// text and of the slot text. The receiver declares a slot with the
// callback's method name and argument types.
struct BusSubscription
{
    QByteArray (BroadcastSignalManager::*signalText)() const = nullptr;
    QByteArray (BroadcastSignalManager::*slotText)() const = nullptr;
};

// The row of one callback of an interface, named as the bus names it:
// BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom).
#define BUS_ROW(Interface, Method)                                                                           \
    BusSubscription                                                                                          \
    {                                                                                                        \
        &BroadcastSignalManager::get_##Interface##_##Method##_signal_name,                                   \
            &BroadcastSignalManager::get_##Interface##_##Method##_slot_name                                  \
    }

enum class BusConnection : int
{
    Connect = 1,
    Disconnect = 2,
};

// Makes or removes every connection of the table, in table order, between
// the bus and the receiver. A row that fails is logged by the bus and the
// next row goes on; nothing is returned. Each model base keeps its table
// and calls this from its RegisterBroadcastSignal.
//
// Threads: GUI thread (the receivers live there); bus signals raised on
// other threads then reach the slots queued on the GUI thread.
QZUIROOM_API void RegisterBusSubscriptions(QObject* receiver, const BusSubscription* rows, std::size_t count,
                                           BusConnection how);

template <std::size_t N>
void RegisterBusSubscriptions(QObject* receiver, const BusSubscription (&rows)[N], BusConnection how)
{
    RegisterBusSubscriptions(receiver, rows, N, how);
}
