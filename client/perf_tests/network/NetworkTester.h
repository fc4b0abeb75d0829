#pragma once

// Round-trip latency and packet loss against a UDP echo endpoint: numbered
// 17-byte datagrams sent one at a time (stop and wait), each answered or
// timed out before the next leaves one interval later.
//
// Threads: the thread that owns the tester (the GUI thread); nothing locked.

#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

class QTimer;
class QUdpSocket;

struct LatencyTestConfig
{
    // A literal IPv4 or IPv6 address; no name is looked up.
    QString host;
    quint16 port = 0;
    int packetCount = 100;
    int intervalMs = 100;
    int replyTimeoutMs = 500;
};

class NetworkTester : public QObject
{
    Q_OBJECT
public:
    explicit NetworkTester(QObject* parent = nullptr);

    void startTest(const LatencyTestConfig& config);
    void stopTest();
    bool isRunning() const { return m_running; }
    int packetsSent() const { return m_packetsSent; }
    int packetsReceived() const { return m_packetsReceived; }
    int sequenceOffset() const { return m_sequenceOffset; }

    // The request datagram for a sequence and a send time (ms since 1970).
    static QByteArray Datagram(quint16 sequence, qint64 nowMs);

signals:
    void testFinished(double avgLatency, double packetLoss);
    void testProgress(int sentPackets, int receivedPackets);
    void errorOccurred(const QString& error);
    void statusMessage(const QString& message);

private slots:
    void sendNextPacket();
    void onReadyRead();
    void onPacketTimeout();

private:
    void EndRun();
    void ScheduleNext();

    QUdpSocket* m_socket = nullptr;
    QTimer* m_sendTimer = nullptr;
    QTimer* m_replyTimer = nullptr;
    LatencyTestConfig m_config;
    int m_nextIndex = 0;
    int m_lastSequenceSent = 0;
    int m_sequenceOffset = 0;
    int m_packetsSent = 0;
    int m_packetsReceived = 0;
    double m_totalLatency = 0;
    QMap<quint16, qint64> m_sendTimes;
    bool m_running = false;
};
