#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// tavlo-backend --data DIR [--keys FILE] [--signalling-port N] [--http-port N]
//               [--tls-cert FILE --tls-key FILE] [--heartbeat SEND,CHECK,DEAD]
//               [--client-dead-ms N] [--login-timeout-ms N] [--write-queue-bytes N]
//               [--max-connections N] [--http-threads N] [--http-timeout-ms N]
//               [--media-port N]
struct BackendOptions
{
    std::string dataDir;
    std::string keysFile;
    uint16_t signallingPort = 0; // 0: ephemeral
    uint16_t httpPort = 0;       // 0: ephemeral
    uint16_t mediaPort = 0;      // 0: ephemeral
    // Both set: the HTTP port speaks HTTPS with this certificate.
    std::string tlsCert;
    std::string tlsKey;
    // Heartbeat figures handed to signalling clients, seconds; empty: defaults.
    std::string heartbeat;
    // Drop a signalling client silent for this long (1..3600000); 0: the
    // announced dead time after the client's first heartbeat is due.
    uint32_t clientDeadMs = 0;
    // Signalling connections: closed when not signed in this long after
    // opening; closed when this many bytes wait unsent (a peer that never
    // reads); refused at once beyond this many.
    uint32_t loginTimeoutMs = 30000;
    uint32_t writeQueueBytes = 8u << 20;
    uint32_t maxConnections = 10000;
    // HTTP: worker threads, and how long a request may take to arrive (and
    // a kept-alive connection may idle) before its connection is closed.
    uint32_t httpThreads = 64;
    uint32_t httpTimeoutMs = 10000;

    bool UseTls() const { return !tlsCert.empty(); }
};

// False with *error filled for unknown options, missing values, bad ports,
// or a missing --data.
bool ParseOptions(const std::vector<std::string>& args, BackendOptions* out, std::string* error);

const char* UsageText();

} // namespace backend
