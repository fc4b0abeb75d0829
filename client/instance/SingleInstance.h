#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One main program per user: a lock file named after the instance name in
// the runtime folder, held for the life of the process, and the hand-over
// socket beside it, bound and listening as soon as the lock is taken. A
// second start activates the running instance, hands its payload over and
// ends. A holder that accepted the connection is alive and is never ended,
// however long it takes to answer; only a holder of this user running this
// very executable whose socket cannot be connected at all is ended, and
// the lock is tried again. A copy that is ending or crashed is waited for.
// No other program is ever ended.
//
// Threads: used on the starting thread only, before and outside any event
// loop; every wait is bounded.
class SingleInstance
{
public:
    enum class Outcome
    {
        First = 1,   // this process holds the lock
        HandedOver,  // the running instance took the activation (and payload)
        Refused,     // the payload cannot be handed over (too long)
        Unreachable, // another holder runs and could neither be reached nor ended
        Unwritable   // the lock file cannot be written: a full disk, a folder not writable
    };
    enum class Answer
    {
        Taken = 1,    // connected, and the message was acknowledged
        NoConnection, // nothing accepts a connection at the socket
        NoAnswer      // connected, but no acknowledgement in time
    };

    // How long a second start tries to connect, and then waits for the
    // running instance's answer.
    static constexpr int kAnswerTimeoutMs = 5000;
    static constexpr int kRetryCount = 20;
    static constexpr int kRetryPauseMs = 100;
    // How long a start waits for the lock of a copy that is ending or
    // crashed (that copy still ends: its dump, its core, the kernel's
    // teardown of a large process on a busy machine).
    static constexpr int kGoingHolderWaitMs = 60000;

    // folder: where the lock file and the socket live (the runtime folder).
    // executable: the path a holder must run to be ended when silent.
    SingleInstance(const QString& folder, const QString& executable);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The decision of a start. Messages for the user of a second start go
    // to *note (a second start writes no log).
    Outcome Acquire(const QString& payload, QString* note);
    // The listening hand-over socket of the first start, for the server to
    // adopt (it owns the descriptor from then on); -1 when there is none.
    qintptr TakeListener();
    // Gives the lock up (before a self restart).
    void Release();
    bool Holds() const;

    QString LockPath() const;
    QString SocketPath() const;

    // Sends one message and waits for its acknowledgement (connecting and
    // answering each bounded by timeoutMs).
    static Answer SendMessage(const QString& socketPath, int message, const QString& content, int timeoutMs);
    // The pid written in a lock file; 0 when there is none.
    static qint64 LockHolder(const QString& lockPath);

private:
    bool TryLock();
    void BindListener();
    bool SocketPathFits() const;
    void CloseListener();
    Outcome TakeOverFromSilentHolder(QString* note);
    bool WaitForGoingHolder(QString* note);
    bool EndSilentHolder(QString* note);
    // Why the lock file could not be made, for the user.
    QString WriteFailure() const;

    QString m_folder;
    QString m_executable;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    // The last failed lock was no other holder's: the file could not be
    // written.
    bool m_writeFailed = false;
};
