#pragma once

#include "crashtrap/CrashTrap.h"

#include <QString>
#include <atomic>
#include <functional>

class IQZCourse;

// The main program's side of crash capture: starts the report program in
// server mode, starts capture and the pipe client, forwards the client's
// life events and its helper programs to the capture library and answers
// its host questions.
//
// Threads: the forwarding operations run on the GUI thread; the host
// callbacks come from the library's threads and read only atomics.
class CrashManager : public IHostInfoCallback
{
public:
    // OnServerDead starts the report program at most once in this period.
    static constexpr qint64 kReportRestartMinMs = 10000;

    static CrashManager* GetInstance();

    // The crash capture, then the pipe to the report program.
    bool Start();
    // The capture alone (dumps, the restart's settings): Start adds the
    // pipe, whose pools are dozens of threads, later.
    void StartCapture();
    // The pipe to the report program ends; the capture stays until the
    // process ends, so that a crash in the program's last steps (the
    // helpers' ends, the destructors and the libraries' ends at exit) still
    // leaves its error text and its stack in the log.
    void Stop();
    void SetCaptureDump(bool capture);
    void NotifyQZReportBoot();
    void SendQZClientExitMsg();
    void SendUserLoginMsg(int role, quint64 userId, const QString& userIdText, int group,
                          const QString& groupText);
    void SendUserLogoutMsg(const QString& userIdText);
    void SendEnterRoomMsg(const IQZCourse* course);
    void SendLeaveRoomMsg();
    // The id the crash path hands to the report program.
    void SetUserId(quint64 userId);
    bool IsStarted() const { return m_started; }
    // Whether the report program was started when the instance was made.
    // Starts the report program's server once (a crash starts the program
    // by itself meanwhile); the program starts it after its first paint.
    bool StartReportProgram();
    bool ReportStarted() const { return m_reportStarted; }
    // This copy was started by a crash of the one before (the log
    // collector's crash-restart record).
    static bool RestartedByCrash();

    // IHostInfoCallback
    void GetRestartInfo(QString& loginName, QString& loginPassword, bool& restartAllowed) override;
    void GetUserId(QString& userId) override;
    void GetEnterClassroom(QString& classroom) override;
    void OnServerDead() override;

    // "QZClient_<pid>_<build version>".
    static QString DumpName(qint64 pid, const QString& version);

    // Starts the report program beside this executable with the parameter
    // text, from the launcher thread; false (one log line) when it is
    // missing, and one log line later when it does not start.
    using ReportStarter = std::function<bool(const QString& parameters)>;
    static bool RunQZReport(const QString& parameters);
    // Tests replace the starter and the clock.
    void SetReportStarter(ReportStarter starter) { m_starter = std::move(starter); }
    bool RestartReport(qint64 nowMs);

private:
    CrashManager();

    std::atomic<bool> m_started{false};
    std::atomic<quint64> m_userId{0};
    std::atomic<qint64> m_lastReportStartMs{-1};
    bool m_reportStarted = false;
    bool m_capturing = false;
    bool m_reportTried = false;
    ReportStarter m_starter;
};
