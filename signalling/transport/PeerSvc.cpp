#include "transport/PeerSvc.h"

#include "codec/PacketParser.h"
#include "log/TaskLog.h"
#include "task/mbFactory.h"
#include "transport/CImoraSvc.h"
#include "transport/ParseTask.h"
#include "transport/PeerFileSend.h"
#include "transport/PeerFraming.h"
#include "transport/PeerHeartbeat.h"
#include "transport/PeerLink.h"
#include "transport/PeerSocks5.h"
#include "transport/PeerWriteQueue.h"

#include <ace/INET_Addr.h>
#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/Reactor.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

namespace {

std::atomic<uint32_t> g_msPerSecond{1000};
std::atomic<uint32_t (*)()> g_tickSource{nullptr};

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

class TPeerSvc::Link final : public IPeerLink
{
public:
    explicit Link(TPeerSvc& peer) : peer_(peer) {}
    long schedule_timer(PeerTimerAct act, uint32_t firstMs, uint32_t intervalMs) override
    {
        return peer_.schedule(act, firstMs, intervalMs);
    }
    void cancel_timer(long& id) override { peer_.cancel_timer_id(id); }
    int send_packet(SPacket* packet, bool log) override { return peer_.send_packet(packet, log); }
    int send_mb_syn(ACE_Message_Block* block) override { return peer_.send_mb_syn(block); }
    int deliver_packet(SPacket* packet) override { return peer_.deliver_packet(packet); }
    bool shutting_down() const override { return peer_.shutting_down(); }
    void add_ref() override { peer_.add_ref_count(); }
    void release() override { peer_.release_count(1); }

private:
    TPeerSvc& peer_;
};

// ------------------------------------------------------------------ wiring

TPeerSvc::TPeerSvc()
    : link_(std::make_unique<Link>(*this)), framing_(std::make_unique<PeerFraming>()),
      writeQueue_(std::make_unique<PeerWriteQueue>(kOutputWaterMarkBytes)),
      socks_(std::make_unique<PeerSocks5>()), heartbeat_(std::make_unique<PeerHeartbeat>()),
      files_(std::make_unique<PeerFileSend>())
{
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
    socks_->configure(user, password, address, port);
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

uint32_t TPeerSvc::hb_send_interval() const
{
    return heartbeat_->send_interval();
}

uint32_t TPeerSvc::hb_check_interval() const
{
    return heartbeat_->check_interval();
}

uint32_t TPeerSvc::dead_time() const
{
    return heartbeat_->dead_time();
}

uint32_t TPeerSvc::last_recv_tick() const
{
    return heartbeat_->last_recv_tick();
}

size_t TPeerSvc::file_jobs() const
{
    return files_->jobs();
}

bool TPeerSvc::SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* fname,
                          std::wstring* ext)
{
    return PeerFileSend::SplitPathW(path, drive, dir, fname, ext);
}

uint32_t TPeerSvc::NextHeartbeatCounter()
{
    return PeerHeartbeat::NextCounter();
}

// ------------------------------------------------------------ timers

long TPeerSvc::schedule(intptr_t act, uint32_t firstMs, uint32_t intervalMs)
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
        heartbeat_->send(*link_);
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
        if (heartbeat_->dead()) {
            handle_close();
        }
        break;
    case ActProxyTimeout:
        proxyTimer_ = -1;
        if (!socks_->done() && !closedFlag_) {
            imora::LogError("proxy handshake timeout\n");
            handle_close();
        }
        break;
    case ActApplyHeartbeatConfig:
        heartbeat_->apply_config(*link_);
        // The reference taken when the change was scheduled; may delete us.
        release_count(1);
        break;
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
    // Every packet is written whole in one send: a request sent while an
    // earlier one waits for its acknowledgement must not wait for the
    // server's delayed ACK (Nagle).
    int noDelay = 1;
    if (peer().set_option(IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)) != 0) {
        imora::LogError("TCP_NODELAY not set, errno = %d\n", errno);
    }

    ACE_INET_Addr remote;
    if (peer().get_remote_addr(remote) == 0) {
        char text[64] = {};
        if (remote.addr_to_string(text, sizeof(text)) == 0) {
            imora::LogDebug("connect to %s\n", text);
        }
    }

    if (!socks_->enabled()) {
        on_established();
        return 0;
    }

    // The proxy handshake runs on the reactor like any other input, bounded
    // by a timer, so a silent proxy cannot stall the other connections.
    connected_ = 0;
    proxyTimer_ = schedule(ActProxyTimeout, kProxyHandshakeSec * PeerTiming::MsPerSecond(), 0);
    if (!socks_->start(get_handle())) {
        handle_close();
    }
    return 0;
}

void TPeerSvc::on_established()
{
    if (connected_ != 0) {
        report_event(ImoraSvcApi::SocketConnected);
    }
    start_heartbeat();
    heartbeat_->request_config(*link_);
}

void TPeerSvc::start_heartbeat()
{
    if (reactor() != nullptr) {
        heartbeat_->start_timers(*link_);
    }
}

// ------------------------------------------------------------ reading

int TPeerSvc::handle_input(ACE_HANDLE)
{
    if (closedFlag_) {
        return 0;
    }
    if (socks_->enabled() && !socks_->done()) {
        const PeerSocks5::Result step = socks_->on_input(get_handle());
        if (step == PeerSocks5::Result::Failed) {
            return -1;
        }
        if (step != PeerSocks5::Result::Done) {
            return 0;
        }
        cancel_timer_id(proxyTimer_);
        connected_ = 1;
        on_established();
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

int TPeerSvc::on_recv_block(ACE_Message_Block* block)
{
    if (block == nullptr) {
        return -1;
    }
    if (framing_->feed(block, *link_) != 0) {
        close_asyn();
        return -1;
    }
    return 0;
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
    heartbeat_->note_received();
    owner_->OnPeerPacket(packet);
    return 0;
}

void TPeerSvc::on_update_heartbeatconfig(SPacket* packet)
{
    heartbeat_->on_config(*link_, packet);
}

// ------------------------------------------------------------ writing

int TPeerSvc::send_packet(SPacket* packet, bool log)
{
    if (packet == nullptr) {
        return -1;
    }
    const uint32_t cmdId = packet->body != nullptr ? packet->body->get_cmd_id() : packet->head.cmd_id;
    if (log) {
        imora::LogDebug("send cmd_id = %x\n", cmdId);
    }
    if (writeQueue_->queued_bytes() >= kOutputWaterMarkBytes) {
        imora::LogError("send packet dropped, output queue full, cmd_id = %x\n", cmdId);
        return -1;
    }
    // A server gone away has closed its end before the input thread reads
    // that: what is queued now would be written into a dead connection and
    // count as sent. Refused, the caller holds or reports it.
    pollfd end{};
    end.fd = static_cast<int>(peer().get_handle());
    end.events = POLLRDHUP;
    if (shutting_down() ||
        (end.fd >= 0 && ::poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP)) != 0)) {
        imora::LogError("send packet refused, the server closed the connection, cmd_id = %x\n", cmdId);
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

int TPeerSvc::send_mb_syn(ACE_Message_Block* block)
{
    if (block == nullptr) {
        return -1;
    }
    if (closedFlag_ || closingFlag_) {
        mbFactory::instance()->free_block(block);
        return -1;
    }
    return writeQueue_->write(*this, block);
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
    bool emptied = false;
    const int result = writeQueue_->drain(*this, emptied);
    if (emptied && result == 0) {
        files_->resume(*link_);
    }
    return result;
}

int TPeerSvc::start_file_send(const std::wstring& path)
{
    return files_->start(*link_, path);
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
        heartbeat_->cancel_timers(*link_);
        cancel_timer_id(connectCheckTimer_);
        cancel_timer_id(proxyTimer_);
    } else {
        imora::LogDebug("reactor null\n");
    }
    connectCheckTimer_ = -1;
    heartbeat_->reset();
    files_->stop();
    if (reactor() != nullptr) {
        reactor()->remove_handler(this, ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
    }
    peer().close();
    report_event(connected_ != 0 ? ImoraSvcApi::SocketBroken : ImoraSvcApi::SocketConnectFailed);
    writeQueue_->clear();
    // Everything ACE's handler shutdown would do is done; keep its
    // destructor away from the reactor.
    Base::closing_ = true;
    release_count(1);
    return 0;
}

bool TPeerSvc::on_last_release()
{
    framing_->clear();
    writeQueue_->clear();
    return true;
}
