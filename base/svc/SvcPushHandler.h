#pragma once

#include "utils/KVDict.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <set>

class IPushMsgMgr;
struct PushCommonUserMsgNotify_S2C;
struct PushMsgItem;

namespace svc {

// A parsed normal push; id 0 means none.
struct NormalPushInfo
{
    quint64 pushId = 0;
    QString title;
    QString summary;
    QString url;
};

// Handles the push batches of the signalling service for the façade's sink:
// acknowledges every message, asks for the next batch while more wait,
// parses each message by its type, drops repeats, raises the push signals
// of the bus and writes one real-time log record per message raised.
//
// Threads: one thread, the one the library dispatches its callbacks on;
// no lock.
class SvcPushHandler
{
public:
    // Where the real-time log records go (name, record); the real-time log
    // channel unless replaced.
    using RecordSink = std::function<void(const char* name, const KVDict& record)>;
    // The interface language type; the configuration's unless replaced.
    using LangSource = std::function<int()>;

    // Message types of a batch; any other type is only acknowledged.
    static constexpr int kNormal = 1;
    static constexpr int kCourse = 2;
    static constexpr int kNotice = 4;
    // The acknowledgement carries its id count in 8 bits.
    static constexpr int kMaxIdsPerAck = 255;
    // Payloads are small JSON objects; anything larger is refused.
    static constexpr int kMaxPayloadChars = 64 * 1024;

    SvcPushHandler();
    SvcPushHandler(RecordSink records, LangSource lang);

    void HandleBatch(const PushCommonUserMsgNotify_S2C& batch, IPushMsgMgr* pushMgr);
    // Forgets what was shown, the pending once-message and the last course
    // push, so the next user sees their own messages.
    void Clear();

    const NormalPushInfo& PendingOnce() const { return m_pendingOnce; }

private:
    void OnNormalPushMessage(const QString& payload);
    void OnCoursePushMessage(const QString& payload);
    void OnNoticePushMessage(const QString& payload);
    void OnOncePushMessage(const NormalPushInfo& info);
    void SendRecord(const char* name, const char* pushType, quint64 id, const QString& title,
                    const QString& content, const QString& link);

    RecordSink m_records;
    LangSource m_lang;
    std::set<quint64> m_shownPushIds;
    NormalPushInfo m_pendingOnce;
    QString m_lastCoursePush;
};

} // namespace svc
