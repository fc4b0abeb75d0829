/*
 * Runs a small TCP server on the loopback address and converts between packet bytes and message
 * blocks for tests. One thread polls the listener, a wake pipe and the open clients, cuts received
 * bytes into frames and stores each as a packet. Test threads wait on the condition variable that
 * this thread signals, then read copies of the packets. Sending and closing act on the newest
 * client, and lock_ guards the state both sides share.
 */
#include "helpers/LoopbackServer.h"

#include "imora/HeartbeatRecords.h"
#include "task/mbFactory.h"
#include "testsupport/TestEnv.h"

#include <ace/Message_Block.h>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svctest {

// Joins the unread part of every block in the cont() chain, so a packet split over several blocks
// comes out as one run of bytes. A null block gives an empty vector.
std::vector<uint8_t> CopyBlock(const ACE_Message_Block* block)
{
    std::vector<uint8_t> out;
    for (const ACE_Message_Block* b = block; b != nullptr; b = b->cont()) {
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(b->rd_ptr()),
                   reinterpret_cast<const uint8_t*>(b->wr_ptr()));
    }
    return out;
}

void FreeBlock(ACE_Message_Block* block)
{
    mbFactory::instance()->free_block(block);
}

bool UnpackBytes(const std::vector<uint8_t>& bytes, SPacketBodyBase& body)
{
    // The extra byte keeps the block's size above zero for empty input. The block is declared
    // before the packet, so it outlives it.
    ACE_Message_Block block(bytes.size() + 1);
    block.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    SPacket packet;
    if (PacketParser::Instance().LoadPacket(packet, &block) != 0) {
        return false;
    }
    // The body belongs to the caller: it is marked as not owned, and the pointer is cleared again
    // before packet is destroyed.
    packet.ownsBody = 0;
    packet.body = &body;
    const int result = PacketParser::Instance().Unpack(packet);
    packet.body = nullptr;
    return result == 0;
}

LoopbackServer::LoopbackServer()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
    // running side by side don't collide.
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listenFd_, 16);
    socklen_t len = sizeof(addr);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe(wakeFds_) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
    // Started last, because run() uses the listener and the pipe at once.
    thread_ = std::thread([this]() { run(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag is set before the wake byte is written, so the woken loop sees it. If there is no
    // pipe, the loop still notices within the 200 ms poll timeout. Sockets are closed only after
    // the join, when nothing polls them any more.
    stop_ = true;
    if (wakeFds_[1] >= 0) {
        const char c = 0;
        (void)!::write(wakeFds_[1], &c, 1);
    }
    thread_.join();
    for (Client& c : clients_) {
        if (c.fd >= 0) {
            ::close(c.fd);
        }
    }
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void LoopbackServer::answerHeartbeatConfig(uint16_t echo, uint16_t sendSec, uint16_t checkSec,
                                           uint16_t deadSec)
{
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = true;
    config_[0] = echo;
    config_[1] = sendSec;
    config_[2] = checkSec;
    config_[3] = deadSec;
}

void LoopbackServer::run()
{
    while (!stop_) {
        std::vector<pollfd> fds;
        fds.push_back(pollfd{listenFd_, POLLIN, 0});
        fds.push_back(pollfd{wakeFds_[0], POLLIN, 0});
        std::vector<int> clientFds;
        {
            // The lock covers only the building of the poll list, so tests can get in while poll
            // waits. Slots 0 and 1 are the listener and the pipe; clients start at 2.
            std::lock_guard<std::mutex> guard(lock_);
            for (const Client& c : clients_) {
                if (c.open) {
                    fds.push_back(pollfd{c.fd, POLLIN, 0});
                    clientFds.push_back(c.fd);
                }
            }
        }
        if (::poll(fds.data(), fds.size(), 200) <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard<std::mutex> guard(lock_);
                Client c;
                c.fd = fd;
                clients_.push_back(c);
                // The newest connection becomes the target of sendRaw, closeClient and
                // pendingBytes, and the closed flag starts over for it.
                currentFd_ = fd;
                clientClosed_ = false;
                accepted_++;
                changed_.notify_all();
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            std::lock_guard<std::mutex> guard(lock_);
            for (Client& c : clients_) {
                if (c.fd == fds[i].fd && c.open) {
                    onBytes(c);
                }
            }
            changed_.notify_all();
        }
    }
}

// Under lock_.
void LoopbackServer::onBytes(Client& client)
{
    uint8_t buf[65536];
    const ssize_t n = ::recv(client.fd, buf, sizeof(buf), 0);
    if (n <= 0) {
        client.open = false;
        if (client.fd == currentFd_) {
            clientClosed_ = true;
        }
        return;
    }
    client.buffer.insert(client.buffer.end(), buf, buf + n);
    // One read may hold several frames or part of one. With 150 bytes buffered and a first frame
    // of 100, that frame is stored and 50 bytes stay; if the next frame is 80 long, the loop
    // returns and waits for 30 more.
    for (;;) {
        if (client.buffer.size() < 6) {
            return;
        }
        uint32_t length = 0;
        if (!PacketParser::CheckFrameStart(client.buffer.data(), length)) {
            // A broken client stream: drop it.
            client.open = false;
            ::shutdown(client.fd, SHUT_RDWR);
            return;
        }
        if (client.buffer.size() < length) {
            return;
        }
        ServerPacket packet;
        packet.bytes.assign(client.buffer.begin(), client.buffer.begin() + length);
        client.buffer.erase(client.buffer.begin(), client.buffer.begin() + length);
        ACE_Message_Block block(length + 1);
        block.copy(reinterpret_cast<const char*>(packet.bytes.data()), length);
        SPacket loaded;
        // A frame that fails to load is stored all the same, with its bytes and a default header.
        if (PacketParser::Instance().LoadPacket(loaded, &block) == 0) {
            packet.head = loaded.head;
        }
        packets_.push_back(packet);
        if (packet.head.cmd_id == 0x11000C && answer_) {
            CHBGetConfig_S2C reply;
            reply.echo = config_[0];
            reply.sendIntervalSec = config_[1];
            reply.checkIntervalSec = config_[2];
            reply.deadTimeSec = config_[3];
            const std::vector<uint8_t> bytes = PackBytes(reply);
            ::send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }
}

bool LoopbackServer::waitForClients(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                             [&]() { return accepted_.load() >= count; });
}

bool LoopbackServer::waitForPackets(uint32_t cmdId, size_t count, int timeoutMs)
{
    return waitForPackets(
        cmdId, count, [](const ServerPacket&) { return true; }, timeoutMs);
}

bool LoopbackServer::waitForPackets(uint32_t cmdId, size_t count,
                                    const std::function<bool(const ServerPacket&)>& keep, int timeoutMs)
{
    // Packets that came before the call count too. The keep check runs with lock_ held, so it must
    // not call back into the server's locking methods.
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)), [&]() {
        size_t n = 0;
        for (const ServerPacket& p : packets_) {
            n += p.head.cmd_id == cmdId && keep(p) ? 1 : 0;
        }
        return n >= count;
    });
}

bool LoopbackServer::waitForClientClosed(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                             [&]() { return clientClosed_; });
}

std::vector<ServerPacket> LoopbackServer::packets() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return packets_;
}

std::vector<ServerPacket> LoopbackServer::packets(uint32_t cmdId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ServerPacket> out;
    for (const ServerPacket& p : packets_) {
        if (p.head.cmd_id == cmdId) {
            out.push_back(p);
        }
    }
    return out;
}

size_t LoopbackServer::count(uint32_t cmdId) const
{
    return packets(cmdId).size();
}

size_t LoopbackServer::pendingBytes() const
{
    // What is left after whole frames were cut off, so a nonzero result means an unfinished frame.
    std::lock_guard<std::mutex> guard(lock_);
    for (const Client& c : clients_) {
        if (c.fd == currentFd_) {
            return c.buffer.size();
        }
    }
    return 0;
}

bool LoopbackServer::sendRaw(const std::vector<uint8_t>& bytes)
{
    int fd = -1;
    {
        // Only the descriptor is read under the lock. A send that blocks while holding it would
        // stop the server thread from reading. The number stays valid, since accepted sockets are
        // closed only in the destructor.
        std::lock_guard<std::mutex> guard(lock_);
        fd = currentFd_;
    }
    if (fd < 0) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Shuts the connection down but keeps the descriptor. The server thread then reads end of stream
// and sets the closed flag, so waitForClientClosed also succeeds after this call.
void LoopbackServer::closeClient()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (Client& c : clients_) {
        if (c.fd == currentFd_ && c.fd >= 0) {
            ::shutdown(c.fd, SHUT_RDWR);
        }
    }
}

} // namespace svctest
