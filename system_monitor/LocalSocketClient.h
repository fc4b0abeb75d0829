#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>

// The monitor's side of the main program's local socket: frames of a
// 4-byte big-endian length and compact JSON {"cmd", "content"}. Connected
// once; while not connected messages are dropped. A frame above the
// server's own limit closes the connection.
//
// Threads: the GUI thread only.
class LocalSocketClient : public QObject
{
    Q_OBJECT
public:
    explicit LocalSocketClient(QObject* parent = nullptr);
    ~LocalSocketClient() override;

    // A bare name is the main program's server in the runtime folder.
    void connectToServer(const QString& name);
    void sendMsg(const QJsonObject& message);
    bool isConnected() const { return m_socket->state() == QLocalSocket::ConnectedState; }

    // "rtt" of a "qz_network_info" content text: -1 for empty text, the
    // whole number, 0 for anything else.
    static int RttOf(const QString& content);

signals:
    void connected();
    void disconnected();
    void errorOccurred(const QString& errorString);
    void recvMsg(const QJsonObject& content);
    void setRtt(int rtt);

private slots:
    void socketReadyReadHandler();

private:
    void handlePacket(const QByteArray& frame);

    QLocalSocket* m_socket = nullptr;
    quint32 m_pendingLength = 0;
    bool m_lengthPending = false;
};

// What the ball reports with a message.
struct MonitorLogRecord
{
    double cpu = 0;
    int memoryLoad = 0;
    quint64 availableMb = 0;
    double upload = 0;
    double download = 0;
    QString text;
    QJsonArray names;
};

// The message of a key ("device_log", "clear_log", "detail_log",
// "clean_select_log", "refresh_log", "close_card_log", "cpu_clean_num").
QJsonObject MonitorMessage(const QString& key, const MonitorLogRecord& record);
