#include "net/UdpTransport.h"

#include "log/TaskLog.h"
#include "task/MainApp.h"
#include "transport/PeerSvc.h"

#include <ace/INET_Addr.h>
#include <ace/Reactor.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <vector>

namespace QZ {
namespace Net {

namespace {

std::mutex g_registryLock;
std::vector<UdpSocket*> g_registry;

// One reactor thread delivers every datagram, and receivers use the bytes
// only during the call.
uint8_t g_recvBuffer[2048];

// Destroys a purged socket on the reactor thread, after any receive of its
// that was under way has returned. One per socket: when the reactor goes
// before the timer is due (the input thread stopped), its timer queue hands
// the pending reaper back through handle_close, which must still destroy
// the socket.
class SocketReaper : public ACE_Event_Handler
{
public:
    explicit SocketReaper(UdpSocket* socket) : socket_(socket) {}
    ~SocketReaper() override { delete socket_; }
    int handle_timeout(const ACE_Time_Value&, const void*) override
    {
        delete this;
        return 0;
    }
    int handle_close(ACE_HANDLE, ACE_Reactor_Mask) override
    {
        delete this;
        return 0;
    }

private:
    UdpSocket* socket_;
};

ACE_Reactor* Reactor()
{
    return InputTaskReactor(TMainApp::instance().input_task());
}

} // namespace

NetEndpoint NetEndpoint::Make(const char* ip, uint16_t port)
{
    NetEndpoint e;
    if (ip != nullptr) {
        std::strncpy(e.ip, ip, sizeof(e.ip) - 1);
    }
    e.port = port;
    return e;
}

bool NetEndpoint::operator==(const NetEndpoint& other) const
{
    return std::strncmp(ip, other.ip, sizeof(ip)) == 0 && port == other.port;
}

// ------------------------------------------------------------ TransportBase

TransportBase::TransportBase(const NetEndpoint& local, const NetEndpoint& remote)
    : local_(local), remote_(remote)
{
}

void TransportBase::SetState(TransportState state)
{
    state_ = state;
    NotifyState();
}

// ------------------------------------------------------------ UdpSocket

Datagram ReadDatagram(const uint8_t* buffer, size_t capacity, long received, uint32_t address, uint16_t port)
{
    Datagram d;
    d.data = buffer;
    // A count past the buffer would send readers beyond it.
    if (buffer == nullptr || received < 0 || static_cast<unsigned long>(received) > capacity ||
        received > static_cast<long>(INT32_MAX)) {
        return d;
    }
    d.length = static_cast<int>(received);
    d.address = address;
    d.port = port;
    return d;
}

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket()
{
    Close();
}

ACE_HANDLE UdpSocket::get_handle() const
{
    return dgram_.get_handle();
}

uint16_t UdpSocket::bound_port() const
{
    ACE_INET_Addr addr;
    if (dgram_.get_local_addr(addr) != 0) {
        return 0;
    }
    return addr.get_port_number();
}

bool UdpSocket::Bind(const char* ip, uint16_t port)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    imora::LogDebug("udp socket bind %s:%d\n", ip != nullptr ? ip : "", port);
    if (bound_) {
        imora::LogDebug("socket has binded\n");
        return false;
    }
    ACE_INET_Addr addr;
    if (ip == nullptr || addr.set(port, ip, 1, AF_INET) != 0) {
        return false;
    }
    bound_ = dgram_.open(addr, AF_INET, 0, 0) == 0;
    if (!bound_) {
        return false;
    }
    ACE_Reactor* reactor = Reactor();
    if (reactor == nullptr || reactor->register_handler(this, ACE_Event_Handler::READ_MASK) != 0) {
        // Nothing would ever read it.
        imora::LogError("udp socket : no reactor to read it\n");
        dgram_.close();
        bound_ = false;
        return false;
    }
    this->reactor(reactor);
    local_ = NetEndpoint::Make(ip, port);
    return true;
}

void UdpSocket::StopReading()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (bound_ && reactor() != nullptr) {
        reactor()->remove_handler(this, ACE_Event_Handler::READ_MASK | ACE_Event_Handler::DONT_CALL);
    }
    // The socket may outlive the reactor now (destroyed as the reactor goes).
    reactor(nullptr);
}

void UdpSocket::Close()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    imora::LogDebug("socket close\n");
    if (!bound_) {
        return;
    }
    if (reactor() != nullptr) {
        reactor()->remove_handler(this, ACE_Event_Handler::READ_MASK | ACE_Event_Handler::DONT_CALL);
    }
    dgram_.close();
    bound_ = false;
}

int UdpSocket::SendTo(const uint8_t* data, int length, uint32_t address, uint16_t port)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!bound_ || data == nullptr || length < 0) {
        return -1;
    }
    ACE_INET_Addr to(port, address);
    return static_cast<int>(dgram_.send(data, static_cast<size_t>(length), to));
}

int UdpSocket::handle_input(ACE_HANDLE)
{
    ACE_INET_Addr from;
    const ssize_t n = dgram_.recv(g_recvBuffer, sizeof(g_recvBuffer), from);
    const Datagram d = n < 0 ? ReadDatagram(g_recvBuffer, sizeof(g_recvBuffer), -1, 0, 0)
                             : ReadDatagram(g_recvBuffer, sizeof(g_recvBuffer), static_cast<long>(n),
                                            from.get_ip_address(), from.get_port_number());
    SignalDatagram.emit(this, d.data, d.length, d.address, d.port);
    return 0;
}

// ------------------------------------------------------------ registry

UdpSocket* FindSocket(const NetEndpoint& local)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    for (UdpSocket* s : g_registry) {
        if (s->local() == local) {
            return s;
        }
    }
    return nullptr;
}

void AddSocket(UdpSocket* socket)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    socket->AddRef();
    g_registry.push_back(socket);
}

void PurgeIdleSocket()
{
    UdpSocket* idle = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        for (auto it = g_registry.begin(); it != g_registry.end(); ++it) {
            if ((*it)->ref_count() == 1) {
                idle = *it;
                g_registry.erase(it);
                break;
            }
        }
    }
    if (idle == nullptr) {
        return;
    }
    ACE_Reactor* reactor = idle->reactor();
    // The reaper closes the descriptor on the reactor thread, after a read
    // that may be running on it now: closed here, its number could go to a
    // new socket in the middle of that read.
    idle->StopReading();
    auto* reaper = new SocketReaper(idle);
    if (reactor == nullptr || reactor->schedule_timer(reaper, nullptr, ACE_Time_Value::zero) == -1) {
        delete reaper;
    }
}

size_t RegisteredSocketCount()
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    return g_registry.size();
}

// ------------------------------------------------------------ UdpTransport

UdpTransport::UdpTransport(const NetEndpoint& local, const NetEndpoint& remote) : TransportBase(local, remote)
{
    in_addr parsed{};
    remoteAddress_ = inet_pton(AF_INET, remote.ip, &parsed) == 1 ? ntohl(parsed.s_addr) : 0xFFFFFFFFu;
    remotePort_ = remote.port;
}

UdpTransport::~UdpTransport()
{
    Close();
}

bool UdpTransport::Open()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_ == TransportState::Opened) {
        return true;
    }
    if (state_ != TransportState::Idle) {
        return false;
    }
    SetState(TransportState::Opening);
    UdpSocket* socket = FindSocket(local_);
    if (socket != nullptr) {
        socket->AddRef();
    } else {
        socket = new UdpSocket();
        if (!socket->Bind(local_.ip, local_.port)) {
            imora::LogError("bind socket to %s:%d error\n", local_.ip, local_.port);
            delete socket;
            SetState(TransportState::Closed);
            return false;
        }
        AddSocket(socket);
    }
    socket_ = socket;
    socket_->SignalDatagram.connect(this, &UdpTransport::OnDatagram);
    SetState(TransportState::Opened);
    return true;
}

void UdpTransport::Close()
{
    UdpSocket* socket = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (state_ != TransportState::Opening && state_ != TransportState::Opened) {
            return;
        }
        SetState(TransportState::Closing);
        socket = socket_;
        socket_ = nullptr;
    }
    // Outside the lock: the disconnect waits out a datagram being handed on,
    // and its receiver may send through this transport (which takes the
    // lock) or hold a lock of its own that an opener takes before ours.
    if (socket != nullptr) {
        socket->SignalDatagram.disconnect(this);
        socket->Release();
        PurgeIdleSocket();
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    SetState(TransportState::Closed);
}

int UdpTransport::Send(const uint8_t* data, int length)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_ != TransportState::Opened || socket_ == nullptr) {
        return -1;
    }
    return socket_->SendTo(data, length, remoteAddress_, remotePort_);
}

void UdpTransport::OnDatagram(UdpSocket*, const uint8_t* data, int length, uint32_t address, uint16_t port)
{
    if (IsFromRemote(address, port)) {
        NotifyData(data, length);
    }
}

// ------------------------------------------------------------ manager

TransportManager& TransportManager::Instance()
{
    static TransportManager manager;
    return manager;
}

UdpTransport* TransportManager::CreateTransport(const NetEndpoint& local, const NetEndpoint& remote)
{
    return new UdpTransport(local, remote);
}

void TransportManager::ReleaseTransport(ITransport* transport)
{
    if (auto* base = dynamic_cast<TransportBase*>(transport)) {
        base->Release();
    }
}

} // namespace Net
} // namespace QZ
