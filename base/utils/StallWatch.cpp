#include "utils/StallWatch.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QMetaEnum>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// An overdue beat's thread is looked at this often, and beats are never
// closer.
constexpr int kSampleMs = 20;
// Beats a tenth of the threshold apart (at most 100 ms): a stall is timed
// from within that of its start, as at the tests' threshold of 200 ms,
// without waking the interface thread 50 times a second for a threshold
// of half a second.
constexpr int kBeatsPerThreshold = 10;
constexpr int kLongestBeatMs = 100;

int BeatGapMs(int thresholdMs)
{
    return std::max(kSampleMs, std::min(kLongestBeatMs, thresholdMs / kBeatsPerThreshold));
}
constexpr int kKeptStalls = 50;
constexpr int kScopeDepth = 16;

std::atomic<StallWatch*> g_instance{nullptr};
std::array<std::atomic<const char*>, kScopeDepth> g_scopes{};
std::atomic<int> g_scopeDepth{0};

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Beat : public QEvent
{
public:
    Beat(qint64 sentMs, qint64 cpuMs) : QEvent(Type()), sentMs(sentMs), cpuMs(cpuMs) {}
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const qint64 sentMs;
    const qint64 cpuMs;
};

// 'R' running or waiting for a processor, 'S' or 'D' blocked; 0 unknown.
char ThreadState(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", int(tid));
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    const char* close = std::strrchr(text, ')');
    return close != nullptr && close + 2 < text + n ? close[2] : 0;
}

// What the kernel says of a thread asleep outside any call (in a fault).
constexpr int kNoCall = -1;
// Not known: the thread woke meanwhile ("running"), or no file.
constexpr int kUnknownCall = -2;

struct SleepCall
{
    int number = kUnknownCall;
    unsigned long third = 0; // the call's third argument
};

// The call a sleeping thread is in, kNoCall or kUnknownCall.
SleepCall SleepingCall(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/syscall", int(tid));
    FILE* file = std::fopen(path, "re");
    SleepCall call;
    if (file == nullptr) {
        return call;
    }
    unsigned long first = 0;
    unsigned long second = 0;
    if (std::fscanf(file, "%d %lx %lx %lx", &call.number, &first, &second, &call.third) < 1) {
        call.number = kUnknownCall;
    }
    std::fclose(file);
    return call;
}

enum class Wait
{
    Call = 1,     // the disk's reads, a peer, a child: the program's own wait
    Threads = 2,  // a lock or a join: the program's other threads
    Display = 3,  // the display server's answer (a poll without an end)
    DiskSync = 4, // a file's sync, its opening, renaming or removal
};

// Where a sleeping thread waits. Qt's own waits on sockets and children
// poll with a time-out; the display connection waits for its answer with
// none.
Wait WaitOf(const SleepCall& call)
{
    switch (call.number) {
    case 202: // futex
        return Wait::Threads;
    case 7: // poll: the time-out in milliseconds
        return int(call.third) < 0 ? Wait::Display : Wait::Call;
    case 271: // ppoll: no time-out given
        return call.third == 0 ? Wait::Display : Wait::Call;
    case 26:  // msync
    case 74:  // fsync
    case 75:  // fdatasync
    case 82:  // rename
    case 87:  // unlink
    case 257: // openat
    case 263: // unlinkat
    case 264: // renameat
    case 277: // sync_file_range
    case 316: // renameat2
        return Wait::DiskSync;
    default:
        return Wait::Call;
    }
}

// A thread asleep outside any call is in a page fault: waiting for the
// disk's read of a mapped file, or for the address space's lock, which a
// fork of this process holds for writing while it copies the page tables.
constexpr int kPageFault = 100000;

// The calls a GUI thread is found asleep in, by name (x86-64 numbers).
const char* CallName(int number)
{
    if (number == kPageFault) {
        return "a page fault";
    }
    static const std::pair<int, const char*> kNames[] = {
        {0, "read"},          {1, "write"},      {7, "poll"},
        {23, "select"},       {35, "nanosleep"}, {45, "recvfrom"},
        {47, "recvmsg"},      {56, "clone"},     {57, "fork"},
        {58, "vfork"},        {59, "execve"},    {61, "wait4"},
        {74, "fsync"},        {75, "fdatasync"}, {82, "rename"},
        {87, "unlink"},       {202, "futex"},    {230, "clock_nanosleep"},
        {232, "epoll_wait"},  {247, "waitid"},   {257, "openat"},
        {262, "newfstatat"},  {270, "pselect6"}, {271, "ppoll"},
        {281, "epoll_pwait"}, {435, "clone3"},
    };
    for (const auto& name : kNames) {
        if (name.first == number) {
            return name.second;
        }
    }
    return nullptr;
}

// The tests' tripwire for disk syncs on the interface thread, when a test
// preloaded it into this program: it learns the thread from the watch.
void TellSyncTripwire(pid_t guiTid)
{
    using Watch = void (*)(pid_t);
    if (auto watch = reinterpret_cast<Watch>(::dlsym(RTLD_DEFAULT, "tavlo_synctrip_watch"))) {
        watch(guiTid);
    }
}

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

StallWatch* StallWatch::Start(int thresholdMs, Sink sink)
{
    if (!OnGuiThread() || g_instance.load() != nullptr) {
        return g_instance.load();
    }
    auto* watch = new StallWatch(thresholdMs, std::move(sink));
    g_instance.store(watch);
    return watch;
}

StallWatch* StallWatch::Instance()
{
    return g_instance.load();
}

StallWatch::StallWatch(int thresholdMs, Sink sink)
    : QObject(QCoreApplication::instance()), m_thresholdMs(thresholdMs), m_beatMs(BeatGapMs(thresholdMs)),
      m_sink(std::move(sink)), m_guiThread(pthread_self()), m_guiTid(pid_t(::syscall(SYS_gettid)))
{
    Beat::Type();
    if (!m_sink) {
        m_sink = [](const QString& line) { QZ_LOG(LogLevel::Warning, line); };
    }
    QCoreApplication::instance()->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &StallWatch::EndOfLoop);
    m_thread = std::thread([this]() { Run(); });
    TellSyncTripwire(m_guiTid);
    m_sink(QStringLiteral("[StallWatch] watching the GUI thread, threshold %1 ms").arg(m_thresholdMs));
}

StallWatch::~StallWatch()
{
    TellSyncTripwire(0);
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    QCoreApplication::removePostedEvents(this, Beat::Type());
    StallWatch* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

qint64 StallWatch::GuiCpuMs() const
{
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(m_guiThread, &clock) != 0 || clock_gettime(clock, &now) != 0) {
        return 0;
    }
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void StallWatch::Run()
{
    qint64 sentMs = 0;
    qint64 sampledMs = 0;
    bool noted = false;
    bool hangSent = false;
    // How often the thread was found asleep in each call during this beat.
    std::map<int, int> calls;
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    while (!m_stop) {
        const qint64 now = SteadyMs();
        if (!m_pending.load(std::memory_order_acquire)) {
            m_pending.store(true, std::memory_order_release);
            sentMs = now;
            sampledMs = now;
            noted = false;
            hangSent = false;
            m_blockedMs.store(0);
            m_threadsMs.store(0);
            m_displayMs.store(0);
            m_diskMs.store(0);
            m_sleepCall.store(-1);
            calls.clear();
            {
                std::lock_guard<std::mutex> noteLock(m_noteMutex);
                m_note.clear();
            }
            QCoreApplication::postEvent(this, new Beat(sentMs, GuiCpuMs()));
            // Most beats are taken by then, and the next goes at once.
            m_wake.wait_for(lock, std::chrono::milliseconds(m_beatMs));
            continue;
        }
        // How long the thread slept in a call since the last look: the part
        // of a stall that a busy machine's other work does not explain.
        const char state = ThreadState(m_guiTid);
        if (state == 'S' || state == 'D') {
            const SleepCall sleeping = SleepingCall(m_guiTid);
            const int call = sleeping.number == kNoCall ? kPageFault : sleeping.number;
            const qint64 slept = now - sampledMs;
            switch (WaitOf(sleeping)) {
            case Wait::Threads:
                m_threadsMs.fetch_add(slept);
                break;
            case Wait::Display:
                m_displayMs.fetch_add(slept);
                break;
            case Wait::DiskSync:
                m_diskMs.fetch_add(slept);
                break;
            case Wait::Call:
                m_blockedMs.fetch_add(slept);
                break;
            }
            if (call >= 0 && ++calls[call] >= calls[m_sleepCall.load()]) {
                m_sleepCall.store(call);
            }
        }
        sampledMs = now;
        if (!noted && now - sentMs >= m_thresholdMs / 2) {
            // Half the threshold without a turn: whatever runs now is most
            // likely what holds the thread.
            noted = true;
            const QString note = Describe();
            std::lock_guard<std::mutex> noteLock(m_noteMutex);
            m_note = note;
        }
        const int hangMs = m_hangMs.load();
        if (!hangSent && hangMs > 0 && m_hang && now - sentMs >= hangMs) {
            hangSent = true;
            QString what;
            {
                std::lock_guard<std::mutex> noteLock(m_noteMutex);
                what = m_note;
            }
            if (what.isEmpty()) {
                what = Describe();
            }
            const int call = m_sleepCall.load();
            if (call >= 0) {
                const char* name = CallName(call);
                what += QStringLiteral(", asleep in %1")
                            .arg(name != nullptr ? QString::fromLatin1(name) : QString::number(call));
            }
            m_sink(QStringLiteral("[StallWatch] GUI thread held %1 ms in %2: reported as a hang")
                       .arg(now - sentMs)
                       .arg(what));
            m_hang(now - sentMs, what);
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(kSampleMs));
    }
}

QString StallWatch::Describe() const
{
    QString what;
    const QString receiver = m_receiverClass.Get();
    if (!receiver.isEmpty()) {
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(m_eventType.load());
        what = QStringLiteral("%1 (%2)").arg(receiver, type != nullptr ? QLatin1String(type)
                                                                       : QString::number(m_eventType.load()));
        const QString parent = m_parentClass.Get();
        if (!parent.isEmpty()) {
            what += QStringLiteral(" of %1").arg(parent);
        }
    }
    const int depth = std::min(g_scopeDepth.load(std::memory_order_acquire), kScopeDepth);
    QStringList scopes;
    for (int i = 0; i < depth; ++i) {
        if (const char* name = g_scopes[size_t(i)].load(std::memory_order_relaxed)) {
            scopes << QLatin1String(name);
        }
    }
    if (!scopes.isEmpty()) {
        what += (what.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("scope ") +
                scopes.join(QStringLiteral(" > "));
    }
    return what.isEmpty() ? QStringLiteral("unknown") : what;
}

void StallWatch::ClassName::Set(const char* name)
{
    // Odd before any character changes (an acquiring change: nothing after
    // it moves before it), even again once all are in.
    const unsigned version = m_version.fetch_add(1, std::memory_order_acquire);
    int i = 0;
    for (; name != nullptr && name[i] != '\0' && i < kSize - 1; ++i) {
        m_chars[i].store(name[i], std::memory_order_relaxed);
    }
    m_chars[i].store('\0', std::memory_order_relaxed);
    m_version.store(version + 2, std::memory_order_release);
}

bool StallWatch::ClassName::Holds(const char* name) const
{
    // Only the interface thread writes: its own reads need no version.
    int i = 0;
    for (; name != nullptr && name[i] != '\0' && i < kSize - 1; ++i) {
        if (m_chars[i].load(std::memory_order_relaxed) != name[i]) {
            return false;
        }
    }
    return m_chars[i].load(std::memory_order_relaxed) == '\0';
}

QString StallWatch::ClassName::Get() const
{
    // A held interface thread changes no name: a retry is rare and short.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const unsigned before = m_version.load(std::memory_order_acquire);
        if ((before & 1U) != 0) {
            std::this_thread::yield();
            continue;
        }
        char copy[kSize];
        int length = 0;
        while (length < kSize - 1 &&
               (copy[length] = m_chars[length].load(std::memory_order_relaxed)) != '\0') {
            ++length;
        }
        // A releasing change that changes nothing: no read before it moves after it.
        if (m_version.fetch_add(0, std::memory_order_release) == before) {
            return QString::fromLatin1(copy, length);
        }
    }
    return QString();
}

bool StallWatch::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != Beat::Type() && object != nullptr) {
        // Every event passes here: a name is copied only when it is not the
        // one copied last (a type made at run time may reuse a freed one's
        // place, so the name's own letters are compared).
        const char* receiver = object->metaObject()->className();
        if (receiver != m_lastReceiver || !m_receiverClass.Holds(receiver)) {
            m_receiverClass.Set(receiver);
            m_lastReceiver = receiver;
        }
        const QObject* parent = object->parent();
        const char* parentName = parent != nullptr ? parent->metaObject()->className() : nullptr;
        if (parentName != m_lastParent || !m_parentClass.Holds(parentName)) {
            m_parentClass.Set(parentName);
            m_lastParent = parentName;
        }
        m_eventType.store(int(event->type()), std::memory_order_relaxed);
    }
    return false;
}

bool StallWatch::event(QEvent* event)
{
    if (event->type() != Beat::Type()) {
        return QObject::event(event);
    }
    const auto* beat = static_cast<const Beat*>(event);
    const qint64 waitedMs = SteadyMs() - beat->sentMs;
    const qint64 cpuMs = GuiCpuMs() - beat->cpuMs;
    // Samples are kSampleMs apart: none may claim more than the stall had.
    qint64 left = waitedMs - std::min(cpuMs, waitedMs);
    const auto share = [&left](qint64 ms) {
        const qint64 taken = std::min(ms, left);
        left -= taken;
        return taken;
    };
    const qint64 blockedMs = share(m_blockedMs.load());
    const qint64 threadsMs = share(m_threadsMs.load());
    const qint64 displayMs = share(m_displayMs.load());
    const qint64 diskMs = share(m_diskMs.load());
    QString note;
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        note.swap(m_note);
    }
    m_pending.store(false, std::memory_order_release);
    ++m_beats;
    // A copy: a listener may remove itself.
    const std::map<int, BeatListener> listeners = m_listeners;
    for (const auto& entry : listeners) {
        entry.second(waitedMs);
    }
    if (waitedMs < m_thresholdMs) {
        return true;
    }
    QString what = note.isEmpty() ? QStringLiteral("unknown") : note;
    const int call = m_sleepCall.load();
    if (blockedMs + threadsMs + displayMs + diskMs > 0 && call >= 0) {
        const char* name = CallName(call);
        what += QStringLiteral(", asleep in %1")
                    .arg(name != nullptr ? QString::fromLatin1(name) : QString::number(call));
    }
    Stall stall{waitedMs, cpuMs, blockedMs, threadsMs, displayMs, diskMs, what};
    const QString figures =
        QStringLiteral("%1 ms (cpu %2 ms, blocked %3 ms, on threads %4 ms, on the display %5 "
                       "ms, on disk syncs %6 ms) in %7")
            .arg(stall.ms)
            .arg(stall.cpuMs)
            .arg(stall.blockedMs)
            .arg(stall.threadsMs)
            .arg(stall.displayMs)
            .arg(stall.diskMs)
            .arg(stall.what);
    if (m_ending.load()) {
        m_sink(QStringLiteral("[StallWatch] program's end held the GUI thread ") + figures);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        ++m_count;
        m_longestMs = std::max(m_longestMs, waitedMs);
        m_stalls.append(stall);
        while (m_stalls.size() > kKeptStalls) {
            m_stalls.removeFirst();
        }
    }
    m_sink(QStringLiteral("[StallWatch] GUI thread stalled ") + figures);
    return true;
}

void StallWatch::EndOfLoop()
{
    if (!m_ending.exchange(true)) {
        m_sink(QStringLiteral("[StallWatch] the main loop has ended: the program's end follows"));
    }
}

void StallWatch::SetHangHandler(int hangMs, HangHandler handler)
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_hang = std::move(handler);
    m_hangMs.store(m_hang ? std::max(0, hangMs) : 0);
}

int StallWatch::AddBeatListener(BeatListener listener)
{
    const int id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

void StallWatch::RemoveBeatListener(int id)
{
    m_listeners.erase(id);
}

QList<StallWatch::Stall> StallWatch::Stalls() const
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    return m_stalls;
}

QJsonObject StallWatch::Report() const
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    QJsonArray stalls;
    for (const Stall& stall : m_stalls) {
        stalls.append(QJsonObject{{"ms", stall.ms},
                                  {"cpuMs", stall.cpuMs},
                                  {"blockedMs", stall.blockedMs},
                                  {"threadsMs", stall.threadsMs},
                                  {"displayMs", stall.displayMs},
                                  {"diskMs", stall.diskMs},
                                  {"what", stall.what}});
    }
    return QJsonObject{{"thresholdMs", m_thresholdMs},
                       {"count", m_count},
                       {"longestMs", m_longestMs},
                       {"beats", m_beats.load()},
                       {"stalls", stalls}};
}

void StallWatch::PushScope(const char* name)
{
    const int depth = g_scopeDepth.load(std::memory_order_relaxed);
    if (depth < kScopeDepth) {
        g_scopes[size_t(depth)].store(name, std::memory_order_relaxed);
    }
    g_scopeDepth.store(depth + 1, std::memory_order_release);
}

void StallWatch::PopScope()
{
    const int depth = g_scopeDepth.load(std::memory_order_relaxed);
    if (depth > 0) {
        g_scopeDepth.store(depth - 1, std::memory_order_release);
    }
}

StallScope::StallScope(const char* name)
{
    if (g_instance.load(std::memory_order_relaxed) != nullptr && OnGuiThread()) {
        StallWatch::PushScope(name);
        m_pushed = true;
    }
}

StallScope::~StallScope()
{
    if (m_pushed) {
        StallWatch::PopScope();
    }
}
