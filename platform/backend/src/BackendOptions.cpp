/*
 * Turns the command line into a BackendOptions or into one line of error text. ParseOptions walks
 * the arguments as pairs of name and value: ports go through ParsePort, other numbers through the
 * kNumberOptions table, and the rest is stored as given. It fills a local object and hands it over
 * at the very end, so a failed parse leaves the caller's options as they were. No file or port is
 * opened here.
 */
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
    // Five digits reach 99999, so the length test is not enough: 65536 gets this far and is
    // refused, 65535 passes, and 00080 gives 80.
    if (value > 65535) {
        return false;
    }
    *out = static_cast<uint16_t>(value);
    return true;
}

// The numeric options: name, field, range.
struct NumberOption
{
    const char* name;
    // A captureless lambda as a function pointer. Unlike a pointer to member, it can reach into
    // the nested limits, and it forces the field to be a uint32_t.
    uint32_t* (*field)(BackendOptions&);
    // Both ends are allowed. min must stay at least 1, because ParseOptions turns unreadable text
    // into 0 and relies on the range test to refuse it.
    uint32_t min;
    uint32_t max;
};
#define TAVLO_FIELD(member) [](BackendOptions& o) { return &o.member; }
// A new numeric option needs a row here and a mention in UsageText, but no branch in ParseOptions.
// The largest maximum, 1u << 31, still fits the uint32_t fields.
const NumberOption kNumberOptions[] = {
    {"--client-dead-ms", TAVLO_FIELD(clientDeadMs), 1, 3600000},
    {"--login-timeout-ms", TAVLO_FIELD(loginTimeoutMs), 1, 3600000},
    {"--write-queue-bytes", TAVLO_FIELD(writeQueueBytes), 4096, 1u << 30},
    {"--write-queue-grace-ms", TAVLO_FIELD(writeQueueGraceMs), 1, 3600000},
    {"--max-connections", TAVLO_FIELD(maxConnections), 1, 1000000},
    {"--http-threads", TAVLO_FIELD(httpThreads), 2, 1024},
    {"--http-timeout-ms", TAVLO_FIELD(httpTimeoutMs), 1, 3600000},
    {"--chat-text-bytes", TAVLO_FIELD(limits.chatTextBytes), 1, 1u << 30},
    {"--user-data-bytes", TAVLO_FIELD(limits.userDataBytes), 1, 1u << 30},
    {"--storage-value-bytes", TAVLO_FIELD(limits.storageValueBytes), 1, 1u << 30},
    {"--storage-keys", TAVLO_FIELD(limits.storageKeys), 1, 65535},
    {"--board-data-bytes", TAVLO_FIELD(limits.boardDataBytes), 1, 1u << 30},
    {"--class-storage-keys", TAVLO_FIELD(limits.classStorageKeys), 1, 1u << 24},
    {"--class-board-items", TAVLO_FIELD(limits.classBoardItems), 1, 1u << 24},
    {"--class-board-bytes", TAVLO_FIELD(limits.classBoardBytes), 1, 1u << 31},
};
#undef TAVLO_FIELD

const NumberOption* FindNumberOption(const std::string& name)
{
    for (const NumberOption& option : kNumberOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

const char* UsageText()
{
    return "usage: tavlo-backend --data DIR [--keys FILE] [--signalling-port N] [--http-port N] "
           "[--tls-cert FILE --tls-key FILE] [--heartbeat SEND,CHECK,DEAD] [--client-dead-ms N] "
           "[--login-timeout-ms N] [--write-queue-bytes N] [--max-connections N] [--http-threads N] "
           "[--http-timeout-ms N] [--media-port N] [--rtsig-port N] [--rtsig-media-port N] "
           "[--write-queue-grace-ms N] "
           "[--chat-text-bytes N] "
           "[--user-data-bytes N] [--storage-value-bytes N] [--storage-keys N] [--board-data-bytes N] "
           "[--class-storage-keys N] [--class-board-items N] [--class-board-bytes N] [--plain-http-port N] "
           "[--live-hook-port N] [--live-push-prefix URL --live-push-key KEY]";
}

bool ParseOptions(const std::vector<std::string>& args, BackendOptions* out, std::string* error)
{
    // Starts from the defaults of the struct, which options not given keep. An option given twice
    // ends with its last value.
    BackendOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const NumberOption* number = FindNumberOption(name);
        // Tested before the value is looked for, so a misspelt last option is reported as unknown
        // and not as short of a value. A new text or port option must be added both here and to
        // the chain below; added here alone, its value would end up in tlsKey.
        if (name != "--data" && name != "--keys" && name != "--signalling-port" && name != "--http-port" &&
            name != "--tls-cert" && name != "--tls-key" && name != "--heartbeat" && name != "--media-port" &&
            name != "--plain-http-port" && name != "--rtsig-port" && name != "--rtsig-media-port" &&
            name != "--live-hook-port" && name != "--live-push-prefix" && name != "--live-push-key" &&
            number == nullptr) {
            *error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = "missing value for " + name;
            return false;
        }
        // Steps onto the value, so that the loop's own ++i lands on the next name.
        const std::string& value = args[++i];
        if (name == "--data") {
            o.dataDir = value;
        } else if (name == "--keys") {
            o.keysFile = value;
        } else if (name == "--signalling-port" || name == "--http-port" || name == "--media-port" ||
                   name == "--rtsig-port" || name == "--rtsig-media-port") {
            uint16_t port = 0;
            if (!ParsePort(value, &port)) {
                *error = "bad port for " + name + ": " + value;
                return false;
            }
            (name == "--http-port"          ? o.httpPort
             : name == "--media-port"       ? o.mediaPort
             : name == "--rtsig-port"       ? o.rtsigPort
             : name == "--rtsig-media-port" ? o.rtsigMediaPort
                                            : o.signallingPort) = port;
        } else if (name == "--plain-http-port" || name == "--live-hook-port") {
            // Parsed apart from the ports above because these two fields are int: -1 means not
            // asked for, which leaves 0 free to ask for a picked port.
            uint16_t port = 0;
            if (!ParsePort(value, &port)) {
                *error = "bad port for " + name + ": " + value;
                return false;
            }
            (name == "--plain-http-port" ? o.plainHttpPort : o.liveHookPort) = port;
        } else if (name == "--live-push-prefix") {
            o.livePushPrefix = value;
        } else if (name == "--live-push-key") {
            o.livePushKey = value;
        } else if (name == "--heartbeat") {
            o.heartbeat = value;
        } else if (number != nullptr) {
            // Ten digits are enough for every maximum in the table and cannot overflow unsigned
            // long long. Other text, such as "12a" or "-5", becomes 0 and fails the range test.
            // For --http-threads, 1 is refused as well and 2 is the first value accepted.
            const unsigned long long n = !value.empty() && value.size() <= 10 &&
                                                 value.find_first_not_of("0123456789") == std::string::npos
                                             ? std::strtoull(value.c_str(), nullptr, 10)
                                             : 0;
            if (n < number->min || n > number->max) {
                *error = name + " takes " + std::to_string(number->min) + " to " +
                         std::to_string(number->max) + ": " + value;
                return false;
            }
            *number->field(o) = static_cast<uint32_t>(n);
        } else if (name == "--tls-cert") {
            o.tlsCert = value;
        } else {
            // Only --tls-key is left here, thanks to the name test at the top of the loop.
            o.tlsKey = value;
        }
    }
    if (o.dataDir.empty()) {
        *error = "--data is required";
        return false;
    }
    // UseTls looks at tlsCert alone, so a key without a certificate would otherwise leave the port
    // on plain HTTP with no message.
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return false;
    }
    *out = o;
    return true;
}

} // namespace backend
