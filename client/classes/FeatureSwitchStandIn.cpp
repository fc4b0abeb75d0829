/*
 * Keeps extra request values in a map behind a mutex and refuses switch lookups from a pool
 * thread; the stored values play no part in the answer.
 */
#include "classes/FeatureSwitchStandIn.h"

#include "log/LogManager.h"

#include <QMutexLocker>
#include <QThreadPool>

FeatureSwitchStandIn* FeatureSwitchStandIn::instance()
{
    static FeatureSwitchStandIn config;
    return &config;
}

void FeatureSwitchStandIn::addPostKeyAndValue(const QString& key, const QVariant& value)
{
    QMutexLocker guard(&m_lock);
    m_postValues.insert(key, value);
}

QVariant FeatureSwitchStandIn::PostValue(const QString& key) const
{
    QMutexLocker guard(&m_lock);
    return m_postValues.value(key);
}

void FeatureSwitchStandIn::requireConfig(const QStringList& keys, Answer answer)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("no feature-switch service in this build: %1 not ok").arg(keys.join(',')));
    if (!answer) {
        return;
    }
    // May run after requireConfig has returned, so whatever the callback captures has to outlive
    // the call.
    QThreadPool::globalInstance()->start([answer]() { answer(false, {}); });
}
