#include "BackendOptions.h"

#include <cerrno>
#include <cstdlib>

namespace backend {
namespace {

bool ParsePort(const std::string& text, uint16_t* out)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 65535) {
        return false;
    }
    *out = static_cast<uint16_t>(value);
    return true;
}

} // namespace

const char* UsageText()
{
    return "usage: tavlo-backend --data DIR [--keys FILE] [--signalling-port N] [--http-port N] "
           "[--tls-cert FILE --tls-key FILE] [--heartbeat SEND,CHECK,DEAD] [--client-dead-ms N]";
}

bool ParseOptions(const std::vector<std::string>& args, BackendOptions* out, std::string* error)
{
    BackendOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name != "--data" && name != "--keys" && name != "--signalling-port" && name != "--http-port" &&
            name != "--tls-cert" && name != "--tls-key" && name != "--heartbeat" &&
            name != "--client-dead-ms") {
            *error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = "missing value for " + name;
            return false;
        }
        const std::string& value = args[++i];
        if (name == "--data") {
            o.dataDir = value;
        } else if (name == "--keys") {
            o.keysFile = value;
        } else if (name == "--signalling-port" || name == "--http-port") {
            uint16_t port = 0;
            if (!ParsePort(value, &port)) {
                *error = "bad port for " + name + ": " + value;
                return false;
            }
            (name == "--http-port" ? o.httpPort : o.signallingPort) = port;
        } else if (name == "--heartbeat") {
            o.heartbeat = value;
        } else if (name == "--client-dead-ms") {
            const unsigned long ms =
                value.size() <= 7 && value.find_first_not_of("0123456789") == std::string::npos
                    ? std::strtoul(value.c_str(), nullptr, 10)
                    : 0;
            if (ms < 1 || ms > 3600000) {
                *error = "--client-dead-ms takes 1 to 3600000: " + value;
                return false;
            }
            o.clientDeadMs = static_cast<uint32_t>(ms);
        } else if (name == "--tls-cert") {
            o.tlsCert = value;
        } else {
            o.tlsKey = value;
        }
    }
    if (o.dataDir.empty()) {
        *error = "--data is required";
        return false;
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return false;
    }
    *out = o;
    return true;
}

} // namespace backend
