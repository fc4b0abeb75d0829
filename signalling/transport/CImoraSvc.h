#pragma once

#include "imora/ImoraSvc.h"

#include <cstdint>
#include <mutex>
#include <string>

class TPeerSvc;

// The connection object. Threads: driven by the transaction manager's thread
// and, from inside the event callback, by the reactor thread; a lock keeps
// the current peer consistent between them.
class CImoraSvc : public ImoraSvcApi::IImoraSvc
{
public:
    CImoraSvc() = default;
    ~CImoraSvc() override;
    CImoraSvc(const CImoraSvc&) = delete;
    CImoraSvc& operator=(const CImoraSvc&) = delete;

    void SetEventCallback(ImoraSvcApi::EventCallback callback, void* userData) override;
    int Connect(uint16_t port, uint32_t address, int hostOrder) override;
    int ConnectHost(uint16_t port, const char* host, int hostOrder) override;
    int Close(int notify) override;
    int SendPacket(SPacket* packet) override;
    int PostBuffer(const wchar_t* path) override;
    void SetProxy(const char* user, const char* password, uint32_t address, uint16_t port) override;

    // From the current peer (events on the reactor thread, packets on the
    // parse thread).
    void OnPeerEvent(uint32_t* code);
    void OnPeerPacket(SPacket* packet);

    uint32_t state() const;
    // The current peer with a reference taken for the caller, or null.
    TPeerSvc* acquire_peer();

private:
    mutable std::mutex lock_;
    ImoraSvcApi::EventCallback callback_ = nullptr;
    void* userData_ = nullptr;
    TPeerSvc* peer_ = nullptr;
    uint32_t state_ = 0;
    std::string proxyUser_;
    std::string proxyPassword_;
    uint32_t proxyAddress_ = 0;
    uint16_t proxyPort_ = 0;
    uint8_t proxyOn_ = 0;
};
