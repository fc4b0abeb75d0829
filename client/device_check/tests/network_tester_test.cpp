// The UDP latency tester against an echo endpoint of the test's own on
// loopback, with short intervals: every way a server may answer.
#include "perf_tests/network/NetworkTester.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers each request with what reply() makes of its sequence (nothing
// for an empty list).
class EchoServer : public QObject
{
public:
    using Reply = std::function<QList<QByteArray>(quint16 sequence, const QByteArray& request)>;
    // The server lives in the test's thread, so it answers only while that thread processes
    // events, as it does inside WaitFor. The reply function decides alone how many datagrams go
    // back, and with what content.
    explicit EchoServer(Reply reply) : m_reply(std::move(reply))
    {
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // Port() then tells which one it was.
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead may stand for several datagrams, so the loop empties the queue; one
            // left unread could hold back later signals.
            while (m_socket.hasPendingDatagrams()) {
                // The buffer is sized for the waiting datagram because readDatagram discards
                // whatever does not fit.
                QByteArray data(int(m_socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                m_socket.readDatagram(data.data(), data.size(), &from, &port);
                ++requests;
                // The sequence is read from bytes 2 and 3, high byte first, as DatagramLayout
                // checks.
                for (const QByteArray& answer :
                     m_reply(qFromBigEndian<quint16>(data.constData() + 2), data)) {
                    m_socket.writeDatagram(answer, from, port);
                }
            }
        });
    }
    quint16 Port() const { return m_socket.localPort(); }
    // Requests that get no answer are counted too, so this shows what the tester sent, whatever
    // came back.
    int requests = 0;

private:
    QUdpSocket m_socket;
    Reply m_reply;
};

// Works on a copy, leaving the request as it was. Sequence 500 is written as the bytes 0x01 0xF4
// at offsets 2 and 3.
QByteArray WithSequence(const QByteArray& request, quint16 sequence)
{
    QByteArray out = request;
    qToBigEndian<quint16>(sequence, out.data() + 2);
    return out;
}

TEST(NetworkTester, DatagramLayout)
{
    // The two bytes of 0x0102 differ, so a swapped order would read as 0x0201. The parts add up to
    // the size: 2 fixed bytes, 2 of sequence, 8 of time and 5 zeros make 17.
    const QByteArray d = NetworkTester::Datagram(0x0102, 1700000000123);
    ASSERT_EQ(d.size(), 17);
    EXPECT_EQ(d.at(0), 0x00);
    EXPECT_EQ(d.at(1), 0x40);
    EXPECT_EQ(qFromBigEndian<quint16>(d.constData() + 2), 0x0102);
    // The time travels as the second argument times a million, here 1700000000123000000, which
    // needs the full 64-bit field.
    EXPECT_EQ(qFromBigEndian<quint64>(d.constData() + 4), 1700000000123ull * 1000000ull);
    EXPECT_EQ(d.mid(12), QByteArray(5, '\0'));
}

TEST(NetworkTester, AnswerKindsTable)
{
    struct Case
    {
        const char* name;
        EchoServer::Reply reply;
        int packets;
        int received;
        double loss;
    };
    // Each row gives the server's behaviour, the packets to send, and the received count and loss
    // percentage expected. In the second row request 7 is answered as 507 and still counts.
    const QList<Case> cases = {
        {"echo", [](quint16, const QByteArray& r) { return QList<QByteArray>{r}; }, 20, 20, 0},
        {"own numbering from 500",
         [](quint16 s, const QByteArray& r) { return QList<QByteArray>{WithSequence(r, quint16(500 + s))}; },
         20, 20, 0},
        {"numbering from 500, first answer late",
         [](quint16 s, const QByteArray& r) {
             // Request 0 stays unanswered, so 500 and 501 both arrive during request 1. Neither
             // they nor the later 502 to 509 may count, hence 0 of 10 and a loss of 100.
             if (s == 0) {
                 return QList<QByteArray>{};
             }
             if (s == 1) {
                 return QList<QByteArray>{WithSequence(r, 500), WithSequence(r, 501)};
             }
             return QList<QByteArray>{WithSequence(r, quint16(500 + s))};
         },
         10, 0, 100},
        {"none answered", [](quint16, const QByteArray&) { return QList<QByteArray>{}; }, 8, 0, 100},
        {"60 of 100",
         [](quint16 s, const QByteArray& r) {
             // Of every five sequences 0, 1 and 2 are answered and 3 and 4 are not, so 100 packets
             // give 60 answers and 40 percent loss.
             return s % 5 < 3 ? QList<QByteArray>{r} : QList<QByteArray>{};
         },
         100, 60, 40},
        {"duplicates",
         [](quint16, const QByteArray& r) {
             // The second copy must not count again: 20 received, not 40.
             return QList<QByteArray>{r, r};
         },
         20, 20, 0},
        {"16-byte answers", [](quint16, const QByteArray& r) { return QList<QByteArray>{r.left(16)}; }, 20, 0,
         100},
    };
    for (const Case& c : cases) {
        EchoServer server(c.reply);
        NetworkTester tester;
        QSignalSpy finished(&tester, &NetworkTester::testFinished);
        QSignalSpy status(&tester, &NetworkTester::statusMessage);
        LatencyTestConfig config;
        config.host = "127.0.0.1";
        config.port = server.Port();
        config.packetCount = c.packets;
        config.intervalMs = 1;
        // Each unanswered packet costs this whole wait, so it is kept short: the 40 dropped ones
        // of "60 of 100" alone take about 1600 ms.
        config.replyTimeoutMs = 40;
        QElapsedTimer clock;
        clock.start();
        tester.startTest(config);
        ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, 20000)) << c.name;
        EXPECT_EQ(tester.packetsSent(), c.packets) << c.name;
        EXPECT_EQ(tester.packetsReceived(), c.received) << c.name;
        EXPECT_DOUBLE_EQ(finished.at(0).at(1).toDouble(), c.loss) << c.name;
        EXPECT_GE(finished.at(0).at(0).toDouble(), 0) << c.name;
        // With no answer there is nothing to average, and the figure must be a plain 0 rather than
        // the result of a division by zero.
        if (c.received == 0) {
            EXPECT_EQ(finished.at(0).at(0).toDouble(), 0) << c.name;
        }
        EXPECT_EQ(status.last().at(0).toString(),
                  QString("Test completed: %1 sent, %2 received").arg(c.packets).arg(c.received))
            << c.name;
        EXPECT_EQ(server.requests, c.packets) << c.name << ": one datagram in flight at a time";
        if (QByteArray(c.name) == "16-byte answers") {
            // An answer one byte short of the 17 is not counted but still ends the wait. Had all
            // 20 waits run out, the run would have lasted at least 20 * 40 = 800 ms.
            EXPECT_LT(clock.elapsed(), c.packets * config.replyTimeoutMs) << "short answers end each wait";
        }
        EXPECT_FALSE(tester.isRunning());
    }
}

// One tester, two runs: the numbering learned from the first server is not
// applied to the second one's answers.
TEST(NetworkTester, EachRunLearnsItsServersNumberingAnew)
{
    EchoServer numbering(
        [](quint16 s, const QByteArray& r) { return QList<QByteArray>{WithSequence(r, quint16(500 + s))}; });
    EchoServer echo([](quint16, const QByteArray& r) { return QList<QByteArray>{r}; });
    NetworkTester tester;
    QSignalSpy finished(&tester, &NetworkTester::testFinished);
    LatencyTestConfig config;
    config.host = "127.0.0.1";
    config.packetCount = 10;
    config.intervalMs = 1;
    config.replyTimeoutMs = 200;
    // An offset of 500 kept from the first run would make the echo's answers 0 to 9 look wrong;
    // going back to the numbering server checks the opposite change.
    for (EchoServer* server : {&numbering, &echo, &numbering}) {
        SCOPED_TRACE(server == &echo ? "echo" : "numbering from 500");
        // The spy collects over all the runs, so each wait is for one more entry than before its
        // start.
        const int runs = finished.size();
        config.port = server->Port();
        tester.startTest(config);
        ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == runs + 1; }, 20000));
        EXPECT_EQ(tester.packetsReceived(), 10);
        EXPECT_DOUBLE_EQ(finished.last().at(1).toDouble(), 0);
    }
}

TEST(NetworkTester, RefusalsStopAndAFailedSendEndsTheRun)
{
    EchoServer server([](quint16, const QByteArray& r) { return QList<QByteArray>{r}; });
    NetworkTester tester;
    QSignalSpy finished(&tester, &NetworkTester::testFinished);
    QSignalSpy errors(&tester, &NetworkTester::errorOccurred);
    LatencyTestConfig config;
    config.host = "not-an-address";
    config.port = server.Port();
    tester.startTest(config);
    // Checked without a wait: the send of packet 0 fails inside startTest.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), "Failed to send packet 0");
    EXPECT_FALSE(tester.isRunning()) << "a failed send ends the run";
    config.host = "127.0.0.1";
    // 200 packets at 20 ms take about 4 seconds, so the run is still going at the second start and
    // at the stop.
    config.packetCount = 200;
    config.intervalMs = 20;
    tester.startTest(config);
    EXPECT_TRUE(tester.isRunning());
    tester.startTest(config);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.at(1).at(0).toString(), "Test is already running");
    // Answers still coming in show that the refused start did not disturb the run in progress.
    ASSERT_TRUE(testsupport::WaitFor([&] { return tester.packetsReceived() >= 3; }, 5000));
    tester.stopTest();
    EXPECT_FALSE(tester.isRunning());
    // A condition that is never true makes this a plain 100 ms pause in which events are still
    // handled, so a late finish or a datagram on its way arrives before the counts are read.
    testsupport::WaitFor([] { return false; }, 100);
    EXPECT_EQ(finished.size(), 0) << "a stopped run reports nothing";
    const int sent = server.requests;
    // Five intervals of 20 ms pass here, enough for a timer left running to send again.
    testsupport::WaitFor([] { return false; }, 100);
    EXPECT_EQ(server.requests, sent) << "nothing leaves after the stop";
}

} // namespace
