// One of the stand-in's HTTP servers: its worker pool, the Poco server on a
// listening socket, and a stop that frees nothing a connection's thread
// still uses.
#pragma once

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <memory>

namespace Poco {
class ThreadPool;
namespace Net {
class TCPServer;
}
} // namespace Poco

namespace backend {

class Router;
class LiveConnections;

// Poco's own abort (HTTPServer::stopAll(true)) shuts each connection's
// socket from the stopping thread while the connection's thread closes it
// (its session closes the descriptor before the connection leaves the stop
// event's list), and drops the event's delegates there as well. Here the
// connections enter and leave a list of our own under one lock, each with a
// duplicate of its descriptor that the list closes: the stop shuts down only
// descriptors that are still open and still that connection's.
//
// Threads: construct, Start and Stop on one thread; the router is read from
// the pool's threads until Stop returns.
class HttpServing
{
public:
    HttpServing(const Router& router, const Poco::Net::ServerSocket& socket,
                Poco::Net::HTTPServerParams::Ptr params, int minThreads, int maxThreads);
    ~HttpServing();
    HttpServing(const HttpServing&) = delete;
    HttpServing& operator=(const HttpServing&) = delete;

    void Start();
    // Stops accepting, ends the open connections (a handler that runs ends
    // its request on a closed socket), waits for every pool thread, then
    // frees the server. Again: nothing.
    void Stop();
    // Connections being served now.
    int OpenConnections() const;

private:
    std::shared_ptr<LiveConnections> m_live;
    std::unique_ptr<Poco::ThreadPool> m_pool; // outlives the server
    std::unique_ptr<Poco::Net::TCPServer> m_server;
};

} // namespace backend
