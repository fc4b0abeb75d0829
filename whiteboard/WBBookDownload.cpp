/*
 * Fetches a book's PDF, trying its own address first and then the course's hosts in turn. Start
 * picks the address and hands the task a temporary file; OnComplete moves that file into place,
 * and Finish compares its md5 when verification is on. A failed attempt goes through Fail, which
 * either calls Start again or ends the run with the finished signal. m_taskId marks the current
 * download, and answers with another id are dropped. SetCourse must come before Start.
 */
#include "WBBookDownload.h"

#include "QZWhiteBoardNetTask.h"
#include "WBBookFiles.h"
#include "bus/BroadcastSignalManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "utils/FileDigest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

namespace {

bool IsWebUrl(const QString& url)
{
    const QString scheme = QUrl(url).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Milliseconds since an arbitrary start, for the temporary file names.
qint64 TickMs()
{
    // Started once, on the first call, and monotonic, so a changed system clock cannot make a name
    // repeat.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace

WBBookDownload::WBBookDownload(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

WBBookDownload::~WBBookDownload()
{
    // Left to the QObject parent, the task would be deleted only after this object's maps are
    // gone.
    delete m_task;
    m_task = nullptr;
}

void WBBookDownload::SetCourse(IQZCourse* course, int hostCount)
{
    m_course = course;
    m_hostCount = hostCount;
}

// Drops the run without a finished signal. With the id cleared, a late answer of the old task
// counts as obsolete.
void WBBookDownload::Reset()
{
    m_taskId.clear();
    m_md5.clear();
    m_running = false;
    m_tries = 0;
}

// One attempt for the book's own address plus one for each host: with 2 hosts, tries 0, 1 and 2
// may run and 3 is refused. Without hosts there is one attempt.
bool WBBookDownload::AttemptsUsedUp() const
{
    return m_hostCount > 0 ? m_tries > m_hostCount : m_tries >= 1;
}

void WBBookDownload::Start()
{
    if (m_running || m_course == nullptr || !m_options.target || AttemptsUsedUp()) {
        return;
    }
    const Target target = m_options.target();
    QString url = target.url;
    if (m_tries > 0) {
        QList<QSharedPointer<IQZCourseHost>> hosts;
        m_course->GetHostList(1, hosts);
        if (!hosts.isEmpty() && hosts.size() >= m_tries) {
            const QString host = hosts.at(m_tries - 1)->GetHost();
            // Try 1 takes the first host, hence the index m_tries - 1. A host equal to the book's
            // own was already used by try 0, so it is passed over if there are others.
            if (m_options.skipOwnHost && WBBookFiles::HostOf(url) == host && hosts.size() > 1) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("strDomainDeststrDomainDest %1").arg(host));
                ++m_tries;
                Start();
                // If the nested Start ended the run itself, End has set m_tries back to 0 and this
                // test fails, so finished is not sent twice.
                if (!m_running && m_tries > m_hostCount) {
                    // The skip used up the hosts: no attempt is left to report.
                    m_md5 = target.md5;
                    Fail(QString(), false);
                }
                return;
            }
            if (!host.isEmpty() && host.compare(WBBookFiles::HostOf(url), Qt::CaseInsensitive) != 0) {
                url = WBBookFiles::WithHost(url, host);
            }
        }
    }
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl(
        url);
    QZ_LOG(LogLevel::Plain, QStringLiteral("Book [PDF] [Download] %1 [Try %2] ").arg(url).arg(m_tries));
    m_url = url;
    m_md5 = target.md5;
    if (target.dest.isEmpty()) {
        // No safe place for the file: no host can help.
        QZ_LOG(LogLevel::Error, QStringLiteral("the book has no local file, download refused"));
        m_taskId.clear();
        End(false, false, target.md5);
        return;
    }
    emit attempting(url);
    if (!IsWebUrl(url)) {
        // The downloader would never answer: the attempt fails at once.
        QZ_LOG(LogLevel::Error, QStringLiteral("refused download address \"%1\": not http(s)").arg(url));
        // Counted here because OnStart, which counts the other attempts, does not run for this
        // one.
        ++m_tries;
        Fail(QString(), false);
        return;
    }
    const QString temp = QStringLiteral("%1_%2.qz").arg(target.dest).arg(TickMs());
    if (m_task == nullptr) {
        m_task = new QZWhiteBoardNetTask(this);
        connect(m_task, &QZWhiteBoardNetTask::signalDownloadStart, this, &WBBookDownload::OnStart);
        connect(m_task, &QZWhiteBoardNetTask::signalDownloadProgress, this, &WBBookDownload::OnProgress);
        connect(m_task, &QZWhiteBoardNetTask::signalDownloadComplete, this, &WBBookDownload::OnComplete);
    }
    m_taskId = m_task->StartDownload(url, temp);
    m_temp[m_taskId] = temp;
    m_dest[m_taskId] = target.dest;
    m_taskMd5[m_taskId] = target.md5;
    QZ_LOG(LogLevel::Plain, QStringLiteral("Book [PDF] [Navigate] %1 [Try %2] ").arg(url).arg(m_tries));
    m_running = true;
}

void WBBookDownload::OnStart(unsigned long taskKind, QVariant data)
{
    if (taskKind != QZWhiteBoardNetTask::kDownloadTaskId || data.toString() != m_taskId) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("download pdf start"));
    // The number goes out before it is raised, so the first attempt is reported as 0.
    emit attemptStarted(m_tries);
    ++m_tries;
}

void WBBookDownload::OnProgress(unsigned long taskKind, QString text, QVariant data)
{
    if (taskKind != QZWhiteBoardNetTask::kDownloadTaskId || data.toString() != m_taskId) {
        return;
    }
    emit progress(text);
}

void WBBookDownload::OnComplete(unsigned long taskKind, bool res, QString, QVariant data)
{
    if (taskKind != QZWhiteBoardNetTask::kDownloadTaskId) {
        return;
    }
    const QString id = data.toString();
    if (id != m_taskId) {
        Forget(id);
        QZ_LOG(LogLevel::Plain, QStringLiteral("ignore obsolete pdf download:%1").arg(id));
        return;
    }
    m_running = false;
    const QString md5 = m_taskMd5.value(id);
    const QString temp = m_temp.take(id);
    if (res && !temp.isEmpty() && QFile::exists(temp)) {
        QString dest = m_dest.take(id);
        if (dest.isEmpty() && m_options.target) {
            dest = m_options.target().dest;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ PDF download arrived: file:%1;pdf:%2").arg(temp, dest));
        emit arrived(dest);
        if (!dest.isEmpty() && WBBookFiles::MoveReplacing(temp, dest)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("+++ PDF download moved into place"));
            // Without verification the run ends at once and the md5 is computed for the log only.
            if (!m_options.verify) {
                filedigest::Md5Later(dest, this, [dest](QString digest) {
                    QZ_LOG_FN(
                        "WBBookDownload::OnComplete", LogLevel::Plain,
                        QStringLiteral("+++ PDF download md5: file=%1, md5=%2").arg(dest, digest.toLower()));
                });
                Forget(id);
                m_taskId.clear();
                End(true, true, md5);
                return;
            }
            // Set again while the md5 is computed, so that Start cannot begin a second download
            // meanwhile.
            m_running = true;
            filedigest::Md5Later(dest, this, [this, id, dest, md5](QString digest) {
                Finish(id, dest, md5, digest.toLower());
            });
            return;
        }
    }
    Fail(id, res);
}

void WBBookDownload::Finish(const QString& id, const QString& dest, const QString& md5, const QString& digest)
{
    // The md5 arrives later; a Reset in between has cleared m_taskId, and the result no longer
    // counts.
    if (id != m_taskId) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ignore obsolete pdf download:%1").arg(id));
        return;
    }
    m_running = false;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ PDF download md5: file=%1, md5=%2").arg(dest, digest));
    // The comparison is exact and the digest is in lower case, so expectedMd5 has to give lower
    // case too.
    const QString expected = m_options.expectedMd5 ? m_options.expectedMd5() : QString();
    if (!expected.isEmpty() && digest != expected) {
        // A damaged or foreign file is not the book.
        QZ_LOG(LogLevel::Error,
               QStringLiteral("downloaded PDF md5 %1 differs from the course's %2, attempt failed")
                   .arg(digest, expected));
        QFile::remove(dest);
        Fail(id, true);
        return;
    }
    Forget(id);
    m_taskId.clear();
    End(true, true, md5);
}

// An empty id means that no task was started, so the md5 comes from m_md5. It is read before
// Forget removes the task's entry. m_running must be false here, or the Start below does nothing.
void WBBookDownload::Fail(const QString& id, bool res)
{
    const QString md5 = id.isEmpty() ? m_md5 : m_taskMd5.value(id);
    Forget(id);
    if (m_tries > m_hostCount || (m_hostCount == 0 && m_tries >= 1)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ PDF download Try MaxTimes"));
        m_taskId.clear();
        End(false, res, md5);
        return;
    }
    emit retrying();
    Start();
}

void WBBookDownload::Forget(const QString& id)
{
    m_temp.remove(id);
    m_dest.remove(id);
    m_taskMd5.remove(id);
}

void WBBookDownload::End(bool ok, bool res, const QString& md5)
{
    // Cleared before the signal, so a listener can call Start from it and begin again at try 0.
    m_md5.clear();
    m_tries = 0;
    emit finished(ok, res, md5);
}
