/*
 * Walks a table of signal and slot name getters and connects or disconnects one receiver on the
 * broadcast bus for each usable row.
 */
#include "room_ui/BusSubscriptions.h"

void RegisterBusSubscriptions(QObject* receiver, const BusSubscription* rows, std::size_t count,
                              BusConnection how)
{
    if (!receiver || !rows) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const BusSubscription& row = rows[i];
        // A row lacking either getter is passed over and the rest still run.
        if (!row.signalText || !row.slotText) {
            continue;
        }
        BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
        const QByteArray slot = (bus->*row.slotText)();
        const QByteArray signal = (bus->*row.signalText)();
        if (how == BusConnection::Connect) {
            bus->ConnectSignalSlot(signal, receiver, slot);
        } else {
            bus->DisconnectSignalSlot(signal, receiver, slot);
        }
    }
}
