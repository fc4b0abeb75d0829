#pragma once

#include <QString>
#include <memory>

class HandOverServer;
class EnterTimeoutNotices;
class InOutDeviceManager;
class LaunchPayloads;
class MainFrame;
class MonitorServer;
class PushedNotices;
class TeacherChangeRestart;
class WindowJobs;
class QSplashScreen;
class QTranslator;
class SVCLoggerManager;
class SingleInstance;
class StopSignals;

// The main program's entry: one instance per user, then start-up in a
// fixed order, the event loop, and shutdown in a fixed order (restarting
// the program when the main window asked for it).
//
// Threads: everything runs on the GUI thread in the order written.
namespace client {

// main(): the whole life of the process; its exit code.
int ClientMain(int argc, char** argv);

// The steps between the application object's creation and its end.
class ClientSession
{
public:
    // The helpers ended by name at start (stale ones of an earlier run) and
    // at shutdown, in order.
    static const QStringList& StaleHelperNames();
    static const QStringList& ShutdownHelperNames();
    // How long the shutdown waits for browsers to close.
    static constexpr int kBrowserWaitMs = 10000;
    // Bound of each pool drain at shutdown.
    static constexpr int kPoolDrainMs = 10000;
    // The engine's leave, logout and unload of a class closed just before.
    static constexpr int kRoomEndsMs = 20000;
    // The work that waits for the first paint starts at the latest this
    // long after the main window showed.
    static constexpr int kFirstPaintLatestMs = 1500;

    ClientSession(std::unique_ptr<SingleInstance> instance, QString payload);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // What taking the single-instance lock had to do (ending a silent
    // copy); logged with the first start-up lines.
    void SetInstanceNote(const QString& note) { m_instanceNote = note; }
    // Start-up after the application object exists.
    void StartUp();
    // Shutdown after the event loop returned; gives back the loop's code.
    int ShutDown(int loopExitCode);

    MainFrame* Frame() const { return m_frame.get(); }
    // Where the start's and a second start's class links go.
    LaunchPayloads* Launch() const { return m_launch.get(); }

    // Gives the lock up and starts program detached with no arguments;
    // true when it started.
    static bool RestartSelf(SingleInstance* instance, const QString& program);

private:
    std::unique_ptr<SingleInstance> m_instance;
    QString m_payload;
    QString m_instanceNote;
    std::unique_ptr<HandOverServer> m_handOver;
    std::unique_ptr<StopSignals> m_stopSignals;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QSplashScreen> m_splash;
    std::unique_ptr<SVCLoggerManager> m_svcLogger;
    std::unique_ptr<MonitorServer> m_monitor;
    std::unique_ptr<MainFrame> m_frame;
    std::unique_ptr<WindowJobs> m_jobs;
    std::unique_ptr<LaunchPayloads> m_launch;
    std::unique_ptr<PushedNotices> m_pushedNotices;
    std::unique_ptr<EnterTimeoutNotices> m_enterTimeouts;
    std::unique_ptr<TeacherChangeRestart> m_teacherChange;
    std::unique_ptr<InOutDeviceManager> m_audioWatcher;
};

} // namespace client
