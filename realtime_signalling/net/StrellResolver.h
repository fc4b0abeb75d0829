#pragma once

#include <Poco/BasicEvent.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct hostent;

namespace strell {

class StrellResolver;

struct ResolverHost
{
    StrellResolver* owner = nullptr;
    int status = 0;
    std::chrono::steady_clock::time_point start;
    int duration = 0;
    std::string name;
    uint16_t port = 0;
    bool done = false;
    std::vector<std::string> addresses;
};

struct ResolverResult
{
    std::vector<ResolverHost> hosts;
};

// Turns the LBS list ("name:port|name:port", IPv6 literals unbracketed, the
// port after the last colon) into addresses without blocking its caller:
// literals at once, names through c-ares on the thread
// "StrellResolverThread", the result delivered to the subscribers of
// `resolved` on a thread of Poco's default pool.
//
// Threads: gethostbyname, cancel and the destructor one at a time, by the
// owner (the user agent, under its lock, also on the thread its result is
// delivered on); the worker alone writes the result while it runs.
class StrellResolver
{
public:
    StrellResolver();
    ~StrellResolver();
    StrellResolver(const StrellResolver&) = delete;
    StrellResolver& operator=(const StrellResolver&) = delete;

    // 0 when started (or one runs already), -1 when the list holds no usable
    // name. A budget below 500 ms is 500.
    int gethostbyname(const std::string& hosts, uint32_t maxTimeoutMs);
    // Stops a running resolution without a result and waits for its worker.
    int cancel();
    bool running() const { return m_running.load(); }
    uint32_t maxTimeoutMs() const { return m_maxTimeoutMs; }

    Poco::BasicEvent<ResolverResult> resolved;

    static constexpr std::size_t kMaxAddresses = 10;

private:
    void work();
    void doQuery();
    void deliver();
    static void queryCompleted(void* arg, int status, int timeouts, ::hostent* answer);

    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelled{false};
    uint32_t m_maxTimeoutMs = 5000;
    uint32_t m_maxTries = 50;
    int m_wakePipe[2] = {-1, -1};
    ResolverResult m_result;
};

} // namespace strell
