#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One main program per user: a lock file named after the instance name in
// the runtime folder, held for the life of the process, and the hand-over
// socket beside it. A second start activates the running instance, hands
// its payload over and ends. A lock holder that is alive, of this user,
// runs this very executable and does not answer in time is ended, and the
// lock is tried again; a healthy client is never ended, nor any other
// program.
//
// Threads: used on the starting thread only, before and outside any event
// loop; every wait is bounded.
class SingleInstance
{
public:
    enum class Outcome
    {
        First = 1,  // this process holds the lock
        HandedOver, // the running instance took the activation (and payload)
        Refused,    // the payload cannot be handed over (too long)
        Unreachable // another holder runs and could neither be reached nor ended
    };

    // How long a second start waits for the running instance's answer.
    static constexpr int kAnswerTimeoutMs = 5000;
    static constexpr int kRetryCount = 20;
    static constexpr int kRetryPauseMs = 100;

    // folder: where the lock file and the socket live (the runtime folder).
    // executable: the path a holder must run to be ended when silent.
    SingleInstance(const QString& folder, const QString& executable);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The decision of a start. Messages for the user of a second start go
    // to *note (a second start writes no log).
    Outcome Acquire(const QString& payload, QString* note);
    // Gives the lock up (before a self restart).
    void Release();
    bool Holds() const;

    QString LockPath() const;
    QString SocketPath() const;

    // Sends one message and waits for its acknowledgement; false on no
    // connection, a write error or no answer within timeoutMs.
    static bool SendMessage(const QString& socketPath, int message, const QString& content, int timeoutMs);
    // The pid written in a lock file; 0 when there is none.
    static qint64 LockHolder(const QString& lockPath);

private:
    bool TryLock();
    bool EndSilentHolder(QString* note);

    QString m_folder;
    QString m_executable;
    std::unique_ptr<QLockFile> m_lock;
};
