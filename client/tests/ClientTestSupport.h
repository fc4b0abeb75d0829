#pragma once

#include "data/IQZUserSource.h"
#include "records/QZUser.h"
#include "testsupport/ProgramLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class EnterClassRoomTask;

// Helpers of the client tests: the built QZClient as a real process in this
// test's private HOME, and the main log it writes.
namespace clienttest {

QString ClientPath();
// The main log of a QZClient about to start (made right before the start;
// its pid set once it runs).
testsupport::ProgramLog MainLogOfNextStart();
// The runtime folder of the single-instance lock and socket.
QString RuntimeFolder();
QString LockPath();

// A QZClient process, offscreen; SIGKILLed when still running at the end.
class Client
{
public:
    explicit Client(const QStringList& arguments = {});
    ~Client();
    // Runs another copy of the program (a program folder of the test's own).
    void SetProgram(const QString& path) { m_program = path; }
    void SetArguments(const QStringList& arguments) { m_arguments = arguments; }
    bool Start();
    // Runs to its end (bounded); the exit code, or -1 on time-out.
    int Run(int timeoutMs = 15000);
    bool WaitForExit(int timeoutMs = 15000);
    qint64 Pid() const { return m_pid; }
    // What its main log holds of this start.
    QString MainLog() const { return m_log.Text(); }
    // Waits (event loop running) until its main log holds text.
    bool WaitForLog(const QString& text, int timeoutMs = 10000) const { return m_log.Wait(text, timeoutMs); }
    // Sends the signal to this client's process; false, sending nothing,
    // while there is none (to pid 0 it would go to the test's whole process
    // group: the test runner and every test beside it).
    bool Signal(int signal);
    QProcess& Process() { return *m_process; }
    QString StdErr();

private:
    std::unique_ptr<QProcess> m_process;
    QStringList m_arguments;
    QString m_program;
    qint64 m_pid = 0;
    testsupport::ProgramLog m_log;
};

// A copy of sleep(1) under a name no other process on this machine has, so
// that ending processes by name touches only the test's own.
QString UniqueSleeper();

// The bytes of a zip archive holding these (name, content) entries.
QByteArray MakeZip(const QList<QPair<QByteArray, QByteArray>>& entries);
// A file's whole text, made with its folders; false when it is not all
// written. Both wait for the disk writer's queue first.
bool WriteFile(const QString& path, const QByteArray& text);
// A file's whole text; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// Installs the program's English translation (from its resources).
void InstallEnglish();

// Base64 of the compact UTF-8 JSON of an enter-room request.
QString EnterRoomPayload(const QString& uid, const QString& cid, int style = 0);

// The signed-in user's lessons from the back-end's lesson list (the signed
// request the timetable pages make); empty on a refusal or after timeoutMs.
QJsonArray FetchLessons(int timeoutMs = 10000);
// The lesson's name in the user's language, else in the other one.
QString LessonName(const QJsonObject& lesson);
// What a timetable's Enter does with a lesson record: the student client
// fetches the lesson's details and hands the course over; otherwise the
// class manager looks the class up by id and style. The student client's
// details task (a child of taskParent) is returned, else null.
EnterClassRoomTask* EnterLesson(const QJsonObject& lesson, QObject* taskParent = nullptr);

// A signed-in user to hand to the data provider; both tokens are token,
// the type "stu" for role style 0 and "tea" otherwise unless given.
class TestUser : public IQZUserSource
{
public:
    TestUser(quint64 relId, const QString& name, const QString& token, int roleStyle,
             QString type = QString());
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }

private:
    QZUser m_user;
};

} // namespace clienttest
