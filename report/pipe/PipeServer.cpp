/*
 * Listens on a named local socket and answers one request per connection. The listener thread
 * accepts and checks each peer, then queues the descriptor; a worker takes it, decodes the
 * request, calls the handler and sends back a result message. m_queueLock guards the queue and
 * pool state, while m_handlerLock covers the handler pointer and the call through it. Starting
 * sets up the socket and pool before the listener, and stopping ends the listener before the
 * workers. The name checks, path mapping and CPipe frame transfer also serve the sending side.
 */
#include "pipe/PipeServer.h"

#include "common/AppPaths.h"
#include "common/PeerUser.h"
#include "log/LogManager.h"
#include "pipe/PipeSend.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzpipe {

namespace {

// No destructor: a client thread may still send while the program exits.
constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";
constexpr int kWriteTimeoutMs = 5000;

QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Splits the time because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us.
// Zero would mean no timeout at all.
void SetSendTimeout(int fd, int timeoutMs)
{
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Tells a live listener from a leftover socket file. EAGAIN counts as live, since only a listener
// can have a full backlog. A successful probe is a real connection, which the other side sees
// close without a request.
bool ConnectsTo(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const bool live = rc == 0 || errno == EAGAIN;
    close(fd);
    return live;
}

} // namespace

// What follows the prefix becomes part of a file name, so only ASCII letters, digits, underscore,
// dot and hyphen pass and no separator can get in. After the prefix, "a.b-1" is accepted, while
// "a/b" and "a..b" are refused.
bool IsValidPipeName(const std::u16string& name)
{
    // A bare prefix with nothing after it is refused too.
    if (name.size() <= kPipePrefix.size() || name.compare(0, kPipePrefix.size(), kPipePrefix) != 0) {
        return false;
    }
    const std::u16string rest = name.substr(kPipePrefix.size());
    if (rest.find(u"..") != std::u16string::npos) {
        return false;
    }
    for (const char16_t c : rest) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'_' || c == u'.' || c == u'-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Gives an empty string on failure, which callers must test. A non-empty result fits sun_path
// including its terminator, and the unchecked copies before bind and connect rely on this.
std::string PipeSocketPath(const std::u16string& name)
{
    if (!IsValidPipeName(name)) {
        // An invalid name can have any length, so the log gets at most 300 characters of it.
        QZ_LOG(LogLevel::Error, QStringLiteral("invalid pipe name \"%1\"").arg(Q(name).left(300)));
        return {};
    }
    const QString path = AppPaths::RuntimeSocket(Q(name.substr(kPipePrefix.size())));
    const std::string local = QFile::encodeName(path).toStdString();
    // Counted in encoded bytes, not characters, and one byte is kept for the terminator: with a
    // sun_path of 108 bytes, 107 passes and 108 does not.
    if (local.size() >= sizeof(sockaddr_un::sun_path)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("socket path too long (%1 bytes, at most %2): %3")
                                    .arg(local.size())
                                    .arg(sizeof(sockaddr_un::sun_path) - 1)
                                    .arg(path));
        return {};
    }
    return local;
}

bool EnsurePipeFolder()
{
    const std::string dir = QFile::encodeName(AppPaths::RuntimeDir()).toStdString();
    // An existing entry is accepted for now; the lstat check below decides whether it is usable.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // A missing parent makes mkdir fail as well, so the parents are created and mkdir is tried
        // again.
        QDir().mkpath(QString::fromStdString(dir) + "/..");
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("cannot create %1: %2")
                       .arg(QString::fromStdString(dir), QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
    }
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link is refused even when it points to a proper
    // folder.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("%1 is not a folder of this user").arg(QString::fromStdString(dir)));
        return false;
    }
    // Any group or other permission triggers the chmod: 0755 & 077 leaves 055, while 0700 leaves
    // 0.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

CPipe::~CPipe()
{
    Close();
}

// Resetting m_fd makes a second call do nothing and lets later reads and writes fail cleanly with
// false.
void CPipe::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

// Reads exactly one frame. The sockets are of type SOCK_SEQPACKET, which keeps message boundaries,
// so one recv takes one whole frame and no length header is needed.
bool CPipe::ReadData(CPipeStream& stream, int timeoutMs)
{
    if (m_fd < 0) {
        return false;
    }
    pollfd pfd{m_fd, POLLIN, 0};
    int rc = 0;
    do {
        rc = poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) {
        return false;
    }
    // Peeking with MSG_TRUNC gives the full length of the waiting packet and leaves it queued.
    // Zero means the peer has closed, so it counts as a failure.
    const ssize_t size = recv(m_fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size <= 0) {
        return false;
    }
    if (static_cast<size_t>(size) > kMaxFrameBytes) {
        // Takes the oversized packet off the socket; what does not fit the empty buffer is
        // discarded with it.
        recv(m_fd, nullptr, 0, MSG_DONTWAIT);
        QZ_LOG(LogLevel::Error,
               QStringLiteral("frame of %1 bytes refused (at most %2)").arg(size).arg(kMaxFrameBytes));
        return false;
    }
    stream.Alloc(static_cast<uint32_t>(size));
    return recv(m_fd, stream.GetData(), static_cast<size_t>(size), MSG_DONTWAIT) == size;
}

// An empty frame is refused because the reader could not tell it from a closed connection.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could end the
// process.
bool CPipe::WriteData(const CPipeStream& stream)
{
    if (m_fd < 0 || stream.GetSize() == 0) {
        return false;
    }
    ssize_t rc = 0;
    do {
        rc = send(m_fd, stream.GetData(), stream.GetSize(), MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc == static_cast<ssize_t>(stream.GetSize());
}

CPipeServer::CPipeServer() = default;

CPipeServer::~CPipeServer()
{
    StopPipeServer();
}

// Gives false if already running. Members are set only after listen has succeeded, so each failure
// path has just the local descriptor to close. instanceCount does not set a thread count here; it
// sizes the backlog and is stored.
bool CPipeServer::StartPipeServer(const std::u16string& name, uint32_t instanceCount)
{
    if (name.empty() || IsRunning()) {
        return false;
    }
    const std::string path = PipeSocketPath(name);
    if (path.empty() || !EnsurePipeFolder()) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        QZ_LOG(LogLevel::Error, QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EADDRINUSE) {
        // A socket file left by a listener that ended without removing it is
        // taken over; a live one belongs to another listener.
        struct stat st
        {
        };
        // The type check keeps the unlink below from deleting something that is not a socket.
        if (ConnectsTo(path) || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("%1 is served by another listener").arg(Q(name)));
            close(fd);
            return false;
        }
        // bind does not replace an existing file, so the old one has to go first.
        unlink(path.c_str());
        rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    // The mode is narrowed before listen, and until then connects are refused, so nobody gets in
    // under wider permissions. The backlog is kept between 1 and SOMAXCONN; an instanceCount of 0
    // becomes 1.
    if (rc != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(instanceCount, 1), SOMAXCONN))) !=
            0) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("cannot listen on %1: %2")
                   .arg(QString::fromStdString(path), QString::fromLocal8Bit(strerror(errno))));
        close(fd);
        return false;
    }
    m_name = name;
    m_instanceCount = instanceCount;
    m_path = path;
    m_listenFd = fd;
    m_stop = false;
    // Keeps the shared sending pool open for as long as this server runs.
    CPipeMessgePostman::Instance().RegisterServer(m_registration);
    {
        // The pool must be open before the listener starts, because Enqueue refuses connections
        // while m_poolStopping is set.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_poolStopping = false;
        m_workers.Open();
    }
    m_listener = std::thread([this] { Run(); });
    return true;
}

// Calling it again after a complete stop finds nothing left to undo and returns true.
bool CPipeServer::StopPipeServer()
{
    if (m_registration != 0) {
        // If this was the last registration, the call waits until the posted messages have been
        // worked off.
        CPipeMessgePostman::Instance().UnregisterServer(m_registration);
        m_registration = 0;
    }
    if (m_listener.joinable()) {
        // The listener cannot join itself, so a call from that thread gives up here.
        if (m_listener.get_id() == std::this_thread::get_id()) {
            return false;
        }
        // Shutting the socket down wakes a listener blocked in accept.
        m_stop = true;
        // m_stop is already set, so when accept fails Run sees the flag and leaves without logging
        // an error.
        shutdown(m_listenFd, SHUT_RDWR);
        m_listener.join();
    }
    if (m_listenFd >= 0) {
        // Closed only after the join; otherwise the descriptor number could be reused while the
        // listener still calls accept on it.
        close(m_listenFd);
        m_listenFd = -1;
        unlink(m_path.c_str());
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_poolStopping = true;
        workers = m_workers.Take();
    }
    m_queueWake.notify_all();
    for (std::thread& worker : workers) {
        // Joined without m_queueLock, which the workers need in order to finish.
        worker.join();
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    // A descriptor still in the queue has no CPipe to close it.
    for (const int fd : m_queue) {
        close(fd);
    }
    m_queue.clear();
    return true;
}

// Waits for a running handler call to end, so once this returns on another thread the old handler
// is no longer in use. The mutex is recursive, which lets a handler replace itself from inside its
// own call. With nullptr, requests are answered with kServeNoHandler.
void CPipeServer::SetMessageHandler(CPipeMessageHandler* handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_handlerLock);
    m_handler = handler;
}

void CPipeServer::Run()
{
    const uid_t self = geteuid();
    while (!m_stop) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stop) {
                break;
            }
            // The wait was interrupted or the peer left before being accepted; neither affects the
            // listening socket.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: give the workers a moment to close some.
                pollfd pfd{m_listenFd, 0, 0};
                // No events are requested, so connections already waiting do not cut the pause
                // short.
                poll(&pfd, 1, 20);
                continue;
            }
            QZ_LOG(
                LogLevel::Error,
                QStringLiteral("accept on %1: %2").arg(Q(m_name), QString::fromLocal8Bit(strerror(errno))));
            break;
        }
        // Peers that are not the process's effective user are closed without a reply; the
        // credentials read next serve only the log.
        if (!PeerUser::IsUser(fd, self)) {
            PeerUser::Credentials peer;
            PeerUser::Read(fd, &peer);
            ++m_refusedPeers;
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1: peer of uid %2 (pid %3) refused")
                                          .arg(Q(m_name))
                                          .arg(peer.uid)
                                          .arg(peer.pid));
            close(fd);
            continue;
        }
        if (!Enqueue(fd)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1: connection dropped, workers busy").arg(Q(m_name)));
            close(fd);
        }
    }
}

// On false the descriptor still belongs to the caller, which closes it; the client then sees a
// failed write or read instead of a result code.
bool CPipeServer::Enqueue(int fd)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_poolStopping || m_queue.size() >= m_maxQueued) {
            return false;
        }
        m_queue.push_back(fd);
        if (!m_workers.JobQueued(m_queue.size(), [this] { WorkerLoop(); })) {
            m_queue.pop_back();
            return false;
        }
    }
    m_queueWake.notify_one();
    return true;
}

void CPipeServer::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        m_queueWake.wait(lock, [this] { return m_poolStopping || !m_queue.empty(); });
        // Only reached with an empty queue when the pool is stopping, so queued connections are
        // still served.
        if (m_queue.empty()) {
            return;
        }
        const int fd = m_queue.front();
        m_queue.pop_front();
        m_workers.Busy();
        lock.unlock();
        {
            // The inner scope ends the connection before the lock is taken again.
            CPipe pipe(fd);
            PipeWork(pipe);
        }
        lock.lock();
        m_workers.Idle();
    }
}

// A reply is attempted on every path, including failed reads and refused requests, so the sender
// learns why instead of waiting for its timeout.
void CPipeServer::PipeWork(CPipe& pipe)
{
    int32_t result = kServeHandled;
    CPipeStream request;
    CPipeMessageBase* message = nullptr;
    if (!pipe.ReadData(request, m_requestTimeoutMs)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1: no request read").arg(Q(m_name)));
        result = kServeReadFailed;
    } else {
        const HResult hr = CreatePipeMessageFromStream(&request, &message);
        if (Failed(hr)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1: undecodable request of %2 bytes (%3)")
                                          .arg(Q(m_name))
                                          .arg(request.GetSize())
                                          .arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0')));
            result = kServeDecodeFailed;
        } else if (!IsValidPipeName(message->GetFrom())) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1: request %2 with invalid From \"%3\" refused")
                                          .arg(Q(m_name))
                                          .arg(message->GetMessageId())
                                          .arg(Q(message->GetFrom())));
            // Uses the same code as an undecodable request, so only the log tells the two apart.
            result = kServeDecodeFailed;
        }
    }
    if (message != nullptr && result == kServeHandled) {
        // Held during the call, so handlers run one at a time however many workers there are, and
        // a slow one holds up the others.
        std::lock_guard<std::recursive_mutex> lock(m_handlerLock);
        if (m_handler != nullptr) {
            // The message is released below; a handler that wants to keep it needs its own
            // reference.
            m_handler->OnPipeMessage(message);
        } else {
            result = kServeNoHandler;
        }
    }
    if (message != nullptr) {
        message->Release();
    }
    CPipeMessage reply(kMsgResult);
    reply.Result = static_cast<uint32_t>(result);
    CPipeStream frame;
    // Without a limit, a client that never reads its reply could hold this worker indefinitely.
    SetSendTimeout(pipe.Handle(), kWriteTimeoutMs);
    if (!Failed(reply.Marshal(frame))) {
        pipe.WriteData(frame);
    }
}

} // namespace qzpipe
