#pragma once

#include <atomic>
#include <netinet/in.h>
#include <string>

namespace korbo {

// The route to an IPv4 address, hop by hop, as the signalling library
// reports its own: UDP probes with a growing time to live towards a closed
// port of the target, each hop named by the ICMP error it answers with
// (time exceeded on the way, port unreachable at the target). Needs no
// privileges: the errors are read from the socket's error queue.
//
// The report is a JSON object: "target", "dest_ip", "ip_version",
// "probes_sent", "responses_received", "response_rate", "trace_time_ms",
// "reached", "num_hops", "hops": [{"ttl", "probes": [{"timeout", "ip",
// "rtt_ms", "hostname"}]}]. "" when no socket could be made.
//
// Threads: any; it blocks for up to maxHops * probeTimeoutMs, or about 50 ms
// once *going turns false (what it has so far is the report).
std::string TraceRoute(const in_addr& target, const std::atomic<bool>& going, int maxHops = 16,
                       int probeTimeoutMs = 300);

} // namespace korbo
