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
    // The status of the last response, 0 when none came.
    long GetHttpStatus() const { return m_httpStatus; }
    // Why the request failed, for its caller and the log: libcurl's text
    // for the result with its detail ("Couldn't connect to server (Failed to
    // connect to 127.0.0.1 port 9 ...)"), or the HTTP status line of an
    // error status with the start of the page. Empty when the transfer
    // completed with a status below 400.
    QString FailureReason() const;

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
    long m_httpStatus = 0;
    QByteArray m_errorDetail;
    QByteArray m_body;
    QByteArray m_header;
    QByteArray m_debug;
};
