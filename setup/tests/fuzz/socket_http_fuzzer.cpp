// The installer's own HTTP client against a loopback server that answers
// with the input: the status line, the headers (length, chunked, dates,
// redirects, cookies) and a chunked body as a server may send them. Every
// answer ends in a result or a refusal, within the request's time-out.
#include "common/http/SocketHttp.h"

#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace setup;

namespace {

// Static in the entry point, so one listening socket and one port serve each input of the process;
// there is no destructor, and the descriptor lasts until the process ends.
struct Listener
{
    int fd = -1;
    uint16_t port = 0;
    Listener()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            ::unsetenv(name);
        }
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero here, which lets the system pick a free one; getsockname then writes
        // it back into addr for port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            std::abort();
        }
        port = ntohs(addr.sin_port);
    }
};

void Answer(int listener, const uint8_t* data, size_t size)
{
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) {
        return;
    }
    // The request's head, then the answer and the end of the stream.
    char request[4096];
    std::string head;
    // The blank line may arrive split over two reads, so the search runs over all bytes gathered
    // so far and not over the last read.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(peer, request, sizeof(request), 0);
        if (n <= 0) {
            break;
        }
        head.append(request, size_t(n));
    }
    size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL: a client that refuses the answer and hangs up early gives an error here
        // instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += size_t(n);
    }
    ::shutdown(peer, SHUT_WR);
    // Closing a socket with unread bytes resets the connection and can cost the client the end of
    // the answer, so the rest is drained until the client closes.
    while (::recv(peer, request, sizeof(request), 0) > 0) {
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    std::thread server(Answer, listener.fd, data, size);
    {
        CSocketHttp http(CSocketHttp::SocketKind::Blocking);
        http.SetTimeout(2000);
        http.SetCookieStore(true);
        if (http.Open(QStringLiteral("http://127.0.0.1:%1/file").arg(listener.port)) == 0 &&
            http.SendGet(true) == 0) {
            QString value;
            int count = 0;
            http.GetHeaderValue("Content-Type", &value, &count);
            int64_t modified = 0;
            http.GetLastModified(&modified);
            if (http.IsRedirect()) {
                http.GetLocation(&value);
            }
            char buffer[512];
            if (http.IsChunked()) {
                for (int chunk = 0; chunk < 64; ++chunk) {
                    int left = http.ReadChunkSize();
                    if (left <= 0) {
                        break;
                    }
                    // A chunk larger than the buffer is taken in pieces: 1300 bytes come as at
                    // most 512, 512 and 276.
                    while (left > 0) {
                        const int n = http.Receive(buffer, std::min<int>(left, int(sizeof(buffer))));
                        if (n <= 0) {
                            break;
                        }
                        left -= n;
                    }
                    if (left > 0) {
                        break;
                    }
                }
            } else {
                for (int reads = 0; reads < 64 && http.Receive(buffer, int(sizeof(buffer))) > 0; ++reads) {
                }
            }
        }
        // Has to come before the join: the last loop in Answer waits for the client's end of the
        // stream.
        http.Close();
    }
    server.join();
    return 0;
}
