#include "cipher/PacketCipher.h"
#include "codec/PacketParser.h"
#include "log/TaskLog.h"
#include "task/MainApp.h"
#include "transport/CImoraSvc.h"
#include "transport/ParseTask.h"
#include "transport/PeerSvc.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <vector>

namespace {

std::mutex g_connectionsLock;
std::vector<ImoraSvcApi::IImoraSvc*> g_connections;

} // namespace

CImoraSvc::~CImoraSvc()
{
    Close(1);
}

void CImoraSvc::SetEventCallback(ImoraSvcApi::EventCallback callback, void* userData)
{
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
    userData_ = userData;
}

uint32_t CImoraSvc::state() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

TPeerSvc* CImoraSvc::acquire_peer()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (peer_ != nullptr) {
        peer_->add_ref();
    }
    return peer_;
}

int CImoraSvc::Connect(uint16_t port, uint32_t address, int hostOrder)
{
    Close(0);

    std::string user;
    std::string password;
    uint32_t proxyAddress = 0;
    uint16_t proxyPort = 0;
    bool proxy = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = 0;
        proxy = proxyOn_ != 0;
        user = proxyUser_;
        password = proxyPassword_;
        proxyAddress = proxyAddress_;
        proxyPort = proxyPort_;
    }

    const uint32_t remoteAddress = proxy ? proxyAddress : address;
    const uint16_t remotePort = proxy ? proxyPort : port;
    const uint32_t hostAddress = hostOrder != 0 ? remoteAddress : ntohl(remoteAddress);
    if (hostAddress == INADDR_ANY) {
        // Linux would take 0.0.0.0 as this machine.
        uint32_t failed = ImoraSvcApi::SocketConnectFailed;
        OnPeerEvent(&failed);
        imora::LogError("connect error : errno = %d, ip = %u, errmsg: %s\n", EADDRNOTAVAIL, address,
                        std::strerror(EADDRNOTAVAIL));
        return -1;
    }
    ACE_INET_Addr remote;
    remote.set(remotePort, remoteAddress, hostOrder, 0);

    TMainApp& app = TMainApp::instance();
    auto* peer = new TPeerSvc();
    peer->add_ref();
    peer->set_owner(this);
    peer->set_tasks(&app.input_task(), dynamic_cast<TParseTask*>(app.parse_task()));
    // Null while the input thread is on its way to its reactor: the connect
    // or open posted there gives it that one (adopt_reactor).
    peer->reactor(app.input_task().reactor_when_made(std::chrono::milliseconds(0)));
    if (proxy) {
        const uint32_t targetAddress = hostOrder != 0 ? address : ntohl(address);
        const uint16_t targetPort = hostOrder != 0 ? port : ntohs(port);
        peer->set_proxy(user.c_str(), password.c_str(), targetAddress, targetPort);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        peer_ = peer;
    }

    ACE_SOCK_Connector connector;
    const int result = connector.connect(peer->peer(), remote, &ACE_Time_Value::zero);
    if (result == 0) {
        return peer->open_asyn();
    }
    const int error = errno;
    if (error == EWOULDBLOCK || error == EINPROGRESS) {
        return peer->connect_asyn();
    }

    {
        std::lock_guard<std::mutex> guard(lock_);
        if (peer_ == peer) {
            peer_ = nullptr;
        }
    }
    peer->set_owner(nullptr);
    peer->release_count(2);
    uint32_t failed = ImoraSvcApi::SocketConnectFailed;
    OnPeerEvent(&failed);
    imora::LogError("connect error : errno = %d, ip = %u, errmsg: %s\n", error, address,
                    std::strerror(error));
    return -1;
}

int CImoraSvc::ConnectHost(uint16_t port, const char* host, int hostOrder)
{
    ACE_INET_Addr resolved;
    if (host == nullptr || *host == '\0' || resolved.set(port, host, hostOrder, AF_INET) == -1) {
        // A failed lookup must not turn into a connect to 0.0.0.0.
        Close(0);
        imora::LogError("resolve host error : host = %.255s\n", host != nullptr ? host : "");
        uint32_t failed = ImoraSvcApi::SocketConnectFailed;
        OnPeerEvent(&failed);
        return -1;
    }
    return Connect(resolved.get_port_number(), resolved.get_ip_address(), 1);
}

int CImoraSvc::Close(int notify)
{
    TPeerSvc* peer = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = 0;
        peer = peer_;
        peer_ = nullptr;
    }
    if (peer == nullptr) {
        return 0;
    }
    peer->set_owner(nullptr);
    peer->close_asyn();
    peer->release();
    if (notify != 0) {
        uint32_t closed = ImoraSvcApi::SocketClosed;
        OnPeerEvent(&closed);
    }
    return 0;
}

int CImoraSvc::SendPacket(SPacket* packet)
{
    TPeerSvc* peer = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (peer_ == nullptr || state_ != ImoraSvcApi::SocketConnected || packet == nullptr) {
            return -1;
        }
        // The reactor may replace the peer meanwhile; the reference keeps
        // this one alive for the send.
        peer = peer_;
        peer->add_ref();
    }
    const int result = peer->send_packet(packet, true);
    peer->release();
    return result == 0 ? 0 : -1;
}

int CImoraSvc::PostBuffer(const wchar_t* path)
{
    TPeerSvc* peer = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (peer_ == nullptr || state_ != ImoraSvcApi::SocketConnected || path == nullptr) {
            return -1;
        }
        peer = peer_;
        peer->add_ref();
    }
    const int result = peer->send_file(path);
    peer->release();
    return result == 0 ? 0 : -1;
}

void CImoraSvc::SetProxy(const char* user, const char* password, uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (address == 0 || port == 0) {
        proxyOn_ = 0;
        return;
    }
    proxyOn_ = 1;
    proxyUser_ = user != nullptr ? user : "";
    proxyPassword_ = password != nullptr ? password : "";
    proxyAddress_ = address;
    proxyPort_ = port;
}

void CImoraSvc::OnPeerEvent(uint32_t* code)
{
    ImoraSvcApi::EventCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = *code;
        callback = callback_;
        userData = userData_;
    }
    if (callback != nullptr) {
        callback(ImoraSvcApi::EventSocketState, code, 4, userData);
    }
}

void CImoraSvc::OnPeerPacket(SPacket* packet)
{
    ImoraSvcApi::EventCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        callback = callback_;
        userData = userData_;
    }
    if (callback != nullptr) {
        callback(ImoraSvcApi::EventPacket, packet, 4, userData);
    }
    packet->release();
}

ImoraSvcApi::IImoraSvc* CreateImoraSvc()
{
    auto* svc = new CImoraSvc();
    std::lock_guard<std::mutex> guard(g_connectionsLock);
    TMainApp& app = TMainApp::instance();
    if (dynamic_cast<TParseTask*>(app.parse_task()) == nullptr) {
        app.attach_parse_task(std::make_unique<TParseTask>());
    }
    if (!PacketCipher::KeyTable()) {
        // Without the key table shared with the server nothing can be
        // packed; the failure is logged by the loader.
        std::string error;
        PacketCipher::LoadDefaultKeyTable(error);
    }
    const bool first = g_connections.empty();
    g_connections.push_back(svc);
    if (first) {
        // A connect made before the input thread has its reactor waits for
        // it there, not here.
        app.start_tasks();
    }
    return svc;
}

int DestroyImoraSvc(ImoraSvcApi::IImoraSvc* svc)
{
    std::lock_guard<std::mutex> guard(g_connectionsLock);
    auto it = std::find(g_connections.begin(), g_connections.end(), svc);
    if (svc == nullptr || it == g_connections.end() || dynamic_cast<CImoraSvc*>(svc) == nullptr) {
        return 0;
    }
    delete svc;
    g_connections.erase(it);
    if (g_connections.empty()) {
        TMainApp::instance().stop_tasks();
    }
    return 1;
}
