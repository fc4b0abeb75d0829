#pragma once

#include "common/QZExport.h"

#include <QDate>
#include <QString>

// Object-storage settings of one upload: temporary credentials from the
// back end's credentials reply, the store's endpoint (host name, with a
// port when not 443, without scheme), the bucket and the object key.
struct QZ_API AccConfigInfo
{
    QString access_key_id;
    QString access_key_secret;
    QString endpoint;
    QString bucket_name;
    QString security_token;
    QString object_key;
};

// Puts one local file into the object store (HTTPS PUT, V1 header
// signature, the server's certificate verified) and gives back the
// object's URL "https://<bucket>.<endpoint>/<key>", or the failure text
// "oss PutObject fail,code:%1,message:%2,requestId:%3".
//
// Threads: stateless; any thread may call it, each call blocks for the
// whole upload.
class QZ_API CALiYunTool
{
public:
    static CALiYunTool* GetInstance();

    // Stores under settings.object_key; gives up after 10 s without a
    // connection or 120 s without progress.
    bool UploadLocalFile(AccConfigInfo& settings, QString localFilePath, QString& result);
    // Stores under "pc_win/childrenSongs/<yyyy-MM-dd>/<folder>/<file name>";
    // gives up after 5 s without a connection or 10 s without progress.
    bool UploadMediaFile(AccConfigInfo& settings, QString localFilePath, QString folder, QString& result);

    // The object key UploadMediaFile uses on that date.
    static QString MediaObjectKey(const QString& localFilePath, const QString& folder, const QDate& date);

private:
    CALiYunTool() = default;
};
