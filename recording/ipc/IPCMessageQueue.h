#pragma once

// What the engine keeps of its messages: those waiting for the link (the
// oldest dropped beyond a bound), and those the tool must hear again after
// a restart, by each message's cache type: 1 the latest per "action_type"
// (or per URL load), 2 every one, 3 only the latest.
//
// Threads: the engine's thread.

#include "ipc/IIPCMessage.h"

#include <QList>
#include <functional>
#include <memory>

class IPCMessageQueue
{
public:
    // The most messages kept while nothing can be sent; the oldest goes.
    static constexpr int kMaxPendingMessages = 256;

    void keepPending(const std::shared_ptr<IIPCMessage>& message);
    bool hasPending() const { return !m_pending_msgs.isEmpty(); }
    int pendingCount() const { return m_pending_msgs.size(); }
    std::shared_ptr<IIPCMessage> takePending() { return m_pending_msgs.takeFirst(); }

    void cache(const std::shared_ptr<IIPCMessage>& message);
    // The cached messages in the order they are sent again: keyed first.
    void forEachCached(const std::function<void(const IIPCMessage&)>& send) const;

private:
    QList<std::shared_ptr<IIPCMessage>> m_pending_msgs;
    QList<std::shared_ptr<IIPCMessage>> m_keyed_cache_msgs;
    QList<std::shared_ptr<IIPCMessage>> m_cache_msgs;
};
