#pragma once

#include "http/PostFormInfo.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct curl_slist;

// One synchronous HTTP request on the calling thread with one libcurl easy
// handle. Collects the body and the raw header lines of every response of
// the transfer, writes one block to the network request log and reports a
// failed transfer to the real-time log channel.
//
// Every request operation returns libcurl's result code: 0 when the
// transfer completed, whatever the HTTP status. The header list stays the
// caller's. An object serves one request on one thread.
class CurlNetwork
{
public:
    CurlNetwork();
    ~CurlNetwork();
    CurlNetwork(const CurlNetwork&) = delete;
    CurlNetwork& operator=(const CurlNetwork&) = delete;

    // Follows redirects.
    int Get(const char* url, curl_slist* headers, int timeoutMs);
    int Post(const char* url, const char* body, qint64 bodyLength, curl_slist* headers, int timeoutMs);
    // With replyHeaders the header lines replace the body.
    int PostForm(const char* url, const PostFormParts& parts, curl_slist* headers, bool replyHeaders,
                 int timeoutMs);
    int PostFile(const char* url, const char* filePath, int timeoutMs);
    int PostFileAndData(const char* url, const char* zipFilePath, const char* sessionId, const char* req,
                        int timeoutMs);

    // The response body (the bytes so far when the transfer failed).
    QByteArray GetBodyData() const { return m_body; }
    QByteArray GetHeaderData() const { return m_header; }
    int GetResultCode() const { return m_resultCode; }

    // Result of Get and Post for a URL that is not http(s).
    static constexpr int kUrlRefused = 3; // CURLE_URL_MALFORMAT

private:
    enum class Method
    {
        Get = 1,
        Post,
        Form,
    };
    struct Request;

    bool CheckUrlString(const char* url);
    int Perform(const Request& request);
    QString RequestText(const QString& url, const QString& key, const QString& data, int timeoutMs) const;
    QString ResponseText() const;
    void SendFailureReport(const QString& url) const;

    friend struct CurlNetworkCallbacks;

    int m_resultCode = 0;
    QByteArray m_body;
    QByteArray m_header;
    QByteArray m_debug;
};
