#pragma once

#include "common/QZExport.h"
#include "http/NetworkDownloadManagerBase.h"
#include "http/PostFormInfo.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

// The process-wide asynchronous HTTP client. Every submitting operation
// returns at once; the request runs on a thread of this pool and its reply
// (libcurl result code, body bytes, user data) comes back either
//  - to the receiver's slot
//    "OnNetworkResponse(unsigned long, int, QByteArray, QVariant)" in the
//    receiver's thread (the submitting thread needs an event loop), or
//  - to onSuccess (the body) or onFailure (why it failed: libcurl's
//    reason, or an error status with the start of its page) on a context
//    object's thread (GetFor, PostFor), or, for an owner-less report whose
//    callbacks only log, on the pool thread itself (GetOnPool, PostOnPool).
// A URL that does not begin with "http://" or "https://" is logged and
// dropped: no reply, no callback. To the receiver form an HTTP error status
// is no failure (its result is 0 and it reads the page); to the callback
// form a status of 400 or more is one. Every failure is logged with its
// reason.
//
// Threads: any thread may submit.
class QZ_API NetworkManager : public NetworkDownloadManagerBase
{
public:
    using TextCallback = std::function<void(const QString&)>;

    static NetworkManager* GetInstance();

    // Receiver form. receiver and headerLines may be null; each header line
    // is a whole line such as "Content-Type: application/json".
    void Get(QString url, unsigned long taskId, QObject* receiver, QVector<QString>* headerLines,
             int timeoutMs, QVariant userData);
    void Post(QString url, const QByteArray& body, unsigned long taskId, QObject* receiver,
              QVector<QString>* headerLines, int timeoutMs, QVariant userData);
    // With replyHeaders the reply carries the raw response header lines.
    void PostForm(QString url, PostFormParts parts, unsigned long taskId, QObject* receiver,
                  QVector<QString>* headerLines, bool replyHeaders, int timeoutMs, QVariant userData);
    void PostFile(QString url, QString filePath, unsigned long taskId, QObject* receiver, int timeoutMs,
                  QVariant userData);
    void PostFileAndData(QString url, QString zipFilePath, QString sessionId, QString req,
                         unsigned long taskId, QObject* receiver, int timeoutMs, QVariant userData);

    // The receiver form of Post with its address made by makeUrl on the
    // request's worker (an address that takes settings reads and a
    // signature need not hold up the caller's thread). makeUrl must be safe
    // to run on another thread; an empty address asks nothing and gets no
    // reply, any other refused address is logged, as by Post.
    void PostMadeAddress(std::function<QString()> makeUrl, const QByteArray& body, unsigned long taskId,
                         QObject* receiver, int timeoutMs, QVariant userData);
    // The same for Get.
    void GetMadeAddress(std::function<QString()> makeUrl, unsigned long taskId, QObject* receiver,
                        int timeoutMs, QVariant userData);

    // Callback form; an empty callback is skipped. The callbacks run on
    // context's thread, which needs an event loop, and not at all once
    // context is gone: its owner's state is touched on the owner's thread
    // only, and never after the owner. A null context is a caller's fault:
    // logged and refused, with no request and no callback.
    void GetFor(QObject* context, QString url, TextCallback onSuccess, TextCallback onFailure, int timeoutMs);
    void PostFor(QObject* context, QString url, const QByteArray& body, TextCallback onSuccess,
                 TextCallback onFailure, QVector<QString>* headerLines, int timeoutMs);
    // The callback form for a fire-and-forget report that has no owner: the
    // callbacks run on the pool thread, so they may touch nothing bound to a
    // thread (a log line only). Its few callers are listed by the
    // pool_callbacks source check; everything else takes GetFor or PostFor.
    void GetOnPool(QString url, TextCallback onSuccess, TextCallback onFailure, int timeoutMs);
    void PostOnPool(QString url, const QByteArray& body, TextCallback onSuccess, TextCallback onFailure,
                    QVector<QString>* headerLines, int timeoutMs);

    // "k1=v1&k2=v2" in key order, nothing encoded.
    QString GeneralParamString(const QMap<QString, QString>& params);
    // Sets params["sign"] to the MD5 of the parameter text and the shared
    // salt. Sign a map once, before it carries "sign".
    void SigniturePhpParam(QMap<QString, QString>& params);

    // The salt shared with the PHP back end: the web-log salt setting
    // (ConfigManager::GetWebLogSignSalt), so the back-end requests and the
    // web logs are signed alike.
    static QString PhpSignSalt();

    static constexpr int kDefaultTimeoutMs = 5000;

    // True for an http or https address; anything else is logged and every
    // request form refuses it without a reply.
    bool CheckUrlString(const QString& url);

private:
    NetworkManager();
};
