#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// tavlo-backend --data DIR [--keys FILE] [--signalling-port N] [--http-port N]
//               [--tls-cert FILE --tls-key FILE] [--heartbeat SEND,CHECK,DEAD]
//               [--client-dead-ms N]
struct BackendOptions
{
    std::string dataDir;
    std::string keysFile;
    uint16_t signallingPort = 0; // 0: ephemeral
    uint16_t httpPort = 0;       // 0: ephemeral
    // Both set: the HTTP port speaks HTTPS with this certificate.
    std::string tlsCert;
    std::string tlsKey;
    // Heartbeat figures handed to signalling clients, seconds; empty: defaults.
    std::string heartbeat;
    // Drop a signalling client silent for this long (1..3600000); 0: the
    // announced dead time after the client's first heartbeat is due.
    uint32_t clientDeadMs = 0;

    bool UseTls() const { return !tlsCert.empty(); }
};

// False with *error filled for unknown options, missing values, bad ports,
// or a missing --data.
bool ParseOptions(const std::vector<std::string>& args, BackendOptions* out, std::string* error);

const char* UsageText();

} // namespace backend
