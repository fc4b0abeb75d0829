#include "transport/PeerSocks5.h"

#include "log/TaskLog.h"

#include <ace/ACE.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/Time_Value.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>

namespace {

bool WouldBlock(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

} // namespace

void PeerSocks5::configure(const char* user, const char* password, uint32_t address, uint16_t port)
{
    if (address == 0 || port == 0) {
        enabled_ = false;
        return;
    }
    user_ = user != nullptr ? user : "";
    password_ = password != nullptr ? password : "";
    targetAddress_ = address;
    targetPort_ = port;
    enabled_ = true;
}

bool PeerSocks5::send_all(ACE_HANDLE handle, const void* data, size_t size)
{
    const ACE_Time_Value limit(1);
    size_t sent = 0;
    const ssize_t n = ACE::send_n(handle, data, size, MSG_NOSIGNAL, &limit, &sent);
    return n >= 0 && sent == size;
}

bool PeerSocks5::start(ACE_HANDLE handle)
{
    const uint8_t method = user_.empty() ? 0x00 : 0x02;
    const uint8_t greeting[3] = {0x05, 0x01, method};
    step_ = Step::Method;
    have_ = 0;
    if (!send_all(handle, greeting, sizeof(greeting))) {
        imora::LogError("proxy handshake failed : send\n");
        return false;
    }
    return true;
}

// How many bytes the current step waits for in total.
size_t PeerSocks5::need() const
{
    switch (step_) {
    case Step::Method:
    case Step::Auth:
        return 2;
    case Step::Reply: { // VER REP RSV ATYP ADDR PORT
        if (have_ < 5) {
            return 5;
        }
        switch (buf_[3]) {
        case 0x01:
            return 4 + 4 + 2;
        case 0x03:
            return 4 + 1 + static_cast<size_t>(buf_[4]) + 2;
        case 0x04:
            return 4 + 16 + 2;
        default:
            return 5;
        }
    }
    default:
        return 0;
    }
}

PeerSocks5::Result PeerSocks5::on_input(ACE_HANDLE handle)
{
    for (;;) {
        const size_t wanted = need();
        if (wanted == 0) {
            return done() ? Result::Done : Result::Pending;
        }
        if (have_ < wanted) {
            const ssize_t n = ACE_OS::recv(handle, reinterpret_cast<char*>(buf_ + have_), wanted - have_, 0);
            if (n == 0) {
                imora::LogError("proxy handshake failed : closed by proxy\n");
                return Result::Failed;
            }
            if (n < 0) {
                const int error = errno;
                if (WouldBlock(error)) {
                    return Result::Pending;
                }
                imora::LogError("proxy handshake failed : recv %d\n", error);
                return Result::Failed;
            }
            have_ += static_cast<size_t>(n);
            continue;
        }
        if (step_ == Step::Reply && buf_[3] != 0x01 && buf_[3] != 0x03 && buf_[3] != 0x04) {
            imora::LogError("proxy handshake failed : reply %02x %02x\n", buf_[0], buf_[1]);
            return Result::Failed;
        }
        if (!advance(handle)) {
            return Result::Failed;
        }
        if (done()) {
            return Result::Done;
        }
    }
}

bool PeerSocks5::advance(ACE_HANDLE handle)
{
    switch (step_) {
    case Step::Method: {
        const bool offeredAuth = !user_.empty();
        if (buf_[0] != 0x05 || !(buf_[1] == 0x00 || (buf_[1] == 0x02 && offeredAuth))) {
            imora::LogError("proxy handshake failed : method %02x %02x\n", buf_[0], buf_[1]);
            return false;
        }
        have_ = 0;
        if (buf_[1] == 0x02) {
            if (user_.size() > 255 || password_.size() > 255) {
                imora::LogError("proxy handshake failed : user name or password too long\n");
                return false;
            }
            std::string auth;
            auth.push_back(0x01);
            auth.push_back(static_cast<char>(user_.size()));
            auth += user_;
            auth.push_back(static_cast<char>(password_.size()));
            auth += password_;
            step_ = Step::Auth;
            if (!send_all(handle, auth.data(), auth.size())) {
                imora::LogError("proxy handshake failed : send\n");
                return false;
            }
            return true;
        }
        break;
    }
    case Step::Auth:
        if (buf_[0] != 0x01 || buf_[1] != 0x00) {
            imora::LogError("proxy handshake failed : auth %02x %02x\n", buf_[0], buf_[1]);
            return false;
        }
        have_ = 0;
        break;
    case Step::Reply:
        if (buf_[0] != 0x05 || buf_[1] != 0x00) {
            imora::LogError("proxy handshake failed : reply %02x %02x\n", buf_[0], buf_[1]);
            return false;
        }
        step_ = Step::Done;
        have_ = 0;
        return true;
    default:
        return false;
    }
    // Method (no auth) or auth accepted: ask for the server.
    uint8_t request[10] = {0x05, 0x01, 0x00, 0x01};
    const uint32_t address = htonl(targetAddress_);
    const uint16_t port = htons(targetPort_);
    std::memcpy(request + 4, &address, 4);
    std::memcpy(request + 8, &port, 2);
    step_ = Step::Reply;
    if (!send_all(handle, request, sizeof(request))) {
        imora::LogError("proxy handshake failed : send\n");
        return false;
    }
    return true;
}
