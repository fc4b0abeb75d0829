#pragma once

#include "records/IQZCourse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// Turns one enter request of the class manager into a course record: from
// the request's JSON (or the test file named in the test-mode ini), or,
// for a one-to-one course entered by neither of its two members, from the
// back-end's class information. It reports once, with its class index, and
// then deletes itself; every failure reports no course, so the manager
// never waits for ever.
//
// Threads: GUI thread; the HTTP reply arrives queued on it.
class ClassCreator : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kClassInfoRequestId = 2;
    static constexpr int kClassInfoTimeoutMs = 30000;

    ClassCreator(int classIndex, const QString& json, QObject* parent);

    enum class ClassInfoReply
    {
        OtherRequest = 1,
        Failed,
        Ok,
    };
    // Reads a class-information reply (request 2), logged in function's
    // name: "res" and "code" together are unwrapped to res.data.
    static ClassInfoReply ReadClassInfoReply(const QString& function, unsigned long taskId, int resCode,
                                             const QByteArray& data, QJsonObject& object);

    void CreateQZCourse();

signals:
    void FinishedCreateQZCourseSignal(int classIndex, QSharedPointer<IQZCourse> course);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    bool GetLocalCourseJsonPath(QString& path) const;
    QSharedPointer<IQZCourse> CreateQZCourseByJson(const QJsonObject& json);
    bool IsThirdPartyUsers(const IQZCourse* course) const;
    void RequestHttpForQZCourse(quint64 classId, ECourseStyle style, ECourseSubType subType);
    void FinishedCreateQZCourse(QSharedPointer<IQZCourse> course);

    const int m_classIndex = 0;
    const QString m_json;
    bool m_finished = false;
};
