#pragma once

// The board's translator between its page and the class: it composes the
// start-up texts the page gets after loading ("course", "user", "host") and
// converts drawings, page turns and pen positions between the class records
// (whose drawings are packed little-endian byte arrays) and the page's JSON.
// It also keeps the short history of drawing identities that undo needs.
//
// Received byte arrays come from the network: a drawing shorter than its
// kind, or whose count or text length runs past its end, is dropped with a
// log line, and nothing is read outside the bytes.
//
// Threads: the GUI thread (the board's); no locks.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class IQZUser;
class IQZCourse;
class IServiceCourseMgr;
struct ClassPrelectBoardData;
struct ClassDocPage;
struct ClassPencilPos;

class CWBDrawAdapter
{
public:
    // Clock seam for tests: seconds since 1970.
    using SecondsClock = qint64 (*)();

    CWBDrawAdapter();

    void SetInfo(IQZUser* user, IQZCourse* course, IServiceCourseMgr* courseMgr, qint64 elapsedMs);

    // Start-up texts (indented JSON).
    bool BuildBoardCourseJson(bool withTextType, QString& out) const;
    bool BuildBoardUserJson(QString& out) const;
    bool BuildBoardHostJson(int textType, bool teen, bool teacher, QString& out) const;

    // Class records to page messages and back.
    bool GetH5JsonData(const ClassPrelectBoardData& data, QStringList& out);
    bool GetOldWBData(const QString& text, ClassPrelectBoardData& out);
    bool GetH5PageData(const ClassDocPage& page, QString& out);
    bool GetOldPageWBData(const QString& text, ClassDocPage& out);
    bool GetH5MousePosData(const ClassPencilPos& pos, QString& out) const;
    bool GetOldMousePosData(const QString& text, ClassPencilPos& out) const;
    void SetSeqNo(quint16 seq) { m_seqNo = seq; }

    quint16 SeqNo() const { return m_seqNo; }
    const QList<quint64>& History() const { return m_history; }
    void SetSecondsClock(SecondsClock clock) { m_clock = clock; }

private:
    qint64 NowSeconds() const;
    // Finds the history entry whose low half is seq; its time, else 0.
    quint32 HistoryTimeOf(quint32 seq) const;

    QList<quint64> m_history;
    quint16 m_seqNo = 0;
    IQZUser* m_user = nullptr;
    IQZCourse* m_course = nullptr;
    IServiceCourseMgr* m_courseMgr = nullptr;
    bool m_teacher = false;
    qint64 m_elapsedAtSetupMs = 0;
    QElapsedTimer m_sinceSetup;
    SecondsClock m_clock = nullptr;
};
