/*
 * Holds the drawing tool sets of the course configuration and leads the ways of entering or
 * restarting a class to the class manager. The tool sets start from built-in values, then take in
 * the configuration file, then the server's reply, which also replaces the cached file. A restart
 * comes in as course JSON or as a back-end reply that wraps such JSON, and the reply path ends in
 * ReStartRoom. A request for a lesson's details returns through a signal with a finished course,
 * which skips the JSON step.
 */
#include "classes/ServiceCourseMgr.h"

#include "classes/ClassManager.h"
#include "classes/CourseConfigReply.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "ui/MainUIOperation.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentClassInfo.h"
#include "utils/DiskQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

namespace {

// Long enough to be read: the user did nothing to bring it.
constexpr int kDamagedToastMs = 6000;

ToolSet MakeToolSet(bool pen, bool eraser, bool screen, bool rectangle, bool word, bool undo, bool clear)
{
    ToolSet set;
    set.pen = pen;
    set.eraser = eraser;
    set.screen = screen;
    set.rectangle = rectangle;
    set.word = word;
    set.undo = undo;
    set.clear = clear;
    return set;
}

// Teachers get every tool. Students go without undo and clear, and in kid classes without the
// rectangle as well.
courseconfig::ToolSets BuiltInToolSets()
{
    courseconfig::ToolSets sets;
    sets.normalTeacher = MakeToolSet(true, true, true, true, true, true, true);
    sets.normalStudent = MakeToolSet(true, true, true, true, true, false, false);
    sets.kidTeacher = MakeToolSet(true, true, true, true, true, true, true);
    sets.kidStudent = MakeToolSet(true, true, true, false, true, false, false);
    return sets;
}

} // namespace

QString ServiceCourseNetTask::Start(const QString& url)
{
    // The id and the current second form the key: at second 1700000000 it is "11_1700000000".
    // slotNetworkResponse compares it with the task data of the reply.
    const QString key = QStringLiteral("%1_%2").arg(kRequestId).arg(QDateTime::currentSecsSinceEpoch());
    NetworkManager::GetInstance()->Post(url, QByteArray(), kRequestId, this, nullptr, kTimeoutMs, key);
    return key;
}

void ServiceCourseNetTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant var_task_data)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data, var_task_data);
}

CServiceCourseMgr* CServiceCourseMgr::GetInstance()
{
    // Allocated and not deleted here, so the service is not torn down with the other statics at
    // exit.
    static CServiceCourseMgr* instance = new CServiceCourseMgr;
    return instance;
}

// The built-in sets go in first, so GetToolSet has an answer even when there is no file at all.
CServiceCourseMgr::CServiceCourseMgr() : m_toolSets(BuiltInToolSets())
{
    // Registering the type by name lets a course pointer travel through queued signals.
    qRegisterMetaType<QSharedPointer<StudentClassInfo>>("QSharedPointer<StudentClassInfo>");
    QFile file(ConfigFilePath());
    // The default file is read only while no cached file exists; a cached file that is damaged or
    // cannot be opened does not lead back to it.
    if (!file.exists()) {
        file.setFileName(DefaultConfigFilePath());
    }
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray body = file.readAll();
        const QString damage = courseconfig::Damage(body);
        if (!damage.isEmpty()) {
            // Said; the built-in tool sets hold until the server's next
            // answer replaces the file.
            QZ_LOG(
                LogLevel::Error,
                QStringLiteral("course configuration file %1 is damaged: %2; the built-in tool sets are used")
                    .arg(file.fileName(), damage));
            // Told once the caller has its windows connected.
            QMetaObject::invokeMethod(
                MainUIOperation::GetInstance(),
                [] {
                    MainUIOperation::GetInstance()->ShowToastMessage(
                        QCoreApplication::translate("CServiceCourseMgr", "#COURSE_CONFIG_DAMAGED_TIP"),
                        kDamagedToastMs);
                },
                Qt::QueuedConnection);
        }
        // Source::File keeps ParseConfig from writing the body back to disk.
        ParseConfig(body, Source::File);
    }
}

QString CServiceCourseMgr::ConfigFilePath()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config/ConfigInfo.json");
}

QString CServiceCourseMgr::DefaultConfigFilePath()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config/DefConfigInfo.json");
}

void CServiceCourseMgr::SetClassManager(ClassManager* manager)
{
    m_classManager = manager;
}

ClassManager* CServiceCourseMgr::Manager() const
{
    // The QPointer turns null when a manager that was set is destroyed, and the program's own one
    // then takes over.
    return m_classManager ? m_classManager.data() : ClassManager::GetInstance();
}

void CServiceCourseMgr::RequestCourseConfig()
{
    QString url;
    QZUrlManager::GetInstance()->GetCourseConfigInfoUrl(DataProvider::GetInstance()->GetQZUser(), url);
    if (url.isEmpty()) {
        return;
    }
    // Each request has a task of its own, which slotNetworkResponse releases; the parent covers a
    // reply that does not come.
    auto* task = new ServiceCourseNetTask(this);
    connect(task, &ServiceCourseNetTask::signalNetTaskComplete, this,
            &CServiceCourseMgr::slotNetworkResponse);
    // This replaces the key of any earlier request, whose reply no longer matches and is dropped.
    // The reply must not be handled before this assignment, which holds because it arrives queued.
    m_requestKey = task->Start(url);
}

void CServiceCourseMgr::slotNetworkResponse(unsigned long ul_task_id, int /*res_code*/, QByteArray data,
                                            QVariant var_task_data)
{
    // The task is released before the checks below can return, whatever the reply holds. It is
    // still emitting the signal that led here, so it must not be deleted on the spot.
    if (auto* task = qobject_cast<ServiceCourseNetTask*>(sender())) {
        task->deleteLater();
    }
    // An empty body leaves the tool sets and the cached file as they are; a different key belongs
    // to a request that a newer one has overtaken.
    if (data.isEmpty() || ul_task_id != ServiceCourseNetTask::kRequestId ||
        var_task_data.toString() != m_requestKey) {
        return;
    }
    ParseConfig(data, Source::Network);
}

bool CServiceCourseMgr::ParseConfig(const QByteArray& body, Source source)
{
    // This is the one call that can change m_toolSets once the built-in sets are in.
    const courseconfig::Reading reading = courseconfig::Read(body, m_toolSets);
    if (reading == courseconfig::Reading::NotConfiguration) {
        // A refused body does not undo an earlier success: sets once loaded still count as loaded.
        return m_toolSetsLoaded;
    }
    // A network body is cached for any reading but NotConfiguration, even if it brought no tool
    // sets. The loaded flag needs the ToolSets reading and is not lowered again.
    if (source == Source::Network) {
        // Replaced whole (a reader or a crash never meets half a file), off
        // the interface thread: the sync waits on the disk.
        diskqueue::Replace(ConfigFilePath(), body);
    }
    if (reading == courseconfig::Reading::ToolSets) {
        m_toolSetsLoaded = true;
    }
    return m_toolSetsLoaded;
}

void CServiceCourseMgr::GetToolSet(bool kidClass, bool teacher, ToolSet& out)
{
    if (kidClass) {
        out = teacher ? m_toolSets.kidTeacher : m_toolSets.kidStudent;
    } else {
        out = teacher ? m_toolSets.normalTeacher : m_toolSets.normalStudent;
    }
}

// Takes one of two ways. Outside the study center the JSON text goes to CreateClass as it is;
// inside it, the course is built here and handed over finished.
void CServiceCourseMgr::ReStartRoom(const QString& courseJson)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("ReStartRoom executed"));
    QZ_LOG(LogLevel::Plain, QStringLiteral("create class(%1)").arg(courseJson));
    if (!DataProvider::GetInstance()->IsStudyCenter()) {
        // Runs after the calling room code has returned.
        QPointer<ClassManager> manager = Manager();
        // The application is the context, so the queued call does not depend on this service
        // staying alive; the captured QPointer covers a manager destroyed in the meantime.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [manager, courseJson]() {
                if (manager) {
                    manager->CreateClass(courseJson, true);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("student center"));
    const QJsonDocument document = jsontext::Parse(courseJson.toUtf8());
    if (!document.isObject()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("restart room failed, because json string parse failed"));
        return;
    }
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    if (course.isNull() || !course->ParseEnterClassJson(document.object())) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("create course, Initialize fail, json=[%1]")
                                    .arg(QString::fromUtf8(document.toJson(QJsonDocument::Compact))));
        // A course that could not be read is passed on as null, so the manager is called either
        // way and has to cope with null.
        course.reset();
    }
    Manager()->FinishedCreateStudentCourse(course);
}

void CServiceCourseMgr::EnterClassRoomFromResponse(const QString& reply, int requestKind)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("EnterClassRoomFromResponse begin"));
    MainUIOperation::GetInstance()->ShowToastMessage(tr("#SWITCH_H5BOOK_TIP"), kToastMs);
    const QJsonDocument document = jsontext::Parse(reply.toUtf8());
    if (reply.isEmpty() || !document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue codeValue = object.value(QStringLiteral("code"));
    bool isInt = false;
    // The code may come as a number or as text: 1 and "1" both give 1. A number such as 1.5 is cut
    // to 1, differs from the original in the comparison below and ends the method, as does a
    // missing code.
    const qint64 code = codeValue.isDouble() ? static_cast<qint64>(codeValue.toDouble())
                                             : codeValue.toString().toLongLong(&isInt);
    if (codeValue.isDouble()) {
        isInt = codeValue.toDouble() == static_cast<double>(code);
    }
    if (!isInt) {
        return;
    }
    // The code is judged only for kKindReplace: 1 goes on to the restart, 500 ends silently and
    // 20001 shows the error toast. Any other kind goes on with whatever integer code it has, as
    // long as the reply holds "data" inside "res".
    if (requestKind != kKindReplace || code == 1) {
        const QJsonObject res = object.value(QStringLiteral("res")).toObject();
        if (object.contains(QStringLiteral("res")) && res.contains(QStringLiteral("data"))) {
            const QString data = QString::fromUtf8(
                QJsonDocument(res.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact));
            QZ_LOG(LogLevel::Plain, QStringLiteral("EnterClassRoomFromResponse parse json %1").arg(data));
            ReStartRoom(data);
        } else {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("EnterClassRoomFromResponse parse json failed(%1)").arg(reply));
            QZ_LOG(LogLevel::Info, QStringLiteral("EnterClassRoomFromResponse end"));
        }
        return;
    }
    if (code >= 20000) {
        MainUIOperation::GetInstance()->ShowToastMessage(tr("#SWITCH_ERROR_TIP"), kToastMs);
    }
}

void CServiceCourseMgr::RequestEnterClass(qint64 appointId, long courseType, qint64 startTime)
{
    auto* task = new EnterClassRoomTask(this);
    connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass, this,
            &CServiceCourseMgr::OnFinishedRequestEnterClassSlot);
    task->StartRequestEnterClass(appointId, courseType, startTime);
}

void CServiceCourseMgr::OnFinishedRequestEnterClassSlot(QSharedPointer<IQZCourse> sp_course)
{
    // Unlike ReStartRoom, this path stops a null course here, so the manager is not called and the
    // open room stays.
    if (sp_course.isNull()) {
        MainUIOperation::GetInstance()->ShowToastMessage(tr("#SWITCH_ERROR_TIP"), kToastMs);
        return;
    }
    MainUIOperation::GetInstance()->ShowToastMessage(tr("#SWITCH_H5BOOK_TIP"), kToastMs);
    Manager()->FinishedCreateStudentCourse(sp_course);
}
