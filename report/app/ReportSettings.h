#pragma once

#include <QString>

namespace qzreport {

// Every endpoint and credential the uploads and the online log use, from one
// settings file in the config folder ("report.ini", section [Report], kept
// 0600). Values are never logged. An empty value turns its feature off.
struct ReportSettings
{
    static constexpr int kMaxValueChars = 1024;

    QString webHost;      // WebHost: the main web site's host, replaced by TestMode's MainHostName
    QString traceUrl;     // TraceUrl: the trace server's upload URL (".../tuf/qzload")
    QString traceKey;     // TraceKey: 32 lower-case hex characters
    QString uploadAuth;   // UploadAuth: Base64 of "user:password" of the upload account
    QString ossBucket;    // OssBucket: the log bucket
    QString ossEndpoint;  // OssEndpoint: "host[:port]"
    QString ossKeyId;     // OssKeyId
    QString ossKeySecret; // OssKeySecret
    QString mqUrl;        // MqUrl: "http(s)://host[:port]" of the message queue
    QString mqAccessKey;  // MqAccessKey
    QString mqSecretKey;  // MqSecretKey

    bool TraceEnabled() const { return !traceUrl.isEmpty() && !traceKey.isEmpty(); }
    bool OssEnabled() const
    {
        return !ossBucket.isEmpty() && !ossEndpoint.isEmpty() && !ossKeyId.isEmpty() &&
               !ossKeySecret.isEmpty();
    }
    bool OnlineLogEnabled() const
    {
        return !mqUrl.isEmpty() && !mqAccessKey.isEmpty() && !mqSecretKey.isEmpty();
    }

    static QString FilePath();
    // Reads the file (missing: all empty), narrows its mode to 0600 and logs
    // one line per feature that is off.
    static ReportSettings Load();
    static ReportSettings Load(const QString& path);
    // Writes the file through an atomic replace, mode 0600.
    bool Save(const QString& path) const;
};

} // namespace qzreport
