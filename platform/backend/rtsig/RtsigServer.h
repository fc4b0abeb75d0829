#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace backend {

// The stand-in LBS and access server of the real-time signalling: one TCP
// listener that answers SERVICE "get.access" with the access servers (this
// listener, or the list a test sets) and REG "access" with the account's
// signalling id. Both check the key and password against the seed accounts.
// A second registration of a key kicks the older one.
//
// POST /_backend/rtsig/lbs {"sap": ["ip:port" | "self"], "probe": [...]},
// /drop {key}, /kick {key}, /disaccess {key, code?};
// GET /_backend/rtsig/users, /reports.
//
// Threads: one accept thread, one thread per connection; the tables and
// every write under m_lock.
class RtsigServer
{
public:
    explicit RtsigServer(const SeedData& seed);
    ~RtsigServer();
    RtsigServer(const RtsigServer&) = delete;
    RtsigServer& operator=(const RtsigServer&) = delete;

    bool Start(uint16_t port, std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }
    void Register(Router& router);

private:
    struct Peer;
    void AcceptLoop();
    void Serve(std::shared_ptr<Peer> peer);
    // False: the connection is to be closed.
    bool Handle(const std::shared_ptr<Peer>& peer, const std::string& frame);
    void Send(Peer& peer, const std::string& envelopeBytes);
    std::shared_ptr<Peer> Registered(const std::string& key);
    const Account* Check(const std::string& key, const std::string& password) const;

    const SeedData& m_seed;
    Poco::Net::ServerSocket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<std::shared_ptr<Peer>> m_peers;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_sapList; // empty: this listener
    std::vector<std::string> m_probeList;
    struct Report
    {
        std::string key;
        int type = 0;
        std::string json;
    };
    std::vector<Report> m_reports;
};

} // namespace backend
