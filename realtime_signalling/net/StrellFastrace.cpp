#include "StrellIcmp.h"
#include "fastrace.h"
#include "redact/LogLine.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sstream>
#include <thread>

namespace strell {

namespace {

std::mutex g_factoryLock;
IcmpLayerFactory g_factory;

} // namespace

void SetIcmpLayerFactory(IcmpLayerFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::string FastraceReportJson(const fastrace_result& result)
{
    Poco::JSON::Object root;
    root.set("target", std::string(result.target));
    root.set("dest_ip", std::string(result.dest_ip));
    root.set("ip_version", result.ip_version);
    root.set("probes_sent", result.probes_sent);
    root.set("responses_received", result.responses_received);
    root.set("response_rate", result.response_rate);
    root.set("trace_time_ms", result.trace_time_ms);
    root.set("reached", result.reached);
    root.set("num_hops", result.num_hops);
    Poco::JSON::Array hops;
    for (int i = 0; i < result.num_hops && result.hops; ++i) {
        const fastrace_hop& hop = result.hops[i];
        Poco::JSON::Object::Ptr hopObject = new Poco::JSON::Object();
        hopObject->set("ttl", hop.ttl);
        Poco::JSON::Array probes;
        for (int j = 0; j < hop.probe_count && j < 10; ++j) {
            const fastrace_probe& probe = hop.probes[j];
            Poco::JSON::Object::Ptr probeObject = new Poco::JSON::Object();
            probeObject->set("timeout", probe.timed_out);
            probeObject->set("ip", std::string(probe.ip));
            probeObject->set("rtt_ms", probe.rtt_ms);
            probeObject->set("hostname", std::string(probe.hostname));
            probes.add(probeObject);
        }
        hopObject->set("probes", probes);
        hops.add(hopObject);
    }
    root.set("hops", hops);
    std::ostringstream out;
    root.stringify(out);
    return out.str();
}

std::unique_ptr<IcmpEchoLayer> MakeIcmpLayer()
{
    IcmpLayerFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    return factory ? factory() : MakeSystemIcmpLayer();
}

} // namespace strell

struct fastrace_context
{
    int32_t unused;
};

namespace {

bool Resolve(const char* host, int family, sockaddr_storage& out)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return true;
}

void AddProbe(fastrace_hop& hop, bool timedOut, const std::string& ip, double rtt)
{
    if (hop.probe_count >= 10) {
        return;
    }
    fastrace_probe& probe = hop.probes[hop.probe_count++];
    probe.timed_out = timedOut;
    probe.rtt_ms = rtt;
    probe.hostname[0] = '\0';
    std::snprintf(probe.ip, sizeof probe.ip, "%s", ip.c_str());
}

bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b)
{
    return a.ss_family == b.ss_family && strell::AddressText(a) == strell::AddressText(b);
}

// Both families: every reply of IPv6 counts as a response, IPv4 counts the
// echo reply and the two time-exceeded kinds only.
void ProbeLoop(strell::IcmpEchoLayer& layer, const sockaddr_storage& destination, fastrace_options& options,
               fastrace_result& result)
{
    static const uint8_t kData[32] = {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                      0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                      0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
    const bool v6 = destination.ss_family == AF_INET6;
    int error = 0;
    if (!layer.open(destination.ss_family, error)) {
        return;
    }
    bool reached = false;
    for (int ttl = 1; ttl <= options.max_hops && options.stop.load() == 0 && !reached; ++ttl) {
        fastrace_hop& hop = result.hops[result.num_hops];
        hop.ttl = ttl;
        hop.probe_count = 0;
        for (int i = 0; i < options.probes_per_hop && options.stop.load() == 0; ++i) {
            ++result.probes_sent;
            strell::IcmpReply reply;
            if (!layer.echo(destination, ttl, kData, sizeof kData, options.timeout_ms, reply, error)) {
                AddProbe(hop, true, std::string(), 0);
                continue;
            }
            const bool counted = v6 || reply.status == strell::ICMP_ECHO_REPLY ||
                                 reply.status == strell::ICMP_TTL_EXPIRED_TRANSIT ||
                                 reply.status == strell::ICMP_TTL_EXPIRED_REASSEMBLY;
            if (counted) {
                ++result.responses_received;
            }
            AddProbe(hop, false, reply.address, reply.rttMs);
            if (reply.status == strell::ICMP_ECHO_REPLY && SameHost(reply.from, destination)) {
                reached = true;
            }
            if (options.probe_pause_us > 0 && i + 1 < options.probes_per_hop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options.probe_pause_us / 1000));
            }
        }
        ++result.num_hops;
        if (result.num_hops >= options.max_hops) {
            break;
        }
    }
    result.reached = reached;
}

} // namespace

extern "C" {

void fastrace_init_options(fastrace_options* options)
{
    if (!options) {
        return;
    }
    options->max_hops = 30;
    options->probes_per_hop = 3;
    options->timeout_ms = 500;
    options->probe_pause_us = 100;
    options->prefer_ipv6 = false;
    options->quiet = false;
    options->stop.store(0);
}

int fastrace_run(fastrace_context*, fastrace_options* options, const char* host, fastrace_result* result)
{
    if (!options || !host || !result || options->max_hops < 1 || options->max_hops > 128 ||
        options->probes_per_hop < 1 || options->probes_per_hop > 10) {
        return -1;
    }
    const int first = options->prefer_ipv6 ? AF_INET6 : AF_INET;
    const int second = options->prefer_ipv6 ? AF_INET : AF_INET6;
    sockaddr_storage destination{};
    if (!Resolve(host, first, destination) && !Resolve(host, second, destination)) {
        if (!options->quiet) {
            logline::Print(logline::Stream::Err, "Error: Cannot resolve host '%s'\n", host);
        }
        return -1;
    }
    std::memset(result, 0, sizeof *result);
    result->hops = static_cast<fastrace_hop*>(
        std::calloc(static_cast<std::size_t>(options->max_hops), sizeof(fastrace_hop)));
    if (!result->hops) {
        return -1;
    }
    std::snprintf(result->target, sizeof result->target, "%s", host);
    std::snprintf(result->dest_ip, sizeof result->dest_ip, "%s", strell::AddressText(destination).c_str());
    result->ip_version = destination.ss_family == AF_INET6 ? 6 : 4;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<strell::IcmpEchoLayer> layer = strell::MakeIcmpLayer();
    if (layer) {
        ProbeLoop(*layer, destination, *options, *result);
    }
    result->trace_time_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result->response_rate =
        result->probes_sent > 0 ? result->responses_received * 100.0 / result->probes_sent : 0.0;
    return result->reached ? 0 : 1;
}

void fastrace_stop(fastrace_options* options)
{
    if (options) {
        options->stop.exchange(1);
    }
}

void fastrace_free_result(fastrace_result* result)
{
    if (!result) {
        return;
    }
    std::free(result->hops);
    result->hops = nullptr;
    result->num_hops = 0;
}

fastrace_context* fastrace_create()
{
    return static_cast<fastrace_context*>(std::calloc(1, sizeof(fastrace_context)));
}

void fastrace_destroy(fastrace_context* context)
{
    std::free(context);
}

} // extern "C"
