#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// blobsender's standard output as it arrives: whole lines only (a line cut
// between two reads waits for its end), the progress and address lines read
// out, and the verdict on the finished process.
//
// Threads: the owner's (the GUI thread).
class BlobsenderOutput
{
public:
    // The whole lines the chunk completes, in order; a last piece without
    // its line feed is kept for the next chunk (or Finish).
    QStringList Feed(const QByteArray& chunk);
    // The kept piece as a last line, when there is one.
    QStringList Finish();
    // Everything read so far.
    QString Text() const { return QString::fromUtf8(m_all); }

    // "Progress: N%": true with the number (spaces and "%" do not matter).
    static bool ParseProgress(const QString& line, int* percent);
    static bool IsErrorLine(const QString& line) { return line.startsWith(QLatin1String("Error: ")); }

    // A finished upload counts only with exit code 0, a normal exit, the
    // line "Upload complete" and an https address on its "URL: " line.
    bool Succeeded(int exitCode, bool normalExit) const;
    // The first "URL: https://host..." address, or empty.
    QString Address() const;

    // The text with the values of "token" and "ssoToken" masked, for logs
    // and reports.
    static QString Masked(const QString& text);

private:
    QByteArray m_all;
    QByteArray m_pending;
    QStringList m_lines;
};
