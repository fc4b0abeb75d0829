#include "strategy/http_communicator.h"

#include "config/IniManager.h"
#include "http/HttpSettings.h"
#include "http/LateCurl.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "strategy/StrunaCommands.h"
#include "strategy/StrunaSettings.h"
#include "thread/ThreadAffinity.h"
#include "thread/ThreadManager.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <utility>

namespace {

size_t AppendTo(QByteArray syn_client_http_thread::requese_resposne_entry_context::*member, const char* bytes,
                size_t size, size_t count, void* entry)
{
    auto* e = static_cast<syn_client_http_thread::requese_resposne_entry_context*>(entry);
    if (!e) {
        return 0;
    }
    const size_t total = size * count;
    (e->*member).append(bytes, int(total));
    return total;
}

size_t WriteBodyCallback(char* bytes, size_t size, size_t count, void* entry)
{
    return AppendTo(&syn_client_http_thread::requese_resposne_entry_context::body, bytes, size, count, entry);
}

size_t WriteHeaderCallback(char* bytes, size_t size, size_t count, void* entry)
{
    return AppendTo(&syn_client_http_thread::requese_resposne_entry_context::headers, bytes, size, count,
                    entry);
}

qint64 IntegerOf(const QJsonValue& value)
{
    int64_t out = 0;
    if (value.isDouble() && StrunaJson::NumberToInt64(value.toDouble(), out)) {
        return out;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- poll thread

syn_client_http_thread::~syn_client_http_thread()
{
    ReleaseCurrentHandle();
}

bool syn_client_http_thread::StartPolling()
{
    if (!isRunning()) {
        m_stopRequested = false;
        start(QThread::InheritPriority);
    }
    return true;
}

void syn_client_http_thread::StopPolling()
{
    {
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_stopRequested = true;
    }
    m_pauseCondition.notify_all();
    WakeTransfer();
    wait();
}

void syn_client_http_thread::SetRetryDelays(int firstMs, int maxMs)
{
    m_firstRetryMs = std::max(1, firstMs);
    m_maxRetryMs = std::max(m_firstRetryMs.load(), maxMs);
}

bool syn_client_http_thread::PauseUnlessStopped(int delayMs)
{
    std::unique_lock<std::mutex> guard(m_pauseLock);
    m_pauseCondition.wait_for(guard, std::chrono::milliseconds(delayMs),
                              [this] { return m_stopRequested.load(); });
    return !m_stopRequested;
}

void syn_client_http_thread::BuildLongPollRequest()
{
    CURL* handle = curl_easy_init();
    if (!handle) {
        return;
    }
    m_url =
        StrunaSettings::NotifyBaseUrl() + QStringLiteral("/push/sub?topics=struna&since_time=%1&timeout=%2")
                                              .arg(m_sinceTime.load())
                                              .arg(kServerWaitSec);
    const QByteArray url = m_url.toUtf8();
    m_headerList = curl_slist_append(nullptr, "Content-type:application/json;charset=utf-8");
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_headerList);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caBundle = HttpSettings::CaBundlePath().toUtf8();
    if (!caBundle.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.constData());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBodyCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, WriteHeaderCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(m_timeoutMs));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 60L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 50L);
    m_currentHandle = handle;
}

std::shared_ptr<syn_client_http_thread::requese_resposne_entry_context>
syn_client_http_thread::AddRequestEntry(int64_t requestNumber)
{
    if (!m_currentHandle) {
        return nullptr;
    }
    auto entry = std::make_shared<requese_resposne_entry_context>();
    entry->owner = this;
    entry->requestNumber = requestNumber;
    entry->handle = m_currentHandle;
    m_entries[requestNumber] = entry;
    curl_easy_setopt(m_currentHandle, CURLOPT_WRITEDATA, entry.get());
    curl_easy_setopt(m_currentHandle, CURLOPT_HEADERDATA, entry.get());
    return entry;
}

void syn_client_http_thread::ReleaseCurrentHandle()
{
    if (m_currentHandle) {
        curl_easy_cleanup(m_currentHandle);
        m_currentHandle = nullptr;
    }
    if (m_headerList) {
        curl_slist_free_all(m_headerList);
        m_headerList = nullptr;
    }
}

QString syn_client_http_thread::FormatPollLog(const QByteArray& body, int code, const QString& url,
                                              const QString& requestTime)
{
    QString now;
    TimeUtils::GetInstance()->GetCurrentDataTimeString(now);
    return QStringLiteral("(%1):\nReqTime=%2, \nRespTime=%3, \ncode=%4,  \nurl=%5, \nreturndata=%6\n")
        .arg(QStringLiteral("struna_longpolling_flag"), requestTime, now, QString::number(code), url,
             QString::fromUtf8(body));
}

asyn_client_http_thread::~asyn_client_http_thread()
{
    StopPolling();
}

void asyn_client_http_thread::WakeTransfer()
{
    std::lock_guard<std::mutex> guard(m_multiLock);
    if (m_multiHandle) {
        curl_multi_wakeup(m_multiHandle);
    }
}

std::shared_ptr<syn_client_http_thread::requese_resposne_entry_context>
asyn_client_http_thread::TakeEntryByHandle(CURL* handle)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second && it->second->handle == handle) {
            auto entry = it->second;
            m_entries.erase(it);
            return entry;
        }
    }
    return nullptr;
}

int asyn_client_http_thread::WaitForSockets()
{
    // curl_multi_poll also waits when curl has no descriptor yet (name
    // resolution, connection set-up), where a select over empty sets would
    // return at once and spin.
    int ready = 0;
    return curl_multi_poll(m_multiHandle, nullptr, 0, 1000, &ready) == CURLM_OK ? 0 : -1;
}

void asyn_client_http_thread::run()
{
    ThreadManager::NameCurrentThread(QStringLiteral("asyn_client_http_thread"));
    {
        std::lock_guard<std::mutex> guard(m_multiLock);
        m_multiHandle = curl_multi_init();
    }
    int retryMs = m_firstRetryMs;
    while (m_multiHandle && !m_stopRequested) {
        BuildLongPollRequest();
        auto entry = AddRequestEntry(0);
        if (!entry) {
            if (!PauseUnlessStopped(retryMs)) {
                break;
            }
            retryMs = std::min(retryMs * 2, m_maxRetryMs.load());
            continue;
        }
        curl_multi_add_handle(m_multiHandle, m_currentHandle);
        ++m_pollCount;
        QString requestTime;
        TimeUtils::GetInstance()->GetCurrentDataTimeString(requestTime);

        int running = 0;
        while (curl_multi_perform(m_multiHandle, &running) == CURLM_CALL_MULTI_PERFORM) {
        }
        while (running > 0 && !m_stopRequested) {
            if (WaitForSockets() == -1) {
                break;
            }
            while (curl_multi_perform(m_multiHandle, &running) == CURLM_CALL_MULTI_PERFORM) {
            }
        }

        bool finished = false;
        bool usable = false;
        CURLcode result = CURLE_OK;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multiHandle, &left)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != m_currentHandle) {
                continue;
            }
            finished = true;
            result = message->data.result;
            if (auto done = TakeEntryByHandle(m_currentHandle)) {
                if (m_replyCallback) {
                    usable = m_replyCallback->OnLongPollReply(done->body);
                }
                LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain,
                                  QStringLiteral("http request"),
                                  QStringLiteral("asyn_client_http_thread::run"),
                                  FormatPollLog(done->body, done->code, m_url, requestTime));
            }
            curl_multi_remove_handle(m_multiHandle, m_currentHandle);
            ReleaseCurrentHandle();
        }
        if (m_currentHandle) {
            curl_multi_remove_handle(m_multiHandle, m_currentHandle);
            ReleaseCurrentHandle();
            m_entries.erase(0);
        }
        entry.reset();
        if (m_stopRequested) {
            break;
        }
        if (finished && result == CURLE_OK && usable) {
            retryMs = m_firstRetryMs;
            continue;
        }
        // A refused connection or a server answering garbage would otherwise
        // be asked again at once, for ever.
        QZ_LOG(LogLevel::Plain, QStringLiteral("long poll failed (curl %1), next in %2 ms")
                                    .arg(finished ? int(result) : -1)
                                    .arg(retryMs));
        if (!PauseUnlessStopped(retryMs)) {
            break;
        }
        retryMs = std::min(retryMs * 2, m_maxRetryMs.load());
    }
    std::lock_guard<std::mutex> guard(m_multiLock);
    if (m_multiHandle) {
        curl_multi_cleanup(m_multiHandle);
        m_multiHandle = nullptr;
    }
}

// --------------------------------------------------------------- communicator

http_communicator::http_communicator() = default;

http_communicator::~http_communicator()
{
    Stop();
}

bool http_communicator::Start()
{
    if (!m_pollThread.isRunning()) {
        m_pollThread.SetReplyCallback(this);
    }
    return m_pollThread.StartPolling();
}

void http_communicator::Stop()
{
    m_pollThread.StopPolling();
    m_pollThread.SetReplyCallback(nullptr);
}

bool http_communicator::OnLongPollReply(QByteArray& body)
{
    if (body.isEmpty()) {
        return false;
    }
    QJsonObject reply;
    JsonHelper::ParseJson(body, reply);
    if (reply.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("long poll reply is not a JSON object"));
        return false;
    }
    qint32 errcode = 0;
    JsonHelper::GetValue(reply, QStringLiteral("errcode"), errcode);
    if (errcode != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("long poll errcode %1").arg(errcode));
        return false;
    }
    qint64 tm = m_lastTm;
    if (JsonHelper::GetValue(reply, QStringLiteral("tm"), tm)) {
        m_lastTm = tm;
    }
    m_pollThread.SetSinceTime(m_lastTm);
    SendSync();
    return true;
}

QByteArray http_communicator::BuildSyncBody(qint64 version)
{
    QJsonObject record;
    record.insert(QStringLiteral("key"), QStringLiteral("struna"));
    record.insert(QStringLiteral("val"), QString());
    record.insert(QStringLiteral("ver"), double(version));
    QJsonObject body;
    body.insert(QStringLiteral("sync"), QJsonArray{record});
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

void http_communicator::SendSync()
{
    // Submitted from this object's thread, which runs an event loop: the
    // request's reply bridge lives there, and the version is read and
    // written on one thread.
    RunOnObjectThread(this, [this] {
        if (m_syncInFlight) {
            m_syncWanted = true;
            return;
        }
        const QString url = StrunaSettings::SyncBaseUrl() + QStringLiteral("/push/sync");
        if (!NetworkManager::GetInstance()->CheckUrlString(url)) {
            return;
        }
        QString text;
        IniManager::GetConfigIniValue(QString::fromLatin1(StrunaSettings::kVersionKey), QStringLiteral("0"),
                                      text);
        bool ok = false;
        qint64 version = text.toLongLong(&ok);
        if (!ok) {
            version = 0;
        }
        QVector<QString> headers{QStringLiteral("Content-Type: application/json;charset=utf-8")};
        m_syncInFlight = true;
        NetworkManager::GetInstance()->Post(url, BuildSyncBody(version), 0, this, &headers, 10000,
                                            QVariant(version));
    });
}

void http_communicator::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                          QVariant var_task_data)
{
    Q_UNUSED(ul_task_id);
    m_syncInFlight = false;
    // A sync asked for meanwhile goes out once this reply is handled, from
    // the version it stored.
    struct SendWanted
    {
        http_communicator* self;
        ~SendWanted()
        {
            if (std::exchange(self->m_syncWanted, false)) {
                self->SendSync();
            }
        }
    } sendWanted{this};
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("sync failed, curl %1").arg(res_code));
        return;
    }
    QJsonObject reply;
    JsonHelper::ParseJson(data, reply);
    if (reply.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("sync reply is not a JSON object"));
        return;
    }
    const QJsonArray list = reply.value(QStringLiteral("list")).toArray();
    for (const QJsonValue& element : list) {
        const QJsonObject message = element.toObject();
        if (message.value(QStringLiteral("recver_type")).toString() != QLatin1String("struna")) {
            continue;
        }
        const QJsonObject content = message.value(QStringLiteral("msg"))
                                        .toObject()
                                        .value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("content"))
                                        .toObject();
        if (m_notifyCallback && !content.isEmpty()) {
            const QByteArray text = QJsonDocument(content).toJson(QJsonDocument::Indented);
            const auto command = MakeStrategyCommand(text.toStdString());
            if (!command) {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("no change command in %1").arg(QString::fromUtf8(text.simplified())));
            }
            m_notifyCallback->OnNotifyCommand(command, text.constData());
        }
    }
    const QJsonArray records = reply.value(QStringLiteral("sync")).toArray();
    for (const QJsonValue& element : records) {
        const QJsonObject record = element.toObject();
        if (record.value(QStringLiteral("key")).toString() != QLatin1String("struna")) {
            continue;
        }
        const qint64 cur = IntegerOf(record.value(QStringLiteral("cur")));
        const qint64 next = IntegerOf(record.value(QStringLiteral("next")));
        IniManager::SetConfigIniValue(QString::fromLatin1(StrunaSettings::kVersionKey), QString::number(cur));
        if (next > cur) {
            // Only chain while the server moves us forward; one that keeps
            // saying "more" without progress would be asked for ever.
            bool sentKnown = false;
            const qint64 sent = var_task_data.toLongLong(&sentKnown);
            if (sentKnown && cur <= sent) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("sync made no progress (ver %1, cur %2, next %3)")
                                            .arg(sent)
                                            .arg(cur)
                                            .arg(next));
            } else {
                SendSync();
            }
        }
        break;
    }
}
