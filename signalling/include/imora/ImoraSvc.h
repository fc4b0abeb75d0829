#pragma once

#include "imora/ImoraExport.h"

#include <cstdint>
#include <mutex>
#include <string>

struct SPacket;

namespace ImoraSvcApi {

// Connection events (type 1): data points to one of these codes.
enum SocketEvent : uint32_t
{
    SocketConnectFailed = 1,
    SocketConnected = 2,
    SocketBroken = 3,
    SocketClosed = 4,
};

// Callback types.
enum EventType : int32_t
{
    EventSocketState = 1,
    EventPacket = 3,
};

// type, data, length, userData; the result is ignored.
using EventCallback = int (*)(int32_t type, void* data, uint32_t length, void* userData);

// The signalling connection handle: opens a TCP connection to a signalling
// server (directly or through a SOCKS 5 proxy), sends packets and files over
// it and reports socket events and received packets through one callback.
class IMORA_API IImoraSvc
{
public:
    virtual void SetEventCallback(EventCallback callback, void* userData) = 0;
    // hostOrder 1: port and address are in host byte order.
    virtual int Connect(uint16_t port, uint32_t address, int hostOrder) = 0;
    virtual int ConnectHost(uint16_t port, const char* host, int hostOrder) = 0;
    // notify != 0: report SocketClosed when a connection was open or opening.
    virtual int Close(int notify) = 0;
    // 0 when handed to the connection; -1 when not connected or when the
    // output queue is full (the packet is dropped and logged).
    virtual int SendPacket(SPacket* packet) = 0;
    virtual int PostBuffer(const wchar_t* path) = 0;
    virtual void SetProxy(const char* user, const char* password, uint32_t address, uint16_t port) = 0;
    virtual ~IImoraSvc() = default;
};

} // namespace ImoraSvcApi

// Creates a connection object; the first one of the process starts the
// service threads.
IMORA_API ImoraSvcApi::IImoraSvc* CreateImoraSvc();
// 1 when destroyed (the last one stops the service threads), 0 when the
// pointer is not a connection object of this library.
IMORA_API int DestroyImoraSvc(ImoraSvcApi::IImoraSvc* svc);
