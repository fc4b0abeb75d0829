#pragma once

#include <cstddef>
#include <cstdint>

// One ICMP echo socket (IPv4). Prefers the unprivileged datagram kind; a raw
// socket is the fallback for systems whose ping_group_range excludes us.
class IcmpEchoSocket
{
public:
    enum class Kind
    {
        None = 1,
        Datagram,
        Raw
    };

    IcmpEchoSocket() = default;
    ~IcmpEchoSocket();
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

    // False with errorCode set (errno of the last attempt) when neither kind
    // can be created.
    bool Open(int& errorCode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    Kind kind() const { return m_kind; }

    // Sends one echo to destination (network order) and waits up to timeoutMs
    // for the reply that matches our identifier, sequence and source.
    // False with errorCode set on a send error or time-out (ETIMEDOUT).
    bool Echo(uint32_t destination, const uint8_t* payload, size_t payloadSize, int timeoutMs,
              uint32_t& roundTripMs, int& errorCode);

    static uint16_t Checksum(const uint8_t* data, size_t size);

private:
    int m_fd = -1;
    Kind m_kind = Kind::None;
    uint16_t m_identifier = 0;
    uint16_t m_sequence = 0;
};
