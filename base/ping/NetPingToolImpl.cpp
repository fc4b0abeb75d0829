#include "ping/NetPingToolImpl.h"

#include "log/LogManager.h"
#include "ping/IcmpEchoSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

const uint8_t* EchoPayload()
{
    static const uint8_t payload[NetPingToolImpl::kPayloadSize] = {'D', 'a', 't', 'a', ' ', 'B',
                                                                   'u', 'f', 'f', 'e', 'r', 0};
    return payload;
}

} // namespace

void ClassifyEchoOutcome(SPingInfo& record, bool replied, uint32_t roundTripMs)
{
    if (!replied) {
        record.succeeded = false;
        record.ping_result = 2;
        return;
    }
    if (roundTripMs < 1000) {
        record.succeeded = true;
        record.ping_result = 0;
        record.delay = int(roundTripMs);
    } else {
        record.succeeded = false;
        record.ping_result = 1;
    }
}

std::shared_ptr<INetPingTool> INetPingTool::create()
{
    return std::make_shared<NetPingToolImpl>();
}

struct NetPingToolImpl::Run
{
    // Held while the result callback runs, so that a stop from another
    // thread returns only once none is in progress.
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> stopped{false};
    std::atomic<bool> ended{false};
    std::thread::id thread;
    std::unique_ptr<IcmpEchoSocket> socket;
    uint32_t destination = 0xFFFFFFFFu;
    std::string host;
    std::string address;
    int count = 0;
    bool counted = false;
    int intervalMs = 1000;
    std::function<void(std::shared_ptr<SPingInfo>)> callback;
};

NetPingToolImpl::NetPingToolImpl() = default;

NetPingToolImpl::~NetPingToolImpl()
{
    stopRun();
    closeSocket();
}

void NetPingToolImpl::setErrorCallback(std::function<void(ENetPingToolError)> callback)
{
    m_errorCallback = std::move(callback);
}

bool NetPingToolImpl::hasOpenSocket() const
{
    return m_socket && m_socket->IsOpen();
}

bool NetPingToolImpl::isStopped() const
{
    return !m_run || m_run->ended.load() || m_run->stopped.load();
}

bool NetPingToolImpl::init(const QString host)
{
    // A run still going reads the destination that is about to change.
    stopRun();
    closeSocket();
    return initSocket(host.toUtf8().toStdString());
}

void NetPingToolImpl::start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("start ping %1").arg(QString::fromStdString(m_host)));
    stopRun();
    auto run = std::make_shared<Run>();
    run->count = count;
    if (count > 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ping count %1 >0 ").arg(count));
        run->counted = true;
    }
    // The run takes the socket and closes it when it ends.
    run->socket = std::move(m_socket);
    run->destination = m_destination;
    run->host = m_host;
    run->address = m_addressText;
    run->intervalMs = m_intervalMs;
    run->callback = std::move(callback);
    std::thread thread([run] { RunLoop(run); });
    run->thread = thread.get_id();
    thread.detach();
    m_run = std::move(run);
}

void NetPingToolImpl::sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    auto record = std::make_shared<SPingInfo>();
    record->ip = m_addressText;
    record->real_ip = m_addressText;
    record->domain = m_host;
    Echo(m_socket.get(), m_destination, m_addressText, *record);
    if (callback) {
        callback(record);
    }
    closeSocket();
}

bool NetPingToolImpl::stop()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("stop ping %1").arg(QString::fromStdString(m_host)));
    stopRun();
    return true;
}

void NetPingToolImpl::stopRun()
{
    const std::shared_ptr<Run> run = std::move(m_run);
    if (!run) {
        return;
    }
    QZ_LOG(LogLevel::Info, "will stop ping thread.");
    if (run->thread == std::this_thread::get_id()) {
        // From the run's own callback, which holds the lock.
        run->stopped.store(true);
    } else {
        {
            std::lock_guard<std::mutex> guard(run->lock);
            run->stopped.store(true);
        }
        run->wake.notify_all();
    }
    QZ_LOG(LogLevel::Info, "already stop ping thread.");
}

void NetPingToolImpl::RunLoop(const std::shared_ptr<Run>& run)
{
    auto record = std::make_shared<SPingInfo>();
    record->ip = run->address;
    record->real_ip = run->address;
    record->domain = run->host;
    while (!run->stopped.load() && (!run->counted || run->count > 0)) {
        Echo(run->socket.get(), run->destination, run->address, *record);
        std::unique_lock<std::mutex> guard(run->lock);
        if (run->stopped.load()) {
            break;
        }
        if (run->callback) {
            run->callback(record);
        }
        if (run->count > 0) {
            --run->count;
        }
        // Waits on the stop flag instead of sleeping, so a stop is prompt.
        run->wake.wait_for(guard, std::chrono::milliseconds(run->intervalMs),
                           [&] { return run->stopped.load(); });
    }
    run->socket.reset();
    run->ended.store(true);
}

void NetPingToolImpl::Echo(IcmpEchoSocket* socket, uint32_t destination, const std::string& address,
                           SPingInfo& record)
{
    uint32_t roundTripMs = 0;
    int errorCode = 0;
    const bool replied = socket != nullptr && socket->Echo(destination, EchoPayload(), kPayloadSize,
                                                           kEchoTimeoutMs, roundTripMs, errorCode);
    if (socket == nullptr) {
        errorCode = EBADF;
    }
    ClassifyEchoOutcome(record, replied, roundTripMs);
    if (!replied) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Call to IcmpSendEcho failed. %1").arg(QString::fromStdString(address)));
        QZ_LOG(LogLevel::Plain, QStringLiteral("IcmpSendEcho returned error: %1").arg(errorCode));
    }
}

void NetPingToolImpl::closeSocket()
{
    m_socket.reset();
}

void NetPingToolImpl::reportError(ENetPingToolError code)
{
    if (m_errorCallback) {
        m_errorCallback(code);
    }
}

bool NetPingToolImpl::GetRealIpByDomainName(const std::string& host, char (*addresses)[100], int& count)
{
    count = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &answer);
    if (rc != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("gethostbyname error : %1 \n").arg(rc));
        return true;
    }
    for (addrinfo* a = answer; a && count < kMaxAddresses; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, addresses[count], 100)) {
            ++count;
        }
    }
    ::freeaddrinfo(answer);
    return true;
}

bool NetPingToolImpl::initSocket(const std::string& host)
{
    const QString hostText = QString::fromStdString(host);
    m_host = host;
    m_destination = INADDR_NONE;
    m_destination = ::inet_addr(host.c_str());
    if (m_destination == INADDR_NONE) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("host name is not ip : %1 ").arg(hostText));
        auto addresses = std::make_unique<char[][100]>(kMaxAddresses);
        int count = 0;
        if (!GetRealIpByDomainName(host, addresses.get(), count)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("get real ip by domain error : %1").arg(hostText));
            reportError(PingErrResolve);
            return false;
        }
        if (count <= 0) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("get real ip error:%1").arg(hostText));
            reportError(PingErrNoAddress);
            return false;
        }
        m_addressText = addresses[0];
        m_destination = ::inet_addr(m_addressText.c_str());
    } else {
        m_addressText = host;
    }
    if (m_destination == INADDR_NONE) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ip inet addr error : %1").arg(QString::fromStdString(m_addressText)));
        reportError(PingErrBadAddress);
        return false;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("host is : %1 ip is : %2 IP address.")
                                .arg(hostText, QString::fromStdString(m_addressText)));

    auto socket = std::make_unique<IcmpEchoSocket>();
    int errorCode = 0;
    if (!socket->Open(errorCode)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("IcmpCreateFile error:%1").arg(errorCode));
        QZ_LOG(LogLevel::Info, "Unable to open handle.");
        QZ_LOG(LogLevel::Plain, QStringLiteral("IcmpCreatefile returned error: %1").arg(errorCode));
        reportError(PingErrOpenHandle);
        return false;
    }
    m_socket = std::move(socket);
    return true;
}
