#pragma once

#include "ping/ClassEventLog.h"

#include <mutex>
#include <vector>

// Stands in for the signalling façade's event log: keeps every record.
class StrategyRecordingEventLog : public IClassEventLog
{
public:
    struct Entry
    {
        int event = 0;
        int action = 0;
        quint64 operatorUid = 0;
        quint64 targetUid = 0;
        quint64 courseId = 0;
        int courseStyle = 0;
        int module = 0;
        int status = 0;
        QString reserved;
        bool hasFieldsCallback = false;
    };

    explicit StrategyRecordingEventLog(quint64 uid) : m_uid(uid) {}

    quint64 GetCurrentUserUID() const override { return m_uid; }
    void InsertLog(int event, int action, quint64 operatorUid, quint64 targetUid, quint64 courseId,
                   int courseStyle, int module, int status, const QString& reserved,
                   const std::function<void(QJsonObject&)>& addFields) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(Entry{event, action, operatorUid, targetUid, courseId, courseStyle, module,
                                  status, reserved, bool(addFields)});
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

private:
    quint64 m_uid = 0;
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
