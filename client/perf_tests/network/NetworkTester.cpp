/*
 * Measures round-trip time and loss by sending numbered UDP datagrams and pairing each reply with
 * its stored send time. sendNextPacket sends one and starts the reply timer; a reply or the
 * timeout then leads to ScheduleNext, which starts the send timer or ends the run. m_sendTimes
 * holds the packets still unanswered, and m_running guards the steps that send, schedule and
 * finish. A completed run reports through testFinished, while a failed send or a stop ends it
 * without that signal.
 */
#include "perf_tests/network/NetworkTester.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// Both the size of a request and the least size of a reply that is read.
constexpr int kDatagramBytes = 17;

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

NetworkTester::NetworkTester(QObject* parent) : QObject(parent)
{
    // Not bound explicitly: the first writeDatagram gives the socket a local port, and the replies
    // come back to it.
    m_socket = new QUdpSocket(this);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    m_replyTimer = new QTimer(this);
    m_replyTimer->setSingleShot(true);
    connect(m_sendTimer, &QTimer::timeout, this, &NetworkTester::sendNextPacket);
    connect(m_replyTimer, &QTimer::timeout, this, &NetworkTester::onPacketTimeout);
    connect(m_socket, &QUdpSocket::readyRead, this, &NetworkTester::onReadyRead);
    connect(m_socket, &QUdpSocket::errorOccurred, this,
            [](QAbstractSocket::SocketError error) { qDebug() << "Socket error:" << error; });
}

QByteArray NetworkTester::Datagram(quint16 sequence, qint64 nowMs)
{
    // Bytes 2 and 3 carry the sequence and bytes 4 to 11 the time in nanoseconds, both big-endian;
    // the rest stay zero except byte 1. Sequence 5 is written as 00 05.
    QByteArray datagram(kDatagramBytes, '\0');
    datagram[1] = 0x40;
    qToBigEndian<quint16>(sequence, datagram.data() + 2);
    qToBigEndian<quint64>(static_cast<quint64>(nowMs) * 1000000ull, datagram.data() + 4);
    return datagram;
}

void NetworkTester::startTest(const LatencyTestConfig& config)
{
    if (m_running) {
        emit errorOccurred(QStringLiteral("Test is already running"));
        return;
    }
    m_config = config;
    m_nextIndex = 0;
    // Each run learns the server's numbering anew: the next server may be another.
    m_lastSequenceSent = 0;
    m_sequenceOffset = 0;
    m_packetsSent = 0;
    m_packetsReceived = 0;
    m_totalLatency = 0;
    m_sendTimes.clear();
    m_sendTimer->stop();
    m_replyTimer->stop();
    m_running = true;
    emit statusMessage(
        QStringLiteral("Starting latency and packet loss test to %1:%2").arg(config.host).arg(config.port));
    sendNextPacket();
}

void NetworkTester::sendNextPacket()
{
    // With a packet count of zero the first call already ends the run, with an average and a loss
    // of 0.
    if (!m_running || m_nextIndex >= m_config.packetCount) {
        EndRun();
        return;
    }
    const auto sequence = static_cast<quint16>(m_nextIndex);
    const QByteArray datagram = Datagram(sequence, NowMs());
    const QHostAddress address(m_config.host);
    // A host that is not a literal address gives a null QHostAddress and counts as a failed write.
    const qint64 written = address.isNull() ? -1 : m_socket->writeDatagram(datagram, address, m_config.port);
    if (written != kDatagramBytes) {
        emit errorOccurred(QStringLiteral("Failed to send packet %1").arg(sequence));
        // The run ends here: a later start must not be refused for ever.
        m_running = false;
        m_sendTimer->stop();
        m_replyTimer->stop();
        return;
    }
    // Stamped after the write, in whole milliseconds; this stored value, not the time inside the
    // datagram, is used for the latency.
    m_sendTimes.insert(sequence, NowMs());
    ++m_packetsSent;
    ++m_nextIndex;
    m_lastSequenceSent = sequence;
    emit testProgress(m_packetsSent, m_packetsReceived);
    m_replyTimer->start(m_config.replyTimeoutMs);
}

void NetworkTester::onReadyRead()
{
    // Drains the queue, since readyRead is not emitted again for datagrams left unread.
    while (m_socket->hasPendingDatagrams()) {
        // The size can be -1 on failure, which must not reach the array's constructor.
        QByteArray datagram(static_cast<int>(std::max<qint64>(m_socket->pendingDatagramSize(), 0)), '\0');
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size());
        datagram.resize(static_cast<int>(std::max<qint64>(read, 0)));
        if (datagram.size() >= kDatagramBytes) {
            const qint64 received = NowMs();
            const quint16 reply = qFromBigEndian<quint16>(datagram.constData() + 2);
            // The server may number its replies from another start. The offset is learned only
            // while packet 0 is the last one sent: a first reply of 7 sets it to 7, and a later 9
            // then answers packet 2.
            if (m_lastSequenceSent == 0 && reply != 0) {
                m_sequenceOffset = reply;
            }
            // The mask keeps the difference right across the 16-bit wrap: offset 65530 and reply 2
            // give 8.
            const auto answered = static_cast<quint16>((reply - m_sequenceOffset) & 0xFFFF);
            const auto sent = m_sendTimes.find(answered);
            // The entry is erased once matched, so a duplicate reply is not counted again.
            if (sent != m_sendTimes.end()) {
                m_totalLatency += static_cast<double>(received - sent.value());
                ++m_packetsReceived;
                m_sendTimes.erase(sent);
                emit testProgress(m_packetsSent, m_packetsReceived);
            } else {
                qDebug() << "unmatched latency reply" << reply;
            }
        }
        m_replyTimer->stop();
        ScheduleNext();
    }
}

void NetworkTester::onPacketTimeout()
{
    // The send time stays in the map, so a reply that arrives late in the run still counts as
    // received.
    ScheduleNext();
}

void NetworkTester::ScheduleNext()
{
    // After the last packet the run ends without another interval. A stopped run with packets left
    // does neither.
    if (m_running && m_nextIndex < m_config.packetCount) {
        m_sendTimer->start(m_config.intervalMs);
    } else if (m_nextIndex >= m_config.packetCount) {
        EndRun();
    }
}

void NetworkTester::EndRun()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_sendTimer->stop();
    m_replyTimer->stop();
    // The average covers answered packets only: 50 ms over 4 replies gives 12.5. Loss is a
    // percentage of those sent: 97 answered of 100 gives 3.
    const double average = m_packetsReceived > 0 ? m_totalLatency / m_packetsReceived : 0;
    const double loss =
        m_packetsSent > 0 ? double(m_packetsSent - m_packetsReceived) / m_packetsSent * 100.0 : 0;
    emit statusMessage(
        QStringLiteral("Test completed: %1 sent, %2 received").arg(m_packetsSent).arg(m_packetsReceived));
    emit testFinished(average, loss);
}

void NetworkTester::stopTest()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_sendTimer->stop();
    m_replyTimer->stop();
    emit statusMessage(QStringLiteral("Test stopped by user"));
}
