/*
 * Hands out bandwidth test servers on loopback. An allocate request with a good token starts an
 * iperf3 child and a UDP echo thread, keeps both as a Hold in m_holds and answers with its id and
 * ports; a release request with that id ends them. m_lock guards the map and the id counter, as
 * requests may come in on several threads. Destroying a Hold is what stops its thread and child
 * and gives back its port, whether through release, expiry or the destructor.
 */
#include "BandwidthTestRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LoopbackPorts.h"
#include "RouteParams.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Process.h>
#include <Poco/URI.h>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace backend {
namespace {

const char* const kWhere = "BandwidthTestRoutes";
constexpr size_t kMaxBodyBytes = 4096;
// Counted after expired holds are dropped: with eight alive, the ninth request is refused.
constexpr size_t kMaxHolds = 8;
// No timer enforces this. Old holds are dropped when the next allocate or release gets as far as
// ExpireLocked, so an idle one can live longer.
constexpr auto kHoldLifetime = std::chrono::seconds(120);

using route::Stringify;

// A refusal goes out as HTTP 200 too; clients tell it by "success": false. It sends the reply, so
// the caller must return right after it.
void Refuse(Poco::Net::HTTPServerResponse& response, const std::string& message)
{
    Log(kWhere, "refused: " + message);
    Poco::JSON::Object reply;
    reply.set("success", false);
    reply.set("message", message);
    SendJson(response, 200, Stringify(reply));
}

// Reads seed.json on each call, so an edit counts from the next request. A missing file, bad JSON,
// or an absent or non-string value all lead to the built-in prefix.
std::string SeedPrefix(const std::string& dataDir)
{
    std::ifstream file(std::filesystem::path(dataDir) / "seed.json");
    std::stringstream text;
    text << file.rdbuf();
    try {
        const auto seed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        if (const auto section = seed ? seed->getObject("bandwidthTest") : nullptr) {
            if (section->has("tokenPrefix") && section->get("tokenPrefix").isString()) {
                return section->getValue<std::string>("tokenPrefix");
            }
        }
    } catch (const Poco::Exception&) {
    }
    return "TavloBwTest1";
}

// Whether a socket listens on 127.0.0.1:port (/proc/net/tcp), read without
// connecting, so the server's one test is not taken; up to 3 s, less when
// the server ends first (*ended: its port was taken), which reaps it.
bool WaitForListener(int port, const Poco::ProcessHandle& child, bool* ended)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    for (int attempt = 0; attempt < 150; ++attempt) {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state;
            fields >> slot >> address >> remote >> state;
            // 0A is the LISTEN state; a connected socket with the same local address does not
            // count.
            if (address == local && state == "0A") {
                return true;
            }
        }
        // Not isRunning(): an ended child not yet reaped still counts there.
        try {
            *ended = child.tryWait() != -1;
        } catch (const Poco::Exception&) {
            *ended = true;
        }
        if (*ended) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Here *ended is false, which tells the caller that the child still runs and has to be killed.
    return false;
}

} // namespace

// One held server: the iperf3 child and the echo endpoint.
struct BandwidthTestRoutes::Hold
{
    // Kept for the log lines; the process itself is handled through child.
    int pid = 0;
    // Stays 0 until iperf3 is seen listening, so a hold whose start failed gives back no port.
    uint16_t port = 0;
    std::unique_ptr<Poco::ProcessHandle> child;
    Poco::Net::DatagramSocket echo;
    std::atomic<bool> stop{false};
    std::thread echoThread;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();

    // The order matters. The thread is joined before its socket is closed, which takes up to one
    // receive timeout, and the port is released last, when iperf3 no longer listens on it.
    ~Hold()
    {
        stop = true;
        if (echoThread.joinable()) {
            echoThread.join();
        }
        echo.close();
        StopChild();
        if (port != 0) {
            ReleaseOwnPort(port, PortKeeper::Self);
        }
    }

    void StopChild()
    {
        if (child) {
            try {
                Poco::Process::kill(*child);
                // Reaps the killed child, which would otherwise stay as a zombie.
                child->wait();
            } catch (const Poco::Exception&) {
                // Ended by itself already.
                try {
                    child->wait();
                } catch (const Poco::Exception&) {
                }
            }
        }
        // With the handle gone a second call does nothing, so the destructor may follow a start
        // that already cleaned up.
        child.reset();
    }
};

BandwidthTestRoutes::BandwidthTestRoutes(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

BandwidthTestRoutes::~BandwidthTestRoutes()
{
    // Joining the echo threads under the lock cannot deadlock, since they never take it.
    std::lock_guard<std::mutex> lock(m_lock);
    m_holds.clear();
}

void BandwidthTestRoutes::Register(Router& router)
{
    router.Add("POST", "/api/iperf3/allocate", [this](auto& rq, auto& rs) { HandleAllocate(rq, rs); });
    router.Add("POST", "/api/iperf3/release", [this](auto& rq, auto& rs) { HandleRelease(rq, rs); });
}

// Returns an empty string for a good token, else the reason for the refusal. The token is the MD5
// of the prefix followed by the Unix time at which a minute began.
std::string BandwidthTestRoutes::CheckToken(Poco::Net::HTTPServerRequest& request) const
{
    std::string appkey, token, ts;
    try {
        for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            if (key == "appkey") {
                appkey = value;
            } else if (key == "token") {
                token = value;
            } else if (key == "ts") {
                ts = value;
            }
        }
    } catch (const Poco::Exception&) {
        return "malformed query";
    }
    if (appkey != "qz") {
        return "unknown appkey";
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The tests run left to right: stoll sees only 1 to 12 digits, so it neither throws nor
    // overflows. Up to 300 seconds off in either direction is accepted.
    if (!IsDigits(ts) || ts.size() > 12 || std::llabs(std::stoll(ts) - now) > 300) {
        return "stale or missing ts";
    }
    const std::string prefix = SeedPrefix(m_dataDir);
    // Integer division rounds down to the full minute: 1000000 gives 999960. The neighbours 999900
    // and 1000020 are tried too, for clocks slightly apart and requests sent across a minute's
    // end.
    const int64_t minute = now / 60 * 60;
    for (const int64_t start : {minute, minute - 60, minute + 60}) {
        if (SameSecret(token, Md5Hex(prefix + std::to_string(start)))) {
            return std::string();
        }
    }
    return "invalid token";
}

// The caller holds m_lock. Age counts from the making of the hold, not from its last use, so a
// test still running after 120 seconds is cut off.
void BandwidthTestRoutes::ExpireLocked()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (now - it->second->since > kHoldLifetime) {
            Log(kWhere, "hold " + std::to_string(it->first) + " expired");
            // Destroys the Hold here, under the lock, and yields the next entry; advancing it as
            // well would skip one.
            it = m_holds.erase(it);
        } else {
            ++it;
        }
    }
}

void BandwidthTestRoutes::HandleAllocate(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response)
{
    // Nothing in the body is used, but it is read before any reply goes out.
    DrainBody(request, kMaxBodyBytes);
    const std::string refusal = CheckToken(request);
    if (!refusal.empty()) {
        Refuse(response, refusal);
        return;
    }
    std::string program = ReadSettingFile(m_dataDir, "iperf3_path");
    if (program.empty()) {
        program = "/usr/bin/iperf3";
    }
    if (::access(program.c_str(), X_OK) != 0) {
        Refuse(response, "no bandwidth test server available");
        return;
    }
    // Held until the reply is sent, including the wait for iperf3 to listen. Other allocations and
    // releases queue meanwhile, and the count checked below cannot be overtaken.
    std::lock_guard<std::mutex> lock(m_lock);
    ExpireLocked();
    if (m_holds.size() >= kMaxHolds) {
        Refuse(response, "all test servers are busy");
        return;
    }
    auto hold = std::make_unique<Hold>();
    try {
        hold->echo.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
        // Wakes the echo thread every 200 ms to look at stop; without it the join in ~Hold could
        // wait forever on a silent socket.
        hold->echo.setReceiveTimeout(Poco::Timespan(0, 200 * 1000));
    } catch (const Poco::Exception& e) {
        Refuse(response, "no echo socket for the test: " + e.displayText());
        return;
    }
    // iperf3 listens on the port for its control (TCP) and, once a UDP test
    // starts, for its stream (UDP) too, well after this choice: one of the
    // stand-in's own ports. One that iperf3 finds taken ends it: another
    // pick.
    const auto serveOn = [&hold, &program](uint16_t port, std::string* why) {
        try {
            // Not one-off ("-1"): a network test runs the upload and then the
            // download against the same held server.
            Poco::Process::Args args = {"-s", "-p", std::to_string(port), "-B", "127.0.0.1"};
            hold->child = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(program, args));
            hold->pid = hold->child->id();
        } catch (const Poco::Exception& e) {
            *why = "the test server did not start: " + e.displayText();
            return EIO;
        }
        bool ended = false;
        if (WaitForListener(port, *hold->child, &ended)) {
            hold->port = port;
            return 0;
        }
        if (ended) {
            // WaitForListener has already reaped this child, so its handle is dropped without a
            // kill; the system may have given the pid to another process.
            hold->child.reset();
        } else {
            hold->StopChild();
        }
        *why = "the test server did not start listening";
        return ended ? EADDRINUSE : ETIMEDOUT;
    };
    std::string failure;
    uint16_t port = 0;
    if (!BindOwnPort(0, PortKeeper::Self, serveOn, &port, &failure)) {
        Refuse(response, failure);
        return;
    }
    // The bare pointer stays good when the unique_ptr moves into the map, as the Hold itself does
    // not move, and ~Hold joins the thread before any member goes.
    Hold* raw = hold.get();
    hold->echoThread = std::thread([raw] {
        char buffer[2048];
        while (!raw->stop) {
            Poco::Net::SocketAddress from;
            try {
                const int n = raw->echo.receiveFrom(buffer, sizeof buffer, from);
                if (n > 0) {
                    raw->echo.sendTo(buffer, n, from);
                }
            } catch (const Poco::TimeoutException&) {
            } catch (const Poco::Exception&) {
                // Pauses after an error other than the timeout, so that one that keeps coming back
                // does not spin the thread.
                if (!raw->stop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
    });
    const int id = m_nextId++;
    // Read before hold is moved into the map below, after which it is null.
    const int echoPort = hold->echo.address().port();
    Log(kWhere, "hold " + std::to_string(id) + ": iperf3 pid " + std::to_string(hold->pid) + " on port " +
                    std::to_string(port) + ", echo on " + std::to_string(echoPort));
    m_holds.emplace(id, std::move(hold));
    Poco::JSON::Object reply;
    reply.set("success", true);
    reply.set("message", "ok");
    reply.set("iperf3_id", id);
    reply.set("iperf3_ip", "127.0.0.1");
    reply.set("iperf3_port", port);
    reply.set("latency_ip", "127.0.0.1");
    reply.set("latency_port", echoPort);
    SendJson(response, 200, Stringify(reply));
}

void BandwidthTestRoutes::HandleRelease(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    // The result is held back until the body has been read, so an oversized body is reported first
    // even when the token is bad.
    const std::string refusal = CheckToken(request);
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        Refuse(response, "body too large");
        return;
    }
    if (!refusal.empty()) {
        Refuse(response, refusal);
        return;
    }
    int id = 0;
    try {
        const auto object = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
        // A missing or non-integer id becomes 0 and is looked up like any other number.
        id = object && object->has("iperf3_id") && object->get("iperf3_id").isInteger()
                 ? object->getValue<int>("iperf3_id")
                 : 0;
    } catch (const Poco::Exception&) {
        Refuse(response, "the body is not {\"iperf3_id\": N}");
        return;
    }
    // Taken out of the map under the lock but destroyed outside it, because ending the thread and
    // the child takes time. A second release of the same id finds nothing.
    std::unique_ptr<Hold> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ExpireLocked();
        const auto it = m_holds.find(id);
        if (it == m_holds.end()) {
            Refuse(response, "no such hold");
            return;
        }
        released = std::move(it->second);
        m_holds.erase(it);
    }
    Log(kWhere,
        "hold " + std::to_string(id) + " released (iperf3 pid " + std::to_string(released->pid) + ")");
    // Done before the reply, so when the client reads "released" the server has ended and its port
    // is given back.
    released.reset();
    Poco::JSON::Object reply;
    reply.set("success", true);
    reply.set("message", "released");
    SendJson(response, 200, Stringify(reply));
}

} // namespace backend
