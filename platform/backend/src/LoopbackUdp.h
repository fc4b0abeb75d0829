#pragma once

// The UDP socket on 127.0.0.1 and its one reader thread that the
// stand-in's two media relays (the classroom engine's and the real-time
// signalling's) each run: opened on a port (0: one of LoopbackPorts.h) with the
// buffers asked for, and at the end stopped, joined and closed.
//
// Threads: Open and Stop on the owner's thread; the reader reads stop.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace backend {

// Binds a datagram socket to 127.0.0.1:port; *socket and *bound get it and
// its port. bufferBytes > 0 sets both socket buffers. False with *error
// (named by what) when the socket cannot be had.
bool OpenLoopbackUdp(uint16_t port, const char* what, int bufferBytes, int* socket, uint16_t* bound,
                     std::string* error);
// Tells the reader to stop, waits for it, and closes the socket.
void StopLoopbackUdp(std::atomic<bool>& stop, std::thread& reader, int& socket);

} // namespace backend
