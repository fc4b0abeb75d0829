#include "utils/Tools.h"

#include "log/LogManager.h"
#include "utils/MediaModule.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void OpenIni(QSettings& settings)
{
    if (QTextCodec* codec = QTextCodec::codecForName("GBK")) {
        settings.setIniCodec(codec);
    }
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

void Tools::ReadIni(const QString& path, const QString& key, const QString& defaultValue, QString& out)
{
    QSettings settings(path, QSettings::IniFormat);
    OpenIni(settings);
    const QVariant value = settings.value(NormalizeIniKey(key), defaultValue);
    // An unquoted value with commas comes back as a list; callers want the
    // text as the file holds it.
    if (value.type() == QVariant::StringList) {
        out = value.toStringList().join(',');
        return;
    }
    out = QString::fromUtf8(value.toByteArray());
}

int Tools::WriteIni(const QString& path, const QString& key, const QString& value)
{
    QSettings settings(path, QSettings::IniFormat);
    OpenIni(settings);
    settings.setValue(NormalizeIniKey(key), value);
    settings.sync();
    const int status = static_cast<int>(settings.status());
    if (status != QSettings::NoError) {
        QZ_LOG(LogLevel::Error, QStringLiteral("write %1 failed, status %2").arg(path).arg(status));
    }
    return status;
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
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start: %2").arg(program, process.errorString()));
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("%1 did not end in %2 ms, killed").arg(program).arg(timeoutMs));
        process.kill();
        process.waitForFinished(5000);
        if (exitCode != nullptr) {
            *exitCode = -1;
        }
        return false;
    }
    if (exitCode != nullptr) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return true;
}

bool Tools::RunProcessCmdNoWait(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Q_UNUSED(timeoutMs);
    qint64 pid = 0;
    const bool ok = QProcess::startDetached(program, arguments, QString(), &pid);
    if (!ok) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start").arg(program));
    }
    return ok;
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
