// The headerless audio-processor link and the pass-through processor.

#include "room/VoxLink.h"

#include "ChildPidFile.h"
#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Start passes it to posix_spawn so that voxmill
// inherits this process's environment.
extern char** environ;

namespace {

// Largest reply Receive accepts: 4096 bytes, which is 2048 samples of 16 bits.
constexpr int kMaxDatagramBytes = 4096;
constexpr int kStartSettleMs = 1000;
constexpr int kStopWaitMs = 3000;
constexpr int kMaxFrameLength = 4800;
const char kPidName[] = "voxmill";

// Guards the one error text shared by all handles of both kinds. The text that voxlink_last_error
// returns is therefore the latest one recorded in the process, not that of a given handle.
std::mutex g_lastErrorLock;
std::string g_lastError;

void SetLastError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    g_lastError = text;
}

// Reads a port from the AudioProcessor section of the settings file. Text that is not a number, or
// lies outside 1 to 65535, gives the fallback: " 25060 " is trimmed and yields 25060, while
// "70000" or an empty entry yields the default.
std::uint16_t PortSetting(const char* key, std::uint16_t fallback)
{
    QString text;
    Tools::ReadIni(AppPaths::SettingsIniPath(), QStringLiteral("AudioProcessor/%1").arg(QLatin1String(key)),
                   QString(), text);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 && value <= 65535 ? std::uint16_t(value) : fallback;
}

// Port and address must be in network byte order, hence htons and htonl. The same form serves for
// binding, for sending and for the sender check in Receive.
sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// One voxmill child process and the two UDP sockets used to talk to it. Samples leave through
// sendSocket to sendPort, and replies come in on receivePort. The process starts on the first Send
// or Start, not on construction. processLock covers pid and started, errorLock covers lastError;
// the sockets have no lock and stay as the constructor left them until destruction.
struct VoxmillLink
{
    explicit VoxmillLink(int length) : frameLength(length)
    {
        sendPort = PortSetting("SendPort", 25051);
        receivePort = PortSetting("ReceivePort", 25050);
        QString configured;
        Tools::ReadIni(AppPaths::SettingsIniPath(), QStringLiteral("AudioProcessor/Program"), QString(),
                       configured);
        // A blank setting counts as none and selects the copy beside the program. A configured
        // value must be a path, because posix_spawn does not search PATH.
        program = configured.trimmed().isEmpty()
                      ? AppPaths::ProgramDir() + QStringLiteral("/QZEffect/voxmill")
                      : configured.trimmed();
        // Binding here, before any process can be started, means that early replies wait in the
        // socket's queue instead of being lost.
        SetUpSockets();
    }
    // Sends and receives use the sockets without a lock, so every call on the link must have
    // returned before it is destroyed.
    ~VoxmillLink()
    {
        std::lock_guard<std::mutex> guard(processLock);
        StopLocked();
        CloseSockets();
    }

    // Never throws for a socket failure: it records the error and closes what was opened, leaving
    // both descriptors at -1, which Send, Receive and Ready test for.
    void SetUpSockets()
    {
        // SOCK_CLOEXEC keeps the sockets out of the spawned child, which could otherwise hold the
        // receive port after this side has closed it.
        sendSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sendSocket < 0) {
            SetError("Failed to create send socket: " + std::to_string(errno));
            return;
        }
        receiveSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (receiveSocket < 0) {
            SetError("Failed to create receive socket: " + std::to_string(errno));
            CloseSockets();
            return;
        }
        // Loopback only: no other host can answer in voxmill's name.
        const sockaddr_in local = Loopback(receivePort);
        if (::bind(receiveSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            SetError("Failed to bind receive socket: " + std::to_string(errno));
            CloseSockets();
            return;
        }
        // Receive tries to read before it waits, so the read must return at once when nothing is
        // queued; the waiting is left to poll.
        const int flags = ::fcntl(receiveSocket, F_GETFL, 0);
        if (flags < 0 || ::fcntl(receiveSocket, F_SETFL, flags | O_NONBLOCK) != 0) {
            SetError("Failed to set non-blocking mode: " + std::to_string(errno));
        }
    }

    // Can be called repeatedly: a closed descriptor becomes -1 and is skipped next time. Both a
    // failed setup and the destructor rely on this.
    void CloseSockets()
    {
        for (int* fd : {&sendSocket, &receiveSocket}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

    // The caller holds processLock. This is more than a query: when the child has ended, it reaps
    // it, removes its pid file and forgets the pid.
    bool AliveLocked()
    {
        if (!started || pid <= 0) {
            return false;
        }
        int status = 0;
        // With WNOHANG, 0 means the child exists and has not ended. Any other result, an error
        // included, counts as ended.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            return true;
        }
        // Ended by itself (and reaped): the next send starts it again.
        ChildPidFile::Remove(QString::fromLatin1(kPidName), pid);
        // Once reaped, the number may be given to an unrelated process, so it must not remain here
        // for StopLocked to kill.
        pid = -1;
        started = false;
        return false;
    }

    // Returns true at once when the child is running. Otherwise it spawns one and blocks for the
    // settle time with processLock held, so a second thread's Send waits here too instead of
    // sending before the port is bound. Stop, Ready and destruction wait likewise.
    bool Start()
    {
        std::lock_guard<std::mutex> guard(processLock);
        if (AliveLocked()) {
            return true;
        }
        const QByteArray path = program.toLocal8Bit();
        const QByteArray folder = AppPaths::ProgramDir().toLocal8Bit();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sets the child's working directory only; this process's own directory stays unchanged.
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        char* argv[] = {const_cast<char*>(path.constData()), nullptr};
        pid_t child = -1;
        const int error = ::posix_spawn(&child, path.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself rather than setting errno.
        if (error != 0) {
            SetError("Failed to start voxmill: " + std::to_string(error));
            QZ_LOG_FN(QStringLiteral("voxlink_start"), LogLevel::Error,
                      QStringLiteral("Failed to start %1: %2").arg(program).arg(error));
            return false;
        }
        pid = child;
        started = true;
        ChildPidFile::Write(QString::fromLatin1(kPidName), pid, program);
        // voxmill needs a moment to bind its port; a shorter wait loses the
        // first frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(kStartSettleMs));
        return true;
    }

    // The caller holds processLock. SIGKILL cannot be caught, so voxmill gets no chance to clean
    // up after itself. Without a running child only the flag is reset, so repeated stops are
    // harmless.
    void StopLocked()
    {
        if (!started || pid <= 0) {
            started = false;
            return;
        }
        ::kill(pid, SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
        int status = 0;
        // Polls every 2 ms to reap the child, for at most kStopWaitMs, so that a stop cannot block
        // without end.
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Must come before pid is reset, since the removal is given the number.
        ChildPidFile::Remove(QString::fromLatin1(kPidName), pid);
        pid = -1;
        started = false;
    }

    // Starts voxmill if needed, then sends the samples as one datagram and returns the number of
    // samples sent, or -1. A count of 0 is allowed, even with a null pointer, and sends an empty
    // datagram. After the child has ended, the next call takes the settle time longer because of
    // the restart.
    int Send(const std::int16_t* samples, int count)
    {
        if (count < 0 || (samples == nullptr && count > 0)) {
            SetError("Invalid parameters");
            return -1;
        }
        if (!Start()) {
            return -1;
        }
        if (sendSocket < 0) {
            SetError("Send socket not initialized");
            return -1;
        }
        const sockaddr_in to = Loopback(sendPort);
        const ssize_t sent = ::sendto(sendSocket, samples, std::size_t(count) * 2, 0,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            SetError("Failed to send UDP data: " + std::to_string(errno));
            return -1;
        }
        // sendto counts bytes: 480 samples go out as 960 bytes and come back as 480.
        return int(sent / 2);
    }

    // Returns the number of samples copied, 0 on timeout and -1 on error. It does not start
    // voxmill. A reply already queued is returned even with a timeout of 0, because the read comes
    // before the time check.
    int Receive(std::int16_t* out, int maxCount, int timeoutMs)
    {
        if (receiveSocket < 0) {
            SetError("Receive socket not initialized");
            return -1;
        }
        if (out == nullptr && maxCount > 0) {
            SetError("Invalid parameters");
            return -1;
        }
        const auto start = std::chrono::steady_clock::now();
        // One byte more than allowed tells an over-long datagram apart.
        std::uint8_t datagram[kMaxDatagramBytes + 1];
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(receiveSocket, datagram, sizeof datagram, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Saved at once, since later calls may overwrite errno.
            const int error = errno;
            if (n > kMaxDatagramBytes) {
                SetError("Failed to receive UDP data: " + std::to_string(EMSGSIZE));
                return -1;
            }
            if (n > 0) {
                // Only voxmill's own socket answers; anything else on the
                // port is dropped.
                if (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
                    from.sin_port != htons(sendPort)) {
                    SetError("Datagram from another sender ignored");
                    continue;
                }
                // Whole samples only: 641 bytes give 320 and the odd byte is dropped. What exceeds
                // maxCount is discarded with the datagram, so 960 bytes with room for 320 samples
                // lose the last 160. A negative maxCount copies nothing.
                const int copied = std::max(0, std::min(maxCount, int(n / 2)));
                if (copied > 0) {
                    std::memcpy(out, datagram, std::size_t(copied) * 2);
                }
                return copied;
            }
            // An empty queue or an interrupted call is no failure and goes on to the time check,
            // as does an empty datagram.
            if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                SetError("Failed to receive UDP data: " + std::to_string(error));
                return -1;
            }
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            // Time is measured from the start of the call, so repeated wake-ups do not extend it:
            // after 12 of 20 ms, poll gets the remaining 8.
            if (elapsedMs >= timeoutMs) {
                SetError("Receive timeout");
                return 0;
            }
            // Woken by the reply itself rather than a 1 ms poll.
            pollfd ready{receiveSocket, POLLIN, 0};
            ::poll(&ready, 1, int(timeoutMs - elapsedMs));
        }
    }

    // True when both sockets are open and the child is running. A link that has not yet sent or
    // been started is therefore not ready.
    bool Ready()
    {
        std::lock_guard<std::mutex> guard(processLock);
        return sendSocket >= 0 && receiveSocket >= 0 && AliveLocked();
    }

    // Has its own mutex because Start calls it while holding processLock, which is not recursive.
    void SetError(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(errorLock);
        lastError = text;
    }
    std::string Error()
    {
        std::lock_guard<std::mutex> guard(errorLock);
        return lastError;
    }

    int frameLength = 0;
    std::uint16_t sendPort = 25051;
    std::uint16_t receivePort = 25050;
    QString program;
    int sendSocket = -1;
    int receiveSocket = -1;
    std::mutex processLock;
    pid_t pid = -1;
    bool started = false;
    std::mutex errorLock;
    std::string lastError;
};

// Copies its input unchanged and needs neither process nor socket. The lock guards all the other
// fields.
struct PassThroughProcessor
{
    explicit PassThroughProcessor(int length) : frameLength(length) {}

    std::mutex lock;
    int frameLength = 0;
    // Set by the first successful voxlink_process and never cleared afterwards.
    bool initialized = false;
    std::string lastError;
};

namespace {

// Common shell of the link calls: checks the handle before fn touches it, publishes the link's
// error text and keeps standard exceptions from crossing the C boundary. The failed value also
// tells how to read 0: with -1, a result of 0 is a valid count or a timeout and publishes nothing;
// with 0, as in voxlink_start, it is a failure.
template <class Fn> int Guarded(VoxmillLink* link, int failed, Fn&& fn)
{
    if (link == nullptr) {
        SetLastError("Invalid audio processor handle");
        return failed;
    }
    try {
        const int result = fn();
        if (result < 0 || (failed == 0 && result == 0)) {
            SetLastError(link->Error());
        }
        return result;
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return failed;
    }
}

} // namespace

extern "C" {

// A handle comes back even when the sockets could not be opened; voxlink_is_ready stays 0 for such
// a link.
VoxmillLink* voxlink_create_udp(int frameLength)
{
    try {
        auto* link = new VoxmillLink(frameLength);
        SetLastError(std::string());
        return link;
    } catch (const std::exception& e) {
        SetLastError(std::string("Failed to create UDP audio processor: ") + e.what());
        return nullptr;
    }
}

// Kills the child if it is running; null is allowed.
void voxlink_destroy_udp(VoxmillLink* link)
{
    delete link;
}

int voxlink_send(VoxmillLink* link, const std::int16_t* samples, int count)
{
    return Guarded(link, -1, [&] { return link->Send(samples, count); });
}

int voxlink_receive(VoxmillLink* link, std::int16_t* out, int maxCount, int timeoutMs)
{
    return Guarded(link, -1, [&] { return link->Receive(out, maxCount, timeoutMs); });
}

// A failed send returns without waiting for a reply. The timeout covers the receive only, so a
// call that has to start voxmill takes the settle time on top.
int voxlink_process_udp(VoxmillLink* link, const std::int16_t* in, int inCount, std::int16_t* out,
                        int maxOutCount, int timeoutMs)
{
    return Guarded(link, -1, [&] {
        const int sent = link->Send(in, inCount);
        return sent < 0 ? sent : link->Receive(out, maxOutCount, timeoutMs);
    });
}

int voxlink_start(VoxmillLink* link)
{
    return Guarded(link, 0, [&] { return link->Start() ? 1 : 0; });
}

// Returns 1 even if nothing was running. The stop is not lasting: the next send starts voxmill
// again.
int voxlink_stop(VoxmillLink* link)
{
    return Guarded(link, 0, [&] {
        std::lock_guard<std::mutex> guard(link->processLock);
        link->StopLocked();
        return 1;
    });
}

// May reap an ended child and remove its pid file, through AliveLocked. A null handle gives 0 and
// leaves the error text alone.
int voxlink_is_running(VoxmillLink* link)
{
    if (link == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(link->processLock);
    return link->AliveLocked() ? 1 : 0;
}

int voxlink_is_ready(VoxmillLink* link)
{
    return link != nullptr && link->Ready() ? 1 : 0;
}

PassThroughProcessor* voxlink_create(int frameLength)
{
    try {
        auto* processor = new PassThroughProcessor(frameLength);
        SetLastError(std::string());
        return processor;
    } catch (const std::exception& e) {
        SetLastError(std::string("Failed to create audio processor: ") + e.what());
        return nullptr;
    }
}

void voxlink_destroy(PassThroughProcessor* processor)
{
    delete processor;
}

// Returns inCount, or -1 with nothing written. Too small an output is refused rather than cut
// short: 480 samples into room for 320 fail.
int voxlink_process(PassThroughProcessor* processor, const std::int16_t* in, int inCount, std::int16_t* out,
                    int maxOutCount)
{
    if (processor == nullptr) {
        SetLastError("Invalid audio processor handle");
        return -1;
    }
    std::lock_guard<std::mutex> guard(processor->lock);
    if (in == nullptr || out == nullptr || inCount <= 0 || maxOutCount < inCount) {
        processor->lastError = "Invalid parameters";
        SetLastError(processor->lastError);
        return -1;
    }
    processor->initialized = true;
    // memmove allows the buffers to overlap, so a caller may process in place.
    std::memmove(out, in, std::size_t(inCount) * 2);
    processor->lastError.clear();
    return inCount;
}

void voxlink_set_frame_size(PassThroughProcessor* processor, int frameLength)
{
    if (processor == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(processor->lock);
    // A length outside 1 to 4800 is ignored without an error and the former one stays.
    if (frameLength >= 1 && frameLength <= kMaxFrameLength) {
        processor->frameLength = frameLength;
    }
}

int voxlink_frame_size(PassThroughProcessor* processor)
{
    if (processor == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(processor->lock);
    return processor->frameLength;
}

int voxlink_is_initialized(PassThroughProcessor* processor)
{
    if (processor == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(processor->lock);
    return processor->initialized ? 1 : 0;
}

// The pointer stays valid until the same thread calls this again or ends. Successful sends and
// receives do not clear the text, so it says something about a call only when that call has
// failed.
const char* voxlink_last_error()
{
    // A copy per thread: another thread's failure cannot change the text
    // while the caller reads it.
    thread_local std::string copy;
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    copy = g_lastError;
    return copy.c_str();
}
}
