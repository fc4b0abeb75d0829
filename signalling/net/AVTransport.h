#pragma once

#include "base/sigslot.h"
#include "net/UdpTransport.h"

#include <ace/Event_Handler.h>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QZ {
namespace Net {

struct AVServer
{
    std::vector<uint16_t> ports; // only the first is used
    uint32_t ip = 0;             // host order
};

struct AVConfig
{
    std::vector<AVServer> servers;
    uint64_t senderId = 0;
    uint32_t mediaTag = 0;
    uint64_t roomId = 0;
    std::string loginText;
    bool videoMode = false;
};

// Client of a media relay over UDP: tries its servers in turn until one
// accepts the enter-room request, then keeps the room and moves media.
// Threads: Config, Connect, Disconnect and the sends on the caller's thread;
// timers, received datagrams and both signals on the input task's reactor
// thread. Both sides take the transport's lock; signals of the UDP
// transport are disconnected outside it.
class AVTransport : public ACE_Event_Handler, public sigslot::has_slots
{
public:
    enum Event : int32_t
    {
        Entered = 0,
        ConnectFailed = 1,
    };
    struct MediaData
    {
        uint64_t senderId = 0;
        uint32_t mediaTag = 0;
        bool marked = false;
        const uint8_t* data = nullptr;
        int length = 0;
    };
    enum : uint32_t
    {
        kConnectPeriodMs = 200,
        kKeepAliveMs = 10000,
        kTicksPerServer = 20,
        kLocalPortBase = 51000,
        kLocalPortTries = 10,
        kMaxPayloadBytes = 2021,
        kMaxDatagramBytes = 2048,
    };
    // What one received datagram says in a connection state (1 entering,
    // 2 entered): a refusal, the room entered, media (the payload points
    // into the datagram), or nothing to do.
    struct Received
    {
        enum Kind : int32_t
        {
            Refused = 0,
            EnteredRoom = 1,
            Media = 2,
            Nothing = 3,
        };
        Kind kind = Nothing;
        MediaData media;
    };
    static Received ReadDatagram(int state, const uint8_t* data, size_t size);

    AVTransport();
    ~AVTransport() override;

    virtual int Config(const AVConfig* config);
    virtual int Connect();
    virtual void Disconnect();
    virtual int SendMarkedData(const uint8_t* data, int length);
    virtual int SendPlainData(const uint8_t* data, int length);
    virtual int GetState() const { return state_; }
    virtual void OnEvent(Event event);
    virtual void OnMediaData(const uint8_t* data, int length, bool marked, uint32_t mediaTag,
                             uint64_t senderId);

    int handle_timeout(const ACE_Time_Value& now, const void* act) override;

    sigslot::signal<Event> SignalEvent;
    sigslot::signal<const MediaData&> SignalMediaData;

    // Periods and the local endpoint the attempts start from ("0.0.0.0",
    // 51000 unless set); for tests.
    static void SetTiming(uint32_t connectPeriodMs, uint32_t keepAliveMs);
    static void SetLocalBase(const char* ip, uint16_t port);

private:
    bool tryNextServer();
    void stopCurrentTry();
    void sendLoginData();
    void sendKA();
    void sendLeave();
    ITransport* openServerTransport(uint32_t ip, uint16_t port);
    void onRecvData(ITransport* transport, const uint8_t* data, int length);
    int sendMedia(uint8_t kind, const uint8_t* data, int length);
    void retire(ITransport* transport);
    void releaseRetired();
    uint32_t cmd(uint32_t video, uint32_t audio) const { return videoMode_ ? video : audio; }

    std::recursive_mutex lock_;
    ITransport* transport_ = nullptr;
    // Transports let go under the lock, disconnected and released after it.
    std::vector<ITransport*> retired_;
    int state_ = 0;
    uint64_t senderId_ = 0;
    uint32_t mediaTag_ = 0;
    uint64_t roomId_ = 0;
    std::string loginText_;
    bool videoMode_ = false;
    std::vector<AVServer> servers_;
    size_t nextServer_ = 0;
    uint32_t tickCount_ = 0;
    long connectTimer_ = -1;
    long keepAliveTimer_ = -1;
    bool configured_ = false;
};

} // namespace Net
} // namespace QZ
