#include "LoopbackUdp.h"

#include "LoopbackPorts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

bool OpenLoopbackUdp(uint16_t port, const char* what, int bufferBytes, int* socket, uint16_t* bound,
                     std::string* error)
{
    int fd = -1;
    const auto bindOn = [&fd, what](uint16_t candidate, std::string* why) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            const int failure = errno;
            *why = std::string(what) + ": no socket: " + std::strerror(failure);
            return failure;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(candidate);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const int failure = errno;
            *why = std::string(what) + ": cannot bind 127.0.0.1:" + std::to_string(candidate) + ": " +
                   std::strerror(failure);
            ::close(fd);
            fd = -1;
            return failure;
        }
        return 0;
    };
    if (!BindOwnPort(port, PortKeeper::Starter, bindOn, bound, error)) {
        return false;
    }
    if (bufferBytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    }
    *socket = fd;
    return true;
}

void StopLoopbackUdp(std::atomic<bool>& stop, std::thread& reader, int& socket)
{
    stop = true;
    if (reader.joinable()) {
        reader.join();
    }
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
}

} // namespace backend
