#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

struct strell_user;
struct strell_session;

namespace korbo {

// One member's road through the real-time signalling library, the way the
// outside engine takes it: signs in through the LBS and an access server,
// joins the class's extended session with one media access per stream type
// (audio, video), publishes its own streams, subscribes every other member's
// as the server announces them, and carries media packets per type and
// messages of the session (to a member or a service of the server).
//
// The library is one per process: the first open road initialises and runs
// it, the last one to close terminates it.
//
// Threads: Open and Close belong to the owner; Shutdown may come from any
// thread. The handlers run on the
// library's threads, never under the road's lock; Close waits for a running
// one and none comes after it. Send may be called from any thread.
class StrellRoad
{
public:
    enum StreamType : int32_t
    {
        kAudio = 1,
        kVideo = 2,
    };

    // A message of the session (x.msg) with its type and sender.
    using MessageHandler =
        std::function<void(int32_t type, const std::string& from, const std::string& text)>;
    // The server's RTMP notice (NOTIFY "media.xsession.rtmp").
    using RtmpHandler = std::function<void(const std::string& text)>;

    struct Options
    {
        std::string lbs; // "host:port|host:port"
        std::string key;
        std::string password;
        std::string session; // the class's extended session
        int timeoutMs = 15000;
        MessageHandler messages; // may be empty
        RtmpHandler rtmp;        // may be empty
        // After each change of the session's state (Joined() may have
        // changed), on the library's thread; may be empty.
        std::function<void()> sessionChanged;
    };

    // A packet of one stream type from a member this road subscribed.
    using PacketHandler = std::function<void(int32_t type, const uint8_t* data, int size)>;
    // A member that publishes (true) or stopped publishing (false).
    using MemberHandler = std::function<void(const std::string& key, bool present)>;

    StrellRoad();
    ~StrellRoad();
    StrellRoad(const StrellRoad&) = delete;
    StrellRoad& operator=(const StrellRoad&) = delete;

    // Signs in, joins and publishes audio and video: 0 once done, -1 with
    // the reason in lastError() (the road is closed again).
    int Open(const Options& options, PacketHandler packets, MemberHandler members);
    void Close();
    // Closes the road for good, also from another thread while Open waits
    // (which then fails at once); later Opens fail.
    void Shutdown();
    // False when not joined or the packet is empty.
    bool Send(int32_t type, const uint8_t* data, int size);
    // A message of the session to one member (or a service of the server):
    // false when not joined.
    bool Tell(const std::string& to, int32_t type, const std::string& text);

    // Open and still in the session (false once the server or the network
    // ended it).
    bool Joined() const;
    // The library's last route trace report of that type's media path; ""
    // while it has none.
    std::string RouteTrace(int32_t type) const;
    enum Figure : int
    {
        kRoundTripMs = 0,
        kLossUpPercent = 1,
        kLossDownPercent = 2,
    };
    // The library's figure of that type's media path, as its keep-alives
    // measure it; -1 while it has none.
    int PathFigure(int32_t type, Figure figure) const;

    std::set<std::string> Members() const;
    // The session's client information ("av.client.info" of the server's
    // configurations); "{}" while it has none.
    std::string ClientInfo() const;
    std::string lastError() const;

private:
    friend struct StrellRoadCallbacks;

    // False when the time ran out or the road was closed meanwhile.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);
    // Keeps a handle made for this road; false, with the handle freed, when
    // the road was closed meanwhile.
    bool Keep(strell_user* user);
    bool Keep(strell_session* session);
    void Fail(const std::string& reason);
    bool IsOpen() const;
    int ClosedMeanwhile();
    int State(int StrellRoad::*field) const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    strell_user* m_user = nullptr;
    strell_session* m_session = nullptr;
    int m_userState = -1;
    int m_sessionState = -1;
    bool m_open = false;
    bool m_shutdown = false;
    std::string m_error;
    std::set<std::string> m_members;
    std::string m_clientInfo;
    PacketHandler m_packets;
    MemberHandler m_memberHandler;
    MessageHandler m_messages;
    RtmpHandler m_rtmp;
    std::function<void()> m_sessionChanged;
};

} // namespace korbo
