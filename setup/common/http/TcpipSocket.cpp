/*
 * Opens, connects and drives IPv4 TCP sockets in two ways: one lets the kernel block under socket
 * time-outs, the other polls a non-blocking descriptor. Connecting resolves the name if one is
 * given, creates a descriptor if there is none, and only then sets the connected flag that the
 * send and receive calls insist on. The connected and abort flags are atomic because another
 * thread may abort, and the waiting and transfer loops test the abort flag between steps. Close
 * leaves the abort flag set, so Create must run before the object can resolve a name again.
 */
#include "common/http/TcpipSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace setup {
namespace {

// Upper limit of one poll call. Longer waits are cut into such steps because poll itself does not
// notice the abort flag; a larger value would delay the answer to Abort.
constexpr int kStepMs = 3000;

// The steady clock keeps a change of the system time from stretching or cutting a wait. Only
// differences of two readings mean anything.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Splits milliseconds into the two fields the options take: 2500 becomes 2 s and 500000 us. A
// value of 0 means no time-out at all to the kernel.
void SetSocketTimeouts(int fd, int timeoutMs)
{
    struct timeval tv = {};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

} // namespace

CTcpipSocket::~CTcpipSocket()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

HRESULT CTcpipSocket::Resolve(const char* host)
{
    if (m_abort.load()) {
        return com::E_ABORT;
    }
    if (host == nullptr || host[0] == '\0') {
        return com::E_INVALIDARG;
    }
    m_host = host;
    m_dotted.clear();
    struct in_addr dotted = {};
    // A numeric address needs no lookup. m_dotted stays empty on this path, which is what makes
    // GetAddress return null for it.
    if (::inet_pton(AF_INET, host, &dotted) == 1) {
        m_address = dotted.s_addr;
        return com::S_OK;
    }
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    // The lookup blocks and does not see an Abort until it returns. Only the first address found
    // is kept; later ones are not tried when connecting fails.
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return com::E_FAIL;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    m_address = in->sin_addr.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    m_dotted = text;
    ::freeaddrinfo(found);
    return com::S_OK;
}

void CTcpipSocket::Close()
{
    m_connected.store(false);
    // Stays set after the close: Resolve answers E_ABORT until MakeSocket clears the flag.
    m_abort.store(true);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

const char* CTcpipSocket::GetAddress(uint32_t* address) const
{
    if (address != nullptr) {
        *address = m_address;
    }
    // The text belongs to m_dotted, so the pointer holds only until the next Resolve or the end of
    // the object.
    return m_dotted.empty() ? nullptr : m_dotted.c_str();
}

// Replaces a descriptor that is still open and resets both flags, so an Abort raised before this
// call does not carry over to the new socket.
HRESULT CTcpipSocket::MakeSocket()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_connected.store(false);
    m_abort.store(false);
    // Close-on-exec keeps the connection from being inherited by programs this process starts.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return com::E_FAIL;
    }
    // Small writes such as a request header go out at once instead of being held back to be joined
    // with later ones.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return com::S_OK;
}

HRESULT CTcpipSocket::StartConnect(int port)
{
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = m_address;
    // A non-blocking socket normally answers EINPROGRESS here: the handshake goes on in the
    // kernel, and the caller has to wait for its result.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS &&
        errno != EWOULDBLOCK) {
        return com::E_FAIL;
    }
    return com::S_OK;
}

// ---------------------------------------------------------------- blocking

HRESULT CTcpipSocketSync::Create()
{
    if (MakeSocket() != com::S_OK) {
        return com::E_FAIL;
    }
    // A default until Connect puts the caller's time-out in its place.
    SetSocketTimeouts(m_fd, 10000);
    return com::S_OK;
}

HRESULT CTcpipSocketSync::Connect(int port, int timeoutMs, const char* host)
{
    // A null host connects to the address an earlier Resolve left in m_address.
    if (host != nullptr) {
        const HRESULT resolved = Resolve(host);
        if (resolved != com::S_OK) {
            return resolved;
        }
    }
    if (m_fd < 0) {
        const HRESULT created = Create();
        if (created != com::S_OK) {
            return created;
        }
    }
    if (m_abort.load()) {
        return com::E_ABORT;
    }
    SetTimeouts(timeoutMs);
    if (StartConnect(port) != com::S_OK) {
        return com::E_FAIL;
    }
    m_connected.store(true);
    return com::S_OK;
}

HRESULT CTcpipSocketSync::SetTimeouts(int timeoutMs)
{
    if (m_fd < 0) {
        return com::E_FAIL;
    }
    // A negative time-out becomes 0, which lets the socket wait without limit.
    SetSocketTimeouts(m_fd, timeoutMs > 0 ? timeoutMs : 0);
    return com::S_OK;
}

int CTcpipSocketSync::SendOnce(const char* bytes, int count, int)
{
    if (m_fd < 0 || !m_connected.load() || count <= 0) {
        return 0;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // end the process. Errors and time-outs both come back as 0.
    const ssize_t n = ::send(m_fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    return n > 0 ? static_cast<int>(n) : 0;
}

int CTcpipSocketSync::ReceiveOnce(char* buffer, int count, int)
{
    if (m_fd < 0 || !m_connected.load() || count <= 0) {
        return 0;
    }
    const ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(count), 0);
    return n > 0 ? static_cast<int>(n) : 0;
}

// Collects up to count bytes and returns what came before the time-out or the peer's close: 60 of
// 100 bytes and then a close gives 60. An abort returns 0 even when bytes are already in the
// buffer.
int CTcpipSocketSync::ReceiveAll(char* buffer, int count, int timeoutMs)
{
    int got = 0;
    int64_t spent = 0;
    while (got < count) {
        if (m_abort.load()) {
            return 0;
        }
        const int64_t start = NowMs();
        const int n = ReceiveOnce(buffer + got, count - got, timeoutMs);
        spent += NowMs() - start;
        got += n;
        // A peer that closed answers at once with nothing: without this the
        // loop would spin until the time-out.
        if (n == 0 && (spent >= timeoutMs || m_fd < 0)) {
            break;
        }
        if (n == 0) {
            char probe = 0;
            // The peek takes no data and does not wait. It yields 0 only when the peer has closed;
            // an idle connection yields -1 and the loop goes on.
            if (::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                break;
            }
        }
        if (spent >= timeoutMs) {
            break;
        }
    }
    return got;
}

// All or nothing: the result is count or 0, so a caller cannot tell from a 0 how much the peer
// already has.
int CTcpipSocketSync::SendAll(const char* bytes, int count, int timeoutMs)
{
    int sent = 0;
    int64_t spent = 0;
    while (sent < count) {
        if (m_abort.load()) {
            return 0;
        }
        const int64_t start = NowMs();
        const int n = SendOnce(bytes + sent, count - sent, timeoutMs);
        spent += NowMs() - start;
        sent += n;
        if (sent < count && (spent >= timeoutMs || (n == 0 && !m_connected.load()))) {
            return 0;
        }
        // A send that hit the socket's time-out leaves EAGAIN and is tried again while time
        // remains; other errors end the call.
        if (n == 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return 0;
        }
    }
    return sent;
}

// ---------------------------------------------------------------- non-blocking

HRESULT CTcpipSocketAsync::Create()
{
    if (MakeSocket() != com::S_OK) {
        return com::E_FAIL;
    }
    // The present flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return com::E_FAIL;
    }
    return com::S_OK;
}

HRESULT CTcpipSocketAsync::Connect(int port, int timeoutMs, const char* host)
{
    if (host != nullptr) {
        const HRESULT resolved = Resolve(host);
        if (resolved != com::S_OK) {
            return resolved;
        }
    }
    if (m_fd < 0) {
        const HRESULT created = Create();
        if (created != com::S_OK) {
            return created;
        }
    }
    if (m_abort.load()) {
        return com::E_ABORT;
    }
    if (StartConnect(port) != com::S_OK) {
        return com::E_FAIL;
    }
    const int64_t start = NowMs();
    while (!m_abort.load()) {
        int step = kStepMs;
        if (timeoutMs >= 0) {
            const int64_t left = timeoutMs - (NowMs() - start);
            if (left <= 0) {
                return RPC_E_TIMEOUT;
            }
            // With a time-out of 5000 the first step is 3000; after 3200 ms have passed the next
            // is 1800, so the last poll does not overrun the limit.
            step = static_cast<int>(std::min<int64_t>(left, kStepMs));
        }
        struct pollfd p = {m_fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, step);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return com::E_FAIL;
        }
        if (ready == 0) {
            continue;
        }
        // A finished connect makes the socket writable whether it worked or not; SO_ERROR holds
        // the actual outcome.
        int error = 0;
        socklen_t length = sizeof error;
        if ((p.revents & (POLLERR | POLLHUP)) != 0 ||
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return com::E_FAIL;
        }
        m_connected.store(true);
        return com::S_OK;
    }
    return com::E_ABORT;
}

int CTcpipSocketAsync::WaitFor(short events, int timeoutMs)
{
    const int64_t start = NowMs();
    while (!m_abort.load()) {
        int step = kStepMs;
        if (timeoutMs >= 0) {
            const int64_t left = timeoutMs - (NowMs() - start);
            if (left <= 0) {
                return 0;
            }
            step = static_cast<int>(std::min<int64_t>(left, kStepMs));
        }
        struct pollfd p = {m_fd, events, 0};
        const int ready = ::poll(&p, 1, step);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (ready == 0) {
            continue;
        }
        // Tested before any error bits: data that arrives together with a hang-up is still
        // reported as ready and can be read.
        if ((p.revents & events) != 0) {
            return 1;
        }
        return -1;
    }
    return 0;
}

int CTcpipSocketAsync::SendOnce(const char* bytes, int count, int timeoutMs)
{
    if (m_fd < 0 || !m_connected.load() || count <= 0) {
        return 0;
    }
    if (WaitFor(POLLOUT, timeoutMs) != 1 || m_abort.load()) {
        return 0;
    }
    const ssize_t n = ::send(m_fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    return n > 0 ? static_cast<int>(n) : 0;
}

int CTcpipSocketAsync::ReceiveOnce(char* buffer, int count, int timeoutMs)
{
    if (m_fd < 0 || !m_connected.load() || count <= 0) {
        return 0;
    }
    if (WaitFor(POLLIN, timeoutMs) != 1 || m_abort.load()) {
        return 0;
    }
    // A closed peer also counts as readable, and recv then returns 0, which ends ReceiveAll.
    const ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(count), 0);
    return n > 0 ? static_cast<int>(n) : 0;
}

// The time-out applies to each piece anew, not to the whole: four pieces with 1000 ms may take
// almost 4 s. Bytes received before a time-out are returned, but an abort gives 0.
int CTcpipSocketAsync::ReceiveAll(char* buffer, int count, int timeoutMs)
{
    int got = 0;
    while (got < count) {
        if (m_abort.load()) {
            return 0;
        }
        const int n = ReceiveOnce(buffer + got, count - got, timeoutMs);
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

// Returns count or 0 like the blocking variant, but each piece gets the full time-out again.
int CTcpipSocketAsync::SendAll(const char* bytes, int count, int timeoutMs)
{
    int sent = 0;
    while (sent < count) {
        if (m_abort.load()) {
            return 0;
        }
        const int n = SendOnce(bytes + sent, count - sent, timeoutMs);
        if (n == 0) {
            return 0;
        }
        sent += n;
    }
    return sent;
}

} // namespace setup
