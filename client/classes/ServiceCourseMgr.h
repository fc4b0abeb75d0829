#pragma once

#include "classes/CourseConfigReply.h"
#include "records/IQZCourse.h"
#include "room_ui/IServiceCourseMgr.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class ClassManager;

// The one HTTP request of the course configuration; it only repeats its
// reply as signalNetTaskComplete.
class ServiceCourseNetTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kRequestId = 11;
    static constexpr int kTimeoutMs = 10000;

    using QObject::QObject;
    // Sends the request; the key that its reply will carry.
    QString Start(const QString& url);

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data,
                               QVariant var_task_data);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
};

// The course service lent to every room: restarts a class from a course
// JSON or a back-end reply (both end in the class manager, which closes the
// open room and opens the new one), asks for a lesson's enter-class
// details, and fetches, caches ("/config/ConfigInfo.json") and answers the
// tool sets of the course configuration. Only the latest configuration
// request counts.
//
// Threads: GUI thread; replies arrive queued on it.
class CServiceCourseMgr : public QObject, public IServiceCourseMgr
{
    Q_OBJECT
public:
    static constexpr int kToastMs = 2000;
    static constexpr int kKindReplace = 101;

    static CServiceCourseMgr* GetInstance();

    // The program uses GetInstance; tests make their own. Reads the cached
    // configuration.
    CServiceCourseMgr();

    void RequestCourseConfig() override;
    bool IsToolSetLoaded() override { return m_toolSetsLoaded; }
    void GetToolSet(bool kidClass, bool teacher, ToolSet& out) override;
    void ReStartRoom(const QString& courseJson) override;
    void EnterClassRoomFromResponse(const QString& reply, int requestKind) override;
    void RequestEnterClass(qint64 appointId, long courseType, qint64 startTime) override;

    // The class manager the enter paths end in (default: the program's).
    void SetClassManager(ClassManager* manager);
    QString RequestKey() const { return m_requestKey; }
    static QString ConfigFilePath();
    static QString DefaultConfigFilePath();

public slots:
    void slotNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnFinishedRequestEnterClassSlot(QSharedPointer<IQZCourse> sp_course);

private:
    enum class Source
    {
        File = 1,
        Network,
    };
    bool ParseConfig(const QByteArray& body, Source source);
    ClassManager* Manager() const;

    bool m_toolSetsLoaded = false;
    courseconfig::ToolSets m_toolSets;
    QString m_requestKey;
    QPointer<ClassManager> m_classManager;
};
