/*
 * Works through push batches in order: each distinct message is noted for acknowledgement, then
 * parsed by type and, if it qualifies, raised on the bus and recorded. A normal push is either
 * shown at once or parked as the pending once-message, of which the one with the highest id is
 * raised after the last batch. The shown ids, the pending message and the last course payload
 * outlive a batch, so repeats are recognised across batches until Clear. Acknowledgements go out
 * after the messages were handled and before the next batch is requested.
 */
#include "svc/SvcPushHandler.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "imora/PushMgr.h"
#include "log/LogManager.h"
#include "report/RealLogModel.h"
#include "svc/SvcBus.h"

#include "json/JsonHelper.h"
#include <QSharedPointer>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace svc {
namespace {

// The bus carries push ids as unsigned long in their low 32 bits.
unsigned long BusPushId(quint64 pushId)
{
    // The mask gives the same result whether unsigned long has 32 or 64 bits: id 0x100000001 goes
    // out as 1. Duplicate checks and log records use the full 64-bit id instead.
    return static_cast<unsigned long>(pushId & 0xFFFFFFFFULL);
}

bool ParseObject(const QString& payload, QJsonObject& out)
{
    return JsonHelper::ParseJson(payload.toUtf8(), out);
}

} // namespace

// The singletons are looked up inside the lambdas, at each call and not at construction, so a
// language change takes effect with the next push.
SvcPushHandler::SvcPushHandler()
    : SvcPushHandler(
          [](const char* name, const KVDict& record) {
              RealLogModel::GetInstance()->SendRTLog(name, "svc.push", record, false);
          },
          [] { return static_cast<int>(ConfigManager::GetInstance()->GetLangType()); })
{
}

// Either function may be empty: without a sink no records are written, and without a language
// source the "cn" texts are used.
SvcPushHandler::SvcPushHandler(RecordSink records, LangSource lang)
    : m_records(std::move(records)), m_lang(std::move(lang))
{
}

void SvcPushHandler::Clear()
{
    m_shownPushIds.clear();
    m_pendingOnce = NormalPushInfo();
    m_lastCoursePush.clear();
}

void SvcPushHandler::HandleBatch(const PushCommonUserMsgNotify_S2C& batch, IPushMsgMgr* pushMgr)
{
    QZ_LOG_FN("SVCServer::OnPushCommonUserMsgNotify", LogLevel::Plain,
              QStringLiteral("CPushMsgManger::OnPushCommonUserMsgNotify [has more msg: %1,  "
                             "msg num: %2] ")
                  .arg(batch.moreMessages)
                  .arg(batch.msgCount));
    std::vector<int64_t> ids;
    ids.reserve(batch.items.size());
    std::unordered_set<int64_t> seen;
    for (const PushMsgItem& item : batch.items) {
        // A message the batch repeats is acknowledged and handled once.
        if (!seen.insert(item.msgId).second) {
            QZ_LOG_FN("SVCServer::OnPushCommonUserMsgNotify", LogLevel::Warning,
                      QStringLiteral("push id %1 repeated in the batch, handled once")
                          .arg(static_cast<quint64>(item.msgId)));
            continue;
        }
        // The id is noted before the type and size checks, so messages of unknown type or with
        // refused payloads are acknowledged as well.
        ids.push_back(item.msgId);
        if (item.msgType != kNormal && item.msgType != kCourse && item.msgType != kNotice) {
            continue;
        }
        // The size is checked before the conversion to QString and counts wide characters: 65536
        // pass, 65537 are refused.
        if (item.content.size() > static_cast<size_t>(kMaxPayloadChars)) {
            QZ_LOG_FN("SVCServer::OnPushCommonUserMsgNotify", LogLevel::Error,
                      QStringLiteral("push id %1: payload of %2 characters refused")
                          .arg(static_cast<quint64>(item.msgId))
                          .arg(item.content.size()));
            continue;
        }
        const QString payload = QString::fromStdWString(item.content);
        switch (item.msgType) {
        case kNormal:
            OnNormalPushMessage(payload);
            break;
        case kCourse:
            OnCoursePushMessage(payload);
            break;
        default:
            OnNoticePushMessage(payload);
            break;
        }
    }

    // Without a manager the messages above are still handled; just the acknowledgement and the
    // request for more are left out.
    if (pushMgr != nullptr) {
        // One acknowledgement per 255 ids (an empty batch is acknowledged too).
        size_t at = 0;
        // The test comes last so that an empty batch still sends one acknowledgement, with count
        // 0. 600 ids go out as 255, 255 and 90; exactly 510 go out as two full ones with no empty
        // one after them.
        do {
            const size_t end = std::min(ids.size(), at + static_cast<size_t>(kMaxIdsPerAck));
            PushCommonUserMsgAck_C2S ack;
            ack.msgIds.assign(ids.begin() + static_cast<std::ptrdiff_t>(at),
                              ids.begin() + static_cast<std::ptrdiff_t>(end));
            // The cast loses nothing, since a slice holds at most 255 ids.
            ack.idCount = static_cast<uint8_t>(ack.msgIds.size());
            pushMgr->ResPushCommUserMsg(&ack);
            at = end;
        } while (at < ids.size());
        if (batch.moreMessages != 0) {
            pushMgr->ReqPushCommUserMsg();
        }
    }

    // While more batches wait, the pending message stays, because a later batch may bring a higher
    // id. If once-messages 5 and 9 come in one batch and 7 in the last, 9 alone is raised.
    if (batch.moreMessages == 0 && m_pendingOnce.pushId != 0) {
        // The copy is needed because the member is reset before the message is raised; after the
        // reset, id 0 marks the slot as free for the next round.
        const NormalPushInfo once = m_pendingOnce;
        m_pendingOnce = NormalPushInfo();
        OnOncePushMessage(once);
    }
}

void SvcPushHandler::OnNormalPushMessage(const QString& payload)
{
    QJsonObject root;
    if (!ParseObject(payload, root)) {
        QZ_LOG_FN("SVCServer::OnNormalPushMessage", LogLevel::Plain,
                  QStringLiteral("ReadJsonFailed[%1]").arg(payload));
        return;
    }
    // Valid JSON with nothing in it is told apart from unreadable text, which was logged above.
    if (root.isEmpty()) {
        QZ_LOG_FN("SVCServer::OnNormalPushMessage", LogLevel::Info, QStringLiteral("Not Object Node Type"));
        return;
    }
    QString device;
    // A push without a device is meant for all and passes. A device text must contain "win" in
    // lower case; "android", for example, ends here.
    if (root.contains(QStringLiteral("device")) &&
        JsonHelper::GetValue(root, QStringLiteral("device"), device) &&
        !device.contains(QStringLiteral("win"))) {
        QZ_LOG_FN("SVCServer::OnNormalPushMessage", LogLevel::Plain,
                  QStringLiteral("NotMatchedDevice[%1]").arg(device));
        return;
    }
    qint32 display = 0;
    if (!JsonHelper::GetValue(root, QStringLiteral("display"), display)) {
        QZ_LOG_FN("SVCServer::OnNormalPushMessage", LogLevel::Info, QStringLiteral("Parse 'dispaly' Failed"));
        return;
    }
    QJsonValue message;
    quint64 pushId = 0;
    // Both are required before anything is shown: the id drives the duplicate checks, and the
    // message holds the texts.
    if (!JsonHelper::FindValue(root, QStringLiteral("message"), message) ||
        !JsonHelper::GetValue(root, QStringLiteral("pushId"), pushId)) {
        QZ_LOG_FN("SVCServer::OnNormalPushMessage", LogLevel::Info,
                  QStringLiteral("Parse 'message'&'pushId' Failed"));
        return;
    }

    NormalPushInfo info;
    info.pushId = pushId;
    // A message that is not an object does not stop the push; it goes on with empty texts. The
    // results of the reads below are not checked either, so a missing title or link does not hold
    // it back.
    if (message.isObject()) {
        const QJsonObject body = message.toObject();
        // Language type 2 selects the "en" keys; other values fall back to the "cn" keys.
        const bool english = m_lang && m_lang() == 2;
        JsonHelper::GetValue(body, english ? QStringLiteral("enTitle") : QStringLiteral("cnTitle"),
                             info.title);
        JsonHelper::GetValue(body, english ? QStringLiteral("enSummary") : QStringLiteral("cnSummary"),
                             info.summary);
        JsonHelper::GetValue(body, QStringLiteral("url"), info.url);
    }

    // 1 shows the push now and 2 parks it until the last batch. Other values drop it without a log
    // line, though HandleBatch still acknowledges it.
    if (display == 1) {
        // The insert both tests and remembers the id, so the same push in a later batch is neither
        // raised nor recorded again until Clear.
        if (!m_shownPushIds.insert(info.pushId).second) {
            return;
        }
        svc::RaiseOnBus([=]() {
            emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnNormalPushMessage(
                BusPushId(info.pushId), info.title, info.summary, info.url);
        });
        SendRecord("svc_push_normal", "normal", info.pushId, info.title, info.summary, info.url);
    } else if (display == 2) {
        // Strictly greater keeps the earlier message on equal ids, and a push with id 0 never gets
        // in, because 0 stands for an empty slot.
        if (info.pushId > m_pendingOnce.pushId) {
            m_pendingOnce = info;
        }
    }
}

void SvcPushHandler::OnOncePushMessage(const NormalPushInfo& info)
{
    svc::RaiseOnBus([=]() {
        emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnOncePushMessage(
            BusPushId(info.pushId), info.title, info.summary, info.url);
    });
    SendRecord("svc_push_message", "once", info.pushId, info.title, info.summary, info.url);
}

void SvcPushHandler::OnCoursePushMessage(const QString& payload)
{
    QJsonObject root;
    if (!ParseObject(payload, root)) {
        QZ_LOG_FN("SVCServer::OnCoursePushMessage", LogLevel::Plain,
                  QStringLiteral("Read Json Failed[%1]").arg(payload));
        return;
    }
    // Shared because the lambda captures by value: its copy of the pointer keeps the object alive
    // after this function returns, and the receivers get the same object.
    QSharedPointer<PushNotifyInfo> info(new PushNotifyInfo());
    auto parse = [&]() {
        qint32 type = 0;
        if (!JsonHelper::GetValue(root, QStringLiteral("type"), type)) {
            return false;
        }
        // Types 14 and 15 carry JSON inside JSON: "content" is a string that must be parsed again
        // to reach class_room_id, which lands in cid. The other course fields are not read for
        // them.
        if (type == 14 || type == 15) {
            QString content;
            QJsonObject inner;
            if (!JsonHelper::GetValue(root, QStringLiteral("content"), content) ||
                !JsonHelper::ParseJson(content.toUtf8(), inner) ||
                !JsonHelper::GetValue(inner, QStringLiteral("class_room_id"), info->cid)) {
                return false;
            }
        } else {
            qint32 tool = 0;
            // The chain stops at the first field that cannot be read, and one such field drops the
            // whole push; nothing half filled reaches the bus.
            if (!JsonHelper::GetValue(root, QStringLiteral("course_tool"), tool) ||
                !JsonHelper::GetValue(root, QStringLiteral("uid"), info->uid) ||
                !JsonHelper::GetValue(root, QStringLiteral("cid"), info->cid) ||
                !JsonHelper::GetValue(root, QStringLiteral("tid"), info->tid) ||
                !JsonHelper::GetValue(root, QStringLiteral("beg_tm"), info->beg_tm) ||
                !JsonHelper::GetValue(root, QStringLiteral("course_name"), info->course_name) ||
                !JsonHelper::GetValue(root, QStringLiteral("other"), info->other)) {
                return false;
            }
            info->course_tool = tool;
        }
        info->type = type;
        return true;
    };
    if (!parse()) {
        QZ_LOG_FN("SVCServer::OnCoursePushMessage", LogLevel::Plain,
                  QStringLiteral("OnCoursePushMessage()::ParseJsonFailed[%1]").arg(payload));
        return;
    }

    // Exact comparison: payloads that differ in letter case carry different
    // texts (names, links) and are different messages.
    if (payload != m_lastCoursePush) {
        // Just the latest payload is remembered, so A, A is raised once, while A, B, A is raised
        // three times. It is stored after parsing succeeded, so an unreadable payload does not
        // displace it.
        m_lastCoursePush = payload;
        svc::RaiseOnBus([=]() {
            emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnCoursePushMessage(
                static_cast<unsigned long>(static_cast<quint32>(info->type)), payload, info);
        });
    } else {
        QZ_LOG_FN("SVCServer::OnCoursePushMessage", LogLevel::Info,
                  QStringLiteral("receive same message, ignore"));
    }
    // A course push has no push id here, so its type fills the id field and the raw payload the
    // content. Going through quint32 keeps a negative type from widening to a huge 64-bit value:
    // -1 is recorded as 4294967295.
    SendRecord("svc_push_course", "course", static_cast<quint32>(info->type), QString(), payload, QString());
}

// The type is the one field needed; the payload is passed on unparsed for the receivers to read.
// Nothing is remembered between calls, so the same notice under a new message id is raised again.
void SvcPushHandler::OnNoticePushMessage(const QString& payload)
{
    QJsonObject root;
    if (!ParseObject(payload, root)) {
        QZ_LOG_FN("SVCServer::OnNoticePushMessage", LogLevel::Plain,
                  QStringLiteral("Read Json Failed[%1]").arg(payload));
        return;
    }
    qint32 type = 0;
    if (!JsonHelper::GetValue(root, QStringLiteral("type"), type)) {
        QZ_LOG_FN("SVCServer::OnNoticePushMessage", LogLevel::Plain,
                  QStringLiteral("OnNoticePushMessage()::ParseJsonFailed[%1]").arg(payload));
        return;
    }
    svc::RaiseOnBus([=]() {
        emit BroadcastSignalManager::GetInstance()->signal_IServicePushMsgCallback_OnNoticePushMessage(
            static_cast<unsigned long>(static_cast<quint32>(type)), payload);
    });
    SendRecord("svc_push_course", "notice", static_cast<quint32>(type), QString(), payload, QString());
}

void SvcPushHandler::SendRecord(const char* name, const char* pushType, quint64 id, const QString& title,
                                const QString& content, const QString& link)
{
    // Calling an empty std::function throws, so a handler without a sink leaves here.
    if (!m_records) {
        return;
    }
    KVDict record;
    record.Append("pushtype", pushType);
    record.Append("id", id);
    record.Append("title", title);
    record.Append("content", content);
    record.Append("link", link);
    m_records(name, record);
}

} // namespace svc
