#pragma once

#include "base/RefObject.h"
#include "base/sigslot.h"

#include <ace/Event_Handler.h>
#include <ace/SOCK_Dgram.h>
#include <cstdint>
#include <mutex>

namespace QZ {
namespace Net {

struct NetEndpoint
{
    char ip[20] = {};
    uint16_t port = 0;

    static NetEndpoint Make(const char* ip, uint16_t port);
    bool operator==(const NetEndpoint& other) const;
};

enum class TransportState : int32_t
{
    Idle = 0,
    Opening = 1,
    Opened = 2,
    Closing = 3,
    Closed = 4,
};

// A transport between one local and one remote UDP endpoint.
class ITransport
{
public:
    virtual ~ITransport() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual int Send(const uint8_t* data, int length) = 0;
    virtual bool QueryCapability() = 0;
    virtual TransportState GetState() = 0;

    sigslot::signal<ITransport*, TransportState> SignalState;
    // The bytes are valid only during the call; a length of 0 or less is a
    // receive error.
    sigslot::signal<ITransport*, const uint8_t*, int> SignalData;
};

class TransportBase : public ITransport, public RefObject
{
public:
    TransportBase(const NetEndpoint& local, const NetEndpoint& remote);

    bool Open() override { return false; }
    void Close() override {}
    int Send(const uint8_t*, int) override { return -1; }
    bool QueryCapability() override { return false; }
    TransportState GetState() override { return state_; }

    virtual const NetEndpoint* GetLocalEndpoint() { return &local_; }
    virtual const NetEndpoint* GetRemoteEndpoint() { return &remote_; }
    virtual void NotifyState() { SignalState.emit(this, state_); }
    virtual void NotifyData(const uint8_t* data, int length) { SignalData.emit(this, data, length); }

protected:
    void SetState(TransportState state);

    TransportState state_ = TransportState::Idle;
    NetEndpoint local_;
    NetEndpoint remote_;
};

// One receive as handed on: its bytes and count (-1 for a refusal: a failed
// receive, or a count past the buffer), the sender's address (host order)
// and port (0 on a refusal).
struct Datagram
{
    const uint8_t* data = nullptr;
    int length = -1;
    uint32_t address = 0;
    uint16_t port = 0;
};

// received is the receive's count (negative when it failed) into a buffer of
// capacity bytes.
Datagram ReadDatagram(const uint8_t* buffer, size_t capacity, long received, uint32_t address, uint16_t port);

// One bound UDP socket on the input task's reactor, shared by every
// transport on its local endpoint. Only the registry destroys it.
// Threads: handle_input (and SignalDatagram) on the reactor thread; Bind,
// Close and SendTo on any thread under the socket's lock.
class UdpSocket : public ACE_Event_Handler, public RefObject
{
public:
    UdpSocket();
    ~UdpSocket() override;

    bool AllowSelfDelete() override { return false; }

    bool Bind(const char* ip, uint16_t port);
    // No input is read any more; the descriptor stays open until Close.
    void StopReading();
    void Close();
    int SendTo(const uint8_t* data, int length, uint32_t address, uint16_t port);

    ACE_HANDLE get_handle() const override;
    int handle_input(ACE_HANDLE fd) override;
    int handle_timeout(const ACE_Time_Value&, const void*) override { return 0; }
    int handle_close(ACE_HANDLE, ACE_Reactor_Mask) override { return 0; }

    const NetEndpoint& local() const { return local_; }
    bool bound() const { return bound_; }
    // The port the system gave (differs from local().port when that was 0).
    uint16_t bound_port() const;

    // socket, bytes, length (-1 for a failed receive), sender address
    // (host order), sender port.
    sigslot::signal<UdpSocket*, const uint8_t*, int, uint32_t, uint16_t> SignalDatagram;

private:
    std::recursive_mutex lock_;
    NetEndpoint local_;
    ACE_SOCK_Dgram dgram_;
    bool bound_ = false;
};

class UdpTransport : public TransportBase, public sigslot::has_slots
{
public:
    UdpTransport(const NetEndpoint& local, const NetEndpoint& remote);
    ~UdpTransport() override;

    bool Open() override;
    void Close() override;
    int Send(const uint8_t* data, int length) override;
    bool QueryCapability() override { return false; }

    UdpSocket* socket() const { return socket_; }
    // Whether a datagram from this sender is this transport's.
    bool IsFromRemote(uint32_t address, uint16_t port) const
    {
        return address == remoteAddress_ && port == remotePort_;
    }

private:
    void OnDatagram(UdpSocket* socket, const uint8_t* data, int length, uint32_t address, uint16_t port);

    UdpSocket* socket_ = nullptr;
    uint32_t remoteAddress_ = 0xFFFFFFFFu;
    uint16_t remotePort_ = 0;
    std::recursive_mutex lock_;
};

// Socket registry (process-wide).
UdpSocket* FindSocket(const NetEndpoint& local);
void AddSocket(UdpSocket* socket);
void PurgeIdleSocket();
size_t RegisteredSocketCount();

class TransportManager
{
public:
    static TransportManager& Instance();
    // A new transport in state Idle with one reference, owned by the caller.
    UdpTransport* CreateTransport(const NetEndpoint& local, const NetEndpoint& remote);
    void ReleaseTransport(ITransport* transport);
};

} // namespace Net
} // namespace QZ
