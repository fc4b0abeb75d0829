#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

// blobsender: sends one recorded class video to the object store through a
// presigned address. Command line: the video file (".mp4"), the caller's
// seconds since 1970, the caller's token (UploadToken.h) and the address of
// the presigned-URL service with its query, or "-" to read that address (it
// carries the user's tokens) as one line from standard input. Output, one
// message a line on standard output: "Error: ..." for every failure,
// "Progress: N%" at each tenth reached and once at 100, then "URL: <the
// stored video's address>" and "Upload complete". Exit code 0 after a
// complete upload, 1 after any failure.
//
// Threads: the program's main thread only.
namespace uploader {

class Blobsender
{
public:
    static constexpr int kServiceTimeoutMs = 10000;
    static constexpr int kUploadTimeoutMs = 300000;
    static constexpr int kMaxAddressBytes = 8192;

    Blobsender(FILE* in, FILE* out);

    // The whole run; the exit code.
    int Run(const QStringList& args);

private:
    struct Slot
    {
        QByteArray uploadUrl;
        QByteArray publicUrl;
        QByteArray contentType;
    };

    int Fail(const QString& text);
    void Line(const QByteArray& text);
    bool ReadAddress(const QString& argument, QByteArray* address);
    bool RequestSlot(const QByteArray& address, const QString& taskId, Slot* slot, QString* error);
    bool Upload(const QString& path, const Slot& slot, QString* error);

public:
    // Called by the transfer as bytes leave; prints each tenth once.
    void OnSent(qint64 sent, qint64 total);

private:
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    QString m_caBundle;
    int m_lastTenth = 0;
};

// True for an https address with a host.
bool IsHttpsAddress(const QByteArray& address);

} // namespace uploader
