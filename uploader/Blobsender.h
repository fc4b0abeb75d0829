#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

// blobsender: sends one recorded class video to the object store through a
// presigned URL. Command line: "version", "arch", or the video file
// (".mp4"), the caller's seconds since 1970, the caller's token
// (UploadToken.h) and the storage API URL with its query, or "-" to read
// that URL (it carries the user's tokens) as the first line of standard
// input. Output, one message a line on standard output; texts that come
// from the server are escaped onto their line.
//
// Threads: the program's main thread only.
namespace uploader {

// The storage API's reply (members matched without regard to case).
struct PresignedURLResponse
{
    qint64 code = 0;
    QString msg;
    QString method;
    QString cdnUrl;
    QString uploadUrl;
    QString contentType;
};

// Sits between the file and the request body: counts what is read and
// prints a progress line at each rise of ten points, and 100 once.
class ProgressReader
{
public:
    using Printer = std::function<void(const QByteArray& line)>;
    ProgressReader(FILE* file, qint64 total, Printer printer);
    // As fread: bytes read into buffer, 0 at the end; -1 on a read error.
    qint64 Read(char* buffer, qint64 size);
    // Progress only (tests): as if bytes had just been read.
    void Account(qint64 bytes);

private:
    FILE* m_file = nullptr;
    qint64 m_total = 0;
    qint64 m_uploaded = 0;
    int m_lastPrint = 0;
    Printer m_printer;
};

// The token check: seconds as a signed decimal within 60 s of now, and the
// token of those seconds, byte for byte.
bool validateToken(const QString& timestamp, const QString& token, qint64 nowSeconds);
QString calculateToken(qint64 timestamp);
// The text from the last "." after the last "/" or "\"; empty without one.
QString fileExtension(const QString& path);
// The URL up to its first "?".
QString withoutQuery(const QString& url);
// One line: control characters and backslashes escaped, so no server text
// can start a line of its own.
QByteArray oneLine(const QString& text);
// Go's duration form rounded to whole seconds: 0s, 5s, 1m5s, 1h0m3s.
QString durationText(double seconds);
// Reads the reply; false with the reason when a member has the wrong type.
bool parseResponse(const QByteArray& body, PresignedURLResponse* response, QString* error);

class Blobsender
{
public:
    static constexpr int kApiTimeoutMs = 10000;
    static constexpr int kUploadTimeoutMs = 300000;
    static constexpr int kMaxAddressBytes = 8192;
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    Blobsender(FILE* in, FILE* out);

    // The whole run; the exit code.
    int Run(const QStringList& args);

private:
    void Line(const QByteArray& text);
    int Fail(const QByteArray& text);
    bool ReadApiUrl(const QString& argument, QString* url);
    bool GetPresignedURL(const QString& apiUrl, const QString& taskId, PresignedURLResponse* reply,
                         QString* error);
    bool UploadFile(const PresignedURLResponse& slot, const QString& path, QString* error);

    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    QString m_caBundle;
};

} // namespace uploader
