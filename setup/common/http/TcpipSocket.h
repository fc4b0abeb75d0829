#pragma once

// IPv4 TCP sockets of the setup programs' HTTP library: CTcpipSocket with
// the common state, CTcpipSocketSync (blocking, with socket time-outs) and
// CTcpipSocketAsync (non-blocking, waiting with poll in 3 s steps). Both
// offer the same operations, so the connection does not care which it
// holds.
//
// Threads: one thread uses a socket; Abort may come from any other thread
// and ends the waits of the non-blocking variant within one step.

#include "com/Result.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace setup {

using HRESULT = com::HRESULT;
constexpr HRESULT RPC_E_TIMEOUT = com::MakeResult(0x8001011Fu);

class CTcpipSocket
{
public:
    CTcpipSocket() = default;
    CTcpipSocket(const CTcpipSocket&) = delete;
    CTcpipSocket& operator=(const CTcpipSocket&) = delete;
    // Closes a socket still open: a descriptor is never leaked.
    virtual ~CTcpipSocket();

    virtual HRESULT Create() = 0;
    // 0, E_ABORT, E_INVALIDARG (no name), E_FAIL (no address).
    HRESULT Resolve(const char* host);
    virtual HRESULT Connect(int port, int timeoutMs, const char* host) = 0;
    void Close();
    virtual int SendAll(const char* bytes, int count, int timeoutMs) = 0;
    virtual int ReceiveAll(char* buffer, int count, int timeoutMs) = 0;
    virtual int SendOnce(const char* bytes, int count, int timeoutMs) = 0;
    virtual int ReceiveOnce(char* buffer, int count, int timeoutMs) = 0;

    bool IsConnected() const { return m_connected.load(); }
    uint32_t GetAddressValue() const { return m_address; }
    // The dotted text of a looked-up name; null when the host was given as a
    // dotted address (or nothing was resolved).
    const char* GetAddress(uint32_t* address) const;
    void Abort() { m_abort.store(true); }
    bool IsAborted() const { return m_abort.load(); }

protected:
    HRESULT MakeSocket();
    HRESULT StartConnect(int port);

    int m_fd = -1;
    uint32_t m_address = 0; // network order
    std::string m_host;
    std::string m_dotted;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_abort{false};
};

class CTcpipSocketSync final : public CTcpipSocket
{
public:
    HRESULT Create() override;
    HRESULT Connect(int port, int timeoutMs, const char* host) override;
    int SendAll(const char* bytes, int count, int timeoutMs) override;
    int ReceiveAll(char* buffer, int count, int timeoutMs) override;
    int SendOnce(const char* bytes, int count, int timeoutMs) override;
    int ReceiveOnce(char* buffer, int count, int timeoutMs) override;
    HRESULT SetTimeouts(int timeoutMs);
};

class CTcpipSocketAsync final : public CTcpipSocket
{
public:
    HRESULT Create() override;
    // timeoutMs -1 waits until the connect completes or an abort.
    HRESULT Connect(int port, int timeoutMs, const char* host) override;
    int SendAll(const char* bytes, int count, int timeoutMs) override;
    int ReceiveAll(char* buffer, int count, int timeoutMs) override;
    int SendOnce(const char* bytes, int count, int timeoutMs) override;
    int ReceiveOnce(char* buffer, int count, int timeoutMs) override;

private:
    // 1 ready, 0 timed out or aborted, -1 error or hang-up without data.
    int WaitFor(short events, int timeoutMs);
};

} // namespace setup
