#include "ping/NetPingToolImpl.h"

#include "log/LogManager.h"
#include "ping/IcmpEchoSocket.h"

#include <arpa/inet.h>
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

NetPingToolImpl::NetPingToolImpl() = default;

NetPingToolImpl::~NetPingToolImpl()
{
    stopPingThread();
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

bool NetPingToolImpl::init(const QString host)
{
    // A run still going would close the new socket when it ends, and it
    // reads the destination that is about to change.
    if (m_pingThread.joinable()) {
        stopPingThread();
    }
    closeSocket();
    return initSocket(host.toUtf8().toStdString());
}

void NetPingToolImpl::start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("start ping %1").arg(QString::fromStdString(m_host)));
    stopPingThread();
    m_count = count;
    if (count > 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ping count %1 >0 ").arg(count));
        m_counted = true;
    }
    m_resultCallback = std::move(callback);
    startPingThread();
}

void NetPingToolImpl::sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    auto record = std::make_shared<SPingInfo>();
    record->ip = m_addressText;
    record->real_ip = m_addressText;
    record->domain = m_host;
    echoInto(*record);
    if (callback) {
        callback(record);
    }
    closeSocket();
}

bool NetPingToolImpl::stop()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("stop ping %1").arg(QString::fromStdString(m_host)));
    stopPingThread();
    return true;
}

void NetPingToolImpl::startPingThread()
{
    m_stopped = false;
    m_pingThread = std::thread([this] { pingThreadProc(); });
}

void NetPingToolImpl::stopPingThread()
{
    QZ_LOG(LogLevel::Info, "will stop ping thread.");
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stopped = true;
    }
    m_waitCondition.notify_all();
    if (m_pingThread.joinable()) {
        m_pingThread.join();
    }
    QZ_LOG(LogLevel::Info, "already stop ping thread.");
}

void NetPingToolImpl::pingThreadProc()
{
    auto record = std::make_shared<SPingInfo>();
    record->ip = m_addressText;
    record->real_ip = m_addressText;
    record->domain = m_host;
    while (!m_stopped && (!m_counted || m_count > 0)) {
        echoInto(*record);
        if (m_resultCallback) {
            m_resultCallback(record);
        }
        if (m_count > 0) {
            --m_count;
        }
        // Waits on the stop flag instead of sleeping, so stop() is prompt.
        std::unique_lock<std::mutex> guard(m_waitLock);
        m_waitCondition.wait_for(guard, std::chrono::milliseconds(m_intervalMs),
                                 [this] { return m_stopped.load(); });
    }
    m_counted = false;
    m_stopped = true;
    closeSocket();
}

void NetPingToolImpl::echoInto(SPingInfo& record)
{
    uint32_t roundTripMs = 0;
    int errorCode = 0;
    const bool replied = m_socket && m_socket->Echo(m_destination, EchoPayload(), kPayloadSize,
                                                    kEchoTimeoutMs, roundTripMs, errorCode);
    if (!m_socket) {
        errorCode = EBADF;
    }
    ClassifyEchoOutcome(record, replied, roundTripMs);
    if (!replied) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Call to IcmpSendEcho failed. %1").arg(QString::fromStdString(m_addressText)));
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
