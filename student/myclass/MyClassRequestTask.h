#pragma once

#include "student/StudentRecords.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

// One course type of the class history: its number (the classes'
// courseType) and the name the course type menu shows.
struct LessonType
{
    int type = 0;
    QString name;
};
using LessonTypeList = QList<LessonType>;
Q_DECLARE_METATYPE(LessonTypeList)

// Fetches the student's class history a page of 20 at a time, with the
// course types the history holds. Every reply gives one class signal and
// then one type signal with the same flag and message. The page a reply
// reports is the last page known to hold classes: the requested one when
// its list has elements, the one before it otherwise (and on failure), so a
// failed or empty page is asked for again by the next request.
// A request for page 1 starts over: replies to requests sent before it are
// dropped.
//
// Threads: GUI thread; replies arrive queued on it.
class MyClassRequestTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kTaskId = 801;
    static constexpr int kPageSize = 20;
    static constexpr int kTimeoutMs = 30000;

    explicit MyClassRequestTask(QObject* parent = nullptr);

    void RequestMyClassInfo(int page);
    int PageCount() const { return m_pageCount; }

signals:
    void FinishedGetMyClassInfoSignal(bool success, QString message,
                                      QList<QSharedPointer<StudentClassInfo>> data, int page);
    void FinishedGetLessonTypeSignal(bool success, QString message, LessonTypeList data);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void ResponseMyClassInfo(const QByteArray& body, int requestedPage);

    int m_pageCount = 0;
    // Raised by each request for page 1; replies carry the one they were
    // sent under.
    int m_generation = 0;
};
