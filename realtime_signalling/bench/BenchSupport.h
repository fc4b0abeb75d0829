#pragma once

// What the media path benchmarks share: timed arrivals, one request and its
// answer, a bare datagram path made by hand, and the counters of a run.
#include "StrellTransportPacket.h"
#include "core/StrellDelegate.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"
#include "session/StrellUserAgent.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace strellbench {

using Clock = std::chrono::steady_clock;

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Arrivals at the receiving end: each packet carries its send time.
struct Arrivals
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    std::vector<double> latencyUs;

    void add(const uint8_t* data, int length)
    {
        if (length < 8) {
            return;
        }
        int64_t sent = 0;
        std::memcpy(&sent, data, 8);
        std::lock_guard<std::mutex> guard(lock);
        ++count;
        latencyUs.push_back(static_cast<double>(NowNs() - sent) / 1000.0);
        changed.notify_all();
    }
    bool waitFor(int target, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&]() { return count >= target; });
    }
    void reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        count = 0;
        latencyUs.clear();
    }
};

inline bool Until(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One request of the agent and its answer (null when none came in time).
class Exchange : public Poco::RefCountedObject
{
public:
    void onResponse(const void*, strell::ResponsePtr& response)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_response = response;
        m_changed.notify_all();
    }
    strell::ResponsePtr send(strell::StrellUserAgent* agent, Poco::AutoPtr<strell::StrellRequest> request,
                             int timeoutMs = 10000)
    {
        Poco::AutoPtr<strell::StrellTransaction> transaction =
            strell::StrellTransaction::Create(request.get(), agent);
        transaction->responseEvent += strell::makeDelegate(this, &Exchange::onResponse);
        transaction->SendRequest();
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this]() { return !m_response.isNull(); });
        return m_response;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    strell::ResponsePtr m_response;
};

// A bare path: one granted audio access on a datagram socket, accessed by
// hand and joined to the media session `session`, so that the server
// forwards its type-1 packets to the session's other members.
struct BarePath
{
    Poco::Net::DatagramSocket socket{Poco::Net::SocketAddress("127.0.0.1", 0), true};
    int64_t accessId = 0;

    bool open(strell::StrellUserAgent* agent, const std::string& session, uint16_t mediaPort)
    {
        MediaAccessRequest ask;
        ask.set_ip("127.0.0.1");
        ask.add_types(AUDIO);
        Poco::AutoPtr<strell::StrellRequest> request =
            agent->CreateRequest(StrellMessage_Method_SERVICE, "get.media.access", ask);
        Poco::AutoPtr<Exchange> grant(new Exchange());
        strell::ResponsePtr granted = grant->send(agent, request);
        MediaAccessResponse* body = granted ? granted->getBody<MediaAccessResponse>() : nullptr;
        if (!body || body->mpus_size() < 1) {
            return false;
        }
        accessId = body->mpus(0).access().accessid();
        const std::string auth = body->mpus(0).auth();
        socket.connect(Poco::Net::SocketAddress("127.0.0.1", mediaPort));
        socket.setReceiveBufferSize(1048576); // as the transports have it
        socket.setSendBufferSize(1048576);
        socket.setReceiveTimeout(Poco::Timespan(5, 0));
        uint8_t buffer[200] = {};
        strell::TransportPacket access(buffer, sizeof buffer);
        access.type = 0;
        access.hasExtraBlock = true;
        access.extraBlock = strell::ValueBlock::FromNumber(static_cast<uint64_t>(accessId));
        access.payloadLength = static_cast<int>(auth.size());
        std::memcpy(access.payload(), auth.data(), auth.size());
        strell::encode(access);
        socket.sendBytes(buffer, access.totalLength);
        uint8_t reply[64];
        if (socket.receiveBytes(reply, sizeof reply) < 5 || reply[4] != 0) {
            return false;
        }
        JoinSessionRequest join;
        join.set_role(0);
        Access* item = join.add_accesslist();
        item->set_accessid(accessId);
        item->set_type(AUDIO);
        Poco::AutoPtr<strell::StrellRequest> invite =
            agent->CreateRequest(StrellMessage_Method_INVITE, "media.session", join);
        invite->message()->mutable_to()->set_key(session);
        Poco::AutoPtr<Exchange> joined(new Exchange());
        strell::ResponsePtr answer = joined->send(agent, invite);
        return answer && answer->isOk();
    }
};

// Sends bursts of pre-encoded type-1 packets of `size` payload bytes from
// one bare path to the other; the delivered packets and their latency are
// added to the totals.
class BareBursts
{
public:
    BareBursts(BarePath& from, BarePath& to, int size) : m_from(from), m_to(to), m_packet(4 + size + 8, 0)
    {
        strell::TransportPacket media(m_packet.data(), m_packet.size());
        media.type = 1;
        media.payloadLength = size;
        media.blocks.push_back(strell::ValueBlock::FromNumber(1));
        strell::encode(media);
        m_to.socket.setReceiveTimeout(Poco::Timespan(0, 200000));
    }

    void burst(int count, long& delivered, double& seconds, std::vector<double>& latency)
    {
        std::vector<uint8_t> in(3000);
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            const int64_t now = NowNs();
            std::memcpy(m_packet.data() + 4, &now, 8);
            m_packet[2] = static_cast<uint8_t>(m_seq >> 8);
            m_packet[3] = static_cast<uint8_t>(m_seq);
            ++m_seq;
            m_from.socket.sendBytes(m_packet.data(), static_cast<int>(m_packet.size()));
        }
        int got = 0;
        while (got < count) {
            int length = 0;
            try {
                length = m_to.socket.receiveBytes(in.data(), static_cast<int>(in.size()));
            } catch (const Poco::TimeoutException&) {
                break;
            }
            strell::TransportPacket received;
            if (length > 0 && strell::decode(received, in.data(), static_cast<std::size_t>(length)) &&
                received.type == 1 && received.payloadLength >= 8) {
                int64_t sent = 0;
                std::memcpy(&sent, received.payload(), 8);
                latency.push_back(static_cast<double>(NowNs() - sent) / 1000.0);
                ++got;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        delivered += got;
    }

private:
    BarePath& m_from;
    BarePath& m_to;
    std::vector<uint8_t> m_packet;
    uint16_t m_seq = 0;
};

// The counters of a run; returns the delivered packets per second.
inline double Report(benchmark::State& state, std::vector<double> latency, long delivered, double seconds)
{
    std::sort(latency.begin(), latency.end());
    auto at = [&latency](double q) {
        return latency.empty() ? 0.0 : latency[static_cast<std::size_t>(q * (latency.size() - 1))];
    };
    const double rate = seconds > 0 ? delivered / seconds : 0;
    state.counters["delivered_per_s"] = rate;
    state.counters["p50_us"] = at(0.5);
    state.counters["p95_us"] = at(0.95);
    return rate;
}

} // namespace strellbench
