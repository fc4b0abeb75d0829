/*
 * Plays the server side of HTTP tests on a thread of its own. The constructor opens the socket and
 * starts Serve, the test queues replies with the Add methods, and Serve takes one from the queue
 * for each connection it accepts. The queue and the kept requests are shared between the two
 * threads under m_lock, while the counter and the stop flag are atomic. Replies have to be queued
 * before the client connects, since Serve does not wait for one. The destructor stops the thread
 * and then closes the sockets.
 */
#pragma once

// A scripted HTTP peer on loopback for the setup library's tests: it
// accepts connections one after another, keeps each request's bytes (up
// to the empty line, plus a body of the request's Content-Length), then
// sends the next scripted reply and hangs up. A reply marked silent
// accepts and never answers; a trickled one goes out a byte at a time with
// a pause between; with no reply left the connection is closed.

#include "testsupport/TestEnv.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace setuptest {

class ScriptedPeer
{
public:
    struct Reply
    {
        std::string bytes;
        bool silent = false;
        // Zero sends the reply in one go; above zero it is the pause between two bytes, before
        // testsupport::Quiet adjusts it.
        int trickleMs = 0;
    };

    ScriptedPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the system picks a free one and tests running side by side do not
        // collide; getsockname then tells which it was.
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last: Serve uses the listening socket, and in the constructor's body the members
        // declared after m_thread are already built.
        m_thread = std::thread([this] { Serve(); });
    }

    ~ScriptedPeer()
    {
        {
            // Set under the lock so that the stop cannot fall between the trickle wait's look at
            // the flag and its sleep, where the wake-up would be lost.
            std::lock_guard<std::mutex> g(m_lock);
            m_stop.store(true);
        }
        m_wake.notify_all();
        // Joined before any socket is closed, as Serve still uses m_listen and m_held until it
        // returns.
        m_thread.join();
        ::close(m_listen);
        for (int fd : m_held) {
            ::close(fd);
        }
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    void Add(const std::string& bytes) { Push(Reply{bytes, false}); }
    void AddSilent() { Push(Reply{std::string(), true}); }
    void AddTrickled(const std::string& bytes, int everyMs) { Push(Reply{bytes, false, everyMs}); }

    // Counts silent connections too, which leave no entry in Requests(), so the two numbers can
    // differ.
    int Accepted() const { return m_accepted.load(); }

    // Returns a copy, as Serve may add to the list at any moment.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }

    // A whole reply with a body and a Content-Length.
    static std::string Response(const std::string& statusLine, const std::string& headers,
                                const std::string& body)
    {
        return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    }

private:
    void Push(Reply r)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_replies.push_back(std::move(r));
    }

    void Serve()
    {
        while (!m_stop.load()) {
            pollfd p = {m_listen, POLLIN, 0};
            // Wakes every 50 ms without a connection, so that a stop is noticed soon.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            ++m_accepted;
            Reply reply;
            bool have = false;
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                    have = true;
                }
            }
            // A silent connection stays open until the destructor: closing it would show the
            // client an end of stream and not a server that hangs.
            if (have && reply.silent) {
                m_held.push_back(fd); // never answered
                continue;
            }
            const std::string request = ReadRequest(fd);
            {
                // Kept before the reply goes out, so a client that has received its reply finds
                // its request in Requests().
                std::lock_guard<std::mutex> g(m_lock);
                m_requests.push_back(request);
            }
            if (have) {
                size_t sent = 0;
                while (sent < reply.bytes.size() && !m_stop.load()) {
                    // No pause before the first byte: a reply of 5 bytes has 4 pauses.
                    if (reply.trickleMs > 0 && sent > 0) {
                        std::unique_lock<std::mutex> g(m_lock);
                        m_wake.wait_for(g, std::chrono::milliseconds(testsupport::Quiet(reply.trickleMs)),
                                        [this] { return m_stop.load(); });
                    }
                    const size_t chunk = reply.trickleMs > 0 ? 1 : reply.bytes.size() - sent;
                    // MSG_NOSIGNAL turns a client that hung up into an error return; SIGPIPE would
                    // end the whole test program.
                    const ssize_t n = ::send(fd, reply.bytes.data() + sent, chunk, MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    sent += static_cast<size_t>(n);
                }
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    // Collects the request piece by piece, as one recv may bring only part of it. On a stop, a
    // hang-up or 2 seconds of silence it returns what has come so far, possibly nothing.
    std::string ReadRequest(int fd)
    {
        std::string data;
        char buffer[4096];
        size_t bodyFrom = std::string::npos;
        size_t bodyLength = 0;
        while (!m_stop.load()) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            data.append(buffer, static_cast<size_t>(n));
            // The headers are examined once, when their end has arrived; later rounds only wait
            // for the rest of the body.
            if (bodyFrom == std::string::npos) {
                const size_t end = data.find("\r\n\r\n");
                if (end == std::string::npos) {
                    continue;
                }
                bodyFrom = end + 4;
                const size_t cl = data.find("Content-Length: ");
                // A match behind the empty line belongs to the body and is not taken for a header.
                // Without the header the body length stays 0.
                if (cl != std::string::npos && cl < end) {
                    // The name with its colon and blank is 16 characters long, and stoul stops at
                    // the line's end.
                    bodyLength = std::stoul(data.substr(cl + 16));
                }
            }
            // With 100 bytes up to and including the empty line and a Content-Length of 20,
            // reading ends at 120 bytes.
            if (data.size() >= bodyFrom + bodyLength) {
                break;
            }
        }
        return data;
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_requests;
    // Touched by Serve alone until the join, then by the destructor, so it needs no lock.
    std::vector<int> m_held;
};

} // namespace setuptest
