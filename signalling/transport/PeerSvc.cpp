#include "transport/PeerSvc.h"

#include "codec/PacketParser.h"
#include "imora/HeartbeatRecords.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/mbFactory.h"
#include "transport/CImoraSvc.h"
#include "transport/ParseTask.h"

#include <ace/INET_Addr.h>
#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/Reactor.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/stat.h>

namespace {

std::atomic<uint32_t> g_msPerSecond{1000};
std::atomic<uint32_t (*)()> g_tickSource{nullptr};
std::atomic<uint32_t> g_heartbeatCounter{0};

uint32_t SteadyTickMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

ACE_Time_Value Ms(uint32_t ms)
{
    return ACE_Time_Value(static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000);
}

bool WouldBlock(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

void PutInput(ACE_Message_Block* block)
{
    mbFactory::instance()->put_input_block(block);
}

} // namespace

void PeerTiming::SetMsPerSecond(uint32_t ms)
{
    g_msPerSecond.store(ms == 0 ? 1 : ms);
}

uint32_t PeerTiming::MsPerSecond()
{
    return g_msPerSecond.load();
}

void PeerTiming::SetTickSource(uint32_t (*source)())
{
    g_tickSource.store(source);
}

uint32_t PeerTiming::Tick()
{
    uint32_t (*source)() = g_tickSource.load();
    return source != nullptr ? source() : SteadyTickMs();
}

// ------------------------------------------------------------------ wiring

TPeerSvc::TPeerSvc()
{
    msg_queue()->high_water_mark(kOutputWaterMarkBytes);
    msg_queue()->low_water_mark(kOutputWaterMarkBytes);
    ResetHeartbeatConfig();
}

TPeerSvc::~TPeerSvc()
{
    imora::LogDebug("TPeerSvc::~TPeerSvc()\n");
}

void TPeerSvc::set_owner(CImoraSvc* owner)
{
    std::lock_guard<std::recursive_mutex> guard(ownerLock_);
    owner_ = owner;
}

void TPeerSvc::set_tasks(TInputTask* input, TParseTask* parse)
{
    inputTask_ = input;
    parseTask_ = parse;
}

void TPeerSvc::set_proxy(const char* user, const char* password, uint32_t address, uint16_t port)
{
    if (address == 0 || port == 0) {
        proxyOn_ = 0;
        return;
    }
    proxyUser_ = user != nullptr ? user : "";
    proxyPassword_ = password != nullptr ? password : "";
    targetAddress_ = address;
    targetPort_ = port;
    proxyOn_ = 1;
}

int TPeerSvc::connect_asyn()
{
    return inputTask_ != nullptr ? inputTask_->connect_svc_asyn(this) : TReactorTask::kNoReactor;
}

int TPeerSvc::open_asyn()
{
    return inputTask_ != nullptr ? inputTask_->open_svc_asyn(this) : -1;
}

int TPeerSvc::close_asyn()
{
    if (closingFlag_.exchange(true)) {
        return 0;
    }
    return inputTask_ != nullptr ? inputTask_->close_svc_asyn(this) : -1;
}

void TPeerSvc::report_event(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> guard(ownerLock_);
    if (owner_ != nullptr) {
        uint32_t event = code;
        owner_->OnPeerEvent(&event);
    }
}

// ------------------------------------------------------------ timers

long TPeerSvc::schedule(TimerAct act, uint32_t firstMs, uint32_t intervalMs)
{
    if (reactor() == nullptr) {
        return -1;
    }
    return reactor()->schedule_timer(this, reinterpret_cast<const void*>(act), Ms(firstMs),
                                     intervalMs == 0 ? ACE_Time_Value::zero : Ms(intervalMs));
}

int TPeerSvc::cancel_timer_id(long& id)
{
    if (id != -1 && reactor() != nullptr) {
        reactor()->cancel_timer(id, nullptr, 1);
    }
    id = -1;
    return 0;
}

int TPeerSvc::socket_error(int& error)
{
    error = 0;
    int size = sizeof(error);
    return peer().get_option(SOL_SOCKET, SO_ERROR, &error, &size);
}

int TPeerSvc::handle_timeout(const ACE_Time_Value&, const void* act)
{
    switch (reinterpret_cast<intptr_t>(act)) {
    case ActHeartbeatSend:
        SendHeartbeat();
        break;
    case ActConnectCheck: {
        ++connectCheckTicks_;
        if (connectCheckTicks_ <= static_cast<int32_t>(kConnectCheckLimit)) {
            int error = 0;
            if (socket_error(error) == 0 && error == 0) {
                break;
            }
        }
        end_asyn_connect();
        handle_close();
        break;
    }
    case ActHeartbeatCheck:
        on_heartbeatcheck_timer();
        break;
    case ActProxyTimeout:
        proxyTimer_ = -1;
        if (proxyStep_ != ProxyStep::Done && !closedFlag_) {
            imora::LogError("proxy handshake timeout\n");
            handle_close();
        }
        break;
    case ActApplyHeartbeatConfig: {
        if (!closedFlag_ && !closingFlag_) {
            {
                std::lock_guard<std::mutex> guard(pendingConfigLock_);
                hbSendInterval_ = pendingConfig_[0];
                hbCheckInterval_ = pendingConfig_[1];
                deadTime_ = pendingConfig_[2];
            }
            imora::LogDebug("TPeerSvc::on_update_heartbeatconfig(%d,%d,%d)\n",
                            static_cast<int>(hbSendInterval_.load()),
                            static_cast<int>(hbCheckInterval_.load()), static_cast<int>(deadTime_.load()));
            cancel_timer_id(hbCheckTimer_);
            cancel_timer_id(hbSendTimer_);
            StartHeartbeatTimers();
        }
        // The reference taken when the change was scheduled; may delete us.
        release_count(1);
        break;
    }
    default:
        break;
    }
    return 0;
}

// ------------------------------------------------------------ connect

int TPeerSvc::on_connect_asyn()
{
    if (closedFlag_) {
        return 0;
    }
    if (reactor() != nullptr) {
        reactor()->register_handler(this, ACE_Event_Handler::WRITE_MASK);
    } else {
        imora::LogDebug("TPeerSvc::on_connect_asyn reactor null\n");
    }
    const uint32_t second = PeerTiming::MsPerSecond();
    connectCheckTimer_ = schedule(ActConnectCheck, second, second);
    connectCheckTicks_ = 0;
    return 0;
}

int TPeerSvc::end_asyn_connect()
{
    cancel_timer_id(connectCheckTimer_);
    if (reactor() != nullptr) {
        reactor()->remove_handler(this, ACE_Event_Handler::WRITE_MASK | ACE_Event_Handler::DONT_CALL);
    } else {
        imora::LogDebug("TPeerSvc::end_asyn_connect reactor null\n");
    }
    return 0;
}

bool TPeerSvc::send_all(const void* data, size_t size)
{
    const ACE_Time_Value limit(1);
    size_t sent = 0;
    const ssize_t n = ACE::send_n(get_handle(), data, size, MSG_NOSIGNAL, &limit, &sent);
    return n >= 0 && sent == size;
}

int TPeerSvc::open()
{
    imora::LogDebug("tpeerSvc open!\n");
    if (closedFlag_) {
        return 0;
    }
    if (Base::open(nullptr) == -1) {
        imora::LogDebug("tpeerSvc open failed!\n");
        return -1;
    }
    connected_ = 1;
    peer().enable(ACE_NONBLOCK);

    ACE_INET_Addr remote;
    if (peer().get_remote_addr(remote) == 0) {
        char text[64] = {};
        if (remote.addr_to_string(text, sizeof(text)) == 0) {
            imora::LogDebug("connect to %s\n", text);
        }
    }

    if (proxyOn_ == 0) {
        on_established();
        return 0;
    }

    // The proxy handshake runs on the reactor like any other input, bounded
    // by a timer, so a silent proxy cannot stall the other connections.
    connected_ = 0;
    const uint8_t method = proxyUser_.empty() ? 0x00 : 0x02;
    const uint8_t greeting[3] = {0x05, 0x01, method};
    proxyStep_ = ProxyStep::Method;
    proxyHave_ = 0;
    proxyTimer_ = schedule(ActProxyTimeout, kProxyHandshakeSec * PeerTiming::MsPerSecond(), 0);
    if (!send_all(greeting, sizeof(greeting))) {
        imora::LogError("proxy handshake failed : send\n");
        handle_close();
    }
    return 0;
}

void TPeerSvc::on_established()
{
    if (connected_ != 0) {
        report_event(ImoraSvcApi::SocketConnected);
    }
    StartHeartbeatTimers();
    RequestHeartbeatConfig();
}

// How many bytes the current proxy step waits for in total.
static size_t ProxyNeed(uint8_t step, const uint8_t* buf, size_t have)
{
    switch (step) {
    case 2: // method reply
    case 3: // auth reply
        return 2;
    case 4: { // VER REP RSV ATYP ADDR PORT
        if (have < 5) {
            return 5;
        }
        switch (buf[3]) {
        case 0x01:
            return 4 + 4 + 2;
        case 0x03:
            return 4 + 1 + static_cast<size_t>(buf[4]) + 2;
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

int TPeerSvc::proxy_input()
{
    for (;;) {
        const size_t need = ProxyNeed(static_cast<uint8_t>(proxyStep_), proxyBuf_, proxyHave_);
        if (need == 0) {
            return 0;
        }
        if (proxyHave_ < need) {
            const ssize_t n = ACE_OS::recv(get_handle(), reinterpret_cast<char*>(proxyBuf_ + proxyHave_),
                                           need - proxyHave_, 0);
            if (n == 0) {
                imora::LogError("proxy handshake failed : closed by proxy\n");
                return -1;
            }
            if (n < 0) {
                const int error = errno;
                if (WouldBlock(error)) {
                    return 0;
                }
                imora::LogError("proxy handshake failed : recv %d\n", error);
                return -1;
            }
            proxyHave_ += static_cast<size_t>(n);
            continue;
        }
        if (proxyStep_ == ProxyStep::Reply && proxyBuf_[3] != 0x01 && proxyBuf_[3] != 0x03 &&
            proxyBuf_[3] != 0x04) {
            imora::LogError("proxy handshake failed : reply %02x %02x\n", proxyBuf_[0], proxyBuf_[1]);
            return -1;
        }
        if (!proxy_advance()) {
            return -1;
        }
        if (proxyStep_ == ProxyStep::Done) {
            return 0;
        }
    }
}

bool TPeerSvc::proxy_advance()
{
    switch (proxyStep_) {
    case ProxyStep::Method: {
        const bool offeredAuth = !proxyUser_.empty();
        if (proxyBuf_[0] != 0x05 || !(proxyBuf_[1] == 0x00 || (proxyBuf_[1] == 0x02 && offeredAuth))) {
            imora::LogError("proxy handshake failed : method %02x %02x\n", proxyBuf_[0], proxyBuf_[1]);
            return false;
        }
        proxyHave_ = 0;
        if (proxyBuf_[1] == 0x02) {
            if (proxyUser_.size() > 255 || proxyPassword_.size() > 255) {
                imora::LogError("proxy handshake failed : user name or password too long\n");
                return false;
            }
            std::string auth;
            auth.push_back(0x01);
            auth.push_back(static_cast<char>(proxyUser_.size()));
            auth += proxyUser_;
            auth.push_back(static_cast<char>(proxyPassword_.size()));
            auth += proxyPassword_;
            proxyStep_ = ProxyStep::Auth;
            if (!send_all(auth.data(), auth.size())) {
                imora::LogError("proxy handshake failed : send\n");
                return false;
            }
            return true;
        }
        break;
    }
    case ProxyStep::Auth:
        if (proxyBuf_[0] != 0x01 || proxyBuf_[1] != 0x00) {
            imora::LogError("proxy handshake failed : auth %02x %02x\n", proxyBuf_[0], proxyBuf_[1]);
            return false;
        }
        proxyHave_ = 0;
        break;
    case ProxyStep::Reply:
        if (proxyBuf_[0] != 0x05 || proxyBuf_[1] != 0x00) {
            imora::LogError("proxy handshake failed : reply %02x %02x\n", proxyBuf_[0], proxyBuf_[1]);
            return false;
        }
        proxyStep_ = ProxyStep::Done;
        proxyHave_ = 0;
        cancel_timer_id(proxyTimer_);
        connected_ = 1;
        on_established();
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
    proxyStep_ = ProxyStep::Reply;
    if (!send_all(request, sizeof(request))) {
        imora::LogError("proxy handshake failed : send\n");
        return false;
    }
    return true;
}

// ------------------------------------------------------------ reading

int TPeerSvc::handle_input(ACE_HANDLE)
{
    if (closedFlag_) {
        return 0;
    }
    if (proxyOn_ != 0 && proxyStep_ != ProxyStep::Done) {
        if (proxy_input() == -1) {
            return -1;
        }
        if (proxyStep_ != ProxyStep::Done) {
            return 0;
        }
    }
    for (;;) {
        ACE_Message_Block* block = mbFactory::instance()->get_input_block();
        if (block == nullptr) {
            return 0;
        }
        const ssize_t n = ACE_OS::recv(get_handle(), block->wr_ptr(), block->space(), 0);
        if (n > 0) {
            block->wr_ptr(static_cast<size_t>(n));
            if (parseTask_ == nullptr || parseTask_->post_recv_data(this, block) != 0) {
                imora::LogError("handle_input enqueue failed : discard data, close peer connection\n");
                PutInput(block);
                return -1;
            }
            continue;
        }
        const int error = errno;
        PutInput(block);
        if (n < 0) {
            if (WouldBlock(error)) {
                return 0;
            }
            imora::LogDebug("peer connection closed:%d\n", error);
            return -1;
        }
        imora::LogDebug("peer connection closed gracefully\n");
        return -1;
    }
}

void TPeerSvc::free_chain()
{
    ACE_Message_Block* block = chainHead_;
    while (block != nullptr) {
        ACE_Message_Block* next = block->cont();
        block->cont(nullptr);
        PutInput(block);
        block = next;
    }
    chainHead_ = nullptr;
    chainTail_ = nullptr;
}

int TPeerSvc::on_recv_block(ACE_Message_Block* block)
{
    if (block == nullptr) {
        return -1;
    }
    if (chainHead_ == nullptr) {
        headerHave_ = 0;
        chainBytes_ = 0;
        chainHead_ = block;
        chainTail_ = block;
    } else {
        chainTail_->cont(block);
        chainTail_ = block;
    }
    chainBytes_ += static_cast<uint32_t>(block->length());

    for (;;) {
        const size_t len = block->length();
        if (headerHave_ < 6) {
            const size_t n = std::min(static_cast<size_t>(6 - headerHave_), len);
            std::memcpy(headerBytes_ + headerHave_, block->rd_ptr(), n);
            headerHave_ += static_cast<int32_t>(n);
            if (headerHave_ < 6) {
                chainTail_ = block;
                return 0;
            }
            // The frame limits are checked before any body byte is kept.
            if (!PacketParser::CheckFrameStart(headerBytes_, packetLength_)) {
                imora::LogDebug("error input packet, size = %u\n", packetLength_);
                free_chain();
                close_asyn();
                return -1;
            }
        }
        if (chainBytes_ < packetLength_) {
            chainTail_ = block;
            return 0;
        }

        const uint32_t surplus = chainBytes_ - packetLength_;
        block->wr_ptr(block->wr_ptr() - surplus);
        SPacket* packet = SPacket::Create();
        const int result = packet != nullptr ? PacketParser::Instance().LoadPacket(*packet, chainHead_) : -1;
        block->wr_ptr(block->wr_ptr() + surplus);
        if (result != 0) {
            imora::LogError("unpacket fail, packet size = %u\n", packetLength_);
            if (packet != nullptr) {
                packet->release();
            }
        } else {
            deliver_packet(packet);
        }

        if (surplus == 0) {
            free_chain();
            return 0;
        }
        block->rd_ptr(block->wr_ptr() - surplus);
        if (block != chainHead_) {
            ACE_Message_Block* previous = chainHead_;
            while (previous->cont() != block) {
                previous = previous->cont();
            }
            previous->cont(nullptr);
            ACE_Message_Block* done = chainHead_;
            while (done != nullptr) {
                ACE_Message_Block* next = done->cont();
                done->cont(nullptr);
                PutInput(done);
                done = next;
            }
        }
        chainHead_ = block;
        chainTail_ = block;
        headerHave_ = 0;
        chainBytes_ = surplus;
    }
}

int TPeerSvc::deliver_packet(SPacket* packet)
{
    std::lock_guard<std::recursive_mutex> guard(ownerLock_);
    if (owner_ == nullptr) {
        packet->release();
        return -1;
    }
    if (packet->head.cmd_id == kHeartbeatConfigCmd) {
        on_update_heartbeatconfig(packet);
        return 0;
    }
    lastRecvTick_ = PeerTiming::Tick();
    owner_->OnPeerPacket(packet);
    return 0;
}

// ------------------------------------------------------------ writing

void TPeerSvc::note_queue_bytes()
{
    queuedBytes_.store(msg_queue()->message_bytes());
}

int TPeerSvc::send_packet(SPacket* packet, bool log)
{
    if (packet == nullptr) {
        return -1;
    }
    const uint32_t cmdId = packet->body != nullptr ? packet->body->get_cmd_id() : packet->head.cmd_id;
    if (log) {
        imora::LogDebug("send cmd_id = %x\n", cmdId);
    }
    if (queuedBytes_.load() >= kOutputWaterMarkBytes) {
        imora::LogError("send packet dropped, output queue full, cmd_id = %x\n", cmdId);
        return -1;
    }
    ACE_Message_Block* block = nullptr;
    if (PacketParser::Instance().Pack(*packet, block) != 0 || block == nullptr) {
        imora::LogError("send packet fail, packet it fail, cmd_id = %x\n", cmdId);
        return -1;
    }
    for (ACE_Message_Block* b = block; b != nullptr; b = b->cont()) {
        b->msg_type(static_cast<ACE_Message_Block::ACE_Message_Type>(512));
    }
    if (inputTask_ == nullptr || inputTask_->send_mb_asyn(this, block) != 0) {
        mbFactory::instance()->free_block(block);
        return -1;
    }
    return 0;
}

int TPeerSvc::send_file(const wchar_t* path)
{
    if (inputTask_ == nullptr || path == nullptr) {
        return -1;
    }
    return inputTask_->send_file_asyn(this, path);
}

// Writes the chain's unread bytes in order, leaving written blocks empty in
// place: 1 all written, 0 the socket is full, -1 error.
int TPeerSvc::write_chain(ACE_Message_Block*& chain)
{
    for (ACE_Message_Block* block = chain; block != nullptr; block = block->cont()) {
        while (block->length() > 0) {
            const ssize_t n = ACE_OS::send(get_handle(), block->rd_ptr(), block->length(), MSG_NOSIGNAL);
            if (n < 0) {
                const int error = errno;
                if (WouldBlock(error)) {
                    imora::LogDebug("send : EWOULDBLOCK! nErrno = %d\n", error);
                    return 0;
                }
                imora::LogError("send_cnt = -1, nErrno = %d\n", error);
                return -1;
            }
            block->rd_ptr(static_cast<size_t>(n));
        }
    }
    return 1;
}

int TPeerSvc::send_mb_syn(ACE_Message_Block* block)
{
    if (block == nullptr) {
        return -1;
    }
    if (closedFlag_ || closingFlag_) {
        mbFactory::instance()->free_block(block);
        return -1;
    }
    if (outputPending_ == 0) {
        const int result = write_chain(block);
        if (result == 1) {
            mbFactory::instance()->free_block(block);
            return 1;
        }
        if (result == -1) {
            mbFactory::instance()->free_block(block);
            return -1;
        }
    }
    ACE_Time_Value noWait = ACE_Time_Value::zero;
    if (msg_queue()->enqueue_tail(block, &noWait) == -1) {
        imora::LogError("out mb enqueue failed & overflow, nErrno = %d\n", errno);
        mbFactory::instance()->free_block(block);
        return -2;
    }
    note_queue_bytes();
    if (outputPending_ != 0) {
        return 0;
    }
    outputPending_ = 1;
    if (reactor() != nullptr) {
        reactor()->register_handler(this, ACE_Event_Handler::WRITE_MASK);
    } else {
        imora::LogDebug("TPeerSvc::send_mb_syn reactor null!\n");
    }
    return 0;
}

int TPeerSvc::handle_output(ACE_HANDLE)
{
    if (connectCheckTimer_ != -1) {
        imora::LogDebug("handle output connect complete!\n");
        end_asyn_connect();
        int error = 0;
        if (socket_error(error) != 0 || error != 0) {
            imora::LogDebug("handle output getsockopt failed!\n");
            // The write registration is gone already, so the reactor would
            // not call handle_close for us.
            handle_close();
            return 0;
        }
        if (open() == -1) {
            handle_close();
        }
        return 0;
    }
    if (closedFlag_) {
        return 0;
    }

    int result = 0;
    ACE_Message_Block* head = nullptr;
    ACE_Time_Value noWait = ACE_Time_Value::zero;
    while (msg_queue()->peek_dequeue_head(head, &noWait) != -1 && head != nullptr) {
        const int written = write_chain(head);
        if (written == 0) {
            break;
        }
        ACE_Message_Block* done = nullptr;
        msg_queue()->dequeue_head(done, &noWait);
        mbFactory::instance()->free_block(done);
        note_queue_bytes();
        if (written == -1) {
            result = -1;
            break;
        }
    }
    if (msg_queue()->is_empty()) {
        outputPending_ = 0;
        if (reactor() != nullptr) {
            reactor()->remove_handler(this, ACE_Event_Handler::WRITE_MASK | ACE_Event_Handler::DONT_CALL);
        } else {
            imora::LogDebug("reactor()->remove_handler reactor null!\n");
        }
        if (result == 0) {
            continue_file_send();
        }
    }
    return result;
}

// ------------------------------------------------------------ closing

int TPeerSvc::handle_close(ACE_HANDLE, ACE_Reactor_Mask)
{
    return handle_close();
}

int TPeerSvc::handle_close()
{
    if (closedFlag_.exchange(true)) {
        return 0;
    }
    closingFlag_ = true;

    if (reactor() != nullptr) {
        // By id, so a pending heartbeat change keeps its reference and
        // drops it when it fires.
        cancel_timer_id(hbSendTimer_);
        cancel_timer_id(connectCheckTimer_);
        cancel_timer_id(hbCheckTimer_);
        cancel_timer_id(proxyTimer_);
    } else {
        imora::LogDebug("reactor null\n");
    }
    ResetHeartbeatConfig();
    stop_file_send();
    if (reactor() != nullptr) {
        reactor()->remove_handler(this, ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
    }
    peer().close();
    report_event(connected_ != 0 ? ImoraSvcApi::SocketBroken : ImoraSvcApi::SocketConnectFailed);
    outputPending_ = 0;
    msg_queue()->flush();
    queuedBytes_ = 0;
    // Everything ACE's handler shutdown would do is done; keep its
    // destructor away from the reactor.
    Base::closing_ = true;
    release_count(1);
    return 0;
}

bool TPeerSvc::on_last_release()
{
    free_chain();
    msg_queue()->flush();
    return true;
}

// ------------------------------------------------------------ heartbeat

uint32_t TPeerSvc::NextHeartbeatCounter()
{
    uint32_t value = g_heartbeatCounter.load();
    for (;;) {
        const uint32_t current = value == 0xFFFFFFFFu ? 0 : value;
        if (g_heartbeatCounter.compare_exchange_weak(value, current + 1)) {
            return current;
        }
    }
}

int TPeerSvc::ResetHeartbeatConfig()
{
    hbSendTimer_ = -1;
    connectCheckTimer_ = -1;
    hbCheckTimer_ = -1;
    hbSendInterval_ = kDefaultSendIntervalSec;
    hbCheckInterval_ = kDefaultCheckIntervalSec;
    deadTime_ = kDefaultDeadTimeSec;
    lastRecvTick_ = 0;
    return 0;
}

int TPeerSvc::StartHeartbeatTimers()
{
    if (reactor() == nullptr) {
        return 0;
    }
    const uint32_t second = PeerTiming::MsPerSecond();
    hbSendTimer_ = schedule(ActHeartbeatSend, kFirstHeartbeatSec * second, hbSendInterval_ * second);
    hbCheckTimer_ = schedule(ActHeartbeatCheck, (kFirstHeartbeatSec + hbSendInterval_) * second,
                             hbCheckInterval_ * second);
    return 0;
}

int TPeerSvc::SendHeartbeat()
{
    CHeartBeatV2 heartbeat;
    heartbeat.context = NextHeartbeatCounter();
    imora::RecordRef<CHeartBeatV2> body(heartbeat);
    SPacket packet;
    packet.body = &body;
    packet.head.context = heartbeat.context;
    send_packet(&packet, false);
    packet.body = nullptr;
    return 0;
}

int TPeerSvc::on_heartbeatcheck_timer()
{
    const uint32_t elapsed = PeerTiming::Tick() - lastRecvTick_.load();
    if (elapsed > deadTime_.load() * PeerTiming::MsPerSecond()) {
        imora::LogDebug("TPeerSvc::on_heartbeatcheck_timer() timeout\n");
        handle_close();
    }
    return 0;
}

int TPeerSvc::RequestHeartbeatConfig()
{
    CHBGetConfig_C2S request;
    imora::RecordRef<CHBGetConfig_C2S> body(request);
    SPacket packet;
    packet.body = &body;
    const int result = send_packet(&packet, false);
    packet.body = nullptr;
    return result;
}

void TPeerSvc::on_update_heartbeatconfig(SPacket* packet)
{
    CHBGetConfig_S2C reply;
    imora::RecordRef<CHBGetConfig_S2C> body(reply);
    packet->ownsBody = 0;
    packet->body = &body;
    const int result = PacketParser::Instance().Unpack(*packet);
    packet->body = nullptr;
    if (result != 0 || closedFlag_ || closingFlag_) {
        packet->release();
        return;
    }

    CHBUploadConfig answer;
    answer.echo = reply.echo;
    imora::RecordRef<CHBUploadConfig> answerBody(answer);
    SPacket out;
    out.body = &answerBody;
    send_packet(&out, false);
    out.body = nullptr;

    const auto floor = [](uint16_t v) { return std::max<uint32_t>(v, kMinIntervalSec); };
    if (reply.sendIntervalSec < kMinIntervalSec || reply.checkIntervalSec < kMinIntervalSec ||
        reply.deadTimeSec < kMinIntervalSec) {
        imora::LogError("heartbeat config (%u,%u,%u) raised to at least %u s\n",
                        static_cast<unsigned>(reply.sendIntervalSec),
                        static_cast<unsigned>(reply.checkIntervalSec),
                        static_cast<unsigned>(reply.deadTimeSec), static_cast<unsigned>(kMinIntervalSec));
    }
    {
        std::lock_guard<std::mutex> guard(pendingConfigLock_);
        pendingConfig_[0] = floor(reply.sendIntervalSec);
        pendingConfig_[1] = floor(reply.checkIntervalSec);
        pendingConfig_[2] = floor(reply.deadTimeSec);
    }
    // The timers change on the reactor thread, where the close that cancels
    // them runs too; the reference keeps this peer alive until then.
    add_ref_count();
    if (schedule(ActApplyHeartbeatConfig, 0, 0) == -1) {
        release_count(1);
    }
    packet->release();
}

// ------------------------------------------------------------ file upload

bool TPeerSvc::SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* fname,
                          std::wstring* ext)
{
    if (path == nullptr) {
        return false;
    }
    std::wstring rest(path);
    std::wstring d;
    if (rest.size() >= 2 && rest[1] == L':') {
        d = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const size_t slash = rest.find_last_of(L"/\\");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : rest.substr(0, slash + 1);
    std::wstring file = slash == std::wstring::npos ? rest : rest.substr(slash + 1);
    const size_t dot = file.find_last_of(L'.');
    std::wstring e = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
    if (dot != std::wstring::npos) {
        file.erase(dot);
    }
    const auto cut = [](std::wstring& s) {
        if (s.size() > 255) {
            s.resize(255);
        }
    };
    cut(folder);
    cut(file);
    cut(e);
    if (drive != nullptr) {
        *drive = d;
    }
    if (dir != nullptr) {
        *dir = folder;
    }
    if (fname != nullptr) {
        *fname = file;
    }
    if (ext != nullptr) {
        *ext = e;
    }
    return true;
}

int TPeerSvc::start_file_send(const std::wstring& path)
{
    if (closedFlag_ || closingFlag_) {
        return -1;
    }
    std::string local;
    ImoraStr::WideToUtf8(path, local);
    struct stat status
    {
    };
    if (::stat(local.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    FileJob job;
    job.file.reset(std::fopen(local.c_str(), "rb"));
    if (!job.file) {
        return -1;
    }
    job.size = static_cast<uint64_t>(status.st_size);
    job.path = path;
    std::wstring fname;
    std::wstring ext;
    SplitPathW(path.c_str(), nullptr, nullptr, &fname, &ext);
    ImoraStr::WideToUtf8(fname + ext, job.name);
    fileJobs_.push_back(std::move(job));
    fileSendActive_ = static_cast<uint32_t>(fileJobs_.size());
    if (fileJobs_.size() == 1) {
        pump_file_jobs();
    }
    return 0;
}

int TPeerSvc::send_file_chunks(FileJob& job)
{
    int result = -1;
    while (job.offset < job.size && !closedFlag_ && !closingFlag_) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(job.size - job.offset, kFilePieceBytes));
        CFTransSaveToDisk piece;
        piece.name = job.name;
        piece.size = job.size;
        piece.offset = job.offset;
        piece.data.resize(n);
        if (fseeko(job.file.get(), static_cast<off_t>(job.offset), SEEK_SET) != 0 ||
            std::fread(piece.data.data(), 1, n, job.file.get()) != n) {
            result = -1;
            break;
        }
        imora::RecordRef<CFTransSaveToDisk> body(piece);
        SPacket packet;
        packet.body = &body;
        ACE_Message_Block* block = nullptr;
        const int packed = PacketParser::Instance().Pack(packet, block);
        packet.body = nullptr;
        if (packed != 0 || block == nullptr) {
            imora::LogError("send packet fail, packet it fail, cmd_id = %x\n", body.get_cmd_id());
            result = -1;
            break;
        }
        result = send_mb_syn(block);
        if (result == 0 || result == 1) {
            job.offset += n;
        }
        if (result != 1) {
            break;
        }
    }
    if (result == -1 || job.offset >= job.size) {
        fileJobs_.pop_front();
        fileSendActive_ = static_cast<uint32_t>(fileJobs_.size());
    }
    return result;
}

void TPeerSvc::pump_file_jobs()
{
    // A job that ends hands over to the next at once instead of waiting for
    // some later drain of the output queue.
    while (!fileJobs_.empty()) {
        const size_t before = fileJobs_.size();
        send_file_chunks(fileJobs_.front());
        if (fileJobs_.size() == before) {
            return;
        }
    }
}

int TPeerSvc::continue_file_send()
{
    if (fileSendActive_ != 0 && !fileJobs_.empty()) {
        pump_file_jobs();
    }
    return 0;
}

int TPeerSvc::stop_file_send()
{
    fileJobs_.clear();
    fileSendActive_ = 0;
    return 0;
}
