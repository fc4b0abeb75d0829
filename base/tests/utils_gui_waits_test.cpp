// No wait on another process, thread, socket or disk sync on the interface
// thread, and no program started from it: a walk of the sources of the
// folders whose code runs there for the blocking calls (Qt's waitFor*,
// thread joins, file and settings syncs and the wait for the ini writer's
// flush, sleeps, waits on another thread's work or end, timed waits on a
// socket or pipe), for QProcess starts (a start forks from the calling
// thread, which a big process on a busy machine makes long) and for scans
// of every process of the user. A file may hold them only when it is
// listed below, with where they run and as many as it says: a new one
// fails here; one mended lowers its file's count. A QSaveFile syncs as it
// commits: files are replaced through diskqueue::Replace.
//
// Programs are started with ProgramRun (utils/ProgramRun.h), which starts
// and reaps them on its launcher thread.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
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
    {"base/utils/Tools.cpp", 2, "the ini writer's thread syncs, and joins at exit"},
    {"base/log/LogManager.cpp", 1, "the log writer's thread joined as the program ends"},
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
    {"room_service/media/ClientCommunicator.cpp", 1,
     "the effect channel's listener, joined where the channel closes: the effect programs' thread (the "
     "server's queued end) or its retirement's"},
    {"teacher/QzPlayerHandOff.cpp", 1, "PlayerRunning, the tests' probe (the interface asks ProbePlayer)"},
    {"base/ipc/CoursewarePlayer.cpp", 2, "the courseware player's send, on its own detached thread"},
    {"room_service/capture/CaptureBase.cpp", 2,
     "a loop's thread reaped once past its last step (a start); the loops' end at a stop and at the source's "
     "end, handed by the room's sources to the room ends' thread (ahead of their media manager's end "
     "there); a source without an end line (the tests') awaits it"},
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
    {"base/thread/ThreadManager.cpp", 3,
     "StopAllThreadTask, at the program's end after the event loop (the thread ends finished first); "
     "a task's delete waits in Unregister only while that end, on another thread, stops the task"},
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
    {"base/utils/ProgramRun.cpp", 3,
     "the launcher's end, as the application goes (a post routine); RunAndWait, for workers (RunProcessCmd, "
     "PingHost on the abnormal-exit record's thread, the notices service's session read)"},
    {"base/utils/StallWatch.cpp", 2, "the watch's own thread"},
    {"base/utils/Tools.cpp", 5,
     "the settings writer's own loop; Wait and FlushIni are for callers off the interface thread (a write "
     "from it returns once the value is kept)"},
    {"base/config/SecretSettings.cpp", 1,
     "the legacy copy's removal waits for the disk on a thread of its own"},
    {"client/app/ClientMain.cpp", 2, "the program's end, after the event loop"},
    {"client/app/DeviceExport.cpp", 1, "WaitForExport, at the program's end"},
    {"room_service/EngineLibraries.cpp", 2,
     "the engine libraries' map: its own thread's pause between two loads, and its stop at the program's "
     "end after the event loop (StopMappingEngineLibraries)"},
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
    {"room_service/media/MediaManager.cpp", 2,
     "UninitQZRoom's stop of the switch thread, on the room ends' thread; a step's result awaited on the "
     "switch thread"},
    {"room_service/media/MediaThreadParts.cpp", 1,
     "UninitQZRoom's drain of the media thread (Drain), on the room ends' thread"},
    {"room_service/media/MediaCapture.cpp", 1, "a frame's wait for the media thread, on the capture thread"},
    {"room_service/media/InputWorker.cpp", 6,
     "the worker's start at entry (a worker left from before is stopped: none at a first entry) and its "
     "stop and end on the room ends' thread; a frame's hand-over on the engine's capture thread; Run's "
     "callers with a time-out are on the media thread"},
    {"room_service/media/InputEffectPrograms.cpp", 4,
     "a task awaited on the programs' thread is asked for there (inline); a program's end awaited there "
     "before its next start; their retirement's own thread"},
    {"room_service/media/ClientCommunicator.cpp", 1,
     "the listener's end, on the effect programs' thread or its retirement's"},
    {"room_service/capture/CaptureBase.cpp", 2,
     "the capture thread's own pause between frames; the loops' end (cut waits for a frame in hand), on "
     "the room ends' thread (as its joins)"},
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
    {"room_service/SDKManager.cpp", 1,
     "the engine load waits for the early open of its library, on the media thread (LoadAVSDK's step)"},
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
    {"room_service/media/MediaJobParts.h", 1,
     "the course thread's reference in the manager's media-thread part, dropped with the manager on the "
     "room ends' thread once the room's end joined it"},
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
     "straggler, the recording tool's end before its restart), the program's end after the event loop, or "
     "the forced close after its window went"},
    {"base/utils/Tools.cpp", 1, "KillProcess, for workers: no program calls it"},
    {"base/utils/SessionBus.cpp", 1,
     "the program's last exit step, after the event loop and Qt's statics: Qt D-Bus's thread going, at most "
     "1 s"},
    {"client/utils/ProcessUtils.cpp", 1,
     "TerminateProcessesByName, after the event loop (ClientMain) or on a worker (the eye protection)"},
    {"room_service/media/ChildPidFile.cpp", 1,
     "EndLeftover, on the effect programs' thread (QueueEndLeftover); the room's close only kills "
     "(KillLeftover)"},
    {"room_service/media/VoxLink.cpp", 2,
     "the audio processor link, on its audio caller's thread; no program calls it from the interface"},
    {"browser_subprocess/SubProcessMain.cpp", 1,
     "an engine sub-process's heap return, on a thread of its own that does nothing else"},
};

// Timed waits on a socket or pipe (poll, ppoll, epoll_wait, select, Poco's
// poll and select with a time-out, where a time-out of zero only looks; a
// receive or send time-out given to a socket and the reads or sends on it)
// off the interface thread, or before or after it runs.
const Allowed kFdWaitsOffTheInterface[] = {
    {"base/ping/IcmpEchoSocket.cpp", 1,
     "an echo's wait for its reply: the ping run's own thread (NetPingToolImpl::start), the ping worker's "
     "loop (NetPingToolToolManager) and the disconnection watcher's thread (sync_start); EchoOnce is the "
     "network probe's, a console program"},
    {"base/ipc/HandOverFrame.cpp", 1,
     "SendFrameTo's connect and answer: the silent install's updater message (no window, no event loop) "
     "and the launcher's stop of a running client (the launcher has no window)"},
    {"room_service/media/VoxLink.cpp", 1,
     "the headerless audio processor link's receive: no program calls its C interface (only its tests); "
     "the media runtime's framed link is UdpAudioProcessor's"},
    {"base/utils/ProgramRun.cpp", 1,
     "a killed child's reaping on the launcher thread, at the program's end (a post routine)"},
};

// The finds in the other folders (kMoreGuiFolders below), each kind in a
// table of its own. Off a window's thread, or before or after it runs:
const Allowed kMoreWaitsOffTheInterface[] = {
    {"notices/common/IPCClient.cpp", 1,
     "the notice panel's connect to the relay, at its start before its event loop runs (its window "
     "hidden); the relay service's own clients, which have no window"},
    {"system_monitor/LocalSocketClient.cpp", 1,
     "the ball's socket, ended with the ball, a local of main that goes after the event loop"},
    {"report/app/DeviceSurvey.cpp", 1, "the sign-in uploads' files, written by their own task threads"},
    {"report/app/NetMgr.cpp", 2,
     "transfers joined once done; the engine's end at the report worker's end, after the event loop"},
    {"base/mq_socket/MqSocket.cpp", 1,
     "the message-queue sender's thread, ended with its owner: the report program's online log, which the "
     "program never releases (only tests do); the setup programs' statistics send directly and start none"},
    {"report/app/ReportSettings.cpp", 1, "Save is the tests' (the program only loads)"},
    {"report/app/TaskThreads.cpp", 2,
     "the queue thread's stop, at the report worker's end after the event loop or in the crash mode; "
     "CAsyncTask has no caller in the program"},
    {"report/logrecords/AbnormalLogTypes.cpp", 1,
     "the disconnection watcher, ended with the log collector after the client's event loop"},
    {"report/logrecords/SysResLogType.cpp", 1,
     "the resource sampler, stopped with the log collector after the client's event loop"},
    {"report/pipe/PipeSend.cpp", 1,
     "the send pool, stopped with the last pipe (the crash trap's at the client's end, the report "
     "worker's after its loop) or with the statics"},
    {"report/pipe/PipeServer.cpp", 2, "the pipe's listener and pool, stopped with the pipe (as above)"},
    {"crash_capture/CrashTrap.cpp", 1,
     "the boot notice's thread: its wait is cut first and its notice is posted, not awaited"},
    {"setup/common/InstallLayout.cpp", 3, "the install steps, on the installer's worker"},
    {"setup/common/InstallTelemetry.cpp", 2,
     "the install error's report: a new one after the last (the install steps' worker); its end at the "
     "window's and the program's end"},
    {"setup/common/RelayService.cpp", 3, "the relay service's set-up, by the install and uninstall steps"},
    {"setup/installer/InstallWindows.cpp", 3,
     "the install worker joined once it ended (a new install waits for none running) or at the window's end; "
     "a status report's thread joins the one before it, and the window's end (after the event loop) the "
     "last"},
    {"setup/uninstaller/UninstallSteps.cpp", 1, "the uninstall steps, on the uninstaller's worker"},
    {"setup/common/SetupIni.cpp", 1,
     "an ini's write syncs on its caller's thread: the install and uninstall steps on their workers, the "
     "installer's start before its windows, the language choice on a thread of its own, through a copy "
     "that replaces the ini (Qt's settings hold a file's lock through its sync: the pages' reads of the ini "
     "wait for none of it)"},
    {"setup/common/http/Download.cpp", 2,
     "a download's stop or restart joins its transfer: only the setup probe (a console program) makes a "
     "download object; the setup programs' windows make requests alone"},
    {"platform/registry/Registry.cpp", 1,
     "a value's save commits (syncs) its file on its caller's thread: only the setup programs write, in "
     "their steps on their workers and in the installer's start before its windows (the device id); the "
     "product's programs only read"},
    {"setup/uninstaller/UninstallWindow.cpp", 1,
     "the uninstall worker joined on its end's message (its last act) or at the window's end"},
    {"setup/launcher/Launcher.cpp", 1,
     "the launcher has no window (Qt Core): it waits for its box, a program of its own"},
    {"rtmp_push/src/AudioGeneratorImpl.cpp", 1,
     "the push engine, made, started and stopped on the push thread"},
    {"rtmp_push/src/AudioSourceFromDesktop.cpp", 1, "the push engine's desktop sound (as above)"},
    {"rtmp_push/src/VideoGeneratorImpl.cpp", 1, "the push engine's pictures (as above)"},
    {"rtmp_push/src/TcpConnectProbe.cpp", 1, "the push server probe's stop joins its own thread (as above)"},
    {"base/redact/LogLine.cpp", 2,
     "a record log's close and its trim's cut, on its writer's own thread (the runtime's log, the setup "
     "programs' run log)"},
    {"av_runtime/base/Thread.cpp", 3,
     "a runtime thread's stop and end join it: the runtime's workers at the runtime's end (its last release "
     "by the room's media steps on the course thread or the room's end on the room ends' thread, else a "
     "helper thread of the runtime's own), its log there and at the engine's logout on the call worker; "
     "the installer's and uninstaller's log, started before their windows and stopped after their event "
     "loop"},
    {"av_runtime/adapter/EngineEventUdpReceiver.cpp", 1,
     "the engine events' receiver joined at its stop (its receive is cut first): only the adapter's "
     "deletion stops it, at the runtime's end (as Thread.cpp's joins)"},
    {"video_effects/effect_adapter/src/EffectFrames.cpp", 1,
     "the effect adapter's frame worker joined at its stop: no program of the product loads the adapter "
     "(its probe plays the host)"},
    {"signalling/managers/ConnectMgr.cpp", 1,
     "the name resolver joined at the connect manager's end: the managers go only with the library's "
     "Uninit, which no program calls (the tests do)"},
    {"av_runtime/runtime/AVRuntimeObject.cpp", 1,
     "the runtimes' teardown helpers, joined as the runtime library goes: its unload by the room's SDK "
     "manager (a media step on the course thread, or the room's end on the room ends' thread) or the "
     "program's end"},
    {"realtime_signalling/api/StrellApiHandles.cpp", 1,
     "a termination asked for inside a callback is joined by the next init or termination: the road's "
     "open and last close (the real-time signalling library's one user is the stand-in media engine's "
     "road, whose calls come from the road's own thread and from the engine's end: the device pages' "
     "engine on the room ends' line, the class's on the runtime's adapter thread)"},
    {"realtime_signalling/api/StrellApiHandles.h", 1, "that teardown's join at the program's end (statics)"},
    {"realtime_signalling/api/StrellApiMediaSession.cpp", 1,
     "a media session's join (a request to the access server): no program calls it"},
    {"realtime_signalling/api/StrellApiXSession.cpp", 1,
     "an extended session's join (a request to the access server): the road's open, on the road's thread"},
    {"realtime_signalling/api/StrellDetectionSession.cpp", 1,
     "the ping session's thread joined at its stop: no program makes a detection session"},
    {"realtime_signalling/core/StrellCore.cpp", 1,
     "the core's reactor thread joined at the library's termination: the road's last close (as above)"},
    {"realtime_signalling/net/StrellResolver.cpp", 2,
     "the resolver's worker joined before a new run (a sign-in: the road's open, or the user agent's next "
     "step on the library's own threads) and at the agent's end (the road's close, as above)"},
    {"realtime_signalling/session/StrellMediaTransport.cpp", 1,
     "the route trace's thread joined at the transport's end: its session's delete at the road's close "
     "(as above)"},
    {"recording/ipc/IPCMessageEngineSocketImpl.cpp", 1,
     "the engine's close (the close message's write, up to 0.5 s), after the event loop: the client never "
     "releases its engine (the last reference goes with the statics), the recording tool releases it after "
     "its loop"},
    {"recording/ipc/IPCRenderChannel.cpp", 2,
     "a new reader joins the stopped one on its own thread before its first step; the last reader joined at "
     "the engine's close (after the event loop, as above); a stop only asks"},
};

// Nothing of these folders is left on a window's thread or untraced: a new
// find whose caller's thread cannot be shown goes in a table of its own
// here, "still to mend", with its file and count, until it is traced.

// Waits on another thread, off a window's thread:
const Allowed kMoreThreadWaitsOffTheInterface[] = {
    {"decorations/runtime/CDecorationManager.cpp", 3,
     "a net thread's end awaited on a thread of its own; the manager's end (a static) at the program's end"},
    {"browser/QZBrowserImpl.cpp", 3,
     "the delayed calls' own thread between its calls; a sender's removal waits for its flush under way "
     "only from the destructor of one released without a stop (the tests'): the page stops its sender "
     "first, and the flush thread keeps a sender stopped mid-flush until that flush ends"},
    {"recording/ipc/IPCRenderChannel.cpp", 2, "the frame reader's own pause between frames"},
    {"system_monitor/FloatingBall.cpp", 1,
     "the ball's end (a local of main, after the event loop) waits for its clean-up thread"},
    {"base/mq_socket/MqSocket.cpp", 2, "the message-queue sender's own loop; WaitIdle is the tests'"},
    {"report/app/TaskQueueMgr.cpp", 1, "the crash mode's wait for its upload (no window, no event loop)"},
    {"base/utils/UnplannedExit.cpp", 1,
     "the settings' flush inside an exit the program did not make (Qt's, as the display goes): the process "
     "ends right after it, within the step's bound"},
    {"report/app/TaskThreads.cpp", 2,
     "the queue thread's own loop; a post-and-wait for it, the crash mode's (no window, no event loop): the "
     "worker on the window's thread hands its operations over with Queue, where they run inline"},
    {"report/logrecords/AbnormalLogTypes.cpp", 1, "the disconnection watcher's own pause"},
    {"report/logrecords/SysResLogType.cpp", 1, "the resource sampler's own pause"},
    {"report/pipe/PipeMsgClient.cpp", 1, "the pipe client's stop: the crash trap's, at the client's end"},
    {"report/pipe/PipeMsgServer.cpp", 1, "the pipe server's stop: the report worker's end, after its loop"},
    {"report/pipe/include/pipe/PipeMsgClient.h", 1, "the pipe client's thread, ended at its stop (as above)"},
    {"report/pipe/include/pipe/PipeMsgServer.h", 1, "the pipe server's thread, ended at its stop (as above)"},
    {"report/pipe/PipeSend.cpp", 1, "the send pool's own loop"},
    {"report/pipe/PipeServer.cpp", 1, "the pipe pool's own loop"},
    {"crash_capture/CrashTrap.cpp", 1, "the boot notice's own pause, on its thread"},
    {"crash_capture/PipeClient.cpp", 1, "the pipe client thread's own delay at its start"},
    {"setup/common/InstallTelemetry.cpp", 2, "the install error's report awaited (as its joins above)"},
    {"setup/installer/InstallWindows.cpp", 2,
     "the language choice's write awaited by the install worker before its first step and at the choice "
     "window's end (a local of main, after the event loop)"},
    {"rtmp_push/src/AudioSourceFromDesktop.cpp", 2, "the desktop sound's own loop"},
    {"rtmp_push/src/VideoGeneratorImpl.cpp", 1, "the picture generator's own pace"},
    {"rtmp_push/src/TcpConnectProbe.cpp", 1, "the push server probe's own pace between connects"},
    {"av_runtime/base/Thread.cpp", 2, "the message thread's own wait for its next message"},
    {"av_runtime/base/Thread.cpp", 3,
     "a thread's start waiting for its queue, a stop for its end (as its joins above), and a call sent "
     "and awaited on the runtime's call worker: the room's media manager calls the runtime on the course's "
     "media thread, its switch thread and the room ends' thread, and hands what the window's thread asks to "
     "the media thread (the media tests fail on a call their own thread waited for); the adapter's own "
     "flush at its detach, on a worker or at the runtime's end"},
    {"signalling/managers/ConnectMgr.cpp", 1, "the connect manager's own loop"},
    {"signalling/task/ServiceTasks.cpp", 1,
     "the wait for the input thread's reactor: a connection only looks (no wait; its post is queued until "
     "the reactor exists); the datagram and media transports wait up to 2 s, and no program of the product "
     "makes one (only their tests)"},
    {"video_effects/effect_adapter/src/EffectFrames.cpp", 1,
     "the frame worker's own wait, and its stop's: the adapter no program of the product loads (as above)"},
    {"realtime_signalling/api/StrellApiHandles.cpp", 1,
     "the library's termination drains the library's pool: the road's last close (as its joins above)"},
    {"realtime_signalling/core/StrellCore.cpp", 1, "the reactor thread's join at the termination (as above)"},
    {"realtime_signalling/net/StrellDetection.cpp", 1,
     "the detection core's thread joined at its stop: no program makes a detection session"},
    {"realtime_signalling/api/StrellDetectionSession.cpp", 1, "the ping session's own pause between rounds"},
    {"realtime_signalling/session/StrellUserAgent.cpp", 4,
     "the C interface's end waits (up to 3 s) for the user agents' ends: the media engine's last road "
     "closes it at the engine's Terminate, on the road's own thread or where the engine ends: the device "
     "pages' engine on the room ends' line (DeviceEngineManager::Release hands its logout there), the "
     "class's on the runtime's adapter thread; an agent's start waits for its timer thread (the road's "
     "open, on the road's thread) and its end for the timer's last run (the road's close, as above)"},
    {"signalling/task/MainApp.cpp", 2,
     "the signalling tasks' stop joins them: at the program's end (its exit handler), or when the last "
     "connection goes with the library's Uninit, which no program calls (the tests do)"},
};

// Sleeps:
const Allowed kMoreSleepsOffTheInterface[] = {
    {"av_runtime/adapter/EngineEventUdpReceiver.cpp", 1,
     "WaitReady's poll for the receiver's start: only the tests call it"},
    {"platform/crash/CrashHandler.cpp", 1, "the crash path, inside the signal handler"},
    {"base/utils/UnplannedExit.cpp", 1,
     "the bound of an unplanned exit's last step, on a thread of its own that ends the process"},
    {"report/app/CrashBookkeeping.cpp", 1, "the report program's crash mode (no window, no event loop)"},
    {"report/app/TaskQueueMgr.cpp", 1, "an upload's end, on the queue thread"},
    {"setup/common/ProcessCleanup.cpp", 2, "the install steps' clean-up, on the installer's worker"},
    {"setup/common/RelayService.cpp", 1, "the relay service's set-up (as its waits above)"},
    {"rtmp_push/src/AudioGeneratorImpl.cpp", 1, "the sound generator's own pace"},
    {"video_effects/channels/effect_block/EffectShm.cpp", 2,
     "the shared block's lock tried again: the camera input's capture thread and the effect programs"},
    {"video_effects/channels/beauty/BeautyShm.cpp", 1,
     "a lock its peer still sets up, looked at again after a pause (up to 200 ms): the camera side opens "
     "the channel on the effect programs' thread (a room's entry only queues it), the processor in its own "
     "program"},
    {"av_runtime/adapter/UdpAudioProcessor.cpp", 1,
     "the audio processor's stop polls for its child's end (up to 3 s): the adapter's end of the engine on "
     "the runtime's call worker, or the adapter's deletion at the runtime's end (as Thread.cpp's joins)"},
    {"realtime_signalling/api/strell_api.cpp", 1,
     "a timer callback's removal polls for its run under way elsewhere: no program sets a library timer"},
    {"realtime_signalling/api/StrellApiHandles.cpp", 1,
     "the termination's wait for the shared pool to run nothing before it joins the pool: the road's last "
     "close (as its joins above)"},
    {"realtime_signalling/net/StrellFastrace.cpp", 1,
     "the route trace's pause between probes, on the transport's trace thread"},
};

// Timed waits on a socket or pipe:
const Allowed kMoreFdWaitsOffTheInterface[] = {
    {"report/pipe/PipeServer.cpp", 3,
     "a message's read, by the pipe pool's workers and by a send awaiting its reply (below); the listener's "
     "own pause when out of descriptors; the reply's send time-out, on the pool's workers (PipeWork)"},
    {"report/pipe/PipeSend.cpp", 2,
     "a send's connect, tried again in steps, and its request's send time-out: SendPipeMessage blocks its "
     "caller, which is the send pool (posts), the crash trap's stopping notice (the client's end after the "
     "event loop, or the forced close after its window went) and the report program's forward of a command "
     "line to the running one (before any window, then it ends)"},
    {"base/mq_socket/MqSocket.cpp", 1,
     "the message-queue exchange: the report program's on the sender's own thread (an unqueued send has no "
     "caller there; the tests send); the setup programs' statistics on the install and uninstall workers or "
     "in the silent install, which has no window"},
    {"setup/common/ProcessCleanup.cpp", 1,
     "a program's end awaited: the install and uninstall steps on their workers, the silent install (no "
     "window), the relay service's set-up in those steps, and the launcher (no window)"},
    {"setup/common/http/TcpipSocket.cpp", 4,
     "the setup requests' connect and transfer: the install status reports on their own thread "
     "(ReportInstallStatus), the uninstall status in the uninstall steps on their worker, and the setup "
     "probe (a console program); the blocking socket's receive and send time-outs, for socket mode 1, which "
     "no program asks for (those callers set mode 0 and downloads turn 1 into 0: only the tests use it)"},
    {"av_runtime/adapter/UdpAudioProcessor.cpp", 1,
     "the audio processor's answer to a microphone frame, on the engine's audio thread "
     "(OnEngineAudioData)"},
    {"realtime_signalling/net/StrellResolver.cpp", 1, "the resolver's queries, on its worker"},
    {"realtime_signalling/net/StrellIcmp.cpp", 1,
     "an echo's wait for its reply: the route trace's probes on the transport's trace thread; no program "
     "makes a detection session"},
    {"platform/crash/CrashHandler.cpp", 1, "the crash notice's send, inside the signal handler"},
    {"rtmp_push/src/TcpConnectProbe.cpp", 1, "the push server probe's connect, on its own thread"},
    {"platform/cef/src/SubProcessEntry.cpp", 1,
     "an engine sub-process's watch for its browser's end, on a thread of its own"},
};

// Program starts, in the installer's programs only (the source check
// program_starts, cmake/checks, refuses them everywhere else):
const Allowed kMoreStartsOffTheInterface[] = {
    {"setup/common/RelayService.cpp", 1, "the relay service's set-up (as its waits above)"},
    {"setup/launcher/Launcher.cpp", 1, "the launcher's box (the launcher has no window)"},
};

// Scans of every process of the user (each one's /proc entries read, which
// waits on a busy process's own locks): off the interface thread, or in the
// program's end.
const Allowed kProcessScansOffTheInterface[] = {
    {"base/utils/Tools.cpp", 3, "the scan itself, and its kill loop's, called off the interface thread"},
    {"client/utils/ProcessUtils.cpp", 9, "the scans themselves, and their ends' loops"},
    {"client/utils/ProcessUtils.h", 3, "their declarations"},
    {"client/app/BrowserHost.cpp", 1,
     "the end of the render processes, whose one caller is the program's end"},
    {"client/app/ClientMain.cpp", 1, "the program's end, once its main loop has returned"},
    {"client/signin/ProtectEyePatternManager.cpp", 1, "on a thread of its own"},
    {"client/perf_tests/AvailabilityWindow.cpp", 2, "the probe on a pool thread (and its default)"},
};

// The other folders whose code runs on a window's thread of a product
// program: the room's libraries (decorations, device pages, browser,
// recording engine, effects' adapter, feature switches, emoji), the
// engines the room and the class drive (media runtime and its shims,
// signalling, real-time signalling, push, denoise), the crash capture and
// its pipe, and the programs with windows of their own (the notice panel,
// the floating ball, the report program's tip window, the installer, the
// uninstaller and the launcher's box). Not walked: probes and uploader
// (the console programs the client starts), and under platform/ the
// stand-ins and the tests' support (backend, media_engine, standins,
// standin_settings, testsupport), the updater and the daemon runner
// (service: programs without windows), the effect kit and the background
// library (loaded only by the effect programs) and thread_checker (built
// only for the thread checker's runs, it wraps Qt's own waits).
const char* const kMoreGuiFolders[] = {
    "decorations",
    "room_settings",
    "notices",
    "browser",
    "browser_subprocess",
    "recording",
    "engine_manager",
    "feature_switches",
    "system_monitor",
    "emoji",
    "report",
    "setup",
    "crash_capture",
    "av_runtime",
    "av_shims",
    "video_effects",
    "voice_denoise",
    "rtmp_push",
    "signalling",
    "realtime_signalling",
    "platform/cef",
    "platform/com",
    "platform/crash",
    "platform/effect_ui",
    "platform/facedetect",
    "platform/frame_view",
    "platform/registry",
    "platform/render",
};

// Inside those folders, programs without windows: not walked.
const char* const kNoWindowPrograms[] = {
    "notices/service/",                // the relay service, a daemon
    "video_effects/effect_server/",    // QZVideoEffectApp, the background program
    "video_effects/beauty_processor/", // QZBeautyProcessor
    "decorations/tools/",              // probes and the tests' peers, here and below
    "engine_manager/tools/",
    "av_runtime/tools/",
    "video_effects/effect_adapter/tools/",
    "rtmp_push/tools/",
    "realtime_signalling/tools/",
    "realtime_signalling/fuzz/",
    "recording/tools/",
    "setup/tools/",
    "emoji/tools/",
};

const char* const kInterfaceFolders[] = {"client",  "room_ui", "rooms",      "base",
                                         "teacher", "student", "whiteboard", "room_service"};

// What a kind of wait picks out of a file: the numbers (from 0) of the
// lines it finds in the file's code, its comments taken out.
using Finder = std::function<QList<int>(const QStringList& code)>;

// The lines that match pattern, one at a time.
Finder Lines(const QRegularExpression& pattern)
{
    return [&pattern](const QStringList& code) {
        QList<int> found;
        for (int i = 0; i < code.size(); ++i) {
            if (pattern.match(code[i]).hasMatch()) {
                found << i;
            }
        }
        return found;
    };
}

// The lines of the sources under root's folders that the finder picks out,
// by file (relative to root); their tests/ and bench/ folders, and what
// starts with one of skipped, are not walked.
template <typename Folders>
QMap<QString, QStringList> Walk(const QString& root, const Folders& folders, const Finder& finder,
                                const QStringList& skipped = {})
{
    QMap<QString, QStringList> found;
    for (const char* folder : folders) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (relative.contains(QLatin1String("/tests/")) || relative.contains(QLatin1String("/bench/")) ||
                relative.startsWith(QLatin1String("base/bench/")) ||
                std::any_of(skipped.cbegin(), skipped.cend(),
                            [&](const QString& prefix) { return relative.startsWith(prefix); })) {
                continue;
            }
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            QStringList code;
            for (const QString& line : lines) {
                code << line.section(QStringLiteral("//"), 0, 0);
            }
            for (int i : finder(code)) {
                found[relative]
                    << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
            }
        }
    }
    return found;
}

template <typename Folders>
QMap<QString, QStringList> Walk(const QString& root, const Folders& folders,
                                const QRegularExpression& pattern, const QStringList& skipped = {})
{
    return Walk(root, folders, Lines(pattern), skipped);
}

QMap<QString, QStringList> Walk(const Finder& finder)
{
    QMap<QString, QStringList> found = Walk(testsupport::SourceDir(), kInterfaceFolders, finder);
    QStringList skipped;
    for (const char* prefix : kNoWindowPrograms) {
        skipped << QLatin1String(prefix);
    }
    const QMap<QString, QStringList> more = Walk(testsupport::SourceDir(), kMoreGuiFolders, finder, skipped);
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        found[it.key()] << it.value();
    }
    return found;
}

QMap<QString, QStringList> Walk(const QRegularExpression& pattern)
{
    return Walk(Lines(pattern));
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

// A thread's join or stop (a QThread's own wait() too, a library's timed
// join and event wait), a post-and-wait, a blocking queued call, a pool's
// drain, a condition's wait, the settings' and the room ends' waits; and a
// worker whose end joins it: what holds or makes a ThreadTask (a holder,
// member or local, a raw one made with new, one by value), where its
// holder's end, delete or reset stops and joins the thread.
const QRegularExpression& ThreadWait()
{
    static const QRegularExpression wait(QStringLiteral(
        "\\b(AddTaskAndWait|StopAndJoin|waitForDone|FlushIni|FinishRoomEnds|(roomretire|threadends)::"
        "Finish(UpTo)?|tryWait|tryJoin|joinAll)\\s*\\(|"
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
    Compare(Walk(wait), {kWaitsOffTheInterface, kMoreWaitsOffTheInterface},
            {std::size(kWaitsOffTheInterface), std::size(kMoreWaitsOffTheInterface)},
            "a blocking wait on the interface thread (start the program with ProgramRun, write the file "
            "through diskqueue, or move the work to a worker)");
}

TEST(GuiThreadWaits, NoNewWaitOnAnotherThreadInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    Compare(Walk(ThreadWait()),
            {kThreadWaitsOffTheInterface, kWorkerEndsOffTheInterface, kOwnJoinsOffTheInterface,
             kMoreThreadWaitsOffTheInterface},
            {std::size(kThreadWaitsOffTheInterface), std::size(kWorkerEndsOffTheInterface),
             std::size(kOwnJoinsOffTheInterface), std::size(kMoreThreadWaitsOffTheInterface)},
            "a wait on another thread on the interface thread (queue the work with AddTask and answer with a "
            "queued call, or hand the end to a thread of its own)");
}

// An argument of a call, with one level of parentheses inside.
const char kArgument[] = "(?:[^,;()]|\\([^()]*\\))*";

// A timed wait on a file descriptor: poll and ppoll with a time-out that is
// not a plain 0 (their third argument), epoll_wait and epoll_pwait (their
// fourth), and select and pselect (a time-out of zero there is listed as a
// look). The arguments are counted, so a function of ours of the same name
// with fewer is not one; a member's or a class's is not either.
const QRegularExpression& FdWait()
{
    static const QRegularExpression wait(QStringLiteral("(^|[^\\w.>:])(::)?("
                                                        "p?poll\\s*\\((%1,){2}(?!\\s*0\\s*[,)])|"
                                                        "epoll_p?wait\\s*\\((%1,){3}(?!\\s*0\\s*[,)])|"
                                                        "p?select\\s*\\((%1,){4})")
                                             .arg(QLatin1String(kArgument)));
    return wait;
}

// Poco's timed waits on a socket: a socket's poll with a time-out, and
// Socket::select with one (a zero time-out there is a look).
const QRegularExpression& PocoWait()
{
    static const QRegularExpression wait(
        QStringLiteral("(\\.|->)\\s*poll\\s*\\((?!%2,)%1,%1\\)|\\bSocket::select\\s*\\((%1,){3}(?!%2\\))")
            .arg(QLatin1String(kArgument),
                 QStringLiteral(
                     "\\s*(0|(Poco::)?Timespan\\s*\\(\\s*(0\\s*(,\\s*0\\s*)?)?\\)|\\{\\s*\\})\\s*")));
    return wait;
}

int LineAt(const QString& text, int offset)
{
    return text.left(offset).count(QLatin1Char('\n'));
}

// Blocking reads and sends on a socket given a time-out for them: the line
// that gives it (setsockopt's SO_RCVTIMEO or SO_SNDTIMEO, Poco's
// setReceiveTimeout or setSendTimeout, where a zero is no time-out at all
// and waits without end) is one, as a helper may give it for a socket used
// elsewhere; then each read, receive or accept (for a receive time-out), or
// each send or write (for a send time-out) in the file on a socket of that
// name, but for one that only looks (MSG_DONTWAIT). Calls that wrap over
// lines are seen on their first.
QList<int> TimedTransfers(const QStringList& code)
{
    static const QRegularExpression given(QStringLiteral(
        "\\b(setsockopt)\\s*\\(\\s*([^,;]+?)\\s*,[^;]*?\\bSO_(RCV|SND)TIMEO\\b|"
        "((?:[\\w\\[\\]]+(?:\\.|->))*[\\w\\[\\]]+)\\s*(?:\\.|->)\\s*set(Receive|Send)Timeout\\s*\\("));
    const QString text = code.join(QLatin1Char('\n'));
    QList<int> found;
    if (!text.contains(QLatin1String("TIMEO")) && !text.contains(QLatin1String("setReceiveTimeout")) &&
        !text.contains(QLatin1String("setSendTimeout"))) {
        return found;
    }
    QStringList uses;
    for (auto it = given.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool posix = match.capturedStart(1) >= 0;
        const bool receive =
            posix ? match.captured(3) == QLatin1String("RCV") : match.captured(5) == QLatin1String("Receive");
        const QString name =
            QRegularExpression::escape(match.captured(posix ? 2 : 4).remove(QLatin1Char(' ')));
        found << LineAt(text, match.capturedStart(posix ? 1 : 4));
        if (posix) {
            uses << QStringLiteral("(?:^|[^\\w.>:])(?:::)?(%1)\\s*\\(\\s*%2\\s*,(?![^;]*\\bMSG_DONTWAIT\\b)")
                        .arg(receive ? QLatin1String("recv|recvfrom|recvmsg|read|accept4?")
                                     : QLatin1String("send|sendto|sendmsg|write"),
                             name);
        } else {
            uses << QStringLiteral("(?:^|[^\\w.>])(%1)\\s*(?:\\.|->)\\s*(?:%2)\\s*\\(")
                        .arg(name,
                             receive ? QLatin1String("receiveBytes|receiveFrom|acceptConnection|receiveFrame")
                                     : QLatin1String("sendBytes|sendTo|sendFrame"));
        }
    }
    for (const QString& use : uses) {
        const QRegularExpression pattern(use);
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            found << LineAt(text, it.next().capturedStart(1));
        }
    }
    return found;
}

// Every timed wait on a socket or pipe: on a file descriptor, Poco's, and
// the reads and sends with a time-out; a line once.
QList<int> SocketWaits(const QStringList& code)
{
    QList<int> found = Lines(FdWait())(code) + Lines(PocoWait())(code) + TimedTransfers(code);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

TEST(GuiThreadWaits, NoNewTimedWaitOnAFileDescriptorInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    Compare(Walk(SocketWaits), {kFdWaitsOffTheInterface, kMoreFdWaitsOffTheInterface},
            {std::size(kFdWaitsOffTheInterface), std::size(kMoreFdWaitsOffTheInterface)},
            "a timed wait on a socket or pipe on the interface thread (move the exchange to a worker, or let "
            "a QSocketNotifier tell the window when it is ready)");
}

// The walk over small links with one timed wait of each kind a line: each
// is seen (on a descriptor, Poco's, a socket given a receive or send
// time-out: the line that gives it and its reads or sends), a comment, a
// look and the calls of the same names are not.
TEST(GuiThreadWaits, TheSocketWaitWalkSeesEachTimedWaitAndNoLook)
{
    const QString root = testsupport::SourceDir() + QStringLiteral("/base/tests/fixtures/gui_waits");
    const char* const folders[] = {"fd"};
    QStringList seen;
    for (const QStringList& lines : Walk(root, folders, SocketWaits)) {
        for (const QString& line : lines) {
            seen << line.section(QStringLiteral(": "), 0, 0);
        }
    }
    QStringList expected;
    for (int line : {11, 12, 13, 14, 15, 16}) {
        expected << QStringLiteral("fd/Link.cpp:%1").arg(line);
    }
    for (int line : {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}) {
        expected << QStringLiteral("fd/PocoLink.cpp:%1").arg(line);
    }
    for (int line : {12, 19, 20, 23, 25, 26, 27, 28, 29, 30, 31, 32}) {
        expected << QStringLiteral("fd/Receive.cpp:%1").arg(line);
    }
    EXPECT_EQ(seen, expected);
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
                                 "room/Feature.cpp:26", "room/Feature.cpp:27", "room/Feature.cpp:39",
                                 "room/Listed.cpp:9", "room/Listed.cpp:10"}));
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
    Compare(Walk(sleep), {kSleepsOffTheInterface, kMoreSleepsOffTheInterface},
            {std::size(kSleepsOffTheInterface), std::size(kMoreSleepsOffTheInterface)},
            "a sleep on the interface thread (wait on a signal or a timer, or move the work to a worker)");
}

TEST(GuiThreadWaits, NoNewProgramStartInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression start(
        QStringLiteral("\\bnew\\s+QProcess\\b|\\bQProcess\\s+\\w+\\s*[;({]|make_unique<QProcess>|"
                       "QProcess::(startDetached|execute)\\s*\\(|(\\.|->)startDetached\\s*\\("));
    Compare(Walk(start), {kMoreStartsOffTheInterface}, {std::size(kMoreStartsOffTheInterface)},
            "a program started from the interface thread (use ProgramRun, or ProgramRun::StartDetached)");
}

TEST(GuiThreadWaits, NoNewProcessScanInTheInterfaceFolders)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    static const QRegularExpression scan(
        QStringLiteral("\\b(Tools::(FindProcesses|GetProcessCount|KillProcess)|FindProcessIdsByNames?|"
                       "TerminateProcessesByNames?)\\s*\\("));
    Compare(Walk(scan), {kProcessScansOffTheInterface}, {std::size(kProcessScansOffTheInterface)},
            "a scan of every process on the interface thread (run it on a worker and take its answer back)");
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
