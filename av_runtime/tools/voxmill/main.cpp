// voxmill: the outside audio processor in miniature. Listens on loopback
// for "ZOVA" datagrams and answers each, to the link's receive port, with
// the same header and its samples at a fixed gain. With "Framing" "none"
// the datagrams are the samples alone (the room service's headerless link)
// and so are the answers. Ports, gain and framing come from the per-user
// config.ini ("AudioProcessor": "SendPort", "ReceivePort", "Gain",
// "Framing"), as the link that starts it reads them. Ends on SIGTERM or
// SIGINT.

#include "base/AppFolders.h"
#include "base/IniFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

long Setting(const std::string& ini, const char* key, long fallback, long low, long high)
{
    const std::string text = avrt::ReadIni(ini, std::string("AudioProcessor/") + key, "");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' || value < low || value > high ? fallback : value;
}

double GainSetting(const std::string& ini)
{
    const std::string text = avrt::ReadIni(ini, "AudioProcessor/Gain", "");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return text.empty() || *end != '\0' || !(value >= 0.0 && value <= 8.0) ? 0.5 : value;
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int main()
{
    const std::string ini = avrt::AppFolders::SettingsIniPath();
    const auto listenPort = static_cast<std::uint16_t>(Setting(ini, "SendPort", 25051, 1, 65535));
    const auto answerPort = static_cast<std::uint16_t>(Setting(ini, "ReceivePort", 25050, 1, 65535));
    const double gain = GainSetting(ini);
    const bool framed = avrt::ReadIni(ini, "AudioProcessor/Framing", "") != "none";
    const std::size_t header = framed ? 8 : 0;

    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = Loopback(listenPort);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "voxmill: cannot listen on 127.0.0.1:%u: %s\n", listenPort,
                     std::strerror(errno));
        return 1;
    }
    const sockaddr_in answer = Loopback(answerPort);
    std::uint8_t datagram[4096];
    while (g_stop == 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) {
            continue;
        }
        const ssize_t n = recv(fd, datagram, sizeof datagram, 0);
        if (n <= 0 || static_cast<std::size_t>(n) < header ||
            (framed && std::memcmp(datagram, "ZOVA", 4) != 0)) {
            continue; // not ours: no answer
        }
        const std::size_t samples = (static_cast<std::size_t>(n) - header) / 2;
        for (std::size_t i = 0; i < samples; ++i) {
            std::int16_t value = 0;
            std::memcpy(&value, datagram + header + 2 * i, 2);
            long scaled = std::lround(value * gain);
            scaled = scaled > 32767 ? 32767 : (scaled < -32768 ? -32768 : scaled);
            value = static_cast<std::int16_t>(scaled);
            std::memcpy(datagram + header + 2 * i, &value, 2);
        }
        sendto(fd, datagram, header + samples * 2, 0, reinterpret_cast<const sockaddr*>(&answer),
               sizeof answer);
    }
    close(fd);
    return 0;
}
