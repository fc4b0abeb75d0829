/*
 * Keeps one process-wide map of posted values behind a mutex and answers each switch request with
 * a refusal.
 */
#include "classes/QZVaultorConfig.h"

#include "log/LogManager.h"

#include <QMutexLocker>
#include <QThreadPool>

QZVaultorConfig* QZVaultorConfig::instance()
{
    static QZVaultorConfig config;
    return &config;
}

void QZVaultorConfig::addPostKeyAndValue(const QString& key, const QVariant& value)
{
    QMutexLocker guard(&m_lock);
    m_postValues.insert(key, value);
}

QVariant QZVaultorConfig::PostValue(const QString& key) const
{
    QMutexLocker guard(&m_lock);
    return m_postValues.value(key);
}

void QZVaultorConfig::requireConfig(const QStringList& keys, Answer answer)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("no feature-switch service in this build: %1 not ok").arg(keys.join(',')));
    if (!answer) {
        return;
    }
    // The answer runs on a pool thread, perhaps before requireConfig has returned, so a callback
    // that touches widgets must first get back to the GUI thread.
    QThreadPool::globalInstance()->start([answer]() { answer(false, {}); });
}
