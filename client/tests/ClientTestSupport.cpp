/*
 * Runs the client program as a child process, watched through its log, signals and exit code, and
 * prepares what such a test needs: files, zip archives, payloads, users and lesson records. A
 * Client takes its log handle before the process starts and gives it the pid afterwards, so
 * signals and log reads belong after a successful Start(). The lesson helpers work inside the
 * test's own process instead: FetchLessons() gets the records, and LessonName() and EnterLesson()
 * each take one of them.
 */
#include "ClientTestSupport.h"

#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "records/IQZCourse.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/StudentUrlManager.h"
#include "utils/DiskQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <minizip/zip.h>

namespace clienttest {

QString ClientPath()
{
    return testsupport::BinDir() + QStringLiteral("/QZClient");
}

testsupport::ProgramLog MainLogOfNextStart()
{
    return testsupport::ProgramLog(AppPaths::LogsDir(), QStringLiteral("QZClient_*_%1.log"));
}

QString RuntimeFolder()
{
    return AppPaths::RuntimeDir();
}

QString LockPath()
{
    return RuntimeFolder() + QStringLiteral("/{F049A22E-0498-4ED8-BF77-88CD8AC3DCC7}.lock");
}

Client::Client(const QStringList& arguments)
    : m_process(std::make_unique<testsupport::OwnedProcess>()), m_arguments(arguments)
{
    // The child inherits the test's whole environment, HOME included; only the Qt platform is
    // replaced, so it needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process->setProcessEnvironment(env);
}

Client::~Client()
{
    if (m_process->state() != QProcess::NotRunning) {
        Signal(SIGCONT);
        m_process->kill();
        testsupport::Ended(*m_process, 5000);
    }
}

bool Client::Start()
{
    m_log = MainLogOfNextStart();
    m_process->start(m_program.isEmpty() ? ClientPath() : m_program, m_arguments);
    if (!m_process->waitForStarted(testsupport::Patience(10000))) {
        return false;
    }
    // Kept in a member because QProcess::processId() gives 0 again once the process has ended.
    m_pid = m_process->processId();
    m_log.SetPid(m_pid);
    return true;
}

bool Client::Signal(int signal)
{
    return m_pid > 0 && ::kill(static_cast<pid_t>(m_pid), signal) == 0;
}

bool Client::WaitForExit(int timeoutMs)
{
    // A client that was never started is NotRunning too, so this holds for it at once; Run()
    // therefore checks Start() first.
    return testsupport::WaitFor([&]() { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
}

int Client::Run(int timeoutMs)
{
    // -1 also stands for a failed start and, below, for a crash or a death by signal. After a
    // time-out the process is left running until the destructor ends it.
    if (!Start() || !WaitForExit(timeoutMs)) {
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString Client::StdErr()
{
    // Reading empties QProcess's buffer, so a second call returns only what arrived since the
    // first.
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

QString UniqueSleeper()
{
    const QString dir = testsupport::TempHome() + QStringLiteral("/bin");
    QDir().mkpath(dir);
    // The pid keeps the name apart from those of other running tests: process 4321 gets
    // bin/tavlo-sleep-4321 under the temporary home. A later call in the same process finds the
    // file and skips the copy.
    const QString path = dir + QStringLiteral("/tavlo-sleep-%1").arg(QCoreApplication::applicationPid());
    if (QString why;
        !QFile::exists(path) &&
        !testsupport::CopyProgram(QStandardPaths::findExecutable(QStringLiteral("sleep")), path, &why)) {
        // A failed copy is only printed and the path is returned all the same, so the caller meets
        // the failure when it runs the program.
        std::fprintf(stderr, "no sleeper of this process: %s\n", why.toLocal8Bit().constData());
    }
    return path;
}

QByteArray MakeZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    // The archive is built at one fixed path and read back, so each call replaces the file of the
    // call before; callers keep the bytes, not the path.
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
    // Closing writes the central directory, without which the archive cannot be read, so the file
    // is read back only after this.
    zipClose(zip, nullptr);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void InstallEnglish()
{
    // installTranslator() does not take ownership, so the translator must outlive the call; static
    // storage gives it that. Once loaded it is no longer empty and further calls do nothing, while
    // a failed load is tried again next time.
    static QTranslator translator;
    if (translator.isEmpty() && translator.load(QStringLiteral(":/qm/res/lang/lang_En.qm"))) {
        QCoreApplication::installTranslator(&translator);
    }
}

QString EnterRoomPayload(const QString& uid, const QString& cid, int style)
{
    const QJsonObject request{{"cstyle", style}, {"cid", cid},   {"cname", "Lesson"}, {"uname", "student"},
                              {"uid", uid},      {"urole", "0"}, {"extrab64json", ""}};
    // Base64 is plain ASCII, so fromLatin1() loses nothing.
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

namespace {

// NetworkManager answers a receiver through this slot name.
class LessonListReply : public QObject
{
    Q_OBJECT
public:
    QJsonArray lessons;
    bool answered = false;

signals:
    void Done();

public slots:
    void OnNetworkResponse(unsigned long /*taskId*/, int resCode, QByteArray data, QVariant /*userData*/)
    {
        const QJsonObject reply = QJsonDocument::fromJson(data).object();
        // Both the transport result and the code in the body must report success:
        // {"code":10000,"res":{"list":[...]}} with resCode 0 fills lessons. Otherwise the array
        // stays empty, but the waiting caller is still released below.
        if (resCode == 0 && reply.value(QStringLiteral("code")).toInt() == 10000) {
            lessons = reply.value(QStringLiteral("res")).toObject().value(QStringLiteral("list")).toArray();
        }
        answered = true;
        emit Done();
    }
};

} // namespace

QJsonArray FetchLessons(int timeoutMs)
{
    StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/Lesson/lessonList"), {}, url);
    LessonListReply reply;
    QEventLoop loop;
    QObject::connect(&reply, &LessonListReply::Done, &loop, &QEventLoop::quit);
    // Bounds the wait even if no reply ever comes; the loop then ends with an empty lesson list.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    NetworkManager::GetInstance()->Post(url, QByteArray(), 32, &reply, nullptr, timeoutMs, QVariant());
    // A reply delivered during Post() has already emitted Done, and quit() has no effect on a loop
    // that is not running yet. Without this check exec() would then sit out the whole time-out.
    if (!reply.answered) {
        loop.exec();
    }
    return reply.lessons;
}

QString LessonName(const QJsonObject& lesson)
{
    const bool chinese =
        ConfigManager::GetInstance()->GetLang().compare(QLatin1String("Cn"), Qt::CaseInsensitive) == 0;
    // With language "cn" and an empty courseNameCn, the result is courseNameEn. Any language other
    // than Cn tries the English name first.
    const QString first =
        lesson.value(chinese ? QStringLiteral("courseNameCn") : QStringLiteral("courseNameEn")).toString();
    return first.isEmpty()
               ? lesson.value(chinese ? QStringLiteral("courseNameEn") : QStringLiteral("courseNameCn"))
                     .toString()
               : first;
}

EnterClassRoomTask* EnterLesson(const QJsonObject& lesson, QObject* taskParent)
{
    // Going through QVariant accepts the id as a JSON number or as a numeric string.
    const qint64 appointId = lesson.value(QStringLiteral("appointId")).toVariant().toLongLong();
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        auto* task = new EnterClassRoomTask(taskParent != nullptr ? taskParent : qApp);
        // Connected before the request starts so that no result is missed. A null course is not
        // passed on, so listeners of the bridge see only real ones.
        QObject::connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass, qApp,
                         [](QSharedPointer<IQZCourse> course) {
                             if (!course.isNull()) {
                                 emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course);
                             }
                         });
        task->StartRequestEnterClass(appointId,
                                     lesson.value(QStringLiteral("courseType")).toVariant().toInt(),
                                     lesson.value(QStringLiteral("startTime")).toVariant().toLongLong());
        return task;
    }
    // This branch takes the style from qzCourseType, whereas the study centre's request above
    // sends courseType; the two keys are not interchangeable.
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseByCidAndStyle(
        static_cast<COURSEID>(appointId),
        static_cast<ECourseStyle>(lesson.value(QStringLiteral("qzCourseType")).toVariant().toInt()));
    return nullptr;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
    // The product writes many files through the disk writer: its writes
    // land first, so neither clobbers the other.
    diskqueue::Drain(20000);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening with WriteOnly truncates, so old content is replaced, and a short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray ReadFile(const QString& path)
{
    // As on disk once the disk writer has written what is queued.
    diskqueue::Drain(20000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace clienttest

#include "ClientTestSupport.moc"
