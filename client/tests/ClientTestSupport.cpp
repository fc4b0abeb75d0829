#include "ClientTestSupport.h"

#include "common/AppPaths.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTranslator>
#include <csignal>
#include <minizip/zip.h>

namespace clienttest {

QString ClientPath()
{
    return testsupport::BinDir() + QStringLiteral("/QZClient");
}

QString MainLogPath(qint64 pid)
{
    const QDir logs(AppPaths::LogsDir());
    const QStringList files =
        logs.entryList(QStringList{QStringLiteral("QZClient_*_%1.log").arg(pid)}, QDir::Files);
    return files.isEmpty() ? QString() : logs.filePath(files.first());
}

QString ReadMainLog(qint64 pid)
{
    QFile file(MainLogPath(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WaitForLog(qint64 pid, const QString& text, int timeoutMs)
{
    return testsupport::WaitFor([&]() { return ReadMainLog(pid).contains(text); }, timeoutMs);
}

QString RuntimeFolder()
{
    return AppPaths::RuntimeDir();
}

QString LockPath()
{
    return RuntimeFolder() + QStringLiteral("/{F049A22E-0498-4ED8-BF77-88CD8AC3DCC7}.lock");
}

Client::Client(const QStringList& arguments) : m_process(std::make_unique<QProcess>()), m_arguments(arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process->setProcessEnvironment(env);
}

Client::~Client()
{
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_pid), SIGCONT);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool Client::Start()
{
    m_process->start(m_program.isEmpty() ? ClientPath() : m_program, m_arguments);
    if (!m_process->waitForStarted(10000)) {
        return false;
    }
    m_pid = m_process->processId();
    return true;
}

bool Client::WaitForExit(int timeoutMs)
{
    return testsupport::WaitFor([&]() { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
}

int Client::Run(int timeoutMs)
{
    if (!Start() || !WaitForExit(timeoutMs)) {
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString Client::StdErr()
{
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

QString UniqueSleeper()
{
    const QString dir = testsupport::TempHome() + QStringLiteral("/bin");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/tavlo-sleep-%1").arg(QCoreApplication::applicationPid());
    if (!QFile::exists(path)) {
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    return path;
}

QByteArray MakeZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    const QString path = testsupport::TempHome() + QStringLiteral("/made.zip");
    QFile::remove(path);
    zipFile zip = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, entry.second.constData(), unsigned(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void InstallEnglish()
{
    static QTranslator translator;
    if (translator.isEmpty() && translator.load(QStringLiteral(":/qm/res/lang/lang_En.qm"))) {
        QCoreApplication::installTranslator(&translator);
    }
}

QString EnterRoomPayload(const QString& uid, const QString& cid, int style)
{
    const QJsonObject request{{"cstyle", style}, {"cid", cid},   {"cname", "Lesson"}, {"uname", "student"},
                              {"uid", uid},      {"urole", "0"}, {"extrab64json", ""}};
    return QString::fromLatin1(QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64());
}

TestUser::TestUser(quint64 relId, const QString& name, const QString& token, int roleStyle, QString type)
{
    if (type.isEmpty()) {
        type = roleStyle == 0 ? QStringLiteral("stu") : QStringLiteral("tea");
    }
    m_user.ParseUserInfo(QJsonObject{{"nickName", name},
                                     {"loginName", name},
                                     {"userImg", ""},
                                     {"type", type},
                                     {"chatToken", token},
                                     {"ssoToken", token},
                                     {"relId", qint64(relId)},
                                     {"roleStyle", roleStyle}});
}

} // namespace clienttest
