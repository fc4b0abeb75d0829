#include "HttpServing.h"

#include "BackendLog.h"
#include "Router.h"
#include "thread_marks/LibraryWork.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/ThreadPool.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

// The connections being served, each by a descriptor of its own that only
// this list closes, so a stop never shuts down a number the connection's
// thread has closed and the process has given to something else.
class LiveConnections
{
public:
    // A duplicate of fd, on the list; -1 once the list is closing (or when
    // no descriptor is left), and the connection is not served.
    int Enter(int fd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing) {
            return -1;
        }
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            Log("Backend", std::string("a connection refused: no descriptor to track it (") +
                               std::strerror(errno) + ")");
            return -1;
        }
        m_fds.insert(own);
        return own;
    }

    void Leave(int own)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds.erase(own);
        ::close(own);
    }

    // Both directions of every open connection end: a read waiting for the
    // next request returns at once on the connection's own thread, TLS
    // included, since the socket under the TLS session is what ends.
    void CloseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (const int own : m_fds) {
            ::shutdown(own, SHUT_RDWR);
        }
    }

    int Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_fds.size());
    }

private:
    mutable std::mutex m_mutex;
    bool m_closing = false;
    std::set<int> m_fds;
};

namespace {

class RouteHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit RouteHandler(const Router& router) : m_router(router) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override
    {
        m_router.Dispatch(request, response);
    }

private:
    const Router& m_router;
};

class RouteHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit RouteHandlerFactory(const Router& router) : m_router(router) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new RouteHandler(m_router);
    }

private:
    const Router& m_router;
};

class TrackedConnection : public Poco::Net::HTTPServerConnection
{
public:
    TrackedConnection(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params,
                      Poco::Net::HTTPRequestHandlerFactory::Ptr factory, LiveConnections& live)
        : HTTPServerConnection(socket, params, factory), m_live(live)
    {
    }

    void run() override
    {
        // Poco's socket object is counted by Poco's own atomics, unseen: the
        // acceptor's thread may free it after this connection lets go of it,
        // in an order the thread checker cannot follow.
        const int fd = thread_checker::LibrarysOwnWork([this] { return socket().impl()->sockfd(); });
        const int own = m_live.Enter(fd);
        if (own < 0) {
            return;
        }
        struct Leave
        {
            LiveConnections& live;
            int own;
            ~Leave() { live.Leave(own); }
        } leave{m_live, own};
        HTTPServerConnection::run();
    }

private:
    LiveConnections& m_live;
};

class TrackedConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
    TrackedConnectionFactory(Poco::Net::HTTPServerParams::Ptr params,
                             Poco::Net::HTTPRequestHandlerFactory::Ptr factory, LiveConnections& live)
        : m_params(std::move(params)), m_factory(std::move(factory)), m_live(live)
    {
    }

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        return new TrackedConnection(socket, m_params, m_factory, m_live);
    }

private:
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::Net::HTTPRequestHandlerFactory::Ptr m_factory;
    LiveConnections& m_live;
};

} // namespace

HttpServing::HttpServing(const Router& router, const Poco::Net::ServerSocket& socket,
                         Poco::Net::HTTPServerParams::Ptr params, int minThreads, int maxThreads)
    : m_live(std::make_unique<LiveConnections>()),
      m_pool(std::make_unique<Poco::ThreadPool>(minThreads, maxThreads))
{
    Poco::Net::TCPServerParams::Ptr serverParams(params.get(), true);
    m_server = std::make_unique<Poco::Net::TCPServer>(
        new TrackedConnectionFactory(params, new RouteHandlerFactory(router), *m_live), *m_pool, socket,
        serverParams);
}

HttpServing::~HttpServing()
{
    Stop();
}

void HttpServing::Start()
{
    m_server->start();
}

void HttpServing::Stop()
{
    if (!m_server) {
        return;
    }
    // No connection is accepted or handed to a worker after this.
    m_server->stop();
    // One a worker took just before is refused when it enters.
    m_live->CloseAll();
    m_pool->joinAll();
    // Every worker has let go of the factories, the params and the router.
    m_server.reset();
    m_pool.reset();
}

int HttpServing::OpenConnections() const
{
    return m_live->Count();
}

} // namespace backend
