// The stand-in's own ports: below the kernel's port-0 range, free on both
// protocols, kept for its starter while it is down, and a lost pick picked
// again.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "LoopbackPorts.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A socket of the test on 127.0.0.1:port (0: the kernel's pick), closed
// with it. `asServers`: bound as the stand-in's own servers bind (a closed
// connection's TIME_WAIT on the number does not hold it).
struct Socket
{
    int fd = -1;
    uint16_t port = 0;
    int failure = 0;

    Socket(int type, uint16_t wanted, bool asServers = false)
    {
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (asServers) {
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(wanted);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
            failure = errno;
            return;
        }
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Socket() { ::close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

std::vector<uint16_t> PortsOf(const testsupport::BackendProcess& backend)
{
    std::vector<uint16_t> ports;
    const QJsonObject ready = backend.ReadyLine();
    for (const QString& key : ready.keys()) {
        ports.push_back(static_cast<uint16_t>(ready.value(key).toInt()));
    }
    return ports;
}

// A live process that ends when told: a reservation's keeper.
struct Keeper
{
    QProcess process;
    pid_t pid = 0;

    Keeper()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        if (process.waitForStarted(testsupport::Patience(10000))) {
            pid = static_cast<pid_t>(process.processId());
        }
    }
    void End()
    {
        if (pid > 0) {
            process.kill();
            process.waitForFinished(testsupport::Patience(10000));
            pid = 0;
        }
    }
    ~Keeper() { End(); }
};

TEST(LoopbackPorts, APickTakenBetweenItsCheckAndItsBindIsPickedAgain)
{
    std::vector<uint16_t> tried;
    std::unique_ptr<Socket> thief;
    std::unique_ptr<Socket> own;
    const backend::PortBind bind = [&](uint16_t port, std::string* error) {
        tried.push_back(port);
        if (tried.size() == 1) {
            // Another program takes the number in the moment after the pick.
            thief = std::make_unique<Socket>(SOCK_STREAM, port, true);
        }
        own = std::make_unique<Socket>(SOCK_STREAM, port, true);
        if (own->failure != 0) {
            *error = "taken";
        }
        return own->failure;
    };
    uint16_t bound = 0;
    std::string error;
    ASSERT_TRUE(backend::BindOwnPort(0, backend::PortKeeper::Self, bind, &bound, &error)) << error;
    // Other programs on a busy machine may take a later pick too: each lost
    // one is picked again, the last is bound.
    ASSERT_GE(tried.size(), 2u);
    ASSERT_EQ(thief->failure, 0);
    EXPECT_NE(bound, tried[0]);
    EXPECT_EQ(bound, tried.back());
    EXPECT_EQ(own->port, bound);
    EXPECT_LT(bound, backend::FirstEphemeralPort());
    // The lost picks' reservations are let go; the bound one is kept.
    for (size_t i = 0; i + 1 < tried.size(); ++i) {
        EXPECT_EQ(backend::PortReservedBy(tried[i]), 0) << tried[i];
    }
    EXPECT_EQ(backend::PortReservedBy(bound), ::getpid());
    backend::ReleaseOwnPort(bound, backend::PortKeeper::Self);
    EXPECT_EQ(backend::PortReservedBy(bound), 0);
}

TEST(LoopbackPorts, AnAskedPortIsBoundExactlyOrNotAtAll)
{
    Socket taken(SOCK_DGRAM, 0);
    ASSERT_EQ(taken.failure, 0);
    int calls = 0;
    const backend::PortBind bind = [&](uint16_t port, std::string* error) {
        ++calls;
        EXPECT_EQ(port, taken.port);
        *error = "taken";
        return EADDRINUSE;
    };
    uint16_t bound = 0;
    std::string error;
    EXPECT_FALSE(backend::BindOwnPort(taken.port, backend::PortKeeper::Self, bind, &bound, &error));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "taken");
    EXPECT_EQ(bound, 0);
}

TEST(LoopbackPorts, AReservationHoldsUntilItsKeeperEnds)
{
    const uint16_t port = backend::PickOwnPort(backend::PortKeeper::Self);
    ASSERT_NE(port, 0);
    backend::ReleaseOwnPort(port, backend::PortKeeper::Self);
    Keeper keeper;
    ASSERT_GT(keeper.pid, 0);
    ASSERT_TRUE(backend::ReservePort(port, keeper.pid));
    EXPECT_EQ(backend::PortReservedBy(port), keeper.pid);
    EXPECT_FALSE(backend::ReservePort(port, ::getpid()));
    EXPECT_FALSE(backend::ReservePort(port, keeper.pid));
    keeper.End();
    // A reservation whose keeper ended is anyone's.
    EXPECT_EQ(backend::PortReservedBy(port), 0);
    EXPECT_TRUE(backend::ReservePort(port, ::getpid()));
    EXPECT_EQ(backend::PortReservedBy(port), ::getpid());
    backend::ReleaseOwnPort(port, backend::PortKeeper::Self);
}

// Every port the ready line names lies below the kernel's port-0 range, is
// the stand-in's alone on one protocol and free on the other, and stays
// this process's while the stand-in is down: port-0 binds and a second
// stand-in meanwhile get other numbers, and the start in the same place
// gets its own again.
TEST(LoopbackPorts, AStandInsPortsWaitForItsStartInTheSamePlace)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.extraArgs << "--plain-http-port"
                      << "0"
                      << "--live-hook-port"
                      << "0";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    const std::vector<uint16_t> ports = PortsOf(backend);
    ASSERT_EQ(ports.size(), 7u) << QJsonDocument(backend.ReadyLine()).toJson().toStdString();
    for (const uint16_t port : ports) {
        EXPECT_GT(port, 0);
        EXPECT_LT(port, backend::FirstEphemeralPort());
        // Another program's pick on this machine probes a number on both
        // sides for a moment: a look that meets such a probe looks again.
        EXPECT_TRUE(testsupport::WaitFor(
            [port] {
                const Socket tcp(SOCK_STREAM, port);
                const Socket udp(SOCK_DGRAM, port);
                return (tcp.failure == 0) != (udp.failure == 0);
            },
            2000))
            << port;
    }
    const std::set<uint16_t> own(ports.begin(), ports.end());
    EXPECT_EQ(own.size(), ports.size());

    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    ASSERT_TRUE(backend.Stop());
    std::vector<std::unique_ptr<Socket>> held;
    for (int i = 0; i < 32; ++i) {
        for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
            held.push_back(std::make_unique<Socket>(type, 0));
            ASSERT_EQ(held.back()->failure, 0);
            EXPECT_EQ(own.count(held.back()->port), 0u) << held.back()->port;
        }
    }
    for (const uint16_t port : ports) {
        EXPECT_TRUE(testsupport::WaitFor([port] { return backend::FreeOnBoth(port); }, 2000)) << port;
        EXPECT_EQ(backend::PortReservedBy(port), ::getpid()) << port;
    }
    testsupport::BackendProcess second;
    ASSERT_TRUE(second.Start(options)) << second.Error().toStdString();
    for (const uint16_t port : PortsOf(second)) {
        EXPECT_EQ(own.count(port), 0u) << port;
    }

    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();
    EXPECT_EQ(PortsOf(backend), ports);
}

// The bandwidth test server (iperf3) binds its port itself, after the pick:
// one that finds it taken and ends is started again on another pick.
class BandwidthServerPorts : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("iperf-ports"); }
};

TEST_F(BandwidthServerPorts, AServerThatFindsItsPortTakenIsStartedOnAnotherPick)
{
    if (!QFile::exists("/usr/bin/iperf3")) {
        GTEST_SKIP() << "iperf3 is not installed";
    }
    // Its first start ends as iperf3 does on a port taken in the moment
    // after the pick; each start writes the port it was given.
    const QString program = QDir(dir).filePath("iperf3-once-taken");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\n"
        "port= prev=\n"
        "for a in \"$@\"; do [ \"$prev\" = -p ] && port=$a; prev=$a; done\n"
        "echo \"$port\" >>\"$0.ports\"\n"
        "if [ ! -e \"$0.once\" ]; then\n"
        "  : >\"$0.once\"\n"
        "  echo 'iperf3: error - unable to start listener for connections: Address already in use' >&2\n"
        "  exit 1\n"
        "fi\n"
        "exec /usr/bin/iperf3 \"$@\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile setting(QDir(dir).filePath("iperf3_path"));
    ASSERT_TRUE(setting.open(QIODevice::WriteOnly));
    setting.write(program.toUtf8());
    setting.close();

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string token = backend::Md5Hex("TavloBwTest1" + std::to_string(now / 60 * 60));
    const auto reply =
        Send("POST", "/api/iperf3/allocate?appkey=qz&token=" + token + "&ts=" + std::to_string(now), "{}",
             "application/json");
    ASSERT_EQ(reply.status, 200);
    const auto json = reply.Json();
    ASSERT_TRUE(json->getValue<bool>("success")) << reply.body;
    const int port = json->getValue<int>("iperf3_port");

    QFile ports(program + ".ports");
    ASSERT_TRUE(ports.open(QIODevice::ReadOnly));
    const QStringList given = QString::fromLatin1(ports.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(given.size(), 2) << reply.body;
    EXPECT_NE(given[0].toInt(), port);
    EXPECT_EQ(given[1].toInt(), port);
    EXPECT_LT(port, backend::FirstEphemeralPort());
    EXPECT_EQ(backend::PortReservedBy(static_cast<uint16_t>(given[0].toInt())), 0);
    EXPECT_EQ(backend::PortReservedBy(static_cast<uint16_t>(port)), ::getpid());
    const Socket tcp(SOCK_STREAM, static_cast<uint16_t>(port));
    EXPECT_EQ(tcp.failure, EADDRINUSE) << "the second start listens";
}

} // namespace
