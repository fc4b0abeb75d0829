#pragma once

#include "codec/PacketParser.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svctest {

// One packet the server received, header read, bytes kept for unpacking.
struct ServerPacket
{
    SPacketHead head{};
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> CopyBlock(const ACE_Message_Block* block);
void FreeBlock(ACE_Message_Block* block);

// Packs a record into the bytes of one packet, as the client's codec does.
template <class T> std::vector<uint8_t> PackBytes(const T& record, uint32_t context = 0)
{
    imora::RecordRef<T> body(record);
    SPacket packet;
    packet.body = &body;
    packet.head.context = context;
    ACE_Message_Block* block = nullptr;
    std::vector<uint8_t> out;
    if (PacketParser::Instance().Pack(packet, block) == 0 && block != nullptr) {
        out = CopyBlock(block);
    }
    packet.body = nullptr;
    FreeBlock(block);
    return out;
}

// Unpacks a received packet's body into a record of the caller's type.
bool UnpackBytes(const std::vector<uint8_t>& bytes, SPacketBodyBase& body);
template <class T> bool Unpack(const ServerPacket& packet, T& out)
{
    imora::RecordRef<T> body(out);
    return UnpackBytes(packet.bytes, body);
}

// A signalling server on 127.0.0.1 (ephemeral port) built on the client's
// codec: it frames what clients send, answers the heartbeat configuration
// request when told to, and sends arbitrary, split or malformed bytes.
// Threads: its own thread accepts and reads; every other call may come from
// any thread.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }

    // Figures of the heartbeat configuration reply; without this call the
    // server leaves the request unanswered.
    void answerHeartbeatConfig(uint16_t echo, uint16_t sendSec, uint16_t checkSec, uint16_t deadSec);

    int accepted() const { return accepted_.load(); }
    bool waitForClients(int count, int timeoutMs = 5000);
    bool waitForPackets(uint32_t cmdId, size_t count, int timeoutMs = 5000);
    // The same, counting only the packets keep takes (a record's own among
    // the connection's probes of the same id).
    bool waitForPackets(uint32_t cmdId, size_t count, const std::function<bool(const ServerPacket&)>& keep,
                        int timeoutMs = 5000);
    bool waitForClientClosed(int timeoutMs = 5000);

    std::vector<ServerPacket> packets() const;
    std::vector<ServerPacket> packets(uint32_t cmdId) const;
    size_t count(uint32_t cmdId) const;
    // Bytes received that did not form a packet (after the last complete one).
    size_t pendingBytes() const;

    // To the most recently accepted client.
    bool sendRaw(const std::vector<uint8_t>& bytes);
    template <class T> bool sendRecord(const T& record, uint32_t context = 0)
    {
        return sendRaw(PackBytes(record, context));
    }
    void closeClient();

private:
    struct Client
    {
        int fd = -1;
        std::vector<uint8_t> buffer;
        bool open = true;
    };

    void run();
    void onBytes(Client& client);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Client> clients_;
    int currentFd_ = -1;
    std::vector<ServerPacket> packets_;
    bool answer_ = false;
    uint16_t config_[4] = {0, 0, 0, 0};
    bool clientClosed_ = false;
};

} // namespace svctest
