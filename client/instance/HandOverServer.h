#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The running instance's end of the hand-over socket. Accepts peers of this
// user only, reads bounded frames, drops garbled or silent peers without
// ever waiting on them, and hands each message to the handler. Messages
// that arrive before a handler is set are held and handed over (and only
// then acknowledged) once it is.
//
// Threads: lives on the thread that made it (the GUI thread); everything
// runs from its event loop.
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int message, const QString& content)>;

    // A peer that has sent no complete frame after this long is dropped.
    static constexpr int kIdleTimeoutMs = 2000;
    static constexpr int kMaxHeldMessages = 16;

    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens at path (a stale socket file there is removed first).
    bool Listen(const QString& path);
    void Close();
    QString Path() const { return m_path; }

    void SetHandler(Handler handler);
    int HeldCount() const { return m_held.size(); }

signals:
    void PeerDropped(const QString& reason);

private:
    struct Peer
    {
        QByteArray buffer;
        QTimer* idle = nullptr;
    };
    struct Held
    {
        QPointer<QLocalSocket> socket;
        int message = 0;
        QString content;
    };

    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void Deliver(QLocalSocket* socket, int message, const QString& content);
    void Drop(QLocalSocket* socket, const QString& reason);
    void Forget(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_path;
    Handler m_handler;
    QHash<QLocalSocket*, Peer> m_peers;
    QList<Held> m_held;
};
