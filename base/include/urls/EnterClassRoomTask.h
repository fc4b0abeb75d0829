#pragma once

#include "common/QZExport.h"
#include "records/IQZCourse.h"
#include "urls/StudentClassInfo.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// Fetches the enter-class details of one lesson from the student web
// service and turns the reply's "res" object into a course record. Lives for
// one request and deletes itself after the reply, or at once (after an
// empty course) when its request cannot be sent.
//
// Threads: lives on its parent's thread (the GUI thread); the reply arrives
// there queued.
class QZ_API EnterClassRoomTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kRequestId = 21;
    static constexpr int kTimeoutMs = 10000;

    explicit EnterClassRoomTask(QObject* parent = nullptr);

    void StartRequestEnterClass(qint64 appointId, long courseType, qint64 startTime);
    void StartRequestEnterClass(QSharedPointer<StudentClassInfo> info);

signals:
    // The parsed course, or null on any failure of the request or its reply.
    void SignalFinishedRequestEnterClass(QSharedPointer<IQZCourse> course);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

protected:
    // The signed request address; virtual so that tests can refuse it.
    virtual QString MakeRequestUrl(qint64 appointId, long courseType, qint64 startTime) const;

private:
    // The course of a reply, or null (with its log line) when a check fails.
    QSharedPointer<IQZCourse> ParseReply(int res_code, const QByteArray& data) const;
};
