#include "utils/Tools.h"

#include "common/AppPaths.h"
#include "common/IniCodec.h"
#include "log/DiskTrouble.h"
#include "log/LogManager.h"
#include "utils/MediaModule.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void OpenIni(QSettings& settings)
{
    inicodec::Open(settings);
}

// Executable file name of a process, as a process list would show it.
QString ProcessExeName(const QString& procDir)
{
    const QString target = QFile::symLinkTarget(procDir + "/exe");
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        const QString deleted = QStringLiteral(" (deleted)");
        if (name.endsWith(deleted)) {
            name.chop(deleted.size());
        }
        return name;
    }
    // Kernel threads and unreadable entries: the short command name.
    QFile comm(procDir + "/comm");
    if (comm.open(QIODevice::ReadOnly)) {
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return QString();
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char ProcessState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size()) {
        return 0;
    }
    return text.at(close + 2);
}

bool ProcessAlive(qint64 pid)
{
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

} // namespace

QString Tools::NormalizeIniKey(const QString& key)
{
    QString normalized = key;
    normalized.replace('\\', '/');
    while (normalized.startsWith('/')) {
        normalized.remove(0, 1);
    }
    return normalized;
}

namespace {

// A settings file is a few kilobytes; one far larger is junk, and parsing
// it would hold every caller (the GUI thread among them) for seconds.
constexpr qint64 kMaxIniBytes = 4 * 1024 * 1024;

// What the file on disk was when it was last read: a change of any part
// means another writer (or a removal) and a fresh read.
struct IniStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const IniStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

IniStamp StampOf(const QString& path)
{
    IniStamp stamp;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp.exists = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
    }
    return stamp;
}

// A value written but not yet on disk: reads give it until the writer
// thread has put it there.
// A copy of text that shares nothing with the caller's. QSettings lets go
// of what it is handed inside Qt, where the thread checker cannot see the
// count that orders that after the caller's own copy went; a copy made
// under the ini lock is seen to be let go of after it.
QString OwnText(const QString& text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

struct PendingValue
{
    QString value;
    uint64_t seq = 0;
    // The key is taken out of the file rather than given the value.
    bool removed = false;
};

struct CachedIni
{
    std::unique_ptr<QSettings> settings;
    IniStamp stamp;
    // Read while the file's time was still the current one: a write within
    // the same clock tick would leave the stamp as it is, so the next call
    // reads again.
    bool racy = true;
    // By QSettings key.
    std::map<QString, PendingValue> pending;
    // Callers waiting for their write's status, by its number (-1 while
    // it is still to be written).
    std::map<uint64_t, int> waiting;
    int lastStatus = QSettings::NoError;
};

// True when the file was changed so recently that another change could
// still carry the same time.
bool RecentlyModified(const IniStamp& stamp)
{
    if (!stamp.exists) {
        return false;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ageMs = (int64_t(now.tv_sec) - stamp.modified.tv_sec) * 1000 +
                          (int64_t(now.tv_nsec) - stamp.modified.tv_nsec) / 1000000;
    return ageMs < 100;
}

std::mutex g_iniLock;

// Never destroyed: QSettings must not outlive Qt's own statics at exit, and
// every write is on disk by then (the writer is flushed at exit).
std::map<QString, CachedIni>& Inis()
{
    static auto* inis = new std::map<QString, CachedIni>();
    return *inis;
}

QString IniKeyOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
// The damage of a settings file, "" when it reads as settings. *keep is
// the text that is still good (a file cut short keeps its whole lines).
QString IniDamage(const QString& path, QByteArray* keep)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    }
    if (file.size() > kMaxIniBytes) {
        return QStringLiteral("is %1 bytes, far more than settings hold").arg(file.size());
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        return QStringLiteral("cannot be read to its end (%1)").arg(file.errorString());
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return QStringLiteral("holds binary data, not settings text");
        }
    }
    // Every writer of settings ends each line with its break: a last line
    // without one was cut off where the file ends, an entry's value with it
    // (a saved password cut in half would not decrypt, a host list would
    // end early without a word).
    const int lastBreak = bytes.lastIndexOf('\n');
    const QByteArray tail = bytes.mid(lastBreak + 1).trimmed();
    if (!tail.isEmpty()) {
        *keep = bytes.left(lastBreak + 1);
        return QStringLiteral("ends inside a line (cut short)");
    }
    return QString();
}

// Moves a damaged file aside, puts back what is still good, and says what
// happened in one line.
QString KeepAside(const QString& path, const QString& damage, const QByteArray& keep)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    }
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    // The name itself, also of a link that leads nowhere (QFile would look
    // for its target first).
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        return QStringLiteral("settings file %1 %2; it could not be moved aside, its settings are not read")
            .arg(path, damage);
    }
    // Said once on the screen too: the user finds the agreement to accept
    // again or the saved account gone.
    disktrouble::ReportReset(aside, !keep.isEmpty());
    if (keep.isEmpty()) {
        return QStringLiteral("settings file %1 %2; kept aside as %3, its settings start empty")
            .arg(path, damage, aside);
    }
    // Not synced (the reader that asked may be the interface thread): the
    // next edit of the file syncs it, and until then the damaged file kept
    // aside still holds these lines.
    QFile good(path);
    if (!good.open(QIODevice::WriteOnly | QIODevice::NewOnly) || good.write(keep) != keep.size() ||
        !good.flush()) {
        return QStringLiteral("settings file %1 %2; kept aside as %3, its whole lines could not be put back")
            .arg(path, damage, aside);
    }
    QFile::setPermissions(path, permissions | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QStringLiteral("settings file %1 %2; kept aside as %3, its whole lines kept")
        .arg(path, damage, aside);
}

// The keys whose values do not read as text (a list, a typed @Variant, a
// rectangle): no reader of settings text can use them, and a host list so
// read would be empty without a word.
QStringList NonTextKeys(const QSettings& settings)
{
    QStringList wrong;
    for (const QString& key : settings.allKeys()) {
        const int type = settings.value(key).userType();
        // (A list is text with commas, read back joined.)
        if (type != QMetaType::QString && type != QMetaType::QByteArray && type != QMetaType::QStringList) {
            wrong << key;
        }
    }
    return wrong;
}

// The file's text without the lines of those keys ("Section/key").
QByteArray WithoutKeys(const QString& path, const QStringList& keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QByteArray kept;
    QString section;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
        } else if (trimmed.contains('=')) {
            const QString name = QString::fromUtf8(trimmed.left(trimmed.indexOf('=')).trimmed());
            const QString key = section.isEmpty() || section == QLatin1String("General")
                                    ? name
                                    : section + QLatin1Char('/') + name;
            if (keys.contains(key)) {
                continue;
            }
        }
        if (!line.isEmpty()) {
            kept += line + '\n';
        }
    }
    return kept;
}

// The settings of the file, read once and again only when the file changed
// on disk; a damaged file is looked at (and moved aside) once. Under
// g_iniLock; *report gets the line to log once the lock is let go (the log
// reads settings too).
CachedIni& IniLocked(const QString& path, QString* report)
{
    CachedIni& entry = Inis()[IniKeyOf(path)];
    IniStamp stamp = StampOf(path);
    if (entry.settings && entry.stamp == stamp && !entry.racy) {
        return entry;
    }
    entry.settings.reset();
    if (!stamp.exists) {
        // A link in a circle reads as no file at all, its settings lost
        // without a word: said, and moved aside. (A link to a file not made
        // yet is fine: the first write makes it.)
        const QByteArray local = QFile::encodeName(path);
        struct stat target = {};
        if (::stat(local.constData(), &target) != 0 && errno == ELOOP) {
            *report = KeepAside(path, QStringLiteral("is a link that leads back to itself"), QByteArray());
        }
    }
    if (stamp.exists) {
        QByteArray keep;
        const QString damage = IniDamage(path, &keep);
        if (!damage.isEmpty()) {
            *report = KeepAside(path, damage, keep);
            stamp = StampOf(path);
        }
    }
    const auto open = [&entry, &path]() {
        entry.settings = std::make_unique<QSettings>(OwnText(path), QSettings::IniFormat);
        // Any thread may read or drop the kept settings. They are only read
        // (writes go through the writer below), and belong to no thread, so
        // Qt never posts them an event that could meet them dropped by
        // another thread.
        entry.settings->moveToThread(nullptr);
        OpenIni(*entry.settings);
    };
    open();
    if (stamp.exists && report->isEmpty()) {
        const QStringList wrong = NonTextKeys(*entry.settings);
        if (!wrong.isEmpty()) {
            entry.settings.reset();
            *report =
                KeepAside(path, QStringLiteral("holds values that are not text (%1)").arg(wrong.join(", ")),
                          WithoutKeys(path, wrong));
            stamp = StampOf(path);
            open();
        }
    }
    entry.stamp = stamp;
    entry.racy = RecentlyModified(stamp);
    return entry;
}

void LogIniReport(const QString& report)
{
    if (!report.isEmpty()) {
        QZ_LOG(LogLevel::Error, report);
    }
}

// What the file's write would meet at once, without touching its contents:
// a file or folder that cannot be written. QSettings makes the folders too.
int WritableStatus(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        return !info.isDir() && ::access(QFile::encodeName(path).constData(), W_OK) == 0
                   ? QSettings::NoError
                   : QSettings::AccessError;
    }
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        return QSettings::AccessError;
    }
    return QSettings::NoError;
}

// The file's bytes and permissions in a new file, owner-only until it has
// them (a secret file is never readable by others on the way). Not synced:
// the edit that follows syncs it.
bool CopyForEdit(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = source.readAll();
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    QFile copy;
    const bool written = copy.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                         copy.write(bytes) == bytes.size() && copy.flush();
    copy.close();
    return written && QFile::setPermissions(to, source.permissions());
}

qint64 MillisecondsOf(const timespec& time)
{
    return static_cast<qint64>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Qt keeps what it parsed of a settings file for the whole process and
// reads the file again only when its size or its modification time, to
// the millisecond, changed: an edit of the same size within the same
// millisecond (or tick of the file system's clock) as the one before would
// leave every reader the older value. The edit is stamped after it.
void StampAfterThePreviousEdit(const QString& target, const QString& scratch)
{
    struct stat before
    {
    };
    struct stat after
    {
    };
    const QByteArray scratchName = QFile::encodeName(scratch);
    if (::stat(QFile::encodeName(target).constData(), &before) != 0 ||
        ::stat(scratchName.constData(), &after) != 0) {
        return;
    }
    const qint64 previous = MillisecondsOf(before.st_mtim);
    if (MillisecondsOf(after.st_mtim) > previous) {
        return;
    }
    const qint64 next = previous + 1;
    timespec times[2] = {{0, UTIME_OMIT},
                         {static_cast<time_t>(next / 1000), static_cast<long>(next % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, scratchName.constData(), times, 0);
}

// Puts the values into the file as QSettings would, under the same lock
// file, so other programs writing it meet no half-done change. The edit is
// made on a copy beside the file and renamed over it: the kept settings of
// the file, which readers use meanwhile, share QSettings' state (and its
// lock) with any other QSettings of the same name, and must never wait on
// this write's disk syncs. Not under g_iniLock: it takes it itself.
int WriteToDisk(const QString& fileKey, const std::map<QString, PendingValue>& values)
{
    QLockFile lock(fileKey + QStringLiteral(".lock"));
    if (!lock.lock()) {
        return QSettings::AccessError;
    }
    QString target = fileKey;
    const QFileInfo info(fileKey);
    if (info.isSymLink()) {
        target = info.symLinkTarget();
    }
    const QString scratch = target + QStringLiteral(".writing");
    QFile::remove(scratch);
    if (QFileInfo(target).isDir() || (QFileInfo::exists(target) && !CopyForEdit(target, scratch)) ||
        !QDir().mkpath(QFileInfo(scratch).path())) {
        return QSettings::AccessError;
    }
    AppPaths::KeepToUser(scratch);
    int status = QSettings::NoError;
    {
        // Qt keeps one cache of settings files for the whole process, for
        // every file, which the making and the dropping of any QSettings
        // change under a lock of Qt's that the thread checker cannot see.
        // Both happen under g_iniLock, as every reader's do; the disk sync
        // between them runs without it, so no reader (the interface thread
        // among them) waits on the disk. Only this thread uses the copy's
        // settings meanwhile.
        std::unique_lock<std::mutex> iniLock(g_iniLock);
        auto settings = std::make_unique<QSettings>(OwnText(scratch), QSettings::IniFormat);
        settings->moveToThread(nullptr);
        OpenIni(*settings);
        for (const auto& value : values) {
            if (value.second.removed) {
                settings->remove(OwnText(value.first));
            } else {
                settings->setValue(OwnText(value.first), OwnText(value.second.value));
            }
        }
        iniLock.unlock();
        inicodec::StartFile();
        settings->sync();
        status = static_cast<int>(settings->status());
        // Synced: the drop writes nothing more.
        iniLock.lock();
        settings.reset();
    }
    if (status == QSettings::NoError) {
        // A file the sync made has the umask's mode.
        AppPaths::KeepToUser(scratch);
        StampAfterThePreviousEdit(target, scratch);
    }
    if (status == QSettings::NoError &&
        ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) != 0) {
        status = QSettings::AccessError;
    }
    if (status != QSettings::NoError) {
        QFile::remove(scratch);
    }
    return status;
}

void LogWriteFailure(const QString& path, int status)
{
    QZ_LOG(LogLevel::Error, QStringLiteral("write %1 failed, status %2").arg(path).arg(status));
    disktrouble::Report(disktrouble::Kind::Settings, path, 0);
}

// The one thread that writes settings files. Writes from the GUI thread
// return once the value is kept (every reader sees it at once); other
// callers wait for the disk and get its status. Flushed and ended as the
// application ends, while it is still whole (a write sends Qt events
// through it), or at exit in a program without one.
class IniWriter
{
public:
    // Under g_iniLock. The number of the write, for Wait.
    uint64_t Queue(const QString& fileKey, const QString& key, const QString& value, bool removed)
    {
        StartLocked();
        StopWithTheApplicationLocked();
        const uint64_t seq = ++m_seq;
        Inis()[fileKey].pending[OwnText(key)] = PendingValue{OwnText(value), seq, removed};
        m_dirty.insert(fileKey);
        m_wake.notify_all();
        return seq;
    }

    // Under g_iniLock (held by lock): the status of the write numbered seq.
    int Wait(std::unique_lock<std::mutex>& lock, const QString& fileKey, uint64_t seq)
    {
        Inis()[fileKey].waiting.emplace(seq, -1);
        m_done.wait(lock, [&] { return Inis()[fileKey].waiting[seq] != -1; });
        CachedIni& entry = Inis()[fileKey];
        const int status = entry.waiting[seq];
        entry.waiting.erase(seq);
        return status;
    }

    // Under g_iniLock: until every queued write of the file (of every file
    // when empty) is done.
    int Flush(std::unique_lock<std::mutex>& lock, const QString& fileKey)
    {
        if (std::this_thread::get_id() == m_thread.get_id()) {
            return QSettings::NoError;
        }
        if (fileKey.isEmpty()) {
            m_done.wait(lock, [&] { return m_dirty.empty() && m_busy.isEmpty(); });
            return QSettings::NoError;
        }
        m_done.wait(lock, [&] { return m_dirty.count(fileKey) == 0 && m_busy != fileKey; });
        return Inis()[fileKey].lastStatus;
    }

    // At the application's end or at exit: what is queued reaches the disk,
    // then the thread ends; later writes are made on the caller's thread.
    void Stop()
    {
        std::unique_lock<std::mutex> lock(g_iniLock);
        if (!m_thread.joinable()) {
            return;
        }
        Flush(lock, QString());
        m_stop = true;
        m_wake.notify_all();
        lock.unlock();
        m_thread.join();
    }

    bool Stopped() const { return m_stop; }

    static IniWriter& Writer();

private:
    void StartLocked()
    {
        if (m_thread.joinable()) {
            return;
        }
        m_thread = std::thread([this] { Run(); });
        std::atexit([] { Writer().Stop(); });
    }

    // The application's post routines run first in its destructor (in
    // QApplication's, before any of its parts go), and the list is Qt's
    // for one application, so the writer registers while one exists,
    // whenever it was started.
    void StopWithTheApplicationLocked()
    {
        if (m_stopsWithApplication || QCoreApplication::instance() == nullptr) {
            return;
        }
        m_stopsWithApplication = true;
        qAddPostRoutine([] { Writer().Stop(); });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(g_iniLock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_dirty.empty(); });
            if (m_dirty.empty()) {
                return;
            }
            const QString fileKey = *m_dirty.begin();
            m_dirty.erase(m_dirty.begin());
            m_busy = fileKey;
            const std::map<QString, PendingValue> values = Inis()[fileKey].pending;
            uint64_t through = 0;
            for (const auto& value : values) {
                through = std::max(through, value.second.seq);
            }
            lock.unlock();
            const int status = WriteToDisk(fileKey, values);
            if (status != QSettings::NoError) {
                LogWriteFailure(fileKey, status);
            }
            lock.lock();
            CachedIni& entry = Inis()[fileKey];
            // A value written again meanwhile stays for the next round; a
            // failed one is dropped, so reads give the disk's again.
            for (const auto& value : values) {
                const auto it = entry.pending.find(value.first);
                if (it != entry.pending.end() && it->second.seq == value.second.seq) {
                    entry.pending.erase(it);
                }
            }
            entry.settings.reset();
            entry.lastStatus = status;
            for (auto& waiting : entry.waiting) {
                if (waiting.first <= through && waiting.second == -1) {
                    waiting.second = status;
                }
            }
            m_busy.clear();
            m_done.notify_all();
        }
    }

    std::thread m_thread;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::set<QString> m_dirty;
    QString m_busy;
    uint64_t m_seq = 0;
    bool m_stop = false;
    bool m_stopsWithApplication = false;
};

// Never destroyed: it is stopped at exit, and a write after that is made
// on the caller's thread.
IniWriter& IniWriter::Writer()
{
    static auto* writer = new IniWriter();
    return *writer;
}

// The GUI thread, while its event loop turns: a wait there holds up the
// interface. Before the loop runs (set-up, or a test preparing files for a
// program it starts next) a write waits for the disk, as callers expect.
bool OnTurningGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread() && app->thread()->loopLevel() > 0;
}

} // namespace

namespace {

// Under g_iniLock.
QString ReadLocked(const CachedIni& entry, const QString& key, const QString& defaultValue)
{
    const QString name = Tools::NormalizeIniKey(key);
    const auto pending = entry.pending.find(name);
    if (pending != entry.pending.end()) {
        return pending->second.removed ? defaultValue : pending->second.value;
    }
    const QVariant value = entry.settings->value(name, defaultValue);
    // An unquoted value with commas comes back as a list; callers want the
    // text as the file holds it.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(',');
    }
    return QString::fromUtf8(value.toByteArray());
}

} // namespace

void Tools::ReadIni(const QString& path, const QString& key, const QString& defaultValue, QString& out)
{
    out = ReadIniValues(path, {key}, defaultValue).constFirst();
}

QStringList Tools::ReadIniValues(const QString& path, const QStringList& keys, const QString& defaultValue)
{
    QString report;
    QStringList values;
    {
        std::lock_guard<std::mutex> guard(g_iniLock);
        const CachedIni& entry = IniLocked(path, &report);
        for (const QString& key : keys) {
            values << ReadLocked(entry, key, defaultValue);
        }
    }
    LogIniReport(report);
    return values;
}

QStringList Tools::ReadIniKeys(const QString& path, const QString& group)
{
    QString report;
    QStringList keys;
    {
        std::lock_guard<std::mutex> guard(g_iniLock);
        const CachedIni& entry = IniLocked(path, &report);
        const QString name = NormalizeIniKey(group);
        const QString prefix = name.isEmpty() ? name : name + QLatin1Char('/');
        entry.settings->beginGroup(prefix);
        keys = entry.settings->childKeys();
        entry.settings->endGroup();
        for (const auto& pending : entry.pending) {
            if (!pending.first.startsWith(prefix)) {
                continue;
            }
            const QString key = pending.first.mid(prefix.size());
            if (key.isEmpty() || key.contains(QLatin1Char('/'))) {
                continue;
            }
            keys.removeAll(key);
            if (!pending.second.removed) {
                keys << OwnText(key);
            }
        }
    }
    LogIniReport(report);
    keys.sort();
    return keys;
}

int Tools::WriteIni(const QString& path, const QString& key, const QString& value)
{
    return PutIni(path, {IniChange{key, value, false}});
}

int Tools::RemoveIni(const QString& path, const QString& key)
{
    return PutIni(path, {IniChange{key, QString(), true}});
}

int Tools::WriteIniValues(const QString& path, const QList<QPair<QString, QString>>& values)
{
    QList<IniChange> changes;
    for (const auto& value : values) {
        changes << IniChange{value.first, value.second, false};
    }
    return PutIni(path, changes);
}

int Tools::PutIni(const QString& path, const QList<IniChange>& changes)
{
    QString report;
    const QString fileKey = IniKeyOf(path);
    int status = WritableStatus(fileKey);
    bool logged = false;
    if (status == QSettings::NoError) {
        std::unique_lock<std::mutex> lock(g_iniLock);
        IniLocked(path, &report);
        IniWriter& writer = IniWriter::Writer();
        if (writer.Stopped()) {
            std::map<QString, PendingValue> values;
            for (const IniChange& change : changes) {
                values[NormalizeIniKey(change.key)] = PendingValue{change.value, 0, change.removed};
            }
            lock.unlock();
            status = WriteToDisk(fileKey, values);
            lock.lock();
            Inis()[fileKey].settings.reset();
        } else {
            // Queued under one hold of the lock, the writer takes them in
            // one round, so they reach the file as one change.
            uint64_t seq = 0;
            for (const IniChange& change : changes) {
                seq = writer.Queue(fileKey, NormalizeIniKey(change.key), change.value, change.removed);
            }
            if (!OnTurningGuiThread()) {
                status = writer.Wait(lock, fileKey, seq);
                logged = true; // by the writer
            }
        }
    }
    LogIniReport(report);
    if (status != QSettings::NoError && !logged) {
        LogWriteFailure(path, status);
    }
    return status;
}

int Tools::FlushIni(const QString& path)
{
    std::unique_lock<std::mutex> lock(g_iniLock);
    return IniWriter::Writer().Flush(lock, path.isEmpty() ? QString() : IniKeyOf(path));
}

bool Tools::IsExist(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool Tools::CreateDir(const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    QDir dir(folder);
    if (dir.exists()) {
        return true;
    }
    return dir.mkpath(".");
}

bool Tools::RemoveFile(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    return QFile::remove(path);
}

bool Tools::Rename(const QString& from, const QString& to)
{
    // Linux paths are case-sensitive: only the same path, or two names of
    // one existing file, count as equal. Removing the target would
    // otherwise delete the source.
    const QString cleanFrom = QDir::cleanPath(QFileInfo(from).absoluteFilePath());
    const QString cleanTo = QDir::cleanPath(QFileInfo(to).absoluteFilePath());
    if (cleanFrom == cleanTo) {
        return true;
    }
    if (!QFileInfo::exists(from)) {
        return true;
    }
    const QString canonicalFrom = QFileInfo(from).canonicalFilePath();
    const QString canonicalTo = QFileInfo(to).canonicalFilePath();
    if (!canonicalTo.isEmpty() && canonicalFrom == canonicalTo) {
        return true;
    }
    QFile::remove(to);
    const bool ok = QFile::rename(from, to);
    if (!ok) {
        QZ_LOG(LogLevel::Error, QStringLiteral("rename %1 to %2 failed").arg(from, to));
    }
    return ok;
}

bool Tools::CopyFileByPath(const QString& from, const QString& to)
{
    return QFile::copy(from, to);
}

void Tools::ReadFile(const QString& path, QString& out)
{
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    out = stream.readAll();
}

QString Tools::GetFileFolderPath(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString Tools::GetCurrentPath()
{
    return QCoreApplication::applicationDirPath();
}

void Tools::GetFileName(const QString& path, QString& out)
{
    out = GetFileName(path);
}

QString Tools::GetFileName(const QString& path)
{
    QString normalized = path;
    normalized.replace('\\', '/');
    return normalized.mid(normalized.lastIndexOf('/') + 1);
}

void Tools::GetBaseFileName(const QString& path, QString& out)
{
    const QString name = GetFileName(path);
    const int dot = name.lastIndexOf('.');
    out = dot < 0 ? name : name.left(dot);
}

void Tools::GetBaseFileSuffix(const QString& path, QString& out)
{
    const QString name = GetFileName(path);
    const int dot = name.lastIndexOf('.');
    out = dot < 0 ? QString() : name.mid(dot + 1);
}

QString Tools::GetStringMd5Value(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Tools::GetFileMd5Value(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("file open error.");
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[4096];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof(buffer));
        if (n < 0) {
            QZ_LOG(LogLevel::Error, QStringLiteral("read %1 failed").arg(path));
            return QString();
        }
        if (n == 0) {
            break;
        }
        hash.addData(buffer, static_cast<int>(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::string Tools::Encode(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return std::string();
    }
    return Encode(QByteArray(reinterpret_cast<const char*>(data), length));
}

std::string Tools::Encode(const QByteArray& data)
{
    return data.toBase64().toStdString();
}

std::string Tools::Decode(const char* data, int length, int& outLength)
{
    outLength = 0;
    if (data == nullptr || length <= 0) {
        return std::string();
    }
    const auto result =
        QByteArray::fromBase64Encoding(QByteArray(data, length), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        QZ_LOG(LogLevel::Error, QStringLiteral("not Base64 text, %1 bytes").arg(length));
        return std::string();
    }
    outLength = result.decoded.size();
    return std::string(result.decoded.constData(), static_cast<size_t>(result.decoded.size()));
}

std::string Tools::Decode(const std::string& text)
{
    int length = 0;
    return Decode(text.data(), static_cast<int>(text.size()), length);
}

bool Tools::RunProcessCmd(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs)
{
    ProgramRun::Options options;
    options.timeoutMs = timeoutMs;
    options.stopGraceMs = 0;
    const ProgramRun::Result result = ProgramRun::RunAndWait(program, arguments, options);
    if (exitCode != nullptr) {
        *exitCode = result.exitCode;
    }
    if (!result.started) {
        return false;
    }
    if (result.timedOut) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("%1 did not end in %2 ms, killed").arg(program).arg(timeoutMs));
        return false;
    }
    return true;
}

void Tools::RunProcessCmdNoWait(const QString& program, const QStringList& arguments, QObject* context,
                                std::function<void(bool started)> done)
{
    ProgramRun::StartDetached(program, arguments, context, [done](bool started, qint64) {
        if (done) {
            done(started);
        }
    });
}

QList<qint64> Tools::FindProcesses(const QString& name)
{
    QList<qint64> pids;
    if (name.isEmpty()) {
        return pids;
    }
    const qint64 self = QCoreApplication::applicationPid();
    const uid_t uid = getuid();
    QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self) {
            continue;
        }
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != uid) {
            continue;
        }
        if (!ProcessAlive(pid)) {
            continue;
        }
        if (ProcessExeName(dir).startsWith(name, Qt::CaseInsensitive)) {
            pids.append(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

int Tools::GetProcessCount(const QString& name)
{
    return FindProcesses(name).size();
}

void Tools::KillProcess(const QString& name)
{
    constexpr int kRounds = 30;
    constexpr int kWaitMs = 5000;
    constexpr int kGraceMs = 2000;
    for (int round = 0; round < kRounds; ++round) {
        const QList<qint64> pids = FindProcesses(name);
        if (pids.isEmpty()) {
            return;
        }
        const auto pid = static_cast<pid_t>(pids.first());
        if (::kill(pid, SIGTERM) != 0) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("kill %1 (%2) failed, errno %3").arg(name).arg(pid).arg(errno));
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        bool forced = false;
        while (ProcessAlive(pid) && timer.elapsed() < kWaitMs) {
            if (!forced && timer.elapsed() >= kGraceMs) {
                ::kill(pid, SIGKILL);
                forced = true;
            }
            QThread::msleep(10);
        }
    }
}

int Tools::CompareVersion(const QString& a, const QString& b)
{
    const QStringList left = a.split('.', Qt::SkipEmptyParts);
    const QStringList right = b.split('.', Qt::SkipEmptyParts);
    const int common = std::min(left.size(), right.size());
    for (int i = 0; i < common; ++i) {
        const qlonglong l = left.at(i).toLongLong();
        const qlonglong r = right.at(i).toLongLong();
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    for (int i = common; i < left.size(); ++i) {
        if (left.at(i).toLongLong() != 0) {
            return 1;
        }
    }
    for (int i = common; i < right.size(); ++i) {
        if (right.at(i).toLongLong() != 0) {
            return -1;
        }
    }
    return 0;
}

void Tools::PlayWave()
{
    const QString path = GetCurrentPath() + "/sound/alert_time.wav";
    if (QFileInfo::exists(path)) {
        mediamodule::PlayOnce(path);
    }
}

bool Tools::Is64BitOS()
{
    return QSysInfo::currentCpuArchitecture().contains("64");
}
