#pragma once

#include "crashtrap/CrashTrapExport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class IQZCourse;
class PipeClient;
class StallWatch;
enum EUserRole : int;

// A user's group as the host counts it; any 32-bit value may occur.
enum EGroupOfUser : int
{
    USER_GROUP_UNSET = -1,
};

// What the crash capture library asks of its host. A crash handler may not
// call into the host, so the library asks at the moments it knows of (start
// of capture, login, logout, entering and leaving a room) and whenever the
// host calls CrashTrap::RefreshHostInfo, and keeps the answers ready for a
// crash. OnServerDead comes from the pipe client's thread.
class CRASHTRAP_API IHostInfoCallback
{
public:
    virtual ~IHostInfoCallback() = default;
    // The password is never used: it would show on the new instance's
    // command line, which every local user can read.
    virtual void GetRestartInfo(QString& loginName, QString& loginPassword, bool& restart) = 0;
    virtual void GetUserId(QString& userId) = 0;
    virtual void GetEnterClassroom(QString& classroom) = 0;
    virtual void OnServerDead() = 0;
};

// The process-wide crash capture: installs the crash handler (dump or error
// text, crash notice, report program in crash mode, restart of the main
// program) and owns the pipe client through which the main program tells the
// report program about its life.
//
// A crash starts the report program in crash mode with the crashed pid, its
// dump, what became of the restart and the helper programs to end; the
// restart of the main program is held back when the crashed copy ran less
// than a minute or crashes restarted it three times in ten minutes.
//
// Threads: every operation on the host's main thread, except
// SetHelperProcesses (any thread; what a crash starts is prepared under a
// lock). The pipe client's own thread calls the host's OnServerDead.
class CRASHTRAP_API CrashTrap
{
public:
    // A copy that crashes sooner is not restarted.
    static constexpr int kRestartMinUptimeSec = 60;

    static CrashTrap& Instance();

    void SetHostInfoCallback(IHostInfoCallback* callback);
    // Dumps go to dumpFolder (default: the application-data folder) joined
    // with subFolder, named dumpName (default: the program's file name).
    // False, with a log line, when the handler cannot be installed.
    bool StartCapture(const QString& dumpName, const QString& dumpFolder, const QString& subFolder);
    void StopCapture();
    // True: dump, crash notice, report program and restart; false: the error
    // text only.
    void SetCaptureDump(const bool& captureDump);
    // From any thread, without a lock or a log line (a watch of a held end):
    // the capture goes to its error-text mode (no report program, no
    // restart) and the main thread alone gets an abort, so the report holds
    // that thread's stack and the process ends by it.
    static void AbortMainThreadWithItsStack();

    // Empty name: "\\.\pipe\PipeServerQZReport"; 0: a heartbeat every 5000 ms.
    bool StartClient(const QString& serverPipeName, quint32 heartbeatMs);
    void StopClient();
    PipeClient* GetClient() const { return m_client; }
    IHostInfoCallback* GetCallback() const { return m_callback; }

    bool SendQZClientExitMsg();
    bool NotifyQZReportBoot();
    bool NotifyQZReportCrash();
    bool SendUserLoginMsg(EUserRole role, quint64 userId, const QString& loginName, EGroupOfUser group,
                          const QString& teaGroup);
    bool SendUserLogoutMsg(const QString& userText);
    bool SendEnterRoomMsg(const IQZCourse* course);
    bool SendLeaveRoomMsg();

    // Asks the host again for the user id, the restart decision and the
    // classroom, and prepares what a crash starts with them.
    void RefreshHostInfo();
    // The helper programs (pid, program file name) that a crash leaves for
    // the report program to end.
    void SetHelperProcesses(const QList<QPair<qint64, QString>>& helpers);
    // This copy was started by a crash of the one before.
    bool RestartedByCrash();
    // How long a copy must have run for its crash to restart it (default
    // one minute; tests shorten it).
    void SetRestartMinUptime(int seconds);

    // The watch's hangs (a beat overdue by its hang limit) go down the
    // crash report's road while the process lives on: a hang text
    // "<name>_hang_YYYYMMDD_hhmmss.txt" beside the dumps (what the
    // interface thread runs and where the kernel has it asleep), and the
    // report program in hang mode to pack and upload it. Nothing when the
    // watch has no hang limit.
    void ReportHangsOf(StallWatch* watch);
    // Any thread: writes the hang text and starts the report program;
    // false (logged) when either fails.
    bool ReportHang(qint64 heldMs, const QString& what);

protected:
    CrashTrap() = default;
    // A program that exits without StopClient (Qt ends it so when the X
    // server goes) still ends the running notice's thread.
    ~CrashTrap();

private:
    CrashTrap(const CrashTrap&) = delete;
    CrashTrap& operator=(const CrashTrap&) = delete;

    IHostInfoCallback* m_callback = nullptr;
    PipeClient* m_client = nullptr;

    // A report program started anew (after a crash of its own, or one that
    // ended while this program was stopped) knows nothing of this one: the
    // client's thread sends it the running notice, the user and the room
    // again once it has taken the registration.
    void AnnounceAgain();
    std::mutex m_announceLock;
    bool m_runningSent = false;
    bool m_loggedIn = false;
    int32_t m_loginRole = 0;
    quint64 m_loginUid = 0;
    quint64 m_courseKey = 0;
    quint64 m_courseEndTime = 0; // 100 ns units since 1970

    // Builds and publishes what a crash starts; m_prepareLock held.
    void PrepareCrashCommands();
    void LoadRestartHistory();

    // The running notice waits on a thread of its own for the report
    // program's socket (it is started just before); StopClient joins it.
    void FinishBootNotice();
    std::thread m_bootNotice;
    std::mutex m_bootLock;
    std::condition_variable m_bootWake;
    bool m_bootStop = false;
    std::string m_serverSocket;

    std::mutex m_prepareLock;
    bool m_historyLoaded = false;
    QList<qint64> m_restartHistory; // Unix seconds, oldest first
    QString m_uid = QStringLiteral("0");
    // Where crash files go (StartCapture), for the hang texts.
    QString m_folder;
    QString m_name;
    bool m_restart = false;
    QByteArray m_restartParameter;
    QList<QPair<qint64, QString>> m_helpers;
    int m_minUptimeSec = kRestartMinUptimeSec;
};
