#include "http/NetworkManager.h"

#include "config/ConfigManager.h"
#include "http/CurlCommon.h"
#include "http/CurlHeaderList.h"
#include "http/CurlNetwork.h"
#include "http/NetworkRunnable.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <utility>

namespace {

void ConnectReceiver(NetworkDownloadBridge* bridge, QObject* receiver)
{
    // By name: receivers are plain QObjects. A receiver without the slot
    // gets nothing, and the request still runs.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&NetworkDownloadBridge::signalNetworkResponse);
    bridge->ConnectToSlot(signal, receiver, "OnNetworkResponse(ulong,int,QByteArray,QVariant)");
}

// A request of the receiver form: the receiver hears through a bridge of
// its own, so it may live on any thread.
NetworkRunnable* NewRequest(NetworkRunnable::RequestKind kind, const QString& url, unsigned long taskId,
                            QObject* receiver, const QVector<QString>* headerLines, int timeoutMs,
                            const QVariant& userData)
{
    auto* r = new NetworkRunnable;
    if (receiver) {
        r->bridge = NetworkDownloadBridge::Make(receiver, userData);
        ConnectReceiver(r->bridge.get(), receiver);
    }
    r->kind = kind;
    r->url = url;
    r->timeoutMs = timeoutMs;
    r->taskId = taskId;
    if (headerLines) {
        for (const QString& line : *headerLines) {
            r->headerLines.append(line);
        }
    }
    return r;
}

// A request of the callback form; with a context its callbacks run on the
// context's thread, through a bridge of its own.
NetworkRunnable* NewCallbackRequest(NetworkRunnable::RequestKind kind, const QString& url,
                                    NetworkManager::TextCallback onSuccess,
                                    NetworkManager::TextCallback onFailure,
                                    const QVector<QString>* headerLines, int timeoutMs, QObject* context)
{
    NetworkRunnable* r = NewRequest(kind, url, 0, nullptr, headerLines, timeoutMs, QVariant());
    r->callbackForm = true;
    if (context) {
        r->bridge = NetworkDownloadBridge::Make(context, QVariant());
    }
    r->onSuccess = std::move(onSuccess);
    r->onFailure = std::move(onFailure);
    return r;
}

// Without a context the callbacks would run on the pool thread, which the
// context form promises they never do.
bool HasContext(const QObject* context, const QString& url)
{
    if (context != nullptr) {
        return true;
    }
    QZ_LOG(LogLevel::Error, QStringLiteral("a request with callbacks but no context, refused: %1").arg(url));
    return false;
}

} // namespace

void NetworkRunnable::run()
{
    // What the reply shares goes with it before it is posted: the pool
    // deletes the runnable after that, unordered with the receiver's thread.
    const std::shared_ptr<NetworkDownloadBridge> to = std::move(bridge);
    if (makeUrl) {
        url = std::exchange(makeUrl, nullptr)();
        if (url.isEmpty() || !NetworkManager::GetInstance()->CheckUrlString(url)) {
            return;
        }
    }
    int code = -1;
    QByteArray reply;
    QString reason;
    {
        CurlNetwork request;
        CurlHeaderList headers(headerLines);
        const QByteArray urlBytes = url.toUtf8();
        switch (kind) {
        case REQUEST_POST:
            code =
                request.Post(urlBytes.constData(), body.constData(), body.size(), headers.get(), timeoutMs);
            break;
        case REQUEST_GET:
            code = request.Get(urlBytes.constData(), headers.get(), timeoutMs);
            break;
        case REQUEST_POST_FORM:
            code = request.PostForm(urlBytes.constData(), formParts, headers.get(), replyHeaders, timeoutMs);
            break;
        case REQUEST_POST_FILE:
            code = request.PostFile(urlBytes.constData(), firstText.toUtf8().constData(), timeoutMs);
            break;
        case REQUEST_POST_FILE_AND_DATA:
            code = request.PostFileAndData(urlBytes.constData(), firstText.toUtf8().constData(),
                                           secondText.toUtf8().constData(), thirdText.toUtf8().constData(),
                                           timeoutMs);
            break;
        case REQUEST_NONE:
            break;
        }
        reply = request.GetBodyData();
        reason = request.FailureReason();
    }

    if (callbackForm) {
        // A failure's callback hears why: the page of an error status or an
        // empty body of a refused connection says nothing to a user.
        if (code != 0 && reason.isEmpty()) {
            reason = QStringLiteral("the request was not made (%1)").arg(code);
        }
        const bool ok = reason.isEmpty();
        std::function<void(const QString&)> callback = ok ? std::move(onSuccess) : std::move(onFailure);
        if (!callback) {
            return;
        }
        QString text = ok ? QString::fromUtf8(reply) : reason;
        if (to) {
            // Its owner's state is its thread's: the callback goes there, and
            // goes nowhere once the owner is gone.
            to->Run([callback = std::move(callback), text = std::move(text)] { callback(text); });
        } else {
            callback(text);
        }
        return;
    }
    if (to) {
        url = QString();
        firstText = QString();
        secondText = QString();
        thirdText = QString();
        body = QByteArray();
        headerLines = QVector<QString>();
        formParts = PostFormParts();
        to->NetworkResponse(taskId, code, std::move(reply));
    }
}

// libcurl is opened and set up by the first request (CurlNetwork), not by
// the manager: a program that makes one before its first paint would map
// the whole TLS chain for it.
NetworkManager::NetworkManager() = default;

NetworkManager* NetworkManager::GetInstance()
{
    static NetworkManager instance;
    // Requests still queued when the application goes would run against
    // statics that are already destroyed: drop them and let running ones end.
    static const bool drainAtQuit = [] {
        if (QCoreApplication::instance()) {
            qAddPostRoutine([] {
                instance.clear();
                instance.waitForDone();
            });
        }
        return true;
    }();
    Q_UNUSED(drainAtQuit);
    return &instance;
}

bool NetworkManager::CheckUrlString(const QString& url)
{
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"))) {
        return true;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("url is not avlid, url=%1").arg(url));
    return false;
}

void NetworkManager::Get(QString url, unsigned long taskId, QObject* receiver, QVector<QString>* headerLines,
                         int timeoutMs, QVariant userData)
{
    if (!CheckUrlString(url)) {
        return;
    }
    auto* r =
        NewRequest(NetworkRunnable::REQUEST_GET, url, taskId, receiver, headerLines, timeoutMs, userData);
    start(r, 0);
}

void NetworkManager::Post(QString url, const QByteArray& body, unsigned long taskId, QObject* receiver,
                          QVector<QString>* headerLines, int timeoutMs, QVariant userData)
{
    if (!CheckUrlString(url)) {
        return;
    }
    auto* r =
        NewRequest(NetworkRunnable::REQUEST_POST, url, taskId, receiver, headerLines, timeoutMs, userData);
    r->body = body;
    start(r, 0);
}

void NetworkManager::PostMadeAddress(std::function<QString()> makeUrl, const QByteArray& body,
                                     unsigned long taskId, QObject* receiver, int timeoutMs,
                                     QVariant userData)
{
    auto* r =
        NewRequest(NetworkRunnable::REQUEST_POST, QString(), taskId, receiver, nullptr, timeoutMs, userData);
    r->makeUrl = std::move(makeUrl);
    r->body = body;
    start(r, 0);
}

void NetworkManager::GetMadeAddress(std::function<QString()> makeUrl, unsigned long taskId, QObject* receiver,
                                    int timeoutMs, QVariant userData)
{
    auto* r =
        NewRequest(NetworkRunnable::REQUEST_GET, QString(), taskId, receiver, nullptr, timeoutMs, userData);
    r->makeUrl = std::move(makeUrl);
    start(r, 0);
}

void NetworkManager::PostForm(QString url, PostFormParts parts, unsigned long taskId, QObject* receiver,
                              QVector<QString>* headerLines, bool replyHeaders, int timeoutMs,
                              QVariant userData)
{
    if (!CheckUrlString(url)) {
        return;
    }
    auto* r = NewRequest(NetworkRunnable::REQUEST_POST_FORM, url, taskId, receiver, headerLines, timeoutMs,
                         userData);
    r->formParts = parts;
    r->replyHeaders = replyHeaders;
    start(r, 0);
}

void NetworkManager::PostFile(QString url, QString filePath, unsigned long taskId, QObject* receiver,
                              int timeoutMs, QVariant userData)
{
    if (!CheckUrlString(url)) {
        return;
    }
    auto* r =
        NewRequest(NetworkRunnable::REQUEST_POST_FILE, url, taskId, receiver, nullptr, timeoutMs, userData);
    r->firstText = filePath;
    start(r, 0);
}

void NetworkManager::PostFileAndData(QString url, QString zipFilePath, QString sessionId, QString req,
                                     unsigned long taskId, QObject* receiver, int timeoutMs,
                                     QVariant userData)
{
    if (!CheckUrlString(url)) {
        return;
    }
    auto* r = NewRequest(NetworkRunnable::REQUEST_POST_FILE_AND_DATA, url, taskId, receiver, nullptr,
                         timeoutMs, userData);
    r->firstText = zipFilePath;
    r->secondText = sessionId;
    r->thirdText = req;
    start(r, 0);
}

void NetworkManager::GetOnPool(QString url, TextCallback onSuccess, TextCallback onFailure, int timeoutMs)
{
    if (CheckUrlString(url)) {
        start(NewCallbackRequest(NetworkRunnable::REQUEST_GET, url, std::move(onSuccess),
                                 std::move(onFailure), nullptr, timeoutMs, nullptr),
              0);
    }
}

void NetworkManager::PostOnPool(QString url, const QByteArray& body, TextCallback onSuccess,
                                TextCallback onFailure, QVector<QString>* headerLines, int timeoutMs)
{
    if (CheckUrlString(url)) {
        NetworkRunnable* r = NewCallbackRequest(NetworkRunnable::REQUEST_POST, url, std::move(onSuccess),
                                                std::move(onFailure), headerLines, timeoutMs, nullptr);
        r->body = body;
        start(r, 0);
    }
}

void NetworkManager::GetFor(QObject* context, QString url, TextCallback onSuccess, TextCallback onFailure,
                            int timeoutMs)
{
    if (HasContext(context, url) && CheckUrlString(url)) {
        start(NewCallbackRequest(NetworkRunnable::REQUEST_GET, url, std::move(onSuccess),
                                 std::move(onFailure), nullptr, timeoutMs, context),
              0);
    }
}

void NetworkManager::PostFor(QObject* context, QString url, const QByteArray& body, TextCallback onSuccess,
                             TextCallback onFailure, QVector<QString>* headerLines, int timeoutMs)
{
    if (HasContext(context, url) && CheckUrlString(url)) {
        NetworkRunnable* r = NewCallbackRequest(NetworkRunnable::REQUEST_POST, url, std::move(onSuccess),
                                                std::move(onFailure), headerLines, timeoutMs, context);
        r->body = body;
        start(r, 0);
    }
}

QString NetworkManager::GeneralParamString(const QMap<QString, QString>& params)
{
    QString text;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (it != params.constBegin()) {
            text += '&';
        }
        text += it.key() + '=' + it.value();
    }
    return text;
}

void NetworkManager::SigniturePhpParam(QMap<QString, QString>& params)
{
    const QString text = GeneralParamString(params) + PhpSignSalt();
    params.insert(QStringLiteral("sign"), Tools::GetStringMd5Value(text));
}

QString NetworkManager::PhpSignSalt()
{
    return ConfigManager::GetWebLogSignSalt();
}
