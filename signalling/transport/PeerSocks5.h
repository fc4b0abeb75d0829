#pragma once

#include <ace/config-macros.h>
#include <cstddef>
#include <cstdint>
#include <string>

// The SOCKS 5 handshake of a peer connection that goes through a proxy:
// greeting, optional user name and password, then the connect request for
// the signalling server. Runs on the reactor thread as input arrives; the
// connection bounds it with a timer.
class PeerSocks5
{
public:
    enum class Result : uint8_t
    {
        Pending = 1,
        Done,
        Failed
    };

    // address and port in host order; 0 for either turns the proxy off.
    void configure(const char* user, const char* password, uint32_t address, uint16_t port);
    bool enabled() const { return enabled_; }
    bool done() const { return step_ == Step::Done; }

    // Sends the greeting; false (logged) when it cannot be sent.
    bool start(ACE_HANDLE handle);
    // Reads what the proxy sent and answers it.
    Result on_input(ACE_HANDLE handle);

private:
    enum class Step : uint8_t
    {
        None = 1,
        Method,
        Auth,
        Reply,
        Done
    };

    size_t need() const;
    bool advance(ACE_HANDLE handle);
    static bool send_all(ACE_HANDLE handle, const void* data, size_t size);

    std::string user_;
    std::string password_;
    uint32_t targetAddress_ = 0;
    uint16_t targetPort_ = 0;
    bool enabled_ = false;
    Step step_ = Step::None;
    uint8_t buf_[262] = {};
    size_t have_ = 0;
};
