#pragma once

#include "http/CALiYunTool.h"

#include <QString>

// A minimal object-store client: one signed PUT of a local file.
class OssClient
{
public:
    struct Limits
    {
        int connectTimeoutMs = 5000;
        // The upload ends when no byte has moved for this long.
        int requestTimeoutMs = 10000;
    };
    struct Outcome
    {
        bool ok = false;
        QString code;
        QString message;
        QString requestId;
    };

    OssClient(const AccConfigInfo& credentials, Limits limits);
    Outcome PutObject(const QString& bucket, const QString& key, const QString& localFilePath);

    // Rules the store applies before anything is sent.
    static bool IsValidBucketName(const QString& bucket);
    static bool IsValidObjectKey(const QString& key);
    // Path-style address for an IP endpoint, virtual-host style otherwise.
    static QByteArray RequestUrl(const QString& endpoint, const QString& bucket, const QString& key);
    // Code, message and request id of the store's XML error body.
    static Outcome ParseError(const QByteArray& body);

private:
    AccConfigInfo m_credentials;
    Limits m_limits;
};
