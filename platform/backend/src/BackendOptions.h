#pragma once

#include "ClassLimits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// tavlo-backend --data DIR [--keys FILE] [--signalling-port N] [--http-port N]
//               [--tls-cert FILE --tls-key FILE] [--heartbeat SEND,CHECK,DEAD]
//               [--client-dead-ms N] [--login-timeout-ms N] [--write-queue-bytes N]
//               [--max-connections N] [--http-threads N] [--http-timeout-ms N]
//               [--media-port N] [--rtsig-port N] [--rtsig-media-port N] [--write-queue-grace-ms N]
//               [--chat-text-bytes N] [--user-data-bytes N] [--storage-value-bytes N]
//               [--storage-keys N] [--board-data-bytes N] [--class-storage-keys N]
//               [--class-board-items N] [--class-board-bytes N]
struct BackendOptions
{
    std::string dataDir;
    std::string keysFile;
    uint16_t signallingPort = 0; // 0: one of its own (LoopbackPorts.h)
    uint16_t httpPort = 0;       // 0: one of its own
    uint16_t mediaPort = 0;      // 0: one of its own
    // The live classes' push (live_push_config_v2 in the avClientInfo of every
    // course of style 1 or 14): the address prefix and the signing key;
    // empty prefix: none.
    std::string livePushPrefix;
    std::string livePushKey;
    int liveHookPort = -1;       // -1: none, 0: one of its own (nginx-rtmp's publish check)
    int plainHttpPort = -1;      // -1: none, 0: one of its own (the setup programs' plain HTTP)
    uint16_t rtsigPort = 0;      // 0: one of its own
    uint16_t rtsigMediaPort = 0; // UDP; 0: one of its own
    // Both set: the HTTP port speaks HTTPS with this certificate.
    std::string tlsCert;
    std::string tlsKey;
    // Heartbeat figures handed to signalling clients, seconds; empty: defaults.
    std::string heartbeat;
    // Drop a signalling client silent for this long (1..3600000); 0: the
    // announced dead time after the client's first heartbeat is due.
    uint32_t clientDeadMs = 0;
    // Signalling connections: closed when not signed in this long after
    // opening; closed when more than this many bytes wait unsent for the
    // grace time (a peer that does not read); refused at once beyond this
    // many.
    uint32_t loginTimeoutMs = 30000;
    uint32_t writeQueueBytes = 8u << 20;
    uint32_t writeQueueGraceMs = 10000;
    uint32_t maxConnections = 10000;
    // Bounds of the class records members send for the others, and of what
    // a class keeps (ClassLimits.h).
    ClassLimits limits;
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
