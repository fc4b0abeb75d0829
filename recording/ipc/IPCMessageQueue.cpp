/*
 * Holds messages in two independent stores: a bounded first-in, first-out list for the time
 * without a link, and a cache for replay to a restarted tool. Putting a message in one does not
 * put it in the other, so the caller decides on both. Replay only reads the cache and can be
 * repeated.
 */
#include "ipc/IPCMessageQueue.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QJsonDocument>
#include <QJsonObject>

void IPCMessageQueue::keepPending(const std::shared_ptr<IIPCMessage>& message)
{
    m_pending_msgs.append(message);
    while (m_pending_msgs.size() > kMaxPendingMessages) {
        const std::shared_ptr<IIPCMessage> dropped = m_pending_msgs.takeFirst();
        QZ_LOG(
            LogLevel::Warning,
            QStringLiteral("pending list full, oldest message of type %1 dropped.").arg(dropped->getType()));
    }
}

void IPCMessageQueue::cache(const std::shared_ptr<IIPCMessage>& message)
{
    const int cacheType = message->getCacheType();
    if (cacheType != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ipc msg cache type is : %1").arg(cacheType));
    }
    switch (cacheType) {
    case 1: {
        const QString key = QStringLiteral("action_type");
        const QString data = message->getData();
        for (auto& cached : m_keyed_cache_msgs) {
            const QString cachedData = cached->getData();
            // The plain text search comes first so that JSON is parsed only when both messages
            // mention the key.
            if (data.contains(key) && cachedData.contains(key)) {
                const QJsonValue a = jsontext::Parse(cachedData.toUtf8()).object().value(key);
                const QJsonValue b = jsontext::Parse(data.toUtf8()).object().value(key);
                if (a == b) {
                    // Replacing in place keeps the entry's position, so replay follows the order
                    // in which the keys first came.
                    cached = message;
                    return;
                }
            } else if (message->getType() == ipcmsg::kLoadUrl && cached->getType() == ipcmsg::kLoadUrl) {
                cached = message;
                return;
            }
        }
        m_keyed_cache_msgs.append(message);
        break;
    }
    case 2:
        m_cache_msgs.append(message);
        break;
    case 3:
        // The list is shared with type 2, so those messages go too: A and B of type 2, then C of
        // type 3, leave C alone.
        m_cache_msgs.clear();
        m_cache_msgs.append(message);
        break;
    default:
        break;
    }
}

void IPCMessageQueue::forEachCached(const std::function<void(const IIPCMessage&)>& send) const
{
    for (const auto& message : m_keyed_cache_msgs) {
        send(*message);
    }
    for (const auto& message : m_cache_msgs) {
        send(*message);
    }
}
