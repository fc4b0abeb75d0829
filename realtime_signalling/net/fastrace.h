#pragma once

// The route trace: ICMP echo requests of growing hop limit towards one
// host. Plain records owned by the caller; nothing global but the choice of
// the ICMP layer.

#include <atomic>
#include <cstdint>

struct fastrace_options
{
    int max_hops;       // 1..128, default 30
    int probes_per_hop; // 1..10, default 3
    int timeout_ms;     // per echo, default 500
    int probe_pause_us; // after an answered probe that is not the hop's last; whole ms
    bool prefer_ipv6;
    bool quiet; // no line on standard error for an unresolvable host
    std::atomic<int> stop;
};

struct fastrace_probe
{
    bool timed_out;
    char ip[65];
    double rtt_ms;
    char hostname[256]; // always empty: no reverse look-up
};

struct fastrace_hop
{
    int ttl;
    int probe_count; // at most 10
    fastrace_probe probes[10];
};

struct fastrace_result
{
    char target[256];
    char dest_ip[65];
    int ip_version;
    int probes_sent;
    int responses_received;
    double response_rate;
    double trace_time_ms;
    bool reached;
    int num_hops;
    fastrace_hop* hops;
};

struct fastrace_context;

extern "C" {

void fastrace_init_options(fastrace_options* options);
// -1: missing argument, options out of range, host not resolved, no
// memory; 0 reached; 1 not reached. A stop already set when the trace
// starts is kept: the trace then sends nothing.
int fastrace_run(fastrace_context* context, fastrace_options* options, const char* host,
                 fastrace_result* result);
void fastrace_stop(fastrace_options* options);
void fastrace_free_result(fastrace_result* result);
fastrace_context* fastrace_create();
void fastrace_destroy(fastrace_context* context);

} // extern "C"

#include <functional>
#include <memory>
#include <string>

namespace strell {

class IcmpEchoLayer;

// The ICMP layer the traces and pings open; the system's by default. Tests
// put a scripted one in its place (null restores the system's).
using IcmpLayerFactory = std::function<std::unique_ptr<IcmpEchoLayer>()>;
void SetIcmpLayerFactory(IcmpLayerFactory factory);
std::unique_ptr<IcmpEchoLayer> MakeIcmpLayer();
// A run's result as the JSON the traces report: "target", "dest_ip",
// "ip_version", "probes_sent", "responses_received", "response_rate",
// "trace_time_ms", "reached", "num_hops", "hops": [{"ttl", "probes":
// [{"timeout", "ip", "rtt_ms", "hostname"}]}].
std::string FastraceReportJson(const fastrace_result& result);

} // namespace strell
