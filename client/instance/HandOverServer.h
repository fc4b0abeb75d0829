#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QLocalServer;

// The running instance's end of the hand-over socket. Accepts peers of this
// user only, reads bounded frames, drops garbled or silent peers without
// ever waiting on them, answers each well-formed message as soon as it has
// arrived, and hands it to the handler afterwards. Messages that arrive
// before a handler is set are held and handed over once it is.
//
// Threads: the socket is served by a thread of its own ("HandOverIO"), so a
// busy GUI thread (a slow start, the drains of the shutdown) never keeps a
// second start from its answer. Everything else, the handler included,
// runs on the thread that made the server (the GUI thread).
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int message, const QString& content)>;

    // A peer that has sent no complete frame after this long is dropped.
    static constexpr int kIdleTimeoutMs = 2000;
    // Messages answered but not handled yet; further ones are refused
    // (not answered), so their sender does not count them as taken.
    static constexpr int kMaxHeldMessages = 16;

    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens at path (a stale socket file there is removed first), or, with
    // a descriptor, on that socket already bound and listening at path.
    bool Listen(const QString& path, qintptr descriptor = -1);
    void Close();
    QString Path() const { return m_path; }

    void SetHandler(Handler handler);
    int HeldCount() const { return m_held.size(); }

signals:
    void PeerDropped(const QString& reason);

private:
    struct Held
    {
        int message = 0;
        QString content;
    };
    class Io;

    // Runs on the IO thread: whether one more message may be taken.
    bool Reserve();
    void OnReceived(int message, const QString& content);

    QThread m_thread;
    Io* m_io = nullptr;
    QString m_path;
    Handler m_handler;
    QList<Held> m_held;
    std::atomic<int> m_pending{0};
};
