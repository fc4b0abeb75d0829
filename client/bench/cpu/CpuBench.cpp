#include "CpuBench.h"

#include "korbo/TestPattern.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace cpubench {

int SettleMs()
{
    return benchturns::Length(5000, 1000);
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The bare side's programs, as they are started and as the window finds
// them running.
const QString kEncoderProgram = QStringLiteral("bare_encoder");
const QString kDecoderProgram = QStringLiteral("bare_decoder");
// Their media threads when they show their pictures; every other thread of
// such a program is its window's (the GUI thread, which keeps the
// program's name, and Qt's own).
const QString kDecoderMedia = QStringLiteral("bare_dec_media");
const QString kEncoderPictures = QStringLiteral("bare_enc_video");
const QString kEncoderSound = QStringLiteral("bare_enc_sound");

QString ShellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

bool MakeFrames(democlass::Setup& s)
{
    if (s.face.isEmpty()) {
        std::fprintf(stderr, "no drawn face to make the cameras' pictures of\n");
        return false;
    }
    // The face as the engine reads its picture: scaled to the camera's
    // size with a bicubic filter, as I420.
    const QString one = s.dataDir + QStringLiteral("/face.yuv");
    QProcess convert;
    convert.setProcessChannelMode(QProcess::ForwardedChannels);
    convert.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                   QStringLiteral("error"), QStringLiteral("-i"), s.face, QStringLiteral("-vf"),
                   QStringLiteral("scale=%1:%2:flags=bicubic,format=yuv420p").arg(kWidth).arg(kHeight),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                   QStringLiteral("rawvideo"), QStringLiteral("-y"), one});
    if (!convert.waitForFinished(60000) || convert.exitStatus() != QProcess::NormalExit ||
        convert.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg did not convert the face %s\n", qPrintable(s.face));
        return false;
    }
    QFile face(one);
    const qint64 bytes = qint64(kWidth) * kHeight * 3 / 2;
    if (!face.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no converted face at %s\n", qPrintable(one));
        return false;
    }
    const QByteArray picture = face.readAll();
    if (picture.size() != bytes) {
        std::fprintf(stderr, "the converted face holds %lld bytes, not %lld\n",
                     static_cast<long long>(picture.size()), static_cast<long long>(bytes));
        return false;
    }
    const QString path = s.dataDir + QStringLiteral("/camera-frames.yuv");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    for (int i = 1; i <= kFrames; ++i) {
        QByteArray frame = picture;
        auto* luma = reinterpret_cast<uint8_t*>(frame.data());
        QZ::Media::DrawCounterBlocks(luma, kWidth, kWidth, kHeight, static_cast<uint32_t>(i), 0);
        QZ::Media::DrawCameraIndex(luma, kWidth, kWidth, kHeight, 0);
        if (out.write(frame) != frame.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    if (!out.flush()) {
        return false;
    }
    s.frames = path;
    return true;
}

QString Encoder(const democlass::Setup& s, int seconds, const democlass::Tile& own)
{
    // The window, the settling time and some to spare; the own tile as
    // shown (0 x 0 when hidden, which the engine still converts at the
    // picture's size and the encoder then shows in no window, as the
    // client paints none).
    return QStringLiteral("exec %1 %2 %3 %4 %5 --show")
        .arg(ShellQuoted(testsupport::BinDir() + QLatin1Char('/') + kEncoderProgram), ShellQuoted(s.frames))
        .arg(seconds + SettleMs() / 1000 + 30)
        .arg(std::max(own.width, 0))
        .arg(std::max(own.height, 0));
}

QString Decoder(const democlass::Tile& tile)
{
    // A hidden tile is converted whole and painted nowhere, as the client's
    // tile takes the picture but paints none while hidden.
    const bool shown = tile.width >= 2 && tile.height >= 2;
    const int width = shown ? tile.width & ~1 : kWidth;
    const int height = shown ? tile.height & ~1 : kHeight;
    return QStringLiteral("exec %1 %2 %3%4")
        .arg(ShellQuoted(testsupport::BinDir() + QLatin1Char('/') + kDecoderProgram))
        .arg(width)
        .arg(height)
        .arg(shown ? QStringLiteral(" --show") : QString());
}

int Main(int argc, char** argv,
         const std::function<int(const testsupport::BackendProcess&, const democlass::Setup&, int seconds)>&
             rounds)
{
    int seconds = benchturns::Length(60, 2);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(benchturns::Length(5, 1), std::atoi(argv[i + 1]));
        }
    }
    democlass::Setup s;
    // No member chose a decoration, and the bare side draws none.
    s.automaticDecoration = false;
    return democlass::RunBench(argc, argv, s, [&](const testsupport::BackendProcess& backend) {
        std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
        if (!MakeFrames(s)) {
            return 2;
        }
        return rounds(backend, s, seconds);
    });
}

namespace {

// The processor seconds of the windows' threads of the programs in after
// that show their pictures, between the two snapshots.
double WindowsSeconds(const processcost::Snapshot& before, const processcost::Snapshot& after)
{
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    qint64 ticks = 0;
    for (const auto& [pid, process] : after) {
        bool shows = false;
        for (const auto& thread : process.threads) {
            shows = shows || thread.second.first == kDecoderMedia || thread.second.first == kEncoderPictures;
        }
        if (!shows) {
            continue;
        }
        const auto was = before.find(pid);
        for (const auto& [tid, thread] : process.threads) {
            if (thread.first == kDecoderMedia || thread.first == kEncoderPictures ||
                thread.first == kEncoderSound) {
                continue;
            }
            qint64 start = 0;
            if (was != before.end()) {
                const auto known = was->second.threads.find(tid);
                start = known == was->second.threads.end() ? 0 : known->second.second;
            }
            ticks += thread.second - start;
        }
    }
    return double(ticks) * tick;
}

// A UDP socket on 127.0.0.1 at a port the kernel picks, closed on exec; -1,
// with the reason on stderr, when there is none.
int LoopbackSocket(sockaddr_in* address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "no UDP socket: %s\n", std::strerror(errno));
        return -1;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(*address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(address), &length) != 0) {
        std::fprintf(stderr, "no UDP port on 127.0.0.1: %s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// The datagrams the kernel dropped at a full receive queue of the socket on
// 127.0.0.1:port (the last column of /proc/net/udp), -1 when not found.
long long Drops(const sockaddr_in& address)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray local = QByteArray("0100007F:") +
                             QByteArray::number(ntohs(address.sin_port), 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 12 && fields.at(1) == local) {
            return fields.last().toLongLong();
        }
    }
    return -1;
}

// A pipeline's sockets: its encoder's, connected to the relay's, and its
// decoders'.
struct Road
{
    int encoder = -1;
    int relay = -1;
    std::vector<int> decoders;
    std::vector<sockaddr_in> to;
    std::atomic<unsigned long long> datagrams{0};
    std::atomic<unsigned long long> bytes{0};

    ~Road()
    {
        for (const int fd : decoders) {
            ::close(fd);
        }
        for (const int fd : {encoder, relay}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    bool Open(size_t decoderCount)
    {
        sockaddr_in at{};
        relay = LoopbackSocket(&at);
        encoder = relay >= 0 ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
        if (encoder < 0 || ::connect(encoder, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
            std::fprintf(stderr, "no UDP road to the relay: %s\n", std::strerror(errno));
            return false;
        }
        for (size_t i = 0; i < decoderCount; ++i) {
            sockaddr_in decoder{};
            const int fd = LoopbackSocket(&decoder);
            if (fd < 0) {
                return false;
            }
            decoders.push_back(fd);
            to.push_back(decoder);
        }
        return true;
    }
};

// Every datagram that comes to a road's relay socket sent on at once to each
// of its decoders, as the stand-in's relay sends a member's to the others,
// until Stop.
class Relay
{
public:
    explicit Relay(std::vector<std::unique_ptr<Road>>& roads) : m_roads(roads) {}
    ~Relay() { Stop(); }

    bool Start()
    {
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        if (m_wake < 0) {
            return false;
        }
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            if (::write(m_wake, &one, sizeof(one)) == sizeof(one)) {
                m_thread.join();
            } else {
                m_thread.detach();
            }
        }
        if (m_wake >= 0) {
            ::close(m_wake);
            m_wake = -1;
        }
    }

private:
    void Run()
    {
        std::vector<pollfd> watched;
        for (const auto& road : m_roads) {
            watched.push_back({road->relay, POLLIN, 0});
        }
        watched.push_back({m_wake, POLLIN, 0});
        std::vector<uint8_t> datagram(65536);
        for (;;) {
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
                return;
            }
            if (watched.back().revents != 0) {
                return;
            }
            for (size_t i = 0; i < m_roads.size(); ++i) {
                if (watched[i].revents == 0) {
                    continue;
                }
                Road& road = *m_roads[i];
                ssize_t size = 0;
                while ((size = ::recv(road.relay, datagram.data(), datagram.size(), MSG_DONTWAIT)) > 0) {
                    for (const sockaddr_in& to : road.to) {
                        ::sendto(road.relay, datagram.data(), static_cast<size_t>(size), 0,
                                 reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                    }
                    road.datagrams.fetch_add(1, std::memory_order_relaxed);
                    road.bytes.fetch_add(static_cast<unsigned long long>(size), std::memory_order_relaxed);
                }
            }
        }
    }

    std::vector<std::unique_ptr<Road>>& m_roads;
    int m_wake = -1;
    std::thread m_thread;
};

// The shell command started with fd as its standard input (0) or output
// (1); fd is open in that child alone.
bool StartOn(QProcess& process, const QString& command, int fd, int as)
{
    // The clients' platform (roomharness::RoomClient's): the display when
    // there is one, else offscreen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // QProcess forks before start returns, so only this child keeps fd.
    ::fcntl(fd, F_SETFD, 0);
    process.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), command + QStringLiteral(" %1<&%2 %2<&-").arg(as).arg(fd)});
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return process.waitForStarted(10000);
}

// The bare pipelines, started at once and read the same way as the clients.
class BarePipelines
{
public:
    explicit BarePipelines(const std::vector<Pipeline>& pipelines) : m_pipelines(pipelines), m_relay(m_roads)
    {
    }
    ~BarePipelines() { End(); }

    // Their roads, the relay and every program; false, with the reason on
    // stderr, when one could not start.
    bool Start()
    {
        for (const Pipeline& pipeline : m_pipelines) {
            m_roads.push_back(std::make_unique<Road>());
            if (!m_roads.back()->Open(static_cast<size_t>(pipeline.decoders.size()))) {
                return false;
            }
        }
        if (!m_relay.Start()) {
            std::fprintf(stderr, "the relay did not start\n");
            return false;
        }
        // Each pipeline's processes, its decoders first: they are reading
        // before the first datagram comes.
        m_processes.resize(m_pipelines.size());
        for (size_t i = 0; i < m_pipelines.size(); ++i) {
            for (int d = 0; d < m_pipelines[i].decoders.size(); ++d) {
                m_processes[i].push_back(std::make_unique<QProcess>());
                if (!StartOn(*m_processes[i].back(), m_pipelines[i].decoders[d], m_roads[i]->decoders[d],
                             0)) {
                    std::fprintf(stderr, "a pipeline did not start\n");
                    return false;
                }
            }
        }
        for (size_t i = 0; i < m_pipelines.size(); ++i) {
            m_processes[i].push_back(std::make_unique<QProcess>());
            if (!StartOn(*m_processes[i].back(), m_pipelines[i].encoder, m_roads[i]->encoder, 1)) {
                std::fprintf(stderr, "a pipeline did not start\n");
                return false;
            }
        }
        return true;
    }

    // The window's start.
    void Before(const democlass::Processes& running)
    {
        for (size_t i = 0; i < m_processes.size(); ++i) {
            m_before.push_back(processcost::Take(Members(i, running)));
            m_datagrams.push_back(m_roads[i]->datagrams.load());
            m_bytes.push_back(m_roads[i]->bytes.load());
        }
    }

    // The window's end: each pipeline's processor seconds since Before and
    // its windows' share; false when one ended within the window.
    bool After(const democlass::Processes& running, int seconds, std::vector<processcost::Cost>* costs,
               std::vector<double>* windows)
    {
        std::vector<processcost::Snapshot> after;
        for (size_t i = 0; i < m_processes.size(); ++i) {
            after.push_back(processcost::Take(Members(i, running)));
        }
        bool ok = true;
        for (size_t i = 0; i < m_processes.size(); ++i) {
            // Its encoder and each of its decoders, none ended and none gone
            // from the program each was started as.
            int encoders = 0;
            int decoders = 0;
            for (const auto& entry : after[i]) {
                encoders += entry.second.name == kEncoderProgram ? 1 : 0;
                decoders += entry.second.name == kDecoderProgram ? 1 : 0;
            }
            bool up = true;
            for (const auto& process : m_processes[i]) {
                up = up && process->state() == QProcess::Running;
            }
            if (!up || encoders != 1 || decoders != m_pipelines[i].decoders.size()) {
                std::fprintf(
                    stderr,
                    "a pipeline ended before its window did (%d of its 1 %s and %d of its %d %s running)\n",
                    encoders, qPrintable(kEncoderProgram), decoders,
                    static_cast<int>(m_pipelines[i].decoders.size()), qPrintable(kDecoderProgram));
                ok = false;
            }
            costs->push_back(processcost::Between(m_before[i], after[i]));
            windows->push_back(WindowsSeconds(m_before[i], after[i]));
            const unsigned long long datagrams = m_roads[i]->datagrams.load() - m_datagrams[i];
            const unsigned long long bytes = m_roads[i]->bytes.load() - m_bytes[i];
            long long dropped = 0;
            for (const sockaddr_in& to : m_roads[i]->to) {
                dropped += std::max(0LL, Drops(to));
            }
            std::printf(
                "pipeline %zu: %.1f datagrams a second from its encoder (%.0f bytes on average), each "
                "sent on to %zu decoder(s); %lld dropped at a full decoder queue in all\n",
                i + 1, double(datagrams) / seconds, datagrams > 0 ? double(bytes) / datagrams : 0.0,
                m_roads[i]->to.size(), dropped);
        }
        return ok;
    }

    void End()
    {
        // A decoder waits on its socket for more and would not see an end,
        // so all end at once.
        const democlass::Processes running = democlass::Running();
        for (size_t i = 0; i < m_processes.size(); ++i) {
            for (const qint64 pid : Members(i, running)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
        for (const auto& group : m_processes) {
            for (const auto& process : group) {
                process->waitForFinished(10000);
            }
        }
        m_processes.clear();
        m_relay.Stop();
    }

private:
    std::vector<qint64> Members(size_t i, const democlass::Processes& running) const
    {
        std::vector<qint64> all;
        for (const auto& process : m_processes[i]) {
            const std::vector<qint64> tree = democlass::BelongingTo(process->processId(), QString(), running);
            all.insert(all.end(), tree.begin(), tree.end());
        }
        return all;
    }

    std::vector<Pipeline> m_pipelines;
    std::vector<std::unique_ptr<Road>> m_roads;
    Relay m_relay;
    std::vector<std::vector<std::unique_ptr<QProcess>>> m_processes;
    std::vector<processcost::Snapshot> m_before;
    std::vector<unsigned long long> m_datagrams;
    std::vector<unsigned long long> m_bytes;
};

} // namespace

bool SharedWindow(const std::vector<roomharness::RoomClient*>& clients,
                  const std::vector<Pipeline>& pipelines, int seconds, Round* round)
{
    BarePipelines bare(pipelines);
    const auto quit = [&clients] {
        for (auto* client : clients) {
            client->Quit();
        }
    };
    if (!bare.Start()) {
        quit();
        return false;
    }
    democlass::Settle(SettleMs());
    std::vector<processcost::Snapshot> before;
    {
        // One look at the processes for both sides' starts, and one for
        // their ends: the two windows are the same.
        const democlass::Processes running = democlass::Running();
        for (const auto* client : clients) {
            before.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        }
        bare.Before(running);
    }
    democlass::Settle(seconds * 1000);
    std::vector<processcost::Snapshot> after;
    const democlass::Processes running = democlass::Running();
    bool up = true;
    for (const auto* client : clients) {
        after.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        up = up && after.back().count(client->Pid()) == 1;
    }
    const bool bareUp = bare.After(running, seconds, &round->pipelines, &round->windows);
    bare.End();
    bool plain = true;
    for (const auto* client : clients) {
        if (democlass::ShowedDecoration(*client)) {
            std::fprintf(stderr,
                         "a decoration was put on the camera in %s, which the bare side does not draw\n",
                         qPrintable(client->ProfileDir()));
            plain = false;
        }
    }
    quit();
    if (!up) {
        std::fprintf(stderr, "a client ended within the window\n");
        return false;
    }
    if (!plain || !bareUp) {
        return false;
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        round->inClass.push_back(processcost::Between(before[i], after[i]));
    }
    return true;
}

int RunRounds(const char* const names[], size_t clients,
              const std::function<bool(int round, Round* costs)>& runRound, int seconds)
{
    std::vector<std::vector<double>> bare(clients);
    std::vector<std::vector<double>> inClass(clients);
    std::vector<std::vector<double>> media(clients);
    // Three by default, judged on their medians: a round may meet the
    // minute a shared machine is at its busiest.
    const int rounds = benchturns::Rounds(3);
    for (int number = 1; number <= rounds; ++number) {
        std::printf("round %d\n", number);
        Round round;
        if (!runRound(number, &round) || round.inClass.size() != clients ||
            round.pipelines.size() != clients || round.windows.size() != clients) {
            return 2;
        }
        for (size_t i = 0; i < clients; ++i) {
            if (round.heading) {
                round.heading(i);
            }
            processcost::Print("bare pipeline", round.pipelines[i], seconds);
            const double without = round.pipelines[i].seconds - round.windows[i];
            std::printf("    of which its windows' threads %.2f s (%.1f %% of a core), the rest %.2f s\n",
                        round.windows[i], 100.0 * round.windows[i] / seconds, without);
            processcost::Print(names[i], round.inClass[i], seconds);
            bare[i].push_back(round.pipelines[i].seconds);
            media[i].push_back(without);
            inClass[i].push_back(round.inClass[i].seconds);
        }
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    int code = 0;
    for (size_t i = 0; i < clients; ++i) {
        const double pipeline = benchturns::Summarize(bare[i]).median;
        const double client = benchturns::Summarize(inClass[i]).median;
        // Information only: against the pipeline's work without showing its
        // pictures, the yardstick before the bare side painted them.
        const double unshown = benchturns::Summarize(media[i]).median;
        std::printf("the %s / its bare pipeline without its windows' threads, processor time: %.2f "
                    "(information)\n",
                    names[i], unshown > 0 ? client / unshown : -1.0);
        code = benchturns::Worst(
            code, benchturns::Judge(std::string("the ") + names[i] + " / its bare pipeline, processor time",
                                    pipeline > 0 ? client / pipeline : -1, benchturns::AtMost(kGoal)));
    }
    return code;
}

} // namespace cpubench
