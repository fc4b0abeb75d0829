#pragma once

// A blocking signalling client for tests, on the client's own codec: it
// connects to 127.0.0.1, sends records with the header values it is given
// (or raw bytes) and reads packets with a time-out. Header-only, so the
// back-end stand-in's tests use it too.

#include "codec/PacketParser.h"
#include "imora/ConnectRecords.h"
#include "task/mbFactory.h"
#include "testsupport/TestEnv.h"

#include <ace/Message_Block.h>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace svctest {

struct RawPacket
{
    SPacketHead head{};
    std::vector<uint8_t> bytes;
};

// Unpacks the body of one whole packet into a record.
template <class T> bool DecodePacket(const RawPacket& packet, T& out)
{
    ACE_Message_Block block(packet.bytes.size() + 1);
    block.copy(reinterpret_cast<const char*>(packet.bytes.data()), packet.bytes.size());
    SPacket loaded;
    if (PacketParser::Instance().LoadPacket(loaded, &block) != 0) {
        return false;
    }
    imora::RecordRef<T> body(out);
    loaded.ownsBody = 0;
    loaded.body = &body;
    const int result = PacketParser::Instance().Unpack(loaded);
    loaded.body = nullptr;
    return result == 0;
}

// The bytes of one packet carrying the record with these header values.
template <class T>
std::vector<uint8_t> EncodePacket(const T& record, uint32_t context, uint64_t src = 0, uint64_t dst = 0)
{
    imora::RecordRef<T> body(record);
    SPacket packet;
    packet.body = &body;
    packet.head.context = context;
    packet.head.src_id = src;
    packet.head.dst_id = dst;
    ACE_Message_Block* block = nullptr;
    std::vector<uint8_t> out;
    if (PacketParser::Instance().Pack(packet, block) == 0 && block != nullptr) {
        for (const ACE_Message_Block* b = block; b != nullptr; b = b->cont()) {
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(b->rd_ptr()),
                       reinterpret_cast<const uint8_t*>(b->wr_ptr()));
        }
    }
    packet.body = nullptr;
    mbFactory::instance()->free_block(block);
    return out;
}

class RawSignallingClient
{
public:
    // A receive buffer of receiveBufferBytes (0: the system's, growing)
    // keeps what a client that stops reading can hold small.
    explicit RawSignallingClient(uint16_t port, int receiveBufferBytes = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ >= 0 && receiveBufferBytes > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawSignallingClient()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawSignallingClient(const RawSignallingClient&) = delete;
    RawSignallingClient& operator=(const RawSignallingClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // For a driver of many clients that takes over the socket: the socket,
    // and the bytes read from it and not yet handed out.
    int fd() const { return fd_; }
    std::vector<uint8_t> takeBuffered() { return std::move(buffer_); }

    bool sendBytes(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return fd_ >= 0;
    }
    template <class T> bool send(const T& record, uint32_t context = 0, uint64_t dst = 0)
    {
        return sendBytes(EncodePacket(record, context, 0, dst));
    }

    // The next whole packet; false after the time-out or when the server
    // closed the connection (then closed() is true).
    bool read(RawPacket& out, int timeoutMs = 5000)
    {
        return readUntil(out, std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(testsupport::Patience(timeoutMs)));
    }

    // The same within a span the test plays (a loop's pace against a dead
    // time): as long on every build.
    bool readWithin(RawPacket& out, int quietMs)
    {
        return readUntil(out, std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(testsupport::Quiet(quietMs)));
    }

    bool readUntil(RawPacket& out, std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            if (buffer_.size() >= 6) {
                uint32_t length = 0;
                if (!PacketParser::CheckFrameStart(buffer_.data(), length)) {
                    return false;
                }
                if (buffer_.size() >= length) {
                    out.bytes.assign(buffer_.begin(), buffer_.begin() + length);
                    buffer_.erase(buffer_.begin(), buffer_.begin() + length);
                    ACE_Message_Block block(length + 1);
                    block.copy(reinterpret_cast<const char*>(out.bytes.data()), length);
                    SPacket loaded;
                    if (PacketParser::Instance().LoadPacket(loaded, &block) != 0) {
                        return false;
                    }
                    out.head = loaded.head;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0 || closed_) {
                return false;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            uint8_t chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                closed_ = true;
                return false;
            }
            buffer_.insert(buffer_.end(), chunk, chunk + n);
        }
    }

    // Reads until a packet of the command comes (others are skipped) and
    // decodes it.
    template <class T> bool expect(uint32_t cmdId, T& out, SPacketHead* head = nullptr, int timeoutMs = 5000)
    {
        RawPacket packet;
        while (read(packet, timeoutMs)) {
            if (packet.head.cmd_id == cmdId) {
                if (head != nullptr) {
                    *head = packet.head;
                }
                return DecodePacket(packet, out);
            }
            ++skipped_;
        }
        return false;
    }

    // True once the server has closed the connection.
    bool waitClosed(int timeoutMs = 5000)
    {
        RawPacket ignored;
        while (read(ignored, timeoutMs)) {
        }
        return closed_;
    }
    bool closed() const { return closed_; }
    // Packets that expect() passed over.
    size_t skipped() const { return skipped_; }

    // Connect request and login as the uid, proven by token (the member's
    // sign-in token); the login reply's result.
    int signIn(uint64_t uid, const std::string& token, uint8_t onlineState = 0)
    {
        send(CConnect_C2S());
        CConnect_S2C connect;
        if (!expect(0x110011, connect)) {
            return -1000;
        }
        CLogin_C2S login;
        login.account = std::to_wstring(uid);
        login.onlineState = onlineState;
        login.text = token;
        send(login);
        Login_S2C reply;
        if (!expect(0x110012, reply)) {
            return -1001;
        }
        return reply.result;
    }

private:
    int fd_ = -1;
    bool closed_ = false;
    size_t skipped_ = 0;
    std::vector<uint8_t> buffer_;
};

} // namespace svctest
