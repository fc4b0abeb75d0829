// The exported detection session: its probes and report against a scripted
// UDP peer on loopback (what goes out, what each kind of answer changes, the
// release after a stop) and against the stand-in's media server.
#include "LogCapture.h"
#include "StrellTransportPacket.h"
#include "strell/StrellDetectionSession.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>

namespace {

// Matches only the start of a line, so a caller can leave off a tail that varies, as with "media
// transport 0 remaining ".
bool HasLine(const strelltest::LogCapture& log, const std::string& prefix)
{
    for (const std::string& line : log.lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The zeros stand when the session lists no entry at all; an entry that exists but has no
// measurement yet reads -1 instead.
struct Report
{
    int rtt = 0;
    int uplr = 0;
    int dplr = 0;
};

// Asks the session for its list on each call, so a WaitFor around it sees new results, and reads
// entry 0 alone, whatever the number of access points.
Report First(strell::StrellDetectionSession& session)
{
    Poco::JSON::Array& info = session.getSniffInfo();
    Report report;
    if (info.size() > 0) {
        Poco::JSON::Object::Ptr object = info.getObject(0);
        report.rtt = object->getValue<int>("rtt");
        report.uplr = object->getValue<int>("uplr");
        report.dplr = object->getValue<int>("dplr");
    }
    return report;
}

// One received probe, decoded.
struct Probe
{
    strell::TransportPacket packet;
    std::vector<uint8_t> bytes;
    Poco::Net::SocketAddress from;
};

// False means either that the socket's receive time-out passed or that the datagram did not
// decode; other socket errors leave as exceptions.
bool Receive(Poco::Net::DatagramSocket& socket, Probe& probe)
{
    probe.bytes.assign(3000, 0);
    try {
        const int got = socket.receiveFrom(probe.bytes.data(), 3000, probe.from);
        // Cut to the received length, because decode takes that size and the test checks it.
        probe.bytes.resize(static_cast<std::size_t>(got));
    } catch (const Poco::TimeoutException&) {
        return false;
    }
    return strell::decode(probe.packet, probe.bytes.data(), probe.bytes.size());
}

// Sends the start of the probe's payload back to its sender. The loss byte at index 12 exists only
// from 13 payload bytes on: length 12 leaves it out, length 13 with loss 7 carries it. A failed
// ASSERT here ends this helper, not the calling test.
void Answer(Poco::Net::DatagramSocket& socket, const Probe& probe, int payloadLength, uint8_t loss)
{
    uint8_t out[64] = {};
    strell::TransportPacket reply(out, sizeof out);
    reply.type = 4;
    reply.payloadLength = payloadLength;
    std::memcpy(reply.payload(), probe.packet.payload(),
                static_cast<std::size_t>(std::min(payloadLength, 8)));
    if (payloadLength >= 13) {
        reply.payload()[12] = loss;
    }
    // Must come before the send: totalLength is not set by hand here, and encode fills the buffer
    // that goes out.
    ASSERT_TRUE(strell::encode(reply));
    socket.sendTo(out, reply.totalLength, probe.from);
}

TEST(StrellDetectionSession, ProbesAndWhatEachAnswerChanges)
{
    strelltest::LogCapture log;
    // Port 0 lets the system pick a free port, which the access point then reads back.
    Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0), true);
    peer.setReceiveTimeout(Poco::Timespan(5, 0));
    strell::detectionAccessInfo point;
    point.ip = "127.0.0.1";
    point.port = peer.address().port();
    Poco::AutoPtr<strell::StrellDetectionSession> session(new strell::StrellDetectionSession({point}));
    EXPECT_EQ(session->getSniffInfo().size(), 0u);
    session->start_probing();
    EXPECT_THROW(session->start_probing(), std::runtime_error);

    // The direct probe and the timer's first.
    Probe first;
    Probe second;
    ASSERT_TRUE(Receive(peer, first));
    ASSERT_TRUE(Receive(peer, second));
    for (const Probe* probe : {&first, &second}) {
        // 4 header bytes and 13 of payload.
        EXPECT_EQ(probe->bytes.size(), 17u);
        EXPECT_EQ(probe->packet.type, 4);
        EXPECT_EQ(probe->packet.payloadLength, 13);
        EXPECT_FALSE(probe->packet.hasExtraBlock);
    }
    EXPECT_EQ(second.packet.seq, first.packet.seq + 1);
    EXPECT_EQ(first.packet.payload()[12], 255); // nothing measured yet
    const Report before = First(*session);
    EXPECT_EQ(before.rtt, -1);
    EXPECT_EQ(before.uplr, -1);
    EXPECT_EQ(before.dplr, -1);
    EXPECT_EQ(session->getSniffInfo().getObject(0)->getValue<std::string>("mediaip"),
              "127.0.0.1:" + std::to_string(point.port));

    // Twelve bytes stop short of the loss byte, so this is logged and measures nothing. Waiting
    // for the log line shows the answer was handled; without it, the -1 checks below could pass
    // merely by being early.
    Answer(peer, first, 12, 0);
    ASSERT_TRUE(testsupport::WaitFor(
        [&log]() { return HasLine(log, "transport received packet but not keep alive len =12"); }));
    // Shorter than the 4-byte header.
    const uint8_t three[3] = {0, 0x40, 0};
    peer.sendTo(three, 3, first.from);
    ASSERT_TRUE(testsupport::WaitFor([&log]() { return HasLine(log, "error packet len 3..."); }));
    EXPECT_EQ(First(*session).rtt, -1);
    EXPECT_EQ(First(*session).uplr, -1);

    Answer(peer, second, 13, 7);
    ASSERT_TRUE(testsupport::WaitFor([&session]() { return First(*session).uplr == 7; }));
    // A loopback round trip can measure as 0, so the check is only that the value has left -1.
    EXPECT_GE(First(*session).rtt, 0);

    session->stop_probing();
    // The list is empty as soon as the stop returns, while the transport's release comes later and
    // has to be waited for.
    EXPECT_EQ(session->getSniffInfo().size(), 0u);
    // Released at the reactor's next time-out or idle pass: socket closed.
    // (It is deleted once the timer lets go of its cancelled probe task.)
    ASSERT_TRUE(testsupport::WaitFor([&log]() { return HasLine(log, "media transport 0 remaining "); }));
    session->start_probing(); // a new round after a stop makes new transports
    Probe again;
    EXPECT_TRUE(Receive(peer, again));
}

TEST(StrellDetectionSession, MeasuresTheStandInsMediaServer)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ASSERT_NE(backend.RtsigMediaPort(), 0);
    strell::detectionAccessInfo point;
    point.ip = "127.0.0.1";
    point.port = backend.RtsigMediaPort();
    // The same server under a second name, so the session lists two entries.
    strell::detectionAccessInfo second = point;
    second.ip = "localhost";
    Poco::AutoPtr<strell::StrellDetectionSession> session(
        new strell::StrellDetectionSession({point, second}));
    session->start_probing();
    // Two probes each; the server's answer to the second reports its loss.
    ASSERT_TRUE(testsupport::WaitFor([&session]() { return First(*session).uplr == 0; }));
    EXPECT_GE(First(*session).rtt, 0);
    EXPECT_EQ(session->getSniffInfo().size(), 2u);
}

} // namespace
