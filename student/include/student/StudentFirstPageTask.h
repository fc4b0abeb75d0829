#pragma once

#include "student/QZStudentExport.h"
#include "student/StudentRecords.h"

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariant>

// Fetches what the student's first page shows: the global configuration,
// the student's own information and photo, pages of coming lessons and the
// addresses of the after-class pages. Each reply gives exactly one signal,
// with a message for a toast when it failed; any number of requests may be
// in flight, told apart by their task ids (a lesson page by its number).
//
// Threads: GUI thread; replies arrive queued on it.
class QZSTUDENT_API StudentFirstPageTask : public QObject
{
    Q_OBJECT
public:
    enum TaskId : unsigned long
    {
        kGlobalConf = 15,
        kUserInfo = 16,
        kClassList = 17,
        kTaskConf = 24,
        kPicture = 26,
    };
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kPictureTimeoutMs = 30000;
    static constexpr int kPageSize = 20;

    explicit StudentFirstPageTask(QObject* parent = nullptr);

    void RequestGlobalConf();
    void RequestUserInfo();
    void RequestClassList(int page);
    void RequestStudentTaskConf();
    void RequestStudentPicture(const QString& url);

signals:
    void FinishedGetGlobalConfSignal(bool success, QString message, QSharedPointer<StudentGlobalConf> data);
    void FinishedGetUserInfoSignal(bool success, QString message, QSharedPointer<StudentUserInfo> data);
    void FinishedGetClassInfoSignal(bool success, QString message,
                                    QList<QSharedPointer<StudentClassInfo>> data, int page);
    void FinsisedGetStudentTaskInfoSignal(bool success, QString message,
                                          QSharedPointer<StudentTaskUrlConf> data);
    // The lesson list is empty and the student may still take a trial card.
    void NeedReceiveCardSignal();
    void FinishedGetSudentPictureSignal(QPixmap pic);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void Post(const QString& path, const QMap<QString, QString>& params, unsigned long taskId,
              const QVariant& taskData);
    // The common checks of a reply: false (message filled) when it does not
    // count; otherwise res is its "res" object.
    bool ReadReply(const QByteArray& data, QString& message, QJsonObject& res) const;
    void Fail(unsigned long taskId, const QString& message, const QVariant& taskData);
    void ParseGlobalConf(const QByteArray& data);
    void ParseUserInfo(const QByteArray& data);
    void ParseTaskUrlConf(const QByteArray& data);
    void ParseClassList(const QByteArray& data, int page);
};
