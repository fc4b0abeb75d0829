#pragma once

#include "http/NetworkDownloadBridge.h"
#include "http/PostFormInfo.h"

#include <QByteArray>
#include <QRunnable>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

// One request of the HTTP client; deleted by the pool after it has run.
class NetworkRunnable : public QRunnable
{
public:
    enum RequestKind
    {
        REQUEST_NONE = 0,
        REQUEST_POST = 1,
        REQUEST_GET = 2,
        REQUEST_POST_FILE = 3,
        REQUEST_POST_FILE_AND_DATA = 4,
        REQUEST_POST_FORM = 5,
    };

    void run() override;

    RequestKind kind = REQUEST_NONE;
    QString url;
    QString firstText;  // POST_FILE: file path; POST_FILE_AND_DATA: zip file path
    QString secondText; // POST_FILE_AND_DATA: session id
    QString thirdText;  // POST_FILE_AND_DATA: req
    QByteArray body;
    int timeoutMs = 5000;
    std::shared_ptr<NetworkDownloadBridge> bridge;
    unsigned long taskId = 0;
    QVector<QString> headerLines;
    PostFormParts formParts;
    bool replyHeaders = false;
    // With a bridge as well, the callback runs on its receiver's thread.
    bool callbackForm = false;
    std::function<void(const QString&)> onSuccess;
    std::function<void(const QString&)> onFailure;
    // When set, makes url on the worker before the request.
    std::function<QString()> makeUrl;
};
