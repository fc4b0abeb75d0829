#pragma once

// The band-width measurement's outside program: starts QZNetToolDetect as
// our own child with the name of an owner-only local socket to answer on,
// takes one length-prefixed frame from the first connection of this user,
// and hands the parsed answer on. What the answer means stays the dialog's.
//
// Threads: GUI thread.

#include "utils/ProgramRun.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

class DeviceSettingNetTool : public QObject
{
    Q_OBJECT
public:
    enum class Frame
    {
        Incomplete, // wait for more bytes
        TooLarge,   // the length is over the limit: drop the connection
        Complete,   // 4 + length bytes are there
    };
    // The state of a frame whose first bytes (up to 4) are head and of
    // which available bytes have arrived; length is set once head is whole.
    static Frame CheckFrame(const QByteArray& head, qint64 available, quint32& length);

    // program: the tool to run; peerUid: the uid an answer must come from
    // (-1: this process's own).
    DeviceSettingNetTool(QString program, qint64 peerUid, QObject* parent);
    ~DeviceSettingNetTool() override;

    // False when the socket could not listen (nothing runs then). A tool
    // that does not start leaves nothing running but counts as started:
    // the detecting page's count ends the measurement.
    bool Start(const QString& serviceRoot);
    // Closes the socket and ends the tool (its pid is our child's).
    void Stop();
    bool HasProcess() const { return m_run != nullptr; }
    qint64 Pid() const;
    QString ReplyName() const;
    int RefusedAnswers() const { return m_refusedAnswers; }

signals:
    // The tool's answer: wParam and the record (possibly short).
    void Answer(quint32 wParam, QByteArray record);

private:
    void OnConnection();
    void OnData(QLocalSocket* socket);

    QString m_program;
    qint64 m_peerUid = -1;
    QPointer<ProgramRun> m_run;
    QLocalServer* m_reply = nullptr;
    int m_refusedAnswers = 0;
};
