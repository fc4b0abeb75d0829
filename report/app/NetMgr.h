#pragma once

#include "ReportSettings.h"
#include "pipe/PipeCodes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qzreport {

using qzpipe::HResult;

// How a started transfer ended. Exactly one call per started task, on the
// task's transfer thread. A reply outside 2xx is an error.
class INetCallback
{
public:
    virtual ~INetCallback() = default;
    // code: the transfer's error (0 when the server answered), status: the
    // HTTP status (0 when none came).
    virtual void OnError(uint64_t requestId, int32_t code, int32_t status, const QString& message) = 0;
    virtual void OnComplete(uint64_t requestId, int32_t status, int32_t reserved) = 0;
};

enum class RequestKind
{
    Get = 1,  // request the URL
    Form = 2, // the file as a named part of a form upload (POST)
    Put = 3,  // the file as the body of a PUT
    Echo = 7, // the file as the body of a POST with its content headers
};

struct NetRequest
{
    RequestKind kind = RequestKind::Get;
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray partName;
    QString filePath;
    INetCallback* callback = nullptr;
};

// A transfer engine on libcurl: every started task runs on a thread of its
// own. Uninit aborts the transfers in flight (they end with OnError) and
// waits for their threads.
class NetEngine
{
public:
    NetEngine() = default;
    ~NetEngine();
    NetEngine(const NetEngine&) = delete;
    NetEngine& operator=(const NetEngine&) = delete;

    // 0 for a request without a URL.
    uint64_t CreateTask(NetRequest request);
    // E_INVALIDARG for an id that was not created here; 0 when started.
    HResult StartTask(uint64_t id);
    void Uninit();

private:
    struct Task
    {
        uint64_t id = 0;
        NetRequest request;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void Run(Task* task);
    void ReapFinished();

    std::mutex m_lock;
    std::map<uint64_t, std::unique_ptr<Task>> m_created;
    std::list<std::unique_ptr<Task>> m_started;
    std::atomic<bool> m_abort{false};
};

// Object-storage request: bucket, endpoint and keys from the settings.
struct sOssRequest
{
    sOssRequest(QString bucketName, QString endpointHost, QString keyId, QByteArray keySecret)
        : bucket(std::move(bucketName)), endpoint(std::move(endpointHost)), accessKeyId(std::move(keyId)),
          accessKeySecret(std::move(keySecret))
    {
    }
    void SetMethod(int code);
    void SetScheme(int code);

    QString bucket;
    QString endpoint;
    QString accessKeyId;
    QByteArray accessKeySecret;
    QString scheme;
    QString method;
    int schemeCode = 0;
    int methodCode = 0;
    QString objectKey;
};

struct sOssSource
{
    static constexpr int kFile = 2;
    explicit sOssSource(const QString& path);
    int kind = kFile;
    QString path;
    QString fileName;
};

// The upload transport: trace-server form upload and authorised put
// (UploadFile), echo-sample upload (UploadPCMFile), object-storage put with
// the V1 header signature (SendOssObject) and a fire-and-forget request
// (SendRecordLog). The request map ties an engine's request id to the
// caller's context for the callbacks.
//
// Threads: the uploads from any thread (the engine mutex serialises them
// with ReleaseUploadEngine); the callbacks come on transfer threads; the
// request map is guarded.
class CNetMgr : public INetCallback
{
public:
    explicit CNetMgr(ReportSettings settings);
    ~CNetMgr() override;

    HResult UploadFile(const QString& url, const QString& path, void* context);
    HResult UploadPCMFile(const QString& url, const QString& path, void* context);
    HResult SendOssObject(const sOssSource& source, const sOssRequest& request, void* context);
    HResult SendRecordLog(const QString& url);

    void AddRequest(uint64_t id, void* context);
    void RemoveRequest(uint64_t id);
    void* FindRequest(uint64_t id);
    size_t RequestCount();
    // Aborts the uploads in flight; the next upload makes a new engine.
    void ReleaseUploadEngine();

    void OnError(uint64_t requestId, int32_t code, int32_t status, const QString& message) override;
    void OnComplete(uint64_t requestId, int32_t status, int32_t reserved) override;

    const ReportSettings& Settings() const { return m_settings; }
    void SetOssEndpoint(const QString& endpoint);
    QString OssEndpoint();
    // The trace upload's part name for a local time: key + MMddyyyyHH.
    static QString TracePartName(const QString& traceKey, const QDateTime& localTime);

private:
    QString ApplyHostOverride(const QString& url) const;
    HResult Finish(NetRequest request, void* context);

    ReportSettings m_settings;
    QString m_mainHostOverride;
    std::mutex m_endpointLock;
    std::mutex m_engineLock;
    std::unique_ptr<NetEngine> m_uploadEngine;
    std::unique_ptr<NetEngine> m_requestEngine;
    std::recursive_mutex m_mapLock;
    std::vector<std::pair<uint64_t, void*>> m_requests;
};

} // namespace qzreport
