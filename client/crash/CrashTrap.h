#pragma once

#include <QString>
#include <QtGlobal>

class IQZCourse;

// The host callback the crash capture library asks when it needs the
// host's facts; called from the library's own threads.
class IHostInfoCallback
{
public:
    virtual ~IHostInfoCallback() = default;
    virtual void GetRestartInfo(QString& loginName, QString& loginPassword, bool& restartAllowed) = 0;
    virtual void GetUserId(QString& userId) = 0;
    virtual void GetEnterClassroom(QString& classroom) = 0;
    virtual void OnServerDead() = 0;
};

// Stand-in for the crash capture library until it is built: the calls the
// main program makes, each logged with its arguments; capture and the pipe
// client to the report program are not there, so the sends answer false.
//
// Threads: any thread; the stand-in keeps no state but the callback.
class CrashTrap
{
public:
    static CrashTrap* Instance();

    void SetHostInfoCallback(IHostInfoCallback* callback);
    IHostInfoCallback* HostInfoCallback() const { return m_callback; }
    bool StartCapture(const QString& dumpName, const QString& baseFolder, const QString& subFolder);
    void StopCapture();
    bool StartClient(const QString& pipeName, int timeoutMs);
    void StopClient();
    void SetCaptureDump(const bool& capture);
    bool NotifyQZReportBoot();
    bool SendQZClientExitMsg();
    bool SendUserLoginMsg(int role, quint64 userId, const QString& userIdText, int group,
                          const QString& groupText);
    bool SendUserLogoutMsg(const QString& userIdText);
    bool SendEnterRoomMsg(const IQZCourse* course);
    bool SendLeaveRoomMsg();

private:
    CrashTrap() = default;
    IHostInfoCallback* m_callback = nullptr;
};
