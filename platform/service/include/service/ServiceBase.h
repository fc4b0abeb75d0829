#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>

// Runs a program as a per-user daemon, in place of a Windows service
// framework. The command line:
//   (none), -e   run in the foreground (systemd's Type=simple runs it so)
//   -i           write and enable the systemd user unit "<name>.service"
//   -u           disable and remove that unit
//   -t, -p, -r   terminate, pause, resume the running instance
//   -c N         send it command N
//   -v           print the version and whether an instance runs
//   -h           help
// One instance per user (a lock file in the runtime folder); the running
// instance takes control requests on an owner-only socket "<name>.ctl"
// beside it, from peers of this user only.
//
// Threads: start, stop, pause, resume, processCommand and sessionLogon run
// on the event-loop thread, one at a time; SIGTERM and SIGINT end the
// daemon through stop as well.
class ServiceBase
{
public:
    enum ServiceFlag : int
    {
        CanBeSuspended = 1,
        NeedsSessionChange = 8,
    };

    ServiceBase(int argc, char** argv, const QString& name);
    virtual ~ServiceBase();
    ServiceBase(const ServiceBase&) = delete;
    ServiceBase& operator=(const ServiceBase&) = delete;

    QString serviceName() const { return m_name; }
    void setServiceDescription(const QString& description) { m_description = description; }
    void setServiceFlags(int flags) { m_flags = flags; }
    // The process exit code.
    int exec();

    // Where the running instance takes control requests.
    static QString ControlPath(const QString& name);

protected:
    virtual void createApplication(int& argc, char** argv) = 0;
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int code) { (void)code; }
    // A session of this user logged on or was unlocked.
    virtual void sessionLogon() {}
    // One line of the runner's own (standard error unless overridden).
    virtual void logMessage(const QString& text);

private:
    class Runner;
    friend class Runner;
    int RunDaemon();
    int SendControl(const QString& request);
    int PrintVersion();

    int m_argc = 0;
    char** m_argv = nullptr;
    QString m_name;
    QString m_description;
    int m_flags = 0;
    QStringList m_arguments;
};

// The daemon with its application object.
template <typename Application> class QtService : public ServiceBase
{
public:
    using ServiceBase::ServiceBase;

protected:
    void createApplication(int& argc, char** argv) override { m_app.reset(new Application(argc, argv)); }

private:
    std::unique_ptr<Application> m_app;
};
