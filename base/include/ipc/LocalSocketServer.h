#pragma once

#include "common/QZExport.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>

class QLocalServer;
class QLocalSocket;

// The main program's local socket server ("QZLocalServer"), spoken to by
// the system monitor. Frames in both directions: a 4-byte big-endian byte
// count, then that many bytes of compact UTF-8 JSON, an object
// {"cmd": text, "content": JSON text}.
//
// Threads: the server and its sockets live on the thread that created the
// object (the GUI thread). sendMsg may be called from any thread: it is
// re-posted to that thread. Handlers run on that thread with no lock held,
// so they may send.
class QZ_API LocalSocketServer : public QObject
{
    Q_OBJECT
public:
    // Frames above this size close the client.
    static constexpr quint32 kMaxFrameBytes = 1024 * 1024;
    // Event id of the monitor's statistics records.
    static constexpr int kMonitorLogEventId = 9033;

    // (event id, log type, content text) of a monitor message; the
    // signalling façade installs it to write its statistics log.
    using StatisLogHandler = std::function<void(int eventId, int logType, const QString& content)>;

    explicit LocalSocketServer(QObject* parent = nullptr);
    ~LocalSocketServer() override;

    // Removes a stale server of that name, then listens under it, for this
    // user only. A bare name is placed in the runtime folder (ServerPath).
    bool start(const QString& name);
    void stop();
    // Where clients connect for a name.
    static QString ServerPath(const QString& name);
    QString fullServerName() const;

    void SetStatisLogHandler(StatisLogHandler handler);

    // To every connected client; dropped when none is connected.
    void sendMsg(const QJsonObject& message);
    // Nothing is written for a socket that is not one of ours.
    void sendMsg(QLocalSocket* socket, const QJsonObject& message);

    int clientCount() const;
    // The statistics log type of a monitor key; -1 for other keys.
    static int LogTypeForCmd(const QString& cmd);
    // One frame for a message, as sendMsg writes it.
    static QByteArray EncodeFrame(const QJsonObject& message);

signals:
    // Every well-formed message, after the statistics hand-off.
    void messageReceived(const QString& cmd, const QString& content);
    void clientDropped();

private slots:
    void serverNewConnectionHandler();
    void socketReadyReadHandler();

private:
    void socketData(QLocalSocket* socket, QList<QByteArray>& frames, bool& drop);
    void doPacket(QLocalSocket* socket, const QByteArray& frame);
    void dropClient(QLocalSocket* socket, const QString& reason);
    bool isClient(QLocalSocket* socket) const;

    QLocalServer* m_server = nullptr; // no parent; deleted by the destructor
    mutable std::mutex m_lock;        // guards m_clients and the handler
    struct ClientState
    {
        quint32 pendingLength = 0;
        bool haveLength = false;
    };
    QHash<QLocalSocket*, ClientState> m_clients;
    StatisLogHandler m_handler;
};
