#pragma once

// One download of a book's PDF file with host fallback: the book's own
// address first, then that address on each of the course's download hosts
// in turn (at most hosts + 1 attempts, one without hosts), each into a
// temporary file beside the destination that is moved into place when it
// arrived; where an MD5 is expected the file must have it. The PDF board has
// two: the current book's file and a book change's student file.
//
// Threads: the GUI thread. The downloader's replies come back queued to it,
// the file's digest from a pool thread.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class IQZCourse;
class QZWhiteBoardNetTask;

class WBBookDownload : public QObject
{
    Q_OBJECT
public:
    // What an attempt fetches, asked afresh at each attempt (a failed
    // attempt may move the book to another folder).
    struct Target
    {
        QString url;
        QString dest;
        QString md5;
    };
    struct Options
    {
        std::function<Target()> target;
        // The MD5 the arrived file must have, asked when it arrived; empty
        // for any. Only with verify.
        std::function<QString()> expectedMd5;
        // The file counts as arrived once its digest is read (a book is tens
        // of megabytes: on a pool thread, the download running meanwhile);
        // else at once, the digest only logged.
        bool verify = false;
        // An attempt whose host is the address's own goes on to the next
        // host.
        bool skipOwnHost = false;
    };

    WBBookDownload(Options options, QObject* parent);
    ~WBBookDownload() override;

    // The course whose hosts are tried, and their number.
    void SetCourse(IQZCourse* course, int hostCount);
    int HostCount() const { return m_hostCount; }
    // The next attempt, unless one runs or they are used up.
    void Start();
    // Forgets the attempt (its completion is then obsolete) and the count.
    void Reset();
    bool IsRunning() const { return m_running; }
    // An attempt for this md5 name is on its way.
    bool IsBusyWith(const QString& md5) const { return !m_taskId.isEmpty() && md5 == m_md5; }
    // The address of the last attempt.
    QString Url() const { return m_url; }

signals:
    // Before an attempt at this address goes out.
    void attempting(QString url);
    // The downloader started attempt number attempt (0 the first).
    void attemptStarted(int attempt);
    void progress(QString text);
    // The file arrived and goes to dest.
    void arrived(QString dest);
    // An attempt failed and the next one follows.
    void retrying();
    // The download ended: ok, the downloader's own result, the md5 name of
    // what was fetched.
    void finished(bool ok, bool res, QString md5);

private slots:
    void OnStart(unsigned long taskKind, QVariant data);
    void OnProgress(unsigned long taskKind, QString text, QVariant data);
    void OnComplete(unsigned long taskKind, bool res, QString path, QVariant data);

private:
    bool AttemptsUsedUp() const;
    void Finish(const QString& id, const QString& dest, const QString& md5, const QString& digest);
    void Fail(const QString& id, bool res);
    void Forget(const QString& id);
    void End(bool ok, bool res, const QString& md5);

    Options m_options;
    IQZCourse* m_course = nullptr;
    int m_hostCount = 0;
    int m_tries = 0;
    bool m_running = false;
    QString m_taskId;
    QString m_md5;
    QString m_url;
    QZWhiteBoardNetTask* m_task = nullptr;
    QMap<QString, QString> m_temp;
    QMap<QString, QString> m_dest;
    QMap<QString, QString> m_taskMd5;
};
