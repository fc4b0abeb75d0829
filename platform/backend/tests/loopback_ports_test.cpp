// The stand-in's own ports: below the kernel's port-0 range, free on both
// protocols, kept for its starter while it is down, and a lost pick picked
// again.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "LoopbackPorts.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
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
            testsupport::Ended(process, 10000);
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

// A folder of reservations of the test's own (the picks of this process
// and of the programs it starts), given back as it was at the end.
class OwnReservations
{
public:
    OwnReservations() : m_before(qgetenv("TAVLO_PORT_RESERVATIONS"))
    {
        testsupport::SetFolderMode(m_dir.path(), 0700);
        qputenv("TAVLO_PORT_RESERVATIONS", QFile::encodeName(m_dir.path()));
    }
    ~OwnReservations()
    {
        m_before.isNull() ? qunsetenv("TAVLO_PORT_RESERVATIONS")
                          : qputenv("TAVLO_PORT_RESERVATIONS", m_before);
    }
    bool IsValid() const { return m_dir.isValid(); }
    std::string Entry(uint16_t port) const
    {
        return QFile::encodeName(m_dir.path()).toStdString() + "/" + std::to_string(port);
    }
    std::string Text(uint16_t port) const
    {
        char text[128];
        const ssize_t n = ::readlink(Entry(port).c_str(), text, sizeof text);
        return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    }
    // An entry as the picks leave it, with the text of another's.
    bool Put(uint16_t port, const std::string& text) const
    {
        ::unlink(Entry(port).c_str());
        return ::symlink(text.c_str(), Entry(port).c_str()) == 0;
    }
    // The text a reservation for pid carries, as a reservation writes it.
    std::string TextOf(pid_t pid, uint16_t spare) const
    {
        const bool made = backend::ReservePort(spare, pid);
        const std::string text = Text(spare);
        ::unlink(Entry(spare).c_str());
        return made ? text : std::string();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};

// Dead runs leave their reservations behind: thousands of them, their
// keepers ended (a pid since taken by another process among them, a
// half-made reclaim's leftover, text that names no one), among the live
// reservations of a keeper that still runs. Picks take the stale ones and
// never a live one, down to the last stale port of a range the live
// keeper holds all but a few of; with none left a pick says so and
// returns 0, and once the keeper ends its ports are anyone's.
TEST(LoopbackPorts, StaleReservationsAreTakenAndLiveOnesNever)
{
    OwnReservations folder;
    ASSERT_TRUE(folder.IsValid());
    const int first = 10000;
    const int last = backend::FirstEphemeralPort() - 1;
    ASSERT_GT(last - first, 1000) << "the kernel's port-0 range leaves too few ports below it";
    Keeper keeper;
    ASSERT_GT(keeper.pid, 0);
    std::string dead;
    {
        Keeper ended;
        ASSERT_GT(ended.pid, 0);
        dead = folder.TextOf(ended.pid, static_cast<uint16_t>(first));
        ended.End();
    }
    const std::string live = folder.TextOf(keeper.pid, static_cast<uint16_t>(first));
    ASSERT_FALSE(dead.empty());
    ASSERT_FALSE(live.empty());
    const std::string reused = std::to_string(keeper.pid) + ":1";
    const std::vector<std::string> staleTexts{dead, reused, "not an owner"};

    // Every third port stale, every tenth live, the rest free.
    std::set<uint16_t> liveSet;
    std::set<uint16_t> staleSet;
    for (int port = first; port <= last; ++port) {
        const auto p = static_cast<uint16_t>(port);
        if (port % 10 == 0) {
            ASSERT_TRUE(folder.Put(p, live));
            liveSet.insert(p);
        } else if (port % 3 == 0) {
            ASSERT_TRUE(folder.Put(p, staleTexts[static_cast<size_t>(port) % staleTexts.size()]));
            staleSet.insert(p);
        }
    }
    ASSERT_TRUE(folder.Put(static_cast<uint16_t>(first + 1), "x"));
    ::symlink(dead.c_str(), (folder.Entry(static_cast<uint16_t>(first + 3)) + ".1.0").c_str());
    std::set<uint16_t> picked;
    for (int i = 0; i < 100; ++i) {
        const uint16_t port = backend::PickOwnPort(backend::PortKeeper::Self);
        ASSERT_NE(port, 0) << i;
        EXPECT_EQ(liveSet.count(port), 0u) << port;
        EXPECT_TRUE(picked.insert(port).second) << port;
        EXPECT_EQ(backend::PortReservedBy(port), ::getpid()) << port;
    }

    // Now the live keeper holds all but a few ports, and those are stale.
    std::set<uint16_t> lastStale;
    for (const uint16_t port : staleSet) {
        if (picked.count(port) == 0 && lastStale.size() < 40 && port % 7 == 0) {
            lastStale.insert(port);
        }
    }
    ASSERT_EQ(lastStale.size(), 40u);
    for (int port = first; port <= last; ++port) {
        const auto p = static_cast<uint16_t>(port);
        if (picked.count(p) == 0 && lastStale.count(p) == 0 && liveSet.insert(p).second) {
            ASSERT_TRUE(folder.Put(p, live));
        }
    }
    std::set<uint16_t> found;
    bool gaveUp = false;
    for (size_t i = 0; i <= lastStale.size() && !gaveUp; ++i) {
        const uint16_t port = backend::PickOwnPort(backend::PortKeeper::Self);
        gaveUp = port == 0;
        if (!gaveUp) {
            EXPECT_EQ(lastStale.count(port), 1u) << port;
            found.insert(port);
        }
    }
    // A stale port some other program on the machine has bound is passed
    // over; every other one is found, and then none.
    EXPECT_GE(found.size(), lastStale.size() * 3 / 4);
    EXPECT_TRUE(gaveUp);
    for (const uint16_t port : liveSet) {
        ASSERT_EQ(folder.Text(port), live) << port;
    }

    keeper.End();
    const uint16_t freed = backend::PickOwnPort(backend::PortKeeper::Self);
    EXPECT_EQ(liveSet.count(freed), 1u) << freed;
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
    QString why;
    ASSERT_TRUE(testsupport::WriteProgram(
        program,
        "#!/bin/sh\n"
        "port= prev=\n"
        "for a in \"$@\"; do [ \"$prev\" = -p ] && port=$a; prev=$a; done\n"
        "echo \"$port\" >>\"$0.ports\"\n"
        "if [ ! -e \"$0.once\" ]; then\n"
        "  : >\"$0.once\"\n"
        "  echo 'iperf3: error - unable to start listener for connections: Address already in use' >&2\n"
        "  exit 1\n"
        "fi\n"
        "exec /usr/bin/iperf3 \"$@\"\n",
        &why))
        << why.toStdString();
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
