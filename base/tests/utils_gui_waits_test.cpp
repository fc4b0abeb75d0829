// No wait on another process, thread, socket or disk sync on the interface
// thread, and no program started from it: a walk of the sources of the
// folders whose code runs there for the blocking calls (Qt's waitFor*,
// thread joins, file and settings syncs and the wait for the ini writer's
// flush, sleeps, waits on another thread's work or end) and for QProcess
// starts (a start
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
    {"base/utils/Tools.cpp", 5,
     "RunProcessCmd is for worker threads (no interface caller); the ini writer's thread syncs, and joins "
     "at exit"},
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
     "the capture loops' threads reaped once past their last step (at a start, a stop and the source's "
     "end); the end still awaits a grab in progress (the frame step calls the source itself)"},
};

// Waits on another thread's work or end: a thread's join (QThread::wait,
// ThreadTask::StopAndJoin), a post-and-wait (AddTaskAndWait, a blocking
// queued call), a pool's drain, a condition's wait. Off the interface thread,
// or before or after it runs. (A task that holds a lock is not seen: locks
// are too many to list; what waits under one for another thread is.)
const Allowed kThreadWaitsOffTheInterface[] = {
    {"base/include/thread/ThreadTask.h", 2, "the declarations of the worker's post-and-wait and its stop"},
    {"base/thread/ThreadTask.cpp", 7,
     "the worker's own post-and-wait, stop and destructor; the worker and a stop wait for a task run on "
     "its caller's thread to end"},
    {"base/thread/ThreadManager.cpp", 2,
     "StopAllThreadTask, at the program's end after the event loop (the thread ends finished first)"},
    {"base/thread/ThreadEnds.cpp", 3, "the ends it runs on the ends' line (a worker's drain and join)"},
    {"base/thread/EndsLine.cpp", 1,
     "the ends' Finish, for a thread that must come after them (the program's end, a new room's threads, "
     "tests)"},
    {"base/report/ReportRealLogManager.cpp", 2,
     "the destructor and WaitForStops, the tests' (the program's one is never destroyed; its stop hands the "
     "last report and the join to the thread ends)"},
    {"base/report/RealLogModel.cpp", 1,
     "the destructor, the tests' (the program's one is never destroyed; UnInit hands the worker's end to "
     "the thread ends)"},
    {"base/http/CloudUploadManager.cpp", 4,
     "the upload workers' own loop and hand-over; the manager's end at the program's end"},
    {"base/http/DownloadManager.cpp", 1, "the request pool drained as the application goes (a post routine)"},
    {"base/http/NetworkManager.cpp", 1, "the request pool drained as the application goes (a post routine)"},
    {"base/log/LogManager.cpp", 2,
     "the log writer's own loop; Flush, at the forced close and the program's end, once the windows went"},
    {"base/ping/NetPingToolImpl.cpp", 1, "the ping run's own thread between its echoes"},
    {"base/ping/NetPingToolToolManager.cpp", 1, "the ping worker's own loop"},
    {"base/strategy/CmdAsynTaskCtrlThread.cpp", 1, "the command thread's own loop"},
    {"base/strategy/http_communicator.cpp", 1, "the strategy request thread's own pause between tries"},
    {"base/utils/DiskQueue.cpp", 2,
     "the disk writer drained as the application goes (a post routine); Drain is the tests'"},
    {"base/utils/ProgramRun.cpp", 2, "the launcher's end, as the application goes (a post routine)"},
    {"base/utils/StallWatch.cpp", 2, "the watch's own thread"},
    {"base/utils/Tools.cpp", 5,
     "the settings writer's own loop; Wait and FlushIni are for callers off the interface thread (a write "
     "from it returns once the value is kept)"},
    {"base/config/SecretSettings.cpp", 1,
     "the legacy copy's removal waits for the disk on a thread of its own"},
    {"client/app/ClientMain.cpp", 2, "the program's end, after the event loop"},
    {"client/app/DeviceExport.cpp", 1, "WaitForExport, at the program's end"},
    {"client/classes/ClassManager.cpp", 1,
     "the class manager's destructor: the program's one is never destroyed (only tests make others)"},
    {"client/device_setting/audio/VolumeSynthesizerManager.cpp", 1, "the volume worker's own loop"},
    {"client/utils/NetworkStateTool.cpp", 1, "the network monitor's own thread"},
    {"client/instance/HandOverServer.cpp", 4,
     "the hand-over socket's thread: its listen at the start, before any window; its close and end after "
     "the event loop"},
    {"room_service/ServiceQZRoom.cpp", 4,
     "a closed room's end, on the room ends' thread (or its caller's, off the interface); a new room's "
     "course thread waits there for the end before it; FinishRoomEnds, for the program's end"},
    {"room_service/media/QZRoomInputAVData.cpp", 1,
     "a new room's input worker waits there, before its first step, for the ends of rooms closed before it "
     "(they release the process's one decoration runtime)"},
    {"room_service/include/room/IServiceQZRoom.h", 1, "the declaration of FinishRoomEnds"},
    {"base/include/utils/Tools.h", 1, "the declaration of FlushIni"},
    {"client/testmode/TestControl.cpp", 1,
     "the control socket's flush before a reply, on the control's flusher thread"},
    {"room_service/MediaThreadRegistry.cpp", 1,
     "ReleaseThread, the tests' (a room withdraws its thread and stops it on the room ends' thread)"},
    {"room_service/sinks/SinkManager.cpp", 2, "the sink's end and destructor, on the room ends' thread"},
    {"room_service/sinks/SinkManagerSendText.cpp", 1, "the sink's destructor, on the room ends' thread"},
    {"room_service/media/MediaManager.cpp", 3,
     "UninitQZRoom, on the room ends' thread; a step's result awaited on the switch thread"},
    {"room_service/media/MediaManagerCapture.cpp", 1,
     "a frame's wait for the media thread, on the capture thread"},
    {"room_service/media/InputWorker.cpp", 6,
     "the worker's start at entry (a worker left from before is stopped: none at a first entry) and its "
     "stop and end on the room ends' thread; a frame's hand-over on the engine's capture thread; Run's "
     "callers with a time-out are on the media thread"},
    {"room_service/media/InputEffectPrograms.cpp", 3,
     "a task awaited on the programs' thread is asked for there (inline); their retirement's own thread"},
    {"room_service/media/ClientCommunicator.cpp", 1,
     "the listener's end, on the effect programs' thread or its retirement's"},
    {"room_service/capture/CaptureBase.cpp", 1, "the capture thread's own pause between frames"},
    {"room_service/media/MediaDevices.cpp", 1,
     "a device list awaited off the interface thread (the switch thread's entry); the interface thread is "
     "given the lists as last read, and the device pages' reads come back through the bus"},
    {"room_service/tools/QZRoomProbe.cpp", 2, "the headless room probe, which has no window"},
    {"room_service/RoomStateNotifyInstanceImpl.cpp", 1,
     "an observer's removal waits only for a call of it on another thread: an observer of a thread "
     "without an event loop, or one removed off its own thread (the interface's observers are called "
     "on the interface thread alone)"},
    {"room_service/capture/CourseWareRecording.cpp", 1,
     "the recording's end waits for a mode switch only when it was made on a thread without an event "
     "loop or ends off its own (the room makes and ends it on the interface thread, where its switches "
     "run)"},
};

// Waits on another thread's work or end still on the interface thread.
const Allowed kThreadWaitsStillToMend[] = {
    {"room_service/capture/CaptureBase.cpp", 1,
     "the capture loops' end awaited at the source's end (the class's close), their frames' waits cut; a "
     "stop only cuts and returns"},
};

// Workers whose end joins them (a ThreadTask held, member or local, made
// with new or by value): where the holder's end, delete or reset runs. A
// reference taken for one post ends nothing where the owner's end stops
// and joins the worker first.
const Allowed kWorkerEndsOffTheInterface[] = {
    {"client/classes/ClassManager.h", 1,
     "the push thread, ended with its class manager: the program's one is never destroyed (only tests make "
     "others)"},
    {"client/testmode/TestControl.h", 1,
     "the control's flusher, ended with the test mode's control, a child of the application that goes after "
     "the event loop"},
    {"base/include/report/RealLogModel.h", 1,
     "the real-time log's sender, handed at the log's end (the main window's) to the thread ends, which "
     "send what it still has queued and join it"},
    {"base/report/RealLogModel.cpp", 2,
     "SendTextLog's reference for one post; the sender swapped out at the log's end for the thread ends"},
    {"base/include/report/ReportRealLogManager.h", 1,
     "the report thread, handed at the class's close to the thread ends (its last report is its last "
     "step)"},
    {"base/report/ReportRealLogManager.cpp", 1,
     "the report thread swapped out at the class's close for the thread ends"},
    {"base/include/thread/ThreadTimer.h", 1,
     "the timer thread, joined as its timer goes: the server clock's goes with the sign-in server, at the "
     "program's end after the event loop"},
    {"room_service/MediaThreadRegistry.h", 1,
     "the registry's entry, whose thread a room's end withdraws and joins on the room ends' thread"},
    {"room_service/MediaThreadRegistry.cpp", 3,
     "a course thread made into an empty entry (none to end there); the withdrawn one, joined by the room's "
     "end on the room ends' thread (ReleaseThread is the tests')"},
    {"base/thread/EndsLine.cpp", 1, "an ends line's thread, made once and kept for the program"},
    {"room_service/ServiceQZRoom.cpp", 2,
     "a reference for one post at a room's entry, while the registry holds the thread; the closed room's "
     "course thread, joined on the room ends' thread"},
    {"room_service/media/AVRTHostObject.cpp", 1,
     "a reference from a weak one for one post: the room's end joins the media thread first"},
    {"room_service/media/QZRoomInputAVData.cpp", 1,
     "a reference from a weak one for one post: the room's end joins the media thread first"},
    {"room_service/media/MediaManager.h", 1,
     "the course thread's reference, dropped with the manager on the room ends' thread once the room's end "
     "joined it"},
    {"room_service/media/MediaManager.cpp", 1,
     "the switch thread, a child of the manager, joined on the room ends' thread before the manager goes"},
    {"room_service/media/InputWorker.h", 1, "the input worker's thread, joined on the room ends' thread"},
    {"room_service/media/InputWorker.cpp", 2,
     "the worker swapped out for its stop on the room ends' thread; Run's reference for one post, on the "
     "media thread"},
    {"room_service/media/InputEffectPrograms.h", 1,
     "the effect programs' thread, joined on their retirement's own thread"},
    {"room_service/media/InputEffectPrograms.cpp", 1,
     "the effect programs' thread swapped out for its end on their retirement's own thread"},
    {"room_service/sinks/SinkManager.cpp", 1,
     "the sink thread, joined and deleted at the sink's end on the room ends' thread"},
};

// A QThread's own join of itself, from its owner's thread.
const Allowed kOwnJoinsOffTheInterface[] = {
    {"base/thread/ThreadTask.cpp", 1, "StopAndJoin's join (its callers are listed)"},
    {"base/strategy/CmdAsynTaskCtrlThread.cpp", 1,
     "the command thread's stop: the strategy's push ends at the program's end, after the event loop"},
    {"base/strategy/http_communicator.cpp", 1,
     "the long poll's stop: the strategy's push ends at the program's end, after the event loop"},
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

const char* const kInterfaceFolders[] = {"client",  "room_ui", "rooms",      "base",
                                         "teacher", "student", "whiteboard", "room_service"};

// The lines of the sources under root's folders that match, by file
// (relative to root); their tests/ and bench/ folders are not walked.
template <typename Folders>
QMap<QString, QStringList> Walk(const QString& root, const Folders& folders,
                                const QRegularExpression& pattern)
{
    QMap<QString, QStringList> found;
    for (const char* folder : folders) {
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

QMap<QString, QStringList> Walk(const QRegularExpression& pattern)
{
    return Walk(testsupport::SourceDir(), kInterfaceFolders, pattern);
}

// What the walk found against what the lists allow, file by file: one fault
// for a file with more than listed, one for a file with fewer.
QStringList Faults(const QMap<QString, QStringList>& found, const QMap<QString, int>& allowed,
                   const char* remedy)
{
    QStringList faults;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it.value().size() > allowed.value(it.key(), 0)) {
            faults << QStringLiteral("%1 (%2 listed):\n%3")
                          .arg(QLatin1String(remedy))
                          .arg(allowed.value(it.key(), 0))
                          .arg(it.value().join(QLatin1Char('\n')));
        }
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        if (found.value(it.key()).size() < it.value()) {
            faults << it.key() + QStringLiteral(" has fewer than listed: lower its count");
        }
    }
    return faults;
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
    const QStringList faults = Faults(found, allowed, remedy);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// A thread's join or stop (a QThread's own wait() too), a post-and-wait, a
// blocking queued call, a pool's drain, a condition's wait, the settings'
// and the room ends' waits; and a
// worker whose end joins it: what holds or makes a ThreadTask (a holder,
// member or local, a raw one made with new, one by value), where its
// holder's end, delete or reset stops and joins the thread.
const QRegularExpression& ThreadWait()
{
    static const QRegularExpression wait(QStringLiteral(
        "\\b(AddTaskAndWait|StopAndJoin|waitForDone|FlushIni|FinishRoomEnds|(roomretire|threadends)::"
        "Finish(UpTo)?)\\s*\\(|"
        "(\\.|->|::)wait\\s*\\(|(^|[^\\w.>:])wait\\s*\\(|\\bwait_(for|until)\\s*\\(|"
        "\\bBlockingQueuedConnection\\b|"
        "\\b(unique_ptr|shared_ptr|QSharedPointer|QScopedPointer)\\s*<\\s*ThreadTask\\s*>\\s*\\w+\\s*[;={]|"
        "\\bnew\\s+ThreadTask\\b|\\bThreadTask\\s+\\w+\\s*[({;]|"
        "\\bauto\\s+\\w+\\s*=\\s*(std::)?make_(unique|shared)\\s*<\\s*ThreadTask\\s*>"));
    return wait;
}

TEST(GuiThreadWaits, NoNewBlockingWaitInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression wait(QStringLiteral(
        "\\bwaitFor(Started|Finished|Connected|ReadyRead|BytesWritten|Disconnected|NewConnection)\\s*\\(|"
        "(\\.|->)join\\s*\\(\\s*\\)|\\b(fsync|fdatasync|syncfs)\\s*\\(|::sync\\s*\\(\\s*\\)|"
        "\\bQSaveFile\\s+\\w+\\s*[({]|(\\.|->)sync\\s*\\(\\s*\\)"));
    Compare(Walk(wait), {kWaitsOffTheInterface, kWaitsStillToMend},
            {std::size(kWaitsOffTheInterface), std::size(kWaitsStillToMend)},
            "a blocking wait on the interface thread (start the program with ProgramRun, write the file "
            "through diskqueue, or move the work to a worker)");
}

TEST(GuiThreadWaits, NoNewWaitOnAnotherThreadInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    Compare(Walk(ThreadWait()),
            {kThreadWaitsOffTheInterface, kThreadWaitsStillToMend, kWorkerEndsOffTheInterface,
             kOwnJoinsOffTheInterface},
            {std::size(kThreadWaitsOffTheInterface), std::size(kThreadWaitsStillToMend),
             std::size(kWorkerEndsOffTheInterface), std::size(kOwnJoinsOffTheInterface)},
            "a wait on another thread on the interface thread (queue the work with AddTask and answer with a "
            "queued call, or hand the end to a thread of its own)");
}

// The walk over a small feature with one wait of each kind a line (the
// fixture is formatted as the sources are, so its lines stay where they
// are): each is seen, a comment, a borrowed worker and a function that
// hands one out are not, and the counts fail both ways.
TEST(GuiThreadWaits, TheThreadWaitWalkSeesEachKindAndItsListsFailBothWays)
{
    const QString root = testsupport::SourceDir() + QStringLiteral("/base/tests/fixtures/gui_waits");
    const char* const folders[] = {"room"};
    const QMap<QString, QStringList> found = Walk(root, folders, ThreadWait());
    QStringList seen;
    for (const QStringList& lines : found) {
        for (const QString& line : lines) {
            seen << line.section(QStringLiteral(": "), 0, 0);
        }
    }
    EXPECT_EQ(seen, (QStringList{"room/Feature.cpp:13", "room/Feature.cpp:14", "room/Feature.cpp:15",
                                 "room/Feature.cpp:16", "room/Feature.cpp:17", "room/Feature.cpp:18",
                                 "room/Feature.cpp:19", "room/Feature.cpp:20", "room/Feature.cpp:21",
                                 "room/Feature.cpp:22", "room/Feature.cpp:23", "room/Feature.cpp:24",
                                 "room/Feature.cpp:36", "room/Listed.cpp:9", "room/Listed.cpp:10"}));
    const QStringList faults = Faults(
        found, {{QStringLiteral("room/Listed.cpp"), 1}, {QStringLiteral("room/Mended.cpp"), 1}}, "wait");
    ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("wait (0 listed):\nroom/Feature.cpp:13: ")));
    EXPECT_TRUE(faults[1].startsWith(QStringLiteral("wait (1 listed):\nroom/Listed.cpp:9: ")));
    EXPECT_EQ(faults[2], QStringLiteral("room/Mended.cpp has fewer than listed: lower its count"));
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
