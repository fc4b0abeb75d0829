// The classroom sink's restart record job.

#include "SinkRestartRecord.h"

#include "config/IniManager.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void SinkRestartRecord::Reset()
{
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->written = false;
}

void SinkRestartRecord::Save(const QString& courseJson)
{
    // Written once the entry's answer is handled, at its time-out or at the
    // leave: the client wrote the same record before it made the room, and
    // two locked replaces with their syncs took the cores from the entry.
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->pending = courseJson;
    m_record->saved = true;
}

void SinkRestartRecord::WritePending()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        Write(m_record, false);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        if (!m_record->saved || m_record->due || m_record->written) {
            return;
        }
        m_record->due = true;
    }
    // Made under the hand-over lock and taking it first: the event queue's
    // own hand-over goes through locks thread checkers do not see.
    [[maybe_unused]] thread_affinity::HandOver handOver;
    QMetaObject::invokeMethod(
        app,
        [record = m_record] {
            thread_affinity::HandOverSeen();
            Write(record, false);
        },
        Qt::QueuedConnection);
}

void SinkRestartRecord::WriteAtLeave()
{
    Write(m_record, true);
}

void SinkRestartRecord::Write(const std::shared_ptr<HandOff>& record, bool leaving)
{
    QString courseJson;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->due = false;
        const bool write = record->saved && !record->written;
        record->written = record->written || leaving;
        if (!write) {
            return;
        }
        record->saved = false;
        courseJson = std::move(record->pending);
        record->pending.clear();
    }
    IniManager::SetQZPConfigIniValue(QStringLiteral("RESTARTINFO"), QStringLiteral("enterclassjson"),
                                     QString());
    IniManager::SetQZPConfigIniValue(QStringLiteral("RESTARTINFO"), QStringLiteral("enterclassjson"),
                                     courseJson);
}
