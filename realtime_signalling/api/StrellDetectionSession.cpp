#include "strell/StrellDetectionSession.h"

#include "core/StrellLogger.h"
#include "net/StrellDetection.h"
#include "net/StrellIcmp.h"
#include "net/fastrace.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

namespace strell {

detectionAccessInfo::detectionAccessInfo() = default;
detectionAccessInfo::detectionAccessInfo(const detectionAccessInfo& other) = default;
detectionAccessInfo::detectionAccessInfo(detectionAccessInfo&& other) noexcept = default;
detectionAccessInfo::~detectionAccessInfo() = default;
detectionAccessInfo& detectionAccessInfo::operator=(const detectionAccessInfo& other) = default;
detectionAccessInfo& detectionAccessInfo::operator=(detectionAccessInfo&& other) noexcept = default;

detectionStats& detectionStats::operator=(const detectionStats& other) = default;
detectionStats& detectionStats::operator=(detectionStats&& other) noexcept = default;

StrellDetectionSession::StrellDetectionSession(std::vector<detectionAccessInfo> accessPoints)
    : m_accessPoints(std::move(accessPoints)), m_core(new StrellDetectionCore())
{
}

StrellDetectionSession::~StrellDetectionSession()
{
    logger().information("DetectionSession deleted");
    resetTransports();
    m_running = false;
    m_core->stopSocketThread();
    delete m_core;
}

void StrellDetectionSession::start_probing()
{
    if (m_running.exchange(true)) {
        throw std::runtime_error("Probing is already running");
    }
    for (const detectionAccessInfo& point : m_accessPoints) {
        Poco::Net::SocketAddress address(point.ip, point.port);
        auto* transport = new StrellDetectionTransport(address, m_core);
        m_transports.push_back(transport);
        transport->start();
    }
}

void StrellDetectionSession::stop_probing()
{
    if (m_running) {
        resetTransports();
        m_running = false;
    }
    m_sniffInfo.clear();
}

Poco::JSON::Array& StrellDetectionSession::getSniffInfo()
{
    if (m_running) {
        m_sniffInfo.clear();
        for (StrellDetectionTransport* transport : m_transports) {
            Poco::JSON::Object::Ptr object = new Poco::JSON::Object();
            object->set("mediaip", transport->remoteText());
            object->set("rtt", transport->rtt());
            object->set("uplr", transport->upPlr());
            object->set("dplr", transport->downPlr());
            m_sniffInfo.add(object);
        }
    }
    return m_sniffInfo;
}

void StrellDetectionSession::resetTransports()
{
    if (!m_running) {
        return;
    }
    for (StrellDetectionTransport* transport : m_transports) {
        transport->reset();
        transport->release();
    }
    m_transports.clear();
}

StrellPingSession::StrellPingSession(const std::vector<Target>& targets) : m_targets(targets) {}

StrellPingSession::~StrellPingSession()
{
    stop_probing();
}

void StrellPingSession::start_probing()
{
    if (m_running || m_targets.empty()) {
        return;
    }
    m_running = true;
    m_thread.start(*this);
}

void StrellPingSession::stop_probing()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_wakeEvent.set();
    m_thread.join();
}

Poco::JSON::Array StrellPingSession::getPingInfo() const
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    Poco::JSON::Array copy;
    for (std::size_t i = 0; i < m_pingInfo.size(); ++i) {
        copy.add(m_pingInfo.get(static_cast<unsigned>(i)));
    }
    return copy;
}

void StrellPingSession::run()
{
    while (m_running) {
        Poco::JSON::Array round;
        for (const Target& target : m_targets) {
            if (!m_running) {
                break;
            }
            m_rtt = -1;
            m_loss = 100;
            m_replies = 0;
            m_rttSum = 0;
            try {
                const int error = pingOne(target);
                if (error != 0 && error != ICMP_TIMED_OUT) {
                    logger().warning("ICMP ping to %s failed with Win32 error %d", target.ip, error);
                }
                m_rtt = m_replies > 0 ? m_rttSum / m_replies : -1;
                m_loss = (5 - m_replies) * 100 / 5;
            } catch (const Poco::Exception& e) {
                logger().warning("ICMP ping to %s failed (%s, code %d): %s", target.ip,
                                 std::string(e.className()), e.code(), e.displayText());
                m_rtt = -1;
                m_loss = 100;
            } catch (...) {
                logger().warning("ping %s failed", target.ip);
                m_rtt = -1;
                m_loss = 100;
            }
            Poco::JSON::Object::Ptr object = new Poco::JSON::Object();
            object->set("label", target.label);
            object->set("ip", target.ip);
            object->set("port", target.port);
            object->set("rtt", m_rtt);
            object->set("loss", m_loss);
            round.add(object);
        }
        {
            Poco::FastMutex::ScopedLock lock(m_lock);
            m_pingInfo = round;
        }
        ++m_rounds;
        m_wakeEvent.tryWait(m_pauseMs);
    }
}

// 0 or the error of the last echo that got no reply (errno; ETIMEDOUT is
// the time-out).
int StrellPingSession::pingOne(const Target& target)
{
    Poco::Net::SocketAddress address(target.ip, 0);
    if (address.family() != Poco::Net::SocketAddress::IPv4) {
        throw Poco::InvalidArgumentException("ICMP ping requires an IPv4 address");
    }
    std::unique_ptr<IcmpEchoLayer> layer = MakeIcmpLayer();
    int error = 0;
    if (!layer || !layer->open(AF_INET, error)) {
        return error;
    }
    sockaddr_storage destination{};
    std::memcpy(&destination, address.addr(), address.length());
    static const uint8_t kPayload[6] = {'s', 't', 'r', 'e', 'l', '\0'};
    int stored = 0;
    for (int i = 0; i < 5 && m_running; ++i) {
        IcmpReply reply;
        int echoError = 0;
        if (!layer->echo(destination, 0, kPayload, sizeof kPayload, 1000, reply, echoError)) {
            stored = echoError == ETIMEDOUT ? ICMP_TIMED_OUT : echoError;
            continue;
        }
        if (reply.status == ICMP_ECHO_REPLY) {
            ++m_replies;
            m_rttSum += static_cast<int>(reply.rttMs);
        }
    }
    return stored;
}

} // namespace strell
