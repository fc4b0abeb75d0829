#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svctest {

// A SOCKS 5 proxy on 127.0.0.1 (ephemeral port) for tests: it speaks the
// handshake of RFC 1928/1929 in one of several ways and then relays bytes
// between the client and the requested loopback server.
class Socks5Proxy
{
public:
    enum class Mode
    {
        NoAuth = 1,    // method 00
        UserPass,      // method 02, checks user and password
        RejectMethods, // answers 05 FF
        Silent,        // reads the greeting, answers nothing
        Garbage,       // answers bytes that are no SOCKS reply
        SplitReply,    // every reply sent one byte at a time
        DomainReply,   // the connect reply carries a domain name address
        RefuseConnect, // the connect reply says 05 05 (refused)
    };

    explicit Socks5Proxy(Mode mode, std::string user = {}, std::string password = {});
    ~Socks5Proxy();

    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    // What the client sent.
    std::vector<uint8_t> greeting() const;
    std::string seenUser() const;
    std::string seenPassword() const;
    uint32_t requestedAddress() const; // host order
    uint16_t requestedPort() const;

private:
    void acceptLoop();
    void serve(int fd);

    Mode mode_;
    std::string user_;
    std::string password_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
    std::vector<uint8_t> greeting_;
    std::string seenUser_;
    std::string seenPassword_;
    uint32_t requestedAddress_ = 0;
    uint16_t requestedPort_ = 0;
};

} // namespace svctest
