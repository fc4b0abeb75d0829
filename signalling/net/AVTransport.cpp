/*
 * Keeps one UDP session with a media server, taken from a configured list, and carries audio or
 * video payloads over it. Config must come before Connect, which opens a transport and sets state_
 * to 1; the connect timer repeats the login until a good reply sets state_ to 2, where media and
 * keep-alives may flow, and Disconnect sets it to 3. lock_ guards this state against callers,
 * timer ticks and incoming datagrams. Transports taken out of use wait in retired_ and are closed
 * by releaseRetired.
 */
#include "net/AVTransport.h"

#include "codec/ByteStream.h"
#include "log/TaskLog.h"
#include "task/MainApp.h"
#include "transport/PeerSvc.h"

#include <ace/Reactor.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>

namespace QZ {
namespace Net {

namespace {

// These settings are shared by all AVTransport objects. The two periods are independent, so
// atomics are enough; the local address and port belong together and need g_localLock.
std::atomic<uint32_t> g_connectPeriodMs{AVTransport::kConnectPeriodMs};
std::atomic<uint32_t> g_keepAliveMs{AVTransport::kKeepAliveMs};
std::mutex g_localLock;
std::string g_localIp = "0.0.0.0";
uint16_t g_localPort = AVTransport::kLocalPortBase;

constexpr size_t kHeadBytes = 12;
constexpr uint8_t kMarker = 0x0A;

ACE_Time_Value Ms(uint32_t ms)
{
    // ACE_Time_Value takes seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    return ACE_Time_Value(static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000);
}

// The callers' buffers are uninitialised, so the whole 12-byte head is cleared before the marker
// and the command id are set. Id 0x150050 is stored as 00 15 00 50 in bytes 5 to 8; body fields
// start at byte 12.
void PutHead(uint8_t* p, uint32_t cmdId)
{
    std::memset(p, 0, kHeadBytes);
    p[0] = kMarker;
    imora::StoreBE(p + 5, cmdId, 4);
}

} // namespace

// Zero restores the default. A timer already running keeps its old period, because the values are
// read only when a timer is scheduled.
void AVTransport::SetTiming(uint32_t connectPeriodMs, uint32_t keepAliveMs)
{
    g_connectPeriodMs = connectPeriodMs == 0 ? uint32_t(kConnectPeriodMs) : connectPeriodMs;
    g_keepAliveMs = keepAliveMs == 0 ? uint32_t(kKeepAliveMs) : keepAliveMs;
}

// Affects transports opened later; a null ip means any local interface.
void AVTransport::SetLocalBase(const char* ip, uint16_t port)
{
    std::lock_guard<std::mutex> guard(g_localLock);
    g_localIp = ip != nullptr ? ip : "0.0.0.0";
    g_localPort = port;
}

AVTransport::AVTransport() = default;

AVTransport::~AVTransport()
{
    Disconnect();
    if (reactor() != nullptr) {
        // A timer left in the reactor would call handle_timeout on a destroyed object.
        reactor()->cancel_timer(this, 1);
    }
}

int AVTransport::Config(const AVConfig* config)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    imora::LogDebug("QZ::Net::AVTransport::Config\n");
    if (config == nullptr) {
        imora::LogError("config is null\n");
        return -1;
    }
    if (config->servers.empty()) {
        imora::LogError("no server ip\n");
        return -1;
    }
    senderId_ = config->senderId;
    mediaTag_ = config->mediaTag;
    roomId_ = config->roomId;
    loginText_ = config->loginText;
    videoMode_ = config->videoMode;
    // Appends, while the fields above are overwritten: a second Config lengthens the list and
    // leaves nextServer_ where it was.
    servers_.insert(servers_.end(), config->servers.begin(), config->servers.end());
    // Both timers run on this reactor; without one Connect cannot schedule its timer and returns
    // -1.
    reactor(InputTaskReactor(TMainApp::instance().input_task()));
    configured_ = true;
    return 0;
}

int AVTransport::Connect()
{
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        imora::LogDebug("QZ::Net::AVTransport::Connect\n");
        if (!configured_) {
            imora::LogError("failed to connect,config first!\n");
            return -1;
        }
        if (!tryNextServer()) {
            imora::LogError("start connect error\n");
            result = -1;
        } else {
            // Must precede sendLoginData, which sends only in state 1.
            state_ = 1;
            const uint32_t period = g_connectPeriodMs.load();
            // The timer argument tells handle_timeout which timer fired: 0 for connecting, 1 for
            // keep-alive. The first tick comes a full period later, so the first login is sent
            // directly below.
            connectTimer_ = reactor() != nullptr
                                ? reactor()->schedule_timer(this, reinterpret_cast<const void*>(0),
                                                            Ms(period), Ms(period))
                                : -1;
            if (connectTimer_ == -1) {
                imora::LogError("start connect timer error\n");
                stopCurrentTry();
                result = -1;
            } else {
                sendLoginData();
            }
        }
    }
    releaseRetired();
    return result;
}

// Moves to the next list entry and uses it up even if opening fails; only the entry's first port
// is used. The caller holds lock_.
bool AVTransport::tryNextServer()
{
    imora::LogDebug("QZ::Net::AVTransport::tryNextServer\n");
    if (transport_ != nullptr) {
        retire(transport_);
        transport_ = nullptr;
    }
    if (nextServer_ >= servers_.size()) {
        imora::LogError("no server to connect\n");
        return false;
    }
    const AVServer server = servers_[nextServer_++];
    if (server.ports.empty()) {
        imora::LogError("no server port to connect\n");
        return false;
    }
    ITransport* transport = openServerTransport(server.ip, server.ports.front());
    if (transport == nullptr) {
        imora::LogError("failed to bind local addr\n");
        return false;
    }
    transport_ = transport;
    transport_->SignalData.connect(this, &AVTransport::onRecvData);
    return true;
}

ITransport* AVTransport::openServerTransport(uint32_t ip, uint16_t port)
{
    std::string localIp;
    uint16_t localPort = 0;
    {
        std::lock_guard<std::mutex> guard(g_localLock);
        localIp = g_localIp;
        localPort = g_localPort;
    }
    in_addr addr{};
    // The ip is held in host byte order, while inet_ntop expects network order.
    addr.s_addr = htonl(ip);
    char remoteText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, remoteText, sizeof(remoteText));
    const NetEndpoint remote = NetEndpoint::Make(remoteText, port);
    // Tries consecutive local ports until one opens: with base 5000, a failure there leads to
    // 5001. A transport that does not open is given back before the next try.
    for (uint32_t i = 0; i < kLocalPortTries; ++i) {
        const NetEndpoint local = NetEndpoint::Make(localIp.c_str(), static_cast<uint16_t>(localPort + i));
        imora::LogDebug("try av transport from local %s:%d to remote %s:%d\n", local.ip, local.port,
                        remote.ip, remote.port);
        UdpTransport* transport = TransportManager::Instance().CreateTransport(local, remote);
        if (transport->Open()) {
            return transport;
        }
        TransportManager::Instance().ReleaseTransport(transport);
    }
    return nullptr;
}

void AVTransport::stopCurrentTry()
{
    imora::LogDebug("QZ::Net::AVTransport::stopCurrentTry\n");
    if (transport_ != nullptr) {
        retire(transport_);
        transport_ = nullptr;
    }
}

void AVTransport::retire(ITransport* transport)
{
    // Only parks the pointer, because the callers hold lock_ and closing must wait until it is
    // released.
    retired_.push_back(transport);
}

// Call this after leaving any lock_ scope. The mutex is recursive, so a nested call would get the
// lock, but the outer hold would last through Close.
void AVTransport::releaseRetired()
{
    std::vector<ITransport*> retired;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The swap gives each pointer to exactly one caller, so no transport is released twice.
        retired.swap(retired_);
    }
    for (ITransport* t : retired) {
        // Unsubscribing comes first and releasing last, since both earlier steps still use the
        // transport.
        t->SignalData.disconnect(this);
        t->Close();
        TransportManager::Instance().ReleaseTransport(t);
    }
}

int AVTransport::handle_timeout(const ACE_Time_Value&, const void* act)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (reinterpret_cast<intptr_t>(act) == 0) {
            // The timer check drops a tick that was waiting for lock_ while OnEvent cancelled the
            // timer.
            if (state_ == 1 && connectTimer_ != -1) {
                ++tickCount_;
                // If kTicksPerServer were 3, ticks 1 to 3 would repeat the login and tick 4 would
                // change server.
                if (tickCount_ > kTicksPerServer) {
                    stopCurrentTry();
                    if (tryNextServer()) {
                        // The new server gets its first login on the next tick.
                        tickCount_ = 0;
                    } else {
                        // OnEvent also cancels the connect timer, so no further ticks follow.
                        OnEvent(ConnectFailed);
                    }
                } else {
                    sendLoginData();
                }
            }
        } else if (state_ == 2) {
            sendKA();
        }
    }
    releaseRetired();
    return 0;
}

void AVTransport::sendLoginData()
{
    imora::LogDebug("QZ::Net::AVTransport::sendLoginData\n");
    if (transport_ == nullptr || state_ != 1) {
        return;
    }
    uint8_t buf[128];
    // The count includes the terminating zero, which is sent too. With 32 bytes before the text
    // and a 128-byte buffer, up to 95 characters fit; a longer text sends nothing.
    const size_t n = loginText_.size() + 1;
    if (32 + n > sizeof(buf)) {
        return;
    }
    PutHead(buf, cmd(0x150050, 0x150020));
    imora::StoreBE(buf + 12, senderId_, 8);
    imora::StoreBE(buf + 20, roomId_, 8);
    imora::StoreBE(buf + 28, n, 4);
    std::memcpy(buf + 32, loginText_.c_str(), n);
    transport_->Send(buf, static_cast<int>(32 + n));
}

void AVTransport::sendKA()
{
    imora::LogDebug("QZ::Net::AVTransport::sendKA\n");
    if (transport_ == nullptr || state_ != 2) {
        return;
    }
    uint8_t buf[50];
    PutHead(buf, cmd(0x150052, 0x150022));
    imora::StoreBE(buf + 12, senderId_, 8);
    transport_->Send(buf, 20);
}

void AVTransport::sendLeave()
{
    imora::LogDebug("QZ::Net::AVTransport::sendLeave\n");
    // A session still logging in sends no leave message.
    if (transport_ == nullptr || state_ != 2) {
        return;
    }
    uint8_t buf[128];
    PutHead(buf, cmd(0x150051, 0x150021));
    imora::StoreBE(buf + 12, senderId_, 8);
    imora::StoreBE(buf + 20, roomId_, 8);
    transport_->Send(buf, 28);
}

// Classifies a datagram from its arguments alone and changes no session state; onRecvData acts on
// the result.
AVTransport::Received AVTransport::ReadDatagram(int state, const uint8_t* data, size_t size)
{
    Received r;
    if (state != 1 && state != 2) {
        return r;
    }
    r.kind = Received::Refused;
    // More than one receive can hold is not a datagram of ours.
    if (data == nullptr || size > kMaxDatagramBytes) {
        return r;
    }
    if (state == 1) {
        // A login reply needs at least 36 bytes and a zero in the four bytes at offset 12;
        // anything else is refused.
        if (size >= kHeadBytes + 24 && imora::LoadBE(data + 12, 4) == 0) {
            r.kind = Received::EnteredRoom;
        }
        return r;
    }
    // The first test keeps the second from reading the length field of a short datagram. A payload
    // of 100 needs 127 bytes in total, and bytes beyond that are ignored.
    if (size < 27 || size < 27 + imora::LoadBE(data + 25, 2)) {
        return r;
    }
    const auto payload = static_cast<int>(imora::LoadBE(data + 25, 2));
    if (payload == 0) {
        r.kind = Received::Nothing;
        return r;
    }
    r.kind = Received::Media;
    r.media.senderId = imora::LoadBE(data + 12, 8);
    r.media.mediaTag = static_cast<uint32_t>(imora::LoadBE(data + 20, 4));
    r.media.marked = data[24] == 1;
    // Points into the received datagram, not at a copy.
    r.media.data = data + 27;
    r.media.length = payload;
    return r;
}

void AVTransport::onRecvData(ITransport*, const uint8_t* data, int length)
{
    if (length <= 0 || data == nullptr) {
        return;
    }
    // Stays held while listeners run; being recursive, it lets a listener call SendMarkedData from
    // the same thread.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Received r = ReadDatagram(state_, data, static_cast<size_t>(length));
    if (r.kind == Received::Refused) {
        if (state_ == 1) {
            imora::LogError(videoMode_ ? "parse enter video room error\n" : "parse enter audio room error\n");
        } else {
            imora::LogError(videoMode_ ? "parse  video data error\n" : "parse  audio data error\n");
        }
    } else if (r.kind == Received::EnteredRoom) {
        // Set before the event goes out, so a listener can send media at once.
        state_ = 2;
        OnEvent(Entered);
    } else if (r.kind == Received::Media) {
        OnMediaData(r.media.data, r.media.length, r.media.marked, r.media.mediaTag, r.media.senderId);
    }
}

// Either event ends the connecting phase and stops its timer; only Entered starts the keep-alive
// timer. Listeners are told last, when the timers are already settled.
void AVTransport::OnEvent(Event event)
{
    imora::LogDebug("av transport on event %d\n", static_cast<int>(event));
    if (reactor() != nullptr) {
        if (connectTimer_ != -1) {
            reactor()->cancel_timer(connectTimer_, nullptr, 1);
            connectTimer_ = -1;
        }
        if (event == Entered) {
            const uint32_t period = g_keepAliveMs.load();
            keepAliveTimer_ =
                reactor()->schedule_timer(this, reinterpret_cast<const void*>(1), Ms(period), Ms(period));
        }
    }
    SignalEvent.emit(event);
}

void AVTransport::OnMediaData(const uint8_t* data, int length, bool marked, uint32_t mediaTag,
                              uint64_t senderId)
{
    MediaData media;
    media.senderId = senderId;
    media.mediaTag = mediaTag;
    media.marked = marked;
    media.data = data;
    media.length = length;
    SignalMediaData.emit(media);
}

int AVTransport::SendMarkedData(const uint8_t* data, int length)
{
    // Kind 1 is the value ReadDatagram reports as marked; the 2 of SendPlainData reads as
    // unmarked.
    return sendMedia(1, data, length);
}

int AVTransport::SendPlainData(const uint8_t* data, int length)
{
    return sendMedia(2, data, length);
}

int AVTransport::sendMedia(uint8_t kind, const uint8_t* data, int length)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (length <= 0 || data == nullptr) {
        return -1;
    }
    if (state_ != 2) {
        imora::LogError("failed to send media data,av transport is disconnect\n");
        return -1;
    }
    if (transport_ == nullptr) {
        imora::LogError("failed to send media data,av transport is null\n");
        return -1;
    }
    uint8_t buf[2048];
    const auto size = static_cast<size_t>(length);
    // The 27 bytes of head and fields leave room for 2021 bytes of payload, which also fits the
    // two-byte length field.
    if (27 + size > sizeof(buf)) {
        return -1;
    }
    PutHead(buf, cmd(0x150053, 0x150023));
    imora::StoreBE(buf + 12, senderId_, 8);
    imora::StoreBE(buf + 20, mediaTag_, 4);
    buf[24] = kind;
    imora::StoreBE(buf + 25, size, 2);
    std::memcpy(buf + 27, data, size);
    // Success returns the caller's payload length, without the 27 added bytes.
    return transport_->Send(buf, static_cast<int>(27 + size)) == -1 ? -1 : length;
}

void AVTransport::Disconnect()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        imora::LogDebug("QZ::Net::AVTransport::Disconnect\n");
        if (!configured_) {
            return;
        }
        if (reactor() != nullptr) {
            // Cancels by handler, so both timers go at once; the 1 tells ACE not to call
            // handle_close.
            reactor()->cancel_timer(this, 1);
        }
        connectTimer_ = -1;
        keepAliveTimer_ = -1;
        if ((state_ == 1 || state_ == 2) && transport_ != nullptr) {
            // Must run before the transport is retired and state_ changes, as it needs both.
            sendLeave();
            retire(transport_);
            transport_ = nullptr;
        }
        // From here sendMedia refuses, and ReadDatagram no longer parses what still arrives.
        state_ = 3;
    }
    // Closed outside our lock: closing waits out a datagram the reactor is
    // delivering, and that delivery may be waiting for our lock.
    releaseRetired();
}

} // namespace Net
} // namespace QZ
