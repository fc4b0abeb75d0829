// The memory of a class client: the teacher's and the student's QZClient in
// the seed one-to-one lesson, set up as scripts/demo --class sets them up
// (the stand-in over TLS, the lesson's young learners' enter-class text, a
// saved sign-in and a launch payload each), against two copies of
// memory_bare_class, in turns. Both sides do the class's media work on the
// same pictures, made before either runs (the cameras' drawn face under
// each picture's counter blocks, 640x480 I420, cpubench::MakeFrames): each
// client's camera shows them in turn at 15 a second, its engine codes them
// (H.264) and its microphone's tone (Opus), shows its own picture in its
// own tile and decodes the other member's into the other's; each bare
// program reads the same file at the same rate, converts each picture to
// the teacher's own tile's size, codes it as the engine does, decodes that
// stream into a tile of the other's size, and codes and decodes a tone the
// same way. Beside that the bare program holds what the class window does:
// two web views (the lesson's book in pdf.js and the chat page) in a
// window of the teacher's room window's size; no signalling, face detector
// or room logic. Each side's figure is the private memory the kernel
// cannot drop (Private_Dirty of /proc/PID/smaps_rollup: the heaps, stacks,
// pictures and written library data the process alone holds; pages shared
// with other programs, the display's GL pages among them, move no figure)
// of its two programs and every process they started
// (the browser's render processes among them, and the report program,
// which the client starts detached, found by the client's HOME). The class
// side ends once the class runs (both rooms shown, each board on its book,
// the other member's video coming; the chat page loads with the room), the
// bare side once its book is drawn, its chat page loaded and each tile has
// painted 15 frames; each then settles the same time more and is read the
// same way. Pages read from a file and left clean (a library's code) are
// not counted: the kernel drops and reads them again at will, and whether
// one counts as a process's own depends on whether any other program on
// the machine maps it (a teacher's TLS libraries read 4.8 MiB more with no
// other teacher running), where the two bare copies share all of theirs
// with each other; each round prints them apart. Two of each run side by side, as a class's two members do;
// the figure a client is half of the pair's. Prints each round's processes, min/median/max and the ratio of
// the medians (goal: at most 1.3); exits 1 when it is missed, 2 when a side could not be measured.
//
//   qzclient_memory_bench [--settle-seconds N] [--detail]
//   (TAVLO_BENCH_RUNS rounds; --detail lists each process's largest mappings)
#include "CpuBench.h"
#include "DemoClass.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEnterMs = 120000;
constexpr int kRounds = 3;
constexpr double kGoal = 1.3;

// A process and the processes it started, with their private memory.
struct Tree
{
    double privateMiB = 0;
    // Clean pages of files no other process maps, not counted.
    double cleanMiB = 0;
    // By program name: how many and their sum.
    std::map<QString, std::pair<int, double>> byName;
    bool complete = true;
};

// Private dirty memory of one process in KiB, -1 when it is gone or
// unreadable; its private clean pages in `clean`.
qint64 PrivateKiB(qint64 pid, qint64* clean)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return -1;
    }
    qint64 kib = -1;
    *clean = 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.startsWith("Private_Dirty:")) {
            kib = fields.value(1).toLongLong();
        } else if (line.startsWith("Private_Clean:")) {
            *clean = fields.value(1).toLongLong();
        }
    }
    return kib;
}

// With --detail: where a process's memory lies, by mapped file (anonymous
// memory as its kind), the largest first, then the largest anonymous
// mappings one by one: a thread's heap is one to a few mappings of up to
// 64 MiB each, so a model or a buffer pool that one thread made stands out
// there (find the thread with gdb's "thread apply all p thread_arena").
bool g_detail = false;

void PrintMappings(qint64 pid, const QString& name)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    std::map<QByteArray, qint64> byPath;
    std::vector<std::pair<qint64, QByteArray>> anonymous;
    QByteArray path;
    QByteArray range;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':')) {
            path = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anonymous]");
            range = fields.at(0);
        } else if (line.startsWith("Private_Dirty:")) {
            const qint64 kib = fields.value(1).toLongLong();
            byPath[path] += kib;
            if (path == "[anonymous]" || path == "[heap]") {
                anonymous.emplace_back(kib, range + ' ' + path);
            }
        }
    }
    std::vector<std::pair<qint64, QByteArray>> largest;
    for (const auto& [where, kib] : byPath) {
        largest.emplace_back(kib, where);
    }
    std::sort(largest.rbegin(), largest.rend());
    std::printf("      %s %lld:\n", qPrintable(name), static_cast<long long>(pid));
    for (size_t i = 0; i < largest.size() && i < 14; ++i) {
        std::printf("        %8.1f MiB %s\n", static_cast<double>(largest[i].first) / 1024.0,
                    largest[i].second.constData());
    }
    std::sort(anonymous.rbegin(), anonymous.rend());
    for (size_t i = 0; i < anonymous.size() && i < 5 && anonymous[i].first >= 4096; ++i) {
        std::printf("          %8.1f MiB at %s\n", static_cast<double>(anonymous[i].first) / 1024.0,
                    anonymous[i].second.constData());
    }
}

// What belongs to a client or a bare program, with its memory.
void AddTree(qint64 root, const QString& home, const democlass::Processes& running, Tree& tree)
{
    for (const qint64 pid : democlass::BelongingTo(root, home, running)) {
        qint64 clean = 0;
        const qint64 kib = PrivateKiB(pid, &clean);
        if (kib < 0) {
            tree.complete = tree.complete && pid != root;
            continue;
        }
        const double mib = static_cast<double>(kib) / 1024.0;
        tree.privateMiB += mib;
        tree.cleanMiB += static_cast<double>(clean) / 1024.0;
        const QString name = democlass::NameOf(pid);
        if (g_detail) {
            PrintMappings(pid, name);
        }
        auto& named = tree.byName[name];
        ++named.first;
        named.second += mib;
    }
}

void PrintTree(const char* what, const Tree& tree)
{
    std::printf("    %-10s %7.1f MiB:", what, tree.privateMiB);
    for (const auto& [name, entry] : tree.byName) {
        std::printf(" %s %d × %.1f", qPrintable(name), entry.first, entry.second);
    }
    std::printf(" (clean pages not counted %.1f)\n", tree.cleanMiB);
    std::fflush(stdout);
}

struct Setup : democlass::Setup
{
    int settleMs = benchturns::Length(10000, 1000);
    int round = 0;
    // The teacher's room window as the last class round had it: the bare
    // window takes its size, since surfaces and backing stores grow with it.
    QString windowSize = QStringLiteral("1280x720");
    // The teacher's own tile's size, then the other member's, as the last
    // class round had them: the engine converts its pictures to them.
    QString tiles = QStringLiteral("640x360,640x360");
};

// A tile's size for the bare program, or "" when it is not shown.
QString SizeText(const democlass::Tile& tile)
{
    return tile.width >= 2 && tile.height >= 2 ? QStringLiteral("%1x%2").arg(tile.width).arg(tile.height)
                                               : QString();
}

// One round of the class: the pair's figure in MiB, negative when it could
// not be taken.
double ClassRound(const testsupport::BackendProcess& backend, Setup& s)
{
    const QString folder = s.dataDir + QStringLiteral("/class-%1").arg(++s.round);
    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    if (!democlass::Enter(backend, s, folder, teacher, student, &s.windowSize)) {
        return -1;
    }
    const QString own = SizeText(democlass::TileOf(teacher, QStringLiteral("blow_mediawindow")));
    const QString other = SizeText(democlass::TileOf(teacher, QStringLiteral("above_mediawindow")));
    if (own.isEmpty() || other.isEmpty()) {
        std::fprintf(stderr, "the teacher's room shows no own tile or no tile of the other member\n");
        return -1;
    }
    s.tiles = own + QLatin1Char(',') + other;
    democlass::Settle(s.settleMs);
    const democlass::Processes running = democlass::Running();
    Tree teacherTree;
    Tree studentTree;
    AddTree(teacher.Pid(), teacher.Environment().value(QStringLiteral("HOME")), running, teacherTree);
    AddTree(student.Pid(), student.Environment().value(QStringLiteral("HOME")), running, studentTree);
    std::printf("  class round %d (room window %s, the teacher's tiles %s)\n", s.round,
                qPrintable(s.windowSize), qPrintable(s.tiles));
    PrintTree("teacher", teacherTree);
    PrintTree("student", studentTree);
    teacher.Quit();
    student.Quit();
    if (!teacherTree.complete || !studentTree.complete) {
        std::fprintf(stderr, "a client ended before its memory was read\n");
        return -1;
    }
    return (teacherTree.privateMiB + studentTree.privateMiB) / 2;
}

// One round of the bare programs, the pair's figure in MiB or negative.
double BareRound(Setup& s)
{
    const QString folder = s.dataDir + QStringLiteral("/bare-%1").arg(s.round);
    std::vector<std::unique_ptr<QProcess>> programs;
    bool started = true;
    for (const char* name : {"one", "two"}) {
        const QString home = folder + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            // Without an OpenGL screen Qt Quick (the web views' surface)
            // draws in software, as the client sets it up itself.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        }
        // The engine's sandbox refuses to run as root (CI, containers).
        if (::geteuid() == 0) {
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        }
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(testsupport::BinDir() + QStringLiteral("/memory_bare_class"),
                       {QStringLiteral("--book"), s.book, QStringLiteral("--frames"), s.frames,
                        QStringLiteral("--size"), s.windowSize, QStringLiteral("--tiles"), s.tiles});
        started = started && program->waitForStarted(10000);
        programs.push_back(std::move(program));
    }
    bool ready = started;
    for (auto& program : programs) {
        QByteArray out;
        const QDeadlineTimer deadline(kEnterMs);
        while (ready && !out.contains("bare class ready\n")) {
            if (deadline.hasExpired() || program->state() != QProcess::Running) {
                ready = false;
                break;
            }
            program->waitForReadyRead(200);
            out += program->readAllStandardOutput();
        }
    }
    double figure = -1;
    if (ready) {
        democlass::Settle(s.settleMs);
        const democlass::Processes running = democlass::Running();
        Tree one;
        Tree two;
        AddTree(programs[0]->processId(), programs[0]->processEnvironment().value(QStringLiteral("HOME")),
                running, one);
        AddTree(programs[1]->processId(), programs[1]->processEnvironment().value(QStringLiteral("HOME")),
                running, two);
        std::printf("  bare round %d (window %s)\n", s.round, qPrintable(s.windowSize));
        PrintTree("one", one);
        PrintTree("two", two);
        if (one.complete && two.complete) {
            figure = (one.privateMiB + two.privateMiB) / 2;
        }
    } else {
        std::fprintf(stderr, "memory_bare_class did not get ready\n");
    }
    for (auto& program : programs) {
        if (program->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
            if (!program->waitForFinished(15000)) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
    }
    return figure;
}

} // namespace

int main(int argc, char** argv)
{
    Setup s;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--settle-seconds") == 0) {
            s.settleMs = std::max(0, std::atoi(argv[i + 1])) * 1000;
        }
    }
    for (int i = 1; i < argc; ++i) {
        g_detail = g_detail || std::strcmp(argv[i], "--detail") == 0;
    }
    return democlass::RunBench(argc, argv, s, [&](const testsupport::BackendProcess& backend) {
        if (!cpubench::MakeFrames(s)) {
            return 2;
        }
        const int rounds = benchturns::Rounds(kRounds);
        std::vector<double> clients;
        std::vector<double> bare;
        for (int i = 0; i < rounds; ++i) {
            const double a = ClassRound(backend, s);
            const double b = BareRound(s);
            if (a < 0 || b < 0) {
                return 2;
            }
            clients.push_back(a);
            bare.push_back(b);
        }
        return benchturns::Report(
            "class client private memory (with its processes) beside a bare class window", "MiB",
            "class client", clients, "bare program", bare, benchturns::AtMost(kGoal));
    });
}
