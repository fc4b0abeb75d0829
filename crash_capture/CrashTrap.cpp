/*
 * Connects the running program to its crash handler and to the QZReport program. StartCapture
 * installs the handler, and RefreshHostInfo asks the host callback for user and restart data, from
 * which PrepareCrashCommands builds the command lines the handler runs in a crash. StartClient
 * opens the pipe over which start, login, room and exit notices go out through Deliver; what was
 * announced is remembered under m_announceLock so that AnnounceAgain can repeat it to a server
 * that came back. Crash settings are guarded by m_prepareLock, and the delayed running notice by
 * m_bootLock. StopClient has to come before the trap's client goes away.
 */
#include "crashtrap/CrashTrap.h"

#include "CrashTexts.h"
#include "PipeClient.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "crash/CrashHandler.h"
#include "log/CrashReport.h"
#include "log/LogManager.h"
#include "pipe/AppMessages.h"
#include "records/IQZCourse.h"
#include "utils/ProgramRun.h"
#include "utils/StallWatch.h"
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char16_t* kDefaultServerPipe = u"\\\\.\\pipe\\PipeServerQZReport";
constexpr uint32_t kDefaultHeartbeatMs = 5000;
constexpr uint32_t kSendTimeoutMs = 500;
// The running notice is posted once the report program this process just
// started has made its socket, waited for this long at most on a thread of
// its own, so the start-up never waits for it.
constexpr int kBootNoticeWaitMs = 5000;
// At 20 ms a step, the 5000 ms limit above gives at most 250 waits.
constexpr int kBootNoticeStepMs = 20;
// Time fields in the messages count units of 100 ns: an end time of 1700000000 s becomes
// 17000000000000000, which still fits 64 bits.
constexpr qint64 kSecondsTo100Ns = 10000000;
constexpr qint64 kMsTo100Ns = 10000;

// Lets unique_ptr give the message back through Release instead of delete.
struct Releaser
{
    void operator()(qzpipe::CPipeMessageBase* message) const { message->Release(); }
};

// A message made from the type table, as its class; null when the table
// has no such type.
template <typename T> std::unique_ptr<T, Releaser> MakeMessage(uint32_t id)
{
    qzpipe::CPipeMessageBase* made = nullptr;
    if (qzpipe::Failed(qzpipe::CreatePipeMessageObj(id, &made)) || made == nullptr) {
        return nullptr;
    }
    // Until the cast succeeds nothing owns the object, so a message of another class has to be
    // released by hand or it would leak. The result is then null, just as for an unknown type.
    T* typed = dynamic_cast<T*>(made);
    if (typed == nullptr) {
        made->Release();
    }
    return std::unique_ptr<T, Releaser>(typed);
}

enum class Delivery
{
    Send = 1, // waits for the answer: delivered when it is 0 or "handled"
    Post = 2, // queued on the posting pool: delivered when queued
};

// Makes the message from the type table, lets fill complete it (or refuse:
// false) and sends or posts it. False, with nothing sent, when the message
// cannot be made, there is no client or fill refuses.
template <typename T, typename Fill> bool Deliver(PipeClient* client, uint32_t id, Delivery how, Fill fill)
{
    auto message = MakeMessage<T>(id);
    // The order matters: fill runs last, because the fills for entering and leaving a room change
    // the trap's state and must not do so when there is no message or client to carry it.
    if (!message || client == nullptr || !fill(*message)) {
        return false;
    }
    if (how == Delivery::Send) {
        const int result = client->SendToServer(message.get(), kSendTimeoutMs);
        return result == qzpipe::kSendOk || result == qzpipe::kServeHandled;
    }
    return client->PostToServer(message.get(), nullptr, kSendTimeoutMs) == qzpipe::kSendPosted;
}

uint32_t OwnPid()
{
    return static_cast<uint32_t>(getpid());
}

// The running and stopping notices carry the own process id alone.
template <typename T> bool DeliverProcessId(PipeClient* client, uint32_t id, Delivery how)
{
    return Deliver<T>(client, id, how, [](T& m) {
        m.ProcessId = OwnPid();
        return true;
    });
}

uint64_t Now100Ns()
{
    // The clock's value is taken as milliseconds: 5 ms become 50000 units of 100 ns.
    return TimeUtils::GetInstance()->GetCurrentCRTMSecond() * kMsTo100Ns;
}

// What the crash handler was last given, so that an unchanged answer is not
// published again (the handler never frees a published block).
struct Prepared
{
    std::vector<std::string> report;
    crash::Command restart;
};
// Read and written in PrepareCrashCommands alone, whose callers hold m_prepareLock.
Prepared g_prepared;

std::string Local(const QString& text)
{
    // The handler takes plain byte strings, so paths, arguments and environment entries all pass
    // through Qt's file name encoding here.
    return QFile::encodeName(text).toStdString();
}

// The trap whose pipe client an exit without StopClient stops (Qt exits so
// when the X server goes). The client's threads use statics of Qt's and of
// the pipe library's (Qt's timer ids, the posting pool), which exit() frees
// in the reverse order of their making, while those threads would still
// run: the client is stopped from an exit handler made after them, once as
// the client starts and once its thread runs, whichever exit reaches first.
std::atomic<CrashTrap*> g_stoppedAtExit{nullptr};

void StopTheClientAtExit()
{
    // The handler can be registered twice, so the exchange lets the first run take the trap and
    // the second find null. A run on the client's own thread takes it too, and no later run tries
    // again.
    CrashTrap* trap = g_stoppedAtExit.exchange(nullptr);
    PipeClient* client = trap != nullptr ? trap->GetClient() : nullptr;
    // An exit from the client's own thread (the host's OnServerDead) cannot
    // wait for that thread.
    if (client != nullptr && !client->OnClientThread()) {
        trap->StopClient();
    }
}

void StopTheClientAtExitFromNow(std::once_flag& once)
{
    // The flag belongs to the caller: the two call sites each have a static one, so repeated
    // client starts add no further registrations.
    std::call_once(once, [] { std::atexit(&StopTheClientAtExit); });
}

} // namespace

CrashTrap& CrashTrap::Instance()
{
    // Built on first use, and so before any exit handler that its StartClient registers. As exit()
    // works backwards, that handler still finds a living trap.
    static CrashTrap instance;
    return instance;
}

void CrashTrap::SetHostInfoCallback(IHostInfoCallback* callback)
{
    // Borrowed, not owned: it must stay valid while set, since RefreshHostInfo and the client call
    // through it. It is kept here so that a client started later gets it too. The crash commands
    // take up the new host's answers at the next RefreshHostInfo.
    m_callback = callback;
    if (m_client != nullptr) {
        m_client->SetHostInfoCallback(callback);
    }
}

bool CrashTrap::StartCapture(const QString& dumpName, const QString& dumpFolder, const QString& subFolder)
{
    QString folder = dumpFolder.isEmpty() ? AppPaths::AppDataDir() : dumpFolder;
    if (!subFolder.isEmpty()) {
        // Backslashes count as separators: "/data" with "a\b" gives "/data/a/b".
        folder += QLatin1Char('/') + QString(subFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    folder = QDir::cleanPath(folder);
    QString name = dumpName;
    if (name.isEmpty()) {
        // The link names the running executable; the last suffix is dropped, so "tool.1.bin" gives
        // "tool.1".
        name = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).completeBaseName();
    }
    // The hooks and the way of ending are set before Start, so that a crash right after the
    // handler is installed already finds them.
    crash::CrashHandler::SetFlushHook(&LogManager::CrashFlush);
    crash::CrashHandler::SetReportHook(&logcrash::AppendReport);
    // A crash ends by its signal once the dump is written and the report
    // program started: ended with exit code 1, its parent (a launcher, a
    // test, the session) could not tell it from a code the program chose.
    crash::CrashHandler::SetCrashEnd(crash::CrashEnd::Signal);
    if (!crash::CrashHandler::Start(Local(folder), Local(name))) {
        QZ_LOG(LogLevel::Error, QStringLiteral("crash handler not installed: %1 in %2").arg(name, folder));
        return false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("dumps go to %1 as %2").arg(folder, name));
    {
        std::lock_guard<std::mutex> guard(m_prepareLock);
        // Stored only after a successful start, because ReportHang takes an empty folder to mean
        // that capture was not started.
        m_folder = folder;
        m_name = name;
    }
    // Called after the guard above is gone: RefreshHostInfo locks the same mutex, which is not
    // recursive. From here on a crash has a report command.
    RefreshHostInfo();
    return true;
}

void CrashTrap::StopCapture()
{
    crash::CrashHandler::Stop();
    QZ_LOG(LogLevel::Info, QStringLiteral("previous handlers back"));
}

void CrashTrap::SetCaptureDump(const bool& captureDump)
{
    crash::CrashHandler::SetDumpMode(captureDump ? crash::DumpMode::Dump : crash::DumpMode::ErrorText);
    QZ_LOG(LogLevel::Info, captureDump ? QStringLiteral("dump") : QStringLiteral("error text"));
}

void CrashTrap::AbortMainThreadWithItsStack()
{
    // The mode comes first because the signal may be handled at once. On Linux the main thread's
    // id equals the process id, so tgkill with that id twice aims SIGABRT at the main thread
    // whichever thread calls this, and the handler then runs on the main thread's stack. A plain
    // abort() would show the caller's stack instead.
    crash::CrashHandler::SetDumpMode(crash::DumpMode::ErrorText);
    ::syscall(SYS_tgkill, ::getpid(), ::getpid(), SIGABRT);
}

bool CrashTrap::StartClient(const QString& serverPipeName, quint32 heartbeatMs)
{
    // With a client present both arguments are ignored; to change the pipe or the heartbeat, call
    // StopClient first.
    if (m_client != nullptr) {
        return true;
    }
    const std::u16string server =
        serverPipeName.isEmpty() ? std::u16string(kDefaultServerPipe) : serverPipeName.toStdU16String();
    const uint32_t heartbeat = heartbeatMs == 0 ? kDefaultHeartbeatMs : heartbeatMs;
    // The socket file whose appearance the boot notice thread waits for.
    m_serverSocket = qzpipe::PipeSocketPath(server);
    m_client = new PipeClient;
    // The callback and both handlers are set before Start, since the client's thread may use them
    // as soon as it runs.
    m_client->SetHostInfoCallback(m_callback);
    m_client->SetServerBackHandler([this] { AnnounceAgain(); });
    m_client->SetRunningHandler([] {
        // A flag separate from the one below: this registration happens on the client's thread
        // once it runs, the other on the starting thread, and neither may use up the other's turn.
        static std::once_flag once;
        StopTheClientAtExitFromNow(once);
    });
    // Set before Start, so that an exit handler already registered can find this client from its
    // first moment.
    g_stoppedAtExit = this;
    const bool started = m_client->Start(server, heartbeat);
    static std::once_flag once;
    StopTheClientAtExitFromNow(once);
    QZ_LOG(started ? LogLevel::Info : LogLevel::Error, QStringLiteral("%1, heartbeat %2 ms: %3")
                                                           .arg(QString::fromStdU16String(server))
                                                           .arg(heartbeat)
                                                           .arg(started ? "started" : "not started"));
    if (started) {
        // The crash notice, ready-made: the handler only sends its bytes.
        qzpipe::CStackPipeMessage<qzpipe::CMessageTalkCrash> notice;
        notice.Number = OwnPid();
        notice.SetFromTo(m_client->OwnName(), server);
        qzpipe::CPipeStream frame;
        std::vector<char> bytes;
        // The bytes are copied out because the frame ends with this block. If marshalling fails
        // they stay empty, which the check below logs; the client still counts as started, just
        // without a crash notice.
        if (!qzpipe::Failed(notice.Marshal(frame))) {
            const auto* data = reinterpret_cast<const char*>(frame.GetData());
            bytes.assign(data, data + frame.GetSize());
        }
        if (bytes.empty() || !crash::CrashHandler::SetNotice(bytes, qzpipe::PipeSocketPath(server),
                                                             static_cast<int>(kSendTimeoutMs))) {
            QZ_LOG(LogLevel::Error, QStringLiteral("no crash notice for this pipe"));
        }
    }
    return started;
}

void CrashTrap::StopClient()
{
    // Comes first, even before the null check: the boot thread uses m_client without a lock, so it
    // must have ended before the client is deleted.
    FinishBootNotice();
    if (m_client == nullptr) {
        return;
    }
    // Empty bytes withdraw the notice, so that a crash from now on does not announce itself over a
    // pipe this process has left.
    crash::CrashHandler::SetNotice({}, std::string(), 0);
    m_client->Stop();
    delete m_client;
    m_client = nullptr;
    QZ_LOG(LogLevel::Info, QStringLiteral("stopped"));
}

bool CrashTrap::SendQZClientExitMsg()
{
    // Sent and not posted, so the caller knows the outcome before the process goes on to end. It
    // has to run before StopClient, as without a client the answer is false.
    const bool delivered =
        DeliverProcessId<qzpipe::CMessageQZStoping>(m_client, qzpipe::kMsgQZStoping, Delivery::Send);
    QZ_LOG(LogLevel::Info, delivered ? QStringLiteral("delivered") : QStringLiteral("not delivered"));
    return delivered;
}

bool CrashTrap::NotifyQZReportBoot()
{
    // Ends a notice still waiting from an earlier call: assigning to a std::thread that is still
    // joinable would terminate the program.
    FinishBootNotice();
    // True means that the waiting thread was started, not that the notice reached the posting
    // pool; a failure there is only logged.
    const bool queued = m_client != nullptr && !m_serverSocket.empty();
    QZ_LOG(LogLevel::Info, queued ? QStringLiteral("queued") : QStringLiteral("not queued"));
    if (!queued) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_announceLock);
        // Recorded before the notice goes out, so that a server coming back in the meantime is
        // told of the running program by AnnounceAgain.
        m_runningSent = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_bootLock);
        // FinishBootNotice leaves this flag set after ending a thread; without the reset the new
        // thread would give up at its first wait.
        m_bootStop = false;
    }
    m_bootNotice = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_bootLock);
        // Counts steps and not clock time, so the real wait can be somewhat longer. When the time
        // is up the loop simply ends and the notice is posted even without a socket file.
        for (int waitedMs = 0; ::access(m_serverSocket.c_str(), F_OK) != 0 && waitedMs < kBootNoticeWaitMs;
             waitedMs += kBootNoticeStepMs) {
            // The predicate is checked before sleeping too, so a stop requested between two waits
            // is seen at once. In that case no notice is posted.
            if (m_bootWake.wait_for(lock, std::chrono::milliseconds(kBootNoticeStepMs),
                                    [this] { return m_bootStop; })) {
                return;
            }
        }
        // The flag is not needed any more; posting without the lock lets FinishBootNotice set it
        // and go on to the join.
        lock.unlock();
        if (!DeliverProcessId<qzpipe::CMessageQZRunning>(m_client, qzpipe::kMsgQZRunning, Delivery::Post)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("running notice not queued"));
        }
    });
    return true;
}

CrashTrap::~CrashTrap()
{
    CrashTrap* self = this;
    // Clears the pointer only if it names this trap; one registered by another trap stays.
    g_stoppedAtExit.compare_exchange_strong(self, nullptr);
    // Destroying a joinable std::thread member would terminate the program.
    FinishBootNotice();
}

void CrashTrap::FinishBootNotice()
{
    if (!m_bootNotice.joinable()) {
        return;
    }
    {
        // Changed under the lock, so that the waiting thread cannot miss it between its check and
        // its sleep.
        std::lock_guard<std::mutex> lock(m_bootLock);
        m_bootStop = true;
    }
    m_bootWake.notify_all();
    m_bootNotice.join();
}

bool CrashTrap::NotifyQZReportCrash()
{
    // Sends the same message type and process id as the notice prepared in StartClient, but from
    // running code, and waits for the answer.
    return Deliver<qzpipe::CMessageTalkCrash>(m_client, qzpipe::kMsgClientCrash, Delivery::Send,
                                              [](qzpipe::CMessageTalkCrash& m) {
                                                  m.Number = OwnPid();
                                                  return true;
                                              });
}

bool CrashTrap::SendUserLoginMsg(EUserRole role, quint64 userId, const QString& loginName, EGroupOfUser group,
                                 const QString& teaGroup)
{
    Q_UNUSED(loginName)
    RefreshHostInfo();
    // Tells "the message was filled" apart from "it was queued". A login whose posting fails is
    // still remembered and saved, so AnnounceAgain can repeat it; with no client nothing is
    // remembered.
    bool made = false;
    const bool queued = Deliver<qzpipe::CMessageUserLogin>(
        m_client, qzpipe::kMsgUserLogin, Delivery::Post, [&](qzpipe::CMessageUserLogin& m) {
            // The id travels twice, as decimal text and as a number; AnnounceAgain fills both the
            // same way.
            m.WideText = QString::number(userId).toStdU16String();
            m.Role = static_cast<int32_t>(role);
            m.UserId = userId;
            made = true;
            return true;
        });
    if (made) {
        {
            std::lock_guard<std::mutex> lock(m_announceLock);
            m_loggedIn = true;
            m_loginRole = static_cast<int32_t>(role);
            m_loginUid = userId;
        }
        IniManager::SetSubConfigIniValue(QStringLiteral("QZReport/LastUUID"), QString::number(userId));
        IniManager::SetSubConfigIniValue(QStringLiteral("QZReport/teaGroup"), teaGroup);
        IniManager::SetSubConfigIniValue(QStringLiteral("QZReport/usrGroup"),
                                         QString::number(static_cast<int>(group)));
    }
    return queued;
}

bool CrashTrap::SendUserLogoutMsg(const QString& userText)
{
    RefreshHostInfo();
    {
        std::lock_guard<std::mutex> lock(m_announceLock);
        // Forgotten before posting and whatever comes of it, so a server that comes back later is
        // not told of a user who has left.
        m_loggedIn = false;
    }
    return Deliver<qzpipe::CMessageUserLogout>(
        m_client, qzpipe::kMsgUserLogout, Delivery::Post, [&](qzpipe::CMessageUserLogout& m) {
            m.WideText = userText.isEmpty() ? std::u16string(u"U_Unknown") : userText.toStdU16String();
            return true;
        });
}

bool CrashTrap::SendEnterRoomMsg(const IQZCourse* course)
{
    RefreshHostInfo();
    return Deliver<qzpipe::CMessageEnterQZRoom>(
        m_client, qzpipe::kMsgEnterQZRoom, Delivery::Post, [&](qzpipe::CMessageEnterQZRoom& m) {
            std::lock_guard<std::mutex> lock(m_announceLock);
            // One room at a time: a second enter is refused until SendLeaveRoomMsg clears the
            // first. Checking and recording under one lock keeps two callers from both passing. A
            // null course records zeros and so blocks nothing.
            if (m_courseKey != 0 || m_courseEndTime != 0) {
                return false;
            }
            // Stored before the post and kept if that fails, so AnnounceAgain can still report the
            // room.
            m_courseKey = course != nullptr ? course->GetCourseKey() : 0;
            m_courseEndTime =
                course != nullptr ? static_cast<quint64>(course->GetEndTime() * kSecondsTo100Ns) : 0;
            m.CID = static_cast<int64_t>(m_courseKey);
            m.EndTime = static_cast<int64_t>(m_courseEndTime);
            m.ServerTime = static_cast<int64_t>(Now100Ns());
            return true;
        });
}

bool CrashTrap::SendLeaveRoomMsg()
{
    RefreshHostInfo();
    // Taken before delivery starts, so waiting for the lock does not shift the time of leaving.
    const uint64_t now = Now100Ns();
    return Deliver<qzpipe::CMessageLeaveQZRoom>(
        m_client, qzpipe::kMsgLeaveQZRoom, Delivery::Post, [&](qzpipe::CMessageLeaveQZRoom& m) {
            std::lock_guard<std::mutex> lock(m_announceLock);
            // Forgotten whatever happens next; a room entered with no end
            // time too: kept, it would refuse every later enter notice.
            const bool known = m_courseKey != 0 && m_courseEndTime != 0;
            // Copied into the message before the reset below wipes them.
            m.CID = static_cast<int64_t>(m_courseKey);
            m.EndTime = static_cast<int64_t>(m_courseEndTime);
            m.ServerTime = static_cast<int64_t>(now);
            m_courseKey = 0;
            m_courseEndTime = 0;
            // False makes Deliver send nothing: a leave without a fully known room is not
            // reported.
            return known;
        });
}

void CrashTrap::AnnounceAgain()
{
    bool running = false;
    bool loggedIn = false;
    int32_t role = 0;
    quint64 uid = 0;
    quint64 courseKey = 0;
    quint64 courseEnd = 0;
    {
        // The state is copied under the lock and posted after it is released, so other callers are
        // not held up by the pipe.
        std::lock_guard<std::mutex> lock(m_announceLock);
        running = m_runningSent;
        loggedIn = m_loggedIn;
        role = m_loginRole;
        uid = m_loginUid;
        courseKey = m_courseKey;
        courseEnd = m_courseEndTime;
    }
    if (running) {
        DeliverProcessId<qzpipe::CMessageQZRunning>(m_client, qzpipe::kMsgQZRunning, Delivery::Post);
    }
    if (loggedIn) {
        Deliver<qzpipe::CMessageUserLogin>(m_client, qzpipe::kMsgUserLogin, Delivery::Post,
                                           [&](qzpipe::CMessageUserLogin& m) {
                                               m.WideText = QString::number(uid).toStdU16String();
                                               m.Role = role;
                                               m.UserId = uid;
                                               return true;
                                           });
    }
    const bool inRoom = courseKey != 0 || courseEnd != 0;
    if (inRoom) {
        // Fills its own message, because SendEnterRoomMsg would refuse a room that is already
        // recorded. The end time is the stored one, already in 100 ns units; the server time is
        // taken anew.
        Deliver<qzpipe::CMessageEnterQZRoom>(m_client, qzpipe::kMsgEnterQZRoom, Delivery::Post,
                                             [&](qzpipe::CMessageEnterQZRoom& m) {
                                                 m.CID = static_cast<int64_t>(courseKey);
                                                 m.EndTime = static_cast<int64_t>(courseEnd);
                                                 m.ServerTime = static_cast<int64_t>(Now100Ns());
                                                 return true;
                                             });
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("announced again: running %1, user %2, room %3")
                               .arg(running)
                               .arg(loggedIn ? QString::number(uid) : QStringLiteral("none"))
                               .arg(inRoom ? QString::number(courseKey) : QStringLiteral("none")));
}

void CrashTrap::RefreshHostInfo()
{
    QString userId;
    QString loginName;
    QString password;
    QString classroom;
    bool restart = false;
    // The host is asked before m_prepareLock is taken, so a callback that calls back into
    // SetHelperProcesses or SetRestartMinUptime does not deadlock. Without a callback the user id
    // becomes "0" and nothing is restarted.
    if (m_callback != nullptr) {
        m_callback->GetUserId(userId);
        m_callback->GetRestartInfo(loginName, password, restart);
        if (restart) {
            m_callback->GetEnterClassroom(classroom);
        }
    }
    password.clear();

    bool refused = false;
    // "12a" is answered with "0" and refused set, while an empty answer gives "0" without the log
    // line.
    const QString uid = crashtrap::CheckedUserId(userId, &refused);
    if (refused) {
        QZ_LOG(LogLevel::Error, QStringLiteral("user id refused (not a 64-bit decimal number): \"%1\"")
                                    .arg(userId.left(crashtrap::kMaxRestartText)));
    }
    if (restart) {
        // The two texts are judged separately: a classroom "room 5" is emptied for its blank while
        // a good login name stays, and the restart itself still takes place.
        for (QString* text : {&loginName, &classroom}) {
            if (!crashtrap::IsSafeRestartText(*text)) {
                QZ_LOG(LogLevel::Error, QStringLiteral("restart text refused (blanks, control characters or "
                                                       "over %1 characters), left empty")
                                            .arg(crashtrap::kMaxRestartText));
                text->clear();
            }
        }
    }
    std::lock_guard<std::mutex> guard(m_prepareLock);
    m_uid = uid;
    m_restart = restart;
    m_restartParameter = restart ? crashtrap::RestartParameter(loginName, classroom) : QByteArray();
    PrepareCrashCommands();
}

void CrashTrap::SetHelperProcesses(const QList<QPair<qint64, QString>>& helpers)
{
    std::lock_guard<std::mutex> guard(m_prepareLock);
    // Replaces the whole list; an empty one takes the "/helpers=" argument out of the report
    // command.
    m_helpers = helpers;
    PrepareCrashCommands();
}

void CrashTrap::SetRestartMinUptime(int seconds)
{
    std::lock_guard<std::mutex> guard(m_prepareLock);
    // A negative time counts as 0.
    m_minUptimeSec = qMax(0, seconds);
    PrepareCrashCommands();
}

bool CrashTrap::RestartedByCrash()
{
    std::lock_guard<std::mutex> guard(m_prepareLock);
    LoadRestartHistory();
    // Not empty exactly when the variable was set, since the history then holds at least this
    // copy's own start time.
    return !m_restartHistory.isEmpty();
}

void CrashTrap::LoadRestartHistory()
{
    // Callers hold m_prepareLock. The variable is removed after the first read, so a second read
    // would wrongly find no restart.
    if (m_historyLoaded) {
        return;
    }
    m_historyLoaded = true;
    // Asked separately from the value, because a variable that is set but empty still means that a
    // crash started this copy.
    const bool set = qEnvironmentVariableIsSet(crashtrap::kRestartsEnv);
    // With "1000,1500" and a start at 1650, 1000 lies 650 s back and drops out of the 600 s
    // window; 1500 and 1650 remain.
    m_restartHistory =
        crashtrap::RestartHistory(qgetenv(crashtrap::kRestartsEnv), set, QDateTime::currentSecsSinceEpoch());
    // Read once; the programs this copy starts carry none of it.
    ProgramRun::ChangeEnvironment([] { qunsetenv(crashtrap::kRestartsEnv); });
    if (set) {
        QZ_LOG(LogLevel::Info, QStringLiteral("started by a crash restart (%1 within %2 s)")
                                   .arg(m_restartHistory.size())
                                   .arg(crashtrap::kRestartWindowSec));
    }
}

void CrashTrap::PrepareCrashCommands()
{
    // Callers hold m_prepareLock. The history has to be loaded first: it sets the earliest restart
    // time and must be out of the environment before that is copied below.
    LoadRestartHistory();
    const QString program = AppPaths::ProgramDir();
    // The words in braces are handed over as they stand, since the process id, dump and restart
    // outcome belong to the crash itself.
    std::vector<std::string> report = {Local(program + QStringLiteral("/QZReport")),
                                       Local(QStringLiteral("/uid=") + m_uid),
                                       "/mode=crash",
                                       "/pid={pid}",
                                       "/dump={dump}",
                                       "/restart={restart}"};
    const QString helpers = crashtrap::HelpersArgument(m_helpers);
    if (!helpers.isEmpty()) {
        report.push_back(Local(helpers));
    }
    crash::Command relaunch;
    // Without a restart argv stays empty, which stands for restarting nothing.
    if (m_restart) {
        relaunch.argv = {Local(program + QStringLiteral("/QZClient")), m_restartParameter.toStdString()};
        relaunch.minUptimeSec = m_minUptimeSec;
        // Three restarts at 1000, 1200 and 1400 give 1000 + 600 = 1600; with fewer than three it
        // is 0, meaning no limit.
        relaunch.notBeforeUnixSec = crashtrap::RestartNotBefore(m_restartHistory);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Goes into the new copy's environment alone, not into this process's. An empty history
        // still sets the variable, to an empty text, and that tells the next copy it was started
        // by a crash.
        env.insert(QLatin1String(crashtrap::kRestartsEnv),
                   QString::fromLatin1(crashtrap::RestartHistoryText(m_restartHistory)));
        for (const QString& entry : env.toStringList()) {
            relaunch.env.push_back(Local(entry));
        }
    }
    // Compared first because a published block is not freed. What was published is recorded only
    // on success, so a refused command is tried again at the next call.
    if (report != g_prepared.report && crash::CrashHandler::SetReportCommand({report, {}})) {
        g_prepared.report = report;
        QZ_LOG(LogLevel::Info, QStringLiteral("a crash starts QZReport /uid=%1 /mode=crash%2")
                                   .arg(m_uid, helpers.isEmpty() ? QString() : QLatin1Char(' ') + helpers));
    }
    const bool changed = relaunch.argv != g_prepared.restart.argv ||
                         relaunch.minUptimeSec != g_prepared.restart.minUptimeSec ||
                         relaunch.notBeforeUnixSec != g_prepared.restart.notBeforeUnixSec;
    if (changed && crash::CrashHandler::SetRestartCommand(relaunch)) {
        g_prepared.restart = relaunch;
        if (relaunch.argv.empty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("a crash restarts nothing"));
        } else if (relaunch.notBeforeUnixSec > 0) {
            QZ_LOG(
                LogLevel::Info,
                QStringLiteral("a crash restarts QZClient (%1) only after %2 s of running and not before %3: "
                               "%4 crash restarts within %5 s")
                    .arg(QString::fromStdString(relaunch.argv[1]))
                    .arg(relaunch.minUptimeSec)
                    .arg(QDateTime::fromSecsSinceEpoch(relaunch.notBeforeUnixSec).toString(Qt::ISODate))
                    .arg(m_restartHistory.size())
                    .arg(crashtrap::kRestartWindowSec));
        } else {
            QZ_LOG(LogLevel::Info, QStringLiteral("a crash restarts QZClient (%1) after %2 s of running")
                                       .arg(QString::fromStdString(relaunch.argv[1]))
                                       .arg(relaunch.minUptimeSec));
        }
    }
}

void CrashTrap::ReportHangsOf(StallWatch* watch)
{
    // A limit of 0 or less leaves the watch without a hang report.
    if (watch == nullptr || watch->HangMs() <= 0) {
        return;
    }
    // Keeps the watch's own limit and adds only the handler. It goes through Instance and captures
    // nothing, so it does not depend on the trap this was called on.
    watch->SetHangHandler(watch->HangMs(), [](qint64 heldMs, const QString& what) {
        CrashTrap::Instance().ReportHang(heldMs, what);
    });
    QZ_LOG(LogLevel::Info, QStringLiteral("a hang of %1 ms starts QZReport /mode=hang").arg(watch->HangMs()));
}

bool CrashTrap::ReportHang(qint64 heldMs, const QString& what)
{
    QString folder;
    QString name;
    QString uid;
    {
        // Held for the copies alone, so that writing the file and starting the program do not
        // block threads that update the crash settings.
        std::lock_guard<std::mutex> guard(m_prepareLock);
        folder = m_folder;
        name = m_name;
        uid = m_uid;
    }
    if (folder.isEmpty()) {
        QZ_LOG_FN("CrashTrap::ReportHang", LogLevel::Error,
                  QStringLiteral("hang not reported: capture not started"));
        return false;
    }
    // The interface thread is the main one: its id is the process's.
    const auto read = [](const QString& path) {
        // A file that cannot be opened gives an empty text, and at most 16384 bytes are read.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(16384)).trimmed() : QString();
    };
    const QString task = QStringLiteral("/proc/self/task/%1/").arg(::getpid());
    // Wchan names the kernel function the thread sleeps in, which hints at what the hang waits
    // for.
    QString text = QStringLiteral("Hang: the interface thread held %1 ms\nIn: %2\nPid: %3\nWchan: %4\n")
                       .arg(heldMs)
                       .arg(what)
                       .arg(::getpid())
                       .arg(read(task + QStringLiteral("wchan")));
    const QString stack = read(task + QStringLiteral("stack"));
    // The kernel usually shows this file to privileged processes only, so the section is left out
    // when nothing could be read.
    if (!stack.isEmpty()) {
        text += QStringLiteral("Kernel stack:\n%1\n").arg(stack);
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString path = QStringLiteral("%1/%2_hang_%3.txt").arg(folder, name, stamp);
    QFile file(path);
    // The name is exact to the second, and NewOnly refuses an existing file: a second hang within
    // the same second is not reported rather than overwriting the first one's text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text.toUtf8()) < 0) {
        QZ_LOG_FN("CrashTrap::ReportHang", LogLevel::Error,
                  QStringLiteral("hang not reported: cannot write %1").arg(path));
        return false;
    }
    // Closed before the program starts, so that the buffered text is in the file when QZReport
    // opens it.
    file.close();
    const QString program = AppPaths::ProgramDir() + QStringLiteral("/QZReport");
    const QStringList arguments{QStringLiteral("/uid=") + uid, QStringLiteral("/mode=hang"),
                                QStringLiteral("/pid=%1").arg(::getpid()), QStringLiteral("/dump=") + path};
    // Started by the watch's thread, not waited for.
    if (ProgramRun::StartDetachedHere(program, arguments) <= 0) {
        // The text file written above stays in the dump folder.
        QZ_LOG_FN("CrashTrap::ReportHang", LogLevel::Error,
                  QStringLiteral("hang not reported: %1 did not start").arg(program));
        return false;
    }
    QZ_LOG_FN("CrashTrap::ReportHang", LogLevel::Info,
              QStringLiteral("hang of %1 ms reported: QZReport %2")
                  .arg(heldMs)
                  .arg(arguments.join(QLatin1Char(' '))));
    return true;
}
