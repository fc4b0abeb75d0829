#pragma once

#include "records/IQZCourse.h"
#include "student/QZStudentExport.h"
#include "student/StudentRecords.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// The playback entry of a lesson ("lookBack" in the reply's "menus").
struct QZSTUDENT_API QZCoursePlayback
{
    QString type = QStringLiteral("lookBack");
    int isShow = 0;
    QString text;
    QString videoUrl;
    QStringList multiVideoUrl;
    int status = 0;
    QString statusText;
    QString clickTip;
    QString h5CoursePlayback;
    bool isUseH5Url = false;
};

// One task card of a lesson. status: 0 locked, 1 open, 2 done, 3 a
// treasure box that can no longer be opened.
struct QZSTUDENT_API QZCourseDetailNode
{
    int index = 0;
    int type = 0; // 2 web task, 3 preview, 4 class, 5 after-class work, 6 picture book, 7 box
    QString name;
    int status = 0;
    int awardType = 0;
    int awardNum = 0;
    QString url;
    bool isOld = true;
};

using QZCourseDetailNodeList = QList<QSharedPointer<QZCourseDetailNode>>;

// The detail of one lesson, as the class details page shows it.
struct QZSTUDENT_API QZCourseDetail
{
    QSharedPointer<IQZCourse> course;
    QSharedPointer<QZCoursePlayback> playback;
    QString courseTypeName;
    QString courseCover;
    QString courseName;
    qint64 startTime = 0;
    qint64 endTime = 0;
    QString teachName;
    QString teachPic;
    QString expReportUrl;
    QString status;
    QZCourseDetailNodeList nodeList;
    qint64 serviceTime = 0;
    QString logId;
    int isExpiredCoursePlayback = 0;
};

Q_DECLARE_METATYPE(QSharedPointer<QZCourseDetail>)
Q_DECLARE_METATYPE(QSharedPointer<QZCourseDetailNode>)

// Fetches one lesson's detail, and asks the textbook service whether the
// new-style preview and review papers exist when the reply calls for it.
// One signal per task, null on failure; the task then deletes itself.
//
// Threads: GUI thread; replies arrive queued on it.
class QZSTUDENT_API EnterClassDetailTask : public QObject
{
    Q_OBJECT
public:
    enum TaskId : unsigned long
    {
        kDetail = 22,
        kPaperExist = 27,
        kReviewExist = 28,
    };
    static constexpr int kDetailTimeoutMs = 10000;
    static constexpr int kPaperTimeoutMs = 30000;

    explicit EnterClassDetailTask(QObject* parent = nullptr);

    void StartRequestClassDetail(QSharedPointer<StudentClassInfo> info, bool history);

    // The textbook service's base address ("scheme://host:port").
    static QString TextbookBaseUrl();
    bool IsWaitingForPaper() const { return m_waitPaperExist; }
    bool IsWaitingForReview() const { return m_waitReviewExist; }

signals:
    void SignalFinishedRequestClassDetail(QSharedPointer<QZCourseDetail> detail);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void OnDetailReply(int resCode, const QByteArray& data);
    void OnExistReply(unsigned long taskId, int resCode, const QByteArray& data);
    bool ParseClassDetail(const QJsonObject& res, QZCourseDetail& detail);
    bool ParseClassBaseDetail(const QJsonObject& res, QZCourseDetail& detail);
    bool ParseClassPlayback(const QJsonObject& res, QZCourseDetail& detail);
    bool ParseNodeList(const QJsonObject& res, QZCourseDetail& detail);
    void SendExistCheck(unsigned long taskId, const QString& path);
    void Finish();

    bool m_waitPaperExist = false;
    bool m_waitReviewExist = false;
    bool m_finished = false;
    QSharedPointer<QZCourseDetail> m_detail;
};
