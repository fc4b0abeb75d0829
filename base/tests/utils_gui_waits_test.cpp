// No wait on another process, thread, socket or disk sync on the interface
// thread, and no program started from it: a walk of the sources of the
// folders whose code runs there for the blocking calls (Qt's waitFor*,
// thread joins, file and settings syncs and the wait for the ini writer's
// flush, sleeps) and for QProcess starts (a start
// forks from the calling thread, which a big process on a busy machine
// makes long). A file may hold them only
// when it is listed below, with where they run and as many as it says: a
// new one fails here; one mended lowers its file's count. A QSaveFile
// syncs as it commits: files are replaced through diskqueue::Replace.
//
// Programs are started with ProgramRun (utils/ProgramRun.h), which starts
// and reaps them on its launcher thread.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>

namespace {

struct Allowed
{
    const char* file;
    int count;
    const char* why;
};

// Blocking waits off the interface thread, or before or after it runs.
const Allowed kWaitsOffTheInterface[] = {
    {"base/utils/ProgramRun.cpp", 1, "the launcher thread's own, killing its children at the program's end"},
    {"base/utils/Tools.cpp", 6,
     "RunProcessCmd is for worker threads (no interface caller); the ini writer's thread syncs, and joins "
     "at exit; FlushIni's own definition"},
    {"base/config/SecretSettings.cpp", 1,
     "the legacy secret's move waits for the flush on a thread of its own"},
    {"client/testmode/TestControl.cpp", 1,
     "the control socket's flush before a reply, on the control's flusher thread"},
    {"base/log/LogManager.cpp", 1, "the log writer's thread joined as the program ends"},
    {"base/utils/AbnormalStatus.cpp", 3, "PingHost runs on the abnormal-exit record's own thread"},
    {"base/utils/StallWatch.cpp", 1, "the watch's own thread, joined when the watch stops"},
    {"base/utils/DiskQueue.cpp", 1, "the disk writer's own thread"},
    {"base/utils/BaseUtils.cpp", 1, "UnzipPackage syncs each file; its caller unpacks on a worker"},
    {"client/app/DeviceExport.cpp", 1, "the device facts' export runs on its own pool"},
    {"client/perf_tests/nettool/NetToolDetectMain.cpp", 2,
     "the network tool, a program of its own without windows"},
    {"client/classes/AssistantSuppression.cpp", 2,
     "runs on its own one-thread pool (NotifySuppressionAsync)"},
    {"client/instance/SingleInstance.cpp", 3,
     "a second copy's hand-over to the running one, before any window, then it ends"},
    {"base/common/NoticeSalt.cpp", 1,
     "the notice salt, made by the installer; a program makes it only where none was installed (a build "
     "tree's first run), once"},
    {"base/ping/NetPingToolToolManager.cpp", 1,
     "the ping worker joined as its manager goes: the program's one manager is a static, gone after the "
     "event loop (only tests make others)"},
    {"room_service/media/InputEffectPrograms.cpp", 3,
     "the effect programs' own thread (RunOnProcessThread): their starts and ends are awaited there"},
    {"room_service/media/ClientCommunicator.cpp", 1,
     "the effect channel's listener, joined where the channel closes: the effect programs' thread (the "
     "server's queued end) or its retirement's"},
    {"teacher/QzPlayerHandOff.cpp", 3,
     "SendToRunningPlayer's own thread; PlayerRunning is the tests' probe (the interface asks ProbePlayer)"},
};

// Blocking waits in folders whose code also runs on the interface thread,
// not yet moved off it (or not yet shown to run elsewhere).
const Allowed kWaitsStillToMend[] = {
    {"room_service/capture/CaptureBase.cpp", 1,
     "the capture thread joined at its stop, its frame's wait for the media thread cut first: one grab in "
     "progress is still awaited (the frame step calls the source itself)"},
};

// Program starts off the interface thread, or after it runs.
const Allowed kStartsOffTheInterface[] = {
    {"base/utils/ProgramRun.cpp", 3, "the launcher thread's own"},
    {"base/utils/Tools.cpp", 1, "RunProcessCmd is for worker threads (no interface caller)"},
    {"base/utils/AbnormalStatus.cpp", 1, "PingHost runs on the abnormal-exit record's own thread"},
    {"client/app/ClientMain.cpp", 1, "the restart after the event loop has ended"},
    {"room_service/media/InputEffectPrograms.cpp", 2, "the effect programs' own thread (RunOnProcessThread)"},
};

// Sleeps off the interface thread, or before it runs.
const Allowed kSleepsOffTheInterface[] = {
    {"base/log/LogManager.cpp", 1, "the crash flush, inside the signal handler"},
    {"base/ping/NetPingToolToolManager.cpp", 1, "the ping worker's own loop"},
    {"room_service/media/ClientCommunicator.cpp", 1, "the listener thread's poll"},
    {"room_service/media/InputEffectPrograms.cpp", 1,
     "the shared block's lock tried again, by the engine's capture thread and the effect channel's listener"},
    {"client/instance/SingleInstance.cpp", 4,
     "a second copy's pauses between its hand-over tries, before any window"},
    {"base/utils/ProcTools.cpp", 1,
     "EndProcess polls on its caller's thread: a worker (EndProcessesByNamesLater, the eye protection's "
     "straggler), the program's end after the event loop, or the forced close after its window went"},
    {"base/utils/Tools.cpp", 1, "KillProcess, for workers: no program calls it"},
    {"client/utils/ProcessUtils.cpp", 1,
     "TerminateProcessesByName, after the event loop (ClientMain) or on a worker (the eye protection)"},
    {"room_service/media/ChildPidFile.cpp", 1,
     "EndLeftover, on the effect programs' thread (QueueEndLeftover); the room's close only kills "
     "(KillLeftover)"},
    {"room_service/media/VoxLink.cpp", 2,
     "the audio processor link, on its audio caller's thread; no program calls it from the interface"},
};

QMap<QString, QStringList> Walk(const QRegularExpression& pattern)
{
    QMap<QString, QStringList> found;
    const QString root = testsupport::SourceDir();
    for (const char* folder :
         {"client", "room_ui", "rooms", "base", "teacher", "student", "whiteboard", "room_service"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (relative.contains(QLatin1String("/tests/")) || relative.contains(QLatin1String("/bench/")) ||
                relative.startsWith(QLatin1String("base/bench/"))) {
                continue;
            }
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
                if (pattern.match(code).hasMatch()) {
                    found[relative]
                        << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
                }
            }
        }
    }
    return found;
}

void Compare(const QMap<QString, QStringList>& found, std::initializer_list<const Allowed*> tables,
             std::initializer_list<size_t> sizes, const char* remedy)
{
    const QString root = testsupport::SourceDir();
    QMap<QString, int> allowed;
    auto size = sizes.begin();
    for (const Allowed* table : tables) {
        for (size_t i = 0; i < *size; ++i) {
            allowed[QLatin1String(table[i].file)] += table[i].count;
            EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + QLatin1String(table[i].file)))
                << table[i].file;
        }
        ++size;
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        EXPECT_LE(it.value().size(), allowed.value(it.key(), 0))
            << remedy << ":\n"
            << it.value().join(QLatin1Char('\n')).toStdString();
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        EXPECT_GE(found.value(it.key()).size(), it.value())
            << it.key().toStdString() << " has fewer than listed: lower its count";
    }
}

TEST(GuiThreadWaits, NoNewBlockingWaitInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression wait(QStringLiteral(
        "\\bwaitFor(Started|Finished|Connected|ReadyRead|BytesWritten|Disconnected|NewConnection)\\s*\\(|"
        "(\\.|->)join\\s*\\(\\s*\\)|\\b(fsync|fdatasync|syncfs)\\s*\\(|::sync\\s*\\(\\s*\\)|"
        "\\bQSaveFile\\s+\\w+\\s*[({]|(\\.|->)sync\\s*\\(\\s*\\)|(::|\\.|->)FlushIni\\s*\\("));
    Compare(Walk(wait), {kWaitsOffTheInterface, kWaitsStillToMend},
            {std::size(kWaitsOffTheInterface), std::size(kWaitsStillToMend)},
            "a blocking wait on the interface thread (start the program with ProgramRun, write the file "
            "through diskqueue, or move the work to a worker)");
}

// The interface thread never sleeps: the program's end too lets it turn
// while it waits (a sleep there held it 500 ms a round after the classic
// check).
TEST(GuiThreadWaits, NoNewSleepInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression sleep(
        QStringLiteral("\\bQThread::(m|u)?sleep\\s*\\(|\\bsleep_for\\s*\\(|\\b(usleep|nanosleep)\\s*\\("));
    Compare(Walk(sleep), {kSleepsOffTheInterface}, {std::size(kSleepsOffTheInterface)},
            "a sleep on the interface thread (wait on a signal or a timer, or move the work to a worker)");
}

TEST(GuiThreadWaits, NoNewProgramStartInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression start(
        QStringLiteral("\\bnew\\s+QProcess\\b|\\bQProcess\\s+\\w+\\s*[;({]|make_unique<QProcess>|"
                       "QProcess::(startDetached|execute)\\s*\\(|(\\.|->)startDetached\\s*\\("));
    Compare(Walk(start), {kStartsOffTheInterface}, {std::size(kStartsOffTheInterface)},
            "a program started from the interface thread (use ProgramRun, or ProgramRun::StartDetached)");
}

// A test waits on a condition through testsupport::WaitFor, which pauses
// between its looks while the event loop runs. A loop of its own that turns
// the events until a condition holds looks without a pause: when the look
// asks a client under test, that client does little but answer it.
TEST(TestWaits, ConditionWaitsGoThroughTheSharedHelper)
{
    const QString root = testsupport::SourceDir();
    ASSERT_FALSE(root.isEmpty());
    // Loops that time the loop's own turns, where a pause would be the fault.
    const QStringList timing = {QStringLiteral("room_ui/tests/lag_monitor_test.cpp")};
    static const QRegularExpression loop(
        QStringLiteral("\\bwhile\\s*\\([^\\n]*\\)\\s*\\{(?:[^{}]|\\{[^{}]*\\})*?\\bprocessEvents\\s*\\("));
    QStringList found;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFile::exists(root + QLatin1Char('/') + folder + QStringLiteral("/CMakeCache.txt"))) {
            continue; // a build tree
        }
        QDirIterator it(root + QLatin1Char('/') + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (!relative.contains(QLatin1String("/tests/")) || timing.contains(relative)) {
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = loop.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch m = match.next();
                found << QStringLiteral("%1:%2: %3")
                             .arg(relative)
                             .arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1)
                             .arg(m.captured().section(QLatin1Char('\n'), 0, 0).trimmed());
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "a wait loop of its own (use testsupport::WaitFor):\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
