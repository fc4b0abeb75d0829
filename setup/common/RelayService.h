#pragma once

// Setting up the relay service "RazezururoriDorizaz", whose program is
// <version folder>/bin/HostServiceModule: a per-user daemon. Registered is
// its systemd user unit ($XDG_CONFIG_HOME/systemd/user/<name>.service, or
// /etc/systemd/user for a machine-wide install, where each user's manager
// runs it as that user; enabled in default.target.wants); running is the daemon whose pid heads
// its lock file in the runtime folder (<runtime>/<name>.lock, which the
// daemon holds while it runs). No unit and no lock file: the service does
// not exist. It is started and stopped through the user manager when one
// is reachable, else directly (the program detached, SIGTERM).
//
// Threads: the install thread; the waits block it.

#include <QString>
#include <QStringList>

namespace setup {

constexpr char kRelayServiceName[] = "RazezururoriDorizaz";
constexpr char kRelayProgramName[] = "HostServiceModule";
// Where a machine-wide install's unit goes: every user's manager reads it.
constexpr char kSystemUserUnitDir[] = "/etc/systemd/user";
// The login manager's runtime folders, one per signed-in user, by uid.
constexpr char kSignedInRuntimeRoot[] = "/run/user";
constexpr unsigned kFirstPersonUid = 1000;
constexpr unsigned kNobodyUid = 65534;

enum class RelayState
{
    Missing = 1, // neither registered nor running (1060)
    Stopped,
    StopPending, // asked to stop, not yet gone
    Running,
};

struct RelayTimes
{
    int pollMs = 1000;
    int polls = 30; // per waiting phase
    int termWaitMs = 5000;
    int killWaitMs = 5000;
};

class CRelayServiceSetup
{
public:
    // installPath ends with "/"; the forced kill is confined to it.
    CRelayServiceSetup(QString installPath, QString version, RelayTimes times = RelayTimes());

    QString ProgramPath() const { return m_installPath + m_version + "/bin/" + kRelayProgramName; }
    static QString UnitPath();
    static QString WantsLinkPath();
    static QString LockPath();
    RelayState State() const;
    int RunningPid() const;

    bool StopRazezururoriDorizaz();
    // Starts the service again after a stop whose update did not go in:
    // through the user manager when its unit is there, else program (the
    // one that ran before) directly.
    bool StartAgain(const QString& program);
    // The executable of the running service; empty when none runs.
    QString RunningProgram() const;
    bool ForceKillServiceProcess();
    // Sets the unit up and starts the relay; a machine-wide install's is
    // started for every user signed in now (StartForSignedInUsers).
    bool InstallRazezururoriDorizaz();
    // As root, for each signed-in user: their own manager starts the unit,
    // else this install's program starts as them. A relay of an older
    // version of this install is ended first; one of another install (the
    // user's own) is left. False when one could not be started.
    bool StartForSignedInUsers();
    // Ends the relay of this install of each signed-in user (a machine-wide
    // update or uninstall), found by the folder it runs from; the number
    // that did not end. The programs they ran go to *stopped.
    int StopForSignedInUsers(QStringList* stopped = nullptr);
    bool PrepareServiceUpdate();
    // The uninstall entry's InstallPath with "/" appended; empty when none.
    static QString GetRegisteredInstallPath();

    // Whether systemctl --user reaches a manager (false in tests).
    static bool UserManagerReachable();

private:
    void Report(int code, const QString& text);
    bool WaitWhile(RelayState state, int* count);
    bool Start(const QString& program, bool manager);

    QString m_installPath;
    QString m_version;
    RelayTimes m_times;
    bool m_stopSent = false;
};

} // namespace setup
