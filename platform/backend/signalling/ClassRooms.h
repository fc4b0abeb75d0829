#pragma once

// The stand-in's class rooms: which members of a course are in its class,
// the enter road (engine request, enter, enter complete, engine list),
// leaving, user-defined data between members, kick-off and class close on
// command, and a scripted bot member.
//
// Per course, DIR/seed.json may add to {"classId", "members"}:
//   "avsdkList": [engine types]  sent after enter complete, first one first
//                                (default [8]); the engine request answers
//                                with the first one
//   "bot": {"uid", "name"?, "joinAfterMs"?, "dataIntervalMs"?, "key"?, "value"?}
//                                a member without a client: joins once a real
//                                member has completed entering, then sends
//                                user-defined data on a timer
//
// Control routes (HTTP):
//   POST /_backend/class/kickoff {"classId", "uid", "reason"?, "message"?}
//   POST /_backend/class/close   {"classId", "value"?}
//   GET  /_backend/class/members?classId=N -> {"classId": N, "present": [uid, ...]}
//
// Threads: handlers run on the signalling reactor thread, routes on the HTTP
// server's, the bot on a thread of its own; one lock guards the rooms, and
// nothing is sent while it is held.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backend {

class Router;
class SignallingServer;
class SignallingSession;

struct RoomBot
{
    uint64_t uid = 0; // 0: no bot
    std::string name = "bot";
    int joinAfterMs = 500;
    int dataIntervalMs = 1000;
    uint8_t key = 41;
    std::string value = "video";
};

struct RoomSettings
{
    std::vector<int8_t> avsdkList{8};
    RoomBot bot;
};

class ClassRooms
{
public:
    explicit ClassRooms(SignallingServer& server);
    ~ClassRooms();
    ClassRooms(const ClassRooms&) = delete;
    ClassRooms& operator=(const ClassRooms&) = delete;

    // Reads the rooms' settings from the seed text (fields the seed parser
    // does not know); false with *error when they are malformed.
    static bool ParseSettings(const std::string& seedText, std::map<uint64_t, RoomSettings>* out,
                              std::string* error);
    // Reads DIR/seed.json, adds the class commands to the server's table and
    // starts the bot thread.
    bool Start(const std::string& dataDir, std::string* error);
    void Stop();
    void Register(Router& router);

    std::vector<uint64_t> Present(uint64_t classId);
    // Adds to what an entrant is sent once it has entered, after the rest.
    void AddEntrySnapshot(std::function<void(SignallingSession&, int64_t)> snapshot);
    // Results of the control operations.
    enum class Outcome
    {
        Done = 1,
        UnknownClass,
        NotPresent,
    };
    Outcome KickOff(uint64_t classId, uint64_t uid, uint8_t reason, const std::wstring& message);
    Outcome Close(uint64_t classId, uint16_t value);

    // What the class routing (ClassRouting.h) asks of the rooms: the class a
    // member is in, the name it entered with, and who came and went.
    struct Visit
    {
        uint64_t uid = 0;
        std::wstring name;
        bool left = false;
        int64_t timeSec = 0; // since 1970
    };
    bool ClassOf(uint64_t uid, uint64_t* classId);
    std::wstring NameOf(uint64_t classId, uint64_t uid);
    // The name a present member goes by from now on; false when it is not
    // in the class.
    bool Rename(uint64_t classId, uint64_t uid, const std::wstring& name);
    // The class's engine list in force, first one first: the seed's until a
    // member proposes another (empty for no such class).
    std::vector<int8_t> Engines(uint64_t classId);
    // Puts a proposed list in force; false for no such class or an empty list.
    bool SetEngines(uint64_t classId, const std::vector<int8_t>& engines);
    std::vector<Visit> Visits(uint64_t classId);

private:
    struct Member
    {
        uint64_t uid = 0;
        std::wstring name;
        int role = 0;
        int32_t orderNo = 0;
        bool completed = false;
        bool bot = false;
        // What the member's client sent with its entry, handed to the others.
        std::wstring userData;
        int8_t entryRole = 0;
        int8_t device = 1; // a desktop client
    };
    struct Room
    {
        uint64_t classId = 0;
        std::vector<uint64_t> allowed;
        RoomSettings settings;
        std::vector<int8_t> engines; // in force; entrants are handed this list
        std::vector<Member> present; // in order of entry
        std::vector<Visit> visits;
        int32_t nextOrderNo = 1;
        std::chrono::steady_clock::time_point botJoinAt{};
        std::chrono::steady_clock::time_point botDataAt{};
        bool botScheduled = false;
        uint32_t botSent = 0;
    };
    using Outbox = std::vector<std::function<void()>>; // as backend::Outbox

    void AddHandlers();
    Room* FindRoom(uint64_t classId);
    static Member* FindMember(Room& room, uint64_t uid);
    bool Allowed(const Room& room, uint64_t uid) const;
    // Drops real members whose client is gone, with a leave notice each.
    void Prune(Room& room, Outbox& out);
    void ConnectionGone(uint64_t uid);
    void Leave(Room& room, uint64_t uid, Outbox& out);
    void TellLeft(Outbox& out, uint64_t classId, uint64_t uid);
    void BotLoop();
    void BotTick(Room& room, std::chrono::steady_clock::time_point now, Outbox& out);

    // Sending to a uid and to the others of a room (src: whose packet it is).
    template <class T> void QueueTo(Outbox& out, uint64_t uid, const T& record, uint64_t src);
    template <class T>
    void QueueToOthers(Outbox& out, const Room& room, uint64_t except, const T& record, uint64_t src);

    SignallingServer& m_server;
    std::mutex m_lock;
    std::map<uint64_t, Room> m_rooms;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_bot;
    // What an entrant is sent once it has entered (the class's storage,
    // page and latest chat, the groups' class-wide chat), in order.
    std::vector<std::function<void(SignallingSession&, int64_t)>> m_entrySnapshots;
    // Told of every member who leaves a class (ClassRouting's queue).
    std::vector<std::function<void(int64_t, uint64_t)>> m_leaveListeners;
};

} // namespace backend
